// peers/sas/formats.cpp -- writing values under SAS formats: the numeric formats (w.d, BEST, COMMA,
// DOLLAR, PERCENT, E, Z), the date, time and datetime formats (DATE, DATETIME, TIME, MMDDYY, DDMMYY,
// YYMMDD, MONYY, MONNAME, MMYY, YEAR, WEEKDATE), $ ($F) and $CHAR, and the user formats of PROC FORMAT
// found through the session.
//
// Numbers are rounded in decimal, half away from zero, on their 15 significant digits (what a double
// holds reliably), so that 2.675 writes as 2.68 under 4.2 as SAS writes it, not as printf's 2.67.
// A value that does not fit its width falls back as SAS does: fewer decimals, then E notation, then
// asterisks.
#include "sas/formats.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "sas/calendar.h"
#include "sas/session.h"
#include "sas/text.h"

namespace sas {

namespace {

std::string rightAlign(const std::string &s, int width) {
  if (width <= 0 || int(s.size()) >= width) return s;
  return std::string(size_t(width - int(s.size())), ' ') + s;
}

std::string stars(int width) { return std::string(size_t(width > 0 ? width : 1), '*'); }

// A number as decimal digits: |d| = 0.D1D2D3... * 10^exp (digits without trailing zeros; empty
// for zero).
struct Decimal {
  bool neg = false;
  std::string digits;
  int exp = 0;
};

Decimal toDecimal(double d) {
  Decimal r;
  r.neg = d < 0;
  if (d == 0) return r;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(d));  // d.dddddddddddddde[+-]x: 15 digits
  r.digits = std::string(1, buf[0]) + std::string(buf + 2, 14);
  r.exp = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  while (!r.digits.empty() && r.digits.back() == '0') r.digits.pop_back();
  return r;
}

// Rounds to keep digits (half away from zero); keep <= 0 rounds to zero or to one unit of the
// first dropped place.
Decimal roundDigits(Decimal v, int keep) {
  if (int(v.digits.size()) <= keep) return v;
  if (keep < 0) {
    v.digits.clear();
    return v;
  }
  bool up = v.digits[size_t(keep)] >= '5';
  v.digits.resize(size_t(keep));
  if (up) {
    int i = keep - 1;
    while (i >= 0 && v.digits[size_t(i)] == '9') v.digits[size_t(i--)] = '0';
    if (i < 0) {
      v.digits.insert(v.digits.begin(), '1');
      ++v.exp;
    } else {
      ++v.digits[size_t(i)];
    }
  }
  while (!v.digits.empty() && v.digits.back() == '0') v.digits.pop_back();
  return v;
}

// The digit of v at the place 10^p.
char digitAt(const Decimal &v, int p) {
  int i = v.exp - 1 - p;
  return i >= 0 && i < int(v.digits.size()) ? v.digits[size_t(i)] : '0';
}

// Fixed-point text of |d| with the given decimals (no sign), and whether the rounded value is zero.
std::string fixedDigits(double d, int decimals, bool *zero) {
  Decimal v = roundDigits(toDecimal(d), toDecimal(d).exp + decimals);
  if (zero) *zero = v.digits.empty();
  std::string s;
  for (int p = v.exp - 1 > 0 ? v.exp - 1 : 0; p >= 0; --p) s += digitAt(v, p);
  if (decimals > 0) {
    s += '.';
    for (int p = -1; p >= -decimals; --p) s += digitAt(v, p);
  }
  return s;
}

std::string withCommas(const std::string &fixed) {
  size_t dot = fixed.find('.');
  std::string ip = fixed.substr(0, dot), rest = dot == std::string::npos ? "" : fixed.substr(dot);
  std::string out;
  for (size_t i = 0; i < ip.size(); ++i) {
    if (i > 0 && (ip.size() - i) % 3 == 0) out += ',';
    out += ip[i];
  }
  return out + rest;
}

// The significant digits a text shows (leading zeros not counted).
int shownDigits(const std::string &s) {
  int n = 0;
  bool started = false;
  for (char c : s) {
    if (c == 'E') break;
    if (c >= '1' && c <= '9') started = true;
    if (started && c >= '0' && c <= '9') ++n;
  }
  return n;
}

// E notation as BEST writes it: mantissa with up to mant digits after the point (trailing zeros
// dropped), "E", the exponent without a plus sign or leading zeros. When the point leaves room for
// no more than two digits, a mantissa of whole digits that shows more of them is written instead
// (-1257000 in 6 columns is -126E4, not -1.3E6; 12345 in 4 is 12E3, not 1E4).
std::string bestE(double d, int width) {
  std::string pointed;
  for (int p = width; p >= 0 && pointed.empty(); --p) {
    Decimal v = roundDigits(toDecimal(d), p + 1);
    int e = v.exp - 1;
    std::string m(1, v.digits.empty() ? '0' : v.digits[0]);
    if (v.digits.size() > 1) m += "." + v.digits.substr(1);
    std::string out = (d < 0 ? "-" : "") + m + "E" + std::to_string(e);
    if (int(out.size()) <= width) pointed = out;
  }
  int shown = pointed.empty() ? 0 : shownDigits(pointed);
  if (shown > 2) return pointed;
  for (int k = width; k > shown && k >= 2; --k) {
    Decimal v = roundDigits(toDecimal(d), k);
    if (int(v.digits.size()) <= shown) continue;  // no more of the value than the point form shows
    std::string m = v.digits;
    m.resize(size_t(k), '0');
    int e = v.exp - k;
    if (e <= 0) continue;
    std::string out = (d < 0 ? "-" : "") + m + "E" + std::to_string(e);
    if (int(out.size()) <= width) return out;
  }
  return pointed;
}

// Fixed notation with as many decimals as fit width (trailing zeros dropped); empty when the
// integer part does not fit or nothing but zero shows. A value below 1 drops its "0" when allowed.
std::string bestFixed(double d, int width, bool dropZero) {
  Decimal v = toDecimal(d);
  int intDigits = v.exp > 0 ? v.exp : 1;
  int room = width - intDigits - (d < 0 ? 1 : 0);
  if (room < 0) return "";
  int decimals = room >= 2 ? room - 1 : 0;
  if (dropZero && v.exp <= 0) decimals = room;  // "." in place of "0."
  if (decimals > 30) decimals = 30;
  for (; decimals >= 0; --decimals) {
    bool zero = false;
    std::string s = fixedDigits(d, decimals, &zero);
    if (zero) return "";
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    if (dropZero && s.size() > 1 && s[0] == '0' && s[1] == '.') s.erase(0, 1);
    if (d < 0) s = "-" + s;
    if (int(s.size()) <= width) return s;
  }
  return "";
}

// w.d: fixed decimals; when they do not fit, fewer decimals (the leading "0" of a value below 1
// goes first), then BEST's choice, then asterisks.
std::string fixedFormat(double d, int width, int decimals) {
  bool zero = false;
  std::string s = fixedDigits(d, decimals, &zero);
  bool neg = d < 0 && !zero;
  std::string t = (neg ? "-" : "") + s;
  if (int(t.size()) <= width) return rightAlign(t, width);
  if (s.size() > 1 && s[0] == '0' && s[1] == '.') {
    t = (neg ? "-" : "") + s.substr(1);
    if (int(t.size()) <= width) return rightAlign(t, width);
  }
  for (int k = decimals - 1; k >= 0; --k) {
    s = fixedDigits(d, k, &zero);
    t = (d < 0 && !zero ? "-" : "") + s;
    if (int(t.size()) <= width) return rightAlign(t, width);
  }
  return formatBest(d, width);
}

// ---- Dates: SAS dates count days from 1960-01-01 ----

const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Civil date of a day count from 1960-01-01 (proleptic Gregorian); false outside years 1582-20000.
bool civil(int64_t days, int *y, int *m, int *dd) {
  civilDate(days, y, m, dd);
  return *y >= 1582 && *y <= 20000;
}

std::string two(int v) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", v % 100);
  return b;
}

