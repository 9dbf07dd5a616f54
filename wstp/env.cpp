/* wstp/env.cpp -- the environment, opening links from link options, error texts, alerts, and
 * splitting a command line. */
#include <winsock2.h>
#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>

#include "linkrec.h"
#include "transport.h"
#include "wstp.h"

namespace {

bool sameWord(const char *a, const char *b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

/* A link name: the port is the leading decimal digits; "@host" may follow, where host (up to the
 * next ',') must name this machine's loopback interface; anything after a ',' is ignored. */
bool parseLinkName(const std::string &name, int &port) {
  size_t i = 0;
  long v = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) {
    v = v * 10 + (name[i] - '0');
    if (v > 65535) return false;
    ++i;
  }
  if (i == 0) return false;
  if (i < name.size() && name[i] == '@') {
    size_t comma = name.find(',', i + 1);
    std::string host = name.substr(i + 1, comma == std::string::npos ? std::string::npos : comma - i - 1);
    if (!sameWord(host.c_str(), "127.0.0.1") && !sameWord(host.c_str(), "localhost")) return false;
    i = comma == std::string::npos ? name.size() : comma;
  }
  if (i < name.size() && name[i] != ',') return false;
  port = static_cast<int>(v);
  return true;
}

/* A key is 1..kMaxKey hex digits; kept in lower case. */
bool parseKey(const char *s, std::string &key) {
  key.clear();
  for (; *s; ++s) {
    if (!std::isxdigit(static_cast<unsigned char>(*s)) || key.size() >= wsi::kMaxKey) return false;
    key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*s))));
  }
  return !key.empty();
}

WSLINK failOpen(WSLINK link, int *errp, int err) {
  if (errp) *errp = err;
  if (link) {
    wsi::transportClose(link);
    wsi::linkFree(link);
  }
  return nullptr;
}

} // namespace

extern "C" {

/* ---- Environment ---------------------------------------------------------------------------- */

WSENV WSInitialize(WSEnvironmentParameter) {
  WSADATA wsa;
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return nullptr;
  return new WSEnvironmentRec;
}

void WSDeinitialize(WSENV env) {
  if (!env) return;
  delete env;
  WSACleanup();
}

const char *WSErrorString(WSENV, long err) {
  switch (err) {
  case WSEUNKNOWN: return "unknown link error";
  case WSEOK: return "no error";
  case WSEDEAD: return "the link died";
  case WSEGBAD: return "inconsistent data read from the link";
  case WSEGSEQ: return "get out of sequence: the next item is of another kind";
  case WSEPBTK: return "bad item passed to a put";
  case WSEPSEQ: return "put out of sequence: the expression is not complete";
  case WSEPBIG: return "expression too large to send";
  case WSEOVFL: return "number does not fit the requested type";
  case WSEMEM: return "out of memory";
  case WSEACCEPT: return "cannot listen for or accept a connection";
  case WSECONNECT: return "cannot connect to the named link";
  case WSECLOSED: return "the other side closed the link";
  case WSEDEPTH: return "internal link library error";
  case WSENODUPFCN: return "the link cannot be duplicated";
  case WSEGETENDEXPR: return "nothing more to read on the link";
  case WSEPUTENDPACKET: return "unexpected end of packet on put";
  case WSENEXTPACKET: return "next packet asked for while the current one has unread data";
  case WSEUNKNOWNPACKET: return "the next expression is not a known packet";
  case WSEGETENDPACKET: return "read past the end of the packet";
  case WSEABORT: return "the call was abandoned by the yield function";
  case WSEINIT: return "the link library is not initialized";
  case WSEARGV: return "missing or invalid link options";
  case WSEPROTOCOL: return "link protocol unavailable or violated by the peer";
  case WSEMODE: return "link mode unavailable";
  case WSEUSER: return "user-defined link error";
  default: return "unrecognized link error code";
  }
}

mldlg_result WSAlert(WSENV, const char *message) {
  return MessageBoxA(nullptr, message ? message : "", "WSTP", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}

long WSScanString(char **argv, char ***argv_end, char **commandline, char **buf) {
  if (!argv || !argv_end || !*argv_end || !commandline || !*commandline || !buf || !*buf) return 0;
  char **limit = *argv_end;
  char **a = argv;
  const char *p = *commandline;
  char *out = *buf;
  for (;;) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p || a >= limit) break;
    *a++ = out;
    bool quoted = false;
    for (; *p && (quoted || !std::isspace(static_cast<unsigned char>(*p))); ++p) {
      if (*p == '"')
        quoted = !quoted;
      else
        *out++ = *p;
    }
    *out++ = '\0';
  }
  if (a < limit) *a = nullptr;
  *commandline = const_cast<char *>(p);
  *buf = out;
  *argv_end = a;
  return static_cast<long>(a - argv);
}

