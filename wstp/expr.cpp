/* wstp/expr.cpp -- WXF encoding and decoding of one top-level expression. */
#include "expr.h"

#include <cstring>

#include "wstp.h"

namespace wsi {

void putVarint(std::string &out, uint64_t v) {
  do {
    unsigned char c = v & 0x7F;
    v >>= 7;
    if (v) c |= 0x80;
    out.push_back(static_cast<char>(c));
  } while (v);
}

void Wire::grow(size_t n) {
  closeLast();
  size_t cap = chunks_.empty() ? kWireChunkMin : chunks_.back().cap * 2;
  if (cap > kWireChunkMax) cap = kWireChunkMax;
  if (cap < n) cap = n;
  chunks_.push_back(Chunk{std::unique_ptr<char[]>(new char[cap]), cap, 0});
  cur_ = chunks_.back().p.get();
  end_ = cur_ + cap;
}

void Wire::appendFrom(const Wire &w, size_t from) {
  size_t skip = from;
  for (size_t i = 0; i < w.chunks_.size(); ++i) {
    const Chunk &c = w.chunks_[i];
    size_t len = i + 1 == w.chunks_.size() ? static_cast<size_t>(w.cur_ - c.p.get()) : c.len;
    if (skip >= len) {
      skip -= len;
      continue;
    }
    append(c.p.get() + skip, len - skip);
    skip = 0;
  }
}

std::string Wire::flatten(size_t from) const {
  std::string s;
  s.reserve(size_ > from ? size_ - from : 0);
  size_t skip = from;
  for (size_t i = 0; i < chunks_.size(); ++i) {
    const Chunk &c = chunks_[i];
    size_t len = i + 1 == chunks_.size() ? static_cast<size_t>(cur_ - c.p.get()) : c.len;
    if (skip >= len) {
      skip -= len;
      continue;
    }
    s.append(c.p.get() + skip, len - skip);
    skip = 0;
  }
  return s;
}

void encodeWxf(const Expr &e, std::string &out) {
  out.append("8:", 2);
  char head[16];
  for (const Token &t : e.toks) {
    out.append(head, tokenHead(head, t));
    if (t.type == WSTKSYM || t.type == WSTKSTR) out.append(e.str(t), t.a);
  }
}

namespace {

/* A bounds-checked cursor over the payload. */
struct Reader {
  const unsigned char *p;
  size_t n, pos;

  bool varint(uint64_t &v) {
    v = 0;
    for (int shift = 0; shift < 63; shift += 7) {
      if (pos >= n) return false;
      unsigned char c = p[pos++];
      v |= static_cast<uint64_t>(c & 0x7F) << shift;
      if (!(c & 0x80)) return true;
    }
    return false; /* longer than any length this format can carry */
  }
  bool le(int width, uint64_t &v) {
    if (n - pos < static_cast<size_t>(width)) return false;
    v = 0;
    for (int k = 0; k < width; ++k) v |= static_cast<uint64_t>(p[pos + k]) << (8 * k);
    pos += width;
    return true;
  }
};

/* Sign-extends the low `width` bytes of v. */
int64_t signExtend(uint64_t v, int width) {
  if (width == 8) return static_cast<int64_t>(v);
  int bits = 8 * width;
  uint64_t m = uint64_t(1) << (bits - 1);
  v &= (uint64_t(1) << bits) - 1;
  return static_cast<int64_t>((v ^ m) - m);
}

} // namespace

bool decodeWxf(std::string payload, Expr &out) {
  out.toks.clear();
  out.bytes = std::move(payload);
  const std::string &s = out.bytes;
  if (s.size() < 2 || s[0] != '8' || s[1] != ':') return false;
  Reader r{reinterpret_cast<const unsigned char *>(s.data()), s.size(), 2};

  /* Open functions: token index and the number of parts (head and arguments) still to come. */
  struct Open {
    size_t tok;
    uint64_t left;
  };
  std::vector<Open> open;
  for (;;) {
    if (r.pos >= r.n) return false;
    unsigned char tag = r.p[r.pos++];
    Token t{};
    uint64_t v = 0;
    switch (tag) {
    case 'f':
      /* Every part takes at least two bytes, which bounds the count by what is left. */
      if (!r.varint(v) || v > INT32_MAX || v + 1 > (r.n - r.pos) / 2) return false;
      out.toks.push_back(Token{WSTKFUNC, static_cast<uint32_t>(v), 0});
      open.push_back(Open{out.toks.size() - 1, v + 1});
      continue;
    case 's':
    case 'S':
      if (!r.varint(v) || v > r.n - r.pos) return false;
      t = Token{static_cast<uint8_t>(tag == 's' ? WSTKSYM : WSTKSTR), static_cast<uint32_t>(v), r.pos};
      r.pos += v;
      break;
    case 'C':
    case 'j':
    case 'i':
    case 'L': {
      int w = tag == 'C' ? 1 : tag == 'j' ? 2 : tag == 'i' ? 4 : 8;
      if (!r.le(w, v)) return false;
      t = Token{WSTKINT, 0, static_cast<uint64_t>(signExtend(v, w))};
      break;
    }
    case 'r':
      if (!r.le(8, v)) return false;
      t = Token{WSTKREAL, 0, v};
      break;
    default:
      return false;
    }
    out.toks.push_back(t);
    /* One part is complete: close every function it completes. */
    for (;;) {
      if (open.empty()) return r.pos == r.n; /* the top-level expression is complete */
      if (--open.back().left) break;
      out.toks[open.back().tok].b = out.toks.size();
      open.pop_back();
    }
  }
}

} // namespace wsi