std::string dateText(const std::string &name, int width, double value) {
  int64_t days = int64_t(std::floor(value));
  int y, m, d;
  if (!civil(days, &y, &m, &d) || y > 9999) return stars(width);
  std::string yyyy = std::to_string(y), dd = two(d), mm = two(m), mon = kMonths[m - 1];
  std::string s;
  if (name == "DATE") {
    s = width >= 11 ? dd + "-" + mon + "-" + yyyy : width >= 9 ? dd + mon + yyyy : width >= 7 ? dd + mon + two(y) : dd + mon;
  } else if (name == "WEEKDATE") {
    // The longest form that fits: day and month names in full, then both cut to three letters with
    // a four-digit and then a two-digit year, then the day's name alone.
    static const char *const kDays[] = {"Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday"};
    static const char *const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    std::string day = kDays[((days % 7) + 7) % 7], month = kMonthNames[m - 1], dn = std::to_string(d);
    const std::string forms[] = {day + ", " + month + " " + dn + ", " + yyyy,
                                 day.substr(0, 3) + ", " + month.substr(0, 3) + " " + dn + ", " + yyyy,
                                 day.substr(0, 3) + ", " + month.substr(0, 3) + " " + dn + ", " + two(y), day,
                                 day.substr(0, 3)};
    s = forms[4];
    for (const std::string &f : forms)
      if (int(f.size()) <= width) {
        s = f;
        break;
      }
  } else if (name == "MONYY") {
    s = width >= 7 ? mon + yyyy : mon + two(y);
  } else if (name == "MONNAME") {
    static const char *const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    s = std::string(kMonthNames[m - 1]).substr(0, size_t(width));
  } else if (name == "MMYY") {
    s = mm + "M" + (width >= 7 ? yyyy : two(y));
  } else if (name == "YEAR") {
    s = width >= 4 ? yyyy : two(y);
  } else {  // MMDDYY, DDMMYY, YYMMDD
    // As much as fits: the first part alone (2 to 3 columns), two parts (4, with the separator
    // from 5), all three with a two-digit year (6 and 7, with separators from 8), a four-digit
    // year from 10.
    std::string parts[3] = {mm, dd, two(y)};
    if (name == "DDMMYY") parts[0] = dd, parts[1] = mm;
    if (name == "YYMMDD") parts[0] = two(y), parts[1] = mm, parts[2] = dd;
    if (width >= 10) (name == "YYMMDD" ? parts[0] : parts[2]) = yyyy;
    std::string c = name == "YYMMDD" ? "-" : "/";
    if (width < 4) s = parts[0];
    else if (width < 6) s = parts[0] + (width >= 5 ? c : "") + parts[1];
    else if (width < 8) s = parts[0] + parts[1] + parts[2];
    else s = parts[0] + c + parts[1] + c + parts[2];
  }
  if (int(s.size()) > width) return stars(width);
  return rightAlign(s, width);
}

