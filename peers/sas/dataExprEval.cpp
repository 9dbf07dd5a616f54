// peers/sas/dataExprEval.cpp -- the DATA step's expression evaluator: missing values propagated
// (and noted), character and numeric values converted where the compiled types ask for it, SAS's
// comparisons of text and of numbers with their missing values.
#include <cmath>

#include "sas/dataStep.h"
#include "sas/formats.h"
#include "sas/program.h"
#include "sas/text.h"

namespace sas {

namespace {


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

}  // namespace

bool DataContext::textNumber(const std::string &text, const Place &at, double *d) {
  std::string s = trim(text);
  if (!s.empty() && readNumber(s, "", -1, d)) return true;
  if (!s.empty() && s != ".") {
    program_.note("Invalid numeric data, '" + s + "' , at line " + std::to_string(at.line) + " column " +
                  std::to_string(at.col) + ".");
    st_.errorFlag = true;
  }
  return false;
}

double DataContext::num(const Expr &e, std::vector<Value> &pdv, bool *missing) {
  Value v = eval(e, pdv);
  if (e.ch) {
    double d = 0;
    if (textNumber(v.str, e.at, &d)) {
      *missing = false;
      return d;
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
    double d = 0;
    return textNumber(x.str, at, &d) ? Value::number(d) : Value::missingNumber();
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

}  // namespace sas
