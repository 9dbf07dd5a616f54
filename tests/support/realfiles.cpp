// tests/support/realfiles.cpp -- the real SAS files beside the repository against the values their
// source projects published (realfiles.h).
#include "realfiles.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "sas/dataset.h"
#include "sas/sas7bdat.h"
#include "sas/text.h"

namespace realfiles {

// Every file under dir whose name ends in ext, as paths relative to dir with '/' separators.
void listFiles(const std::string &dir, const std::string &rel, const std::string &ext, std::vector<std::string> *out) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "/" + rel + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      listFiles(dir, rel + name + "/", ext, out);
    else if (name.size() > ext.size() && sas::lower(name.substr(name.size() - ext.size())) == ext)
      out->push_back(rel + name);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

std::string rstrip(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// ---- CSV ----

std::vector<std::vector<std::string>> parseCsv(std::string text) {
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = any = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      if (any || !cell.empty()) {
        row.push_back(cell);
        rows.push_back(row);
      }
      row.clear();
      cell.clear();
      any = false;
    } else {
      cell += c;
      any = true;
    }
  }
  if (any || !cell.empty()) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

// ---- Cells against values ----

// Days from 1960-01-01 to the given day of the proleptic Gregorian calendar.
int64_t sasDay(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 3653;  // 719468: 0000-03-01 to 1970-01-01; 3653: 1960 to 1970
}

int monthOf(const std::string &abbr) {
  static const char *kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int i = 0; i < 12; ++i)
    if (sas::upper(abbr) == kMonths[i]) return i + 1;
  return 0;
}

// Half a unit of the last digit written in a number's text ("1.25" -> 0.005, "3" -> 0.5).
double halfUnit(const std::string &t) {
  size_t e = t.find_first_of("eE");
  std::string mant = t.substr(0, e);
  int exp = e == std::string::npos ? 0 : std::atoi(t.c_str() + e + 1);
  size_t dot = mant.find('.');
  int decimals = dot == std::string::npos ? 0 : int(mant.size() - dot - 1);
  return 0.5 * std::pow(10.0, exp - decimals);
}

bool within(double got, double want, double tolerance) {
  double d = std::fabs(got - want);
  return d <= tolerance * (1 + 1e-9) || d <= 1e-12 * std::max(std::fabs(got), std::fabs(want));
}

bool parseNumber(const std::string &t, double *d) {
  if (t.empty()) return false;
  char *end = nullptr;
  *d = std::strtod(t.c_str(), &end);
  return end && *end == 0;
}

// Whether a numeric format writes a datetime (seconds) rather than a date (days); TOD writes the
// time of day of one.
bool isDatetimeFormat(const std::string &format) {
  std::string f = sas::upper(format);
  for (const char *p : {"DATETIME", "DT", "E8601DT", "B8601DT", "E8601DN", "B8601DN", "E8601DZ", "B8601DZ", "MDYAMPM",
                        "NLDATM", "DATEAMPM", "TOD"})
    if (f.compare(0, std::strlen(p), p) == 0) return true;
  return false;
}

