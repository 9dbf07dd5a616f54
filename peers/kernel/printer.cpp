// peers/kernel/printer.cpp -- InputForm printer with the operator precedences of the parser.
#include "kernel/printer.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kernel {

namespace {

enum Prec {
  kPrecCompound = 10,
  kPrecSet = 40,
  kPrecRule = 120,
  kPrecOptional = 140,
  kPrecAlternatives = 160,
  kPrecMinus = 480,
  kPrecStringJoin = 600,
  kPrecCall = 1000,
  kPrecAtom = 2000
};

void print(const Expr &e, std::string &out, int context);

void printJoined(const ExprArgs &items, std::string &out, const char *sep, int prec) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    print(items[i], out, prec);
  }
}

bool isPatternForm(const Expr &e) {
  return (isCall(e, "Pattern", 2) && e.args()[0].isSymbol()) || isCall(e, "Blank", 0) ||
         (isCall(e, "Blank", 1) && e.args()[0].isSymbol());
}

// The ways an expression is written, each with its precedence (precOf).
enum class Form {
  Integer, Real, String, Symbol, List, Association, Rule, Set, Compound, MessageName, Pattern,
  Optional, Alternatives, StringJoin, Minus, Call
};

Form formOf(const Expr &e) {
  switch (e.kind()) {
    case Kind::Integer: return Form::Integer;
    case Kind::Real: return Form::Real;
    case Kind::String: return Form::String;
    case Kind::Symbol: return Form::Symbol;
    case Kind::Normal: break;
  }
  const Expr &head = e.head();
  const ExprArgs &a = e.args();
  if (!head.isSymbol()) return Form::Call;
  switch (head.symbol()) {
    case kSymList: return Form::List;
    case kSymAssociation: return Form::Association;
    case kSymRule:
    case kSymRuleDelayed: return a.size() == 2 ? Form::Rule : Form::Call;
    default: break;
  }
  const std::string &h = head.text();
  if (h == "Set" && a.size() == 2) return Form::Set;
  if (h == "CompoundExpression" && a.size() >= 2) return Form::Compound;
  if (h == "MessageName" && a.size() == 2 && a[0].isSymbol() && a[1].isString()) return Form::MessageName;
  if (isPatternForm(e)) return Form::Pattern;
  if (h == "Optional" && a.size() == 2 && isPatternForm(a[0])) return Form::Optional;
  if (h == "Alternatives" && a.size() >= 2) return Form::Alternatives;
  if (h == "StringJoin" && a.size() >= 2) return Form::StringJoin;
  if (h == "Times" && a.size() == 2 && a[0].isInteger() && a[0].integer() == -1) return Form::Minus;
  return Form::Call;
}

int precOf(Form f, const Expr &e) {
  switch (f) {
    case Form::Integer: return e.integer() < 0 ? kPrecMinus : kPrecAtom;
    case Form::Real: return e.real() < 0 ? kPrecMinus : kPrecAtom;
    case Form::Rule: return kPrecRule;
    case Form::Set: return kPrecSet;
    case Form::Compound: return kPrecCompound;
    case Form::Optional: return kPrecOptional;
    case Form::Alternatives: return kPrecAlternatives;
    case Form::StringJoin: return kPrecStringJoin;
    case Form::Minus: return kPrecMinus;
    case Form::Call: return kPrecCall;
    default: return kPrecAtom;
  }
}

