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

// Whether n bytes at a and b are the same, and whether n bytes at p hold a backslash: compared in
// place eight bytes at a time, as the texts here are a few bytes (a call of the C library's
// memcmp or memchr, into another module under Wine, costs more than the comparison).
inline bool sameBytes(const char *a, const char *b, size_t n) {
  for (; n >= 8; n -= 8, a += 8, b += 8) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    if (x != y) return false;
  }
  for (; n; --n)
    if (*a++ != *b++) return false;
  return true;
}

inline bool hasBackslash(const char *p, size_t n) {
  if (n > 64) return std::memchr(p, '\\', n) != nullptr;
  for (size_t i = 0; i < n; ++i)
    if (p[i] == '\\') return true;
  return false;
}

// The strings of one answer, shared: a Dataset's rows repeat the same column names as keys, and
// a column of texts repeats its few values. Direct-mapped by a hash of the bytes; a slot taken by
// another string is given to the newer one. Only short strings are kept.
class StringCache {
 public:
  static const size_t kSlots = 4096;
  static const size_t kMaxLength = 64;

  Expr get(const char *p, size_t n) {
    if (n > kMaxLength) return mkString(p, n);
    // A hash of the length and the first and last eight bytes: a string that differs elsewhere
    // only shares a slot (the bytes are compared in full before a slot's string is used).
    uint64_t a = 0, b = 0;
    if (n >= 8) {
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + n - 8, 8);
    } else {
      for (size_t i = 0; i < n; ++i) a |= (uint64_t)(unsigned char)p[i] << (8 * i);
    }
    uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + n) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 32;
    Slot &slotFor = slots_[(h ^ (h >> 17)) & (kSlots - 1)];
    if (slotFor.text && slotFor.text->size() == n && sameBytes(slotFor.text->data(), p, n))
      return slotFor.string;
    slotFor.string = mkString(p, n);
    slotFor.text = &slotFor.string.text();
    return slotFor.string;
  }

 private:
  struct Slot {
    Expr string;
    const std::string *text = nullptr;  // its bytes, read without asking the expression each time
  };
  std::vector<Slot> slots_ = std::vector<Slot>(kSlots);
};

// The symbol that was the head of the last function at each level: the next function at a level
// most often has the same head (a list's rows, an Association's rules), which a comparison of its
// bytes finds without a lookup in the symbol table.
struct HeadGuess {
  uint32_t id = 0;
  const std::string *name = nullptr;  // its name (the symbol table's names never move); null: none yet
};

// The varint of a span's token (the link's WXF: 7 bits a byte, low group first) at q; q moves past.
inline uint64_t readVarint(const unsigned char *&q) {
  uint64_t v = *q & 0x7F;
  if (*q++ & 0x80) {
    for (int shift = 7;; shift += 7) {
      unsigned char c = *q++;
      v |= static_cast<uint64_t>(c & 0x7F) << shift;
      if (!(c & 0x80)) break;
    }
  }
  return v;
}

// A number, or a string without escapes, at t (a whole token, as every token of a span is): made
// into out, t moved past it. False, t unmoved, for any other token.
inline bool plainAtom(const unsigned char *&t, StringCache &strings, Expr &out) {
  switch (*t) {
    case 'r': {
      double v;
      std::memcpy(&v, t + 1, 8);
      out = mkReal(v);
      t += 9;
      return true;
    }
    case 'C':
      out = mkInteger((int8_t)t[1]);
      t += 2;
      return true;
    case 'j': {
      int16_t v;
      std::memcpy(&v, t + 1, 2);
      out = mkInteger(v);
      t += 3;
      return true;
    }
    case 'i': {
      int32_t v;
      std::memcpy(&v, t + 1, 4);
      out = mkInteger(v);
      t += 5;
      return true;
    }
    case 'L': {
      int64_t v;
      std::memcpy(&v, t + 1, 8);
      out = mkInteger(v);
      t += 9;
      return true;
    }
    case 'S': {
      const unsigned char *u = t + 1;
      size_t n = (size_t)readVarint(u);
      const char *p = reinterpret_cast<const char *>(u);
      if (hasBackslash(p, n)) return false;
      out = strings.get(p, n);
      t = u + n + 1;
      return true;
    }
    default: return false;
  }
}

// The function of two arguments whose tokens start at t, after its argument count, in [t, end):
// when its head is the one its level had last time (g) and both arguments are plain atoms, as in
// each Rule[key, value] of a Dataset's rows, it is made at once into out and t moves past it.
// False, t unmoved, otherwise (the caller reads it token by token).
bool plainPair(const unsigned char *&t, const unsigned char *end, const HeadGuess &g, StringCache &strings, Expr &out) {
  const unsigned char *u = t;
  if (!g.name || *u != 's') return false;
  ++u;
  size_t n = (size_t)readVarint(u);
  if (n != g.name->size() || !sameBytes(g.name->data(), reinterpret_cast<const char *>(u), n)) return false;
  u += n + 1;
  Expr a, b;
  if (u == end || !plainAtom(u, strings, a) || u == end || !plainAtom(u, strings, b)) return false;
  out = mkNormalUnfinished(mkSymbol(g.id), 2);
  Expr *w = slots(out);
  w[0] = std::move(a);
  w[1] = std::move(b);
  finish(out);
  t = u;
  return true;
}

}  // namespace

