// peers/kernel/expression.h -- the kernel's expressions: integers, reals, strings, symbols and
// normal expressions head[args...], immutable, kept compactly.
//
// An Expr is one 64-bit word. Reals (every double but the negative quiet NaNs), integers of 48
// bits and symbols (an id in a table of names that lives as long as the process) are held in the
// word itself; a normal expression, a string and the rare wider integer or NaN are a
// reference-counted object that the word points to. A normal expression's object holds its head
// and its arguments as an array of words after a small header, so a row of ten reals costs 24 +
// 80 bytes and a Rule of a key and a value 40. Objects come from size-class pools that keep what
// is freed for the next expression. Reference counts are plain integers: expressions are made and
// dropped on one thread only (the kernel's main thread).
//
// `e->kind`, `e->text`, `e->head`, `e->args[i]`, ... read an expression as a plain record (a view
// made on the spot, whose text, head and args refer into the expression); the member functions
// (e.kind(), e.real(), e.args()) read the word directly, for the loops over large expressions.
#ifndef TESSEL_KERNEL_EXPRESSION_H
#define TESSEL_KERNEL_EXPRESSION_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kernel {

enum class Kind { Integer, Real, String, Symbol, Normal };

// The deepest nesting the kernel keeps: an atom is 0 deep, f[x] 1, {{x}} 2 (the head counts like
// an argument). The reader refuses deeper input, the link reader deeper expressions from a
// program, and the evaluator deeper results, each with a message; so every walk over an
// expression (printing, comparing, sending, freeing) stays well inside the machine stack.
const int kMaxDepth = 1024;

// Symbols every evaluation meets, with fixed ids. The first kInertHeads are the heads of the
// symbolic data that the kernel keeps as it is (see Expr::inert).
enum SymbolId : uint32_t {
  kSymList,
  kSymAssociation,
  kSymRule,
  kSymDateObject,
  kSymMissing,
  kSymInterpretation,
  kSymDataset,
  kInertHeads,
  kSymNull = kInertHeads,
  kSymTrue,
  kSymFalse,
  kSymFailed,
  kSymRuleDelayed,
  kSymSymbol,             // Symbol[FromCharacterCode[k]] with an integer k is inert too
  kSymFromCharacterCode,
  kWellKnownSymbols
};

// The id of a symbol's name (interned on first use) and the name of an id.
uint32_t symbolId(const char *name, size_t n);
inline uint32_t symbolId(const std::string &name) { return symbolId(name.data(), name.size()); }
const std::string &symbolName(uint32_t id);

class Expr;
struct ExprView;

// The arguments of a normal expression, stored in its object (the words follow this header).
class ExprArgs {
 public:
  size_t size() const { return (size_t)n_; }
  bool empty() const { return n_ == 0; }
  const Expr *begin() const;
  const Expr *end() const;
  const Expr &operator[](size_t i) const;
  const Expr &front() const;
  const Expr &back() const;
  // A copy, for the callers that take argument vectors.
  operator std::vector<Expr>() const;

 private:
  friend struct ExprOps;
  uint64_t n_ = 0;
};

class Expr {
 public:
  Expr() noexcept = default;
  Expr(std::nullptr_t) noexcept {}
  Expr(const Expr &o) noexcept : raw_(o.raw_) { retain(); }
  Expr(Expr &&o) noexcept : raw_(o.raw_) { o.raw_ = 0; }
  Expr &operator=(const Expr &o) noexcept {
    Expr t(o);
    swap(t);
    return *this;
  }
  Expr &operator=(Expr &&o) noexcept {
    Expr t(static_cast<Expr &&>(o));
    swap(t);
    return *this;
  }
  ~Expr() {
    if (isObject()) release();
  }
  void swap(Expr &o) noexcept {
    uint64_t t = raw_;
    raw_ = o.raw_;
    o.raw_ = t;
  }
  explicit operator bool() const noexcept { return raw_ != 0; }

  Kind kind() const;
  bool isInteger() const { return (raw_ >> 48) == kTagInteger || (isObject() && objType() == kObjInteger); }
  bool isReal() const { return raw_ >= kRealLow || (isObject() && objType() == kObjReal); }
  bool isString() const { return isObject() && objType() == kObjString; }
  bool isSymbol() const { return (raw_ >> 48) == kTagSymbol; }
  bool isNormal() const { return isObject() && objType() == kObjNormal; }
  bool isSymbol(uint32_t id) const { return raw_ == ((uint64_t)kTagSymbol << 48 | id); }

