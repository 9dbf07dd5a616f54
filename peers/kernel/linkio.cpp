// peers/kernel/linkio.cpp -- puts and gets of whole expressions.
#include "kernel/linkio.h"

#include <windows.h>

#include <cstring>

namespace kernel {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string resolveCharacterEscapes(const std::string &s) {
  if (s.find('\\') == std::string::npos) return s;
  std::string out;
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    if (s[i] == '\\' && i + 1 < n && s[i + 1] == ':') {
      unsigned cp = 0;
      int k = 0;
      for (; k < 4 && i + 2 + (size_t)k < n; ++k) {
        int d = hexDigit(s[i + 2 + (size_t)k]);
        if (d < 0) break;
        cp = cp * 16 + (unsigned)d;
      }
      char bytes[8];
      BOOL usedDefault = FALSE;
      wchar_t wc = (wchar_t)cp;
      int nb = k == 4 && !(cp >= 0xD800 && cp <= 0xDFFF)
                   ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wc, 1, bytes, sizeof bytes, nullptr,
                                         &usedDefault)
                   : 0;
      if (nb > 0 && !usedDefault) {
        out.append(bytes, (size_t)nb);
        i += 6;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

int putExpr(WSLINK link, const Expr &e) {
  switch (e->kind) {
    case Kind::Integer: return WSPutInteger64(link, e->integer);
    case Kind::Real: return WSPutDouble(link, e->real);
    case Kind::String:  // whole, a zero byte inside included, as a kernel sends it
      return WSPutByteString(link, reinterpret_cast<const unsigned char *>(e->text.data()), (int)e->text.size());
    case Kind::Symbol: return WSPutSymbol(link, e->text.c_str());
    case Kind::Normal: break;
  }
  if (!isSymbol(e->head)) return 0;
  if (!WSPutFunction(link, e->head->text.c_str(), (int)e->args.size())) return 0;
  for (const Expr &a : e->args)
    if (!putExpr(link, a)) return 0;
  return 1;
}

// Iterative, with an explicit stack of the functions being read, so that a program's deep
// expression cannot exhaust the machine stack. Below kMaxDepth it keeps building; deeper, it only
// consumes tokens until the whole expression has been read, and answers 2.
int getExpr(WSLINK link, Expr *out) {
  struct Open {
    Expr head;               // null until the head has been read
    int remaining;           // arguments still to read
    std::vector<Expr> args;
  };
  std::vector<Open> open;
  long long skipping = 0;    // parts still to read of the part that is too deep (0: building)
  bool tooDeep = false;
  for (;;) {
    Expr atom;
    int type = WSGetType(link);
    switch (type) {
      case WSTKINT: {
        wsint64 v;
        if (!WSGetInteger64(link, &v)) return 0;
        if (!skipping) atom = mkInteger(v);
        break;
      }
      case WSTKREAL: {
        double v;
        if (!WSGetDouble(link, &v)) return 0;
        if (!skipping) atom = mkReal(v);
        break;
      }
      case WSTKSTR: {
        const unsigned char *s;
        int n = 0;
        if (!WSGetByteString(link, &s, &n, 0)) return 0;
        if (!skipping) atom = mkString(resolveCharacterEscapes(std::string(reinterpret_cast<const char *>(s), (size_t)n)));
        WSReleaseByteString(link, s, n);
        break;
      }
      case WSTKSYM: {
        const char *s;
        if (!WSGetSymbol(link, &s)) return 0;
        if (!skipping) atom = mkSymbol(s);
        WSReleaseSymbol(link, s);
        break;
      }
      case WSTKFUNC: {
        int n = 0;
        if (WSGetNext(link) != WSTKFUNC || !WSGetArgCount(link, &n) || n < 0) return 0;
        if (skipping) {
          skipping += 1 + n - 1;  // this part is replaced by its head and its n arguments
          continue;
        }
        if ((int)open.size() >= kMaxDepth) {
          tooDeep = true;
          skipping = 1 + n;
          continue;
        }
        open.push_back(Open{nullptr, n, {}});
        open.back().args.reserve(n);
        continue;
      }
      default: return 0;
    }
    if (skipping) {
      if (--skipping > 0) continue;
      // The too-deep part is consumed: it counts as one (dropped) part of its parent.
      atom = symNull();
    }
    // An atom (or a finished function) completes a part of the innermost open function.
    for (;;) {
      if (open.empty()) {
        if (tooDeep) return 2;
        *out = atom;
        return 1;
      }
      Open &o = open.back();
      if (!o.head) {
        o.head = atom;
      } else {
        o.args.push_back(atom);
        --o.remaining;
      }
      if (o.remaining > 0 || !o.head) break;
      atom = mkNormal(o.head, std::move(o.args));
      open.pop_back();
    }
  }
}

}  // namespace kernel
