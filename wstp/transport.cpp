/* wstp/transport.cpp -- TCP on 127.0.0.1: listening, the key check, record I/O (see transport.h). */
#include "transport.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

#include "linkrec.h"
#include "wstpfaults.h"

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
  /* Large answers travel in 1 MiB chunks: socket buffers of a few chunks let the sender hand over
   * a whole chunk per send and the receiver take one per recv, instead of many small steps. */
  int nBuffer = 4 << 20;
  setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char *>(&nBuffer), sizeof nBuffer);
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char *>(&nBuffer), sizeof nBuffer);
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

TxRecord shortRecord(char kind, const char *payload, size_t n) {
  TxRecord r;
  appendRecordHeader(r.head, kind, static_cast<uint32_t>(n));
  r.head.append(payload, n);
  return r;
}

/* Reads what is available into rx without blocking, at most a few MiB at a time so that records
 * are parsed as they come; notes the end of the peer's stream. */
void receiveAvailable(WSLINK link) {
  /* One chunk's worth per recv: each call costs a round trip to the system under some hosts. */
  static thread_local std::vector<char> buf(1u << 20);
  for (int chunks = 0; !link->peerClosed && chunks < 4; ++chunks) {
    int n = recv(link->sock, buf.data(), static_cast<int>(buf.size()), 0);
    if (n > 0) {
      link->rx.append(buf.data(), n);
      if (n < static_cast<int>(buf.size())) return;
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

/* Sends the rest of record r, from r.sent on. While the peer's window is full it keeps reading
 * (and parsing, so that what is held stays bounded by one record), so that two ends writing at
 * once cannot block each other, and asks the yield function: a peer that lives but never reads
 * would otherwise hold the call for ever. Backing out fails with WSEABORT and leaves the rest of
 * r unsent, for a later call. The faults of wstpfaults.h strike at the start of a record: the
 * connection closes there (WSFAULT_SENDCLOSE), or after the first half of it (WSFAULT_SENDSHORT).
 * Without wait it answers 2 as soon as the socket takes no more, the rest of r kept. */
int sendRecord(WSLINK link, TxRecord &r, bool wait = true) {
  size_t cut = r.size();
  if (r.sent == 0) {
    if (faultNow(WSFAULT_SENDCLOSE)) cut = 0;
    else if (faultNow(WSFAULT_SENDSHORT)) cut = r.size() / 2;
  }
  while (r.sent < r.size()) {
    if (r.sent >= cut) {
      shutdown(link->sock, SD_BOTH);
      link->peerClosed = true;
      link->reset = true;
      return linkFail(link, WSEDEAD);
    }
    bool inHead = r.sent < r.head.size();
    const char *p = inHead ? r.head.data() + r.sent : r.body + (r.sent - r.head.size());
    size_t n = (inHead ? r.head.size() : r.size()) - r.sent;
    if (n > cut - r.sent) n = cut - r.sent;
    int chunk = static_cast<int>(n > (1u << 30) ? (1u << 30) : n);
    int k = send(link->sock, p, chunk, 0);
    if (k > 0) {
      r.sent += k;
      link->txBytes -= k;
      continue;
    }
    if (k < 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
      if (!wait) return 2; /* the rest goes with a later send */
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

/* Frees the front record of tx, which has gone; a chunk's buffer is kept for the next chunk. */
void popSent(WSLINK link) {
  TxRecord &r = link->tx.front();
  if (r.chunkCap == kWireChunkMax) keepWireBuffer(r.chunk);
  link->tx.pop_front();
}

/* Sends the front record of tx and frees it. */
int sendFront(WSLINK link) {
  if (!sendRecord(link, link->tx.front())) return 0;
  popSent(link);
  return 1;
}

/* Sends every record of tx, each freed once sent. */
int sendQueued(WSLINK link) {
  while (!link->tx.empty())
    if (!sendFront(link)) return 0;
  return 1;
}

void dropQueued(WSLINK link) {
  link->tx.clear();
  link->txBytes = 0;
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
  link->tx.push_front(shortRecord('K', link->key.data(), link->key.size()));
  link->txBytes += link->tx.front().size();
  return transportFlush(link);
}

/* A chunked record is whole: its expression joins the queue. */
int finishLarge(WSLINK link) {
  Expr &e = link->rxLarge->expr();
  link->in.push_back(std::move(e));
  link->rxLarge.reset();
  return 1;
}

/* Feeds one chunk of the chunked record being received to its decoder. */
int feedLarge(WSLINK link, const char *p, size_t n) {
  if (n > link->rxLargeLeft) return linkFail(link, WSEPROTOCOL);
  WxfDecoder::Status st;
  uint64_t before = link->rxLarge->consumed();
  try {
    st = link->rxLarge->feed(p, n);
  } catch (const std::bad_alloc &) {
    link->rxLarge.reset();
    linkFail(link, WSEMEM);
    link->dead = true; /* the rest of the record cannot be read past */
    return 0;
  }
  link->rxLargeLeft -= n;
  link->rxLargeGot += n;
  /* A held expression's chunks after its tokens are whole would follow the expression. */
  bool past = link->rxOpenEnded && link->rxLarge->consumed() - before != n;
  if (st == WxfDecoder::kMalformed || st == WxfDecoder::kOverLimit || past || (link->rxLargeLeft == 0 && st != WxfDecoder::kDone)) {
    link->rxLarge.reset();
    return linkFail(link, WSEPROTOCOL);
  }
  if (link->rxOpenEnded) return 1; /* whole only at its 'E' */
  return link->rxLargeLeft == 0 ? finishLarge(link) : 1;
}

uint64_t le64(const char *p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

/* Turns complete records in rx into expressions and messages. While a chunked record arrives
 * only its chunks and urgent messages may come. */
int parseRecords(WSLINK link) {
  for (;;) {
    size_t avail = link->rx.size() - link->rxOff;
    if (avail < kRecordHeader) break;
    const char *p = link->rx.data() + link->rxOff;
    uint32_t len = le32(p + 1);
    bool large = link->rxLarge != nullptr;
    if (p[0] == 'X' || p[0] == 'C') {
      if (len > kMaxChunkRecord || (p[0] == 'C') != large) return linkFail(link, WSEPROTOCOL);
    } else if (p[0] == 'L' || p[0] == 'B') {
      if (len != (p[0] == 'L' ? kLargeHeader : 0) || large) return linkFail(link, WSEPROTOCOL);
    } else if (p[0] == 'E' || p[0] == 'A') {
      if (len != (p[0] == 'E' ? kLargeHeader : 0) || !large || !link->rxOpenEnded) return linkFail(link, WSEPROTOCOL);
    } else if (p[0] == 'U') {
      if (len != kUrgentPayload) return linkFail(link, WSEPROTOCOL);
    } else if (p[0] == 'P') {
      if (len != 0 || link->in.empty() || large) return linkFail(link, WSEPROTOCOL);
    } else {
      return linkFail(link, WSEPROTOCOL);
    }
    if (avail - kRecordHeader < len) break;
    const char *payload = p + kRecordHeader;
    if (p[0] == 'X') {
      Expr e;
      if (!decodeWxf(payload, len, e, recordLimit())) return linkFail(link, WSEPROTOCOL);
      link->in.push_back(std::move(e));
    } else if (p[0] == 'L') {
      /* The announced size is checked, and nothing is committed for it until its bytes come. */
      uint64_t total = le64(payload);
      if (total <= kChunkPayload / 2 || total > recordLimit()) return linkFail(link, WSEPROTOCOL);
      link->rxLarge.reset(new (std::nothrow) WxfDecoder(total, recordLimit()));
      if (!link->rxLarge) return linkFail(link, WSEMEM);
      link->rxLargeLeft = total;
      link->rxOpenEnded = false;
      link->rxLargeGot = 0;
    } else if (p[0] == 'B') {
      /* Its length comes at its end; the limit holds meanwhile. */
      link->rxLarge.reset(new (std::nothrow) WxfDecoder(WxfDecoder::kOpenEnded, recordLimit()));
      if (!link->rxLarge) return linkFail(link, WSEMEM);
      link->rxLargeLeft = recordLimit();
      link->rxOpenEnded = true;
      link->rxLargeGot = 0;
    } else if (p[0] == 'E') {
      bool whole = link->rxLarge->consumed() == link->rxLargeGot && link->rxLargeGot == le64(payload);
      if (!whole || link->rxLarge->feed(nullptr, 0) != WxfDecoder::kDone) {
        link->rxLarge.reset();
        return linkFail(link, WSEPROTOCOL);
      }
      link->rxOpenEnded = false;
      finishLarge(link);
    } else if (p[0] == 'A') {
      link->rxLarge.reset(); /* none of it was readable; nothing of it stays */
      link->rxOpenEnded = false;
    } else if (p[0] == 'C') {
      if (!feedLarge(link, payload, len)) return 0;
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

/* One 'C' record per chunk of w, each sent from the chunk itself, the first skip bytes (a record
 * header's room) left out; w is then empty. May throw std::bad_alloc. */
void queueChunkRecord(WSLINK link, Wire::Chunk &&c, size_t &skip) {
  size_t from = skip < c.len ? skip : c.len;
  skip -= from;
  if (c.len == from) return;
  TxRecord r;
  appendRecordHeader(r.head, 'C', static_cast<uint32_t>(c.len - from));
  r.body = c.p.get() + from;
  r.bodyLen = c.len - from;
  r.chunk = std::move(c.p);
  r.chunkCap = c.cap;
  link->txBytes += r.size();
  link->tx.push_back(std::move(r));
}

void queueChunks(WSLINK link, Wire &w, size_t skip) {
  w.release([&](Wire::Chunk &&c) { queueChunkRecord(link, std::move(c), skip); });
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
  if (sendQueued(link)) return 1;
  if (link->dead) dropQueued(link);
  return 0; /* backed out: the rest goes with the next flush, the begun record first */
}

void transportQueue(WSLINK link, char kind, const char *payload, size_t n) {
  link->tx.push_back(shortRecord(kind, payload, n));
  link->txBytes += link->tx.back().size();
}

int transportQueueExpression(WSLINK link, Wire &done) {
  size_t len = done.size() - kRecordHeader;
  try {
    if (link->outSent) {
      /* The rest of a held expression that has begun to go out, then its end and length. */
      uint64_t total = link->outSent + done.size() - kRecordHeader;
      queueChunks(link, done, 0);
      char end[kLargeHeader];
      for (size_t k = 0; k < kLargeHeader; ++k) end[k] = static_cast<char>((total >> (8 * k)) & 0xFF);
      transportQueue(link, 'E', end, kLargeHeader);
      link->outSent = 0;
      return 1;
    }
    if (len <= kChunkPayload) {
      /* One record, whole. */
      TxRecord r;
      r.head.reserve(done.size());
      done.drain(0, [&](const char *p, size_t n) {
        r.head.append(p, n);
        return true;
      });
      r.head[0] = 'X';
      for (int k = 0; k < 4; ++k) r.head[1 + k] = static_cast<char>((len >> (8 * k)) & 0xFF);
      link->txBytes += r.size();
      link->tx.push_back(std::move(r));
      return 1;
    }
    /* The announcement of the payload's length, then one chunk record per chunk of the encoded
     * expression, each sent from the chunk itself; the first chunk's room for a record header is
     * skipped. */
    char total[kLargeHeader];
    for (size_t k = 0; k < kLargeHeader; ++k) total[k] = static_cast<char>((static_cast<uint64_t>(len) >> (8 * k)) & 0xFF);
    transportQueue(link, 'L', total, kLargeHeader);
    queueChunks(link, done, kRecordHeader);
    return 1;
  } catch (const std::bad_alloc &) {
    /* Out of memory while queueing: the link cannot go on with part of a record queued. */
    done.clear();
    dropQueued(link);
    linkFail(link, WSEMEM);
    link->dead = true;
    return 0;
  }
}

int transportStreamHeld(WSLINK link) {
  if (link->loopback || !link->connected) return 1;
  try {
    size_t skip = 0;
    if (!link->outSent) {
      transportQueue(link, 'B', nullptr, 0);
      skip = kRecordHeader;
    }
    link->out.releaseFull([&](Wire::Chunk &&c) {
      link->outSent += c.len;
      queueChunkRecord(link, std::move(c), skip);
    });
  } catch (const std::bad_alloc &) {
    dropQueued(link);
    linkFail(link, WSEMEM);
    link->dead = true;
    return 0;
  }
  while (!link->tx.empty()) {
    int r = sendRecord(link, link->tx.front(), false);
    if (r == 2) return 1;
    if (!r) {
      dropQueued(link);
      return 0;
    }
    popSent(link);
  }
  return 1;
}

void transportAbandonHeld(WSLINK link) {
  if (!link->outSent) return;
  link->outSent = 0;
  if (!link->dead) transportQueue(link, 'A', nullptr, 0);
}

int transportSendUrgent(WSLINK link, int message, int param) {
  if (!transportActivate(link)) return 0;
  /* A record begun and backed out of goes first, so that this one does not land inside it; the
   * records queued after it wait, so that the message overtakes them. */
  if (!link->tx.empty() && link->tx.front().sent > 0 && !sendFront(link)) {
    if (link->dead) dropQueued(link);
    return 0;
  }
  char payload[kUrgentPayload];
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k)
      payload[4 * i + k] = static_cast<char>((static_cast<uint32_t>(i ? param : message) >> (8 * k)) & 0xFF);
  link->tx.push_front(shortRecord('U', payload, kUrgentPayload));
  link->txBytes += link->tx.front().size();
  if (sendFront(link)) return 1;
  if (link->dead) {
    dropQueued(link);
  } else if (link->tx.front().sent == 0) {
    /* Nothing of it went: it is not sent at all. */
    link->txBytes -= link->tx.front().size();
    link->tx.pop_front();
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
    if (!link->peerClosed) sendQueued(link);
    dropQueued(link);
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
