// peers/sas/dataExprFunctions.cpp -- the DATA step's functions: their table (names, argument
// counts, result types) and what each computes, with the dates and informats they need.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "sas/dataStep.h"
#include "sas/formats.h"
#include "sas/program.h"
#include "sas/text.h"

namespace sas {

namespace {

const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

std::string ltrim(const std::string &s) {
  size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// The days of month m (1 to 12) in year y.
int daysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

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

}  // namespace

const FunctionDef *findFunction(const std::string &name) {
  for (const FunctionDef &f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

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
  if (d < 1 || d > daysInMonth(y, m)) return false;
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
    if (m < 1 || m > 12 || dd < 1 || dd > daysInMonth(y, m)) return false;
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
                    spec.decimals, &d))
      return invalid();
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
    if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return invalid();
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
