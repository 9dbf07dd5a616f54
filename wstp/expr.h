/* wstp/expr.h -- one top-level expression: its WXF encoding as it is put, and its readable form.
 *
 * A link reads and writes whole top-level expressions, in WXF tokens in prefix order (a function
 * token, then its head, then its arguments, each possibly nested). A put encodes into a Wire; a get
 * reads the readable form (below), the same tokens with each text terminated, walked in place.
 */
#ifndef TESSEL_WSTP_EXPR_H
#define TESSEL_WSTP_EXPR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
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

/* One token to be encoded. */
struct Token {
  uint8_t type;  /* WSTKFUNC, WSTKSYM, WSTKSTR, WSTKINT or WSTKREAL */
  uint32_t a;    /* FUNC: argument count; SYM/STR: byte length (a text is at most 4 GiB - 1) */
  uint64_t b;    /* INT: the value as int64 bits; REAL: the value as double bits */
};

/* Bytes appended in chunks that never move, so that an encoded expression of hundreds of MiB grows
 * without being copied as it grows. Chunks start small (most expressions are a few bytes) and
 * double up to kWireChunkMax, which is also the largest chunk ever made (kChunkPayload: each chunk
 * can go out as one chunk record). An allocation that fails leaves the wire as it was: room()
 * answers null and append() false. */
constexpr size_t kWireChunkMin = 256;
constexpr size_t kWireChunkMax = kChunkPayload;

/* Buffers of kWireChunkMax bytes that a sent chunk leaves, kept on this thread for the next chunk
 * of an expression being built: an answer sent as it is built takes the same few buffers over and
 * over, instead of fresh memory (and its first touch) for every chunk. */
constexpr size_t kKeptWireBuffers = 8;
/* A kept buffer, or null when none is kept. */
std::unique_ptr<char[]> takeWireBuffer();
/* Keeps p (a buffer of kWireChunkMax bytes) while fewer than kKeptWireBuffers are kept, else frees
 * it; p is then null. */