// hh:mm:ss with the seconds' decimals; hours not padded, and not wrapped at 24.
std::string clockText(double seconds, int width, int decimals) {
  bool neg = seconds < 0;
  double a = std::fabs(seconds);
  double scale = std::pow(10.0, decimals > 0 ? decimals : 0);
  double units = std::floor(a * scale + 0.5);
  double whole = std::floor(units / scale);
  int64_t t = int64_t(whole);
  int64_t h = t / 3600, mi = (t / 60) % 60, se = t % 60;
  std::string s = (neg ? "-" : "") + std::to_string(h);
  if (width >= int(s.size()) + 3) s += ":" + two(int(mi));
  if (width >= int(s.size()) + 3) s += ":" + two(int(se));
  if (decimals > 0 && width >= int(s.size()) + 1 + decimals) {
    char b[48];
    std::snprintf(b, sizeof b, "%0*lld", decimals, (long long)(units - whole * scale));
    s += std::string(".") + b;
  }
  if (int(s.size()) > width) return stars(width);
  return rightAlign(s, width);
}

std::string datetimeText(double value, int width, int decimals) {
  double days = std::floor(value / 86400.0);
  double secs = value - days * 86400.0;
  int y, m, d;
  if (!civil(int64_t(days), &y, &m, &d) || y > 9999) return stars(width);
  // A four-digit year only with a column to spare beyond the whole two-digit form (18 columns
  // write 10NOV12:03:49:19 right-aligned, 19 write 10NOV2012:03:49:19).
  bool longYear = width >= 19 + (decimals > 0 ? decimals + 1 : 0);
  std::string s = two(d) + kMonths[m - 1] + (longYear ? std::to_string(y) : two(y));
  int64_t t = int64_t(secs);
  std::string parts[] = {two(int(t / 3600)), two(int((t / 60) % 60)), two(int(t % 60))};
  for (const std::string &p : parts)
    if (width >= int(s.size()) + 3) s += ":" + p;
  if (decimals > 0 && width >= int(s.size()) + 1 + decimals) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", decimals, secs - double(t));
    s += std::string(b).substr(1);
  }
  if (int(s.size()) > width) return stars(width);
  return rightAlign(s, width);
}