// A numeric value against the CSV's text of it: a number (as rounded there), a percentage, a
// calendar date, a date and time, or a time of day. Texts of other formatted shapes are not
// compared.
Verdict compareNumber(const sas::Value &v, const sas::Variable &var, const std::string &cell, bool formatted) {
  const std::string &format = var.format;
  if (cell.empty() || cell == ".") return v.missing ? Verdict::same : Verdict::differs;
  if (cell == "NaN") return v.missing ? Verdict::same : Verdict::differs;
  if (v.missing) return cell.size() == 1 && (cell[0] == v.missing || cell[0] == char(std::tolower(v.missing)))
                            ? Verdict::same
                            : Verdict::differs;
  double d;
  if (parseNumber(cell, &d) && !(formatted && !format.empty())) {
    // A number of fewer than 8 bytes keeps 8 * length - 12 bits of mantissa.
    double stored = var.length < 8 ? std::fabs(d) * std::ldexp(1.0, -(8 * var.length - 12)) : 0;
    return within(v.num, d, std::max(halfUnit(cell), stored)) ? Verdict::same : Verdict::differs;
  }
  std::smatch m;
  static const std::regex percent(R"(^(-?[0-9.]+)%$)");
  static const std::regex iso(R"(^(-?\d{4})-(\d{2})-(\d{2})(?:[ T](\d{1,2}):(\d{2}):(\d{2}(?:\.\d+)?))?$)");
  static const std::regex numeric(R"(^(\d{2})[-/. ](\d{2})[-/. ](\d{4})$)");
  static const std::regex sasDate(R"(^(\d{2})([A-Za-z]{3})(\d{4})(?::(\d{2}):(\d{2}):(\d{2}(?:\.\d+)?))?$)");
  static const std::regex clock(R"(^(\d{1,2}):(\d{2}):(\d{2}(?:\.\d+)?)$)");
  if (std::regex_match(cell, m, percent)) return within(v.num * 100, std::atof(m[1].str().c_str()), halfUnit(m[1].str())) ? Verdict::same : Verdict::differs;
  int64_t day = 0;
  bool haveDay = false, haveTime = false;
  std::string h, mi, s;
  std::string f = sas::upper(format);
  if (std::regex_match(cell, m, iso)) {
    day = sasDay(std::stoll(m[1]), std::stoll(m[2]), std::stoll(m[3]));
    haveDay = true;
    if (m[4].matched) haveTime = true, h = m[4], mi = m[5], s = m[6];
  } else if (std::regex_match(cell, m, sasDate) && monthOf(m[2])) {
    day = sasDay(std::stoll(m[3]), monthOf(m[2]), std::stoll(m[1]));
    haveDay = true;
    if (m[4].matched) haveTime = true, h = m[4], mi = m[5], s = m[6];
  } else if (std::regex_match(cell, m, numeric) && (f.compare(0, 6, "MMDDYY") == 0 || f.compare(0, 6, "DDMMYY") == 0)) {
    bool monthFirst = f.compare(0, 6, "MMDDYY") == 0;
    day = sasDay(std::stoll(m[3]), std::stoll(monthFirst ? m[1] : m[2]), std::stoll(monthFirst ? m[2] : m[1]));
    haveDay = true;
  } else if (std::regex_match(cell, m, clock)) {
    haveTime = true, h = m[1], mi = m[2], s = m[3];
  } else {
    return Verdict::notCompared;
  }
  double secs = haveTime ? std::stod(h) * 3600 + std::stod(mi) * 60 + std::stod(s) : 0;
  double unit = haveTime ? 2 * halfUnit(s) : 0;  // texts both round and cut the last digit
  if (haveDay && (haveTime || isDatetimeFormat(format))) {
    // A datetime: the same calendar day, and the time of day as far as the text writes it.
    if (!haveTime) return std::floor(v.num / 86400) == day ? Verdict::same : Verdict::differs;
    return within(v.num, day * 86400.0 + secs, unit) ? Verdict::same : Verdict::differs;
  }
  if (haveDay) return std::floor(v.num) == day ? Verdict::same : Verdict::differs;
  // A time alone: seconds, or the time of day of a datetime.
  double got = isDatetimeFormat(format) ? std::fmod(v.num, 86400) : v.num;
  return within(got, secs, unit) ? Verdict::same : Verdict::differs;
}

// ---- The files ----

namespace {

struct Expectation {
  const char *file;        // under sas7bdat/
  const char *csv;         // values beyond the "<name>.csv" beside the file; null: none
};

// Expected values that sit elsewhere: CSVs written for these files by another reader, numbers as
// stored (dates as day counts). The pandas test1 to test15 hold one table in 15 layouts.
const Expectation kExtraCsv[] = {
    {"pandas/test1.sas7bdat", "readstat-csv/pandas_test2.csv"},   {"pandas/test2.sas7bdat", "readstat-csv/pandas_test2.csv"},
    {"pandas/test3.sas7bdat", "readstat-csv/pandas_test2.csv"},   {"pandas/test4.sas7bdat", "readstat-csv/pandas_test2.csv"},
    {"pandas/test5.sas7bdat", "readstat-csv/pandas_test2.csv"},   {"pandas/test6.sas7bdat", "readstat-csv/pandas_test2.csv"},
    {"pandas/test7.sas7bdat", "readstat-csv/pandas_test2.csv"},   {"pandas/test8.sas7bdat", "readstat-csv/pandas_test2.csv"},
    {"pandas/test9.sas7bdat", "readstat-csv/pandas_test2.csv"},   {"pandas/test10.sas7bdat", "readstat-csv/pandas_test11.csv"},
    {"pandas/test11.sas7bdat", "readstat-csv/pandas_test11.csv"}, {"pandas/test12.sas7bdat", "readstat-csv/pandas_test11.csv"},
    {"pandas/test13.sas7bdat", "readstat-csv/pandas_test11.csv"}, {"pandas/test14.sas7bdat", "readstat-csv/pandas_test11.csv"},
    {"pandas/test15.sas7bdat", "readstat-csv/pandas_test11.csv"},
    {"pyreadstat/basic/sample.sas7bdat", "readstat-csv/pyreadstat_basic_sample.csv"},
    {"pyreadstat/basic/sample_bincompressed.sas7bdat", "readstat-csv/pyreadstat_basic_sample.csv"},
};

// Files that are not readable data sets: their source projects keep them as damaged examples
// (a cut-off file, impossible lengths, a loop of page references). zero_variables.sas7bdat, one
// observation of no variables, is what a DATA step without variables makes: it reads as that.
const char *const kRefused[] = {
    "pandas/corrupt.sas7bdat",
    "parso/bugs/invalid_lengths.sas7bdat",
    "parso/bugs/sas_infinite_loop.sas7bdat",
};

}  // namespace

