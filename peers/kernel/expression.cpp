// peers/kernel/expression.cpp -- the words and objects of the kernel's expressions, the symbol
// table, the object pools, constructors and predicates.
#include "kernel/expression.h"

#include <deque>
#include <new>
#include <string_view>
#include <unordered_map>

namespace kernel {

namespace {

// The symbols' names, in id order; a deque, so that a name never moves once added.
struct SymbolTable {
  std::deque<std::string> names;
  std::unordered_map<std::string_view, uint32_t> ids;
  SymbolTable() {
    static const char *const known[kWellKnownSymbols] = {
        "List", "Association", "Rule", "DateObject", "Missing", "Interpretation", "Dataset",
        "Null", "True",        "False", "$Failed",   "RuleDelayed", "Symbol", "FromCharacterCode"};
    for (const char *n : known) add(n, std::strlen(n));
  }
  uint32_t add(const char *p, size_t n) {
    names.emplace_back(p, n);
    uint32_t id = (uint32_t)(names.size() - 1);
    ids.emplace(std::string_view(names.back()), id);
    return id;
  }
};

SymbolTable &symbols() {
  static SymbolTable *t = new SymbolTable;  // never destroyed: expressions may outlive statics
  return *t;
}

// Pools of small objects, one free list per multiple of 8 bytes up to kPoolMax; larger objects
// come from the heap. Freed objects wait in their pool for the next expression (a million-row
// answer dropped leaves its memory to the next one rather than to the system).
const size_t kPoolMax = 256;
const size_t kPoolChunk = 1 << 20;

struct Pools {
  void *free[kPoolMax / 8 + 1] = {};
  char *cur = nullptr;
  char *end = nullptr;
};

Pools &pools() {
  static Pools *p = new Pools;
  return *p;
}

void *allocate(size_t n) {
  if (n > kPoolMax) return ::operator new(n);
  size_t c = (n + 7) / 8;
  Pools &p = pools();
  if (void *f = p.free[c]) {
    p.free[c] = *static_cast<void **>(f);
    return f;
  }
  size_t bytes = c * 8;
  if ((size_t)(p.end - p.cur) < bytes) {
    p.cur = static_cast<char *>(::operator new(kPoolChunk));
    p.end = p.cur + kPoolChunk;
  }
  void *r = p.cur;
  p.cur += bytes;
  return r;
}

void deallocate(void *q, size_t n) {
  if (n > kPoolMax) {
    ::operator delete(q);
    return;
  }
  size_t c = (n + 7) / 8;
  Pools &p = pools();
  *static_cast<void **>(q) = p.free[c];
  p.free[c] = q;
}

const std::string kEmptyText;
const Expr kNoHead;
const ExprArgs kNoArgs;

}  // namespace

// The layouts of the objects behind the words.
struct ExprOps {
  using Object = Expr::Object;
  struct Normal {
    Object o;
    Expr head;
    ExprArgs args;  // the argument words follow
  };
  struct String {
    Object o;
    std::string s;
  };
  struct Integer {
    Object o;
    long long v;
  };
  struct Real {
    Object o;
    double v;
  };

  static size_t normalSize(size_t n) { return sizeof(Normal) + n * sizeof(Expr); }
  static Expr wrap(Object *o) {
    Expr e;
    e.raw_ = (uint64_t)(uintptr_t)o;
    return e;
  }
  static Object header(uint8_t type) { return Object{1, type, 0, 0}; }
  static Expr fromRaw(uint64_t raw) {
    Expr e;
    e.raw_ = raw;
    return e;
  }

  static Expr symbol(uint32_t id) { return fromRaw(Expr::kTagSymbol << 48 | id); }

  // Integers of 48 bits and every real but the negative quiet NaNs are words of their own.
  static Expr integer(long long v) {
    const long long lim = 1LL << 47;
    if (v >= -lim && v < lim) return fromRaw(Expr::kTagInteger << 48 | ((uint64_t)v & 0xFFFFFFFFFFFFull));
    auto *p = static_cast<Integer *>(allocate(sizeof(Integer)));
    p->o = header(Expr::kObjInteger);
    p->v = v;
    return wrap(&p->o);
  }
  static Expr real(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    uint64_t raw = bits ^ Expr::kRealFlip;
    if (raw >= Expr::kRealLow) return fromRaw(raw);
    auto *p = static_cast<Real *>(allocate(sizeof(Real)));
    p->o = header(Expr::kObjReal);
    p->v = v;
    return wrap(&p->o);
  }
  static Expr string(const char *s, size_t n) {
    auto *p = static_cast<String *>(allocate(sizeof(String)));
    p->o = header(Expr::kObjString);
    new (&p->s) std::string(s, n);
    return wrap(&p->o);
  }

