// peers/sas/catalog.cpp -- format catalog files.
//
// Layout (text, LF line ends, fields separated by tabs; in texts a backslash, tab, CR and LF are
// written \\ \t \r \n):
//   TESSEL-FORMAT-CATALOG 1
//   FORMAT <name> <N|C> <default width> <ranges>
//   RANGE <flags> <low> <high> <missing> <label>      (one line per range, in order)
//   END <formats>
// flags: letters O (OTHER), L (LOW), H (HIGH), l (low excluded), h (high excluded), or "-" for none;
// numeric bounds are written with 17 significant digits, character ones as texts; missing is the
// kind of a one-missing-value range ('.', 'A'..'Z', '_') or "-".
#include "sas/catalog.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "sas/text.h"

namespace sas {

namespace {

constexpr const char *kHeader = "TESSEL-FORMAT-CATALOG 1";

std::string number(double d) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", d);
  return b;
}

bool parseNumber(const std::string &s, double *d) {
  if (s.empty()) return false;
  char *end = nullptr;
  *d = std::strtod(s.c_str(), &end);
  return end && *end == 0;
}

}  // namespace

std::string catalogPath(const std::string &folder, const std::string &catalog) {
  std::string f = folder;
  if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
  return f + lower(catalog.empty() ? std::string("formats") : catalog) + ".sas7bcat";
}

bool catalogExists(const std::string &folder, const std::string &catalog) {
  return fileExists(catalogPath(folder, catalog));
}

bool readFormatCatalog(const std::string &folder, const std::string &catalog, std::map<std::string, UserFormat> *formats,
                       std::string *why) {
  std::string path = catalogPath(folder, catalog), text;
  if (!fileExists(path)) {
    *why = "the catalog file " + path + " does not exist";
    return false;
  }
  if (!readWholeFile(path, &text)) {
    *why = "the catalog file " + path + " cannot be read";
    return false;
  }
  std::vector<std::string> lines = splitLines(text);
  if (lines.empty() || lines[0] != kHeader) {
    *why = "the catalog file " + path + " is not a format catalog of this SAS stand-in";
    return false;
  }
  auto damaged = [&](size_t line) {
    *why = "the catalog file " + path + " is damaged (line " + std::to_string(line + 1) + ")";
    return false;
  };
  std::map<std::string, UserFormat> out;
  size_t i = 1;
  bool ended = false;
  while (i < lines.size()) {
    std::vector<std::string> f = splitFields(lines[i]);
    if (f[0] == "END") {
      int64_t n = 0;
      if (f.size() != 2 || !parseInteger(f[1], &n) || n != int64_t(out.size())) return damaged(i);
      ended = true;
      ++i;
      break;
    }
    int64_t width = 0, nRanges = 0;
    if (f[0] != "FORMAT" || f.size() != 5 || f[1].empty() || (f[2] != "N" && f[2] != "C") ||
        !parseInteger(f[3], &width) || !parseInteger(f[4], &nRanges) || nRanges < 0 || width < 1)
      return damaged(i);
    UserFormat uf;
    if (!unescapeField(f[1], &uf.name)) return damaged(i);
    uf.character = f[2] == "C";
    uf.defaultWidth = int(width);
    ++i;
    for (int64_t r = 0; r < nRanges; ++r, ++i) {
      if (i >= lines.size()) return damaged(i);
      std::vector<std::string> g = splitFields(lines[i]);
      if (g.size() != 6 || g[0] != "RANGE") return damaged(i);
      UserFormatRange ur;
      for (char c : g[1]) {
        if (c == 'O') ur.other = true;
        else if (c == 'L') ur.lowInf = true;
        else if (c == 'H') ur.highInf = true;
        else if (c == 'l') ur.lowExcl = true;
        else if (c == 'h') ur.highExcl = true;
        else if (c != '-') return damaged(i);
      }
      std::string lo, hi;
      if (!unescapeField(g[2], &lo) || !unescapeField(g[3], &hi) || !unescapeField(g[5], &ur.label)) return damaged(i);
      if (uf.character) {
        ur.lowText = lo;
        ur.highText = hi;
      } else if (!ur.other && g[4] == "-") {
        if ((!ur.lowInf && !parseNumber(lo, &ur.low)) || (!ur.highInf && !parseNumber(hi, &ur.high))) return damaged(i);
      }
      if (g[4] != "-") {
        if (g[4].size() != 1) return damaged(i);
        ur.missing = g[4][0];
      }
      uf.ranges.push_back(ur);
    }
    out[uf.name] = uf;
  }
  if (!ended || i != lines.size()) return damaged(i < lines.size() ? i : lines.size() - 1);
  *formats = out;
  return true;
}

bool writeFormatCatalog(const std::string &folder, const std::string &catalog,
                        const std::map<std::string, UserFormat> &formats, std::string *why) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto &kv : formats) {
    const UserFormat &f = kv.second;
    text += "FORMAT\t" + escapeField(f.name) + "\t" + (f.character ? "C" : "N") + "\t" + std::to_string(f.defaultWidth) + "\t" +
            std::to_string(f.ranges.size()) + "\n";
    for (const UserFormatRange &r : f.ranges) {
      std::string flags = std::string(r.other ? "O" : "") + (r.lowInf ? "L" : "") + (r.highInf ? "H" : "") +
                          (r.lowExcl ? "l" : "") + (r.highExcl ? "h" : "");
      if (flags.empty()) flags = "-";
      std::string lo = f.character ? escapeField(r.lowText) : number(r.low);
      std::string hi = f.character ? escapeField(r.highText) : number(r.high);
      text += "RANGE\t" + flags + "\t" + lo + "\t" + hi + "\t" + (r.missing ? std::string(1, r.missing) : "-") + "\t" +
              escapeField(r.label) + "\n";
    }
  }
  text += "END\t" + std::to_string(formats.size()) + "\n";
  std::string path = catalogPath(folder, catalog);
  std::string tmp = path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
  if (!writeWholeFile(tmp, text, why)) return false;
  if (!MoveFileExA(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    *why = systemErrorText(GetLastError());
    DeleteFileA(tmp.c_str());
    return false;
  }
  return true;
}

bool loadCatalogFormats(Session &session, const std::string &lib, const std::string &catalog, std::string *why) {
  std::string folder = session.librefFolder(lib);
  if (folder.empty() || !catalogExists(folder, catalog)) return true;
  std::map<std::string, UserFormat> formats;
  if (!readFormatCatalog(folder, catalog, &formats, why)) return false;
  for (const auto &kv : formats)
    if (!session.hasFormat(lib, kv.first)) session.storeFormat(lib, kv.second);
  return true;
}

void loadSearchedCatalogs(Session &session) {
  std::vector<std::pair<std::string, std::string>> libs = {{"WORK", "FORMATS"}, {"LIBRARY", "FORMATS"}};
  for (const std::string &e : session.options.fmtsearch) {
    size_t dot = e.find('.');
    libs.push_back({upper(e.substr(0, dot)), dot == std::string::npos ? "FORMATS" : upper(e.substr(dot + 1))});
  }
  std::string why;
  for (const auto &l : libs) loadCatalogFormats(session, l.first, l.second, &why);
}

}  // namespace sas