std::vector<std::string> expectedCsvs(const std::string &root, const std::string &file) {
  std::vector<std::string> csvs;
  std::string base = root + "/" + file.substr(0, file.size() - 9);
  if (sas::fileExists(base + ".csv")) csvs.push_back(base + ".csv");
  for (const Expectation &e : kExtraCsv)
    if (file == e.file) csvs.push_back(root + "/" + e.csv);
  return csvs;
}

bool isRefused(const std::string &file) {
  for (const char *f : kRefused)
    if (file == f) return true;
  return false;
}

bool hasNoVariables(const std::string &file) { return file == "pandas/zero_variables.sas7bdat"; }

std::string fromUtf8(const std::string &s) { return sas::toSessionEncoding(s, CP_UTF8); }

// Compares rows with a CSV whose first line names the columns; failures name file, row and column.
void compareWithCsv(const std::string &file, const std::vector<sas::Variable> &vars,
                    const std::vector<std::vector<sas::Value>> &rows, const std::string &csvPath, int *compared,
                    int *skipped, bool missingKinds) {
  // CSVs that write every value through its variable's format: a number there is formatted text
  // ("20170314", "14") for a variable with a format, not compared as a number.
  const bool formatted = csvPath.size() >= 16 && csvPath.compare(csvPath.size() - 16, 16, "date_formats.csv") == 0;
  std::string text;
  ASSERT_TRUE(sas::readWholeFile(csvPath, &text)) << csvPath;
  std::vector<std::vector<std::string>> csv = parseCsv(text);
  ASSERT_FALSE(csv.empty()) << csvPath;
  const std::vector<std::string> &header = csv[0];
  ASSERT_EQ(header.size(), vars.size()) << file << " against " << csvPath;
  for (size_t c = 0; c < header.size(); ++c)
    // Some CSVs lost their non-Latin names (U+FFFD in their place); their _meta.csv checks them.
    if (header[c].find("\xEF\xBF\xBD") == std::string::npos) {
      EXPECT_TRUE(sas::iequals(fromUtf8(header[c]), vars[c].name))
          << file << ": column " << c + 1 << " is " << vars[c].name << ", the CSV says " << header[c];
    }
  ASSERT_EQ(csv.size() - 1, rows.size()) << file << " against " << csvPath;
  int bad = 0;
  for (size_t i = 0; i < rows.size() && bad < 10; ++i) {
    ASSERT_EQ(csv[i + 1].size(), header.size()) << csvPath << " line " << i + 2;
    for (size_t c = 0; c < header.size(); ++c) {
      const sas::Variable &var = vars[c];
      const sas::Value &v = rows[i][c];
      const std::string &cell = csv[i + 1][c];
      Verdict verdict;
      if (var.numeric && !missingKinds && v.missing && cell.size() == 1 &&
          ((cell[0] >= 'A' && cell[0] <= 'Z') || (cell[0] >= 'a' && cell[0] <= 'z') || cell[0] == '_'))
        verdict = Verdict::same;
      else if (var.numeric)
        verdict = compareNumber(v, var, cell, formatted);
      else
        verdict = rstrip(v.str) == rstrip(fromUtf8(cell)) ? Verdict::same : Verdict::differs;
      if (verdict == Verdict::notCompared) {
        ++*skipped;
        continue;
      }
      ++*compared;
      if (verdict == Verdict::differs) {
        ++bad;
        ADD_FAILURE() << file << " row " << i + 1 << " column " << var.name << " (" << var.format << "): read "
                      << (var.numeric ? (v.missing ? std::string(".") + v.missing : std::to_string(v.num))
                                      : "\"" + rstrip(v.str) + "\"")
                      << ", " << csvPath << " says \"" << cell << "\"";
      }
    }
  }
}

void compareWithMeta(const std::string &file, const std::vector<sas::Variable> &vars, const std::string &metaPath,
                     bool numericLengths) {
  std::string text;
  ASSERT_TRUE(sas::readWholeFile(metaPath, &text));
  std::vector<std::vector<std::string>> meta = parseCsv(text);
  size_t n = 0;
  for (size_t i = 1; i < meta.size() && meta[i].size() == 6; ++i, ++n) {
    const std::vector<std::string> &m = meta[i];
    ASSERT_LT(n, vars.size()) << metaPath;
    const sas::Variable &v = vars[n];
    EXPECT_EQ(std::to_string(n + 1), m[0]) << metaPath;
    EXPECT_EQ(fromUtf8(m[1]), v.name) << file << " column " << n + 1;
    EXPECT_EQ(m[2] == "Numeric", v.numeric) << file << " column " << v.name;
    if (numericLengths || !v.numeric) {
      EXPECT_EQ(m[3], std::to_string(v.length)) << file << " column " << v.name;
    }
    EXPECT_EQ(fromUtf8(m[4]), v.format) << file << " column " << v.name;
    EXPECT_EQ(fromUtf8(m[5]), v.label) << file << " column " << v.name;
  }
  EXPECT_EQ(n, vars.size()) << metaPath;
}


}  // namespace realfiles