  static Normal *normal(const Expr &e) { return reinterpret_cast<Normal *>(e.object()); }
  static Expr *argWords(Normal *n) { return const_cast<Expr *>(n->args.begin()); }

  static Expr newNormal(const Expr &head, size_t n) {
    Normal *p = static_cast<Normal *>(allocate(normalSize(n)));
    p->o = header(Expr::kObjNormal);
    new (&p->head) Expr(head);
    new (&p->args) ExprArgs();
    p->args.n_ = n;
    Expr *w = argWords(p);
    for (size_t i = 0; i < n; ++i) new (w + i) Expr();
    return wrap(&p->o);
  }

  static void finish(Expr &e) {
    Normal *p = normal(e);
    int deepest = p->head.depth();
    bool inert = p->head.isSymbol() && p->head.symbol() < kInertHeads;
    // An import's missing value, Symbol[FromCharacterCode[8226]], is data too: this kernel has no
    // rule for Symbol, and FromCharacterCode takes only a list.
    if (p->head.isSymbol(kSymSymbol) || p->head.isSymbol(kSymFromCharacterCode))
      inert = p->args.size() == 1 && (!p->head.isSymbol(kSymFromCharacterCode) || p->args[0].isInteger());
    for (const Expr &a : p->args) {
      if (a.raw_ >= Expr::kRealLow || (a.raw_ >> 48) == Expr::kTagInteger) continue;  // inline numbers
      if (a.isSymbol()) {
        inert = false;
        continue;
      }
      if (!a) {
        inert = false;
        continue;
      }
      int d = a.depth();
      if (d > deepest) deepest = d;
      if (a.isNormal() && !a.inert()) inert = false;
    }
    int depth = deepest + 1;
    p->o.depth = (uint16_t)(depth > 65535 ? 65535 : depth);
    p->o.flags = inert ? Expr::kInert : 0;
  }

