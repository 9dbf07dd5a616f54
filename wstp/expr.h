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

/* The most memory one link end commits to one record (one top-level expression): its encoded size
 * when it is put or announced, and its decoded tokens and text when it is received. Both ends run
 * on this machine (127.0.0.1 only) and a sender holds a record whole before it goes out, so a sound
 * record and the receiver's copy of it fit in the machine's memory together; the limit is the
 * machine's physical memory, and at least 8 GiB, so that no sound answer meets it and a broken or
 * hostile peer is refused before it makes the receiver commit more than the machine has. Memory is
 * committed only as a record's bytes arrive, never on its announcement alone. */
constexpr uint64_t kMinRecordLimit = 8ull << 30;
uint64_t recordLimit();
/* Tests lower it (wstpfaults.h); 0 restores the machine's figure. */
void setRecordLimit(uint64_t bytes);

/* A record larger than this travels as a sequence of chunk records of at most this size, each sent
 * from the encoded expression's own chunk and decoded as it arrives (see transport.h). A receiver
 * takes no single record over kMaxChunkRecord, so what it buffers before decoding stays small. */
constexpr size_t kChunkPayload = 1u << 20;
constexpr size_t kMaxChunkRecord = 4u << 20;

struct Token {
  uint8_t type;  /* WSTKFUNC, WSTKSYM, WSTKSTR, WSTKINT or WSTKREAL */
  uint32_t a;    /* FUNC: argument count; SYM/STR: byte length (a text is at most 4 GiB - 1) */
  uint64_t b;    /* FUNC: index one past the last argument; SYM/STR: offset in Expr::bytes;
                    INT: the value as int64 bits; REAL: the value as double bits */
};

/* Bytes appended in chunks that never move, so that an encoded expression of hundreds of MiB grows
 * without being copied as it grows. Chunks start small (most expressions are a few bytes) and
 * double up to kWireChunkMax, which is also the largest chunk ever made (kChunkPayload: each chunk
 * can go out as one chunk record). An allocation that fails leaves the wire as it was: room()
 * answers null and append() false. */
constexpr size_t kWireChunkMin = 256;
constexpr size_t kWireChunkMax = kChunkPayload;

class Wire {
public:
  /* One chunk: its bytes, its capacity, the bytes used. */
  struct Chunk {
    std::unique_ptr<char[]> p;
    size_t cap;
    size_t len; /* for the last chunk kept in cur_ until closeLast */
  };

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
  /* Room for n more bytes (n <= kWireChunkMax) at the end; advance(k) keeps k of them. Null when
   * memory ran out. */
  char *room(size_t n) {
    if (static_cast<size_t>(end_ - cur_) < n && !grow(n)) return nullptr;
    return cur_;
  }
  void advance(size_t n) {
    cur_ += n;
    size_ += n;
  }
  /* False when memory ran out part way: the bytes appended so far stay. */
  bool append(const char *p, size_t n) {
    while (n) {
      if (cur_ == end_ && !room(n < kWireChunkMax ? n : kWireChunkMax)) return false;
      size_t k = static_cast<size_t>(end_ - cur_);
      if (k > n) k = n;
      std::memcpy(cur_, p, k);
      advance(k);
      p += k;
      n -= k;
    }
    return true;
  }
  /* The bytes of w from offset from on, copied. False when memory ran out part way. */
  bool appendFrom(const Wire &w, size_t from);
  /* The bytes of w from offset from on, moved: the part of w's first chunk after from is copied
   * (at most one chunk), its later chunks are taken as they are; w is then empty. False when
   * memory ran out (w and this wire are then as they were). */
  bool spliceFrom(Wire &w, size_t from);
  /* A byte of the first chunk (a record header being completed). */
  char &at(size_t off) { return chunks_.front().p[off]; }
  /* Hands each chunk in order to f(Chunk &&) and leaves the wire empty. */
  template <class F> void release(F f) {
    closeLast();
    for (Chunk &c : chunks_) f(std::move(c));
    clear();
  }
  /* Calls f(bytes, n) for each chunk's bytes from offset from on, in order, freeing each chunk
   * after its call; stops when f answers false. The wire is then empty. */
  template <class F> bool drain(size_t from, F f) {
    closeLast();
    bool ok = true;
    for (Chunk &c : chunks_) {
      size_t skip = from < c.len ? from : c.len;
      from -= skip;
      if (ok && c.len > skip) ok = f(c.p.get() + skip, c.len - skip);
      c.p.reset();
    }
    clear();
    return ok;
  }
  void clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    cur_ = end_ = nullptr;
    size_ = 0;
  }

private:
  bool grow(size_t n);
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

