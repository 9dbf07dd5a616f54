// peers/kernel/externals.cpp -- installed patterns and argument lists.
#include "kernel/externals.h"

#include <map>

#include "kernel/parser.h"
#include "kernel/printer.h"

namespace kernel {

namespace {

int readPosition(const Expr &p, PatternArg &arg) {
  Expr pat = p;
  if (isCall(p, "Optional", 2)) {
    pat = p->args[0];
    arg.optional = true;
    arg.fallback = p->args[1];
  }
  if (!isCall(pat, "Pattern", 2) || !isSymbol(pat->args[0])) return 0;
  const Expr &blank = pat->args[1];
  if (!isCall(blank, "Blank")) return 0;
  if (blank->args.size() > 1) return 0;
  if (blank->args.size() == 1) {
    if (!isSymbol(blank->args[0])) return 0;
    arg.head = blank->args[0]->text;
  }
  arg.name = pat->args[0]->text;
  return 1;
}

Expr substitute(const Expr &e, const std::map<std::string, Expr> &values) {
  if (e->kind == Kind::Symbol) {
    auto it = values.find(e->text);
    return it == values.end() ? e : it->second;
  }
  if (e->kind != Kind::Normal) return e;
  std::vector<Expr> args;
  args.reserve(e->args.size());
  for (const Expr &a : e->args) args.push_back(substitute(a, values));
  return mkNormal(substitute(e->head, values), std::move(args));
}

bool fits(const PatternArg &p, const Expr &a) { return p.head.empty() || patternHeadOf(a) == p.head; }

// Depth-first over the positions: take the argument when it fits, else (or on a later failure)
// let an optional position fall back to its default.
bool matchFrom(const ExternalDef &def, const std::vector<Expr> &args, size_t ai, size_t pi,
               std::vector<Expr> &values) {
  if (pi == def.params.size()) return ai == args.size();
  const PatternArg &p = def.params[pi];
  if (ai < args.size() && fits(p, args[ai])) {
    values[pi] = args[ai];
    if (matchFrom(def, args, ai + 1, pi + 1, values)) return true;
  }
  if (p.optional) {
    values[pi] = p.fallback;
    return matchFrom(def, args, ai, pi + 1, values);
  }
  return false;
}

}  // namespace

std::string patternHeadOf(const Expr &e) {
  switch (e->kind) {
    case Kind::Integer: return "Integer";
    case Kind::Real: return "Real";
    case Kind::String: return "String";
    case Kind::Symbol: return "Symbol";
    case Kind::Normal: return isSymbol(e->head) ? e->head->text : "";
  }
  return "";
}

int parseExternal(const std::string &pattern, const std::string &argList, long long index,
                  ExternalDef &out, std::string *why) {
  std::string err;
  Expr pat = parseExpression(pattern, &err);
  if (!pat) {
    if (why) *why = "pattern: " + err;
    return 0;
  }
  Expr args = parseExpression(argList, &err);
  if (!args) {
    if (why) *why = "argument list: " + err;
    return 0;
  }
  if (pat->kind != Kind::Normal || !isSymbol(pat->head)) {
    if (why) *why = "pattern is not of the form f[...]";
    return 0;
  }
  ExternalDef def;
  def.symbol = pat->head->text;
  for (const Expr &p : pat->args) {
    PatternArg arg;
    if (!readPosition(p, arg)) {
      if (why) *why = "unsupported pattern argument " + inputForm(p);
      return 0;
    }
    def.params.push_back(arg);
  }
  def.argTemplate = args;
  def.index = index;
  def.patternText = pattern;
  out = def;
  return 1;
}

int matchExternal(const ExternalDef &def, const std::vector<Expr> &args, Expr *argList) {
  std::vector<Expr> values(def.params.size());
  if (!matchFrom(def, args, 0, 0, values)) return 0;
  std::map<std::string, Expr> byName;
  for (size_t i = 0; i < def.params.size(); ++i) byName[def.params[i].name] = values[i];
  *argList = substitute(def.argTemplate, byName);
  return 1;
}

}  // namespace kernel
