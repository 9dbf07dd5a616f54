// peers/kernel/linkio.cpp -- puts and gets of whole expressions.
#include "kernel/linkio.h"

namespace kernel {

int putExpr(WSLINK link, const Expr &e) {
  switch (e->kind) {
    case Kind::Integer: return WSPutInteger64(link, e->integer);
    case Kind::Real: return WSPutDouble(link, e->real);
    case Kind::String: return WSPutString(link, e->text.c_str());
    case Kind::Symbol: return WSPutSymbol(link, e->text.c_str());
    case Kind::Normal: break;
  }
  if (!isSymbol(e->head)) return 0;
  if (!WSPutFunction(link, e->head->text.c_str(), (int)e->args.size())) return 0;
  for (const Expr &a : e->args)
    if (!putExpr(link, a)) return 0;
  return 1;
}

int getExpr(WSLINK link, Expr *out) {
  switch (WSGetType(link)) {
    case WSTKINT: {
      wsint64 v;
      if (!WSGetInteger64(link, &v)) return 0;
      *out = mkInteger(v);
      return 1;
    }
    case WSTKREAL: {
      double v;
      if (!WSGetDouble(link, &v)) return 0;
      *out = mkReal(v);
      return 1;
    }
    case WSTKSTR: {
      const char *s;
      if (!WSGetString(link, &s)) return 0;
      *out = mkString(s);
      WSReleaseString(link, s);
      return 1;
    }
    case WSTKSYM: {
      const char *s;
      if (!WSGetSymbol(link, &s)) return 0;
      *out = mkSymbol(s);
      WSReleaseSymbol(link, s);
      return 1;
    }
    case WSTKFUNC: {
      int n = 0;
      if (WSGetNext(link) != WSTKFUNC || !WSGetArgCount(link, &n)) return 0;
      Expr head;
      if (!getExpr(link, &head)) return 0;
      std::vector<Expr> args;
      args.reserve(n);
      for (int i = 0; i < n; ++i) {
        Expr a;
        if (!getExpr(link, &a)) return 0;
        args.push_back(a);
      }
      *out = mkNormal(head, std::move(args));
      return 1;
    }
    default: return 0;
  }
}

}  // namespace kernel
