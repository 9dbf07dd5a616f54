/* wstp/expr.cpp -- the record limit, the encoded expression's chunks, and WXF decoding of one
 * top-level expression from pieces as they arrive. */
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

bool Wire::grow(size_t n) {
  size_t cap = chunks_.empty() ? kWireChunkMin : chunks_.back().cap * 2;
  if (cap > kWireChunkMax) cap = kWireChunkMax;
  if (cap < n) cap = n;
  std::unique_ptr<char[]> p(new (std::nothrow) char[cap]);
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

/* Sign-extends the low `width` bytes of v. */
int64_t signExtend(uint64_t v, int width) {
  if (width == 8) return static_cast<int64_t>(v);
  int bits = 8 * width;
  uint64_t m = uint64_t(1) << (bits - 1);
  v &= (uint64_t(1) << bits) - 1;
  return static_cast<int64_t>((v ^ m) - m);
}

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

int WxfDecoder::head(const unsigned char *p, size_t n, size_t &used) {
  if (n == 0) return 0;
  unsigned char tag = p[0];
  uint64_t v = 0;
  size_t len = 0;
  Token t{};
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
      expr_.toks.push_back(Token{WSTKFUNC, static_cast<uint32_t>(v), 0});
      open_.push_back(Open{expr_.toks.size() - 1, v + 1});
      return 1;
    }
    if (v > rest || v > UINT32_MAX - 1) return -1;
    t = Token{static_cast<uint8_t>(tag == 's' ? WSTKSYM : WSTKSTR), static_cast<uint32_t>(v), expr_.bytes.size()};
    expr_.toks.push_back(t);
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
    for (int k = 0; k < w; ++k) v |= static_cast<uint64_t>(p[1 + k]) << (8 * k);
    used = 1 + w;
    if (tag == 'r')
      expr_.toks.push_back(Token{WSTKREAL, 0, v});
    else
      expr_.toks.push_back(Token{WSTKINT, 0, static_cast<uint64_t>(signExtend(v, w))});
    return 1;
  }
  default:
    return -1;
  }
}

WxfDecoder::Status WxfDecoder::partDone() {
  for (;;) {
    if (open_.empty()) return pos_ == total_ ? kDone : kMalformed; /* nothing may follow */
    if (--open_.back().left) return kMore;
    expr_.toks[open_.back().tok].b = expr_.toks.size();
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
      expr_.bytes.append(reinterpret_cast<const char *>(p), k);
      p += k, n -= k, pos_ += k, textLeft_ -= k;
      if (textLeft_) break;
      if ((status_ = partDone()) != kMore) break;
      continue;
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
      if (r < 0) return status_ = kMalformed;
      size_t fromHere = used - carryN_;
      p += fromHere, n -= fromHere, pos_ += used, carryN_ = 0;
    } else {
      r = head(p, n, used);
      if (r == 0) {
        std::memcpy(carry_, p, n);
        carryN_ = n;
        n = 0;
        break;
      }
      if (r < 0) return status_ = kMalformed;
      p += used, n -= used, pos_ += used;
    }
    if (textLeft_ || expr_.toks[expr_.toks.size() - 1].type == WSTKFUNC) continue;
    if ((status_ = partDone()) != kMore) break;
  }
  /* Every byte of the payload is in and the expression is not whole. */
  if (status_ == kMore && pos_ + carryN_ == total_) status_ = kMalformed;
  if (status_ != kMalformed && expr_.toks.memory() + expr_.bytes.capacity() > limit_) status_ = kOverLimit;
  return status_;
}

bool decodeWxf(const char *payload, size_t n, Expr &out) {
  try {
    WxfDecoder d(n, UINT64_MAX);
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
