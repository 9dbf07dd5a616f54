// peers/sas/macroEval.cpp -- %EVAL and the %IF condition: the resolved text split into operands and
// operators, then integer arithmetic, comparisons (as numbers when both sides are integers, else as
// text), AND, OR and NOT, with SAS's ERRORs for what does not evaluate.
#include <cstring>

#include "sas/lexer.h"
#include "sas/macro.h"
#include "sas/text.h"

namespace sas {

namespace {

struct Value {
  bool isInt = false;
  int64_t i = 0;
  std::string s;  // the text as written
};

Value textValue(const std::string &s) {
  Value v;
  v.s = s;
  v.isInt = parseInteger(s, &v.i);
  return v;
}

Value intValue(int64_t i) {
  Value v;
  v.isInt = true;
  v.i = i;
  v.s = std::to_string(i);
  return v;
}

enum class ETok { Operand, LParen, RParen, Op, End };

struct ExprToken {
  ETok kind;
  std::string text;  // the operand's text, or the operator in upper case
};

bool operatorWord(const std::string &uw, std::string *op) {
  static const char *const kWords[][2] = {{"EQ", "="}, {"NE", "NE"}, {"LT", "<"},   {"LE", "<="}, {"GT", ">"},
                                          {"GE", ">="}, {"AND", "AND"}, {"OR", "OR"}, {"NOT", "NOT"}};
  for (auto &w : kWords)
    if (uw == w[0]) {
      *op = w[1];
      return true;
    }
  return false;
}

std::vector<ExprToken> exprTokens(const std::string &t) {
  std::vector<ExprToken> out;
  std::string operand;
  bool have = false, space = false;
  auto flush = [&]() {
    if (have) out.push_back({ETok::Operand, operand});
    operand.clear();
    have = space = false;
  };
  auto append = [&](const std::string &s) {
    if (have && space) operand += ' ';
    operand += s;
    have = true;
    space = false;
  };
  size_t i = 0;
  while (i < t.size()) {
    char c = t[i];
    if (isBlank(c)) {
      space = true;
      ++i;
    } else if (c == kQuoteOpen) {
      size_t e = skipMacroQuoted(t, i);
      append(stripQuoting(t.substr(i, e - i)));
      i = e;
    } else if (c == '(' || c == ')') {
      flush();
      out.push_back({c == '(' ? ETok::LParen : ETok::RParen, std::string(1, c)});
      ++i;
    } else if (std::strchr("+-*/=<>^~|&", c)) {
      flush();
      std::string two = t.substr(i, 2), op;
      if (two == "**" || two == "<=" || two == ">=") op = two;
      else if (two == "^=" || two == "~=") op = "NE";
      else if (c == '^' || c == '~') op = "NOT";
      else if (c == '|') op = "OR";
      else if (c == '&') op = "AND";
      else op = std::string(1, c);
      bool pair = two == "**" || two == "<=" || two == ">=" || two == "^=" || two == "~=";
      i += pair ? 2 : 1;
      out.push_back({ETok::Op, op});
    } else if (isNameChar(c)) {
      size_t e = i;
      while (e < t.size() && isNameChar(t[e])) ++e;
      std::string word = t.substr(i, e - i), op;
      if (operatorWord(upper(word), &op)) {
        flush();
        out.push_back({ETok::Op, op});
      } else {
        append(word);
      }
      i = e;
    } else {
      append(std::string(1, c));
      ++i;
    }
  }
  flush();
  out.push_back({ETok::End, ""});
  return out;
}

class ExprParser {
 public:
  explicit ExprParser(std::vector<ExprToken> toks) : t_(std::move(toks)) {}
  bool parse(Value *v, std::string *why) {
    *v = orExpr();
    if (!err_.empty()) {
      *why = err_;
      return false;
    }
    if (t_[k_].kind != ETok::End) {
      *why = "Extra text";
      return false;
    }
    return true;
  }

