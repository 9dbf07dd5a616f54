// peers/kernel/language.cpp -- the part of the language that packages are written in: contexts,
// definitions with patterns, pure functions, conditionals and the list functions the package uses.
//
// A package file is read expression by expression, as a kernel reads it: each expression's bare
// symbols are resolved against the current context and the context path when it has been read
// (so BeginPackage and Begin act on the expressions after them), then it is evaluated.
// Definitions (`f[x_List] := ...`) are kept per head symbol in the order they were made and
// tried in that order; the first whose left side matches gives the result, its right side with
// the pattern variables replaced, evaluated.
#include <cctype>
#include <cstdio>

#include "kernel/kernel.h"
#include "kernel/parser.h"

namespace kernel {

namespace {

// The names that resolve to System`: everything this kernel evaluates or keeps as data, and the
// parser's own heads. A bare name outside this list, read in a package, is a symbol of the package.
const char *const kSystemNames[] = {
    "List", "Rule", "RuleDelayed", "Association", "Dataset", "DateObject", "Missing",
    "Interpretation", "Symbol", "String", "Integer", "Real", "True", "False", "Null", "$Failed",
    "All", "None", "Automatic", "Set", "SetDelayed", "CompoundExpression", "MessageName",
    "Message", "Pattern", "Blank", "Optional", "Alternatives", "Slot", "Function", "Hold",
    "HoldForm", "BeginPackage", "Begin", "End", "EndPackage", "Needs", "Get", "If", "SameQ",
    "MatchQ", "Head", "Length", "Part", "First", "Keys", "Values", "Normal", "Lookup", "Map",
    "Select", "MemberQ", "StringQ", "NumberQ", "SymbolName", "ToUpperCase", "Print", "Options",
    "Range", "Scan", "StringJoin", "StringLength", "StringTake", "FromCharacterCode", "MaxItems",
    "Times", "usage", "Rest", "FromDigits", "TableForm", "Column", "StringSplit",
    "StringContainsQ", "ReadString", "FileNameJoin", "FileExistsQ", "Environment", "Quiet"};

bool isSystemName(const std::string &name) {
  for (const char *n : kSystemNames)
    if (name == n) return true;
  return false;
}

// The head of an expression as a pattern _h tests it: a normal expression's head, or the
// symbol String, Integer, Real or Symbol for an atom.
Expr headOf(const Expr &e) {
  if (e.isNormal()) return e.head();
  if (e.isString()) return mkSymbol("String");
  if (e.isInteger()) return mkSymbol("Integer");
  if (e.isSymbol()) return mkSymbol("Symbol");
  return mkSymbol("Real");
}

// Replaces the symbols bound in `binds` throughout e. The values put in are not looked into.
Expr substitute(const Expr &e, const std::vector<std::pair<uint32_t, Expr>> &binds) {
  if (e.isSymbol()) {
    for (const auto &b : binds)
      if (e.symbol() == b.first) return b.second;
    return e;
  }
  if (!e.isNormal()) return e;
  Expr head = substitute(e.head(), binds);
  std::vector<Expr> args;
  args.reserve(e.args().size());
  bool same = head.identical(e.head());
  for (const Expr &a : e.args()) {
    args.push_back(substitute(a, binds));
    same = same && args.back().identical(a);
  }
  return same ? e : mkNormal(head, std::move(args));
}

// Replaces #n by the n-th argument in a pure function's body; a Function inside keeps its own #.
Expr substituteSlots(const Expr &e, const std::vector<Expr> &values) {
  if (!e.isNormal()) return e;
  if (isCall(e, "Slot", 1) && e.args()[0].isInteger()) {
    long long n = e.args()[0].integer();
    return n >= 1 && (size_t)n <= values.size() ? values[(size_t)n - 1] : e;
  }
  if (isCall(e, "Function")) return e;
  Expr head = substituteSlots(e.head(), values);
  std::vector<Expr> args;
  args.reserve(e.args().size());
  bool same = head.identical(e.head());
  for (const Expr &a : e.args()) {
    args.push_back(substituteSlots(a, values));
    same = same && args.back().identical(a);
  }
  return same ? e : mkNormal(head, std::move(args));
}

std::string upperCase(std::string s) {
  for (char &c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

}  // namespace

// ---- Patterns ------------------------------------------------------------------------------

bool Kernel::matchPattern(const Expr &p, const Expr &e, std::vector<std::pair<uint32_t, Expr>> *binds) {
  if (isCall(p, "Pattern", 2) && p.args()[0].isSymbol()) {
    if (!matchPattern(p.args()[1], e, binds)) return false;
    uint32_t name = p.args()[0].symbol();
    for (const auto &b : *binds)
      if (b.first == name) return sameQ(b.second, e);
    binds->emplace_back(name, e);
    return true;
  }
  if (isCall(p, "Blank")) {
    if (p.args().empty()) return true;
    return p.args().size() == 1 && sameQ(p.args()[0], headOf(e));
  }
  if (!p.isNormal()) return sameQ(p, e);
  if (!e.isNormal() || e.args().size() != p.args().size()) return false;
  size_t mark = binds->size();
  bool ok = matchPattern(p.head(), e.head(), binds);
  for (size_t i = 0; ok && i < p.args().size(); ++i) ok = matchPattern(p.args()[i], e.args()[i], binds);
  if (!ok) binds->resize(mark);
  return ok;
}

// ---- Contexts ------------------------------------------------------------------------------

// The full name a symbol read now stands for: `ctx`name` as written; `` `name `` relative to the
// current context; a bare name found in the current context, then along the context path (System`
// holding the names above), else made in the current context (Global` names stay bare).
std::string Kernel::resolveName(const std::string &name) {
  if (name.empty() || name[0] == '$') return name;
  size_t tick = name.find('`');
  if (tick == 0) return context_ == "Global`" ? name.substr(1) : context_ + name.substr(1);
  // Global` names are kept bare, so `Global`x` (how a package names what Install defined) is x.
  if (name.compare(0, 7, "Global`") == 0 && name.find('`', 7) == std::string::npos) return name.substr(7);
  if (tick != std::string::npos) return name;
  if (contextSymbols_.count(context_ + name)) return context_ + name;
  for (const std::string &ctx : contextPath_) {
    if (ctx == "System`") {
      if (isSystemName(name)) return name;
    } else if (contextSymbols_.count(ctx + name)) {
      return ctx + name;
    }
  }
  if (context_ == "Global`") return name;
  contextSymbols_.insert(context_ + name);
  return context_ + name;
}

Expr Kernel::resolveSymbols(const Expr &e) {
  if (e.isSymbol()) {
    std::string full = resolveName(e.text());
    return full == e.text() ? e : mkSymbol(full);
  }
  // An inert expression holds only System` heads, numbers and strings: nothing to resolve, and a
  // program's answer of a million rows is not walked.
  if (!e.isNormal() || e.inert()) return e;
  Expr head = resolveSymbols(e.head());
  std::vector<Expr> args;
  args.reserve(e.args().size());
  bool same = head.identical(e.head());
  for (const Expr &a : e.args()) {
    args.push_back(resolveSymbols(a));
    same = same && args.back().identical(a);
  }
  return same ? e : mkNormal(head, std::move(args));
}

Expr Kernel::resolveInput(const Expr &e) { return contextSymbols_.empty() ? e : resolveSymbols(e); }

// ---- Held forms and rules ------------------------------------------------------------------

Expr Kernel::heldForm(const std::string &name, const Expr &e, bool *handled) {
  *handled = true;
  const auto &raw = e.args();
  if (name == "Function") return e;
  if (name == "SetDelayed" && raw.size() == 2) {
    const Expr &lhs = raw[0];
    if (!lhs.isNormal() || !lhs.head().isSymbol()) {
      message("Set", "nolhs", {lhs});
      return symNull();
    }
    auto &defs = downValues_[lhs.head().symbol()];
    for (auto &d : defs) {
      if (sameQ(d.lhs, lhs)) {
        d.rhs = raw[1];
        return symNull();
      }
    }
    defs.push_back({lhs, raw[1]});
    return symNull();
  }
  if (name == "If" && (raw.size() == 2 || raw.size() == 3)) {
    Expr c = evaluate(raw[0]);
    if (isSymbol(c, "True")) return evaluate(raw[1]);
    if (isSymbol(c, "False")) return raw.size() == 3 ? evaluate(raw[2]) : symNull();
    std::vector<Expr> rest(raw.begin() + 1, raw.end());
    rest.insert(rest.begin(), c);
    return mkNormal(e.head(), std::move(rest));
  }
  *handled = false;
  return nullptr;
}

// The first definition of the head whose left side matches; null when none does.
Expr Kernel::applyDefinitions(const Expr &head, const std::vector<Expr> &args) {
  auto it = downValues_.find(head.symbol());
  if (it == downValues_.end()) return nullptr;
  std::vector<std::pair<uint32_t, Expr>> binds;
  for (const Definition &d : it->second) {
    if (d.lhs.args().size() != args.size()) continue;
    binds.clear();
    bool ok = true;
    for (size_t i = 0; ok && i < args.size(); ++i) ok = matchPattern(d.lhs.args()[i], args[i], &binds);
    if (ok) return evaluate(substitute(d.rhs, binds));
  }
  return nullptr;
}

// Function[body][args] (#n in body) and Function[x, body], Function[{x, ...}, body].
Expr Kernel::applyFunction(const Expr &f, const std::vector<Expr> &args) {
  const auto &fa = f.args();
  if (fa.size() == 1) return evaluate(substituteSlots(fa[0], args));
  if (fa.size() != 2) return nullptr;
  std::vector<Expr> params;
  if (fa[0].isSymbol()) params.push_back(fa[0]);
  else if (isCall(fa[0], "List")) params = fa[0].args();
  if (params.size() > args.size()) return nullptr;
  std::vector<std::pair<uint32_t, Expr>> binds;
  for (size_t i = 0; i < params.size(); ++i) {
    if (!params[i].isSymbol()) return nullptr;
    binds.emplace_back(params[i].symbol(), args[i]);
  }
  return evaluate(substitute(fa[1], binds));
}

// ---- Built-in functions of the package language --------------------------------------------

Expr Kernel::languageBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled) {
  *handled = true;
  const size_t n = args.size();
  if (name == "BeginPackage" && n == 1 && isString(args[0])) {
    packageStack_.push_back({context_, contextPath_});
    context_ = args[0]->text;
    contextPath_ = {context_, "System`"};
    loadedContexts_.insert(context_);
    return symNull();
  }
  if (name == "EndPackage" && n == 0 && !packageStack_.empty()) {
    std::string package = context_;
    context_ = packageStack_.back().first;
    contextPath_ = packageStack_.back().second;
    packageStack_.pop_back();
    bool onPath = false;
    for (const auto &c : contextPath_) onPath = onPath || c == package;
    if (!onPath) contextPath_.insert(contextPath_.begin(), package);
    return symNull();
  }
  if (name == "Begin" && n == 1 && isString(args[0])) {
    beginStack_.push_back(context_);
    const std::string &c = args[0]->text;
    context_ = !c.empty() && c[0] == '`' ? context_ + c.substr(1) : c;
    return mkString(context_);
  }
  if (name == "End" && n == 0 && !beginStack_.empty()) {
    std::string was = context_;
    context_ = beginStack_.back();
    beginStack_.pop_back();
    return mkString(was);
  }
  if (name == "Map" && n == 2) {
    const Expr &list = args[1];
    if (!list.isNormal()) return list;
    std::vector<Expr> out;
    out.reserve(list.args().size());
    for (const Expr &a : list.args()) {
      if (isCall(list, "Association") && isCall(a, "Rule", 2))
        out.push_back(mkCall("Rule", {a.args()[0], evaluate(mkNormal(args[0], {a.args()[1]}))}));
      else
        out.push_back(evaluate(mkNormal(args[0], {a})));
    }
    return mkNormal(list.head(), std::move(out));
  }
  if (name == "Select" && n == 2 && args[0].isNormal()) {
    std::vector<Expr> out;
    for (const Expr &a : args[0].args())
      if (isSymbol(evaluate(mkNormal(args[1], {a})), "True")) out.push_back(a);
    return mkNormal(args[0].head(), std::move(out));
  }
  if (name == "MemberQ" && n == 2) {
    bool found = false;
    if (args[0].isNormal())
      for (const Expr &a : args[0].args()) found = found || sameQ(a, args[1]);
    return mkBool(found);
  }
  if (name == "MatchQ" && n == 2) {
    std::vector<std::pair<uint32_t, Expr>> binds;
    return mkBool(matchPattern(args[1], args[0], &binds));
  }
  if (name == "First" && n == 1 && args[0].isNormal() && !args[0].args().empty()) return args[0].args()[0];
  if (name == "Rest" && n == 1 && args[0].isNormal() && !args[0].args().empty())
    return mkNormal(args[0].head(), std::vector<Expr>(args[0].args().begin() + 1, args[0].args().end()));
  // Association[{rules...}]: the association of those rules, as <|rules...|>.
  if (name == "Association" && n == 1 && isCall(args[0], "List")) {
    bool rules = true;
    for (const Expr &r : args[0].args()) rules = rules && (isCall(r, "Rule", 2) || isCall(r, "RuleDelayed", 2));
    if (rules) return mkNormal(mkSymbol("Association"), std::vector<Expr>(args[0].args().begin(), args[0].args().end()));
  }
  // FromDigits["123"]: the integer a string of decimal digits stands for (at most 18 digits).
  if (name == "FromDigits" && n == 1 && isString(args[0]) && !args[0]->text.empty() && args[0]->text.size() <= 18) {
    int64_t v = 0;
    for (char c : args[0]->text) {
      if (c < '0' || c > '9') return mkCall("FromDigits", args);
      v = v * 10 + (c - '0');
    }
    return mkInteger(v);
  }
  if (name == "Normal" && n == 1) {
    if (isCall(args[0], "Dataset") && !args[0].args().empty()) return args[0].args()[0];
    if (isCall(args[0], "Association")) return mkCall("List", args[0].args());
    return args[0];
  }
  if (name == "Lookup" && (n == 2 || n == 3) && (isCall(args[0], "Association") || isCall(args[0], "List"))) {
    for (const Expr &r : args[0].args())
      if ((isCall(r, "Rule", 2) || isCall(r, "RuleDelayed", 2)) && sameQ(r.args()[0], args[1]))
        return r.args()[1];
    return n == 3 ? args[2] : mkCall("Missing", {mkString("KeyAbsent"), args[1]});
  }
  if (name == "NumberQ" && n == 1) return mkBool(args[0].isInteger() || args[0].isReal());
  if (name == "SymbolName" && n == 1 && args[0].isSymbol()) {
    const std::string &full = args[0].text();
    size_t tick = full.rfind('`');
    return mkString(tick == std::string::npos ? full : full.substr(tick + 1));
  }
  if (name == "ToUpperCase" && n == 1 && isString(args[0])) return mkString(upperCase(args[0]->text));
  *handled = false;
  return nullptr;
}

// ---- Reading a package ---------------------------------------------------------------------

// Get[path]: every expression of the file in turn, read (its symbols resolved) and evaluated;
// Null, or $Failed after Get::noopen for a file that cannot be read or after a syntax error.
Expr Kernel::getFile(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) {
    message("Get", "noopen", {mkString(path)});
    return symFailed();
  }
  std::string text;
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
  fclose(f);
  std::string pending;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    pending += pending.empty() ? line : "\n" + line;
    ParseResult r = parseInput(pending);
    if (r.status == ParseResult::Incomplete && pos < text.size()) continue;
    if (r.status == ParseResult::Ok) {
      evaluate(resolveSymbols(r.expr));
    } else if (r.status != ParseResult::Empty) {
      message("Syntax", r.status == ParseResult::Incomplete ? "sntxi" : "sntx", {mkString(r.error)});
      return symFailed();
    }
    pending.clear();
  }
  return symNull();
}

}  // namespace kernel
