// peers/kernel/intruders.cpp -- intruders at a program's listening end (see intruders.h).
//
// Each kind stands for a local program that does not know the link's one-time key: one that speaks
// the stream at once without a key, near misses of the key (every digit wrong, one digit short, one
// too many, the right length of bytes that are no hex digits), one that connects and says nothing,
// and a flood of connections with wrong keys. Every one that sends a key sends after it the symbol
// End, the whole of an installation, so that an end that let it in would install it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "kernel/intruders.h"

#include <algorithm>

namespace kernel {

namespace {

const int kFloodConnections = 64;
const char *const kKinds[] = {"NoKey", "WrongKey", "ShortKey", "LongKey", "GarbageKey", "Silent", "Flood"};

std::string record(char kind, const std::string &payload) {
  std::string r(1, kind);
  uint32_t n = (uint32_t)payload.size();
  for (int i = 0; i < 4; ++i) r += (char)((n >> (8 * i)) & 0xff);
  return r + payload;
}

// The symbol End as one expression record: "8:", then s, its length and its name.
std::string endRecord() { return record('X', std::string("8:s\x03" "End", 7)); }

// Every hex digit of key replaced by another one; shift 1..15 picks which.
std::string wrongKey(const std::string &key, int shift) {
  static const char hex[] = "0123456789abcdef";
  std::string k = key;
  for (char &c : k) {
    int v = c >= 'a' ? c - 'a' + 10 : c >= 'A' ? c - 'A' + 10 : c - '0';
    c = hex[(v + shift) % 16];
  }
  return k;
}

// What a connection of kind sends; n numbers the flood's connections.
std::string payloadOf(const std::string &kind, const std::string &key, int n) {
  if (kind == "NoKey") return endRecord();
  if (kind == "WrongKey") return record('K', wrongKey(key, 1)) + endRecord();
  if (kind == "ShortKey") return record('K', key.substr(0, key.size() - 1)) + endRecord();
  if (kind == "LongKey") return record('K', key + key.substr(0, 1)) + endRecord();
  if (kind == "GarbageKey") {
    std::string g;
    for (size_t i = 0; i < key.size(); ++i) g += "zG\xff\x00 -:\x7f"[i % 8];
    return record('K', g) + endRecord();
  }
  if (kind == "Flood") return record('K', wrongKey(key, 1 + n % 15)) + endRecord();
  return "";  // Silent
}

SOCKET connectTo(int port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons((u_short)port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

bool sendAll(SOCKET s, const std::string &bytes) {
  size_t off = 0;
  while (off < bytes.size()) {
    int n = send(s, bytes.data() + off, (int)(bytes.size() - off), 0);
    if (n <= 0) return false;
    off += (size_t)n;
  }
  return true;
}

IntruderResult &resultFor(std::vector<IntruderResult> &results, const std::string &kind) {
  for (auto &r : results)
    if (r.kind == kind) return r;
  results.push_back(IntruderResult());
  results.back().kind = kind;
  return results.back();
}

}  // namespace

bool isIntruderKind(const std::string &kind) {
  return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

bool startIntruders(int port, const std::string &key, const std::vector<std::string> &kinds,
                    std::vector<IntruderConn> *out, std::string *why) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
    *why = "Winsock could not be started";
    return false;
  }
  for (const std::string &kind : kinds) {
    int count = kind == "Flood" ? kFloodConnections : 1;
    for (int n = 0; n < count; ++n) {
      SOCKET s = connectTo(port);
      if (s == INVALID_SOCKET) {
        *why = "an intruder " + kind + " could not connect (error " + std::to_string(WSAGetLastError()) + ")";
        closeIntruders(*out);
        return false;
      }
      IntruderConn c;
      c.kind = kind;
      c.sock = (uintptr_t)s;
      out->push_back(c);
      if (!sendAll(s, payloadOf(kind, key, n))) {
        *why = "an intruder " + kind + " could not send";
        closeIntruders(*out);
        return false;
      }
    }
  }
  return true;
}

std::vector<IntruderResult> intruderReport(int port, std::vector<IntruderConn> &conns, unsigned boundMs) {
  std::vector<IntruderResult> results;
  for (auto &c : conns) {
    resultFor(results, c.kind).connections++;
    u_long nonBlocking = 1;
    if (c.sock != ~(uintptr_t)0) ioctlsocket((SOCKET)c.sock, FIONBIO, &nonBlocking);
  }
  ULONGLONG deadline = GetTickCount64() + boundMs;
  for (;;) {
    bool open = false;
    for (auto &c : conns) {
      if (c.sock == ~(uintptr_t)0) continue;
      char buf[4096];
      int n;
      while ((n = recv((SOCKET)c.sock, buf, sizeof buf, 0)) > 0) resultFor(results, c.kind).bytesReceived += n;
      if (n == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {  // closed, or reset, by the other end
        resultFor(results, c.kind).dropped++;
        closesocket((SOCKET)c.sock);
        c.sock = ~(uintptr_t)0;
      } else {
        open = true;
      }
    }
    if (!open || GetTickCount64() >= deadline) break;
    Sleep(20);
  }
  closeIntruders(conns);

  // Once a program has connected, nothing may connect to its port at all.
  IntruderResult &late = resultFor(results, "Late");
  late.connections++;
  SOCKET s = connectTo(port);
  if (s == INVALID_SOCKET) {
    late.refused++;
  } else {
    std::vector<IntruderConn> one(1);
    one[0].kind = "Late";
    one[0].sock = (uintptr_t)s;
    sendAll(s, endRecord());
    Sleep(500);
    char buf[4096];
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    int n;
    while ((n = recv(s, buf, sizeof buf, 0)) > 0) late.bytesReceived += n;
    if (n == 0) late.dropped++;
    closeIntruders(one);
  }
  return results;
}

void closeIntruders(std::vector<IntruderConn> &conns) {
  for (auto &c : conns) {
    if (c.sock != ~(uintptr_t)0) closesocket((SOCKET)c.sock);
    c.sock = ~(uintptr_t)0;
  }
}

}  // namespace kernel
