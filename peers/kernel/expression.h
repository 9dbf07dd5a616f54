// peers/kernel/expression.h -- the kernel's expressions: integers, reals, strings, symbols and
// normal expressions head[args...], immutable and shared.
#ifndef TESSEL_KERNEL_EXPRESSION_H
#define TESSEL_KERNEL_EXPRESSION_H

#include <memory>
#include <string>
#include <vector>

namespace kernel {

enum class Kind { Integer, Real, String, Symbol, Normal };

// The deepest nesting the kernel keeps: an atom is 0 deep, f[x] 1, {{x}} 2 (the head counts like
// an argument). The reader refuses deeper input, the link reader deeper expressions from a
// program, and the evaluator deeper results, each with a message; so every walk over an
// expression (printing, comparing, sending, freeing) stays well inside the machine stack.
const int kMaxDepth = 1024;

struct Node;
using Expr = std::shared_ptr<const Node>;

struct Node {
  Kind kind = Kind::Symbol;
  long long integer = 0;   // Kind::Integer
  double real = 0;         // Kind::Real
  std::string text;        // Kind::String: the bytes; Kind::Symbol: the full name as written
  Expr head;               // Kind::Normal
  std::vector<Expr> args;  // Kind::Normal
  int depth = 0;           // nesting depth (above); 0 for atoms
};

Expr mkInteger(long long v);
Expr mkReal(double v);
Expr mkString(const std::string &s);
Expr mkSymbol(const std::string &name);
Expr mkNormal(const Expr &head, std::vector<Expr> args);
Expr mkCall(const std::string &head, std::vector<Expr> args);  // head given as a symbol name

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
// The name of the head when it is a symbol, else "".
std::string headName(const Expr &e);
// Structural identity (reals compare bit for bit as values).
bool sameQ(const Expr &a, const Expr &b);

}  // namespace kernel

#endif
