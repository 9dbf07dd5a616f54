/* wstp/expr.cpp -- the record limit, the encoded expression's chunks, the readable form's text
 * chunks and the strings handed out from them, and WXF decoding of one top-level expression into
 * its readable form from pieces as they arrive. */
#include "expr.h"

#include <windows.h>

#include <atomic>
#include <new>

#include "wstp.h"

namespace wsi {

namespace {

std::atomic<uint64_t> g_recordLimit{0}; /* 0 until first asked for, or after setRecordLimit(0) */

} // namespace

uint64_t recordLimit() {
  uint64_t limit = g_recordLimit.load(std::memory_order_relaxed);
  if (limit) return limit;
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof m;
  limit = GlobalMemoryStatusEx(&m) ? m.ullTotalPhys : 0;
  if (limit < kMinRecordLimit) limit = kMinRecordLimit;
  g_recordLimit.store(limit, std::memory_order_relaxed);
  return limit;
}

void setRecordLimit(uint64_t bytes) { g_recordLimit.store(bytes, std::memory_order_relaxed); }

namespace {
thread_local std::vector<std::unique_ptr<char[]>> t_keptWireBuffers;
}

std::unique_ptr<char[]> takeWireBuffer() {
  if (t_keptWireBuffers.empty()) return nullptr;
  std::unique_ptr<char[]> p = std::move(t_keptWireBuffers.back());
  t_keptWireBuffers.pop_back();
  return p;
}

void keepWireBuffer(std::unique_ptr<char[]> &p) {
  if (p && t_keptWireBuffers.size() < kKeptWireBuffers) {
    try {
      t_keptWireBuffers.push_back(std::move(p));
    } catch (const std::bad_alloc &) {
    }
  }
  p.reset();
}

bool Wire::grow(size_t n) {
  size_t cap = chunks_.empty() ? kWireChunkMin : chunks_.back().cap * 2;
  if (cap > kWireChunkMax) cap = kWireChunkMax;
  if (cap < n) cap = n;
  std::unique_ptr<char[]> p = cap == kWireChunkMax ? takeWireBuffer() : nullptr;
  if (!p) p.reset(new (std::nothrow) char[cap]);
  if (!p) return false;
  try {
    chunks_.reserve(chunks_.size() + 1);
  } catch (const std::bad_alloc &) {
    return false;
  }
  closeLast();
  chunks_.push_back(Chunk{std::move(p), cap, 0});
  cur_ = chunks_.back().p.get();
  end_ = cur_ + cap;
  return true;
}

bool Wire::appendFrom(const Wire &w, size_t from) {
  size_t skip = from;
  for (size_t i = 0; i < w.chunks_.size(); ++i) {
    const Chunk &c = w.chunks_[i];
    size_t len = i + 1 == w.chunks_.size() ? static_cast<size_t>(w.cur_ - c.p.get()) : c.len;
    if (skip >= len) {
      skip -= len;
      continue;
    }
    if (!append(c.p.get() + skip, len - skip)) return false;
    skip = 0;
  }
  return true;
}

bool Wire::spliceFrom(Wire &w, size_t from) {
  w.closeLast();
  if (w.chunks_.empty() || from > w.chunks_.front().len) {
    if (!appendFrom(w, from)) return false;
    w.clear();
    return true;
  }
  try {
    chunks_.reserve(chunks_.size() + w.chunks_.size());
  } catch (const std::bad_alloc &) {
    return false;
  }
  /* The first chunk holds the start that is skipped; it is at most one chunk, so it is copied. */
  Chunk &first = w.chunks_.front();
  if (!append(first.p.get() + from, first.len - from)) return false;
  if (w.chunks_.size() > 1) {
    closeLast();
    for (size_t i = 1; i < w.chunks_.size(); ++i) {
      size_ += w.chunks_[i].len;
      chunks_.push_back(std::move(w.chunks_[i]));
    }
    /* Appending goes on in the last chunk taken, after its bytes. */
    Chunk &last = chunks_.back();
    cur_ = last.p.get() + last.len;
    end_ = last.p.get() + last.cap;
  }
  w.clear();
  return true;
}

/* ---- Decoding ------------------------------------------------------------------------------- */

namespace {

/* The varint at p (n bytes): 1 with its value and length, 0 when cut short, -1 when longer than
 * any length this format carries. */
inline int varintAt(const unsigned char *p, size_t n, uint64_t &v, size_t &len) {
  v = 0;
  for (size_t k = 0; k < 9; ++k) {
    if (k >= n) return 0;
    unsigned char c = p[k];
    v |= static_cast<uint64_t>(c & 0x7F) << (7 * k);
    if (!(c & 0x80)) {
      len = k + 1;
      return 1;
    }
  }
  return -1;
}

/* The longest token head: a tag and a 9-byte varint, or a tag and 8 bytes of number. */
constexpr size_t kMaxHead = 10;

} // namespace

/* ---- Text chunks and the strings handed out from them ---------------------------------------- */

namespace {

/* Frees c's bytes; c is no longer found at a release. */
void freeText(TextChunk *c) {
  if (c->reg) {
    c->reg->live.erase(c->p.get());
    if (c->reg->last == c) c->reg->last = nullptr;
    c->reg = nullptr;
  }
  c->p.reset();
}

void destroy(TextChunk *c) {
  freeText(c);
  delete c;
}

/* Its expression lets go of c. */
void drop(TextChunk *c) {
  if (c->strings)
    c->orphan = true;
  else
    destroy(c);
}

} // namespace

void passChunk(TextChunk *c) {
  c->passed = true;
  if (!c->strings) freeText(c);
}

bool StringRegistry::handOut(TextChunk *c) {
  if (!c->reg) {
    try {
      live.emplace(c->p.get(), c);
    } catch (const std::bad_alloc &) {
      return false;
    }
    c->reg = this;
  }
  ++c->strings;
  last = c;
  return true;
}

bool StringRegistry::release(const char *s) {
  TextChunk *c = last;
  if (!c || s < c->p.get() || s >= c->p.get() + c->len) {
    auto it = live.upper_bound(s);
    if (it == live.begin()) return false;
    c = (--it)->second;
    if (s >= c->p.get() + c->len) return false;
  }
  if (c->strings && --c->strings == 0) {
    if (c->orphan)
      destroy(c);
    else if (c->passed)
      freeText(c);
  }
  return true;
}

void StringRegistry::clear() {
  while (!live.empty()) {
    TextChunk *c = live.begin()->second;
    if (c->orphan) {
      destroy(c);
    } else {
      /* Still held by an expression: only forgotten here. */
      live.erase(live.begin());
      c->reg = nullptr;
    }
  }
  last = nullptr;
}

void ChunkList::push_back(TextChunk *c) {
  try {
    v_.push_back(c);
  } catch (const std::bad_alloc &) {
    destroy(c);
    throw;
  }
}

void ChunkList::pop_back() {
  drop(v_.back());
  v_.pop_back();
}

void ChunkList::clear() {
  for (TextChunk *c : v_) drop(c);
  v_.clear();
  v_.shrink_to_fit();
}

TextChunk *Expr::find(size_t off) {
  size_t lo = 0, hi = text.size();
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (text[mid]->start <= off)
      lo = mid;
    else
      hi = mid;
  }
  hint = lo;
  return text[lo];
}

