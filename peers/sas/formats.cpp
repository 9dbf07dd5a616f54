// peers/sas/formats.cpp -- writing values under SAS formats.
#include "sas/formats.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "sas/session.h"
#include "sas/text.h"

namespace sas {

namespace {

std::string rightAlign(const std::string &s, int width) {
  if (width <= 0 || int(s.size()) >= width) return s;
  return std::string(size_t(width - int(s.size())), ' ') + s;
}

// Fixed-point text with the given decimals; empty when it would be longer than width.
std::string fixedText(double d, int decimals, int width) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, d);
  std::string s = buf;
  if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos)) s.erase(0, 1);
  if (int(s.size()) > width) return "";
  return s;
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
  // The name ends where the trailing width digits start.
  size_t dot = t.find('.', nameStart);
  if (dot == std::string::npos) return false;
  size_t w = dot;
  while (w > nameStart && t[w - 1] >= '0' && t[w - 1] <= '9') --w;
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

std::string formatBest(double d, int width) {
  if (width < 1) width = 12;
  if (width > 32) width = 32;
  if (std::isnan(d) || std::isinf(d)) return rightAlign(".", width);
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    std::string s = fixedText(d, 0, width);
    if (!s.empty()) return rightAlign(s, width);
  }
  // As many decimals as fit, never more than the double carries, trailing zeros dropped.
  double mag = std::fabs(d);
  int intDigits = mag >= 1 ? int(std::floor(std::log10(mag))) + 1 : 1;
  int room = width - intDigits - 1 - (d < 0 ? 1 : 0);
  if (mag >= 1e-4 || mag == 0) {
    int maxDecimals = 15 - (mag >= 1 ? intDigits : 0);
    if (mag < 1 && mag > 0) maxDecimals = 15 + int(-std::floor(std::log10(mag))) - 1;
    int decimals = room < maxDecimals ? room : maxDecimals;
    if (decimals >= 0) {
      std::string s = fixedText(d, decimals, width);
      if (!s.empty()) {
        if (s.find('.') != std::string::npos) {
          while (s.back() == '0') s.pop_back();
          if (s.back() == '.') s.pop_back();
        }
        if (s != "0" || d == 0) return rightAlign(s, width);
      }
    }
  }
  // E notation with as many digits as fit.
  for (int p = width - 6; p >= 0; --p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", p, d);
    std::string s = buf;
    size_t e = s.find('E');
    std::string mant = s.substr(0, e), ex = s.substr(e + 1);
    if (mant.find('.') != std::string::npos) {
      while (mant.back() == '0') mant.pop_back();
      if (mant.back() == '.') mant.pop_back();
    }
    int exv = std::atoi(ex.c_str());
    std::string out = mant + "E" + (exv < 0 ? "-" : "") + std::to_string(std::abs(exv));
    if (int(out.size()) <= width) return rightAlign(out, width);
  }
  return std::string(size_t(width), '*');
}

std::string formatValue(const Value &v, bool numeric, const FormatSpec &spec, const Session *session,
                        bool *known) {
  (void)session;
  if (known) *known = true;
  if (!numeric) {
    // $w. and $CHARw.: the value, cut or padded to the width.
    std::string s = v.str;
    if (spec.width > 0) {
      s.resize(size_t(spec.width), ' ');
    }
    if (known && !(spec.name == "$" || spec.name == "$CHAR" || spec.name.empty())) *known = false;
    return s;
  }
  if (v.missing) return rightAlign(missingText(v.missing), spec.width > 0 ? spec.width : 1);
  if (spec.name.empty() && spec.width > 0) {  // w.d
    std::string s = fixedText(v.num, spec.decimals < 0 ? 0 : spec.decimals, spec.width);
    if (s.empty()) return formatBest(v.num, spec.width);
    return rightAlign(s, spec.width);
  }
  if (spec.name != "BEST" && known) *known = false;
  return formatBest(v.num, spec.width > 0 ? spec.width : 12);
}

}  // namespace sas
