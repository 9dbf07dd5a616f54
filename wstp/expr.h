/* wstp/expr.h -- one top-level expression as a flat token list, and its WXF encoding.
 *
 * A link reads and writes whole top-level expressions. Each is held as a token list in prefix
 * order (a function token, then its head, then its arguments, each possibly nested) plus one byte
 * buffer that holds the bytes of every string and symbol. A function token knows the index one
 * past its last argument, so skipping a subexpression is one step. The read position inside an
 * expression is a token index.
 */
#ifndef TESSEL_WSTP_EXPR_H
#define TESSEL_WSTP_EXPR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace wsi {

/* Largest accepted record payload (one encoded top-level expression): 256 MiB. Anything bigger is
 * refused on both sides rather than allocated. */
constexpr size_t kMaxRecord = 256u * 1024u * 1024u;

struct Token {
  uint8_t type;  /* WSTKFUNC, WSTKSYM, WSTKSTR, WSTKINT or WSTKREAL */
  uint32_t a;    /* FUNC: argument count; SYM/STR: byte length */
  uint64_t b;    /* FUNC: index one past the last argument; SYM/STR: offset in Expr::bytes;
                    INT: the value as int64 bits; REAL: the value as double bits */
};

/* Bytes appended in chunks that never move, so that an encoded expression of hundreds of MiB grows
 * without being copied as it grows. Chunks start small (most expressions are a few bytes) and
 * double up to kWireChunkMax. */
constexpr size_t kWireChunkMin = 256;
constexpr size_t kWireChunkMax = 1u << 20;

class Wire {
public:
  Wire() = default;
  Wire(Wire &&o) noexcept { take(o); }
  Wire &operator=(Wire &&o) noexcept {
    if (this != &o) {
      clear();
      take(o);
    }
    return *this;
  }
  Wire(const Wire &) = delete;
  Wire &operator=(const Wire &) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /* Room for n more bytes (n <= kWireChunkMax) at the end; advance(k) keeps k of them. */
  char *room(size_t n) {
    if (static_cast<size_t>(end_ - cur_) < n) grow(n);
    return cur_;
  }
  void advance(size_t n) {
    cur_ += n;
    size_ += n;
  }
  void append(const char *p, size_t n) {
    while (n) {
      if (cur_ == end_) room(n < kWireChunkMax ? n : kWireChunkMax);
      size_t k = static_cast<size_t>(end_ - cur_);
      if (k > n) k = n;
      std::memcpy(cur_, p, k);
      advance(k);
      p += k;
      n -= k;
    }
  }
  /* The bytes of w from offset from on. */
  void appendFrom(const Wire &w, size_t from);
  /* A byte of the first chunk (a record header being completed). */
  char &at(size_t off) { return chunks_.front().p[off]; }
  /* Calls f(bytes, n) for each chunk in order and frees each after its call; the wire is then
   * empty. */
  template <class F> void drain(F f) {
    closeLast();
    for (Chunk &c : chunks_) {
      f(c.p.get(), c.len);
      c.p.reset();
    }
    clear();
  }
  /* The bytes from offset from on, as one string. */
  std::string flatten(size_t from) const;
  void clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    cur_ = end_ = nullptr;
    size_ = 0;
  }

private:
  struct Chunk {
    std::unique_ptr<char[]> p;
    size_t cap;
    size_t len; /* bytes used; for the last chunk kept in cur_ until closeLast */
  };
  void grow(size_t n);
  void closeLast() {
    if (!chunks_.empty()) chunks_.back().len = static_cast<size_t>(cur_ - chunks_.back().p.get());
  }
  void take(Wire &o) {
    chunks_ = std::move(o.chunks_);
    cur_ = o.cur_;
    end_ = o.end_;
    size_ = o.size_;
    o.chunks_.clear();
    o.cur_ = o.end_ = nullptr;
    o.size_ = 0;
  }
  std::vector<Chunk> chunks_;
  char *cur_ = nullptr;
  char *end_ = nullptr;
  size_t size_ = 0;
};