 private:
  const ExprToken &peek() const { return t_[k_]; }
  bool isOp(const char *op) const { return peek().kind == ETok::Op && peek().text == op; }
  void fail(const std::string &why) {
    if (err_.empty()) err_ = why;
  }
  int64_t needInt(const Value &v) {
    if (!v.isInt) fail("character");
    return v.i;
  }
  // Parentheses and prefix operators recurse: bounded, so that deep nesting is an error of the
  // expression rather than the end of the stack.
  bool deeper() {
    if (depth_ < 200) return true;
    fail("The expression is nested too deeply.");
    return false;
  }
  Value orExpr() {
    if (!deeper()) return intValue(0);
    ++depth_;
    Value v = orTerms();
    --depth_;
    return v;
  }
  Value orTerms() {
    Value v = andExpr();
    while (isOp("OR")) {
      ++k_;
      Value r = andExpr();
      v = intValue((needInt(v) != 0) || (needInt(r) != 0));
    }
    return v;
  }
  Value andExpr() {
    Value v = notExpr();
    while (isOp("AND")) {
      ++k_;
      Value r = notExpr();
      v = intValue((needInt(v) != 0) && (needInt(r) != 0));
    }
    return v;
  }
  Value notExpr() {
    if (isOp("NOT")) {
      ++k_;
      if (!deeper()) return intValue(0);
      ++depth_;
      Value v = notExpr();
      --depth_;
      return intValue(needInt(v) == 0);
    }
    return cmpExpr();
  }
  Value cmpExpr() {
    Value v = addExpr();
    while (peek().kind == ETok::Op &&
           (peek().text == "=" || peek().text == "NE" || peek().text == "<" || peek().text == "<=" ||
            peek().text == ">" || peek().text == ">=")) {
      std::string op = peek().text;
      ++k_;
      Value r = addExpr();
      int c;
      if (v.isInt && r.isInt) c = v.i < r.i ? -1 : v.i > r.i ? 1 : 0;
      else c = v.s.compare(r.s) < 0 ? -1 : v.s.compare(r.s) > 0 ? 1 : 0;
      bool b = op == "=" ? c == 0 : op == "NE" ? c != 0 : op == "<" ? c < 0 : op == "<=" ? c <= 0 : op == ">" ? c > 0 : c >= 0;
      v = intValue(b);
    }
    return v;
  }
  Value addExpr() {
    Value v = mulExpr();
    while (isOp("+") || isOp("-")) {
      bool plus = peek().text == "+";
      ++k_;
      Value r = mulExpr();
      v = intValue(plus ? needInt(v) + needInt(r) : needInt(v) - needInt(r));
    }
    return v;
  }
  Value mulExpr() {
    Value v = unary();
    while (isOp("*") || isOp("/")) {
      bool times = peek().text == "*";
      ++k_;
      Value r = unary();
      int64_t a = needInt(v), b = needInt(r);
      if (!times && b == 0) {
        fail("Division by zero in %EVAL is invalid.");
        return intValue(0);
      }
      v = intValue(times ? a * b : a / b);
    }
    return v;
  }
  Value unary() {
    if (isOp("-") || isOp("+")) {
      bool minus = peek().text == "-";
      ++k_;
      if (!deeper()) return intValue(0);
      ++depth_;
      Value v = unary();
      --depth_;
      return intValue(minus ? -needInt(v) : needInt(v));
    }
    Value v = primary();
    if (isOp("**")) {
      ++k_;
      if (!deeper()) return intValue(0);
      ++depth_;
      Value r = unary();
      --depth_;
      int64_t base = needInt(v), e = needInt(r), p = 1;
      for (int64_t n = 0; n < e && n < 64; ++n) p *= base;
      v = intValue(p);
    }
    return v;
  }
  Value primary() {
    if (peek().kind == ETok::LParen) {
      ++k_;
      Value v = orExpr();
      if (peek().kind != ETok::RParen) fail("unbalanced");
      else ++k_;
      return v;
    }
    if (peek().kind == ETok::Operand) return textValue(t_[k_++].text);
    return textValue("");  // an empty operand, compared as text
  }

  std::vector<ExprToken> t_;
  size_t k_ = 0;
  int depth_ = 0;  // open parentheses and prefix operators
  std::string err_;
};

}  // namespace

bool MacroProcessor::evaluate(const std::string &expr, std::string *value, std::string *why) {
  ExprParser p(exprTokens(expr));
  Value v;
  if (!p.parse(&v, why)) return false;
  *value = v.s;
  return true;
}

bool MacroProcessor::evaluateReported(const std::string &expr, std::string *value) {
  std::string why;
  if (evaluate(expr, value, &why)) return true;
  if (why == "character") characterOperand(expr);
  else error(why);
  return false;
}

void MacroProcessor::characterOperand(const std::string &expr) {
  error("A character operand was found in the %EVAL function or %IF condition where a numeric operand is "
        "required. The condition was: " + trim(stripQuoting(expr)));
}

}  // namespace sas