/* ---- Opening and closing -------------------------------------------------------------------- */

WSLINK WSOpenArgcArgv(WSENV env, int argc, char **argv, int *errp) {
  if (!env) return failOpen(nullptr, errp, WSEINIT);
  if (argc < 0 || (argc > 0 && !argv)) return failOpen(nullptr, errp, WSEARGV);
  const char *name = nullptr, *mode = nullptr, *protocol = nullptr, *key = nullptr;
  for (int i = 0; i < argc; ++i) {
    const char *a = argv[i];
    if (!a) continue;
    const char **value = sameWord(a, "-linkname")       ? &name
                         : sameWord(a, "-linkmode")     ? &mode
                         : sameWord(a, "-linkprotocol") ? &protocol
                         : sameWord(a, "-linkkey")      ? &key
                                                        : nullptr;
    if (value) {
      if (i + 1 >= argc || !argv[i + 1]) return failOpen(nullptr, errp, WSEARGV);
      *value = argv[++i];
    } else if (sameWord(a, "-linkconnect")) {
      mode = "connect";
    } else if (sameWord(a, "-linkcreate")) {
      mode = "listen";
    } else if (sameWord(a, "-linklaunch")) {
      mode = "launch";
    }
  }
  if (!mode) return failOpen(nullptr, errp, WSEARGV);
  bool listening = sameWord(mode, "listen") || sameWord(mode, "create");
  if (!listening && !sameWord(mode, "connect")) return failOpen(nullptr, errp, WSEMODE);
  if (protocol && !sameWord(protocol, "TCPIP") && !sameWord(protocol, "TCP"))
    return failOpen(nullptr, errp, WSEPROTOCOL);

  WSLINK link = new WSLinkRec;
  link->env = env;
  link->listening = listening;
  if (key && !parseKey(key, link->key)) return failOpen(link, errp, WSEARGV);
  if (listening) {
    /* A listener without a key would let any local program take the link. */
    if (link->key.empty()) return failOpen(link, errp, WSEARGV);
    int port = 0;
    if (name && *name && !parseLinkName(name, port)) return failOpen(link, errp, WSEARGV);
    int err = WSEOK;
    int bound = wsi::transportListen(link, port, &err);
    if (!bound) return failOpen(link, errp, err);
    link->port = bound;
    link->name = port == 0 ? std::to_string(bound) : std::string(name);
  } else {
    if (!name || !*name) return failOpen(link, errp, WSEARGV);
    link->name = name;
    /* A name that names no local port fails when the connection is made, with WSECONNECT. */
    if (!parseLinkName(link->name, link->port) || link->port == 0) link->connectError = "bad link name";
  }
  ++env->links;
  if (errp) *errp = WSEOK;
  return link;
}

WSLINK WSLoopbackOpen(WSENV env, int *errp) {
  if (!env) return failOpen(nullptr, errp, WSEINIT);
  WSLINK link = new WSLinkRec;
  link->env = env;
  link->loopback = true;
  link->name = "loopback";
  ++env->links;
  if (errp) *errp = WSEOK;
  return link;
}

void WSClose(WSLINK link) {
  if (!link) return;
  wsi::transportClose(link);
  if (link->env) --link->env->links;
  wsi::linkFree(link);
}

int WSConnect(WSLINK link) {
  if (!link || link->err != WSEOK) return 0;
  return wsi::transportActivate(link);
}

int WSActivate(WSLINK link) { return WSConnect(link); }

} // extern "C"
