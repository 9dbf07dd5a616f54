// peers/kernel/linkio.cpp -- puts and gets of whole expressions.
#include "kernel/linkio.h"

namespace kernel {

int putExpr(WSLINK link, const Expr &e) {
  switch (e->kind) {
    case Kind::Integer: return WSPutInteger64(link, e->integer);
    case Kind::Real: return WSPutDouble(link, e->real);
    case Kind::String:  // whole, a zero byte inside included, as a kernel sends it
      return WSPutByteString(link, reinterpret_cast<const unsigned char *>(e->text.data()), (int)e->text.size());
    case Kind::Symbol: return WSPutSymbol(link, e->text.c_str());
    case Kind::Normal: break;
  }
  if (!isSymbol(e->head)) return 0;
  if (!WSPutFunction(link, e->head->text.c_str(), (int)e->args.size())) return 0;
  for (const Expr &a : e->args)
    if (!putExpr(link, a)) return 0;
  return 1;
}

// Iterative, with an explicit stack of the functions being read, so that a program's deep
// expression cannot exhaust the machine stack. Below kMaxDepth it keeps building; deeper, it only
// consumes tokens until the whole expression has been read, and answers 2.
int getExpr(WSLINK link, Expr *out) {
  struct Open {
    Expr head;               // null until the head has been read
    int remaining;           // arguments still to read
    std::vector<Expr> args;
  };
  std::vector<Open> open;
  long long skipping = 0;    // parts still to read of the part that is too deep (0: building)
  bool tooDeep = false;
  for (;;) {
    Expr atom;
    int type = WSGetType(link);
    switch (type) {
      case WSTKINT: {
        wsint64 v;
        if (!WSGetInteger64(link, &v)) return 0;
        if (!skipping) atom = mkInteger(v);
        break;
      }
      case WSTKREAL: {
        double v;
        if (!WSGetDouble(link, &v)) return 0;
        if (!skipping) atom = mkReal(v);
        break;
      }
      case WSTKSTR: {
        const unsigned char *s;
        int n = 0;
        if (!WSGetByteString(link, &s, &n, 0)) return 0;
        if (!skipping) atom = mkString(std::string(reinterpret_cast<const char *>(s), (size_t)n));
        WSReleaseByteString(link, s, n);
        break;
      }
      case WSTKSYM: {
        const char *s;
        if (!WSGetSymbol(link, &s)) return 0;
        if (!skipping) atom = mkSymbol(s);
        WSReleaseSymbol(link, s);
        break;
      }
      case WSTKFUNC: {
        int n = 0;
        if (WSGetNext(link) != WSTKFUNC || !WSGetArgCount(link, &n) || n < 0) return 0;
        if (skipping) {
          skipping += 1 + n - 1;  // this part is replaced by its head and its n arguments
          continue;
        }
        if ((int)open.size() >= kMaxDepth) {
          tooDeep = true;
          skipping = 1 + n;
          continue;
        }
        open.push_back(Open{nullptr, n, {}});
        open.back().args.reserve(n);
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
        if (tooDeep) return 2;
        *out = atom;
        return 1;
      }
      Open &o = open.back();
      if (!o.head) {
        o.head = atom;
      } else {
        o.args.push_back(atom);
        --o.remaining;
      }
      if (o.remaining > 0 || !o.head) break;
      atom = mkNormal(o.head, std::move(o.args));
      open.pop_back();
    }
  }
}

}  // namespace kernel