// Writes e (of form f) onto out, without parentheses around it.
void render(const Expr &e, Form f, std::string &out) {
  const ExprArgs &a = e.args();
  switch (f) {
    case Form::Integer: out += std::to_string(e.integer()); return;
    case Form::Real: out += formatReal(e.real()); return;
    case Form::String: out += quoteString(e.text()); return;
    case Form::Symbol: out += e.text(); return;
    case Form::List:
      out += '{';
      printJoined(a, out, ", ", 0);
      out += '}';
      return;
    case Form::Association:
      out += "<|";
      printJoined(a, out, ", ", 0);
      out += "|>";
      return;
    case Form::Rule:
      print(a[0], out, kPrecRule + 1);
      out += e.head().isSymbol(kSymRule) ? " -> " : " :> ";
      print(a[1], out, kPrecRule);
      return;
    case Form::Set:
      print(a[0], out, kPrecSet + 1);
      out += " = ";
      print(a[1], out, kPrecSet);
      return;
    case Form::Compound:
      for (size_t i = 0; i < a.size(); ++i) {
        if (i) out += "; ";
        if (i + 1 == a.size() && isSymbol(a[i], "Null")) break;
        print(a[i], out, kPrecCompound + 1);
      }
      return;
    case Form::MessageName:
      out += a[0].text();
      out += "::";
      out += a[1].text();
      return;
    case Form::Pattern:
      if (isCall(e, "Pattern")) {
        out += a[0].text();
        render(a[1], formOf(a[1]), out);
      } else {
        out += '_';
        if (!a.empty()) out += a[0].text();
      }
      return;
    case Form::Optional:
      print(a[0], out, kPrecAtom);
      out += ':';
      print(a[1], out, kPrecOptional + 1);
      return;
    case Form::Alternatives: printJoined(a, out, " | ", kPrecAlternatives + 1); return;
    case Form::StringJoin: printJoined(a, out, " <> ", kPrecStringJoin + 1); return;
    case Form::Minus:
      out += '-';
      print(a[1], out, kPrecMinus + 1);
      return;
    case Form::Call:
      print(e.head(), out, kPrecCall);
      out += '[';
      printJoined(a, out, ", ", 0);
      out += ']';
      return;
  }
}

void print(const Expr &e, std::string &out, int context) {
  Form f = formOf(e);
  if (precOf(f, e) < context) {
    out += '(';
    render(e, f, out);
    out += ')';
  } else {
    render(e, f, out);
  }
}

}  // namespace

std::string formatReal(double v) {
  if (std::isnan(v)) return "Indeterminate";
  if (std::isinf(v)) return v > 0 ? "DirectedInfinity[1]" : "DirectedInfinity[-1]";
  if (v == 0) return "0.";
  // The fewest significant digits that read back to exactly v.
  char buf[64];
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*e", p - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  // buf is [-]d[.ddd]e(+|-)xx
  std::string s(buf);
  std::string sign;
  if (s[0] == '-') {
    sign = "-";
    s.erase(0, 1);
  }
  size_t epos = s.find('e');
  int exp10 = std::atoi(s.c_str() + epos + 1);
  std::string digits;
  for (size_t i = 0; i < epos; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = sign;
  if (exp10 >= -5 && exp10 <= 9) {
    if (exp10 >= 0) {
      std::string ip = digits.substr(0, std::min(digits.size(), (size_t)exp10 + 1));
      while ((int)ip.size() < exp10 + 1) ip += '0';
      std::string fp = digits.size() > (size_t)exp10 + 1 ? digits.substr(exp10 + 1) : "";
      out += ip + "." + fp;
    } else {
      out += "0." + std::string(-exp10 - 1, '0') + digits;
    }
  } else {
    out += digits.substr(0, 1) + "." + digits.substr(1) + "*^" + std::to_string(exp10);
  }
  return out;
}

std::string quoteString(const std::string &s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  out += '"';
  return out;
}

std::string inputForm(const Expr &e) {
  std::string out;
  print(e, out, 0);
  return out;
}

namespace {

void printFull(const Expr &e, std::string &out) {
  if (!e.isNormal()) {
    print(e, out, 0);
    return;
  }
  printFull(e.head(), out);
  out += '[';
  const ExprArgs &a = e.args();
  for (size_t i = 0; i < a.size(); ++i) {
    if (i) out += ", ";
    printFull(a[i], out);
  }
  out += ']';
}

}  // namespace

std::string fullForm(const Expr &e) {
  std::string out;
  printFull(e, out);
  return out;
}

std::string outputText(const Expr &e) { return isString(e) ? e->text : inputForm(e); }

std::string transcriptText(const std::string &ansi) {
  size_t i = 0;
  while (i < ansi.size() && (unsigned char)ansi[i] < 0x80) ++i;
  if (i == ansi.size() || ansi.size() > (size_t)INT_MAX / 3) return ansi;
  int nWide = MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), nullptr, 0);
  if (nWide <= 0) return ansi;
  std::wstring wide((size_t)nWide, L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), (int)ansi.size(), &wide[0], nWide);
  int nUtf8 = WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, nullptr, 0, nullptr, nullptr);
  if (nUtf8 <= 0) return ansi;
  std::string utf8((size_t)nUtf8, '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), nWide, &utf8[0], nUtf8, nullptr, nullptr);
  return utf8;
}

}  // namespace kernel