void keepWireBuffer(std::unique_ptr<char[]> &p);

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
  size_t chunkCount() const { return chunks_.size(); }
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
  /* Hands each chunk but the last (the one being filled) in order to f(Chunk &&) and removes them:
   * the wire then holds the last chunk alone, and size() counts its bytes. */
  template <class F> void releaseFull(F f) {
    if (chunks_.size() < 2) return;
    for (size_t i = 0; i + 1 < chunks_.size(); ++i) {
      size_ -= chunks_[i].len;
      f(std::move(chunks_[i]));
    }
    chunks_.erase(chunks_.begin(), chunks_.end() - 1);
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

/* ---- The readable form of a received expression ---------------------------------------------
 *
 * An expression that a get reads is kept in its readable form: its WXF tokens exactly as they came,
 * with one zero byte after the bytes of every string and symbol, in text chunks that never move.
 * A token never straddles two chunks (a token longer than kOwnChunk gets a chunk of its own), so a
 * get decodes a token in place, and a string or symbol is handed out as a pointer into its chunk,
 * already terminated: no copy, and nothing to look up but the chunk at its release. The form takes
 * the expression's size on the wire and one byte per text. A read position is a byte offset in it.
 * A chunk that the reader has passed and no mark can return to is freed at once, or, when a string
 * handed out from it is still held, at that string's release (see linkrec.h). */

constexpr size_t kTextChunk = 1u << 20;
constexpr size_t kOwnChunk = 64u << 10;
constexpr size_t kEndOff = SIZE_MAX; /* a read position at the end of an expression not decoded */

struct StringRegistry;

struct TextChunk {
  std::unique_ptr<char[]> p;     /* its bytes; null once freed */
  size_t cap = 0;                /* bytes allocated */
  size_t len = 0;                /* bytes of the readable form it holds */
  size_t start = 0;              /* offset of its first byte in the readable form */
  uint32_t strings = 0;          /* strings handed out from it and not yet released */
  bool passed = false;           /* the reader has left it for good: freed with its last string */
  bool orphan = false;           /* its expression is gone: it goes with its last string */
  StringRegistry *reg = nullptr; /* the link whose strings it has handed out; null before the first */
};

/* The text chunks of one link that have handed out strings, by address, so that a release finds
 * its chunk: the one of the last string handed out first, else a search of a few entries. */
struct StringRegistry {
  std::map<const char *, TextChunk *> live;
  TextChunk *last = nullptr;
  /* The string s points into one of the chunks: counts it handed out. False when memory ran out. */
  bool handOut(TextChunk *c);
  /* A string handed out is released: its chunk may go. False when s is none of this link's. */
  bool release(const char *s);
  /* Frees the chunks whose expressions are gone (the link closes: its strings go with it). */
  void clear();
};

/* The reader has left chunk c for good. */
void passChunk(TextChunk *c);

/* The text chunks of one expression, in order; a chunk whose strings are still held outlives it. */
class ChunkList {
public:
  ChunkList() = default;
  ChunkList(ChunkList &&o) noexcept : v_(std::move(o.v_)) { o.v_.clear(); }
  ChunkList &operator=(ChunkList &&o) noexcept {
    if (this != &o) {
      clear();
      v_.swap(o.v_);
    }
    return *this;
  }
  ChunkList(const ChunkList &) = delete;
  ChunkList &operator=(const ChunkList &) = delete;
  ~ChunkList() { clear(); }
  size_t size() const { return v_.size(); }
  bool empty() const { return v_.empty(); }
  TextChunk *operator[](size_t i) const { return v_[i]; }
  TextChunk *back() const { return v_.back(); }
  /* Takes c; on bad_alloc c is freed and the exception goes on. */
  void push_back(TextChunk *c);
  void pop_back();
  void clear();

private:
  std::vector<TextChunk *> v_;
};

/* One token read in place from the readable form. */
struct Tok {
  int type;          /* WSTKFUNC, WSTKSYM, WSTKSTR, WSTKINT or WSTKREAL */
  uint32_t a;        /* FUNC: argument count; SYM/STR: byte length */
  uint64_t b;        /* INT: the value as int64 bits; REAL: the value as double bits */
  const char *text;  /* SYM/STR: its bytes, a zero byte after them */
  size_t size;       /* its bytes in the readable form */
};

/* Reads the token at q of a readable form (checked when it was decoded). The machine is
 * little-endian, as WXF numbers are. */
inline void readTok(const char *q, Tok &t) {
  const unsigned char tag = static_cast<unsigned char>(q[0]);
  switch (tag) {
  case 'r':
    t.type = 42 /* WSTKREAL */;
    std::memcpy(&t.b, q + 1, 8);
    t.size = 9;
    return;
  case 'C':
    t.type = 43 /* WSTKINT */;
    t.b = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(q[1])));
    t.size = 2;
    return;
  case 'j': {
    int16_t v;
    std::memcpy(&v, q + 1, 2);
    t.type = 43;
    t.b = static_cast<uint64_t>(static_cast<int64_t>(v));
    t.size = 3;
    return;
  }
  case 'i': {
    int32_t v;
    std::memcpy(&v, q + 1, 4);
    t.type = 43;
    t.b = static_cast<uint64_t>(static_cast<int64_t>(v));
    t.size = 5;
    return;
  }
  case 'L':
    t.type = 43;
    std::memcpy(&t.b, q + 1, 8);
    t.size = 9;
    return;
  default: {
    /* 'f', 's' or 'S' and a varint. */
    const unsigned char *u = reinterpret_cast<const unsigned char *>(q + 1);
    uint64_t v = u[0] & 0x7F;
    size_t k = 1;
    if (u[0] & 0x80) {
      for (int shift = 7;; shift += 7) {
        unsigned char c = u[k++];
        v |= static_cast<uint64_t>(c & 0x7F) << shift;
        if (!(c & 0x80)) break;
      }
    }
    t.a = static_cast<uint32_t>(v);
    if (tag == 'f') {
      t.type = 70 /* WSTKFUNC */;
      t.size = 1 + k;
      return;
    }
    t.type = tag == 's' ? 35 /* WSTKSYM */ : 34 /* WSTKSTR */;
    t.text = q + 1 + k;
    t.size = 1 + k + v + 1;
    return;
  }
  }
}

struct Expr {
  ChunkList text;          /* the readable form; empty while held */
  size_t len = 0;          /* its bytes */
  size_t hint = 0;         /* the chunk of the last lookup */
  size_t passed = 0;       /* chunks [0, passed) the reader has left for good */
  bool packetEnd = false;  /* the writer ended a packet after this expression (WSEndPacket) */

