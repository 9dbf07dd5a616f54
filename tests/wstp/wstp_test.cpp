/* tests/wstp/wstp_test.cpp -- the link library: tokens, errors, positions, packets, marks,
 * transfer, the TCP transport with its key, urgent messages, and broken peers and streams.
 *
 * Links under test come from three sources: a loopback link, a TCP pair inside this process (a
 * listening and a connecting link), and a TCP link to wstp_peer.exe, a second process started
 * from beside this test. Every TCP link gets a yield function with a deadline, so a fault shows
 * as a failed call rather than a hung test.
 */
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "wstp.h"
#include "wstpfaults.h"

namespace {

const char kKey[] = "00112233445566778899aabbccddeeff";

WSENV env() {
  static WSENV e = WSInitialize(nullptr);
  return e;
}

/* ---- Deadline and links --------------------------------------------------------------------- */

ULONGLONG g_deadline = 0;
std::function<void()> g_onYield; /* extra work done at each yield call, for the tests that kill */

int WSAPI deadlineYield(WSLINK, WSYieldParameters) {
  if (g_onYield) g_onYield();
  return GetTickCount64() > g_deadline;
}

void armDeadline(ULONGLONG ms = 20000) { g_deadline = GetTickCount64() + ms; }

struct Link {
  WSLINK l = nullptr;
  Link() = default;
  explicit Link(WSLINK x) : l(x) {
    if (l) WSSetYieldFunction(l, deadlineYield);
  }
  Link(Link &&o) noexcept : l(o.l) { o.l = nullptr; }
  Link &operator=(Link &&o) noexcept {
    std::swap(l, o.l);
    return *this;
  }
  ~Link() {
    if (l) WSClose(l);
  }
  operator WSLINK() const { return l; }
};

WSLINK openArgs(std::vector<std::string> args, int *err) {
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(&a[0]);
  return WSOpenArgcArgv(env(), static_cast<int>(argv.size()), argv.data(), err);
}

Link listener() {
  int err = -1;
  Link l(openArgs({"-linkmode", "listen", "-linkkey", kKey}, &err));
  EXPECT_NE(l.l, nullptr);
  EXPECT_EQ(err, WSEOK);
  return l;
}

Link connector(const std::string &name, const char *key = kKey) {
  std::vector<std::string> a = {"-linkmode", "connect", "-linkname", name, "-linkprotocol", "TCPIP"};
  if (key) {
    a.push_back("-linkkey");
    a.push_back(key);
  }
  int err = -1;
  Link l(openArgs(a, &err));
  EXPECT_NE(l.l, nullptr);
  return l;
}

/* Two ends of one TCP link in this process: the connection waits in the backlog until the
 * listener accepts it, so one thread can make both. */
struct TcpPair {
  Link a, b; /* a listens, b connects */
  TcpPair() {
    armDeadline();
    a = listener();
    b = connector(WSName(a));
    EXPECT_TRUE(WSConnect(b));
    EXPECT_TRUE(WSActivate(a));
  }
};

std::string exeDir() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

/* wstp_peer.exe playing one part, connected to the listening link `link`; `extra` is added to
 * its command line. */
struct Peer {
  Link link;
  PROCESS_INFORMATION pi{};
  explicit Peer(const char *mode, const std::string &extra = "") {
    armDeadline();
    link = listener();
    std::string cmd = "\"" + exeDir() + "wstp_peer.exe\" " + mode + " -linkmode connect -linkname " +
                      WSName(link) + " -linkprotocol TCPIP -linkkey " + kKey + extra;
    STARTUPINFOA si{};
    si.cb = sizeof si;
    EXPECT_TRUE(CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_TRUE(WSActivate(link)) << WSErrorMessage(link);
  }
  ~Peer() {
    link = Link(); /* closing our end is what ends an echoing peer */
    if (pi.hProcess) {
      if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
      CloseHandle(pi.hProcess);
      CloseHandle(pi.hThread);
    }
  }
};

void expectSymbol(WSLINK l, const char *want) {
  const char *s = nullptr;
  ASSERT_TRUE(WSGetSymbol(l, &s)) << WSErrorMessage(l);
  EXPECT_STREQ(s, want);
  WSReleaseSymbol(l, s);
}

void expectInt(WSLINK l, wsint64 want) {
  wsint64 v = 0;
  ASSERT_TRUE(WSGetInteger64(l, &v)) << WSErrorMessage(l);
  EXPECT_EQ(v, want);
}

/* ---- Raw sockets, for what the library never sends ------------------------------------------ */

std::string record(char kind, const std::string &payload) {
  std::string r(1, kind);
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int k = 0; k < 4; ++k) r.push_back(static_cast<char>((n >> (8 * k)) & 0xFF));
  return r + payload;
}

std::string varint(uint64_t v) {
  std::string s;
  do {
    unsigned char c = v & 0x7F;
    v >>= 7;
    s.push_back(static_cast<char>(v ? c | 0x80 : c));
  } while (v);
  return s;
}

SOCKET rawConnect(const char *port, const std::string &bytes) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<u_short>(atoi(port)));
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  if (!bytes.empty()) {
    EXPECT_EQ(send(s, bytes.data(), static_cast<int>(bytes.size()), 0), static_cast<int>(bytes.size()));
  }
  return s;
}

/* True when the other end has closed s (within a few seconds). */
bool closedByPeer(SOCKET s) {
  for (int k = 0; k < 500; ++k) {
    char c;
    u_long nb = 1;
    ioctlsocket(s, FIONBIO, &nb);
    int n = recv(s, &c, 1, 0);
    if (n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK)) return true;
    Sleep(10);
  }
  return false;
}

/* ---- Round trips of every token type -------------------------------------------------------- */

struct Atom {
  int type;
  std::string s;
  wsint64 i;
  double r;
};

std::vector<Atom> atoms(bool big) {
  std::vector<Atom> v = {
      {WSTKSTR, "hello", 0, 0},
      {WSTKSTR, "", 0, 0},
      {WSTKSTR, "quote \" backslash \\ tab \t high \xe4\xff\x80", 0, 0},
      {WSTKSYM, "Global`x", 0, 0},
      {WSTKSYM, "End", 0, 0},
      {WSTKINT, "", 0, 0},
      {WSTKINT, "", -1, 0},
      {WSTKINT, "", 127, 0},
      {WSTKINT, "", -128, 0},
      {WSTKINT, "", 128, 0},
      {WSTKINT, "", -129, 0},
      {WSTKINT, "", 32767, 0},
      {WSTKINT, "", 32768, 0},
      {WSTKINT, "", std::numeric_limits<int>::max(), 0},
      {WSTKINT, "", std::numeric_limits<int>::min(), 0},
      {WSTKINT, "", 1LL << 40, 0},
      {WSTKINT, "", std::numeric_limits<wsint64>::max(), 0},
      {WSTKINT, "", std::numeric_limits<wsint64>::min(), 0},
      {WSTKREAL, "", 0, 1.5},
      {WSTKREAL, "", 0, -0.0},
      {WSTKREAL, "", 0, 1893369600.0},
      {WSTKREAL, "", 0, 1e300},
      {WSTKREAL, "", 0, -4.9e-324},
  };
  if (big) v.push_back({WSTKSTR, std::string(3 << 20, 'z'), 0, 0}); /* several socket buffers */
  return v;
}

void putAtom(WSLINK l, const Atom &a) {
  switch (a.type) {
  case WSTKSTR: ASSERT_TRUE(WSPutString(l, a.s.c_str())); break;
  case WSTKSYM: ASSERT_TRUE(WSPutSymbol(l, a.s.c_str())); break;
  case WSTKINT: ASSERT_TRUE(WSPutInteger64(l, a.i)); break;
  case WSTKREAL: ASSERT_TRUE(WSPutDouble(l, a.r)); break;
  }
}

void checkAtom(WSLINK l, const Atom &a, size_t n) {
  SCOPED_TRACE("atom " + std::to_string(n));
  ASSERT_EQ(WSGetType(l), a.type);
  const char *s = nullptr;
  switch (a.type) {
  case WSTKSTR:
    ASSERT_TRUE(WSGetString(l, &s));
    EXPECT_EQ(std::string(s), a.s);
    WSReleaseString(l, s);
    break;
  case WSTKSYM:
    expectSymbol(l, a.s.c_str());
    break;
  case WSTKINT:
    expectInt(l, a.i);
    break;
  case WSTKREAL: {
    double d = 0;
    ASSERT_TRUE(WSGetDouble(l, &d));
    EXPECT_EQ(std::memcmp(&d, &a.r, sizeof d), 0) << d << " vs " << a.r;
    break;
  }
  }
}

/* Writes List[atoms..., f[g[h[]], List[]]] and the bare string "after" to w and reads them back
 * from r. */
void roundTrip(WSLINK w, WSLINK r, bool big) {
  std::vector<Atom> v = atoms(big);
  ASSERT_TRUE(WSPutFunction(w, "List", static_cast<int>(v.size()) + 1));
  for (const Atom &a : v) putAtom(w, a);
  ASSERT_TRUE(WSPutFunction(w, "f", 2));
  ASSERT_TRUE(WSPutFunction(w, "g", 1));
  ASSERT_TRUE(WSPutFunction(w, "h", 0));
  ASSERT_TRUE(WSPutFunction(w, "List", 0));
  ASSERT_TRUE(WSEndPacket(w));
  ASSERT_TRUE(WSPutString(w, "after"));
  ASSERT_TRUE(WSEndPacket(w));
  ASSERT_TRUE(WSFlush(w));

  int n = -1;
  ASSERT_EQ(WSGetNext(r), WSTKFUNC) << WSErrorMessage(r);
  ASSERT_TRUE(WSGetArgCount(r, &n));
  EXPECT_EQ(n, static_cast<int>(v.size()) + 1);
  expectSymbol(r, "List");
  for (size_t k = 0; k < v.size(); ++k) checkAtom(r, v[k], k);
  const struct {
    const char *head;
    int argc;
  } nested[] = {{"f", 2}, {"g", 1}, {"h", 0}, {"List", 0}};
  for (const auto &f : nested) {
    EXPECT_TRUE(WSTestHead(r, f.head, &n)) << f.head;
    EXPECT_EQ(n, f.argc) << f.head;
  }
  /* A get past the end of a packet fails without moving; the reader leaves the packet with
   * WSNewPacket, and a plain get then starts the next one. */
  const char *s = nullptr;
  EXPECT_FALSE(WSGetString(r, &s));
  EXPECT_EQ(WSError(r), WSEGETENDPACKET);
  ASSERT_TRUE(WSClearError(r));
  ASSERT_TRUE(WSNewPacket(r));
  ASSERT_TRUE(WSGetString(r, &s));
  EXPECT_STREQ(s, "after");
  WSReleaseString(r, s);
}

TEST(WstpRoundTrip, EveryTokenTypeOnEveryKindOfLink) {
  const char *kinds[] = {"loopback", "tcp in process", "tcp to another process"};
  for (const char *kind : kinds) {
    SCOPED_TRACE(kind);
    if (std::strcmp(kind, "loopback") == 0) {
      Link l(WSLoopbackOpen(env(), nullptr));
      roundTrip(l, l, true);
    } else if (std::strcmp(kind, "tcp in process") == 0) {
      TcpPair p;
      roundTrip(p.a, p.b, false); /* one thread writes and reads: stay within socket buffers */
      roundTrip(p.b, p.a, false);
    } else {
      Peer peer("echo");
      roundTrip(peer.link, peer.link, true);
    }
  }
}

/* A string with zero bytes inside: WSPutByteString sends every byte and WSGetByteString gives them
 * back with their number, followed by one more zero byte; WSGetString sees the string up to its
 * first zero byte. */
TEST(WstpRoundTrip, ByteStringsKeepTheirZeroBytes) {
  const std::string text("work.a\0; junk\0", 14);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(text.data());
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp in process" : "loopback");
    std::unique_ptr<TcpPair> pair(tcp ? new TcpPair : nullptr);
    Link loop(tcp ? nullptr : WSLoopbackOpen(env(), nullptr));
    WSLINK w = tcp ? pair->a : static_cast<WSLINK>(loop), r = tcp ? pair->b : static_cast<WSLINK>(loop);
    ASSERT_TRUE(WSPutFunction(w, "List", 3));
    ASSERT_TRUE(WSPutByteString(w, bytes, static_cast<int>(text.size())));
    ASSERT_TRUE(WSPutByteString(w, bytes, static_cast<int>(text.size())));
    ASSERT_TRUE(WSPutByteString(w, bytes, 0));
    ASSERT_TRUE(WSEndPacket(w));
    ASSERT_TRUE(WSFlush(w));
    int n = 0;
    ASSERT_TRUE(WSTestHead(r, "List", &n));
    const unsigned char *s = nullptr;
    ASSERT_TRUE(WSGetByteString(r, &s, &n, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(s), static_cast<size_t>(n)), text);
    EXPECT_EQ(s[n], 0);
    WSReleaseByteString(r, s, n);
    const char *cut = nullptr;
    ASSERT_TRUE(WSGetString(r, &cut));
    EXPECT_STREQ(cut, "work.a");
    WSReleaseString(r, cut);
    ASSERT_TRUE(WSGetByteString(r, &s, &n, 0));
    EXPECT_EQ(n, 0);
    WSReleaseByteString(r, s, n);
  }
  /* A byte string is a string: a symbol is not one, and a negative length is no string at all. */
  Link l(WSLoopbackOpen(env(), nullptr));
  ASSERT_TRUE(WSPutSymbol(l, "abc"));
  const unsigned char *s = nullptr;
  int n = -1;
  EXPECT_FALSE(WSGetByteString(l, &s, &n, 0));
  EXPECT_EQ(WSError(l), WSEGSEQ);
  ASSERT_TRUE(WSClearError(l));
  expectSymbol(l, "abc");
  EXPECT_FALSE(WSPutByteString(l, bytes, -1));
  EXPECT_EQ(WSError(l), WSEPBTK);
}

