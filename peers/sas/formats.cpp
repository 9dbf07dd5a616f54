// peers/sas/formats.cpp -- writing values under SAS formats: the numeric formats (w.d, BEST, COMMA,
// DOLLAR, PERCENT, E, Z), the date, time and datetime formats (DATE, DATETIME, TIME, MMDDYY, DDMMYY,
// YYMMDD, MONYY, MONNAME, MMYY, YEAR, WEEKDATE), $ ($F) and $CHAR, and the user formats of PROC FORMAT
// found through the session.
//
// Numbers are rounded in decimal, half away from zero, on their 15 significant digits (what a double
// holds reliably), so that 2.675 writes as 2.68 under 4.2 as SAS writes it, not as printf's 2.67.
// A value that does not fit its width falls back as SAS does: fewer decimals, then E notation, then
// asterisks.
//
// Every writer appends to a string the caller keeps and works on fixed arrays of digits: the import
// writes millions of texts through ValueFormatter, which decides the format's writer once per column,
// so that a value costs no allocation once the caller's buffer has grown.
#include "sas/formats.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "sas/calendar.h"
#include "sas/session.h"
#include "sas/text.h"

namespace sas {

namespace {

// Right-aligns what out holds from start to the width (nothing when it is as wide or wider).
void alignFrom(std::string &out, size_t start, int width) {
  size_t n = out.size() - start;
  if (width > 0 && n < size_t(width)) out.insert(start, size_t(width) - n, ' ');
}

void appendStars(std::string &out, int width) { out.append(size_t(width > 0 ? width : 1), '*'); }

// The text appended since start, right-aligned to width, or asterisks when it is wider.
void fitFrom(std::string &out, size_t start, int width) {
  if (int(out.size() - start) > width) {
    out.resize(start);
    appendStars(out, width);
    return;
  }
  alignFrom(out, start, width);
}

// Appends text right-aligned to width, or asterisks when it is wider.
void appendFitted(std::string &out, const char *text, size_t n, int width) {
  if (int(n) > width) {
    appendStars(out, width);
    return;
  }
  out.append(size_t(width) - n, ' ');
  out.append(text, n);
}

// Decimal digits of v (v >= 0) into p, at least minDigits of them (zeros in front); their count.
int putUnsigned(char *p, unsigned long long v, int minDigits) {
  char tmp[24];
  int n = 0;
  do {
    tmp[n++] = char('0' + v % 10);
    v /= 10;
  } while (v);
  while (n < minDigits) tmp[n++] = '0';
  for (int i = 0; i < n; ++i) p[i] = tmp[n - 1 - i];
  return n;
}

// std::to_string's text of v into p; its length.
int putInteger(char *p, long long v) {
  if (v < 0) {
    p[0] = '-';
    return 1 + putUnsigned(p + 1, 0ULL - (unsigned long long)v, 1);
  }
  return putUnsigned(p, (unsigned long long)v, 1);
}

// "%02d" of v % 100 into p; its length (3 for a negative v).
int putTwo(char *p, int v) {
  int r = v % 100;
  if (r >= 0) {
    p[0] = char('0' + r / 10);
    p[1] = char('0' + r % 10);
    return 2;
  }
  char b[16];
  int n = std::snprintf(b, sizeof b, "%02d", r);
  std::memcpy(p, b, size_t(n));
  return n;
}

// A number as decimal digits: |d| = 0.D1D2D3... * 10^exp (n digits without trailing zeros; n is 0
// for zero).
struct Decimal {
  bool neg = false;
  int n = 0;
  int exp = 0;
  char d[24];
};

void stripZeros(Decimal *v) {
  while (v->n > 0 && v->d[v->n - 1] == '0') --v->n;
}

// The digits of the scientific text "D[.DDD]e[+-]X" into v; false when they are more than 15.
bool fromScientific(const char *p, const char *end, Decimal *v) {
  int n = 0;
  const char *q = p;
  for (; q < end && *q != 'e'; ++q) {
    if (*q == '.') continue;
    if (n == 15) return false;
    v->d[n++] = *q;
  }
  if (q == end) return false;
  int e = 0;
  bool eneg = q + 1 < end && q[1] == '-';
  for (const char *r = q + 2; r < end; ++r) e = e * 10 + (*r - '0');
  v->n = n;
  v->exp = (eneg ? -e : e) + 1;
  stripZeros(v);
  return true;
}

// The 15 significant digits of d, rounded to nearest as "%.14e" writes them (std::to_chars at that
// precision gives the same digits, without the C library's formatting machinery). A number that
// becomes a whole number of at most 15 digits when multiplied by 10^k is taken from that whole
// number: the product is off from the exact one by at most half a unit of its last binary place,
// well below half a unit of the 15th decimal place, so no other 15-digit number is nearer to d.
Decimal toDecimal(double d) {
  static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  Decimal r;
  r.neg = d < 0;
  if (d == 0) return r;
  double a = std::fabs(d);
  if (a >= 1e-7 && a < 1e15) {
    for (int k = 0; k < 10; ++k) {
      double x = a * kPow10[k];
      if (x >= 1e15) break;
      if (x != std::floor(x)) continue;
      char tmp[24];
      int n = putUnsigned(tmp, (unsigned long long)x, 1);
      std::memcpy(r.d, tmp, size_t(n));
      r.n = n;
      r.exp = n - k;
      stripZeros(&r);
      return r;
    }
  }
  char buf[64];
  std::to_chars_result t = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
  if (t.ec != std::errc() || !fromScientific(buf, t.ptr, &r)) {
    r.n = 0;  // not a finite number: callers write those before they get here
    r.exp = 0;
  }
  return r;
}

// Rounds to keep digits (half away from zero); keep <= 0 rounds to zero or to one unit of the
// first dropped place.
Decimal roundDigits(Decimal v, int keep) {
  if (v.n <= keep) return v;
  if (keep < 0) {
    v.n = 0;
    return v;
  }
  bool up = v.d[keep] >= '5';
  v.n = keep;
  if (up) {
    int i = keep - 1;
    while (i >= 0 && v.d[i] == '9') v.d[i--] = '0';
    if (i < 0) {
      std::memmove(v.d + 1, v.d, size_t(keep));
      v.d[0] = '1';
      ++v.n;
      ++v.exp;
    } else {
      ++v.d[i];
    }
  }
  stripZeros(&v);
  return v;
}

bool sameDecimal(const Decimal &a, const Decimal &b) {
  return a.n == b.n && a.exp == b.exp && std::memcmp(a.d, b.d, size_t(a.n)) == 0;
}

// The digit of v at the place 10^p.
char digitAt(const Decimal &v, int p) {
  int i = v.exp - 1 - p;
  return i >= 0 && i < v.n ? v.d[i] : '0';
}

// The length of the fixed-point text of a rounded r with the given decimals (no sign).
int fixedLength(const Decimal &r, int decimals) { return (r.exp > 1 ? r.exp : 1) + (decimals > 0 ? decimals + 1 : 0); }

// Appends the fixed-point text of a rounded r: every integer digit ("0" at least), the point and
// the decimals.
void appendFixed(std::string &out, const Decimal &r, int decimals) {
  for (int p = r.exp - 1 > 0 ? r.exp - 1 : 0; p >= 0; --p) out.push_back(digitAt(r, p));
  if (decimals > 0) {
    out.push_back('.');
    for (int p = -1; p >= -decimals; --p) out.push_back(digitAt(r, p));
  }
}

// The same into p, which has room for fixedLength(r, decimals) bytes; the length.
int putFixed(char *p, const Decimal &r, int decimals) {
  int n = 0;
  for (int q = r.exp - 1 > 0 ? r.exp - 1 : 0; q >= 0; --q) p[n++] = digitAt(r, q);
  if (decimals > 0) {
    p[n++] = '.';
    for (int q = -1; q >= -decimals; --q) p[n++] = digitAt(r, q);
  }
  return n;
}

// The significant digits a text shows (leading zeros not counted).
int shownDigits(const char *s, int n) {
  int count = 0;
  bool started = false;
  for (int i = 0; i < n; ++i) {
    char c = s[i];
    if (c == 'E') break;
    if (c >= '1' && c <= '9') started = true;
    if (started && c >= '0' && c <= '9') ++count;
  }
  return count;
}

// One of BEST's candidate texts (at most 32 columns) and the value it shows.
struct Candidate {
  char s[96];
  int n = 0;  // 0: no candidate
  Decimal shows;
  void set(const char *p, int len, const Decimal &r) {
    std::memcpy(s, p, size_t(len));
    n = len;
    shows = r;
  }
};

// E notation as BEST writes it: mantissa with up to mant digits after the point (trailing zeros
// dropped), "E", the exponent without a plus sign or leading zeros. When the point leaves room for
// no more than two digits, a mantissa of whole digits that shows more of them is written instead
// (-1257000 in 6 columns is -126E4, not -1.3E6; 12345 in 4 is 12E3, not 1E4).
void bestE(double d, const Decimal &v0, int width, Candidate *out) {
  out->n = 0;
  bool neg = d < 0;
  char buf[96];
  for (int p = width; p >= 0 && !out->n; --p) {
    Decimal v = roundDigits(v0, p + 1);
    char ex[24];
    int exLen = putInteger(ex, v.exp - 1);
    int len = (neg ? 1 : 0) + 1 + (v.n > 1 ? v.n : 0) + 1 + exLen;
    if (len > width) continue;
    int k = 0;
    if (neg) buf[k++] = '-';
    buf[k++] = v.n ? v.d[0] : '0';
    if (v.n > 1) {
      buf[k++] = '.';
      std::memcpy(buf + k, v.d + 1, size_t(v.n - 1));
      k += v.n - 1;
    }
    buf[k++] = 'E';
    std::memcpy(buf + k, ex, size_t(exLen));
    k += exLen;
    out->set(buf, k, v);
  }
  int shown = out->n ? shownDigits(out->s, out->n) : 0;
  if (shown > 2) return;
  for (int k = width; k > shown && k >= 2; --k) {
    Decimal v = roundDigits(v0, k);
    if (v.n <= shown) continue;  // no more of the value than the point form shows
    int e = v.exp - k;
    if (e <= 0) continue;
    char ex[24];
    int exLen = putInteger(ex, e);
    int len = (neg ? 1 : 0) + k + 1 + exLen;
    if (len > width) continue;
    int at = 0;
    if (neg) buf[at++] = '-';
    for (int i = 0; i < k; ++i) buf[at++] = i < v.n ? v.d[i] : '0';
    buf[at++] = 'E';
    std::memcpy(buf + at, ex, size_t(exLen));
    at += exLen;
    out->set(buf, at, v);
    return;
  }
}

// Fixed notation with as many decimals as fit width (trailing zeros dropped); none when the
// integer part does not fit or nothing but zero shows. A value below 1 drops its "0" when allowed.
void bestFixed(double d, const Decimal &v, int width, bool dropZero, Candidate *out) {
  out->n = 0;
  int intDigits = v.exp > 0 ? v.exp : 1;
  int room = width - intDigits - (d < 0 ? 1 : 0);
  if (room < 0) return;
  int decimals = room >= 2 ? room - 1 : 0;
  if (dropZero && v.exp <= 0) decimals = room;  // "." in place of "0."
  if (decimals > 30) decimals = 30;
  char buf[96];
  for (; decimals >= 0; --decimals) {
    Decimal r = roundDigits(v, v.exp + decimals);
    if (r.n == 0) return;
    char *s = buf + 1;
    int n = putFixed(s, r, decimals);
    if (decimals > 0) {
      while (s[n - 1] == '0') --n;
      if (s[n - 1] == '.') --n;
    }
    if (dropZero && n > 1 && s[0] == '0' && s[1] == '.') ++s, --n;
    if (d < 0) *--s = '-', ++n;
    if (n <= width) {
      out->set(s, n, r);
      return;
    }
  }
}

// Whether a candidate shows d exactly: its text read back has d's 15 digits. Read back, a text of
// at most 15 digits gives those digits again wherever doubles are normal; outside that the text is
// read.
bool showsExactly(const Candidate &c, double d, const Decimal &v) {
  if (!c.n) return false;
  double a = std::fabs(d);
  if (a > 1e-290 && a < 1e290) return sameDecimal(c.shows, v);
  std::string text(c.s, size_t(c.n));
  Decimal x = toDecimal(std::atof(text.c_str()));
  return x.n == v.n && x.exp == v.exp && std::memcmp(x.d, v.d, size_t(v.n)) == 0;
}

void appendBest(std::string &out, double d, int width) {
  if (width < 1) width = 12;
  if (width > 32) width = 32;
  size_t start = out.size();
  if (std::isnan(d) || std::isinf(d)) {
    out.push_back('.');
    alignFrom(out, start, width);
    return;
  }
  if (d == 0) {
    out.push_back('0');
    alignFrom(out, start, width);
    return;
  }
  Decimal v = toDecimal(d);
  // Candidates in the order preferred: fixed, fixed without the "0" of "0.", E notation; for values
  // below 0.0001, E first. One that shows the value exactly wins; else the one that shows the most
  // significant digits.
  Candidate fixed, dropped, e;
  bestFixed(d, v, width, false, &fixed);
  bestFixed(d, v, width, true, &dropped);
  bestE(d, v, width, &e);
  bool small = std::fabs(d) < 1e-4;
  const Candidate *cands[3] = {&fixed, &dropped, &e};
  if (small) cands[0] = &e, cands[1] = &fixed, cands[2] = &dropped;
  // "0." keeps its 0 unless the fixed text shows no decimals at all.
  if (fixed.n && std::memchr(fixed.s, '.', size_t(fixed.n))) dropped.n = 0;
  for (const Candidate *c : cands)
    if (showsExactly(*c, d, v)) {
      out.append(c->s, size_t(c->n));
      alignFrom(out, start, width);
      return;
    }
  const Candidate *best = nullptr;
  int bestShown = 0;
  for (const Candidate *c : cands) {
    if (!c->n) continue;
    int shown = shownDigits(c->s, c->n);
    if (!best || shown > bestShown) best = c, bestShown = shown;
  }
  if (!best) {
    appendStars(out, width);
    return;
  }
  out.append(best->s, size_t(best->n));
  alignFrom(out, start, width);
}

// w.d: fixed decimals; when they do not fit, fewer decimals (the leading "0" of a value below 1
// goes first), then BEST's choice, then asterisks.
void appendFixedFormat(std::string &out, double d, const Decimal &v, int width, int decimals) {
  size_t start = out.size();
  Decimal r = roundDigits(v, v.exp + decimals);
  bool neg = d < 0 && r.n != 0;
  int len = (neg ? 1 : 0) + fixedLength(r, decimals);
  if (len <= width) {
    if (neg) out.push_back('-');
    appendFixed(out, r, decimals);
    alignFrom(out, start, width);
    return;
  }
  // The text starts "0." when the rounded value is below 1 and has decimals.
  if (r.exp <= 0 && decimals > 0 && len - 1 <= width) {
    if (neg) out.push_back('-');
    appendFixed(out, r, decimals);
    out.erase(start + (neg ? 1 : 0), 1);
    alignFrom(out, start, width);
    return;
  }
  for (int k = decimals - 1; k >= 0; --k) {
    r = roundDigits(v, v.exp + k);
    neg = d < 0 && r.n != 0;
    if ((neg ? 1 : 0) + fixedLength(r, k) <= width) {
      if (neg) out.push_back('-');
      appendFixed(out, r, k);
      alignFrom(out, start, width);
      return;
    }
  }
  appendBest(out, d, width);
}

// Removes blanks, tabs, CR and LF at both ends of what out holds from start.
void trimFrom(std::string &out, size_t start) {
  size_t e = out.size();
  while (e > start && isBlank(out[e - 1])) --e;
  out.resize(e);
  size_t b = start;
  while (b < e && isBlank(out[b])) ++b;
  out.erase(start, b - start);
}

// ---- Dates: SAS dates count days from 1960-01-01 ----

const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char *const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// Civil date of a day count from 1960-01-01 (proleptic Gregorian); false outside years 1582-20000.
bool civil(int64_t days, int *y, int *m, int *dd) {
  civilDate(days, y, m, dd);
  return *y >= 1582 && *y <= 20000;
}

// The built-in formats, decided once from the name.
enum class Kind {
  best, fixed, z, comma, dollar, percent, e,
  date, weekdate, monyy, monname, mmyy, year, mmddyy, ddmmyy, yymmdd, time, datetime
};

struct KindName {
  const char *name;
  Kind kind;
  int width;  // the default width
};

const KindName kKinds[] = {{"", Kind::fixed, 12},          {"F", Kind::fixed, 12},       {"BEST", Kind::best, 12},
                           {"COMMA", Kind::comma, 6},      {"DOLLAR", Kind::dollar, 6},  {"PERCENT", Kind::percent, 6},
                           {"E", Kind::e, 12},             {"Z", Kind::z, 1},            {"DATE", Kind::date, 7},
                           {"DATETIME", Kind::datetime, 16}, {"TIME", Kind::time, 8},    {"MMDDYY", Kind::mmddyy, 8},
                           {"DDMMYY", Kind::ddmmyy, 8},    {"YYMMDD", Kind::yymmdd, 8},  {"MONYY", Kind::monyy, 5},
                           {"MONNAME", Kind::monname, 9},  {"MMYY", Kind::mmyy, 7},      {"YEAR", Kind::year, 4},
                           {"WEEKDATE", Kind::weekdate, 29}};

const KindName *findKind(const std::string &name) {
  for (const KindName &k : kKinds)
    if (name == k.name) return &k;
  return nullptr;
}

void appendDate(std::string &out, Kind kind, int width, double value) {
  int64_t days = int64_t(std::floor(value));
  int y, m, d;
  if (!civil(days, &y, &m, &d) || y > 9999) {
    appendStars(out, width);
    return;
  }
  char yyyy[8], dd[4], mm[4], yy[4];
  int ny = putInteger(yyyy, y), nd = putTwo(dd, d), nm = putTwo(mm, m), n2 = putTwo(yy, y);
  const char *mon = kMonths[m - 1];
  char s[64];
  int n = 0;
  auto put = [&](const char *p, int k) {
    std::memcpy(s + n, p, size_t(k));
    n += k;
  };
  switch (kind) {
    case Kind::date:
      put(dd, nd);
      if (width >= 11) {
        put("-", 1), put(mon, 3), put("-", 1), put(yyyy, ny);
      } else {
        put(mon, 3);
        if (width >= 9) put(yyyy, ny);
        else if (width >= 7) put(yy, n2);
      }
      break;
    case Kind::weekdate: {
      // The longest form that fits: day and month names in full, then both cut to three letters
      // with a four-digit and then a two-digit year, then the day's name alone.
      static const char *const kDays[] = {"Friday", "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday"};
      std::string day = kDays[((days % 7) + 7) % 7], month = kMonthNames[m - 1], dn = std::to_string(d);
      std::string y4(yyyy, size_t(ny)), y2(yy, size_t(n2));
      const std::string forms[] = {day + ", " + month + " " + dn + ", " + y4,
                                   day.substr(0, 3) + ", " + month.substr(0, 3) + " " + dn + ", " + y4,
                                   day.substr(0, 3) + ", " + month.substr(0, 3) + " " + dn + ", " + y2, day,
                                   day.substr(0, 3)};
      const std::string *f = &forms[4];
      for (const std::string &g : forms)
        if (int(g.size()) <= width) {
          f = &g;
          break;
        }
      appendFitted(out, f->data(), f->size(), width);
      return;
    }
    case Kind::monyy:
      put(mon, 3);
      if (width >= 7) put(yyyy, ny);
      else put(yy, n2);
      break;
    case Kind::monname: {
      const char *name = kMonthNames[m - 1];
      size_t len = std::strlen(name);
      if (width >= 0 && size_t(width) < len) len = size_t(width);
      put(name, int(len));
      break;
    }
    case Kind::mmyy:
      put(mm, nm), put("M", 1);
      if (width >= 7) put(yyyy, ny);
      else put(yy, n2);
      break;
    case Kind::year:
      if (width >= 4) put(yyyy, ny);
      else put(yy, n2);
      break;
    default: {  // MMDDYY, DDMMYY, YYMMDD
      // As much as fits: the first part alone (2 to 3 columns), two parts (4, with the separator
      // from 5), all three with a two-digit year (6 and 7, with separators from 8), a four-digit
      // year from 10.
      struct Part {
        const char *p;
        int n;
      } parts[3] = {{mm, nm}, {dd, nd}, {yy, n2}};
      if (kind == Kind::ddmmyy) parts[0] = {dd, nd}, parts[1] = {mm, nm};
      if (kind == Kind::yymmdd) parts[0] = {yy, n2}, parts[1] = {mm, nm}, parts[2] = {dd, nd};
      if (width >= 10) (kind == Kind::yymmdd ? parts[0] : parts[2]) = {yyyy, ny};
      const char *c = kind == Kind::yymmdd ? "-" : "/";
      if (width < 4) {
        put(parts[0].p, parts[0].n);
      } else if (width < 6) {
        put(parts[0].p, parts[0].n);
        if (width >= 5) put(c, 1);
        put(parts[1].p, parts[1].n);
      } else if (width < 8) {
        put(parts[0].p, parts[0].n), put(parts[1].p, parts[1].n), put(parts[2].p, parts[2].n);
      } else {
        put(parts[0].p, parts[0].n), put(c, 1), put(parts[1].p, parts[1].n), put(c, 1), put(parts[2].p, parts[2].n);
      }
    }
  }
  appendFitted(out, s, size_t(n), width);
}

// hh:mm:ss with the seconds' decimals; hours not padded, and not wrapped at 24.
void appendClock(std::string &out, double seconds, int width, int decimals) {
  bool neg = seconds < 0;
  double a = std::fabs(seconds);
  double scale = std::pow(10.0, decimals > 0 ? decimals : 0);
  double units = std::floor(a * scale + 0.5);
  double whole = std::floor(units / scale);
  int64_t t = int64_t(whole);
  int64_t h = t / 3600, mi = (t / 60) % 60, se = t % 60;
  size_t start = out.size();
  char b[48];
  int n = 0;
  if (neg) b[n++] = '-';
  n += putInteger(b + n, h);
  if (width >= n + 3) b[n++] = ':', n += putTwo(b + n, int(mi));
  if (width >= n + 3) b[n++] = ':', n += putTwo(b + n, int(se));
  out.append(b, size_t(n));
  if (decimals > 0 && width >= n + 1 + decimals) {
    std::snprintf(b, sizeof b, "%0*lld", decimals, (long long)(units - whole * scale));
    out.push_back('.');
    out.append(b);
  }
  fitFrom(out, start, width);
}

void appendDatetime(std::string &out, double value, int width, int decimals) {
  double days = std::floor(value / 86400.0);
  double secs = value - days * 86400.0;
  int y, m, d;
  if (!civil(int64_t(days), &y, &m, &d) || y > 9999) {
    appendStars(out, width);
    return;
  }
  // A four-digit year only with a column to spare beyond the whole two-digit form (18 columns
  // write 10NOV12:03:49:19 right-aligned, 19 write 10NOV2012:03:49:19).
  bool longYear = width >= 19 + (decimals > 0 ? decimals + 1 : 0);
  char s[64];
  int n = putTwo(s, d);
  std::memcpy(s + n, kMonths[m - 1], 3);
  n += 3;
  n += longYear ? putInteger(s + n, y) : putTwo(s + n, y);
  int64_t t = int64_t(secs);
  int parts[] = {int(t / 3600), int((t / 60) % 60), int(t % 60)};
  for (int p : parts) {
    char two[8];
    int k = putTwo(two, p);
    if (width >= n + 3) {
      s[n++] = ':';
      std::memcpy(s + n, two, size_t(k));
      n += k;
    }
  }
  size_t start = out.size();
  out.append(s, size_t(n));
  if (decimals > 0 && width >= n + 1 + decimals) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", decimals, secs - double(t));
    out.append(b + (b[0] ? 1 : 0));
  }
  fitFrom(out, start, width);
}

// The built-in numeric format of kind at width w (never 0) with decimals dec (-1: not given).
void appendNumber(std::string &out, double d, Kind kind, int w, int decimals) {
  int dec = decimals < 0 ? 0 : decimals;
  if (kind == Kind::best) {
    appendBest(out, d, w);
    return;
  }
  size_t start = out.size();
  if (!std::isfinite(d)) {  // no format writes these digits: the text BEST gives them
    out.push_back('.');
    alignFrom(out, start, w);
    return;
  }
  switch (kind) {
    case Kind::fixed:
      appendFixedFormat(out, d, toDecimal(d), w, dec);
      return;
    case Kind::z: {
      appendFixedFormat(out, d, toDecimal(d), w, dec);
      std::string s = out.substr(start);
      if (s.find_first_of("*E") != std::string::npos) return;
      bool neg = s.find('-') != std::string::npos;
      std::string body = trim(s);
      if (neg) body.erase(0, 1);
      out.resize(start);
      if (neg) out.push_back('-');
      int zeros = w - int(body.size()) - (neg ? 1 : 0);
      if (zeros > 0) out.append(size_t(zeros), '0');
      out += body;
      return;
    }
    case Kind::comma:
    case Kind::dollar: {
      Decimal v = toDecimal(d);
      Decimal r = roundDigits(v, v.exp + dec);
      bool neg = d < 0 && r.n != 0;
      int head = (neg ? 1 : 0) + (kind == Kind::dollar ? 1 : 0);
      int intDigits = r.exp > 1 ? r.exp : 1;
      int plain = head + fixedLength(r, dec);
      int commas = (intDigits - 1) / 3;
      if (plain + commas <= w || plain <= w) {
        if (neg) out.push_back('-');
        if (kind == Kind::dollar) out.push_back('$');
        size_t at = out.size();
        appendFixed(out, r, dec);
        if (plain + commas <= w)
          for (int i = intDigits - 3; i > 0; i -= 3) out.insert(at + size_t(i), 1, ',');
        alignFrom(out, start, w);
        return;
      }
      appendFixedFormat(out, d, v, w, dec);
      return;
    }
    case Kind::percent: {
      // Room for the parentheses of a negative value is kept on both sides.
      double p = d * 100;
      bool neg = p < 0;
      double a = neg ? -p : p;
      appendFixedFormat(out, a, toDecimal(a), w - (neg ? 3 : 2), dec);
      trimFrom(out, start);
      if (out.find('*', start) != std::string::npos) {
        out.resize(start);
        appendStars(out, w);
        return;
      }
      out.push_back('%');
      alignFrom(out, start, w - (neg ? 2 : 1));
      if (neg) {
        out.insert(start, 1, '(');
        out.push_back(')');
      } else {
        out.push_back(' ');
      }
      return;
    }
    case Kind::e: {
      // A blank (or "-") for the sign, one digit, the point, the decimals, "E", the signed exponent.
      Decimal v0 = toDecimal(d);
      for (int p = decimals >= 0 ? decimals : w - 7; p >= 0; --p) {
        Decimal v = roundDigits(v0, p + 1);
        int e = d == 0 ? 0 : v.exp - 1;
        char ex[24];
        ex[0] = 'E';
        ex[1] = e < 0 ? '-' : '+';
        int exLen = 2 + putUnsigned(ex + 2, (unsigned long long)std::abs(e), 2);
        int len = 2 + (p > 0 ? p + 1 : 0) + exLen;
        if (len > w) continue;
        out.push_back(d < 0 ? '-' : ' ');
        out.push_back(v.n ? v.d[0] : '0');
        if (p > 0) {
          out.push_back('.');
          for (int i = 1; i <= p; ++i) out.push_back(i < v.n ? v.d[i] : '0');
        }
        out.append(ex, size_t(exLen));
        alignFrom(out, start, w);
        return;
      }
      appendStars(out, w);
      return;
    }
    case Kind::time:
      appendClock(out, d, w, decimals);
      return;
    case Kind::datetime:
      appendDatetime(out, d, w, decimals);
      return;
    default:
      appendDate(out, kind, w, d);
      return;
  }
}

// A value's place in a user format's ranges.
bool inRange(const UserFormatRange &r, const Value &v) {
  if (r.other) return true;
  // Missing values match only a range naming that kind of missing value.
  if (v.missing || r.missing) return v.missing && r.missing == v.missing;
  if (!r.lowInf && (r.lowExcl ? v.num <= r.low : v.num < r.low)) return false;
  if (!r.highInf && (r.highExcl ? v.num >= r.high : v.num > r.high)) return false;
  return true;
}

std::string_view trimmedView(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return std::string_view(s.data() + b, e - b);
}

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
  const KindName *k = findKind(name);
  return k ? k->width : 0;
}

