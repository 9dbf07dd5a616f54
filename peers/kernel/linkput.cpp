// peers/kernel/linkput.cpp -- an expression onto a link as tokens the kernel encodes itself.
//
// The tokens are the link's WXF (wstp/transport.h): a function is 'f', its argument count as a
// varint, its head and its arguments; a symbol 's' and a string 'S' a varint length and the bytes;
// an integer 'C', 'j', 'i' or 'L' in the smallest of 1, 2, 4 or 8 bytes that holds it; a real 'r'
// and 8 bytes, little-endian like the machine. A text too long for the buffer goes through the
// plain put of its kind.
#include "kernel/linkput.h"

#include <cstring>
#include <memory>

#include "kernel/linkio.h"

namespace kernel {

#ifdef WS_EXT_TOKEN_PUTS

namespace {

class TokenWriter {
 public:
  explicit TokenWriter(WSLINK link) : link_(link) {}

  // Room for k more bytes (k at most kCap): the buffer goes to the link first when it lacks it.
  bool room(size_t k) { return n_ + k <= kCap || flush(); }
  int flush() {
    if (n_ == 0) return 1;
    int ok = WSPutTokens(link_, buf_, (long)n_);
    n_ = 0;
    return ok;
  }

  void varint(uint64_t v) {
    do {
      unsigned char c = v & 0x7F;
      v >>= 7;
      if (v) c |= 0x80;
      buf_[n_++] = c;
    } while (v);
  }

  int text(char tag, const char *p, size_t len) {
    if (len > kLongText) {
      if (!flush()) return 0;
      return tag == 's' ? WSPutSymbol(link_, p)
                        : WSPutByteString(link_, reinterpret_cast<const unsigned char *>(p), (int)len);
    }
    if (!room(11 + len)) return 0;
    buf_[n_++] = (unsigned char)tag;
    varint(len);
    std::memcpy(buf_ + n_, p, len);
    n_ += len;
    return 1;
  }

  int integer(long long v) {
    if (!room(9)) return 0;
    int w = v >= INT8_MIN && v <= INT8_MAX ? 1 : v >= INT16_MIN && v <= INT16_MAX ? 2 : v >= INT32_MIN && v <= INT32_MAX ? 4 : 8;
    buf_[n_++] = (unsigned char)(w == 1 ? 'C' : w == 2 ? 'j' : w == 4 ? 'i' : 'L');
    std::memcpy(buf_ + n_, &v, (size_t)w);  // the low bytes of a little-endian value
    n_ += (size_t)w;
    return 1;
  }

  int real(double d) {
    if (!room(9)) return 0;
    buf_[n_++] = 'r';
    std::memcpy(buf_ + n_, &d, 8);
    n_ += 8;
    return 1;
  }

  int function(size_t argc) {
    if (!room(11)) return 0;
    buf_[n_++] = 'f';
    varint(argc);
    return 1;
  }

  int put(const Expr &e) {
    switch (e.kind()) {
      case Kind::Integer: return integer(e.integer());
      case Kind::Real: return real(e.real());
      case Kind::String: {  // whole, a zero byte inside included, as putExpr sends it
        const std::string &s = e.text();
        return text('S', s.data(), s.size());
      }
      case Kind::Symbol: {  // up to a zero byte, as WSPutSymbol takes it
        const std::string &s = e.text();
        return text('s', s.c_str(), std::strlen(s.c_str()));
      }
      case Kind::Normal: break;
    }
    if (!e.head().isSymbol()) return 0;
    const ExprArgs &args = e.args();
    if (!function(args.size()) || !put(e.head())) return 0;
    for (const Expr &a : args)
      if (!put(a)) return 0;
    return 1;
  }

 private:
  static const size_t kCap = 64 * 1024;
  static const size_t kLongText = 4096;
  WSLINK link_;
  unsigned char buf_[kCap];
  size_t n_ = 0;
};

}  // namespace

int putExprEncoded(WSLINK link, const Expr &e) {
  std::unique_ptr<TokenWriter> w(new TokenWriter(link));
  if (!w->put(e)) return 0;
  return w->flush();
}

#else

int putExprEncoded(WSLINK link, const Expr &e) { return putExpr(link, e); }

#endif

}  // namespace kernel
