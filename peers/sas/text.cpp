// peers/sas/text.cpp -- small text helpers of the SAS stand-in.
#include "sas/text.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace sas {

std::string upper(std::string s) {
  for (char &c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

std::string lower(std::string s) {
  for (char &c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

bool iequals(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper((unsigned char)a[i]) != std::toupper((unsigned char)b[i])) return false;
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string rtrim(const std::string &s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string padLeft(const std::string &s, size_t w) { return s.size() < w ? std::string(w - s.size(), ' ') + s : s; }

std::string padRight(std::string s, size_t w) {
  if (s.size() < w) s.resize(w, ' ');
  return s;
}

bool isNameStart(char c) { return std::isalpha((unsigned char)c) || c == '_'; }
bool isNameChar(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

bool isSASName(const std::string &s, size_t max) {
  if (s.empty() || s.size() > max || !isNameStart(s[0])) return false;
  for (char c : s)
    if (!isNameChar(c)) return false;
  return true;
}

bool isExtendedMemberName(const std::string &s) {
  if (s.empty() || s.size() > 32 || s[0] == ' ' || s[0] == '.') return false;
  return s.find_first_of(std::string("/\\*?\"<>|:\0", 10)) == std::string::npos;
}

std::string memberKey(const std::string &name) { return isSASName(name, 32) ? upper(name) : name; }

std::string datasetText(const std::string &lib, const std::string &member) {
  if (isSASName(member, 32)) return lib + "." + member;
  std::string t = lib + ".'";
  for (char c : member) t += c == '\'' ? std::string("''") : std::string(1, c);
  return t + "'n";
}

bool splitDatasetText(const std::string &text, std::string *lib, std::string *member) {
  size_t dot = text.find('.');
  if (dot == std::string::npos) return false;
  *lib = text.substr(0, dot);
  std::string m = text.substr(dot + 1);
  if (m.size() >= 3 && m[0] == '\'' && m.compare(m.size() - 2, 2, "'n") == 0) {
    std::string v;
    for (size_t i = 1; i + 2 < m.size(); ++i) {
      v += m[i];
      if (m[i] == '\'') ++i;  // a doubled quote stands for one
    }
    m = v;
  }
  *member = m;
  return true;
}

bool parseInteger(const std::string &s, int64_t *value) {
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    if (!std::isdigit((unsigned char)s[i])) return false;
    uint64_t d = (uint64_t)(s[i] - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  if (!neg && v > (uint64_t)INT64_MAX) return false;
  if (neg && v > (uint64_t)INT64_MAX + 1) return false;
  *value = neg ? (int64_t)(0 - v) : (int64_t)v;
  return true;
}

bool parseSeconds(const std::string &s, double *seconds) {
  if (s.empty()) return false;
  size_t dots = 0;
  for (char c : s) {
    if (c == '.') ++dots;
    else if (!std::isdigit((unsigned char)c)) return false;
  }
  if (dots > 1 || s == ".") return false;
  double v = std::strtod(s.c_str(), nullptr);
  if (v < 0 || v > 86400) return false;
  *seconds = v;
  return true;
}

std::string unquote(const std::string &s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

std::string dequote(const std::string &s) {
  if (s.size() < 2 || (s[0] != '\'' && s[0] != '"') || s.back() != s[0]) return s;
  char q = s[0];
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    if (s[i] == q) {
      if (s[i + 1] != q || i + 2 == s.size()) return s;  // a quote that ends the literal early
      ++i;
    }
    out += s[i];
  }
  return out;
}

std::string systemErrorText(unsigned long code) {
  char buf[512] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  std::string text(buf, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  char tail[32];
  std::snprintf(tail, sizeof tail, "(error %lu)", code);
  return text.empty() ? std::string(tail) : text + " " + tail;
}

bool fileExists(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderExists(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool readWholeFile(const std::string &path, std::string *text) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string out;
  char buf[65536];
  DWORD got = 0;
  bool ok = true;
  while (true) {
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    out.append(buf, got);
  }
  CloseHandle(h);
  if (ok) *text = out;
  return ok;
}

bool writeWholeFile(const std::string &path, const std::string &text, std::string *why) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *why = systemErrorText(GetLastError());
    return false;
  }
  DWORD put = 0;
  bool ok = WriteFile(h, text.data(), DWORD(text.size()), &put, nullptr) && put == text.size();
  DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok) {
    *why = systemErrorText(err);
    DeleteFileA(path.c_str());
  }
  return ok;
}

std::string escapeField(const std::string &s) {
  std::string o;
  for (char c : s) {
    if (c == '\\') o += "\\\\";
    else if (c == '\t') o += "\\t";
    else if (c == '\r') o += "\\r";
    else if (c == '\n') o += "\\n";
    else o += c;
  }
  return o;
}

bool unescapeField(const std::string &s, std::string *out) {
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      *out += s[i];
      continue;
    }
    if (++i >= s.size()) return false;
    char c = s[i];
    if (c == '\\') *out += '\\';
    else if (c == 't') *out += '\t';
    else if (c == 'r') *out += '\r';
    else if (c == 'n') *out += '\n';
    else return false;
  }
  return true;
}

std::vector<std::string> splitFields(const std::string &line) {
  std::vector<std::string> f;
  size_t at = 0;
  while (true) {
    size_t tab = line.find('\t', at);
    f.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return f;
}

std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string l = text.substr(at, end - at);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    at = end + 1;
  }
  return lines;
}

}  // namespace sas
