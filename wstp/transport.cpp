/* wstp/transport.cpp -- TCP on 127.0.0.1: listening, the key check, record I/O (see transport.h). */
#include "transport.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>

#include "linkrec.h"

namespace wsi {

namespace {

void closeSocket(SOCKET &s) {
  if (s != INVALID_SOCKET) {
    closesocket(s);
    s = INVALID_SOCKET;
  }
}

void setStreamOptions(SOCKET s) {
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  /* Request and answer are small and alternate: without this, each waits for a delayed ack. */
  BOOL noDelay = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay), sizeof noDelay);
}

sockaddr_in loopbackAddress(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(port));
  return a;
}

/* Waits up to ms for s to become readable (or writable). True when it is. */
bool waitSocket(SOCKET s, int ms, bool forWrite, bool *readable = nullptr) {
  fd_set rd, wr;
  FD_ZERO(&rd);
  FD_ZERO(&wr);
  FD_SET(s, &rd);
  if (forWrite) FD_SET(s, &wr);
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  int n = select(0, &rd, forWrite ? &wr : nullptr, nullptr, &tv);
  if (readable) *readable = n > 0 && FD_ISSET(s, &rd);
  if (n <= 0) return false;
  return forWrite ? FD_ISSET(s, &wr) != 0 : true;
}

uint32_t le32(const char *p) {
  const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<uint32_t>(u[3]) << 24);
}

void appendRecordHeader(std::string &out, char kind, uint32_t len) {
  out.push_back(kind);
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((len >> (8 * k)) & 0xFF));
}

/* Reads what is available into rx without blocking, at most a few MiB at a time so that records
 * are parsed as they come; notes the end of the peer's stream. */
void receiveAvailable(WSLINK link) {
  char buf[65536];
  for (int chunks = 0; !link->peerClosed && chunks < 64; ++chunks) {
    int n = recv(link->sock, buf, sizeof buf, 0);
    if (n > 0) {
      link->rx.append(buf, n);
      if (n < static_cast<int>(sizeof buf)) return;
      continue;
    }
    if (n == 0) {
      link->peerClosed = true;
    } else if (WSAGetLastError() != WSAEWOULDBLOCK) {
      link->peerClosed = true;
      link->reset = true;
    }
    return;
  }
}

int parseRecords(WSLINK link);

/* Sends all of data; off counts the bytes sent. While the peer's window is full it keeps reading
 * (and parsing, so that what is held stays bounded by one record), so that two ends writing at
 * once cannot block each other, and asks the yield function: a peer that lives but never reads
 * would otherwise hold the call for ever. Backing out fails with WSEABORT and leaves data[off..)
 * unsent, for the caller to keep. */
int sendAll(WSLINK link, const char *data, size_t n, size_t &off) {
  off = 0;
  while (off < n) {
    int chunk = static_cast<int>(n - off > (1u << 30) ? (1u << 30) : n - off);
    int k = send(link->sock, data + off, chunk, 0);
    if (k > 0) {
      off += k;
      continue;
    }
    if (k < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      bool readable = false;
      waitSocket(link->sock, kPollMs, true, &readable);
      if (readable) {
        receiveAvailable(link);
        if (!parseRecords(link)) return 0;
      }
      if (link->yield && link->yield(link, nullptr)) return linkFail(link, WSEABORT);
      continue;
    }
    link->peerClosed = true;
    link->reset = true;
    return linkFail(link, WSEDEAD);
  }
  return 1;
}

/* Lower-case hex digits compared in time independent of where they differ. */
bool sameKey(const std::string &a, const char *b, size_t n) {
  if (a.size() != n) return false;
  unsigned diff = 0;
  for (size_t k = 0; k < n; ++k) {
    char c = b[k];
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    diff |= static_cast<unsigned char>(a[k] ^ c);
  }
  return diff == 0;
}

enum KeyResult { kKeyGood, kKeyBad, kKeyAbort };

/* Reads the first record of an accepted connection: it must be the key. On success the bytes
 * after it are the start of the stream. */
KeyResult checkKey(WSLINK link, SOCKET s, std::string &rest) {
  std::string buf;
  ULONGLONG deadline = GetTickCount64() + kKeyWaitMs;
  for (;;) {
    char tmp[1024];
    int n = recv(s, tmp, sizeof tmp, 0);
    if (n > 0) {
      buf.append(tmp, n);
    } else if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
      return kKeyBad;
    }
    if (buf.size() >= kRecordHeader) {
      uint32_t len = le32(buf.data() + 1);
      if (buf[0] != 'K' || len > kMaxKey) return kKeyBad;
      if (buf.size() >= kRecordHeader + len) {
        if (!sameKey(link->key, buf.data() + kRecordHeader, len)) return kKeyBad;
        rest.assign(buf, kRecordHeader + len, std::string::npos);
        return kKeyGood;
      }
    }
    if (n > 0) continue;
    if (GetTickCount64() > deadline) return kKeyBad;
    if (link->yield && link->yield(link, nullptr)) return kKeyAbort;
    waitSocket(s, kPollMs, false);
  }
}

int activateListening(WSLINK link) {
  for (;;) {
    if (waitSocket(link->lsock, kPollMs, false)) {
      SOCKET s = accept(link->lsock, nullptr, nullptr);
      if (s != INVALID_SOCKET) {
        setStreamOptions(s);
        std::string rest;
        KeyResult r = checkKey(link, s, rest);
        if (r == kKeyGood) {
          link->sock = s;
          link->rx = std::move(rest);
          link->rxOff = 0;
          link->connected = true;
          closeSocket(link->lsock); /* one peer per link: nobody else gets in */
          return transportFlush(link);
        }
        closesocket(s);
        if (r == kKeyAbort) return linkFail(link, WSEABORT);
        continue;
      }
    }
    if (link->yield && link->yield(link, nullptr)) return linkFail(link, WSEABORT);
  }
}