// Iterative, with an explicit stack of the functions being read, so that a program's deep
// expression cannot exhaust the machine stack. Below kMaxDepth it keeps building; deeper, it only
// consumes tokens until the whole expression has been read, and answers 2. Each function's object
// is made as soon as its head and argument count are known, and its arguments are put straight
// into it. The tokens are read where the link keeps them (WSGetSpan), a span at a time: an answer
// of millions of values costs one link call per span, not one or two per token.
int getExpr(WSLINK link, Expr *out) {
  struct Open {
    Expr node;        // null until the head has been read
    size_t n;         // its argument count
    size_t filled;    // arguments read
    Expr *w;          // its argument words, once node is made
  };
  std::vector<Open> open;
  std::vector<HeadGuess> guesses;
  StringCache strings;
  long long skipping = 0;    // parts still to read of the part that is too deep (0: building)
  bool tooDeep = false;
  const char *span = nullptr;  // the span being read, [span, end), q the next token in it
  const unsigned char *q = nullptr, *end = nullptr;
  for (;;) {
    if (q == end) {
      if (span && !WSSkipSpan(link, (long)(end - reinterpret_cast<const unsigned char *>(span)))) return 0;
      long n = WSGetSpan(link, &span);
      if (n <= 0) return 0;
      q = reinterpret_cast<const unsigned char *>(span);
      end = q + n;
    }
    Expr atom;
    switch (*q) {
      case 'r': {
        // A run of reals inside a function (a table's row, a column): straight into its words,
        // all but its last argument, which completes it on the common path below. A token never
        // straddles two spans.
        if (!skipping && !open.empty() && open.back().node) {
          Open &o = open.back();
          while (o.filled + 1 < o.n) {
            double v;
            std::memcpy(&v, q + 1, 8);
            q += 9;
            o.w[o.filled++] = mkReal(v);
            if (q == end || *q != 'r') break;
          }
          if (q == end || *q != 'r') continue;
        }
        double v;
        std::memcpy(&v, q + 1, 8);
        q += 9;
        if (!skipping) atom = mkReal(v);
        break;
      }
      case 'C': {
        long long v = (int8_t)q[1];
        q += 2;
        if (!skipping) atom = mkInteger(v);
        break;
      }
      case 'j': {
        int16_t v;
        std::memcpy(&v, q + 1, 2);
        q += 3;
        if (!skipping) atom = mkInteger(v);
        break;
      }
      case 'i': {
        int32_t v;
        std::memcpy(&v, q + 1, 4);
        q += 5;
        if (!skipping) atom = mkInteger(v);
        break;
      }
      case 'L': {
        int64_t v;
        std::memcpy(&v, q + 1, 8);
        q += 9;
        if (!skipping) atom = mkInteger(v);
        break;
      }
      case 'S': {
        ++q;
        size_t n = (size_t)readVarint(q);
        const char *p = reinterpret_cast<const char *>(q);
        q += n + 1;  // the text and the zero byte after it
        if (!skipping) {
          if (hasBackslash(p, n))
            atom = mkString(resolveCharacterEscapes(std::string(p, n)));
          else
            atom = strings.get(p, n);
        }
        break;
      }
      case 's': {
        ++q;
        size_t n = (size_t)readVarint(q);
        const char *p = reinterpret_cast<const char *>(q);
        q += n + 1;
        if (skipping) break;
        // A function's head: the one this level had last time, compared byte for byte.
        if (!open.empty() && !open.back().node) {
          HeadGuess &g = guesses[open.size() - 1];
          if (g.name && g.name->size() == n && sameBytes(g.name->data(), p, n)) {
            atom = mkSymbol(g.id);
            break;
          }
          g.id = symbolId(p, n);
          g.name = &symbolName(g.id);
          atom = mkSymbol(g.id);
          break;
        }
        atom = mkSymbol(symbolId(p, n));
        break;
      }
      case 'f': {
        ++q;
        uint64_t n64 = readVarint(q);
        if (n64 > (uint64_t)INT32_MAX) return 0;
        long long n = (long long)n64;
        if (skipping) {
          skipping += n;  // this part is replaced by its head and its n arguments
          continue;
        }
        if ((int)open.size() >= kMaxDepth) {
          tooDeep = true;
          skipping = 1 + n;
          continue;
        }
        if (n == 2 && q != end && guesses.size() > open.size() &&
            plainPair(q, end, guesses[open.size()], strings, atom))
          break;
        open.push_back(Open{nullptr, (size_t)n, 0, nullptr});
        if (guesses.size() < open.size()) guesses.resize(open.size());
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
        if (!WSSkipSpan(link, (long)(q - reinterpret_cast<const unsigned char *>(span)))) return 0;
        if (tooDeep) return 2;
        *out = std::move(atom);
        return 1;
      }
      Open &o = open.back();
      if (!o.node) {
        o.node = mkNormalUnfinished(atom, o.n);
        o.w = slots(o.node);
      } else {
        o.w[o.filled++] = std::move(atom);
      }
      if (o.filled < o.n) break;
      atom = std::move(o.node);
      open.pop_back();
      finish(atom);
    }
  }
}

}  // namespace kernel