// A value's place in a user format's ranges.
bool inRange(const UserFormatRange &r, const Value &v, bool character) {
  if (r.other) return true;
  if (character) {
    std::string s = trim(v.str), lo = trim(r.lowText), hi = trim(r.highText);
    if (!r.lowInf && (r.lowExcl ? s <= lo : s < lo)) return false;
    if (!r.highInf && (r.highExcl ? s >= hi : s > hi)) return false;
    return true;
  }
  // Missing values match only a range naming that kind of missing value.
  if (v.missing || r.missing) return v.missing && r.missing == v.missing;
  if (!r.lowInf && (r.lowExcl ? v.num <= r.low : v.num < r.low)) return false;
  if (!r.highInf && (r.highExcl ? v.num >= r.high : v.num > r.high)) return false;
  return true;
}

const char *const kNumericFormats[] = {"",       "F",      "BEST",   "COMMA", "DOLLAR", "PERCENT",
                                       "E",      "Z",      "DATE",   "DATETIME", "TIME", "MMDDYY",
                                       "DDMMYY", "YYMMDD", "MONYY",  "MONNAME", "MMYY", "YEAR",
                                       "WEEKDATE"};

}  // namespace

bool parseFormatSpec(const std::string &text, FormatSpec *spec) {
  FormatSpec f;
  size_t i = 0;
  std::string t = upper(trim(text));
  if (i < t.size() && t[i] == '$') {
    f.character = true;
    ++i;
  }
  size_t nameStart = i;
  // The name ends where the trailing width digits start (a format's name never ends in a digit).
  size_t dot = t.find('.', nameStart);
  if (dot == std::string::npos) return false;
  size_t w = dot;
  while (w > nameStart && t[w - 1] >= '0' && t[w - 1] <= '9') --w;
  for (size_t k = nameStart; k < w; ++k)
    if (!isNameChar(t[k])) return false;
  f.name = (f.character ? "$" : "") + t.substr(nameStart, w - nameStart);
  if (w < dot) f.width = std::atoi(t.c_str() + w);
  std::string dec = t.substr(dot + 1);
  if (!dec.empty()) {
    if (dec.find_first_not_of("0123456789") != std::string::npos) return false;
    f.decimals = std::atoi(dec.c_str());
  }
  if (f.width > 32767) return false;
  *spec = f;
  return true;
}

std::string missingText(char kind) {
  if (kind == 0 || kind == '.') return ".";
  return std::string(1, kind);
}