/* ---- A failed get ------------------------------------------------------------------------- */

TEST(WstpErrors, WrongGetFailsConsumesNothingAndBlocksUntilCleared) {
  struct Case {
    const char *what;
    void (*put)(WSLINK);
    int (*wrong)(WSLINK);
    void (*right)(WSLINK);
  };
  const Case cases[] = {
      {"symbol as string", [](WSLINK l) { WSPutSymbol(l, "abc"); },
       [](WSLINK l) { const char *s; return WSGetString(l, &s); }, [](WSLINK l) { expectSymbol(l, "abc"); }},
      {"string as symbol", [](WSLINK l) { WSPutString(l, "True"); },
       [](WSLINK l) { const char *s; return WSGetSymbol(l, &s); },
       [](WSLINK l) {
         const char *s;
         ASSERT_TRUE(WSGetString(l, &s));
         EXPECT_STREQ(s, "True");
         WSReleaseString(l, s);
       }},
      {"string as integer", [](WSLINK l) { WSPutString(l, "12"); },
       [](WSLINK l) { int i; return WSGetInteger(l, &i); },
       [](WSLINK l) { EXPECT_EQ(WSGetType(l), WSTKSTR); }},
      {"integer as string", [](WSLINK l) { WSPutInteger(l, 12); },
       [](WSLINK l) { const char *s; return WSGetString(l, &s); }, [](WSLINK l) { expectInt(l, 12); }},
      {"real as symbol", [](WSLINK l) { WSPutDouble(l, 2.5); },
       [](WSLINK l) { const char *s; return WSGetSymbol(l, &s); },
       [](WSLINK l) {
         double d;
         ASSERT_TRUE(WSGetReal(l, &d));
         EXPECT_EQ(d, 2.5);
       }},
      {"function as integer", [](WSLINK l) { WSPutFunction(l, "List", 1), WSPutInteger(l, 4); },
       [](WSLINK l) { int i; return WSGetInteger(l, &i); },
       [](WSLINK l) {
         int n;
         ASSERT_TRUE(WSTestHead(l, "List", &n));
         EXPECT_EQ(n, 1);
         expectInt(l, 4);
       }},
      {"atom as function", [](WSLINK l) { WSPutInteger(l, 5); },
       [](WSLINK l) { int n; return WSGetArgCount(l, &n); }, [](WSLINK l) { expectInt(l, 5); }},
      {"symbol as double", [](WSLINK l) { WSPutSymbol(l, "Pi"); },
       [](WSLINK l) { double d; return WSGetDouble(l, &d); }, [](WSLINK l) { expectSymbol(l, "Pi"); }},
  };
  /* What an inactive link answers: every one of these fails. */
  const struct {
    const char *what;
    int (*call)(WSLINK);
  } blocked[] = {
      {"WSGetType", [](WSLINK l) { return int(WSGetType(l) != WSTKERROR); }},
      {"WSGetNext", [](WSLINK l) { return int(WSGetNext(l) != WSTKERROR); }},
      {"WSGetInteger", [](WSLINK l) { int i; return WSGetInteger(l, &i); }},
      {"WSPutInteger", [](WSLINK l) { return WSPutInteger(l, 1); }},
      {"WSNewPacket", WSNewPacket},
      {"WSEndPacket", WSEndPacket},
      {"WSFlush", WSFlush},
      {"WSNextPacket", [](WSLINK l) { return int(WSNextPacket(l) != ILLEGALPKT); }},
      {"WSCreateMark", [](WSLINK l) { return WSCreateMark(l) != nullptr ? 1 : 0; }},
      {"WSTransferExpression", [](WSLINK l) { return WSTransferExpression(nullptr, l); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Link l(WSLoopbackOpen(env(), nullptr));
    c.put(l);
    EXPECT_EQ(c.wrong(l), 0);
    EXPECT_EQ(WSError(l), WSEGSEQ);
    EXPECT_STREQ(WSErrorMessage(l), WSErrorString(env(), WSEGSEQ));
    for (const auto &b : blocked) EXPECT_EQ(b.call(l), 0) << b.what;
    ASSERT_TRUE(WSClearError(l));
    EXPECT_EQ(WSError(l), WSEOK);
    c.right(l);
  }
}

TEST(WstpErrors, NumbersConvertRoundAndOverflow) {
  enum Getter { kInt, kLong, kInt64, kDouble };
  const struct {
    bool real;
    double r;
    wsint64 i;
    Getter get;
    bool ok;
    double want;
  } cases[] = {
      {true, 2.5, 0, kInt, true, 3},
      {true, -2.5, 0, kInt, true, -3},
      {true, 2.4, 0, kLong, true, 2},
      {true, 1e10, 0, kInt, false, 0},
      {true, 1e10, 0, kInt64, true, 1e10},
      {true, 1e19, 0, kInt64, false, 0},
      {true, std::nan(""), 0, kInt64, false, 0},
      {true, std::numeric_limits<double>::infinity(), 0, kInt, false, 0},
      {false, 0, 1LL << 31, kInt, false, 0},
      {false, 0, 1LL << 31, kLong, false, 0},
      {false, 0, -(1LL << 31), kInt, true, -2147483648.0},
      {false, 0, 1LL << 31, kInt64, true, 2147483648.0},
      {false, 0, 7, kDouble, true, 7},
  };
  int row = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE("row " + std::to_string(row++));
    Link l(WSLoopbackOpen(env(), nullptr));
    c.real ? WSPutDouble(l, c.r) : WSPutInteger64(l, c.i);
    double got = 0;
    int ok = 0;
    if (c.get == kInt) {
      int v = 0;
      ok = WSGetInteger(l, &v);
      got = v;
    } else if (c.get == kLong) {
      long v = 0;
      ok = WSGetLongInteger(l, &v);
      got = v;
    } else if (c.get == kInt64) {
      wsint64 v = 0;
      ok = WSGetInteger64(l, &v);
      got = static_cast<double>(v);
    } else {
      ok = WSGetDouble(l, &got);
    }
    EXPECT_EQ(ok != 0, c.ok);
    if (c.ok) {
      EXPECT_EQ(got, c.want);
      continue;
    }
    EXPECT_EQ(WSError(l), WSEOVFL);
    ASSERT_TRUE(WSClearError(l));
    EXPECT_EQ(WSGetType(l), c.real ? WSTKREAL : WSTKINT); /* still there */
  }
}

TEST(WstpErrors, EndPacketRefusesAnIncompleteExpression) {
  Link l(WSLoopbackOpen(env(), nullptr));
  EXPECT_TRUE(WSEndPacket(l)); /* nothing put: nothing to complete */
  ASSERT_TRUE(WSPutFunction(l, "List", 2));
  ASSERT_TRUE(WSPutInteger(l, 1));
  EXPECT_FALSE(WSEndPacket(l));
  EXPECT_EQ(WSError(l), WSEPSEQ);
  EXPECT_FALSE(WSReady(l)); /* an incomplete expression is never readable */
}

/* An expression over the record limit is refused whole with WSEPBIG: the link stays alive,
 * nothing of the refused expression reaches the reader, and after WSClearError the next
 * expression goes through, on a loopback link and over TCP, whether the limit is passed by one
 * string or by the parts of a function. The limit is lowered to 8 MiB for the test (its own figure
 * is the machine's memory). */
TEST(WstpErrors, AnExpressionOverTheRecordLimitIsRefusedWholeAndTheLinkGoesOn) {
  const unsigned long long kLimit = 8u << 20;
  WSSetRecordLimit(kLimit);
  ASSERT_EQ(WSRecordLimit(), kLimit);
  const std::string part(3u << 20, 'p'); /* three of these pass the limit */
  const std::string over(kLimit + 1, 'o');
  const struct {
    const char *what;
    bool tcp;
    bool inParts;
  } cases[] = {{"loopback, one string", false, false}, {"loopback, a list of strings", false, true},
               {"TCP, one string", true, false}, {"TCP, a list of strings", true, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TcpPair *pair = c.tcp ? new TcpPair : nullptr;
    Link loop(c.tcp ? nullptr : WSLoopbackOpen(env(), nullptr));
    WSLINK w = c.tcp ? pair->a.l : loop.l;
    WSLINK r = c.tcp ? pair->b.l : loop.l;
    int ok = 1;
    if (c.inParts) {
      ok = WSPutFunction(w, "List", 3);
      for (int i = 0; i < 3 && ok; i++) ok = WSPutString(w, part.c_str());
    } else {
      ok = WSPutString(w, over.c_str());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(WSError(w), WSEPBIG) << WSErrorMessage(w);
    EXPECT_FALSE(WSEndPacket(w)); /* blocked until the error is cleared */
    ASSERT_TRUE(WSClearError(w)); /* not dead */
    ASSERT_TRUE(WSPutFunction(w, "List", 1));
    ASSERT_TRUE(WSPutInteger(w, 7));
    ASSERT_TRUE(WSEndPacket(w)) << WSErrorMessage(w);
    ASSERT_TRUE(WSFlush(w)) << WSErrorMessage(w);
    int n = 0, v = 0;
    EXPECT_TRUE(WSTestHead(r, "List", &n)) << WSErrorMessage(r);
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(WSGetInteger(r, &v));
    EXPECT_EQ(v, 7);
    delete pair;
  }
  WSSetRecordLimit(0);
  EXPECT_GE(WSRecordLimit(), 8ull << 30); /* the machine's figure, at least 8 GiB */
}

TEST(WstpErrors, EveryCodeHasItsOwnText) {
  const long codes[] = {WSEUNKNOWN, WSEOK, WSEDEAD, WSEGBAD, WSEGSEQ, WSEPBTK, WSEPSEQ, WSEPBIG, WSEOVFL,
                        WSEMEM, WSEACCEPT, WSECONNECT, WSECLOSED, WSEDEPTH, WSENODUPFCN, WSEGETENDEXPR,
                        WSEPUTENDPACKET, WSENEXTPACKET, WSEUNKNOWNPACKET, WSEGETENDPACKET, WSEABORT, WSEINIT,
                        WSEARGV, WSEPROTOCOL, WSEMODE, WSEUSER};
  std::vector<std::string> seen;
  const std::string unknown = WSErrorString(env(), 4242);
  for (long c : codes) {
    const char *s = WSErrorString(env(), c);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(unknown, s) << c;
    for (const std::string &o : seen) EXPECT_NE(o, s) << c;
    seen.push_back(s);
  }
}

/* ---- Positions: heads, packets, marks ------------------------------------------------------- */

TEST(WstpPosition, FunctionsReadPieceByPiece) {
  Link l(WSLoopbackOpen(env(), nullptr));
  WSPutFunction(l, "f", 2);
  WSPutSymbol(l, "x");
  WSPutInteger(l, 3);
  int n = -1;
  EXPECT_EQ(WSGetType(l), WSTKFUNC); /* looking does not move */
  EXPECT_EQ(WSGetType(l), WSTKFUNC);
  ASSERT_EQ(WSGetNext(l), WSTKFUNC);
  ASSERT_TRUE(WSGetArgCount(l, &n));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(WSGetNext(l), WSTKSYM); /* the head */
  expectSymbol(l, "f");
  EXPECT_EQ(WSGetNext(l), WSTKSYM); /* x, selected and left unread... */
  EXPECT_EQ(WSGetNext(l), WSTKINT); /* ...so the next WSGetNext passes it */
  expectInt(l, 3);
  EXPECT_FALSE(WSReady(l));
}

void putList12(WSLINK l) {
  WSPutFunction(l, "List", 2);
  WSPutInteger(l, 1);
  WSPutInteger(l, 2);
}

TEST(WstpPosition, FailedHeadTestsLeaveThePositionAlone) {
  const struct {
    const char *what;
    void (*put)(WSLINK);
    int (*test)(WSLINK);
  } cases[] = {
      {"WSTestHead, other head", putList12, [](WSLINK l) { int n; return WSTestHead(l, "Rule", &n); }},
      {"WSCheckFunction, other head", putList12,
       [](WSLINK l) { long n; return WSCheckFunction(l, "Rule", &n); }},
      {"WSTestHead, a head that only starts alike", putList12,
       [](WSLINK l) { int n; return WSTestHead(l, "Lis", &n); }},
      {"WSTestHead, a string", [](WSLINK l) { WSPutString(l, "List"); },
       [](WSLINK l) { int n; return WSTestHead(l, "List", &n); }},
      {"WSCheckFunction, a symbol", [](WSLINK l) { WSPutSymbol(l, "List"); },
       [](WSLINK l) { long n; return WSCheckFunction(l, "List", &n); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Link l(WSLoopbackOpen(env(), nullptr));
    c.put(l);
    bool function = WSGetType(l) == WSTKFUNC;
    EXPECT_FALSE(c.test(l));
    EXPECT_EQ(WSError(l), WSEGSEQ);
    ASSERT_TRUE(WSClearError(l));
    if (function) {
      const char *head = nullptr;
      int n = 0;
      ASSERT_TRUE(WSGetFunction(l, &head, &n));
      EXPECT_STREQ(head, "List");
      EXPECT_EQ(n, 2);
      WSReleaseSymbol(l, head);
      expectInt(l, 1);
      expectInt(l, 2);
    } else {
      EXPECT_NE(WSGetType(l), WSTKFUNC);
      const char *s = nullptr;
      EXPECT_TRUE(WSGetString(l, &s) || (WSClearError(l) && WSGetSymbol(l, &s)));
      EXPECT_STREQ(s, "List");
    }
  }
}

/* {1, {2, {3, 4}, 5}, 6}, then the bare 7. */
void putNested(WSLINK l) {
  WSPutFunction(l, "List", 3);
  WSPutInteger(l, 1);
  WSPutFunction(l, "List", 3);
  WSPutInteger(l, 2);
  WSPutFunction(l, "List", 2);
  WSPutInteger(l, 3);
  WSPutInteger(l, 4);
  WSPutInteger(l, 5);
  WSPutInteger(l, 6);
  WSPutInteger(l, 7);
}

TEST(WstpPosition, NewPacketSkipsToTheEndFromAnywhereInside) {
  /* The nested list has 11 tokens (3 functions, 3 heads, 5 integers): stop after each. */
  for (int steps = 1; steps <= 11; ++steps) {
    SCOPED_TRACE("after " + std::to_string(steps) + " steps");
    Link l(WSLoopbackOpen(env(), nullptr));
    putNested(l);
    for (int k = 0; k < steps; ++k) ASSERT_NE(WSGetNext(l), WSTKERROR);
    ASSERT_TRUE(WSNewPacket(l));
    expectInt(l, 7);
  }
  /* At the end of an expression it does nothing: the next one stays. */
  Link l(WSLoopbackOpen(env(), nullptr));
  putNested(l);
  ASSERT_TRUE(WSTransferExpression(nullptr, l));
  ASSERT_TRUE(WSNewPacket(l));
  ASSERT_TRUE(WSNewPacket(l));
  expectInt(l, 7);
  ASSERT_TRUE(WSNewPacket(l)); /* nothing left and nothing to wait for */
}

TEST(WstpPosition, NextPacketNamesPacketsAndRefusesTheRest) {
  const struct {
    const char *head; /* null: a bare string */
    int code;
  } cases[] = {
      {"ReturnPacket", RETURNPKT},   {"CallPacket", CALLPKT},         {"EvaluatePacket", EVALUATEPKT},
      {"SuspendPacket", SUSPENDPKT}, {"ResumePacket", RESUMEPKT},     {"InputStringPacket", INPUTSTRPKT},
      {"TextPacket", TEXTPKT},       {"System`ReturnPacket", RETURNPKT}, {"List", ILLEGALPKT},
      {"ReturnPacke", ILLEGALPKT},   {nullptr, ILLEGALPKT},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.head ? c.head : "bare string");
    Link l(WSLoopbackOpen(env(), nullptr));
    if (c.head)
      WSPutFunction(l, c.head, 1), WSPutInteger(l, 42);
    else
      WSPutString(l, "bare");
    WSPutSymbol(l, "Next");
    EXPECT_EQ(WSNextPacket(l), c.code);
    if (c.code != ILLEGALPKT) {
      EXPECT_EQ(WSNextPacket(l), ILLEGALPKT); /* the packet's argument is still unread */
      EXPECT_EQ(WSError(l), WSENEXTPACKET);
      ASSERT_TRUE(WSClearError(l));
      expectInt(l, 42);
    } else {
      EXPECT_EQ(WSError(l), WSEUNKNOWNPACKET);
      ASSERT_TRUE(WSClearError(l));
      ASSERT_TRUE(WSNewPacket(l)); /* discards what was refused, and only that */
    }
    expectSymbol(l, "Next");
  }
}

TEST(WstpPosition, MarksReplayAlsoFromALaterExpression) {
  Link l(WSLoopbackOpen(env(), nullptr));
  WSPutFunction(l, "List", 3);
  WSPutInteger(l, 1);
  WSPutInteger(l, 2);
  WSPutInteger(l, 3);
  WSPutString(l, "second");
  WSPutSymbol(l, "third");

  WSMARK start = WSCreateMark(l);
  ASSERT_NE(start, nullptr);
  long n = 0;
  ASSERT_TRUE(WSCheckFunction(l, "List", &n));
  EXPECT_EQ(n, 3);
  expectInt(l, 1);
  WSMARK inside = WSCreateMark(l);
  expectInt(l, 2);
  expectInt(l, 3);
  const char *s = nullptr;
  ASSERT_TRUE(WSGetString(l, &s)); /* now in the next top-level expression */
  WSReleaseString(l, s);

  ASSERT_EQ(WSSeekToMark(l, inside, 0), inside);
  expectInt(l, 2);
  ASSERT_EQ(WSSeekToMark(l, start, 0), start);
  int m = 0;
  ASSERT_TRUE(WSTestHead(l, "List", &m));
  expectInt(l, 1);
  ASSERT_EQ(WSSeekMark(l, start, 2), start); /* two whole expressions after the mark */
  expectSymbol(l, "third");
  WSDestroyMark(l, inside);
  WSDestroyMark(l, start);
  EXPECT_EQ(WSSeekToMark(l, start, 0), nullptr); /* a destroyed mark is no mark */
}

TEST(WstpPosition, StringsLiveUntilReleased) {
  Link l(WSLoopbackOpen(env(), nullptr));
  WSPutString(l, "kept");
  for (int k = 0; k < 100; ++k) WSPutInteger(l, k);
  const char *s = nullptr;
  ASSERT_TRUE(WSGetString(l, &s));
  for (int k = 0; k < 100; ++k) expectInt(l, k); /* the expression holding it is long gone */
  EXPECT_STREQ(s, "kept");
  WSReleaseString(l, s);
}

/* ---- Transfer ------------------------------------------------------------------------------- */

TEST(WstpTransfer, WholeNestedExpressionsToAnotherLinkItselfOrNowhere) {
  enum Dst { kOther, kSelf, kNull, kTcp };
  for (Dst d : {kOther, kSelf, kNull, kTcp}) {
    SCOPED_TRACE(d);
    Link src(WSLoopbackOpen(env(), nullptr));
    Link other(WSLoopbackOpen(env(), nullptr));
    TcpPair *pair = d == kTcp ? new TcpPair : nullptr;
    WSLINK dst = d == kOther ? other.l : d == kSelf ? src.l : d == kTcp ? pair->a.l : nullptr;
    WSLINK reader = d == kTcp ? pair->b.l : dst;
    /* Wrapper[f[g[1, "s"], h], 2.5], then 9; the transfer starts inside Wrapper. */
    WSPutFunction(src, "Wrapper", 2);
    WSPutFunction(src, "f", 2);
    WSPutFunction(src, "g", 2);
    WSPutInteger(src, 1);
    WSPutString(src, "s");
    WSPutSymbol(src, "h");
    WSPutDouble(src, 2.5);
    WSPutInteger(src, 9);
    int n;
    ASSERT_TRUE(WSTestHead(src, "Wrapper", &n));
    ASSERT_TRUE(WSTransferExpression(dst, src));
    if (dst) {
      ASSERT_TRUE(WSEndPacket(dst));
      ASSERT_TRUE(WSFlush(dst));
    }
    double r;
    ASSERT_TRUE(WSGetDouble(src, &r)); /* src continues right after f[...] */
    EXPECT_EQ(r, 2.5);
    if (d == kSelf) expectInt(src, 9); /* the copy went to the end of the link */
    if (reader) {
      ASSERT_TRUE(WSTestHead(reader, "f", &n));
      EXPECT_EQ(n, 2);
      ASSERT_TRUE(WSTestHead(reader, "g", &n));
      expectInt(reader, 1);
      const char *s;
      ASSERT_TRUE(WSGetString(reader, &s));
      EXPECT_STREQ(s, "s");
      expectSymbol(reader, "h");
    }
    if (d != kSelf) expectInt(src, 9);
    EXPECT_FALSE(WSReady(src));
    delete pair;
  }
}

/* Puts Answer[List[1, "s", 2.5, sym], f[]] on l: every kind of token, nested. */
void putAnswer(WSLINK l) {
  WSPutFunction(l, "Answer", 2);
  WSPutFunction(l, "List", 4);
  WSPutInteger(l, 1);
  WSPutString(l, "s");
  WSPutDouble(l, 2.5);
  WSPutSymbol(l, "sym");
  WSPutFunction(l, "f", 0);
}

/* Reads what putAnswer put, checking each part. */
void expectAnswer(WSLINK l) {
  int n = -1;
  ASSERT_TRUE(WSTestHead(l, "Answer", &n)) << WSErrorMessage(l);
  EXPECT_EQ(n, 2);
  ASSERT_TRUE(WSTestHead(l, "List", &n));
  EXPECT_EQ(n, 4);
  expectInt(l, 1);
  const char *s = nullptr;
  ASSERT_TRUE(WSGetString(l, &s));
  EXPECT_STREQ(s, "s");
  WSReleaseString(l, s);
  double r = 0;
  ASSERT_TRUE(WSGetDouble(l, &r));
  EXPECT_EQ(r, 2.5);
  expectSymbol(l, "sym");
  ASSERT_TRUE(WSTestHead(l, "f", &n));
  EXPECT_EQ(n, 0);
}

/* A whole expression written to a loopback link goes over as it was encoded: to a fresh
 * expression or into an open function of another link, to the link itself, over TCP, or nowhere;
 * a mark made before keeps it readable on the source (copied, not moved). */
TEST(WstpTransfer, WholeExpressionsOfALoopbackLinkGoOverAsEncoded) {
  enum Dst { kOther, kSelf, kNull, kTcp };
  for (Dst d : {kOther, kSelf, kNull, kTcp}) {
    for (bool nested : {false, true}) {
      for (bool marked : {false, true}) {
        if (nested && (d == kNull || d == kSelf)) continue; /* nothing to nest into */
        SCOPED_TRACE(testing::Message() << "dst " << d << (nested ? ", nested" : "") << (marked ? ", marked" : ""));
        Link src(WSLoopbackOpen(env(), nullptr));
        Link other(WSLoopbackOpen(env(), nullptr));
        TcpPair *pair = d == kTcp ? new TcpPair : nullptr;
        WSLINK dst = d == kOther ? other.l : d == kSelf ? src.l : d == kTcp ? pair->a.l : nullptr;
        WSLINK reader = d == kTcp ? pair->b.l : dst;
        putAnswer(src);
        WSPutInteger(src, 9);
        WSMARK mark = marked ? WSCreateMark(src) : nullptr;
        if (nested) {
          ASSERT_TRUE(WSPutFunction(dst, "Outer", 1));
        }
        ASSERT_TRUE(WSTransferExpression(dst, src)) << WSErrorMessage(src);
        if (dst) {
          ASSERT_TRUE(WSEndPacket(dst)) << WSErrorMessage(dst);
          ASSERT_TRUE(WSFlush(dst));
        }
        expectInt(src, 9); /* src continues after the whole expression */
        if (reader) {
          int n = 0;
          if (nested) {
            ASSERT_TRUE(WSTestHead(reader, "Outer", &n));
          }
          expectAnswer(reader);
        }
        if (marked) {
          ASSERT_TRUE(WSSeekToMark(src, mark, 0));
          expectAnswer(src); /* still there to read again */
          expectInt(src, 9);
          WSDestroyMark(src, mark);
        }
        delete pair;
      }
    }
  }
}

/* An expression of many MiB, held in many pieces, goes over whole or into an open function and
 * reads back byte for byte, and so does a short one put after it. */
TEST(WstpTransfer, ALargeHeldExpressionGoesOverIntact) {
  std::string big(5u << 20, ' ');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  for (bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "whole");
    Link src(WSLoopbackOpen(env(), nullptr));
    Link dst(WSLoopbackOpen(env(), nullptr));
    ASSERT_TRUE(WSPutFunction(src, "Big", 3));
    ASSERT_TRUE(WSPutInteger(src, 1));
    ASSERT_TRUE(WSPutString(src, big.c_str()));
    ASSERT_TRUE(WSPutDouble(src, 2.5));
    if (nested) {
      ASSERT_TRUE(WSPutFunction(dst, "Outer", 2));
    }
    ASSERT_TRUE(WSTransferExpression(dst, src)) << WSErrorMessage(src);
    if (nested) {
      ASSERT_TRUE(WSPutSymbol(dst, "tail"));
    }
    ASSERT_TRUE(WSPutString(dst, "after"));
    ASSERT_TRUE(WSEndPacket(dst));
    int n = 0;
    if (nested) {
      ASSERT_TRUE(WSTestHead(dst, "Outer", &n));
    }
    ASSERT_TRUE(WSTestHead(dst, "Big", &n)) << WSErrorMessage(dst);
    EXPECT_EQ(n, 3);
    expectInt(dst, 1);
    const char *s = nullptr;
    ASSERT_TRUE(WSGetString(dst, &s));
    EXPECT_TRUE(std::strlen(s) == big.size() && std::memcmp(s, big.data(), big.size()) == 0);
    WSReleaseString(dst, s);
    double r = 0;
    ASSERT_TRUE(WSGetDouble(dst, &r));
    EXPECT_EQ(r, 2.5);
    if (nested) expectSymbol(dst, "tail");
    ASSERT_TRUE(WSGetString(dst, &s));
    EXPECT_STREQ(s, "after");
    WSReleaseString(dst, s);
  }
}

/* A record larger than the send buffer's flushing step leaves in pieces and arrives whole, to a
 * peer in another process that echoes it back. */
TEST(WstpTransfer, ARecordOfManyMiBGoesOutInPiecesAndArrivesWhole) {
  const std::string part(3u << 20, 'q'); /* three of these pass the 4 MiB step twice */
  Peer peer("echo");
  WSLINK l = peer.link;
  ASSERT_TRUE(WSPutFunction(l, "List", 3));
  for (int i = 0; i < 3; ++i) {
    std::string s = part;
    s[0] = static_cast<char>('0' + i);
    ASSERT_TRUE(WSPutString(l, s.c_str()));
  }
  ASSERT_TRUE(WSEndPacket(l));
  ASSERT_TRUE(WSFlush(l)) << WSErrorMessage(l);
  int n = 0;
  ASSERT_TRUE(WSTestHead(l, "List", &n)) << WSErrorMessage(l);
  EXPECT_EQ(n, 3);
  for (int i = 0; i < 3; ++i) {
    const char *s = nullptr;
    ASSERT_TRUE(WSGetString(l, &s)) << WSErrorMessage(l);
    EXPECT_EQ(std::strlen(s), part.size());
    EXPECT_EQ(s[0], '0' + i);
    EXPECT_EQ(std::strspn(s + 1, "q"), part.size() - 1);
    WSReleaseString(l, s);
  }
}

/* ---- Records of any size: chunks, faults between them, the receiver's limit ------------------ */

/* A long list of reals and strings, made the same way by the writer and the checks: element i is
 * a string of 8 to 36 bytes when i % 4 == 3, else a real. The checksum (FNV-1a) covers every
 * element's kind and bytes in order. */
struct LongList {
  size_t n;
  static void text(size_t i, char *buf) {
    size_t len = 8 + i % 29;
    for (size_t k = 0; k < len; ++k) buf[k] = static_cast<char>('a' + (i + k * 7) % 26);
    buf[len] = '\0';
  }
  static double real(size_t i) { return static_cast<double>(i) * 0.25 + static_cast<double>(i % 7) * 1e-3; }
  static bool isText(size_t i) { return i % 4 == 3; }
  /* Its size in WXF: a real is 9 bytes, a string 2 and its text. */
  uint64_t wireBytes() const {
    uint64_t b = 8;
    for (size_t i = 0; i < n; ++i) b += isText(i) ? 2 + 8 + i % 29 : 9;
    return b;
  }
  static void mix(uint64_t &h, const void *p, size_t len) {
    const unsigned char *u = static_cast<const unsigned char *>(p);
    for (size_t k = 0; k < len; ++k) h = (h ^ u[k]) * 1099511628211ull;
  }
  uint64_t checksum() const {
    uint64_t h = 14695981039346656037ull;
    char buf[64];
    for (size_t i = 0; i < n; ++i) {
      if (isText(i)) {
        text(i, buf);
        mix(h, "S", 1);
        mix(h, buf, std::strlen(buf));
      } else {
        double d = real(i);
        mix(h, "r", 1);
        mix(h, &d, sizeof d);
      }
    }
    return h;
  }
  bool put(WSLINK l) const {
    char buf[64];
    if (!WSPutFunction(l, "List", static_cast<int>(n))) return false;
    for (size_t i = 0; i < n; ++i) {
      if (isText(i)) {
        text(i, buf);
        if (!WSPutString(l, buf)) return false;
      } else if (!WSPutDouble(l, real(i))) {
        return false;
      }
    }
    return true;
  }
  /* Reads a list back: its length and checksum, or false at the first get that fails. */
  static bool read(WSLINK l, size_t &count, uint64_t &h) {
    int n = 0;
    count = 0;
    h = 14695981039346656037ull;
    if (!WSTestHead(l, "List", &n)) return false;
    for (int i = 0; i < n; ++i) {
      int type = WSGetType(l);
      if (type == WSTKSTR) {
        const char *s = nullptr;
        if (!WSGetString(l, &s)) return false;
        mix(h, "S", 1);
        mix(h, s, std::strlen(s));
        WSReleaseString(l, s);
      } else {
        double d = 0;
        if (type != WSTKREAL || !WSGetDouble(l, &d)) return false;
        mix(h, "r", 1);
        mix(h, &d, sizeof d);
      }
      ++count;
    }
    return true;
  }
};

/* The number of elements of the round trip below: about 300 MiB on the wire, more than a record
 * could carry before it travelled in chunks; WSTP_TEST_LARGE_MIB asks for another size. */
size_t roundTripElements() {
  char buf[32];
  DWORD k = GetEnvironmentVariableA("WSTP_TEST_LARGE_MIB", buf, sizeof buf);
  double mib = k > 0 && k < sizeof buf ? atof(buf) : 300.0;
  return static_cast<size_t>(mib * 1048576.0 / 12.75); /* 12.75 bytes an element on average */
}

/* A record of some 300 MiB goes to a peer in another process, which reads it whole and sends it
 * back (both directions chunked), and reads back whole: the same count and checksum. */
TEST(WstpLarge, ARecordOfHundredsOfMiBGoesToAPeerAndBackWhole) {
  LongList list{roundTripElements()};
  ASSERT_GT(list.wireBytes(), 256ull << 20);
  Peer peer("echo");
  armDeadline(300000);
  WSLINK l = peer.link;
  ASSERT_TRUE(list.put(l)) << WSErrorMessage(l);
  ASSERT_TRUE(WSEndPacket(l));
  ASSERT_TRUE(WSFlush(l)) << WSErrorMessage(l);
  size_t count = 0;
  uint64_t h = 0;
  ASSERT_TRUE(LongList::read(l, count, h)) << WSErrorMessage(l) << " after " << count;
  EXPECT_EQ(count, list.n);
  EXPECT_EQ(h, list.checksum());
}

/* A long expression between two short ones, sent over TCP in chunk records, with the connection
 * closed at each record boundary in turn, or cut by a short write inside each record: the reader
 * gets each expression whole (its checksum) until the cut, then a clean error (the stream ended
 * inside a record or between the chunks of one: WSEDEAD; between whole records: WSECLOSED), never
 * part of an expression; with the fault past the last record everything arrives. The reader reads
 * whenever the writer waits for room, so the test needs no second thread. */
TEST(WstpLarge, AFaultBetweenChunksGivesTheWholeExpressionOrACleanError) {
  LongList list{600000}; /* about 7.3 MiB: seven or eight chunk records */
  const uint64_t sum = list.checksum();
  const struct {
    const char *what;
    WSFaultCall fault;
  } kinds[] = {{"closed at a record boundary", WSFAULT_SENDCLOSE}, {"short write, then closed", WSFAULT_SENDSHORT}};
  for (const auto &kind : kinds) {
    int whole = 0, closedInLarge = 0;
    for (int at = 0;; ++at) {
      SCOPED_TRACE(testing::Message() << kind.what << ", after " << at << " records");
      TcpPair p;
      WSLINK reader = p.b;
      g_onYield = [reader] { WSReady(reader); };
      WSFailCallAfter(kind.fault, at);
      /* A long expression starts going out as it is completed, so any step may meet the fault. */
      int flushed = WSPutSymbol(p.a, "before") && WSEndPacket(p.a) && list.put(p.a) && WSEndPacket(p.a) &&
                    WSPutSymbol(p.a, "after") && WSEndPacket(p.a) && WSFlush(p.a);
      g_onYield = nullptr;
      WSDisarmFaults();
      if (!flushed) {
        EXPECT_EQ(WSError(p.a), WSEDEAD) << WSErrorMessage(p.a);
        p.a = Link(); /* the test's close of its end changes nothing the reader has */
      }
      const char *s = nullptr;
      int got = 0, err = WSEOK;
      if (WSGetSymbol(reader, &s)) {
        EXPECT_STREQ(s, "before");
        WSReleaseSymbol(reader, s);
        got = 1;
        size_t count = 0;
        uint64_t h = 0;
        WSNewPacket(reader);
        if (LongList::read(reader, count, h)) {
          EXPECT_EQ(count, list.n);
          EXPECT_EQ(h, sum);
          got = 2;
          WSNewPacket(reader);
          if (WSGetSymbol(reader, &s)) {
            EXPECT_STREQ(s, "after");
            WSReleaseSymbol(reader, s);
            got = 3;
          }
        } else {
          EXPECT_EQ(count, 0u) << "part of the long expression was read";
        }
      }
      if (got < 3) {
        err = WSError(reader);
        EXPECT_TRUE(err == WSEDEAD || err == WSECLOSED) << WSErrorMessage(reader);
        EXPECT_FALSE(flushed);
      }
      if (got == 1 && err == WSECLOSED) ++closedInLarge;
      if (kind.fault == WSFAULT_SENDSHORT && got < 3) {
        EXPECT_EQ(err, WSEDEAD);
      }
      if (got == 2 || got == 3) ++whole;
      if (flushed) {
        EXPECT_EQ(got, 3);
        break;
      }
      ASSERT_LT(at, 40) << "the fault never let the stream through";
    }
    /* Only the two boundaries after the first expression's records ('X', 'P') end the stream
     * between records before the long one is whole; every later cut falls inside it. */
    EXPECT_LE(closedInLarge, 2);
    EXPECT_GE(whole, 1);
  }
}

/* The receiver's limit: a chunked record that announces more than it is refused at once, before
 * any of its bytes come (none need to); one that announces exactly the limit is taken in, and a
 * stream that then ends is an error of an unfinished record. With the limit lowered to 1 MiB, a
 * record that is under it on the wire but whose decoded form would pass it is refused as it
 * decodes. */
TEST(WstpLarge, TheReceiverRefusesARecordOverItsLimitCleanly) {
  const std::string key = record('K', kKey);
  auto announce = [](unsigned long long total) {
    std::string len;
    for (int k = 0; k < 8; ++k) len.push_back(static_cast<char>((total >> (8 * k)) & 0xFF));
    return record('L', len);
  };
  /* Empty strings: two bytes on the wire, three once decoded (each text gains its zero byte). */
  std::string texts = "8:f" + varint(400000) + std::string("s\x04List", 6);
  for (int i = 0; i < 400000; ++i) texts += std::string("S\x00", 2);
  const struct {
    const char *what;
    unsigned long long limit; /* 0: the machine's own */
    std::string bytes;
    bool closeAfter;
    int err;
  } cases[] = {
      {"announced one byte over the limit", 0, announce(WSRecordLimit() + 1), false, WSEPROTOCOL},
      {"announced far over the limit", 0, announce(~0ull), false, WSEPROTOCOL},
      {"announced at the limit, then the stream ends", 0, announce(WSRecordLimit()), true, WSEDEAD},
      {"decoded form over a lowered limit", 1u << 20, announce(texts.size()) + record('C', texts), false, WSEPROTOCOL},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    WSSetRecordLimit(c.limit);
    armDeadline();
    Link a = listener();
    SOCKET s = rawConnect(WSName(a), key + c.bytes);
    if (c.closeAfter) closesocket(s);
    ASSERT_TRUE(WSActivate(a));
    EXPECT_EQ(WSGetType(a), WSTKERROR);
    EXPECT_EQ(WSError(a), c.err) << WSErrorMessage(a);
    EXPECT_FALSE(WSClearError(a));
    EXPECT_LT(GetTickCount64(), g_deadline); /* refused, not waited out */
    if (!c.closeAfter) closesocket(s);
  }
  WSSetRecordLimit(0);
}

/* ---- The received expression read in place: strings and marks across its chunks ------------ */

/* A link of each kind with the long list on it (several MiB: many chunks of the readable form),
 * then a second expression, List[bytes with zero bytes, a text of 200 KiB (a chunk of its own),
 * a symbol]; both end a packet. */
struct Received {
  std::unique_ptr<TcpPair> pair;
  Link loop;
  WSLINK r = nullptr;
  static std::string zeroBytes() { return std::string("a\0b\0\0c", 6); }
  static std::string longText() {
    std::string t(200u << 10, ' ');
    for (size_t k = 0; k < t.size(); ++k) t[k] = static_cast<char>('A' + k % 26);
    return t;
  }
  Received(bool tcp, const LongList &list) {
    if (tcp)
      pair.reset(new TcpPair);
    else
      loop = Link(WSLoopbackOpen(env(), nullptr));
    WSLINK w = tcp ? pair->a.l : loop.l;
    r = tcp ? pair->b.l : loop.l;
    const std::string z = zeroBytes(), t = longText();
    WSLINK reader = r;
    if (tcp) g_onYield = [reader] { WSReady(reader); }; /* the reader takes in what the writer sends */
    EXPECT_TRUE(list.put(w) && WSEndPacket(w));
    EXPECT_TRUE(WSPutFunction(w, "List", 3) &&
                WSPutByteString(w, reinterpret_cast<const unsigned char *>(z.data()), static_cast<int>(z.size())) &&
                WSPutString(w, t.c_str()) && WSPutSymbol(w, "tail") && WSEndPacket(w) && WSFlush(w));
    g_onYield = nullptr;
  }
};

/* Reads elements [from, to) of the long list, adding them to h as LongList::read does; held
 * collects every 997th string unreleased, with the text it must keep. */
bool readElements(WSLINK l, size_t from, size_t to, uint64_t &h,
                  std::vector<std::pair<const char *, std::string>> *held = nullptr) {
  char want[64];
  for (size_t i = from; i < to; ++i) {
    if (LongList::isText(i)) {
      const char *s = nullptr;
      if (!WSGetString(l, &s)) return false;
      LongList::mix(h, "S", 1);
      LongList::mix(h, s, std::strlen(s));
      LongList::text(i, want);
      if (held && i % 997 == 3)
        held->emplace_back(s, want);
      else
        WSReleaseString(l, s);
    } else {
      double d = 0;
      if (!WSGetDouble(l, &d)) return false;
      LongList::mix(h, "r", 1);
      LongList::mix(h, &d, sizeof d);
    }
  }
  return true;
}

/* A string is a pointer into the received expression, and stays valid until it is released
 * while the reader goes on through the later chunks, into the next expression and past it (the
 * expression it came from is then gone), whatever the order of the releases; a string with zero
 * bytes comes whole with its length and its terminating zero byte, and a long one likewise. */
TEST(WstpReadable, StringsStayValidUntilReleasedAcrossChunksAndExpressions) {
  LongList list{600000}; /* about 7.3 MiB */
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp in process" : "loopback");
    Received rc(tcp, list);
    WSLINK l = rc.r;
    std::vector<std::pair<const char *, std::string>> held;
    int n = 0;
    ASSERT_TRUE(WSTestHead(l, "List", &n));
    uint64_t h = 14695981039346656037ull;
    ASSERT_TRUE(readElements(l, 0, list.n, h, &held)) << WSErrorMessage(l);
    EXPECT_EQ(h, list.checksum());
    ASSERT_GT(held.size(), 100u);
    ASSERT_TRUE(WSNewPacket(l));
    ASSERT_TRUE(WSTestHead(l, "List", &n));
    const unsigned char *z = nullptr;
    int zn = 0;
    ASSERT_TRUE(WSGetByteString(l, &z, &zn, 0));
    const char *t = nullptr, *sym = nullptr;
    ASSERT_TRUE(WSGetString(l, &t));
    ASSERT_TRUE(WSGetSymbol(l, &sym));
    ASSERT_TRUE(WSNewPacket(l));
    /* A third expression read whole: the first two are no longer needed by the position. */
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(WSPutInteger(tcp ? rc.pair->a.l : l, k));
    ASSERT_TRUE(WSFlush(tcp ? rc.pair->a.l : l));
    for (int k = 0; k < 3; ++k) expectInt(l, k);

    EXPECT_EQ(std::string(reinterpret_cast<const char *>(z), static_cast<size_t>(zn)), Received::zeroBytes());
    EXPECT_EQ(z[zn], 0);
    EXPECT_EQ(std::string(t), Received::longText());
    EXPECT_STREQ(sym, "tail");
    /* Released from both ends inwards, each checked just before its release. */
    for (size_t a = 0, b = held.size(); a < b;) {
      const auto &x = (a % 2 == 0) ? held[a++] : held[--b];
      ASSERT_STREQ(x.first, x.second.c_str());
      WSReleaseString(l, x.first);
    }
    WSReleaseSymbol(l, sym);
    WSReleaseString(l, t);
    WSReleaseByteString(l, z, zn);
    WSReleaseString(l, t); /* a release of what is no longer held does nothing */
  }
}

/* Marks inside a received expression of many chunks: seeking back replays the same elements from
 * a mark in the middle (the only mark: the chunks before it may go) and from one before the
 * expression; a whole expression after a mark can be skipped (WSSeekMark) or transferred to
 * another link token by token, intact. */
TEST(WstpReadable, MarksAndSeeksAcrossChunks) {
  LongList list{600000};
  const size_t half = list.n / 2 + 1;
  for (bool tcp : {false, true}) {
    SCOPED_TRACE(tcp ? "tcp in process" : "loopback");
    {
      Received rc(tcp, list);
      WSLINK l = rc.r;
      int n = 0;
      ASSERT_TRUE(WSTestHead(l, "List", &n));
      uint64_t first = 14695981039346656037ull;
      ASSERT_TRUE(readElements(l, 0, half, first));
      WSMARK mid = WSCreateMark(l);
      uint64_t second = first, again = first;
      ASSERT_TRUE(readElements(l, half, list.n, second));
      EXPECT_EQ(second, list.checksum());
      ASSERT_EQ(WSSeekToMark(l, mid, 0), mid);
      ASSERT_TRUE(readElements(l, half, list.n, again)) << WSErrorMessage(l);
      EXPECT_EQ(again, second);
      WSDestroyMark(l, mid);
    }
    Received rc(tcp, list);
    WSLINK l = rc.r;
    ASSERT_EQ(WSGetType(l), WSTKFUNC);
    WSMARK start = WSCreateMark(l);
    size_t count = 0;
    uint64_t h = 0;
    ASSERT_TRUE(LongList::read(l, count, h)) << WSErrorMessage(l);
    ASSERT_EQ(WSSeekToMark(l, start, 0), start);
    ASSERT_TRUE(LongList::read(l, count, h)) << WSErrorMessage(l);
    EXPECT_EQ(count, list.n);
    EXPECT_EQ(h, list.checksum());

    ASSERT_EQ(WSSeekMark(l, start, 1), start); /* past the whole list */
    ASSERT_TRUE(WSNewPacket(l));
    int n = 0;
    ASSERT_TRUE(WSTestHead(l, "List", &n));
    EXPECT_EQ(n, 3);

    ASSERT_EQ(WSSeekToMark(l, start, 0), start);
    Link other(WSLoopbackOpen(env(), nullptr));
    ASSERT_TRUE(WSTransferExpression(other, l)) << WSErrorMessage(l);
    ASSERT_TRUE(WSEndPacket(other));
    WSDestroyMark(l, start);
    ASSERT_TRUE(LongList::read(other, count, h)) << WSErrorMessage(other);
    EXPECT_EQ(count, list.n);
    EXPECT_EQ(h, list.checksum());
  }
}

/* An armed put fault fails exactly the chosen put, on any kind of put, and nothing of it lands. */
TEST(WstpFaults, APutFaultFailsTheChosenPutOnce) {
  const struct {
    const char *what;
    std::function<int(WSLINK)> put;
  } puts[] = {
      {"WSPutFunction", [](WSLINK l) { return WSPutFunction(l, "f", 0); }},
      {"WSPutSymbol", [](WSLINK l) { return WSPutSymbol(l, "x"); }},
      {"WSPutString", [](WSLINK l) { return WSPutString(l, "x"); }},
      {"WSPutInteger", [](WSLINK l) { return WSPutInteger(l, 3); }},
      {"WSPutInteger64", [](WSLINK l) { return WSPutInteger64(l, 3); }},
      {"WSPutDouble", [](WSLINK l) { return WSPutDouble(l, 3.0); }},
      {"WSPutReal", [](WSLINK l) { return WSPutReal(l, 3.0); }},
      {"WSPutEncoded", [](WSLINK l) {
         unsigned char b[32];
         long n = WSEncodeFunctionStart(b, sizeof b, "f", 0, nullptr, 0);
         return n > 0 && WSPutEncoded(l, b, n);
       }},
  };
  for (const auto &c : puts) {
    SCOPED_TRACE(c.what);
    Link l(WSLoopbackOpen(env(), nullptr));
    ASSERT_TRUE(WSPutFunction(l, "List", 2));
    WSFailCallAfter(WSFAULT_PUT, 1);
    ASSERT_TRUE(WSPutInteger(l, 1)); /* the one skipped */
    EXPECT_FALSE(c.put(l));
    EXPECT_EQ(WSError(l), WSEMEM);
    ASSERT_TRUE(WSClearError(l));
    ASSERT_TRUE(WSPutInteger(l, 2)); /* fired once: disarmed */
    ASSERT_TRUE(WSEndPacket(l));
    int n = 0;
    ASSERT_TRUE(WSTestHead(l, "List", &n));
    expectInt(l, 1);
    expectInt(l, 2);
  }
  WSDisarmFaults();
}

/* ---- Openings encoded once (the extension) ------------------------------------------------- */

/* Every byte a connecting link sends, from the key record to its close, when puts(link) has been
 * called on it: the link's side of the wire as a raw listening socket receives it. */
std::string bytesSent(const std::function<void(WSLINK)> &puts) {
  SOCKET ls = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  EXPECT_EQ(bind(ls, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  EXPECT_EQ(listen(ls, 1), 0);
  EXPECT_EQ(getsockname(ls, reinterpret_cast<sockaddr *>(&a), &len), 0);
  armDeadline();
  {
    Link l = connector(std::to_string(ntohs(a.sin_port)));
    EXPECT_TRUE(WSConnect(l)) << WSErrorMessage(l);
    puts(l);
    EXPECT_TRUE(WSFlush(l)) << WSErrorMessage(l);
  } /* closed: the stream ends */
  SOCKET s = accept(ls, nullptr, nullptr);
  std::string got;
  char buf[4096];
  for (int n; (n = recv(s, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
  closesocket(s);
  closesocket(ls);
  return got;
}

/* An opening encoded once, with or without its string, put as bytes, gives the very bytes that
 * the calls it stands for give, wherever it stands (top level, inside a function, completing
 * one), and reads back as they do. */
TEST(WstpEncoded, AnEncodedOpeningSendsTheBytesOfTheCallsItStandsFor) {
  const std::string shortKey("unit_price"), zeroInside("a\0b", 3), longKey(5000, 'k'), longHead(100, 'H');
  const struct {
    const char *what;
    const char *head;
    int argc;
    const std::string *key; /* null: no string */
    bool nested;            /* inside List[2], put twice */
  } cases[] = {
      {"Rule[key, value] at the top", "Rule", 2, &shortKey, false},
      {"Rule[key, value] twice in a list", "Rule", 2, &longKey, true},
      {"a function with no string", "Association", 3, nullptr, true},
      {"no arguments left: the opening completes it", "f", 1, &zeroInside, false},
      {"no arguments at all", "g", 0, nullptr, true},
      {"a head longer than 64 bytes", longHead.c_str(), 2, &zeroInside, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string &key = c.key ? *c.key : shortKey;
    bool bString = c.key != nullptr;
    const unsigned char *k = reinterpret_cast<const unsigned char *>(key.data());
    int nLeft = c.argc - (bString ? 1 : 0);
    /* The remaining arguments, then a second expression that shows where the first one ended. */
    auto rest = [&](WSLINK l) {
      for (int i = 0; i < nLeft; ++i) EXPECT_TRUE(WSPutDouble(l, 1.5 + i));
    };
    auto plain = [&](WSLINK l) {
      if (c.nested) {
        EXPECT_TRUE(WSPutFunction(l, "List", 2));
      }
      for (int t = 0; t < (c.nested ? 2 : 1); ++t) {
        EXPECT_TRUE(WSPutFunction(l, c.head, c.argc));
        if (bString) {
          EXPECT_TRUE(WSPutByteString(l, k, static_cast<int>(key.size())));
        }
        rest(l);
      }
      EXPECT_TRUE(WSEndPacket(l));
      EXPECT_TRUE(WSPutInteger(l, 7));
      EXPECT_TRUE(WSEndPacket(l));
    };
    long n = WSEncodeFunctionStart(nullptr, 0, c.head, c.argc, bString ? k : nullptr, static_cast<int>(key.size()));
    ASSERT_GT(n, 0);
    std::vector<unsigned char> enc(static_cast<size_t>(n));
    ASSERT_EQ(WSEncodeFunctionStart(enc.data(), n, c.head, c.argc, bString ? k : nullptr, static_cast<int>(key.size())), n);
    auto encoded = [&](WSLINK l) {
      if (c.nested) {
        EXPECT_TRUE(WSPutFunction(l, "List", 2));
      }
      for (int t = 0; t < (c.nested ? 2 : 1); ++t) {
        EXPECT_TRUE(WSPutEncoded(l, enc.data(), n)) << WSErrorMessage(l);
        rest(l);
      }
      EXPECT_TRUE(WSEndPacket(l)) << WSErrorMessage(l);
      EXPECT_TRUE(WSPutInteger(l, 7));
      EXPECT_TRUE(WSEndPacket(l));
    };
    std::string want = bytesSent(plain);
    ASSERT_GT(want.size(), 40u);
    EXPECT_EQ(bytesSent(encoded), want);

    /* Read back from a loopback link, as the calls' bytes are. */
    Link l(WSLoopbackOpen(env(), nullptr));
    encoded(l);
    int nArgs = -1;
    if (c.nested) {
      ASSERT_TRUE(WSTestHead(l, "List", &nArgs));
    }
    for (int t = 0; t < (c.nested ? 2 : 1); ++t) {
      ASSERT_TRUE(WSTestHead(l, c.head, &nArgs)) << WSErrorMessage(l);
      EXPECT_EQ(nArgs, c.argc);
      if (bString) {
        const unsigned char *s = nullptr;
        int ns = -1;
        ASSERT_TRUE(WSGetByteString(l, &s, &ns, 0));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(s), static_cast<size_t>(ns)), key);
        WSReleaseByteString(l, s, ns);
      }
      for (int i = 0; i < nLeft; ++i) {
        double d = 0;
        ASSERT_TRUE(WSGetDouble(l, &d));
        EXPECT_EQ(d, 1.5 + i);
      }
    }
    ASSERT_TRUE(WSNewPacket(l));
    expectInt(l, 7);
  }
}

/* Arguments the encoder refuses, a buffer too small for the encoding, bytes it did not make, and
 * the failures a put has: each put that fails leaves nothing of itself, and the link goes on. */
TEST(WstpEncoded, RefusalsAndFailedPuts) {
  const unsigned char s[] = "key";
  const struct {
    const char *what;
    const char *head;
    int argc;
    const unsigned char *s;
    int n;
  } refused[] = {{"no head", nullptr, 1, nullptr, 0},
                 {"a negative count", "f", -1, nullptr, 0},
                 {"a string with no argument for it", "f", 0, s, 3},
                 {"a negative length", "f", 2, s, -1}};
  for (const auto &c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(WSEncodeFunctionStart(nullptr, 0, c.head, c.argc, c.s, c.n), 0);
  }

  unsigned char good[64];
  const long n = WSEncodeFunctionStart(nullptr, 0, "Rule", 2, s, 3);
  ASSERT_GT(n, 8);
  std::memset(good, 0x77, sizeof good);
  EXPECT_EQ(WSEncodeFunctionStart(good, n - 1, "Rule", 2, s, 3), n) << "answers the size needed";
  EXPECT_EQ(good[0], 0x77) << "writes nothing when it does not fit";
  ASSERT_EQ(WSEncodeFunctionStart(good, sizeof good, "Rule", 2, s, 3), n);
  EXPECT_EQ(good[n], 0x77) << "writes no more than it needs";

  std::vector<unsigned char> wrongTag(good, good + n), cut(good, good + 8), badCount(good, good + n);
  wrongTag[0] ^= 1;
  badCount[1] = 9;
  const unsigned long long kLimit = 1u << 20;
  const struct {
    const char *what;
    const unsigned char *bytes;
    long n;
    int fault;   /* a put fault armed first; -1 none */
    bool bLimit; /* the record limit lowered so that the opening passes it */
    int err;
  } fails[] = {
      {"bytes with another tag", wrongTag.data(), n, -1, false, WSEPBTK},
      {"the header alone", cut.data(), 8, -1, false, WSEPBTK},
      {"a token count it never writes", badCount.data(), n, -1, false, WSEPBTK},
      {"no bytes", nullptr, n, -1, false, WSEPBTK},
      {"out of memory", good, n, WSFAULT_PUT, false, WSEMEM},
      {"past the record limit, as a fault", good, n, WSFAULT_PUTBIG, false, WSEPBIG},
      {"past the record limit", nullptr, 0, -1, true, WSEPBIG},
  };
  const std::string big(kLimit, 'b');
  for (const auto &c : fails) {
    SCOPED_TRACE(c.what);
    Link l(WSLoopbackOpen(env(), nullptr));
    std::vector<unsigned char> large;
    const unsigned char *bytes = c.bytes;
    long nb = c.n;
    if (c.bLimit) { /* a key as long as the limit: the opening cannot fit */
      nb = WSEncodeFunctionStart(nullptr, 0, "Rule", 2, reinterpret_cast<const unsigned char *>(big.data()), (int)big.size());
      large.resize(static_cast<size_t>(nb));
      WSEncodeFunctionStart(large.data(), nb, "Rule", 2, reinterpret_cast<const unsigned char *>(big.data()), (int)big.size());
      bytes = large.data();
      WSSetRecordLimit(kLimit);
    }
    ASSERT_TRUE(WSPutFunction(l, "List", 1));
    if (c.fault >= 0) WSFailCallAfter(static_cast<WSFaultCall>(c.fault), 0);
    EXPECT_FALSE(WSPutEncoded(l, bytes, nb));
    EXPECT_EQ(WSError(l), c.err) << WSErrorMessage(l);
    WSSetRecordLimit(0);
    WSDisarmFaults();
    ASSERT_TRUE(WSClearError(l));
    /* An expression past the record limit is dropped whole; otherwise List[...] still wants
     * its argument. */
    if (c.err == WSEPBIG) {
      ASSERT_TRUE(WSPutFunction(l, "List", 1));
    }
    ASSERT_TRUE(WSPutEncoded(l, good, n)) << WSErrorMessage(l);
    ASSERT_TRUE(WSPutDouble(l, 2.0));
    ASSERT_TRUE(WSEndPacket(l)) << WSErrorMessage(l);
    int k = 0;
    ASSERT_TRUE(WSTestHead(l, "List", &k));
    ASSERT_TRUE(WSTestHead(l, "Rule", &k));
    const char *key = nullptr;
    ASSERT_TRUE(WSGetString(l, &key));
    EXPECT_STREQ(key, "key");
    WSReleaseString(l, key);
    double d = 0;
    ASSERT_TRUE(WSGetDouble(l, &d));
    EXPECT_EQ(d, 2.0);
    EXPECT_FALSE(WSGetDouble(l, &d)) << "nothing else on the link";
  }
}

/* ---- Opening, names and keys ---------------------------------------------------------------- */

TEST(WstpOpen, LinkOptions) {
  const struct {
    std::vector<std::string> args;
    int err; /* WSEOK: opens */
  } cases[] = {
      {{"-linkmode", "listen"}, WSEARGV}, /* a listener needs a key */
      {{"-linkmode", "listen", "-linkkey", "xyz"}, WSEARGV},
      {{"-linkmode", "launch", "-linkname", "prog"}, WSEMODE},
      {{"-linklaunch", "-linkname", "prog"}, WSEMODE},
      {{"-linkname", "1234"}, WSEARGV},
      {{"-linkmode", "connect"}, WSEARGV},
      {{"-linkmode", "connect", "-linkname"}, WSEARGV},
      {{"-linkmode", "connect", "-linkname", "1234", "-linkprotocol", "SharedMemory"}, WSEPROTOCOL},
      {{"prog.exe", "-LINKMODE", "Listen", "-LinkKey", kKey, "-other", "x"}, WSEOK},
      {{"-linkcreate", "-linkname", "0", "-linkprotocol", "tcpip", "-linkkey", "AB12"}, WSEOK},
      {{"-linkconnect", "-linkname", "1234"}, WSEOK},
  };
  for (const auto &c : cases) {
    std::string all;
    for (const std::string &a : c.args) all += a + " ";
    SCOPED_TRACE(all);
    int err = -1;
    Link l(openArgs(c.args, &err));
    EXPECT_EQ(err, c.err);
    EXPECT_EQ(l.l != nullptr, c.err == WSEOK);
  }
  Link a = listener();
  std::string name = WSName(a);
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NE(name, "0");
}

TEST(WstpOpen, ConnectingNamesMustNameALocalPort) {
  const std::string longTail(4000, 'x');
  const struct {
    std::string suffix; /* after the port; a leading '!' stands for no port at all */
    bool connects;
  } cases[] = {
      {"", true},
      {"@127.0.0.1", true},
      {"@localhost," + longTail, true},
      {"," + longTail, true},
      {"@otherhost", false},
      {"@10.0.0.1,x", false},
      {"abc", false},
      {"!abc", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.suffix.substr(0, 40));
    armDeadline();
    Link a = listener();
    std::string name = c.suffix[0] == '!' ? c.suffix.substr(1) : WSName(a) + c.suffix;
    Link b = connector(name);
    EXPECT_EQ(std::string(WSName(b)), name);
    EXPECT_EQ(WSConnect(b) != 0, c.connects);
    if (!c.connects) {
      EXPECT_EQ(WSError(b), WSECONNECT);
      continue;
    }
    ASSERT_TRUE(WSActivate(a));
    WSPutInteger(b, 11);
    WSFlush(b);
    expectInt(a, 11);
  }
}

TEST(WstpOpen, WrongOrMissingKeysAreRefusedAndTheRightOneAccepted) {
  armDeadline();
  Link a = listener();
  const char *port = WSName(a);
  const struct {
    const char *what;
    std::string first;
  } bad[] = {
      {"wrong key", record('K', "ffeeddccbbaa99887766554433221100")},
      {"key prefix", record('K', std::string(kKey, 8))},
      {"empty key", record('K', "")},
      {"expression instead of a key", record('X', std::string("8:C\x01", 4))},
      {"oversized key record", record('K', std::string(5000, 'a')).substr(0, 100)},
      {"closed before its key", ""},
  };
  std::vector<SOCKET> raw;
  for (const auto &b : bad) {
    SOCKET s = rawConnect(port, b.first);
    if (b.first.empty()) shutdown(s, SD_SEND);
    raw.push_back(s);
  }
  Link keyless = connector(port, nullptr);
  ASSERT_TRUE(WSConnect(keyless));
  Link good = connector(port);
  ASSERT_TRUE(WSConnect(good));

  ASSERT_TRUE(WSActivate(a)) << WSErrorMessage(a);
  for (size_t k = 0; k < raw.size(); ++k) {
    EXPECT_TRUE(closedByPeer(raw[k])) << bad[k].what;
    closesocket(raw[k]);
  }
  EXPECT_EQ(WSGetType(keyless), WSTKERROR);
  EXPECT_TRUE(WSError(keyless) == WSECLOSED || WSError(keyless) == WSEDEAD) << WSErrorMessage(keyless);
  EXPECT_FALSE(WSClearError(keyless));

  WSPutString(good, "in");
  WSFlush(good);
  const char *s = nullptr;
  ASSERT_TRUE(WSGetString(a, &s));
  EXPECT_STREQ(s, "in");
  /* Once a peer is in, nobody else is listened for. */
  SOCKET late = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<u_short>(atoi(port)));
  EXPECT_NE(connect(late, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
  closesocket(late);
}

/* ---- Waiting, yielding, messages ------------------------------------------------------------ */

int g_yieldCalls = 0;
int WSAPI giveUpAfterFive(WSLINK, WSYieldParameters) { return ++g_yieldCalls > 5; }

TEST(WstpWait, YieldFunctionBacksOutOfAWaitAndTheLinkStaysUsable) {
  TcpPair p;
  Link lonely = listener();
  for (WSLINK l : {p.b.l, lonely.l}) {
    g_yieldCalls = 0;
    WSSetYieldFunction(l, giveUpAfterFive);
    int v = 0;
    EXPECT_FALSE(l == lonely.l ? WSActivate(l) : WSGetInteger(l, &v));
    EXPECT_EQ(WSError(l), WSEABORT);
    EXPECT_EQ(g_yieldCalls, 6);
    EXPECT_TRUE(WSClearError(l));
  }
  WSSetYieldFunction(p.b, deadlineYield);
  EXPECT_FALSE(WSReady(p.b));
  WSPutInteger(p.a, 8);
  WSFlush(p.a);
  EXPECT_EQ(WSWaitForLinkActivity(p.b), WSWAITSUCCESS);
  EXPECT_TRUE(WSReady(p.b));
  expectInt(p.b, 8);
}

struct Seen {
  int message = 0, param = 0, calls = 0;
  DWORD thread = 0;
} g_seen;

void WSAPI recordMessage(WSLINK, int message, int param) {
  g_seen.message = message;
  g_seen.param = param;
  g_seen.thread = GetCurrentThreadId();
  ++g_seen.calls;
}

/* A writer whose peer lives but does not read blocks once the socket buffers are full; the yield
 * function must still be able to back it out. The rest of the half-sent record then goes first
 * with the next send, so an urgent message sent next does not land inside it and the reader,
 * once it reads, gets the stream whole; a close then gives up at once rather than hang. A
 * watchdog drains the reader if the writer never comes back, so that a fault fails the test
 * instead of hanging it. */
TEST(WstpWait, YieldFunctionBacksOutOfASendThePeerDoesNotRead) {
  enum Then { kUrgent, kFlush, kClose };
  const struct {
    const char *what;
    Then then;
  } cases[] = {{"then an urgent message", kUrgent}, {"then a plain flush", kFlush}, {"then a close", kClose}};
  const std::string big(48 << 20, 'q'); /* more than both socket buffers hold */
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TcpPair p;
    struct Watch {
      WSLINK reader;
      HANDLE done;
      bool fired;
    } watch{p.b.l, CreateEventA(nullptr, TRUE, FALSE, nullptr), false};
    HANDLE dog = CreateThread(nullptr, 0, [](LPVOID v) -> DWORD {
      Watch *w = static_cast<Watch *>(v);
      if (WaitForSingleObject(w->done, 15000) == WAIT_TIMEOUT) {
        w->fired = true;
        WSTransferExpression(nullptr, w->reader);
      }
      return 0;
    }, &watch, 0, nullptr);
    g_yieldCalls = 0;
    WSSetYieldFunction(p.a, giveUpAfterFive);
    int ok = WSPutString(p.a, big.c_str()); /* a long expression goes out at once */
    SetEvent(watch.done);
    WaitForSingleObject(dog, INFINITE);
    CloseHandle(dog);
    CloseHandle(watch.done);
    ASSERT_FALSE(watch.fired) << "the send never came back";
    EXPECT_FALSE(ok);
    EXPECT_EQ(WSError(p.a), WSEABORT) << WSErrorMessage(p.a);
    EXPECT_EQ(g_yieldCalls, 6);
    if (c.then == kClose) {
      WSClose(p.a.l); /* the yield function still backs out: the close gives up, not hangs */
      p.a.l = nullptr;
      const char *s = nullptr;
      EXPECT_FALSE(WSGetString(p.b, &s));
      EXPECT_TRUE(WSError(p.b) == WSEDEAD || WSError(p.b) == WSECLOSED) << WSErrorMessage(p.b);
      continue;
    }
    ASSERT_TRUE(WSClearError(p.a));

    /* Now the reader reads, on a thread of its own, while the writer sends on. */
    struct Read {
      WSLINK l;
      std::string s;
      wsint64 after;
      bool ok;
    } rd{p.b.l, "", 0, false};
    g_seen = Seen{};
    WSSetMessageHandler(p.b, recordMessage);
    HANDLE reader = CreateThread(nullptr, 0, [](LPVOID v) -> DWORD {
      Read *r = static_cast<Read *>(v);
      const char *s = nullptr;
      r->ok = WSGetString(r->l, &s) && WSGetInteger64(r->l, &r->after);
      if (s) r->s = s;
      WSReleaseString(r->l, s);
      return 0;
    }, &rd, 0, nullptr);
    WSSetYieldFunction(p.a, deadlineYield);
    if (c.then == kUrgent) {
      EXPECT_TRUE(WSPutMessageWithArg(p.a, WSInterruptMessage, 3)) << WSErrorMessage(p.a);
    }
    EXPECT_TRUE(WSPutInteger(p.a, 7));
    EXPECT_TRUE(WSFlush(p.a)) << WSErrorMessage(p.a);
    WaitForSingleObject(reader, INFINITE);
    CloseHandle(reader);
    EXPECT_TRUE(rd.ok) << WSErrorMessage(p.b);
    EXPECT_TRUE(rd.s == big) << "string of " << rd.s.size() << " bytes";
    EXPECT_EQ(rd.after, 7);
    if (c.then == kUrgent) {
      EXPECT_EQ(g_seen.message, WSInterruptMessage);
      EXPECT_EQ(g_seen.param, 3);
    }
  }
}

TEST(WstpWait, MessagesReachTheHandlerOnTheCallingThread) {
  TcpPair p;
  /* Without a handler a message waits; WSMessageReady sees it, WSFlush delivers it. */
  ASSERT_TRUE(WSPutMessageWithArg(p.a, WSAbortMessage, 5));
  bool ready = false;
  for (int k = 0; k < 300 && !ready; ++k, Sleep(10)) ready = WSMessageReady(p.b);
  ASSERT_TRUE(ready);
  g_seen = Seen{};
  WSSetMessageHandler(p.b, recordMessage);
  EXPECT_EQ(WSMessageHandler(p.b), recordMessage);
  ASSERT_TRUE(WSFlush(p.b));
  EXPECT_EQ(g_seen.calls, 1);
  EXPECT_EQ(g_seen.message, WSAbortMessage);
  EXPECT_EQ(g_seen.param, 5);
  /* Sent while an expression is half put: it travels on its own and the stream stays whole. */
  g_seen = Seen{};
  WSPutFunction(p.a, "List", 1);
  ASSERT_TRUE(WSPutMessageWithArg(p.a, WSInterruptMessage, 77));
  WSPutInteger(p.a, 5);
  WSFlush(p.a);
  int n;
  ASSERT_TRUE(WSTestHead(p.b, "List", &n));
  expectInt(p.b, 5);
  EXPECT_EQ(g_seen.message, WSInterruptMessage);
  EXPECT_EQ(g_seen.param, 77);
  EXPECT_EQ(g_seen.thread, GetCurrentThreadId());
}

/* A named event that the peer sets; closed with the test. */
struct PeerEvent {
  HANDLE h = nullptr;
  explicit PeerEvent(const std::string &name) { h = CreateEventA(nullptr, TRUE, FALSE, name.c_str()); }
  ~PeerEvent() {
    if (h) CloseHandle(h);
  }
  /* True once the event is set, false when it was not within the bound. */
  bool wait(DWORD ms) const { return h && WaitForSingleObject(h, ms) == WAIT_OBJECT_0; }
};

TEST(WstpWait, InterruptReachesAPeerBlockedInAGet) {
  /* The peer reports each step through events, so the interrupt is sent only once it waits in
   * WSGetInteger, and the integer only once its handler has taken the interrupt. */
  static int run = 0; /* a fresh pair of events for each run of the test in one process */
  const std::string prefix = "wstp_test_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++run);
  PeerEvent inGet(prefix + ".inget"), handled(prefix + ".handled");
  ASSERT_TRUE(inGet.h && handled.h) << "CreateEventA failed, error " << GetLastError();
  Peer peer("interrupt", " -signal " + prefix);
  expectSymbol(peer.link, "Ready");
  ASSERT_TRUE(WSNewPacket(peer.link));
  ASSERT_TRUE(inGet.wait(10000)) << "the peer did not wait in WSGetInteger within 10 s";
  ASSERT_TRUE(WSPutMessageWithArg(peer.link, WSInterruptMessage, 9));
  ASSERT_TRUE(handled.wait(10000)) << "the peer's handler did not run within 10 s of the interrupt";
  WSPutInteger(peer.link, 41);
  WSEndPacket(peer.link);
  WSFlush(peer.link);
  int n = 0;
  ASSERT_TRUE(WSTestHead(peer.link, "List", &n)) << WSErrorMessage(peer.link);
  ASSERT_EQ(n, 4);
  expectInt(peer.link, WSInterruptMessage);
  expectInt(peer.link, 9);
  expectInt(peer.link, 1); /* the handler ran on the thread that was reading */
  expectInt(peer.link, 41);
}

/* ---- Broken peers and streams --------------------------------------------------------------- */

TEST(WstpBroken, APeerThatDiesGivesAnErrorNotAHang) {
  const struct {
    const char *mode;
    bool killWhileWaiting;
  } cases[] = {{"die", false}, {"hang", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    Peer peer(c.mode);
    expectSymbol(peer.link, "Ready");
    ASSERT_TRUE(WSNewPacket(peer.link));
    int calls = 0;
    if (c.killWhileWaiting)
      g_onYield = [&] {
        if (++calls == 20) TerminateProcess(peer.pi.hProcess, 7);
      };
    int v;
    EXPECT_FALSE(WSGetInteger(peer.link, &v));
    g_onYield = nullptr;
    int err = WSError(peer.link);
    EXPECT_TRUE(err == WSECLOSED || err == WSEDEAD) << WSErrorMessage(peer.link);
    EXPECT_FALSE(WSClearError(peer.link));
    EXPECT_LT(GetTickCount64(), g_deadline); /* ended by the link, not by the test's deadline */
  }
}

TEST(WstpBroken, MalformedOrTruncatedStreamsEndTheLink) {
  const std::string key = record('K', kKey);
  auto x = [](const std::string &payload) { return record('X', payload); };
  /* The announcement of a chunked record of total bytes, and a first chunk. */
  auto large = [](unsigned long long total, const std::string &chunk) {
    std::string len;
    for (int k = 0; k < 8; ++k) len.push_back(static_cast<char>((total >> (8 * k)) & 0xFF));
    return record('L', len) + (chunk.empty() ? "" : record('C', chunk));
  };
  const struct {
    const char *what;
    std::string bytes;
    bool closeAfter;
    int err;
  } cases[] = {
      {"truncated record header", std::string("X\x05\0", 3), true, WSEDEAD},
      {"truncated payload", x("8:C\x01").substr(0, 7), true, WSEDEAD},
      {"unknown record kind", record('Z', ""), false, WSEPROTOCOL},
      {"record over the size limit", std::string("X\xff\xff\xff\x7f", 5) + "8:", false, WSEPROTOCOL},
      {"message record of the wrong size", record('U', "1234"), false, WSEPROTOCOL},
      {"empty payload", x(""), false, WSEPROTOCOL},
      {"no WXF header", x("7:C\x01"), false, WSEPROTOCOL},
      {"unknown token", x("8:Q"), false, WSEPROTOCOL},
      {"string longer than the record", x("8:S\x64" "abc"), false, WSEPROTOCOL},
      {"huge argument count", x("8:f\xff\xff\xff\xff\x0f"), false, WSEPROTOCOL},
      {"function short of arguments", x("8:f\x02s\x01" "fC\x01"), false, WSEPROTOCOL},
      {"two expressions in one record", x("8:C\x01C\x02"), false, WSEPROTOCOL},
      {"endless varint", x("8:S" + std::string(12, '\xff')), false, WSEPROTOCOL},
      {"truncated integer", x("8:i\x01\x02"), false, WSEPROTOCOL},
      {"truncated real", x(std::string("8:r\0", 4)), false, WSEPROTOCOL},
      {"chunk with no announcement", record('C', "8:C\x01"), false, WSEPROTOCOL},
      {"announcement of too short a record", large(1000, ""), false, WSEPROTOCOL},
      {"whole record among the chunks", large(1u << 20, "") + x("8:C\x01"), false, WSEPROTOCOL},
      {"end of packet among the chunks", x("8:C\x01") + large(1u << 20, "8:S") + record('P', ""), false, WSEPROTOCOL},
      {"second announcement among the chunks", large(1u << 20, "8:S") + large(1u << 20, ""), false, WSEPROTOCOL},
      {"chunk past the announced length", large(600000, "8:f\x01") + record('C', std::string(600000, 'C')), false, WSEPROTOCOL},
      {"chunks that end before the expression", large(600000, "8:f\x02s\x01fS" + varint(599989) + std::string(599989, 't')), false, WSEPROTOCOL},
      {"stream ends between chunks", large(1u << 20, "8:S\x80\x80\x01"), true, WSEDEAD},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    armDeadline();
    Link a = listener();
    SOCKET s = rawConnect(WSName(a), key + c.bytes);
    if (c.closeAfter) closesocket(s);
    ASSERT_TRUE(WSActivate(a));
    EXPECT_EQ(WSGetType(a), WSTKERROR);
    EXPECT_EQ(WSError(a), c.err) << WSErrorMessage(a);
    EXPECT_FALSE(WSClearError(a));
    if (!c.closeAfter) closesocket(s);
  }
}

/* ---- Command lines -------------------------------------------------------------------------- */

TEST(WstpScanString, SplitsOnWhitespaceWithQuotesGrouping) {
  const struct {
    const char *line;
    int room;
    std::vector<std::string> want;
  } cases[] = {
      {"a b  c", 8, {"a", "b", "c"}},
      {"  \"x y\" z\t", 8, {"x y", "z"}},
      {"-linkname 1234 -linkmode connect", 8, {"-linkname", "1234", "-linkmode", "connect"}},
      {"say\"s \"so", 8, {"says so"}},
      {"", 8, {}},
      {"a b c", 2, {"a", "b"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.line);
    std::string text = c.line;
    char *line = &text[0];
    char buf[64];
    char *bufp = buf;
    char *argv[8];
    char **end = argv + c.room;
    long n = WSScanString(argv, &end, &line, &bufp);
    ASSERT_EQ(n, static_cast<long>(c.want.size()));
    EXPECT_EQ(end, argv + n);
    for (long k = 0; k < n; ++k) EXPECT_EQ(argv[k], c.want[k]);
  }
}


/* ---- Held expressions: sent as they are built, read only once released ---------------------- */

/* A writer and a reader: a TCP pair, or one loopback link that is both. */
struct Ends {
  std::unique_ptr<TcpPair> pair;
  Link loop;
  WSLINK w = nullptr, r = nullptr;
  explicit Ends(bool tcp) {
    if (tcp) {
      pair.reset(new TcpPair);
      w = pair->a;
      r = pair->b;
    } else {
      loop = Link(WSLoopbackOpen(env(), nullptr));
      w = r = loop;
    }
  }
};

/* Half of the long list's elements put: the list is open, several chunks of it built. */
bool putHalf(WSLINK l, const LongList &list) {
  char buf[64];
  if (!WSPutFunction(l, "List", static_cast<int>(list.n))) return false;
  for (size_t i = 0; i < list.n / 2; ++i) {
    if (LongList::isText(i)) {
      LongList::text(i, buf);
      if (!WSPutString(l, buf)) return false;
    } else if (!WSPutDouble(l, LongList::real(i))) {
      return false;
    }
  }
  return true;
}

/* A held expression of several MiB, put whole: the reader sees nothing of it until it is
 * released, then all of it, then what came after, on either kind of link. An expression under way
 * cannot be held after the fact. */
TEST(WstpHeld, AHeldExpressionIsReadOnlyOnceReleased) {
  LongList list{600000}; /* about 7.3 MiB */
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "TCP" : "loopback");
    Ends e(tcp);
    WSLINK reader = e.r;
    g_onYield = [reader] { WSReady(reader); };
    ASSERT_TRUE(WSHoldExpression(e.w));
    ASSERT_TRUE(list.put(e.w)) << WSErrorMessage(e.w);
    EXPECT_FALSE(WSReady(e.r)) << "whole but held: nothing to read";
    ASSERT_TRUE(WSReleaseExpression(e.w));
    ASSERT_TRUE(WSEndPacket(e.w) && WSPutSymbol(e.w, "after") && WSEndPacket(e.w) && WSFlush(e.w));
    g_onYield = nullptr;
    size_t count = 0;
    uint64_t h = 0;
    ASSERT_TRUE(LongList::read(e.r, count, h)) << WSErrorMessage(e.r) << " after " << count;
    EXPECT_EQ(count, list.n);
    EXPECT_EQ(h, list.checksum());
    WSNewPacket(e.r);
    const char *s = nullptr;
    ASSERT_TRUE(WSGetSymbol(e.r, &s)) << WSErrorMessage(e.r);
    EXPECT_STREQ(s, "after");
    WSReleaseSymbol(e.r, s);

    ASSERT_TRUE(WSPutFunction(e.w, "List", 2));
    EXPECT_FALSE(WSHoldExpression(e.w)) << "an expression is under way";
    EXPECT_TRUE(WSPutInteger(e.w, 1) && WSPutInteger(e.w, 2) && WSEndPacket(e.w) && WSFlush(e.w));
  }
}

/* A held expression that goes part way, or whole but unreleased, and is then dropped or refused:
 * the reader's next expression is the one put after it, and nothing of the dropped one is ever
 * read, on either kind of link. */
TEST(WstpHeld, ADroppedHeldExpressionLeavesTheReaderAsIfNoneOfItHadCome) {
  LongList list{600000};
  enum How { kDropPartWay, kDropWhole, kRecordLimit, kPutFault };
  const struct {
    const char *what;
    How how;
  } cases[] = {
      {"dropped part way", kDropPartWay},
      {"dropped whole, before its release", kDropWhole},
      {"refused part way: over the record limit", kRecordLimit},
      {"a put failed part way, then dropped", kPutFault},
  };
  for (bool tcp : {true, false}) {
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << (tcp ? "TCP, " : "loopback, ") << c.what);
      Ends e(tcp);
      WSLINK reader = e.r;
      g_onYield = [reader] { WSReady(reader); };
      if (c.how == kRecordLimit) WSSetRecordLimit(3u << 20);
      ASSERT_TRUE(WSHoldExpression(e.w));
      if (c.how == kPutFault) WSFailCallAfter(WSFAULT_PUT, 300000);
      bool put = c.how == kDropWhole ? list.put(e.w) : putHalf(e.w, list);
      WSDisarmFaults();
      WSSetRecordLimit(0);
      if (c.how == kRecordLimit || c.how == kPutFault) {
        EXPECT_FALSE(put);
        EXPECT_EQ(WSError(e.w), c.how == kRecordLimit ? WSEPBIG : WSEMEM);
      } else {
        EXPECT_TRUE(put) << WSErrorMessage(e.w);
      }
      EXPECT_TRUE(WSDropExpression(e.w));
      EXPECT_TRUE(WSClearError(e.w));
      ASSERT_TRUE(WSPutSymbol(e.w, "failure") && WSEndPacket(e.w) && WSFlush(e.w)) << WSErrorMessage(e.w);
      g_onYield = nullptr;
      const char *s = nullptr;
      ASSERT_TRUE(WSGetSymbol(e.r, &s)) << WSErrorMessage(e.r);
      EXPECT_STREQ(s, "failure");
      WSReleaseSymbol(e.r, s);
      WSNewPacket(e.r);
      EXPECT_FALSE(WSReady(e.r)) << "nothing else came";
      EXPECT_EQ(WSError(e.r), WSEOK);
    }
  }
}

/* The reader's side of held expressions, sent raw: 'B', chunks, then 'E' with their length or 'A';
 * anything else in that order ends the link. */
TEST(WstpHeld, HeldRecordsOutOfPlaceEndTheLink) {
  const std::string key = record('K', kKey);
  auto length = [](uint64_t n) {
    std::string b;
    for (int k = 0; k < 8; ++k) b.push_back(static_cast<char>((n >> (8 * k)) & 0xFF));
    return b;
  };
  const std::string whole = "8:" + std::string("f\x02s\x04ListC\x01", 10) + std::string("C\x02", 2);
  const std::string half = whole.substr(0, 6), rest = whole.substr(6);
  const std::string tail = record('X', std::string("8:s\x04tail", 8));
  const std::string begin = record('B', "");
  const struct {
    const char *what;
    std::string bytes;
    bool ok; /* List[1, 2] then tail (whole), tail alone (abandoned), or WSEPROTOCOL */
    bool list;
  } cases[] = {
      {"whole in two chunks", begin + record('C', half) + record('C', rest) + record('E', length(whole.size())) + tail, true, true},
      {"abandoned part way", begin + record('C', half) + record('A', "") + tail, true, false},
      {"abandoned whole", begin + record('C', whole) + record('A', "") + tail, true, false},
      {"an urgent message between chunks", begin + record('C', half) + record('U', std::string(8, '\0')) + record('C', rest) + record('E', length(whole.size())) + tail, true, true},
      {"'E' without 'B'", record('E', length(whole.size())), false, false},
      {"'A' without 'B'", record('A', ""), false, false},
      {"'B' inside 'B'", begin + begin, false, false},
      {"'X' inside 'B'", begin + tail, false, false},
      {"'L' inside 'B'", begin + record('L', length(1u << 20)), false, false},
      {"'E' with another length", begin + record('C', whole) + record('E', length(whole.size() - 1)), false, false},
      {"'E' before the expression is whole", begin + record('C', half) + record('E', length(half.size())), false, false},
      {"bytes after the expression, in its chunk", begin + record('C', whole + "C\x03") + record('E', length(whole.size() + 2)), false, false},
      {"a chunk after the expression", begin + record('C', whole) + record('C', "C\x03"), false, false},
      {"'E' with a short payload", begin + record('C', whole) + record('E', "1234"), false, false},
      {"'A' with a payload", begin + record('C', half) + record('A', "x"), false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    armDeadline();
    Link a = listener();
    SOCKET s = rawConnect(WSName(a), key + c.bytes);
    ASSERT_TRUE(WSActivate(a));
    if (!c.ok) {
      EXPECT_EQ(WSGetType(a), WSTKERROR);
      EXPECT_EQ(WSError(a), WSEPROTOCOL) << WSErrorMessage(a);
    } else {
      if (c.list) {
        int n = 0;
        ASSERT_TRUE(WSTestHead(a, "List", &n)) << WSErrorMessage(a);
        EXPECT_EQ(n, 2);
        expectInt(a, 1);
        expectInt(a, 2);
      }
      const char *sym = nullptr;
      ASSERT_TRUE(WSGetSymbol(a, &sym)) << WSErrorMessage(a);
      EXPECT_STREQ(sym, "tail");
      WSReleaseSymbol(a, sym);
    }
    closesocket(s);
  }
}

/* ---- Spans: the received tokens read in place ----------------------------------------------- */

/* Reads one expression of the long list's kind through spans: its length and checksum as
 * LongList::read makes them. False at a span that fails or a token it does not expect. */
bool readListBySpans(WSLINK l, size_t &count, uint64_t &h) {
  count = 0;
  h = 14695981039346656037ull;
  size_t want = 0;
  bool headDone = false, open = false;
  for (;;) {
    const char *p = nullptr;
    long n = WSGetSpan(l, &p);
    if (n <= 0) return false;
    const unsigned char *q = reinterpret_cast<const unsigned char *>(p), *end = q + n;
    while (q < end) {
      unsigned char tag = *q++;
      uint64_t v = 0;
      if (tag == 'r') {
        double d;
        std::memcpy(&d, q, 8);
        q += 8;
        LongList::mix(h, "r", 1);
        LongList::mix(h, &d, sizeof d);
        ++count;
      } else if (tag == 'f' || tag == 's' || tag == 'S') {
        for (int shift = 0;; shift += 7) {
          unsigned char c = *q++;
          v |= static_cast<uint64_t>(c & 0x7F) << shift;
          if (!(c & 0x80)) break;
        }
        if (tag == 'f') {
          if (open) return false;
          open = true;
          want = static_cast<size_t>(v);
        } else if (tag == 's') {
          if (headDone || v != 4 || std::memcmp(q, "List", 4) != 0 || q[4] != '\0') return false;
          headDone = true;
          q += v + 1;
        } else {
          if (q[v] != '\0') return false; /* every text is followed by a zero byte */
          LongList::mix(h, "S", 1);
          LongList::mix(h, q, static_cast<size_t>(v));
          q += v + 1;
          ++count;
        }
      } else {
        return false;
      }
      if (headDone && count == want) {
        long used = static_cast<long>(reinterpret_cast<const char *>(q) - p);
        return WSSkipSpan(l, used) != 0;
      }
    }
    if (!WSSkipSpan(l, n)) return false;
  }
}

/* The long list read through spans on either kind of link is what gets read: its count and
 * checksum; the link then stands at the next expression, which gets read as usual. */
TEST(WstpSpans, SpansReadWhatGetsRead) {
  LongList list{600000};
  for (bool tcp : {true, false}) {
    SCOPED_TRACE(tcp ? "TCP" : "loopback");
    Received rc(tcp, list);
    size_t count = 0;
    uint64_t h = 0;
    ASSERT_TRUE(readListBySpans(rc.r, count, h)) << WSErrorMessage(rc.r) << " after " << count;
    EXPECT_EQ(count, list.n);
    EXPECT_EQ(h, list.checksum());
    WSNewPacket(rc.r);
    int n = 0;
    ASSERT_TRUE(WSTestHead(rc.r, "List", &n)) << WSErrorMessage(rc.r);
    EXPECT_EQ(n, 3);
  }
}

/* A span's misuse fails with WSEGSEQ: while WSGetNext has selected an atom or passed a function
 * token, a skip past the span, one with no span answered, and one after another call moved the
 * link. */
TEST(WstpSpans, MisuseFailsWithSequenceError) {
  enum Misuse { kSelected, kPending, kPastTheSpan, kNoSpan, kMovedSince };
  const struct {
    const char *what;
    Misuse how;
  } cases[] = {
      {"an atom selected", kSelected},
      {"a function token passed", kPending},
      {"a skip past the span", kPastTheSpan},
      {"a skip without a span", kNoSpan},
      {"a skip after a get moved the link", kMovedSince},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Link l(WSLoopbackOpen(env(), nullptr));
    ASSERT_TRUE(WSPutFunction(l, "List", 2) && WSPutInteger(l, 1) && WSPutInteger(l, 2) && WSEndPacket(l));
    const char *p = nullptr;
    int ok = 1;
    switch (c.how) {
      case kSelected:
        ASSERT_EQ(WSGetNext(l), WSTKFUNC);
        ASSERT_TRUE(WSGetArgCount(l, nullptr));
        ASSERT_EQ(WSGetNext(l), WSTKSYM);
        ok = WSGetSpan(l, &p) > 0;
        break;
      case kPending:
        ASSERT_EQ(WSGetNext(l), WSTKFUNC);
        ok = WSGetSpan(l, &p) > 0;
        break;
      case kPastTheSpan: {
        long n = WSGetSpan(l, &p);
        ASSERT_GT(n, 0);
        ok = WSSkipSpan(l, n + 1);
        break;
      }
      case kNoSpan:
        ok = WSSkipSpan(l, 1);
        break;
      case kMovedSince: {
        long n = WSGetSpan(l, &p);
        ASSERT_GT(n, 0);
        ASSERT_TRUE(WSTestHead(l, "List", nullptr));
        ok = WSSkipSpan(l, 2);
        break;
      }
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(WSError(l), WSEGSEQ);
  }
}

} // namespace
