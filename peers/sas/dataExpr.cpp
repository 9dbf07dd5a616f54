// peers/sas/dataExpr.cpp -- DATA step expressions: the parser (SAS's operator groups, from ** down
// to OR), the evaluator with missing-value propagation and character/numeric conversion, the
// functions, and the dates and informats they need.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sas/dataStep.h"
#include "sas/formats.h"
#include "sas/program.h"
#include "sas/text.h"

namespace sas {

namespace {

const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Two tokens written without a blank between them.
bool adjacent(const std::vector<Token> &t, size_t k) { return k + 1 < t.size() && t[k].end == t[k + 1].pos; }

std::unique_ptr<Expr> node(Expr::Kind kind, const Place &at) {
  std::unique_ptr<Expr> e(new Expr);
  e->kind = kind;
  e->at = at;
  return e;
}

// SAS's character comparison: the shorter operand padded with blanks.
int compareText(const std::string &a, const std::string &b) {
  size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? (unsigned char)a[i] : ' ';
    unsigned char y = i < b.size() ? (unsigned char)b[i] : ' ';
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Numbers compare with missing values below every number, ordered ._ < . < .A < ... < .Z.
int missingRank(const Value &v) { return v.missing == '_' ? 0 : v.missing == '.' ? 1 : 2 + (v.missing - 'A'); }
int compareNumbers(const Value &a, const Value &b) {
  if (a.missing || b.missing) {
    if (a.missing && b.missing) return missingRank(a) - missingRank(b);
    return a.missing ? -1 : 1;
  }
  return a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
}

std::string ltrim(const std::string &s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Functions: name, minimum and maximum argument counts (-1: any), whether the result is character.
struct FunctionDef {
  const char *name;
  int minArgs, maxArgs;
  bool character;
};
const FunctionDef kFunctions[] = {
    {"SUM", 1, -1, false},    {"MEAN", 1, -1, false},   {"MIN", 1, -1, false},     {"MAX", 1, -1, false},
    {"N", 1, -1, false},      {"NMISS", 1, -1, false},  {"ROUND", 1, 2, false},    {"INT", 1, 1, false},
    {"ABS", 1, 1, false},     {"SQRT", 1, 1, false},    {"LOG", 1, 1, false},      {"EXP", 1, 1, false},
    {"MOD", 2, 2, false},     {"SUBSTR", 2, 3, true},   {"UPCASE", 1, 1, true},    {"LOWCASE", 1, 1, true},
    {"TRIM", 1, 1, true},     {"LEFT", 1, 1, true},     {"STRIP", 1, 1, true},     {"LENGTH", 1, 1, false},
    {"CATS", 1, -1, true},    {"CATX", 2, -1, true},    {"INDEX", 2, 2, false},    {"SCAN", 2, 3, true},
    {"MDY", 3, 3, false},     {"TODAY", 0, 0, false},   {"DATE", 0, 0, false},     {"YEAR", 1, 1, false},
    {"MONTH", 1, 1, false},   {"DAY", 1, 1, false},     {"WEEKDAY", 1, 1, false},  {"INTCK", 3, 3, false},
    {"MISSING", 1, 1, false}, {"PUT", 2, 2, true},      {"INPUT", 2, 2, false},
};

const FunctionDef *findFunction(const std::string &name) {
  for (const FunctionDef &f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

bool parseDateText(const std::string &text, double *days) {
  std::string s = upper(trim(text));
  size_t i = 0;
  int d = 0, nd = 0;
  while (i < s.size() && std::isdigit((unsigned char)s[i]) && nd < 2) d = d * 10 + (s[i++] - '0'), ++nd;
  if (nd == 0 || i + 3 > s.size()) return false;
  int m = 0;
  for (int k = 0; k < 12; ++k)
    if (s.compare(i, 3, kMonths[k]) == 0) m = k + 1;
  if (!m) return false;
  i += 3;
  std::string ys = s.substr(i);
  if (ys.empty() || ys.size() > 4 || ys.find_first_not_of("0123456789") != std::string::npos) return false;
  int y = std::atoi(ys.c_str());
  if (ys.size() <= 2) y += y < 40 ? 2000 : 1900;  // YEARCUTOFF=1940
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d < 1 || d > kDays[m - 1] + (m == 2 && isLeap(y) ? 1 : 0)) return false;
  *days = double(sasDate(y, m, d));
  return true;
}

std::string listNumber(const Value &v) {
  if (v.missing) return missingText(v.missing);
  return ltrim(formatBest(v.num, 12));
}

bool DataContext::readNumber(const std::string &field, const std::string &informat, int decimals, double *d) {
  std::string f = trim(field);
  std::string name = upper(informat);
  while (!name.empty() && std::isdigit((unsigned char)name.back())) name.pop_back();
  if (name == "DATE") return parseDateText(f, d);
  if (name == "MMDDYY" || name == "DDMMYY" || name == "YYMMDD") {
    int parts[3] = {0, 0, 0}, n = 0;
    std::string digits;
    for (char c : f)
      if (std::isdigit((unsigned char)c)) digits += c;
      else if (c != '/' && c != '-' && c != '.' && c != ' ') return false;
    bool separated = digits.size() != f.size();
    if (separated) {
      size_t i = 0;
      while (i < f.size() && n < 3) {
        while (i < f.size() && !std::isdigit((unsigned char)f[i])) ++i;
        size_t b = i;
        while (i < f.size() && std::isdigit((unsigned char)f[i])) ++i;
        if (b < i) parts[n++] = std::atoi(f.substr(b, i - b).c_str());
      }
      if (n != 3) return false;
    } else if (digits.size() == 8 || digits.size() == 6) {
      int yl = digits.size() == 8 ? 4 : 2;
      if (name == "YYMMDD") {
        parts[0] = std::atoi(digits.substr(0, yl).c_str());
        parts[1] = std::atoi(digits.substr(yl, 2).c_str());
        parts[2] = std::atoi(digits.substr(yl + 2, 2).c_str());
      } else {
        parts[0] = std::atoi(digits.substr(0, 2).c_str());
        parts[1] = std::atoi(digits.substr(2, 2).c_str());
        parts[2] = std::atoi(digits.substr(4).c_str());
      }
    } else {
      return false;
    }
    int y, m, dd;
    if (name == "MMDDYY") m = parts[0], dd = parts[1], y = parts[2];
    else if (name == "DDMMYY") dd = parts[0], m = parts[1], y = parts[2];
    else y = parts[0], m = parts[1], dd = parts[2];
    if (y < 100) y += y < 40 ? 2000 : 1900;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || dd < 1 || dd > kDays[m - 1] + (m == 2 && isLeap(y) ? 1 : 0)) return false;
    *d = double(sasDate(y, m, dd));
    return true;
  }
  std::string num = f;
  if (name == "COMMA" || name == "DOLLAR") {
    num.clear();
    for (char c : f)
      if (c != ',' && c != '$') num += c;
  } else if (!name.empty() && name != "BEST" && name != "F") {
    return false;
  }
  if (num.empty() || num == ".") return false;
  char *end = nullptr;
  double v = std::strtod(num.c_str(), &end);
  if (!end || *end != 0 || !std::isfinite(v)) return false;
  for (char c : num)
    if (!(std::isdigit((unsigned char)c) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
  // w.d without a decimal point in the field: the last d digits are the fraction.
  if (decimals > 0 && num.find('.') == std::string::npos && num.find_first_of("eE") == std::string::npos)
    v /= std::pow(10.0, decimals);
  *d = v;
  return true;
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
    std::unique_ptr<Expr> e = node(Expr::Bin, at);
    e->op = "OR";
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    if (!fits(*e)) return nullptr;
    l = std::move(e);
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
    std::unique_ptr<Expr> e = node(Expr::Bin, at);
    e->op = "AND";
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    if (!fits(*e)) return nullptr;
    l = std::move(e);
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
    std::unique_ptr<Expr> e = node(Expr::Bin, at);
    e->op = op;
    if (l->ch != r->ch) wantNumber(l->ch ? *l : *r);
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    if (!fits(*e)) return nullptr;
    l = std::move(e);
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parseConcat(const std::vector<Token> &t, size_t *k) {
  std::unique_ptr<Expr> l = parseAdd(t, k);
  while (l && (isSym(t, *k, "||") || (isSym(t, *k, "!") && adjacent(t, *k) && isSym(t, *k + 1, "!")))) {
    Place at = program_.placeOf(t[*k].pos);
    *k += t[*k].text == "||" ? 1 : 2;
    std::unique_ptr<Expr> r = parseAdd(t, k);
    if (!r) return nullptr;
    std::unique_ptr<Expr> e = node(Expr::Bin, at);
    e->op = "||";
    e->ch = true;
    for (Expr *x : {l.get(), r.get()})
      if (!x->ch) st_.numToChar[x->at] += 0;
    e->len = (l->ch ? l->len : 12) + (r->ch ? r->len : 12);
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    if (!fits(*e)) return nullptr;
    l = std::move(e);
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parseAdd(const std::vector<Token> &t, size_t *k) {
  std::unique_ptr<Expr> l = parseMul(t, k);
  while (l && (isSym(t, *k, "+") || isSym(t, *k, "-"))) {
    Place at = program_.placeOf(t[*k].pos);
    std::string op = t[*k].text;
    ++*k;
    std::unique_ptr<Expr> r = parseMul(t, k);
    if (!r) return nullptr;
    std::unique_ptr<Expr> e = node(Expr::Bin, at);
    e->op = op;
    wantNumber(*l);
    wantNumber(*r);
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    if (!fits(*e)) return nullptr;
    l = std::move(e);
  }
  return l;
}

std::unique_ptr<Expr> DataContext::parseMul(const std::vector<Token> &t, size_t *k) {
  std::unique_ptr<Expr> l = parseUnary(t, k);
  while (l && (isSym(t, *k, "*") || isSym(t, *k, "/"))) {
    Place at = program_.placeOf(t[*k].pos);
    std::string op = t[*k].text;
    ++*k;
    std::unique_ptr<Expr> r = parseUnary(t, k);
    if (!r) return nullptr;
    std::unique_ptr<Expr> e = node(Expr::Bin, at);
    e->op = op;
    wantNumber(*l);
    wantNumber(*r);
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    if (!fits(*e)) return nullptr;
    l = std::move(e);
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
    std::unique_ptr<Expr> e = node(Expr::Bin, at);
    e->op = "**";
    wantNumber(*l);
    wantNumber(*r);
    e->args.push_back(std::move(l));
    e->args.push_back(std::move(r));
    return fits(*e) ? std::move(e) : nullptr;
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

double DataContext::num(const Expr &e, std::vector<Value> &pdv, bool *missing) {
  Value v = eval(e, pdv);
  if (e.ch) {
    double d = 0;
    std::string s = trim(v.str);
    if (!s.empty() && readNumber(s, "", -1, &d)) {
      *missing = false;
      return d;
    }
    if (!s.empty() && s != ".") {
      program_.note("Invalid numeric data, '" + s + "' , at line " + std::to_string(e.at.line) + " column " +
                    std::to_string(e.at.col) + ".");
      st_.errorFlag = true;
    }
    *missing = true;
    return 0;
  }
  *missing = v.missing != 0;
  return v.num;
}

std::string DataContext::str(const Expr &e, std::vector<Value> &pdv) {
  Value v = eval(e, pdv);
  if (e.ch) return v.str;
  // Numbers become text as BEST12. writes them, right-aligned.
  if (v.missing) return std::string(11, ' ') + missingText(v.missing);
  return formatBest(v.num, 12);
}

Value DataContext::convertFor(const PdvVar &var, const Value &x, bool xch, const Place &at) {
  if (var.numeric) {
    if (!xch) return x;
    Value out = Value::missingNumber();
    std::string s = trim(x.str);
    double d = 0;
    if (!s.empty() && readNumber(s, "", -1, &d)) out = Value::number(d);
    else if (!s.empty() && s != ".") {
      program_.note("Invalid numeric data, '" + s + "' , at line " + std::to_string(at.line) + " column " +
                    std::to_string(at.col) + ".");
      st_.errorFlag = true;
    }
    return out;
  }
  // A number stored into a character variable is written as BESTw. with w the variable's length (at
  // most 12), right-aligned.
  int w = var.length < 12 ? var.length : 12;
  std::string s = xch ? x.str
                      : (x.missing ? std::string(size_t(w - 1), ' ') + missingText(x.missing) : formatBest(x.num, w));
  if (int(s.size()) > var.length) s.resize(size_t(var.length));
  return Value::text(s);
}

Value DataContext::eval(const Expr &e, std::vector<Value> &pdv) {
  switch (e.kind) {
    case Expr::Num:
    case Expr::Str:
      return e.lit;
    case Expr::Var:
      return pdv[size_t(e.var)];
    case Expr::Neg: {
      bool m = false;
      double d = num(*e.args[0], pdv, &m);
      if (m) {
        ++st_.missingOps[e.at];
        return Value::missingNumber();
      }
      return Value::number(-d);
    }
    case Expr::Not: {
      bool m = false;
      double d = num(*e.args[0], pdv, &m);
      return Value::number(m || d == 0 ? 1 : 0);
    }
    case Expr::In: {
      const Expr &l = *e.args[0];
      if (l.ch) {
        std::string s = str(l, pdv);
        for (size_t i = 1; i < e.args.size(); ++i)
          if (compareText(s, str(*e.args[i], pdv)) == 0) return Value::number(1);
        return Value::number(0);
      }
      Value a = eval(l, pdv);
      for (size_t i = 1; i < e.args.size(); ++i) {
        bool m = false;
        double d = num(*e.args[i], pdv, &m);
        Value b = m ? Value::missingNumber() : Value::number(d);
        if (compareNumbers(a, b) == 0) return Value::number(1);
      }
      return Value::number(0);
    }
    case Expr::Bin:
      break;
    case Expr::Call:
      return callFunction(e, pdv);
  }
  const std::string &op = e.op;
  const Expr &l = *e.args[0], &r = *e.args[1];
  if (op == "||") return Value::text(str(l, pdv) + str(r, pdv));
  if (op == "AND" || op == "OR") {
    bool m = false;
    double a = num(l, pdv, &m);
    bool av = !m && a != 0;
    if (op == "AND" && !av) return Value::number(0);
    if (op == "OR" && av) return Value::number(1);
    double b = num(r, pdv, &m);
    return Value::number(!m && b != 0 ? 1 : 0);
  }
  if (op == "=" || op == "^=" || op == "<" || op == "<=" || op == ">" || op == ">=") {
    int c;
    if (l.ch && r.ch) {
      c = compareText(eval(l, pdv).str, eval(r, pdv).str);
    } else {
      bool m1 = false, m2 = false;
      Value a = l.ch ? Value() : eval(l, pdv), b = r.ch ? Value() : eval(r, pdv);
      if (l.ch) {
        double d = num(l, pdv, &m1);
        a = m1 ? Value::missingNumber() : Value::number(d);
      }
      if (r.ch) {
        double d = num(r, pdv, &m2);
        b = m2 ? Value::missingNumber() : Value::number(d);
      }
      c = compareNumbers(a, b);
    }
    bool res = op == "=" ? c == 0 : op == "^=" ? c != 0 : op == "<" ? c < 0 : op == "<=" ? c <= 0 : op == ">" ? c > 0 : c >= 0;
    return Value::number(res ? 1 : 0);
  }
  bool m1 = false, m2 = false;
  double a = num(l, pdv, &m1), b = num(r, pdv, &m2);
  if (m1 || m2) {
    ++st_.missingOps[e.at];
    return Value::missingNumber();
  }
  double v = 0;
  if (op == "+") v = a + b;
  else if (op == "-") v = a - b;
  else if (op == "*") v = a * b;
  else if (op == "/") {
    if (b == 0) {
      program_.note("Division by zero detected at line " + std::to_string(e.at.line) + " column " +
                    std::to_string(e.at.col) + ".");
      st_.errorFlag = true;
      return Value::missingNumber();
    }
    v = a / b;
  } else if (op == "**") {
    v = std::pow(a, b);
  }
  if (!std::isfinite(v)) {
    program_.note("Mathematical operations could not be performed at line " + std::to_string(e.at.line) +
                  " column " + std::to_string(e.at.col) + ".");
    st_.errorFlag = true;
    return Value::missingNumber();
  }
  return Value::number(v);
}

Value DataContext::callFunction(const Expr &e, std::vector<Value> &pdv) {
  const std::string &f = e.op;
  const auto &a = e.args;
  auto invalid = [&]() {
    program_.note("Invalid argument to function " + f + " at line " + std::to_string(e.at.line) + " column " +
                  std::to_string(e.at.col) + ".");
    st_.errorFlag = true;
    return Value::missingNumber();
  };
  auto missingResult = [&]() {
    ++st_.missingOps[e.at];
    return Value::missingNumber();
  };
  if (f == "SUM" || f == "MEAN" || f == "MIN" || f == "MAX" || f == "N" || f == "NMISS") {
    double total = 0, lo = 0, hi = 0;
    int n = 0, nmiss = 0;
    for (const auto &x : a) {
      bool m = false;
      double d = num(*x, pdv, &m);
      if (m) {
        ++nmiss;
        continue;
      }
      if (n == 0 || d < lo) lo = d;
      if (n == 0 || d > hi) hi = d;
      total += d;
      ++n;
    }
    if (f == "N") return Value::number(n);
    if (f == "NMISS") return Value::number(nmiss);
    if (n == 0) return missingResult();
    return Value::number(f == "SUM" ? total : f == "MEAN" ? total / n : f == "MIN" ? lo : hi);
  }
  if (f == "MISSING") {
    Value v = eval(*a[0], pdv);
    return Value::number(a[0]->ch ? (rtrim(v.str).empty() ? 1 : 0) : (v.missing ? 1 : 0));
  }
  if (f == "TODAY" || f == "DATE") {
    std::time_t now = std::time(nullptr);
    std::tm tmv;
    localtime_s(&tmv, &now);
    return Value::number(double(sasDate(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday)));
  }
  if (f == "PUT") {
    Value v = eval(*a[0], pdv);
    FormatSpec spec;
    parseFormatSpec(a[1]->lit.str, &spec);
    return Value::text(formatValue(v, !a[0]->ch, spec, &program_.session()));
  }
  if (f == "INPUT") {
    std::string s = str(*a[0], pdv);
    FormatSpec spec;
    parseFormatSpec(a[1]->lit.str, &spec);
    if (spec.character) {
      std::string v = spec.name == "$CHAR" ? s : trim(s);
      return Value::text(spec.width > 0 && int(v.size()) > spec.width ? v.substr(0, size_t(spec.width)) : v);
    }
    if (trim(s).empty() || trim(s) == ".") return Value::missingNumber();
    double d = 0;
    std::string informat = spec.name.empty() ? "" : spec.name;
    if (!readNumber(spec.width > 0 && int(s.size()) > spec.width ? s.substr(0, size_t(spec.width)) : s, informat,
                    spec.decimals, &d)) {
      program_.note("Invalid argument to function INPUT at line " + std::to_string(e.at.line) + " column " +
                    std::to_string(e.at.col) + ".");
      st_.errorFlag = true;
      return Value::missingNumber();
    }
    return Value::number(d);
  }
  if (f == "CATS" || f == "CATX") {
    std::string sep = f == "CATX" ? rtrim(str(*a[0], pdv)) : "";
    std::string out;
    bool first = true;
    for (size_t i = f == "CATX" ? 1 : 0; i < a.size(); ++i) {
      Value v = eval(*a[i], pdv);
      std::string s = a[i]->ch ? trim(v.str) : (v.missing ? (f == "CATX" ? "" : missingText(v.missing)) : listNumber(v));
      if (f == "CATX" && (s.empty() || (!a[i]->ch && v.missing))) continue;
      if (!first) out += sep;
      out += s;
      first = false;
    }
    return Value::text(out);
  }
  if (e.ch || f == "LENGTH" || f == "INDEX") {
    std::string s = str(*a[0], pdv);
    if (f == "UPCASE") return Value::text(upper(s));
    if (f == "LOWCASE") return Value::text(lower(s));
    if (f == "TRIM") return Value::text(rtrim(s).empty() ? std::string(" ") : rtrim(s));
    if (f == "STRIP") return Value::text(trim(s));
    if (f == "LEFT") {
      std::string l = ltrim(s);
      return Value::text(l + std::string(s.size() - l.size(), ' '));
    }
    if (f == "LENGTH") return Value::number(rtrim(s).empty() ? 1 : double(rtrim(s).size()));
    if (f == "INDEX") {
      std::string what = rtrim(str(*a[1], pdv));
      if (what.empty()) return Value::number(0);
      size_t p = s.find(what);
      return Value::number(p == std::string::npos ? 0 : double(p + 1));
    }
    if (f == "SUBSTR") {
      bool m = false;
      double pos = num(*a[1], pdv, &m);
      if (m || pos < 1 || pos > double(s.size())) return Value::text(invalid().str);
      size_t p = size_t(pos) - 1;
      size_t n = s.size() - p;
      if (a.size() > 2) {
        double len = num(*a[2], pdv, &m);
        if (m || len < 0 || double(p) + len > double(s.size())) {
          program_.note("Invalid third argument to function SUBSTR at line " + std::to_string(e.at.line) +
                        " column " + std::to_string(e.at.col) + ".");
          st_.errorFlag = true;
          if (m || len < 0) return Value::text("");
          len = double(s.size() - p);
        }
        n = size_t(len);
      }
      return Value::text(s.substr(p, n));
    }
    if (f == "SCAN") {
      bool m = false;
      double nth = num(*a[1], pdv, &m);
      std::string delims = a.size() > 2 ? str(*a[2], pdv) : std::string(" !$%&()*+,-./;<^|");
      if (m || nth == 0) return Value::text("");
      std::vector<std::string> words;
      size_t i = 0;
      while (i < s.size()) {
        while (i < s.size() && delims.find(s[i]) != std::string::npos) ++i;
        size_t b = i;
        while (i < s.size() && delims.find(s[i]) == std::string::npos) ++i;
        if (b < i) words.push_back(s.substr(b, i - b));
      }
      long long w = (long long)nth;
      if (w > 0 && size_t(w) <= words.size()) return Value::text(words[size_t(w - 1)]);
      if (w < 0 && size_t(-w) <= words.size()) return Value::text(words[words.size() - size_t(-w)]);
      return Value::text("");
    }
    return Value::text(s);
  }
  // Numeric functions of numeric arguments; a missing argument gives a missing result.
  std::vector<double> x(a.size());
  for (size_t i = 0; i < a.size(); ++i) {
    bool m = false;
    x[i] = num(*a[i], pdv, &m);
    if (m && !(f == "INTCK" && i == 0)) return missingResult();
  }
  if (f == "ROUND") {
    double unit = a.size() > 1 ? x[1] : 1;
    if (unit <= 0) return invalid();
    double q = x[0] / unit;
    // A small tolerance so that 2.675 rounded to 0.01 gives 2.68 as in SAS.
    double r = std::floor(std::fabs(q) + 0.5 + 1e-12 * std::fabs(q));
    return Value::number((q < 0 ? -r : r) * unit);
  }
  if (f == "INT") return Value::number(std::trunc(x[0]));
  if (f == "ABS") return Value::number(std::fabs(x[0]));
  if (f == "SQRT") return x[0] < 0 ? invalid() : Value::number(std::sqrt(x[0]));
  if (f == "LOG") return x[0] <= 0 ? invalid() : Value::number(std::log(x[0]));
  if (f == "EXP") {
    double v = std::exp(x[0]);
    return std::isfinite(v) ? Value::number(v) : invalid();
  }
  if (f == "MOD") return x[1] == 0 ? invalid() : Value::number(std::fmod(x[0], x[1]));
  if (f == "MDY") {
    if (std::fabs(x[0]) > 1e6 || std::fabs(x[1]) > 1e6 || std::fabs(x[2]) > 1e6) return invalid();
    int m = int(x[0]), d = int(x[1]), y = int(x[2]);
    if (y < 100 && y >= 0) y += y < 40 ? 2000 : 1900;
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && isLeap(y) ? 1 : 0)) return invalid();
    return Value::number(double(sasDate(y, m, d)));
  }
  if (f == "YEAR" || f == "MONTH" || f == "DAY" || f == "WEEKDAY") {
    if (std::fabs(x[0]) > 1e8) return invalid();
    long long days = (long long)std::floor(x[0]);
    int y, m, d;
    civilDate(days, &y, &m, &d);
    if (f == "WEEKDAY") return Value::number(double(((days % 7) + 7 + 5) % 7 + 1));  // 1960-01-01 was a Friday (6)
    return Value::number(f == "YEAR" ? y : f == "MONTH" ? m : d);
  }
  if (f == "INTCK") {
    std::string unit = upper(trim(str(*a[0], pdv)));
    if (std::fabs(x[1]) > 1e8 || std::fabs(x[2]) > 1e8) return invalid();
    long long d1 = (long long)std::floor(x[1]), d2 = (long long)std::floor(x[2]);
    int y1, m1, dd1, y2, m2, dd2;
    civilDate(d1, &y1, &m1, &dd1);
    civilDate(d2, &y2, &m2, &dd2);
    if (unit == "DAY") return Value::number(double(d2 - d1));
    if (unit == "WEEK") {
      auto weekStart = [](long long d) { return d - (((d % 7) + 7 + 5) % 7); };  // back to Sunday
      return Value::number(double((weekStart(d2) - weekStart(d1)) / 7));
    }
    if (unit == "MONTH") return Value::number(double((y2 - y1) * 12 + (m2 - m1)));
    if (unit == "QTR") return Value::number(double((y2 - y1) * 4 + ((m2 - 1) / 3 - (m1 - 1) / 3)));
    if (unit == "YEAR") return Value::number(double(y2 - y1));
    return invalid();
  }
  return invalid();
}

}  // namespace sas
