// peers/kernel/externals.h -- installed functions: the pattern of a DefineExternal, matching a
// call against it and building the argument list that goes out in the CallPacket.
#ifndef TESSEL_KERNEL_EXTERNALS_H
#define TESSEL_KERNEL_EXTERNALS_H

#include <string>
#include <vector>

#include "kernel/expression.h"

namespace kernel {

// One argument position of an installed pattern: name_Head, name_Head:default, name_.
struct PatternArg {
  std::string name;   // the pattern variable, substituted into the argument list
  std::string head;   // required head ("Rule", "List", "Integer", ...), "" for any expression
  bool optional = false;
  Expr fallback;      // the default of an optional position
};

struct ExternalDef {
  std::string symbol;             // the function's symbol, e.g. tslImport
  std::vector<PatternArg> params; // the pattern's positions, in order
  Expr argTemplate;               // the argument-list expression, e.g. { Libname, Path }
  long long index = 0;            // the function index sent in the CallPacket
  std::string patternText;        // the pattern as sent, to recognise a redefinition
};

// Reads DefineExternal["pattern", "args", index]'s strings. 0 with *why on a pattern this kernel
// cannot use.
int parseExternal(const std::string &pattern, const std::string &argList, long long index,
                  ExternalDef &out, std::string *why);

// Matches a call's arguments against def, positions left to right; an optional position that
// the next argument does not fit takes its default. On a match, *argList is the argument-list
// expression with every pattern variable replaced by its value, and 1 is returned; a call that
// does not fit returns 0.
int matchExternal(const ExternalDef &def, const std::vector<Expr> &args, Expr *argList);

// The head an argument has for a pattern's _Head test: an atom's type or a normal head's name.
std::string patternHeadOf(const Expr &e);

}  // namespace kernel

#endif