size_t Expr::memory() const {
  size_t m = text.size() * (sizeof(TextChunk) + sizeof(TextChunk *));
  for (size_t i = 0; i < text.size(); ++i) m += text[i]->p ? text[i]->cap : 0;
  return m;
}

/* ---- Decoding into the readable form -------------------------------------------------------- */

/* n bytes copied in place: the tokens and most texts are a few bytes, for which a call of the C
 * library's memcpy (a call into another module under Wine) costs more than the copy. */
static inline void copyFew(char *d, const void *src, size_t n) {
  const char *s = static_cast<const char *>(src);
  if (n > 32) {
    std::memcpy(d, s, n);
    return;
  }
  for (; n >= 8; n -= 8, d += 8, s += 8) std::memcpy(d, s, 8);
  for (; n; --n) *d++ = *s++;
}

char *WxfDecoder::reserve(size_t n) {
  if (static_cast<size_t>(wend_ - w_) >= n) {
    char *p = w_;
    w_ += n;
    expr_.text.back()->len += n;
    expr_.len += n;
    return p;
  }
  closeChunk();
  /* A chunk of kTextChunk, or less when the rest of the payload cannot fill it: the readable form
   * of a payload's bytes is at most half as long again (a text of two bytes gains one). */
  uint64_t cap = kTextChunk;
  if (total_ != kOpenEnded) {
    uint64_t rest = total_ - pos_ + 16;
    if (rest + rest / 2 < cap) cap = rest + rest / 2;
  }
  if (cap < n) cap = n;
  if (mem_ + n > limit_) return nullptr;
  if (cap > limit_ - mem_) cap = limit_ - mem_;
  TextChunk *c = new TextChunk;
  c->p.reset(new char[cap]);
  c->cap = cap;
  c->start = expr_.len;
  expr_.text.push_back(c);
  mem_ += cap;
  w_ = c->p.get() + n;
  wend_ = c->p.get() + cap;
  c->len = n;
  expr_.len += n;
  return c->p.get();
}