  /* An expression written to a loopback link is held as it was encoded: its record (room for the
   * record header, then the payload) in wire, text empty, until a get needs its tokens. A
   * transfer of the whole expression moves (or, when a mark can return to it, copies) the encoded
   * bytes and never decodes them, so that an answer built on a loopback link costs its size on the
   * wire, and its transfer no second copy. */
  Wire wire;
  size_t wireToks = 0;     /* token count of the held expression */
  bool handedOn = false;   /* its wire was moved whole to another link: nothing can read it again */

  bool held() const { return !wire.empty(); }
  /* The offset of its end: kEndOff while it is not in readable form. */
  size_t count() const { return held() || handedOn ? kEndOff : len; }

  /* The chunk that holds offset off (< len): the last one looked up, the one after it, or found. */
  TextChunk *chunkAt(size_t off) {
    TextChunk *c = text[hint];
    if (off - c->start < c->len) return c;
    if (hint + 1 < text.size() && off - text[hint + 1]->start < text[hint + 1]->len) return text[++hint];
    return find(off);
  }
  const char *at(size_t off) {
    TextChunk *c = chunkAt(off);
    return c->p.get() + (off - c->start);
  }
  /* The end of the first chunk not yet passed (kEndOff when every one is). */
  size_t passEnd() const { return passed < text.size() ? text[passed]->start + text[passed]->len : kEndOff; }
  /* Bytes allocated for the readable form. */
  size_t memory() const;

private:
  TextChunk *find(size_t off);
};

/* Decodes one record payload ("8:" and exactly one expression, of a length known in advance) from
 * pieces fed in order, as they arrive, into its readable form: a piece may end anywhere, inside a
 * token or a text. The payload is malformed on an unknown token, a length past the payload's end,
 * an argument count that the rest of the payload cannot hold, a text of 4 GiB or more, or bytes
 * after the expression. The readable form may take at most `limit` bytes; memory for a long text
 * is committed as its bytes arrive. */
class WxfDecoder {
public:
  enum Status { kMore, kDone, kMalformed, kOverLimit };
  /* The total of a payload whose length is told only at its end: the expression ends where its
   * tokens say, and nothing may follow it. */
  static constexpr uint64_t kOpenEnded = UINT64_MAX;

  WxfDecoder(uint64_t total, uint64_t limit) : total_(total), limit_(limit) {}
  /* The next n bytes of the payload; kDone once its last byte has been fed and the expression is
   * whole. May throw std::bad_alloc (the expression is then unusable). */
  Status feed(const char *p, size_t n);
  Expr &expr() { return expr_; }
  /* Payload bytes taken in so far. */
  uint64_t consumed() const { return pos_ + carryN_; }

private:
  /* Decodes one token head at p (n bytes available) and writes it out: 1 with its length in used,
   * 0 when it needs more bytes than n, -1 when malformed, -2 over the limit. */
  int head(const unsigned char *p, size_t n, size_t &used);
  /* One part is complete: closes every function it completes. */
  Status partDone();
  /* Room for a token of n bytes (at most kOwnChunk) at the end of the readable form; null when it
   * would pass the limit. */
  char *reserve(size_t n);
  /* The last chunk takes no more tokens: trimmed when much of it is unused. */
  void closeChunk();
  /* Grows the chunk of the long text being received to hold need bytes; false over the limit. */
  bool growOwn(size_t need);

  Expr expr_;
  std::vector<uint64_t> open_; /* parts (head and arguments) still to come of each open function */
  uint64_t total_, limit_;
  uint64_t pos_ = 0;      /* payload bytes consumed */
  uint64_t textLeft_ = 0; /* bytes still to come of the text of the last token */
  char *textAt_ = nullptr; /* where they go */
  size_t ownSize_ = 0;    /* the long text being received: its token's size (0: none) */
  char *w_ = nullptr;     /* the unused room of the last chunk, [w_, wend_) */
  char *wend_ = nullptr;
  uint64_t mem_ = 0;      /* bytes allocated for chunks */
  bool lastFunc_ = false; /* the last head was a function's */
  unsigned char carry_[16];
  size_t carryN_ = 0;     /* bytes of a token head cut by the end of a piece */
  Status status_ = kMore;
};

/* Decodes a whole payload into out, taking at most limit bytes. False when it is malformed, over
 * the limit or out of memory. */
bool decodeWxf(const char *payload, size_t n, Expr &out, uint64_t limit = UINT64_MAX);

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