  long long integer() const;     // 0 unless an integer
  double real() const;           // 0 unless a real
  uint32_t symbol() const { return (uint32_t)raw_; }  // the id of a symbol
  const std::string &text() const;  // a string's bytes, a symbol's name; "" for the rest
  const Expr &head() const;      // a normal expression's head; null for atoms
  const ExprArgs &args() const;  // a normal expression's arguments; none for atoms
  int depth() const;             // nesting depth; 0 for atoms
  // A normal expression that evaluates to itself: its head is one of the first kInertHeads
  // symbols, and every argument is a number, a string or itself inert; or it is
  // FromCharacterCode[k] with an integer k, or Symbol[x] with x such an argument.
  bool inert() const;
  // The same word: the same atom, or the same object.
  bool identical(const Expr &o) const { return raw_ == o.raw_; }

  ExprView operator->() const;

 private:
  friend struct ExprOps;
  friend Expr mkInteger(long long v);
  friend Expr mkReal(double v);
  static Expr word(uint64_t raw) {
    Expr e;
    e.raw_ = raw;
    return e;
  }
  static constexpr uint64_t kTagInteger = 1, kTagSymbol = 2;
  static constexpr uint64_t kRealLow = 1ull << 51;  // words from here up are reals
  static constexpr uint64_t kRealFlip = 0xFFF8000000000000ull;
  enum : uint8_t { kObjNormal, kObjString, kObjInteger, kObjReal };
  struct Object {
    uint32_t refs;
    uint8_t type;
    uint8_t flags;   // kInert
    uint16_t depth;  // normal expressions: nesting depth, at most 65535
  };
  static constexpr uint8_t kInert = 1;

  bool isObject() const { return raw_ != 0 && raw_ < (1ull << 48); }
  Object *object() const { return reinterpret_cast<Object *>((uintptr_t)raw_); }
  uint8_t objType() const { return object()->type; }
  void retain() const {
    if (isObject()) ++object()->refs;
  }
  void release();

  uint64_t raw_ = 0;
};

inline const Expr *ExprArgs::begin() const { return reinterpret_cast<const Expr *>(this + 1); }
inline const Expr *ExprArgs::end() const { return begin() + n_; }
inline const Expr &ExprArgs::operator[](size_t i) const { return begin()[i]; }
inline const Expr &ExprArgs::front() const { return begin()[0]; }
inline const Expr &ExprArgs::back() const { return begin()[n_ - 1]; }

// What `e->...` shows: the expression as a plain record. text, head and args refer into the
// expression, so they stay valid while the expression does.
struct ExprView {
  Kind kind;
  long long integer;       // Kind::Integer
  double real;             // Kind::Real
  const std::string &text; // Kind::String: the bytes; Kind::Symbol: the full name as written
  const Expr &head;        // Kind::Normal
  const ExprArgs &args;    // Kind::Normal
  int depth;               // nesting depth (above); 0 for atoms
  const ExprView *operator->() const { return this; }
};

// Integers of 48 bits and reals but the negative quiet NaNs are words of their own, made here
// inline (the link reader makes millions); the rest are objects (mkBoxedInteger, mkBoxedReal).
Expr mkBoxedInteger(long long v);
Expr mkBoxedReal(double v);
inline Expr mkInteger(long long v) {
  const long long lim = 1LL << 47;
  if (v >= -lim && v < lim) return Expr::word(Expr::kTagInteger << 48 | ((uint64_t)v & 0xFFFFFFFFFFFFull));
  return mkBoxedInteger(v);
}
inline Expr mkReal(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  uint64_t raw = bits ^ Expr::kRealFlip;
  if (raw >= Expr::kRealLow) return Expr::word(raw);
  return mkBoxedReal(v);
}
Expr mkString(const std::string &s);
Expr mkString(const char *p, size_t n);
Expr mkSymbol(const std::string &name);
Expr mkSymbol(uint32_t id);
Expr mkNormal(const Expr &head, std::vector<Expr> args);
Expr mkCall(const std::string &head, std::vector<Expr> args);  // head given as a symbol name

// A normal expression built in place (the link reader): its n arguments start null and are set
// with slot() before finish() computes its depth and whether it is inert. Until then only this
// builder may see it.
Expr mkNormalUnfinished(const Expr &head, size_t n);
Expr &slot(Expr &unfinished, size_t i);
// Its argument words, to be filled in order (the same as slot(unfinished, 0), slot(unfinished, 1), ...).
Expr *slots(Expr &unfinished);
void finish(Expr &unfinished);

// The symbols every evaluation meets.
Expr symNull();
Expr symFailed();
Expr symTrue();
Expr symFalse();
Expr mkBool(bool b);

bool isSymbol(const Expr &e, const char *name = nullptr);
bool isString(const Expr &e);
bool isInteger(const Expr &e);
// A normal expression whose head is the symbol `head`, with `argc` arguments (-1: any number).
bool isCall(const Expr &e, const char *head, int argc = -1);
bool isCall(const Expr &e, uint32_t head, int argc = -1);
// The name of the head when it is a symbol, else "".
std::string headName(const Expr &e);
// Structural identity (reals compare bit for bit as values).
bool sameQ(const Expr &a, const Expr &b);

}  // namespace kernel

#endif