bool isBuiltinFormat(const std::string &name) {
  return name == "$" || name == "$F" || name == "$CHAR" || findKind(name) != nullptr;
}

bool formatIsKnown(const FormatSpec &spec, const Session *session) {
  if (spec.name.empty() || isBuiltinFormat(spec.name)) return true;
  return session && session->findFormat(spec.name);
}

std::string formatNotFoundText(const FormatSpec &spec) {
  return "The format " + spec.name + " was not found or could not be loaded.";
}

std::string formatBest(double d, int width) {
  std::string out;
  appendBest(out, d, width);
  return out;
}

std::string formatNumber(double d, const FormatSpec &spec) {
  const KindName *k = findKind(spec.name);
  int w = spec.width > 0 ? spec.width : defaultFormatWidth(spec.name);
  std::string out;
  // A name no writer has is written as BEST.
  appendNumber(out, d, k ? k->kind : Kind::best, w, spec.decimals);
  return out;
}

ValueFormatter::ValueFormatter(const FormatSpec &spec, bool numeric, const Session *session) {
  numeric_ = numeric;
  bool builtin = spec.name.empty() || isBuiltinFormat(spec.name);
  const UserFormat *uf = !builtin && session ? session->findFormat(spec.name) : nullptr;
  if (uf && uf->character == !numeric) {
    mode_ = Mode::user;
    user_ = uf;
    width_ = spec.width > 0 ? spec.width : uf->defaultWidth;
    if (!numeric)
      for (const UserFormatRange &r : uf->ranges) {
        std::string_view lo = trimmedView(r.lowText), hi = trimmedView(r.highText);
        bounds_.push_back({std::string(lo), std::string(hi)});
      }
    return;
  }
  if (!builtin) known_ = false;
  if (!numeric) {
    // $w. and $CHARw.: the value, cut or padded to the width.
    mode_ = Mode::text;
    width_ = spec.width;
    if (builtin && !spec.character && !spec.name.empty()) known_ = false;
    return;
  }
  mode_ = Mode::number;
  // A character or unknown format writes a number as BEST of its width.
  bool best = !builtin || spec.character;
  const KindName *k = best ? nullptr : findKind(spec.name);
  kind_ = k ? int(k->kind) : int(Kind::best);
  std::string name = best ? std::string("BEST") : spec.name;
  width_ = spec.width > 0 ? spec.width : defaultFormatWidth(name);
  decimals_ = best ? -1 : spec.decimals;
}

