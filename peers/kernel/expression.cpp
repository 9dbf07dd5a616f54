// peers/kernel/expression.cpp -- constructors and predicates of the kernel's expressions.
#include "kernel/expression.h"

namespace kernel {

Expr mkInteger(long long v) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Integer;
  n->integer = v;
  return n;
}

Expr mkReal(double v) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Real;
  n->real = v;
  return n;
}

Expr mkString(const std::string &s) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::String;
  n->text = s;
  return n;
}

Expr mkSymbol(const std::string &name) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Symbol;
  n->text = name;
  return n;
}

Expr mkNormal(const Expr &head, std::vector<Expr> args) {
  auto n = std::make_shared<Node>();
  n->kind = Kind::Normal;
  n->head = head;
  n->args = std::move(args);
  int deepest = head->depth;
  for (const Expr &a : n->args)
    if (a->depth > deepest) deepest = a->depth;
  n->depth = deepest + 1;
  return n;
}

Expr mkCall(const std::string &head, std::vector<Expr> args) {
  return mkNormal(mkSymbol(head), std::move(args));
}

Expr symNull() {
  static const Expr e = mkSymbol("Null");
  return e;
}
Expr symFailed() {
  static const Expr e = mkSymbol("$Failed");
  return e;
}
Expr symTrue() {
  static const Expr e = mkSymbol("True");
  return e;
}
Expr symFalse() {
  static const Expr e = mkSymbol("False");
  return e;
}
Expr mkBool(bool b) { return b ? symTrue() : symFalse(); }

bool isSymbol(const Expr &e, const char *name) {
  return e && e->kind == Kind::Symbol && (!name || e->text == name);
}

bool isString(const Expr &e) { return e && e->kind == Kind::String; }

bool isInteger(const Expr &e) { return e && e->kind == Kind::Integer; }

bool isCall(const Expr &e, const char *head, int argc) {
  return e && e->kind == Kind::Normal && isSymbol(e->head, head) &&
         (argc < 0 || (int)e->args.size() == argc);
}

std::string headName(const Expr &e) {
  if (e && e->kind == Kind::Normal && e->head->kind == Kind::Symbol) return e->head->text;
  return "";
}

bool sameQ(const Expr &a, const Expr &b) {
  if (a == b) return true;
  if (!a || !b || a->kind != b->kind) return false;
  switch (a->kind) {
    case Kind::Integer: return a->integer == b->integer;
    case Kind::Real: return a->real == b->real;
    case Kind::String:
    case Kind::Symbol: return a->text == b->text;
    case Kind::Normal:
      if (a->args.size() != b->args.size() || !sameQ(a->head, b->head)) return false;
      for (size_t i = 0; i < a->args.size(); ++i)
        if (!sameQ(a->args[i], b->args[i])) return false;
      return true;
  }
  return false;
}

}  // namespace kernel