void WxfDecoder::closeChunk() {
  if (!w_) return;
  TextChunk *c = expr_.text.back();
  size_t unused = c->cap - c->len;
  if (c->len == 0) {
    mem_ -= c->cap;
    expr_.text.pop_back();
  } else if (unused > 4096 && unused > c->cap / 8) {
    std::unique_ptr<char[]> p(new char[c->len]);
    std::memcpy(p.get(), c->p.get(), c->len);
    c->p = std::move(p);
    mem_ -= unused;
    c->cap = c->len;
  }
  w_ = wend_ = nullptr;
}

bool WxfDecoder::growOwn(size_t need) {
  TextChunk *c = expr_.text.back();
  if (need <= c->cap) return true;
  size_t cap = c->cap * 2;
  if (cap < need) cap = need;
  if (cap > ownSize_) cap = ownSize_;
  if (mem_ + (cap - c->cap) > limit_) return false;
  std::unique_ptr<char[]> p(new char[cap]);
  size_t used = static_cast<size_t>(textAt_ - c->p.get());
  std::memcpy(p.get(), c->p.get(), used);
  mem_ += cap - c->cap;
  c->p = std::move(p);
  c->cap = cap;
  textAt_ = c->p.get() + used;
  return true;
}

int WxfDecoder::head(const unsigned char *p, size_t n, size_t &used) {
  if (n == 0) return 0;
  unsigned char tag = p[0];
  uint64_t v = 0;
  size_t len = 0;
  lastFunc_ = false;
  switch (tag) {
  case 'f':
  case 's':
  case 'S': {
    int r = varintAt(p + 1, n - 1, v, len);
    if (r <= 0) return r;
    used = 1 + len;
    uint64_t rest = total_ - pos_ - used; /* payload bytes after this head */
    if (tag == 'f') {
      /* Every part takes at least two bytes, which bounds the count by what is left. */
      if (v > INT32_MAX || v + 1 > rest / 2) return -1;
      char *d = reserve(used);
      if (!d) return -2;
      copyFew(d, p, used);
      open_.push_back(v + 1);
      lastFunc_ = true;
      return 1;
    }
    if (v > rest || v > UINT32_MAX - 1) return -1;
    size_t size = used + static_cast<size_t>(v) + 1;
    char *d;
    if (size > kOwnChunk) {
      /* A long text: a chunk of its own, grown as its bytes come. */
      closeChunk();
      size_t cap = size < kTextChunk ? size : kTextChunk;
      if (mem_ + cap > limit_) return -2;
      TextChunk *c = new TextChunk;
      c->p.reset(new char[cap]);
      c->cap = cap;
      c->start = expr_.len;
      c->len = size;
      expr_.text.push_back(c);
      mem_ += cap;
      expr_.len += size;
      ownSize_ = size;
      d = c->p.get();
    } else {
      d = reserve(size);
      if (!d) return -2;
      d[size - 1] = '\0';
    }
    copyFew(d, p, used);
    textAt_ = d + used;
    textLeft_ = v;
    return 1;
  }
  case 'C':
  case 'j':
  case 'i':
  case 'L':
  case 'r': {
    int w = tag == 'C' ? 1 : tag == 'j' ? 2 : tag == 'i' ? 4 : 8;
    if (n < static_cast<size_t>(1 + w)) return 0;
    used = 1 + w;
    char *d = reserve(used);
    if (!d) return -2;
    if (w == 8) {
      std::memcpy(d, p, 9); /* a real, the usual number: a copy of known size, done in place */
    } else {
      copyFew(d, p, used);
    }
    return 1;
  }
  default:
    return -1;
  }
}

WxfDecoder::Status WxfDecoder::partDone() {
  for (;;) {
    if (open_.empty()) {
      if (total_ != kOpenEnded && pos_ != total_) return kMalformed; /* nothing may follow */
      closeChunk();
      return kDone;
    }
    if (--open_.back()) return kMore;
    open_.pop_back();
  }
}