struct Expr {
  std::vector<Token> toks; /* prefix order */
  std::string bytes;       /* string and symbol bytes (for a decoded expression: the payload) */
  bool packetEnd = false;  /* the writer ended a packet after this expression (WSEndPacket) */

  /* An expression written to a loopback link is held as it was encoded: its record (room for the
   * record header, then the payload) in wire, toks and bytes empty, until a get needs its tokens.
   * A transfer of the whole expression copies or moves the encoded bytes and never decodes them, so
   * that an answer built on a loopback link costs its size on the wire, not a token per atom. */
  Wire wire;
  size_t wireToks = 0;     /* token count of the held expression */
  bool handedOn = false;   /* its wire was moved whole to another link: nothing can read it again */

  bool held() const { return !wire.empty(); }
  size_t count() const { return held() || handedOn ? wireToks : toks.size(); }

  /* Index one past the subexpression that starts at token i. */
  size_t skipEnd(size_t i) const { return toks[i].type == 70 /* WSTKFUNC */ ? toks[i].b : i + 1; }
  const char *str(const Token &t) const { return bytes.data() + t.b; }
};

/* Decodes one record payload ("8:" and exactly one expression) into out. False when the payload is
 * malformed: unknown token, truncated, a length past the payload's end, trailing bytes. */
bool decodeWxf(std::string payload, Expr &out);

/* Appends the payload for e ("8:" and its tokens) to out. */
void encodeWxf(const Expr &e, std::string &out);

/* The varint of v into p (at least 10 bytes); its length. */
inline size_t varintInto(char *p, uint64_t v) {
  size_t n = 0;
  do {
    unsigned char c = v & 0x7F;
    v >>= 7;
    if (v) c |= 0x80;
    p[n++] = static_cast<char>(c);
  } while (v);
  return n;
}

inline void leInto(char *p, uint64_t v, int n) {
  for (int k = 0; k < n; ++k) p[k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

/* The encoding of token t up to its text (a tag and a length, or a whole number) into p, at
 * least 11 bytes; its length. */
inline size_t tokenHead(char *p, const Token &t) {
  switch (t.type) {
  case 70 /* WSTKFUNC */:
    p[0] = 'f';
    return 1 + varintInto(p + 1, t.a);
  case 35 /* WSTKSYM */:
  case 34 /* WSTKSTR */:
    p[0] = t.type == 35 /* WSTKSYM */ ? 's' : 'S';
    return 1 + varintInto(p + 1, t.a);
  case 43 /* WSTKINT */: {
    /* The smallest of the four widths that holds the value. */
    int64_t v = static_cast<int64_t>(t.b);
    int w = v >= INT8_MIN && v <= INT8_MAX ? 1 : v >= INT16_MIN && v <= INT16_MAX ? 2 : v >= INT32_MIN && v <= INT32_MAX ? 4 : 8;
    p[0] = w == 1 ? 'C' : w == 2 ? 'j' : w == 4 ? 'i' : 'L';
    leInto(p + 1, t.b, w);
    return 1 + static_cast<size_t>(w);
  }
  case 42 /* WSTKREAL */:
    p[0] = 'r';
    leInto(p + 1, t.b, 8);
    return 9;
  }
  return 0;
}

/* Appends the encoding of one token (its text for a symbol or string; a function token carries only
 * its argument count) to out. Inline: answers of millions of values pass through here. */
inline void encodeToken(Wire &out, const Token &t, const char *text) {
  out.advance(tokenHead(out.room(16), t));
  if (t.type == 35 /* WSTKSYM */ || t.type == 34 /* WSTKSTR */) out.append(text, t.a);
}

/* The WXF varint (7 bits per byte, least significant group first). */
void putVarint(std::string &out, uint64_t v);

} // namespace wsi

#endif /* TESSEL_WSTP_EXPR_H */
