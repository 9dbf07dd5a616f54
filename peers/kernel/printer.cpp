// peers/kernel/printer.cpp -- InputForm printer with the operator precedences of the parser.
#include "kernel/printer.h"

#define NOMINMAX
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

void printJoined(const std::vector<Expr> &items, std::string &out, const char *sep, int prec) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += sep;
    print(items[i], out, prec);
  }
}

bool isPatternForm(const Expr &e) {
  return (isCall(e, "Pattern", 2) && isSymbol(e->args[0])) || isCall(e, "Blank", 0) ||
         (isCall(e, "Blank", 1) && isSymbol(e->args[0]));
}

// Writes e at its own precedence and returns it; `body` receives the text.
int render(const Expr &e, std::string &body) {
  switch (e->kind) {
    case Kind::Integer: body += std::to_string(e->integer); return e->integer < 0 ? kPrecMinus : kPrecAtom;
    case Kind::Real: body += formatReal(e->real); return e->real < 0 ? kPrecMinus : kPrecAtom;
    case Kind::String: body += quoteString(e->text); return kPrecAtom;
    case Kind::Symbol: body += e->text; return kPrecAtom;
    case Kind::Normal: break;
  }
  const std::string h = headName(e);
  const auto &a = e->args;
  if (h == "List") {
    body += '{';
    printJoined(a, body, ", ", 0);
    body += '}';
    return kPrecAtom;
  }
  if (h == "Association") {
    body += "<|";
    printJoined(a, body, ", ", 0);
    body += "|>";
    return kPrecAtom;
  }
  if ((h == "Rule" || h == "RuleDelayed") && a.size() == 2) {
    print(a[0], body, kPrecRule + 1);
    body += h == "Rule" ? " -> " : " :> ";
    print(a[1], body, kPrecRule);
    return kPrecRule;
  }
  if (h == "Set" && a.size() == 2) {
    print(a[0], body, kPrecSet + 1);
    body += " = ";
    print(a[1], body, kPrecSet);
    return kPrecSet;
  }
  if (h == "CompoundExpression" && a.size() >= 2) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (i) body += "; ";
      if (i + 1 == a.size() && isSymbol(a[i], "Null")) break;
      print(a[i], body, kPrecCompound + 1);
    }
    return kPrecCompound;
  }
  if (h == "MessageName" && a.size() == 2 && isSymbol(a[0]) && isString(a[1])) {
    body += a[0]->text + "::" + a[1]->text;
    return kPrecAtom;
  }
  if (isPatternForm(e)) {
    if (h == "Pattern") {
      body += a[0]->text;
      render(a[1], body);
    } else {
      body += '_';
      if (!a.empty()) body += a[0]->text;
    }
    return kPrecAtom;
  }
  if (h == "Optional" && a.size() == 2 && isPatternForm(a[0])) {
    print(a[0], body, kPrecAtom);
    body += ':';
    print(a[1], body, kPrecOptional + 1);
    return kPrecOptional;
  }
  if (h == "Alternatives" && a.size() >= 2) {
    printJoined(a, body, " | ", kPrecAlternatives + 1);
    return kPrecAlternatives;
  }
  if (h == "StringJoin" && a.size() >= 2) {
    printJoined(a, body, " <> ", kPrecStringJoin + 1);
    return kPrecStringJoin;
  }
  if (h == "Times" && a.size() == 2 && isInteger(a[0]) && a[0]->integer == -1) {
    body += '-';
    print(a[1], body, kPrecMinus + 1);
    return kPrecMinus;
  }
  print(e->head, body, kPrecCall);
  body += '[';
  printJoined(a, body, ", ", 0);
  body += ']';
  return kPrecCall;
}

void print(const Expr &e, std::string &out, int context) {
  std::string body;
  int prec = render(e, body);
  if (prec < context) {
    out += '(';
    out += body;
    out += ')';
  } else {
    out += body;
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
  if (e->kind != Kind::Normal) {
    out += inputForm(e);
    return;
  }
  printFull(e->head, out);
  out += '[';
  for (size_t i = 0; i < e->args.size(); ++i) {
    if (i) out += ", ";
    printFull(e->args[i], out);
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