int defaultFormatWidth(const std::string &name) {
  static const struct {
    const char *name;
    int width;
  } kDefaults[] = {{"BEST", 12},  {"F", 12},      {"", 12},      {"COMMA", 6},  {"DOLLAR", 6}, {"PERCENT", 6},
                   {"E", 12},     {"Z", 1},       {"DATE", 7},   {"DATETIME", 16}, {"TIME", 8}, {"MMDDYY", 8},
                   {"DDMMYY", 8}, {"YYMMDD", 8},  {"MONYY", 5},  {"MONNAME", 9}, {"MMYY", 7},
                   {"YEAR", 4},   {"WEEKDATE", 29}};
  for (const auto &d : kDefaults)
    if (name == d.name) return d.width;
  return 0;
}

bool isBuiltinFormat(const std::string &name) {
  if (name == "$" || name == "$F" || name == "$CHAR") return true;
  for (const char *n : kNumericFormats)
    if (name == n) return true;
  return false;
}

bool formatIsKnown(const FormatSpec &spec, const Session *session) {
  if (spec.name.empty() || isBuiltinFormat(spec.name)) return true;
  return session && session->findFormat(spec.name);
}

std::string formatNotFoundText(const FormatSpec &spec) {
  return "The format " + spec.name + " was not found or could not be loaded.";
}

std::string formatBest(double d, int width) {
  if (width < 1) width = 12;
  if (width > 32) width = 32;
  if (std::isnan(d) || std::isinf(d)) return rightAlign(".", width);
  if (d == 0) return rightAlign("0", width);
  Decimal v = toDecimal(d);
  // Candidates in the order preferred: fixed, fixed without the "0" of "0.", E notation; for values
  // below 0.0001, E first. One that shows the value exactly wins; else the one that shows the most
  // significant digits.
  bool small = std::fabs(d) < 1e-4;
  std::vector<std::string> cands = {bestFixed(d, width, false), bestFixed(d, width, true), bestE(d, width)};
  if (small) std::rotate(cands.begin(), cands.begin() + 2, cands.end());
  auto exact = [&](const std::string &c) {
    if (c.empty()) return false;
    Decimal x = toDecimal(std::atof(c.c_str()));
    return x.digits == v.digits && x.exp == v.exp;
  };
  // "0." keeps its 0 unless the fixed text shows no decimals at all.
  if (!cands[small ? 1 : 0].empty() && cands[small ? 1 : 0].find('.') != std::string::npos) cands[small ? 2 : 1].clear();
  std::string best;
  for (const std::string &c : cands)
    if (exact(c)) return rightAlign(c, width);
  for (const std::string &c : cands)
    if (!c.empty() && (best.empty() || shownDigits(c) > shownDigits(best))) best = c;
  if (best.empty()) return stars(width);
  return rightAlign(best, width);
}