void ValueFormatter::format(const Value &v, std::string *out) const {
  out->clear();
  switch (mode_) {
    case Mode::user: {
      const UserFormatRange *hit = nullptr;
      std::string_view s = numeric_ ? std::string_view() : trimmedView(v.str);
      const std::vector<UserFormatRange> &ranges = user_->ranges;
      for (size_t i = 0; i < ranges.size() && !hit; ++i) {
        const UserFormatRange &r = ranges[i];
        if (r.other) continue;
        if (numeric_) {
          if (inRange(r, v)) hit = &r;
          continue;
        }
        const std::string &lo = bounds_[i].low, &hi = bounds_[i].high;
        if (!r.lowInf && (r.lowExcl ? s <= lo : s < lo)) continue;
        if (!r.highInf && (r.highExcl ? s >= hi : s > hi)) continue;
        hit = &r;
      }
      for (size_t i = 0; i < ranges.size() && !hit; ++i)
        if (ranges[i].other) hit = &ranges[i];
      if (hit) {
        out->assign(hit->label, 0, size_t(width_));
        out->resize(size_t(width_), ' ');
        return;
      }
      // A value no range takes is written as it would be without the format.
      if (!numeric_) {
        out->assign(v.str, 0, size_t(width_));
        out->resize(size_t(width_), ' ');
        return;
      }
      if (v.missing) {
        *out = missingText(v.missing);
        alignFrom(*out, 0, width_);
        return;
      }
      appendBest(*out, v.num, width_);
      return;
    }
    case Mode::text:
      *out = v.str;
      if (width_ > 0) out->resize(size_t(width_), ' ');
      return;
    case Mode::number:
      if (v.missing) {
        out->push_back(v.missing == '.' ? '.' : v.missing);
        alignFrom(*out, 0, width_);
        return;
      }
      appendNumber(*out, v.num, Kind(kind_), width_, decimals_);
      return;
  }
}

std::string formatValue(const Value &v, bool numeric, const FormatSpec &spec, const Session *session,
                        bool *known) {
  ValueFormatter f(spec, numeric, session);
  if (known) *known = f.known();
  std::string out;
  f.format(v, &out);
  return out;
}

}  // namespace sas
