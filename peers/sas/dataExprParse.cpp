// peers/sas/dataExprParse.cpp -- the DATA step's expression parser: SAS's operator groups from **
// down to OR, function calls checked against the function table, and every node typed (character
// or numeric) at compile time, with the conversions that typing implies noted at their places.
#include <cctype>
#include <cstdlib>

#include "sas/dataStep.h"
#include "sas/formats.h"
#include "sas/program.h"
#include "sas/text.h"

namespace sas {

namespace {


std::unique_ptr<Expr> node(Expr::Kind kind, const Place &at) {
  std::unique_ptr<Expr> e(new Expr);
  e->kind = kind;
  e->at = at;
  return e;
}

}  // namespace

std::unique_ptr<Expr> DataContext::binary(const std::string &op, const Place &at, std::unique_ptr<Expr> l,
                                          std::unique_ptr<Expr> r) {
  std::unique_ptr<Expr> e = node(Expr::Bin, at);
  e->op = op;
  e->args.push_back(std::move(l));
  e->args.push_back(std::move(r));
  return fits(*e) ? std::move(e) : nullptr;
}

int DataContext::variable(const std::string &name) {
  std::string key = upper(name);
  auto it = st_.byName.find(key);
  if (it != st_.byName.end()) return it->second;
  PdvVar v;
  v.name = name;
  v.init = Value::missingNumber();
  st_.vars.push_back(v);
  int idx = int(st_.vars.size()) - 1;
  st_.byName[key] = idx;
  return idx;
}

std::unique_ptr<Expr> DataContext::parse(const std::vector<Token> &t, size_t *k) {
  depth_ = 0;
  treeTooDeep_ = false;
  return parseOr(t, k);
}

// The depth of a node's tree, which evaluating it recurses through: bounded like the nesting.
bool DataContext::fits(Expr &e) {
  e.depth = 1;
  for (const auto &a : e.args) e.depth = std::max(e.depth, a->depth + 1);
  if (e.depth <= kMaxTree) return true;
  if (!treeTooDeep_) {
    program_.error("The expression has more than " + std::to_string(kMaxTree) + " levels of operations.");
    program_.failStep();
  }
  treeTooDeep_ = true;
  return false;
}

// Parentheses, function calls and prefix operators nest by recursion: bounded, so that a program
// of a million '(' is an ERROR rather than the end of the stack.
bool DataContext::deeper(const std::vector<Token> &t, size_t k) {
  if (++depth_ <= kMaxDepth) return true;
  program_.codedError(k < t.size() ? t[k].pos : program_.statementLength(), 1, 22, 322,
                      "The expression is nested more than " + std::to_string(kMaxDepth) + " levels deep.");
  return false;
}

// A character operand where a number is needed: converted when the step runs, noted at its place.
void DataContext::wantNumber(Expr &e) {
  if (e.ch) st_.charToNum[e.at] += 0;
}

std::unique_ptr<Expr> DataContext::parseOr(const std::vector<Token> &t, size_t *k) {
  if (!deeper(t, *k)) return nullptr;
  std::unique_ptr<Expr> l = parseAnd(t, k);
  --depth_;
  while (l && (isWordTok(t, *k, "OR") || isSym(t, *k, "|") || isSym(t, *k, "!"))) {
    Place at = program_.placeOf(t[*k].pos);
    ++*k;
    std::unique_ptr<Expr> r = parseAnd(t, k);
    if (!r) return nullptr;
    l = binary("OR", at, std::move(l), std::move(r));
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parseAnd(const std::vector<Token> &t, size_t *k) {
  std::unique_ptr<Expr> l = parseNot(t, k);
  while (l && (isWordTok(t, *k, "AND") || isSym(t, *k, "&"))) {
    Place at = program_.placeOf(t[*k].pos);
    ++*k;
    std::unique_ptr<Expr> r = parseNot(t, k);
    if (!r) return nullptr;
    l = binary("AND", at, std::move(l), std::move(r));
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parseNot(const std::vector<Token> &t, size_t *k) {
  if (isWordTok(t, *k, "NOT") || isSym(t, *k, "^") || isSym(t, *k, "~")) {
    Place at = program_.placeOf(t[*k].pos);
    ++*k;
    if (!deeper(t, *k)) return nullptr;
    std::unique_ptr<Expr> a = parseNot(t, k);
    --depth_;
    if (!a) return nullptr;
    std::unique_ptr<Expr> e = node(Expr::Not, at);
    e->args.push_back(std::move(a));
    return fits(*e) ? std::move(e) : nullptr;
  }
  return parseCompare(t, k);
}

std::unique_ptr<Expr> DataContext::parseCompare(const std::vector<Token> &t, size_t *k) {
  std::unique_ptr<Expr> l = parseConcat(t, k);
  while (l && *k < t.size()) {
    static const struct {
      const char *tok;
      const char *op;
    } kOps[] = {{"=", "="},   {"EQ", "="},  {"^=", "^="}, {"~=", "^="}, {"NE", "^="}, {"<", "<"},
                {"LT", "<"},  {"<=", "<="}, {"LE", "<="}, {">", ">"},   {"GT", ">"},  {">=", ">="},
                {"GE", ">="}};
    const char *op = nullptr;
    const Token &tok = t[*k];
    for (const auto &o : kOps)
      if ((tok.kind == TokKind::Symbol && tok.text == o.tok) || (tok.kind == TokKind::Word && iequals(tok.text, o.tok)))
        op = o.op;
    // "^ =" and "< =" written apart are one operator too.
    if (!op && tok.kind == TokKind::Symbol && (tok.text == "^" || tok.text == "~") && isSym(t, *k + 1, "=")) {
      op = "^=";
      ++*k;
    }
    Place at = program_.placeOf(tok.pos);
    if (isWordTok(t, *k, "IN") || (isWordTok(t, *k, "NOT") && isWordTok(t, *k + 1, "IN"))) {
      bool negate = isWordTok(t, *k, "NOT");
      *k += negate ? 2 : 1;
      if (!isSym(t, *k, "(")) {
        program_.syntaxError(*k < t.size() ? t[*k].pos : program_.statementLength(), 1, "(", true);
        return nullptr;
      }
      ++*k;
      std::unique_ptr<Expr> e = node(Expr::In, at);
      e->args.push_back(std::move(l));
      while (*k < t.size() && !isSym(t, *k, ")")) {
        if (isSym(t, *k, ",")) {
          ++*k;
          continue;
        }
        std::unique_ptr<Expr> item = parsePrimary(t, k);
        if (!item) return nullptr;
        e->args.push_back(std::move(item));
      }
      if (!isSym(t, *k, ")")) {
        program_.syntaxError(program_.statementLength(), 1, ")", true);
        return nullptr;
      }
      ++*k;
      for (size_t i = 1; i < e->args.size(); ++i)
        if (e->args[i]->ch != e->args[0]->ch) {
          if (e->args[0]->ch) st_.numToChar[e->args[i]->at] += 0;
          else st_.charToNum[e->args[i]->at] += 0;
        }
      if (negate) {
        std::unique_ptr<Expr> n = node(Expr::Not, at);
        n->args.push_back(std::move(e));
        l = std::move(n);
      } else {
        if (!fits(*e)) return nullptr;
        l = std::move(e);
      }
      continue;
    }
    if (!op) break;
    ++*k;
    std::unique_ptr<Expr> r = parseConcat(t, k);
    if (!r) return nullptr;
    if (l->ch != r->ch) wantNumber(l->ch ? *l : *r);
    l = binary(op, at, std::move(l), std::move(r));
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parseConcat(const std::vector<Token> &t, size_t *k) {
  std::unique_ptr<Expr> l = parseArith(t, k, true);
  while (l && (isSym(t, *k, "||") || (isSym(t, *k, "!") && adjacent(t, *k) && isSym(t, *k + 1, "!")))) {
    Place at = program_.placeOf(t[*k].pos);
    *k += t[*k].text == "||" ? 1 : 2;
    std::unique_ptr<Expr> r = parseArith(t, k, true);
    if (!r) return nullptr;
    for (Expr *x : {l.get(), r.get()})
      if (!x->ch) st_.numToChar[x->at] += 0;
    int len = (l->ch ? l->len : 12) + (r->ch ? r->len : 12);
    l = binary("||", at, std::move(l), std::move(r));
    if (!l) return nullptr;
    l->ch = true;
    l->len = len;
  }
  return l;
}

// + and - (additive) over * and / (not additive), each left to right; both operands numbers.
std::unique_ptr<Expr> DataContext::parseArith(const std::vector<Token> &t, size_t *k, bool additive) {
  auto operand = [&]() { return additive ? parseArith(t, k, false) : parseUnary(t, k); };
  const char *first = additive ? "+" : "*", *second = additive ? "-" : "/";
  std::unique_ptr<Expr> l = operand();
  while (l && (isSym(t, *k, first) || isSym(t, *k, second))) {
    Place at = program_.placeOf(t[*k].pos);
    std::string op = t[*k].text;
    ++*k;
    std::unique_ptr<Expr> r = operand();
    if (!r) return nullptr;
    wantNumber(*l);
    wantNumber(*r);
    l = binary(op, at, std::move(l), std::move(r));
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parseUnary(const std::vector<Token> &t, size_t *k) {
  if (isSym(t, *k, "-") || isSym(t, *k, "+")) {
    Place at = program_.placeOf(t[*k].pos);
    bool neg = t[*k].text == "-";
    ++*k;
    if (!deeper(t, *k)) return nullptr;
    std::unique_ptr<Expr> a = parseUnary(t, k);
    --depth_;
    if (!a) return nullptr;
    wantNumber(*a);
    if (!neg) return a;
    std::unique_ptr<Expr> e = node(Expr::Neg, at);
    e->args.push_back(std::move(a));
    return fits(*e) ? std::move(e) : nullptr;
  }
  return parsePow(t, k);
}

std::unique_ptr<Expr> DataContext::parsePow(const std::vector<Token> &t, size_t *k) {
  std::unique_ptr<Expr> l = parsePrimary(t, k);
  if (l && isSym(t, *k, "**")) {
    Place at = program_.placeOf(t[*k].pos);
    ++*k;
    if (!deeper(t, *k)) return nullptr;
    std::unique_ptr<Expr> r = parseUnary(t, k);  // right to left: 2**3**2 is 2**9
    --depth_;
    if (!r) return nullptr;
    wantNumber(*l);
    wantNumber(*r);
    return binary("**", at, std::move(l), std::move(r));
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parsePrimary(const std::vector<Token> &t, size_t *k) {
  if (*k >= t.size()) {
    program_.syntaxError(program_.statementLength(), 1, "", false);
    return nullptr;
  }
  const Token &tok = t[*k];
  Place at = program_.placeOf(tok.pos);
  if (tok.kind == TokKind::Number) {
    std::unique_ptr<Expr> e = node(Expr::Num, at);
    e->lit = Value::number(std::strtod(tok.text.c_str(), nullptr));
    ++*k;
    return e;
  }
  if (tok.kind == TokKind::String) {
    ++*k;
    if (*k < t.size() && t[*k - 1].end == t[*k].pos && t[*k].kind == TokKind::Word && iequals(t[*k].text, "d")) {
      double days = 0;
      if (!parseDateText(tok.text, &days)) {
        program_.codedError(tok.pos, t[*k].end - tok.pos, 77, 185, "Invalid number conversion on '" + tok.text + "'d.");
        return nullptr;
      }
      ++*k;
      std::unique_ptr<Expr> e = node(Expr::Num, at);
      e->lit = Value::number(days);
      return e;
    }
    std::unique_ptr<Expr> e = node(Expr::Str, at);
    e->ch = true;
    e->lit = Value::text(tok.text);
    e->len = int(std::max<size_t>(1, tok.text.size()));
    return e;
  }
  if (tok.kind == TokKind::Symbol && tok.text == ".") {
    ++*k;
    std::unique_ptr<Expr> e = node(Expr::Num, at);
    char kind = '.';
    if (*k < t.size() && t[*k - 1].end == t[*k].pos && t[*k].kind == TokKind::Word && t[*k].text.size() == 1) {
      kind = char(std::toupper((unsigned char)t[*k].text[0]));
      ++*k;
    } else if (*k < t.size() && t[*k - 1].end == t[*k].pos && t[*k].kind == TokKind::Word && t[*k].text == "_") {
      kind = '_';
      ++*k;
    }
    e->lit = Value::missingNumber(kind);
    return e;
  }
  if (tok.kind == TokKind::Symbol && tok.text == "(") {
    ++*k;
    std::unique_ptr<Expr> e = parseOr(t, k);
    if (!e) return nullptr;
    if (!isSym(t, *k, ")")) {
      program_.syntaxError(*k < t.size() ? t[*k].pos : program_.statementLength(), *k < t.size() ? t[*k].text.size() : 1,
                           ")", true);
      return nullptr;
    }
    ++*k;
    return e;
  }
  if (tok.kind == TokKind::Word) {
    ++*k;
    if (isSym(t, *k, "(")) return call(t, k, upper(tok.text));
    std::unique_ptr<Expr> e = node(Expr::Var, at);
    e->var = variable(tok.text);
    PdvVar &v = st_.vars[size_t(e->var)];
    v.referenced = true;
    // First seen in an expression: numeric, as SAS types it.
    if (!v.typed) {
      v.typed = true;
      v.numeric = true;
      v.length = 8;
    }
    e->ch = !v.numeric;
    e->len = v.length;
    return e;
  }
  program_.syntaxError(tok.pos, tok.text.size(), "", false);
  return nullptr;
}

std::unique_ptr<Expr> DataContext::call(const std::vector<Token> &t, size_t *k, const std::string &name) {
  const Token &nameTok = t[*k - 1];
  Place at = program_.placeOf(nameTok.pos);
  const FunctionDef *def = findFunction(name);
  if (!def) {
    program_.codedError(nameTok.pos, nameTok.text.size(), 68, 185, "The function " + name + " is unknown, or cannot be accessed.");
    return nullptr;
  }
  ++*k;  // (
  std::unique_ptr<Expr> e = node(Expr::Call, at);
  e->op = name;
  e->ch = def->character;
  while (*k < t.size() && !isSym(t, *k, ")")) {
    // PUT and INPUT take a format as their second argument.
    if ((name == "PUT" || name == "INPUT") && e->args.size() == 1) {
      size_t b = *k;
      std::string fmt;
      while (*k < t.size() && !isSym(t, *k, ")") && !isSym(t, *k, ",")) fmt += t[(*k)++].text;
      FormatSpec spec;
      if (fmt.empty() || !parseFormatSpec(fmt, &spec)) {
        program_.codedError(t[b < t.size() ? b : b - 1].pos, fmt.size() ? fmt.size() : 1, 85, 322, "Expecting a format name.");
        return nullptr;
      }
      if (name == "PUT" && !formatIsKnown(spec, &program_.session())) {
        program_.codedError(t[b].pos, fmt.size(), 48, 59, formatNotFoundText(spec));
        return nullptr;
      }
      std::unique_ptr<Expr> f = node(Expr::Str, at);
      f->ch = true;
      f->lit = Value::text(fmt);
      if (name == "PUT") e->len = spec.width > 0 ? spec.width : 12;
      // INPUT with a character informat gives text.
      if (name == "INPUT" && spec.character) {
        e->ch = true;
        e->len = spec.width > 0 ? spec.width : 8;
      }
      e->args.push_back(std::move(f));
      continue;
    }
    std::unique_ptr<Expr> a = parseOr(t, k);
    if (!a) return nullptr;
    e->args.push_back(std::move(a));
    if (isSym(t, *k, ",")) {
      ++*k;
      if (isSym(t, *k, ")")) {
        program_.syntaxError(t[*k].pos, 1, "", false);
        return nullptr;
      }
    } else if (!isSym(t, *k, ")")) {
      program_.syntaxError(*k < t.size() ? t[*k].pos : program_.statementLength(),
                           *k < t.size() ? t[*k].text.size() : 1, ",", true);
      return nullptr;
    }
  }
  if (!isSym(t, *k, ")")) {
    program_.syntaxError(program_.statementLength(), 1, ")", true);
    return nullptr;
  }
  ++*k;
  int n = int(e->args.size());
  if (n < def->minArgs || (def->maxArgs >= 0 && n > def->maxArgs)) {
    program_.codedError(nameTok.pos, nameTok.text.size(), 71, 185,
                        "The " + name + " function call has too " + (n < def->minArgs ? "few" : "many") + " arguments.");
    return nullptr;
  }
  static const char *const kCharArgs[] = {"SUBSTR", "UPCASE", "LOWCASE", "TRIM", "LEFT", "STRIP",
                                          "LENGTH", "INDEX", "SCAN", "INPUT"};
  bool firstChar = false;
  for (const char *c : kCharArgs) firstChar = firstChar || name == c;
  if (e->ch && name != "PUT" && name != "INPUT") e->len = firstChar && e->args[0]->ch ? e->args[0]->len : 200;
  for (size_t i = 0; i < e->args.size(); ++i) {
    Expr &a = *e->args[i];
    bool wantsChar = (firstChar && i == 0) || (name == "INDEX") || (name == "SCAN" && i != 1) ||
                     (name == "INTCK" && i == 0) || (name == "CATX" && i == 0);
    // PUT takes a value of either type, MISSING too; CATS and CATX write numbers as text themselves.
    if (name == "PUT" || name == "MISSING" || name == "CATS" || (name == "CATX" && i > 0)) continue;
    if (name == "INPUT") {
      if (i == 0 && !a.ch) st_.numToChar[a.at] += 0;
      continue;
    }
    if (wantsChar && !a.ch) st_.numToChar[a.at] += 0;
    if (!wantsChar) wantNumber(a);
  }
  return fits(*e) ? std::move(e) : nullptr;
}

}  // namespace sas