std::string formatNumber(double d, const FormatSpec &spec) {
  const std::string &n = spec.name;
  int w = spec.width > 0 ? spec.width : defaultFormatWidth(n);
  int dec = spec.decimals < 0 ? 0 : spec.decimals;
  if (n == "BEST") return formatBest(d, w);
  if (n.empty() || n == "F") return fixedFormat(d, w, dec);
  if (n == "Z") {
    std::string s = fixedFormat(d, w, dec);
    if (s.find_first_of("*E") != std::string::npos) return s;
    bool neg = s.find('-') != std::string::npos;
    std::string body = trim(s);
    if (neg) body.erase(0, 1);
    while (int(body.size()) + (neg ? 1 : 0) < w) body = "0" + body;
    return (neg ? "-" : "") + body;
  }
  if (n == "COMMA" || n == "DOLLAR") {
    bool zero = false;
    std::string digits = fixedDigits(d, dec, &zero);
    std::string sign = d < 0 && !zero ? "-" : "";
    std::string cur = n == "DOLLAR" ? "$" : "";
    std::string s = sign + cur + withCommas(digits);
    if (int(s.size()) <= w) return rightAlign(s, w);
    s = sign + cur + digits;  // no room for the commas
    if (int(s.size()) <= w) return rightAlign(s, w);
    return fixedFormat(d, w, dec);
  }
  if (n == "PERCENT") {
    // Room for the parentheses of a negative value is kept on both sides.
    double p = d * 100;
    if (p < 0) {
      std::string s = trim(fixedFormat(-p, w - 3, dec));
      if (s.find('*') != std::string::npos) return stars(w);
      return "(" + rightAlign(s + "%", w - 2) + ")";
    }
    std::string s = trim(fixedFormat(p, w - 2, dec));
    if (s.find('*') != std::string::npos) return stars(w);
    return rightAlign(s + "%", w - 1) + " ";
  }
  if (n == "E") {
    // A blank (or "-") for the sign, one digit, the point, the decimals, "E", the signed exponent.
    for (int p = spec.decimals >= 0 ? spec.decimals : w - 7; p >= 0; --p) {
      Decimal v = roundDigits(toDecimal(d), p + 1);
      int e = d == 0 ? 0 : v.exp - 1;
      std::string m(1, v.digits.empty() ? '0' : v.digits[0]);
      if (p > 0) {
        std::string frac = v.digits.size() > 1 ? v.digits.substr(1) : "";
        frac.resize(size_t(p), '0');
        m += "." + frac;
      }
      char ex[16];
      std::snprintf(ex, sizeof ex, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
      std::string s = std::string(d < 0 ? "-" : " ") + m + ex;
      if (int(s.size()) <= w) return rightAlign(s, w);
    }
    return stars(w);
  }
  if (n == "DATE" || n == "MMDDYY" || n == "DDMMYY" || n == "YYMMDD" || n == "MONYY" || n == "MONNAME" || n == "MMYY" ||
      n == "YEAR" || n == "WEEKDATE")
    return dateText(n, w, d);
  if (n == "TIME") return clockText(d, w, spec.decimals);
  if (n == "DATETIME") return datetimeText(d, w, spec.decimals);
  return formatBest(d, w);
}

std::string formatValue(const Value &v, bool numeric, const FormatSpec &spec, const Session *session,
                        bool *known) {
  if (known) *known = true;
  bool builtin = spec.name.empty() || isBuiltinFormat(spec.name);
  const UserFormat *uf = !builtin && session ? session->findFormat(spec.name) : nullptr;
  if (uf && uf->character == !numeric) {
    int w = spec.width > 0 ? spec.width : uf->defaultWidth;
    for (const UserFormatRange &r : uf->ranges)
      if (!r.other && inRange(r, v, !numeric)) {
        std::string s = r.label;
        s.resize(size_t(w), ' ');
        return s;
      }
    for (const UserFormatRange &r : uf->ranges)
      if (r.other) {
        std::string s = r.label;
        s.resize(size_t(w), ' ');
        return s;
      }
    // A value no range takes is written as it would be without the format.
    if (!numeric) {
      std::string s = v.str;
      s.resize(size_t(w), ' ');
      return s;
    }
    if (v.missing) return rightAlign(missingText(v.missing), w);
    return formatBest(v.num, w);
  }
  if (!builtin && known) *known = false;
  if (!numeric) {
    // $w. and $CHARw.: the value, cut or padded to the width.
    std::string s = v.str;
    if (spec.width > 0) s.resize(size_t(spec.width), ' ');
    if (known && builtin && !spec.character && !spec.name.empty()) *known = false;
    return s;
  }
  FormatSpec f = spec;
  if (!builtin || spec.character) f = FormatSpec{"BEST", false, spec.width, -1};
  int w = f.width > 0 ? f.width : defaultFormatWidth(f.name);
  if (v.missing) return rightAlign(missingText(v.missing), w);
  return formatNumber(v.num, f);
}

}  // namespace sas