int activateConnecting(WSLINK link) {
  if (!link->connectError.empty() || link->port <= 0) return linkFail(link, WSECONNECT);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return linkFail(link, WSECONNECT);
  sockaddr_in a = loopbackAddress(link->port);
  if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    closesocket(s);
    return linkFail(link, WSECONNECT);
  }
  setStreamOptions(s);
  link->sock = s;
  link->connected = true;
  /* The key goes first, ahead of anything put before the connection was made. */
  std::string keyRecord;
  appendRecordHeader(keyRecord, 'K', static_cast<uint32_t>(link->key.size()));
  keyRecord += link->key;
  link->tx.insert(0, keyRecord);
  return transportFlush(link);
}

/* Turns complete records in rx into expressions and messages. */
int parseRecords(WSLINK link) {
  for (;;) {
    size_t avail = link->rx.size() - link->rxOff;
    if (avail < kRecordHeader) break;
    const char *p = link->rx.data() + link->rxOff;
    uint32_t len = le32(p + 1);
    if (p[0] == 'X') {
      if (len > kMaxRecord) return linkFail(link, WSEPROTOCOL);
    } else if (p[0] == 'U') {
      if (len != kUrgentPayload) return linkFail(link, WSEPROTOCOL);
    } else if (p[0] == 'P') {
      if (len != 0 || link->in.empty()) return linkFail(link, WSEPROTOCOL);
    } else {
      return linkFail(link, WSEPROTOCOL);
    }
    if (avail - kRecordHeader < len) break;
    const char *payload = p + kRecordHeader;
    if (p[0] == 'X') {
      Expr e;
      if (!decodeWxf(std::string(payload, len), e)) return linkFail(link, WSEPROTOCOL);
      link->in.push_back(std::move(e));
    } else if (p[0] == 'P') {
      link->in.back().packetEnd = true;
    } else {
      if (link->messages.size() >= kMaxQueuedMessages) link->messages.pop_front();
      link->messages.emplace_back(static_cast<int32_t>(le32(payload)), static_cast<int32_t>(le32(payload + 4)));
    }
    link->rxOff += kRecordHeader + len;
  }
  if (link->rxOff == link->rx.size()) {
    link->rx.clear();
    link->rxOff = 0;
  } else if (link->rxOff > (1u << 20)) {
    link->rx.erase(0, link->rxOff);
    link->rxOff = 0;
  }
  return 1;
}

} // namespace

int transportListen(WSLINK link, int port, int *err) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    *err = WSEINIT;
    return 0;
  }
  /* Nobody else may bind the same port beside us and take the peer's connection. */
  BOOL exclusive = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&exclusive), sizeof exclusive);
  sockaddr_in a = loopbackAddress(port);
  int alen = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, SOMAXCONN) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &alen) != 0) {
    closesocket(s);
    *err = WSEACCEPT;
    return 0;
  }
  u_long nonBlocking = 1;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  link->lsock = s;
  return ntohs(a.sin_port);
}

int transportActivate(WSLINK link) {
  if (link->loopback || link->connected) return 1;
  return link->listening ? activateListening(link) : activateConnecting(link);
}

int transportFlush(WSLINK link) {
  if (link->loopback || link->tx.empty()) return 1;
  if (!link->connected) return transportActivate(link); /* activation flushes */
  size_t sent = 0;
  int ok = sendAll(link, link->tx.data(), link->tx.size(), sent);
  if (ok || link->dead) {
    link->tx.clear();
    link->txCut = false;
  } else {
    /* Backed out: the rest goes with the next flush, and may start inside a record. */
    link->tx.erase(0, sent);
    link->txCut = link->txCut || sent > 0;
  }
  return ok;
}

int transportSendUrgent(WSLINK link, int message, int param) {
  if (!transportActivate(link)) return 0;
  /* A record left half-sent by a send backed out of goes first, so that this one does not land
   * inside it. */
  if (link->txCut && !transportFlush(link)) return 0;
  std::string rec;
  appendRecordHeader(rec, 'U', kUrgentPayload);
  for (int v : {message, param})
    for (int k = 0; k < 4; ++k) rec.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * k)) & 0xFF));
  size_t sent = 0;
  if (sendAll(link, rec.data(), rec.size(), sent)) return 1;
  if (!link->dead && sent > 0) {
    link->tx.insert(0, rec, sent, std::string::npos);
    link->txCut = true;
  }
  return 0;
}

int transportPump(WSLINK link) {
  if (link->loopback || !link->connected) return 1;
  receiveAvailable(link);
  return parseRecords(link);
}

void transportWait(WSLINK link) {
  if (link->connected && !link->peerClosed)
    waitSocket(link->sock, kPollMs, false);
  else
    Sleep(kPollMs);
}

void transportClose(WSLINK link) {
  if (link->connected && link->sock != INVALID_SOCKET) {
    size_t sent = 0;
    if (!link->peerClosed && !link->tx.empty()) sendAll(link, link->tx.data(), link->tx.size(), sent);
    link->tx.clear();
    shutdown(link->sock, SD_SEND);
    /* Closing with unread input would reset the connection and could cost the peer the tail of
     * what was just sent; read what is there first. */
    char buf[4096];
    for (int k = 0; k < 1024 && recv(link->sock, buf, sizeof buf, 0) > 0; ++k) {
    }
  }
  closeSocket(link->sock);
  closeSocket(link->lsock);
  link->connected = false;
}

} // namespace wsi