/* Tokens in blocks of kTokenBlock that never move once full: a decoded answer of tens of millions
 * of tokens takes its own size, without the spare half and the copies of a doubling array. The
 * first block grows as a plain array does, so a short expression costs a few tokens. */
class TokenList {
public:
  static constexpr size_t kShift = 16;
  static constexpr size_t kTokenBlock = size_t(1) << kShift;

  size_t size() const { return n_; }
  Token &operator[](size_t i) { return blocks_[i >> kShift][i & (kTokenBlock - 1)]; }
  const Token &operator[](size_t i) const { return blocks_[i >> kShift][i & (kTokenBlock - 1)]; }
  /* May throw std::bad_alloc. */
  void push_back(const Token &t) {
    if (blocks_.empty() || blocks_.back().size() == kTokenBlock) {
      blocks_.emplace_back();
      if (blocks_.size() > 1) blocks_.back().reserve(kTokenBlock);
    }
    blocks_.back().push_back(t);
    ++n_;
  }
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    n_ = 0;
  }
  /* Bytes allocated for the tokens. */
  size_t memory() const {
    size_t m = blocks_.capacity() * sizeof(std::vector<Token>);
    for (const std::vector<Token> &b : blocks_) m += b.capacity() * sizeof(Token);
    return m;
  }

private:
  std::vector<std::vector<Token>> blocks_;
  size_t n_ = 0;
};

struct Expr {
  TokenList toks;          /* prefix order */
  std::string bytes;       /* the text of every string and symbol, one after another */
  bool packetEnd = false;  /* the writer ended a packet after this expression (WSEndPacket) */

  /* An expression written to a loopback link is held as it was encoded: its record (room for the
   * record header, then the payload) in wire, toks and bytes empty, until a get needs its tokens.
   * A transfer of the whole expression moves (or, when a mark can return to it, copies) the encoded
   * bytes and never decodes them, so that an answer built on a loopback link costs its size on the
   * wire, not a token per atom, and its transfer no second copy. */
  Wire wire;
  size_t wireToks = 0;     /* token count of the held expression */
  bool handedOn = false;   /* its wire was moved whole to another link: nothing can read it again */

  bool held() const { return !wire.empty(); }
  size_t count() const { return held() || handedOn ? wireToks : toks.size(); }

  /* Index one past the subexpression that starts at token i. */
  size_t skipEnd(size_t i) const { return toks[i].type == 70 /* WSTKFUNC */ ? toks[i].b : i + 1; }
  const char *str(const Token &t) const { return bytes.data() + t.b; }
};

/* Decodes one record payload ("8:" and exactly one expression, of a length known in advance) from
 * pieces fed in order, as they arrive: a piece may end anywhere, inside a token or a text. The
 * payload is malformed on an unknown token, a length past the payload's end, an argument count
 * that the rest of the payload cannot hold, a text of 4 GiB or more, or bytes after the expression.
 * The decoded tokens and text may take at most `limit` bytes. */
class WxfDecoder {
public:
  enum Status { kMore, kDone, kMalformed, kOverLimit };

  WxfDecoder(uint64_t total, uint64_t limit) : total_(total), limit_(limit) {}
  /* The next n bytes of the payload; kDone once its last byte has been fed and the expression is
   * whole. May throw std::bad_alloc (the expression is then unusable). */
  Status feed(const char *p, size_t n);
  Expr &expr() { return expr_; }

private:
  /* Decodes one token head at p (n bytes available): 1 with its length in used, 0 when it needs
   * more bytes than n, -1 when malformed. */
  int head(const unsigned char *p, size_t n, size_t &used);
  /* One part is complete: closes every function it completes. */
  Status partDone();

  struct Open {
    size_t tok;     /* the function's token */
    uint64_t left;  /* parts (head and arguments) still to come */
  };
  Expr expr_;
  std::vector<Open> open_;
  uint64_t total_, limit_;
  uint64_t pos_ = 0;      /* payload bytes consumed */
  uint64_t textLeft_ = 0; /* bytes still to come of the text of the last token */
  unsigned char carry_[16];
  size_t carryN_ = 0;     /* bytes of a token head cut by the end of a piece */
  Status status_ = kMore;
};

/* Decodes a whole payload into out. False when it is malformed or out of memory. */
bool decodeWxf(const char *payload, size_t n, Expr &out);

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
 * its argument count) to out. Inline: answers of millions of values pass through here. False when
 * memory ran out (part of the token may have been appended). */
inline bool encodeToken(Wire &out, const Token &t, const char *text) {
  char *p = out.room(16);
  if (!p) return false;
  out.advance(tokenHead(p, t));
  if (t.type == 35 /* WSTKSYM */ || t.type == 34 /* WSTKSTR */) return out.append(text, t.a);
  return true;
}

} // namespace wsi

#endif /* TESSEL_WSTP_EXPR_H */