  static void destroy(Object *o) {
    switch (o->type) {
      case Expr::kObjNormal: {
        Normal *p = reinterpret_cast<Normal *>(o);
        size_t n = p->args.size();
        Expr *w = argWords(p);
        for (size_t i = 0; i < n; ++i) w[i].~Expr();
        p->head.~Expr();
        deallocate(p, normalSize(n));
        return;
      }
      case Expr::kObjString: {
        String *p = reinterpret_cast<String *>(o);
        p->s.~basic_string();
        deallocate(p, sizeof(String));
        return;
      }
      case Expr::kObjInteger: deallocate(o, sizeof(Integer)); return;
      case Expr::kObjReal: deallocate(o, sizeof(Real)); return;
    }
  }
};

uint32_t symbolId(const char *name, size_t n) {
  SymbolTable &t = symbols();
  auto it = t.ids.find(std::string_view(name, n));
  return it != t.ids.end() ? it->second : t.add(name, n);
}

const std::string &symbolName(uint32_t id) {
  SymbolTable &t = symbols();
  return id < t.names.size() ? t.names[id] : kEmptyText;
}

ExprArgs::operator std::vector<Expr>() const { return std::vector<Expr>(begin(), end()); }

void Expr::release() {
  Object *o = object();
  raw_ = 0;
  if (--o->refs == 0) ExprOps::destroy(o);
}

Kind Expr::kind() const {
  if (raw_ >= kRealLow) return Kind::Real;
  switch (raw_ >> 48) {
    case kTagInteger: return Kind::Integer;
    case kTagSymbol: return Kind::Symbol;
    default: break;
  }
  if (!isObject()) return Kind::Symbol;  // null
  switch (objType()) {
    case kObjNormal: return Kind::Normal;
    case kObjString: return Kind::String;
    case kObjInteger: return Kind::Integer;
    default: return Kind::Real;
  }
}

long long Expr::integer() const {
  if ((raw_ >> 48) == kTagInteger) return (long long)(raw_ << 16) >> 16;
  if (isObject() && objType() == kObjInteger) return reinterpret_cast<ExprOps::Integer *>(object())->v;
  return 0;
}

double Expr::real() const {
  if (raw_ >= kRealLow) {
    uint64_t bits = raw_ ^ kRealFlip;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  if (isObject() && objType() == kObjReal) return reinterpret_cast<ExprOps::Real *>(object())->v;
  return 0;
}

const std::string &Expr::text() const {
  if (isSymbol()) return symbolName(symbol());
  if (isString()) return reinterpret_cast<ExprOps::String *>(object())->s;
  return kEmptyText;
}

const Expr &Expr::head() const { return isNormal() ? ExprOps::normal(*this)->head : kNoHead; }

const ExprArgs &Expr::args() const { return isNormal() ? ExprOps::normal(*this)->args : kNoArgs; }

int Expr::depth() const { return isNormal() ? object()->depth : 0; }

bool Expr::inert() const { return isNormal() && (object()->flags & kInert); }

ExprView Expr::operator->() const {
  Kind k = kind();
  return ExprView{k,      k == Kind::Integer ? integer() : 0, k == Kind::Real ? real() : 0, text(), head(),
                  args(), depth()};
}

Expr mkBoxedInteger(long long v) { return ExprOps::integer(v); }

Expr mkBoxedReal(double v) { return ExprOps::real(v); }

Expr mkString(const char *s, size_t n) { return ExprOps::string(s, n); }

Expr mkString(const std::string &s) { return ExprOps::string(s.data(), s.size()); }

Expr mkSymbol(uint32_t id) { return ExprOps::symbol(id); }

Expr mkSymbol(const std::string &name) { return mkSymbol(symbolId(name)); }

Expr mkNormalUnfinished(const Expr &head, size_t n) { return ExprOps::newNormal(head, n); }

Expr &slot(Expr &unfinished, size_t i) { return ExprOps::argWords(ExprOps::normal(unfinished))[i]; }

Expr *slots(Expr &unfinished) { return ExprOps::argWords(ExprOps::normal(unfinished)); }

void finish(Expr &unfinished) { ExprOps::finish(unfinished); }

Expr mkNormal(const Expr &head, std::vector<Expr> args) {
  Expr e = ExprOps::newNormal(head, args.size());
  Expr *w = ExprOps::argWords(ExprOps::normal(e));
  for (size_t i = 0; i < args.size(); ++i) w[i] = std::move(args[i]);
  ExprOps::finish(e);
  return e;
}

Expr mkCall(const std::string &head, std::vector<Expr> args) {
  return mkNormal(mkSymbol(head), std::move(args));
}

Expr symNull() { return mkSymbol((uint32_t)kSymNull); }
Expr symFailed() { return mkSymbol((uint32_t)kSymFailed); }
Expr symTrue() { return mkSymbol((uint32_t)kSymTrue); }
Expr symFalse() { return mkSymbol((uint32_t)kSymFalse); }
Expr mkBool(bool b) { return b ? symTrue() : symFalse(); }

bool isSymbol(const Expr &e, const char *name) {
  return e.isSymbol() && (!name || symbolName(e.symbol()) == name);
}

bool isString(const Expr &e) { return e.isString(); }

bool isInteger(const Expr &e) { return e.isInteger(); }

bool isCall(const Expr &e, const char *head, int argc) {
  return e.isNormal() && isSymbol(e.head(), head) && (argc < 0 || (int)e.args().size() == argc);
}

bool isCall(const Expr &e, uint32_t head, int argc) {
  return e.isNormal() && e.head().isSymbol(head) && (argc < 0 || (int)e.args().size() == argc);
}

std::string headName(const Expr &e) {
  if (e.isNormal() && e.head().isSymbol()) return symbolName(e.head().symbol());
  return "";
}

bool sameQ(const Expr &a, const Expr &b) {
  if (a.identical(b)) return true;
  if (!a || !b) return false;
  Kind k = a.kind();
  if (k != b.kind()) return false;
  switch (k) {
    case Kind::Integer: return a.integer() == b.integer();
    case Kind::Real: return a.real() == b.real();
    case Kind::String: return a.text() == b.text();
    case Kind::Symbol: return false;  // one word per symbol: identical or different
    case Kind::Normal: {
      const ExprArgs &x = a.args(), &y = b.args();
      if (x.size() != y.size() || !sameQ(a.head(), b.head())) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!sameQ(x[i], y[i])) return false;
      return true;
    }
  }
  return false;
}

}  // namespace kernel
