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
  switch (e.kind()) {
    case Kind::Integer: return WSPutInteger64(link, e.integer());
    case Kind::Real: return WSPutDouble(link, e.real());
    case Kind::String: {  // whole, a zero byte inside included, as a kernel sends it
      const std::string &s = e.text();
      return WSPutByteString(link, reinterpret_cast<const unsigned char *>(s.data()), (int)s.size());
    }
    case Kind::Symbol: return WSPutSymbol(link, e.text().c_str());
    case Kind::Normal: break;
  }
  if (!e.head().isSymbol()) return 0;
  const ExprArgs &args = e.args();
  if (!WSPutFunction(link, e.head().text().c_str(), (int)args.size())) return 0;
  for (const Expr &a : args)
    if (!putExpr(link, a)) return 0;
  return 1;
}

namespace {

// The strings of one answer, shared: a Dataset's rows repeat the same column names as keys, and
// a column of texts repeats its few values. Direct-mapped by a hash of the bytes; a slot taken by
// another string is given to the newer one. Only short strings are kept.
class StringCache {
 public:
  static const size_t kSlots = 4096;
  static const size_t kMaxLength = 64;

  Expr get(const char *p, size_t n) {
    if (n > kMaxLength) return mkString(p, n);
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ (unsigned char)p[i]) * 1099511628211ull;
    Expr &slotFor = slots_[(h ^ (h >> 29)) & (kSlots - 1)];
    if (slotFor) {
      const std::string &t = slotFor.text();
      if (t.size() == n && std::memcmp(t.data(), p, n) == 0) return slotFor;
    }
    slotFor = mkString(p, n);
    return slotFor;
  }

 private:
  std::vector<Expr> slots_ = std::vector<Expr>(kSlots);
};

// The heads of the functions being read, one per level: the next function at a level most often
// has the same head as the one before it (a list's rows, an Association's rules), which
// WSTestHead checks without copying the name.
struct HeadGuess {
  uint32_t id = 0;
  bool known = false;
};

}  // namespace

// Iterative, with an explicit stack of the functions being read, so that a program's deep
// expression cannot exhaust the machine stack. Below kMaxDepth it keeps building; deeper, it only
// consumes tokens until the whole expression has been read, and answers 2. Each function's object
// is made as soon as its head and argument count are known, and its arguments are put straight
// into it.
int getExpr(WSLINK link, Expr *out) {
  struct Open {
    Expr node;        // null until the head has been read
    size_t n;         // its argument count
    size_t filled;    // arguments read
  };
  std::vector<Open> open;
  std::vector<HeadGuess> guesses;
  StringCache strings;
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
        if (!skipping) {
          const char *p = reinterpret_cast<const char *>(s);
          if (std::memchr(p, '\\', (size_t)n))
            atom = mkString(resolveCharacterEscapes(std::string(p, (size_t)n)));
          else
            atom = strings.get(p, (size_t)n);
        }
        WSReleaseByteString(link, s, n);
        break;
      }
      case WSTKSYM: {
        const char *s;
        if (!WSGetSymbol(link, &s)) return 0;
        if (!skipping) atom = mkSymbol(symbolId(s, std::strlen(s)));
        WSReleaseSymbol(link, s);
        break;
      }
      case WSTKFUNC: {
        int n = 0;
        if (!skipping && (int)open.size() < kMaxDepth) {
          // The head this level had last time, checked and passed in one step.
          size_t level = open.size();
          if (guesses.size() <= level) guesses.resize(level + 1);
          HeadGuess &g = guesses[level];
          if (g.known) {
            if (WSTestHead(link, symbolName(g.id).c_str(), &n) && n >= 0) {
              open.push_back(Open{mkNormalUnfinished(mkSymbol(g.id), (size_t)n), (size_t)n, 0});
              if (n > 0) continue;
              atom = std::move(open.back().node);
              open.pop_back();
              finish(atom);
              break;
            }
            if (WSError(link) != WSEGSEQ || !WSClearError(link)) return 0;
          }
        }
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
        open.push_back(Open{nullptr, (size_t)n, 0});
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
        *out = std::move(atom);
        return 1;
      }
      Open &o = open.back();
      if (!o.node) {
        if (atom.isSymbol()) {
          HeadGuess &g = guesses[open.size() - 1];
          g.id = atom.symbol();
          g.known = true;
        }
        o.node = mkNormalUnfinished(atom, o.n);
      } else {
        slot(o.node, o.filled++) = std::move(atom);
      }
      if (o.filled < o.n) break;
      atom = std::move(o.node);
      open.pop_back();
      finish(atom);
    }
  }
}

}  // namespace kernel