WxfDecoder::Status WxfDecoder::feed(const char *data, size_t n) {
  if (status_ != kMore) return status_;
  const unsigned char *p = reinterpret_cast<const unsigned char *>(data);
  if (n > total_ - pos_ - carryN_) return status_ = kMalformed; /* past the announced length */
  /* The "8:" header, possibly cut between pieces. */
  while (pos_ < 2 && n) {
    if (*p != (pos_ == 0 ? '8' : ':')) return status_ = kMalformed;
    ++p, --n, ++pos_;
  }
  while (n) {
    if (textLeft_) {
      size_t k = n < textLeft_ ? n : static_cast<size_t>(textLeft_);
      if (ownSize_) {
        size_t need = static_cast<size_t>(textAt_ - expr_.text.back()->p.get()) + k + 1;
        if (!growOwn(need)) return status_ = kOverLimit;
      }
      copyFew(textAt_, p, k);
      textAt_ += k;
      p += k, n -= k, pos_ += k, textLeft_ -= k;
      if (textLeft_) break;
      if (ownSize_) {
        *textAt_ = '\0';
        ownSize_ = 0;
      }
      if ((status_ = partDone()) != kMore) break;
      continue;
    }
    if (!carryN_ && *p == 'r' && !open_.empty() && open_.back() > 1) {
      /* A run of reals that leaves its function open (a table's row): checked and copied as one
       * block while the chunk has room, each counted off the function's parts. */
      uint64_t &left = open_.back();
      size_t room = static_cast<size_t>(wend_ - w_), k = 0;
      while (k + 9 <= n && k + 9 <= room && p[k] == 'r' && left > 1) {
        k += 9;
        --left;
      }
      if (k) {
        copyFew(w_, p, k);
        w_ += k;
        expr_.text.back()->len += k;
        expr_.len += k;
        p += k, n -= k, pos_ += k;
        continue;
      }
    }
    size_t used = 0;
    int r;
    if (carryN_) {
      /* A head cut by the end of the last piece: complete it from this one. */
      size_t k = kMaxHead - carryN_ < n ? kMaxHead - carryN_ : n;
      std::memcpy(carry_ + carryN_, p, k);
      r = head(carry_, carryN_ + k, used);
      if (r == 0) {
        carryN_ += k;
        p += k, n -= k;
        break;
      }
      if (r < 0) return status_ = r == -2 ? kOverLimit : kMalformed;
      size_t fromHere = used - carryN_;
      p += fromHere, n -= fromHere, pos_ += used, carryN_ = 0;
    } else {
      /* Whole tokens inside a function, each in this piece and with room in the chunk (the usual
       * case: a table's rows), decoded in one loop without a call per token; the first token
       * that is not so (cut by the piece's end, a long text, a malformed one) goes the general
       * way below, which also judges it. */
      if (!open_.empty()) {
        const size_t room = static_cast<size_t>(wend_ - w_);
        size_t k = 0, out = 0;
        bool whole = false; /* the expression is complete */
        for (;;) {
          const unsigned char *q = p + k;
          const size_t avail = n - k;
          if (!avail) break;
          size_t tk = 0;
          bool func = false, text = false;
          uint64_t v = 0;
          switch (*q) {
          case 'r':
          case 'L': tk = 9; break;
          case 'i': tk = 5; break;
          case 'j': tk = 3; break;
          case 'C': tk = 2; break;
          case 'f':
          case 's':
          case 'S': {
            size_t len = 0;
            if (varintAt(q + 1, avail - 1, v, len) <= 0) break;
            if (*q == 'f') {
              uint64_t rest = total_ - (pos_ + k) - (1 + len);
              if (v > INT32_MAX || v + 1 > rest / 2) break;
              tk = 1 + len;
              func = true;
            } else {
              if (v > avail - 1 - len || v + len + 2 > kOwnChunk) break;
              tk = 1 + len + static_cast<size_t>(v);
              text = true;
            }
            break;
          }
          default: break;
          }
          const size_t wk = tk + (text ? 1 : 0);
          if (!tk || tk > avail || out + wk > room) break;
          copyFew(w_ + out, q, tk);
          if (text) w_[out + tk] = '\0';
          k += tk;
          out += wk;
          if (func) {
            open_.push_back(v + 1);
            continue;
          }
          while (!--open_.back()) {
            open_.pop_back();
            if (open_.empty()) break;
          }
          if (open_.empty()) {
            whole = true;
            break;
          }
        }
        if (k) {
          w_ += out;
          expr_.text.back()->len += out;
          expr_.len += out;
          p += k, n -= k, pos_ += k;
          if (!whole) continue;
          if ((status_ = partDone()) != kMore) break;
          continue;
        }
      }
      r = head(p, n, used);
      if (r == 0) {
        std::memcpy(carry_, p, n);
        carryN_ = n;
        n = 0;
        break;
      }
      if (r < 0) return status_ = r == -2 ? kOverLimit : kMalformed;
      p += used, n -= used, pos_ += used;
    }
    if (textLeft_ || lastFunc_) continue;
    if ((status_ = partDone()) != kMore) break;
  }
  /* Every byte of the payload is in and the expression is not whole; or bytes follow the whole
   * expression of an open-ended payload. */
  if (status_ == kMore && pos_ + carryN_ == total_) status_ = kMalformed;
  if (status_ == kDone && n) status_ = kMalformed;
  return status_;
}

bool decodeWxf(const char *payload, size_t n, Expr &out, uint64_t limit) {
  try {
    WxfDecoder d(n, limit);
    if (d.feed(payload, n) != WxfDecoder::kDone) return false;
    bool packetEnd = out.packetEnd;
    out = std::move(d.expr());
    out.packetEnd = packetEnd;
    return true;
  } catch (const std::bad_alloc &) {
    return false;
  }
}

} // namespace wsi
