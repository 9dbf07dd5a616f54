// tests/import/import_fidelity_check.cpp -- the answers of tslImport for every real SAS data set
// beside the repository (written by run-fidelity.sh through the whole system) against the values
// and column metadata their source projects published (tests/support/realfiles.h).
//
// TESSEL_FIDELITY_DIR holds index.txt (one path under sas7bdat/ per line) and, for the n-th file,
// n.txt (the answer's InputForm) and n.msg (the messages printed while it was imported);
// TESSEL_FIDELITY_REALDATA is the sas7bdat folder itself. The files their sources keep as damaged
// must be refused with a message and {}, and so must those whose base name no member name can
// hold (the import opens tessel.<base name>, or tessel.'<base name>'n); every other one must import without a message, with as
// many rows as its table information says, every value equal to what the SAS side's reader gets
// from the file and to its published CSV's, and every column to its _meta.csv. One line per file
// reports what was compared.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/parser.h"
#include "options/columns.h"
#include "realfiles.h"
#include "sas/sas7bdat.h"
#include "sas/text.h"

namespace {

using kernel::Expr;
using kernel::Kind;

// Seconds from 1 January 1900 to 1 January 1960: DateObject[t] counts from 1900.
constexpr double kSeconds1900To1960 = 1893369600.0;

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v ? v : "";
}

bool hasHead(const Expr &e, const char *head) {
  return e && e->kind == Kind::Normal && e->head && e->head->kind == Kind::Symbol && e->head->text == head;
}

bool hasHead(const Expr &e, const char *head, size_t n) { return hasHead(e, head) && e->args.size() == n; }

// The value of the rule named key in a list of rules, or null.
Expr ruleValue(const Expr &rules, const std::string &key) {
  if (!hasHead(rules, "List")) return nullptr;
  for (const Expr &r : rules->args)
    if (hasHead(r, "Rule", 2) && r->args[0]->kind == Kind::String && r->args[0]->text == key) return r->args[1];
  return nullptr;
}

std::string ruleText(const Expr &rules, const std::string &key) {
  Expr v = ruleValue(rules, key);
  return v && v->kind == Kind::String ? v->text : "";
}

struct Answer {
  std::string why;  // what is wrong with the answer's shape; empty: it has the shape of an import
  bool empty = false;  // the answer is {}
  int64_t nobs = -1;
  std::vector<sas::Variable> vars;
  std::vector<int> classes;  // eSASFormatClass per variable
  std::vector<std::vector<sas::Value>> rows;
};

// A number of the answer: a real, a DateObject of a date or datetime column (back to SAS's count
// from 1960), the value inside an Interpretation, or a missing value.
bool numberOf(const Expr &e, int formatClass, sas::Value *out) {
  if (hasHead(e, "Interpretation", 2)) return numberOf(e->args[1], formatClass, out);
  if (hasHead(e, "Missing")) {
    *out = sas::Value::missingNumber('.');
    return true;
  }
  if (hasHead(e, "DateObject", 1) && e->args[0]->kind == Kind::Real) {
    double t = e->args[0]->real - kSeconds1900To1960;
    if (formatClass == eSASFormatClass_date) t /= 86400.0;
    else if (formatClass != eSASFormatClass_datetime) return false;  // only dates and datetimes
    *out = sas::Value::number(t);
    return true;
  }
  if (e->kind == Kind::Real) {
    *out = sas::Value::number(e->real);
    return true;
  }
  return false;
}

Answer readAnswer(const std::string &text) {
  Answer a;
  std::string why;
  Expr e = kernel::parseExpression(text, &why);
  if (!e) {
    a.why = "the answer does not read back: " + why;
    return a;
  }
  if (hasHead(e, "List", 0)) {
    a.empty = true;
    return a;
  }
  if (!hasHead(e, "List", 2) || !hasHead(e->args[0], "List") || !hasHead(e->args[1], "List")) {
    a.why = "the answer is not {table information, rows}";
    return a;
  }
  const Expr &info = e->args[0];
  Expr nobs = ruleValue(info, "Nobs"), vars = ruleValue(info, "Variables");
  if (!nobs || nobs->kind != Kind::Integer || !hasHead(vars, "List")) {
    a.why = "the table information has no Nobs or Variables";
    return a;
  }
  a.nobs = nobs->integer;
  for (const Expr &d : vars->args) {
    sas::Variable v;
    v.name = ruleText(d, "Name");
    Expr type = ruleValue(d, "Type");
    v.numeric = !(type && type->kind == Kind::Symbol && type->text == "Character");
    Expr width = ruleValue(d, "Width");
    v.length = width && width->kind == Kind::Integer ? int(width->integer) : 8;
    v.label = ruleText(d, "Label");
    v.format = ruleText(d, "Fmt");
    v.informat = ruleText(d, "InFmt");
    int cls = v.numeric ? classifySASFormat(v.format.empty() ? nullptr : v.format.c_str()) : 0;
    if (v.numeric && cls == 0 && !v.informat.empty()) cls = classifySASFormat(v.informat.c_str());
    a.vars.push_back(v);
    a.classes.push_back(cls);
  }
  for (size_t i = 0; i < e->args[1]->args.size(); ++i) {
    const Expr &row = e->args[1]->args[i];
    if (!hasHead(row, "List", a.vars.size())) {
      a.why = "row " + std::to_string(i + 1) + " does not have one value per variable";
      return a;
    }
    std::vector<sas::Value> values(a.vars.size());
    for (size_t c = 0; c < a.vars.size(); ++c) {
      const Expr &x = row->args[c];
      bool ok = a.vars[c].numeric ? numberOf(x, a.classes[c], &values[c]) : x->kind == Kind::String;
      if (!a.vars[c].numeric && ok) values[c].str = x->text;
      if (!ok) {
        a.why = "row " + std::to_string(i + 1) + " column " + a.vars[c].name + " holds a value of the wrong kind";
        return a;
      }
    }
    a.rows.push_back(std::move(values));
  }
  return a;
}

// Whether the file's base name can be a member name under SAS's extended rules (VALIDMEMNAME=EXTEND:
// 1 to 32 bytes, not starting with a blank or a dot, none of / \ * ? " < > | :): the import opens
// the file as the member tessel.<base name>, written as a name literal when it is no SAS name, so
// only such a file can be imported by its path; any other is refused with a message.
bool baseNameIsMemberName(const std::string &file) {
  std::string base = file.substr(0, file.size() - 9);
  base = base.substr(base.find_last_of('/') + 1);
  if (base.empty() || base.size() > 32 || base[0] == ' ' || base[0] == '.') return false;
  return base.find_first_of("/\\*?\"<>|:") == std::string::npos;
}

// The answer against the SAS side's own reader of the file, which every file has: the same rows
// and, value for value, the same numbers (a date or datetime to the rounding its conversion to
// and from DateObject's count from 1900 allows), texts without their trailing blanks, missing
// values as missing. The stored lengths of the numeric variables, which the answer does not carry,
// are taken from there: a number stored in fewer than 8 bytes keeps fewer digits than a published
// CSV may show. Gives the number of values compared.
int compareWithReader(const std::string &file, const std::string &path, Answer *a) {
  std::string why;
  std::unique_ptr<sas::DatasetReader> rd = sas::openSas7bdat(path, &why);
  if (!rd) {
    ADD_FAILURE() << file << ": the reader refuses what the import read: " << why;
    return 0;
  }
  const sas::DatasetInfo &info = rd->info();
  if (info.vars.size() != a->vars.size()) {
    ADD_FAILURE() << file << ": " << a->vars.size() << " variables imported, the file has " << info.vars.size();
    return 0;
  }
  for (size_t i = 0; i < a->vars.size(); ++i) {
    EXPECT_EQ(a->vars[i].numeric, info.vars[i].numeric) << file << " column " << i + 1;
    if (a->vars[i].numeric) a->vars[i].length = info.vars[i].length;
  }
  std::vector<sas::Value> row;
  size_t n = 0;
  int compared = 0, bad = 0;
  for (; rd->next(&row) && bad < 10; ++n) {
    if (n >= a->rows.size()) break;
    for (size_t c = 0; c < row.size(); ++c, ++compared) {
      const sas::Value &got = a->rows[n][c], &want = row[c];
      bool same;
      if (!info.vars[c].numeric)
        same = got.str == realfiles::rstrip(want.str);
      else if (want.missing || got.missing)
        same = (want.missing != 0) == (got.missing != 0);
      else if (a->classes[c] == eSASFormatClass_date || a->classes[c] == eSASFormatClass_datetime) {
        // A few units in the last place of DateObject's count of seconds, in the column's unit.
        double unit = a->classes[c] == eSASFormatClass_date ? 86400 : 1;
        same = std::fabs(got.num - want.num) <= 8e-16 * (std::fabs(want.num) * unit + kSeconds1900To1960) / unit;
      }
      else
        same = got.num == want.num;
      if (!same) {
        ++bad;
        ADD_FAILURE() << file << " row " << n + 1 << " column " << info.vars[c].name << ": imported "
                      << (info.vars[c].numeric ? std::to_string(got.num) : "\"" + got.str + "\"") << ", the file holds "
                      << (info.vars[c].numeric ? (want.missing ? std::string("a missing value") : std::to_string(want.num))
                                               : "\"" + want.str + "\"");
      }
    }
  }
  if (bad == 0) {
    EXPECT_EQ(n, a->rows.size()) << file << ": rows imported against rows in the file";
  }
  return compared;
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

}  // namespace

TEST(ImportFidelity, EveryRealFileThroughTheWholeSystem) {
  const std::string dir = env("TESSEL_FIDELITY_DIR"), root = env("TESSEL_FIDELITY_REALDATA");
  if (dir.empty() || root.empty()) GTEST_SKIP() << "run by run-fidelity.sh, which imports the files first";
  std::string index;
  ASSERT_TRUE(sas::readWholeFile(dir + "\\index.txt", &index));
  std::vector<std::string> files = lines(index);
  ASSERT_FALSE(files.empty());
  int imported = 0, refused = 0, compared = 0, skipped = 0, withValues = 0, withMeta = 0;
  for (size_t n = 1; n <= files.size(); ++n) {
    const std::string &f = files[n - 1];
    SCOPED_TRACE(f);
    std::string text, msg;
    ASSERT_TRUE(sas::readWholeFile(dir + "\\" + std::to_string(n) + ".txt", &text)) << f << ": no answer";
    sas::readWholeFile(dir + "\\" + std::to_string(n) + ".msg", &msg);
    std::vector<std::string> messages = lines(msg);
    Answer a = readAnswer(text);
    ASSERT_EQ(a.why, "") << f;
    const bool readable = !realfiles::isRefused(f) && !realfiles::hasNoVariables(f);
    if (!readable || !baseNameIsMemberName(f)) {
      EXPECT_TRUE(a.empty) << f << " should be refused";
      EXPECT_EQ(messages.size(), 1u) << f << ": one message says why";
      if (readable && !messages.empty()) {
        EXPECT_EQ(messages[0], "TSLImport::unableToParsePath: Unable to parse file path.") << f;
      }
      std::printf("[ refused  ] %s: %s\n", f.c_str(), messages.empty() ? "(no message)" : messages[0].c_str());
      ++refused;
      continue;
    }
    if (a.empty) {
      ADD_FAILURE() << f << " was not imported: " << (messages.empty() ? "(no message)" : messages[0]);
      std::printf("[ FAILED   ] %s: %s\n", f.c_str(), messages.empty() ? "(no message)" : messages[0].c_str());
      continue;
    }
    for (const std::string &m : messages) ADD_FAILURE() << f << ": " << m;
    EXPECT_EQ(int64_t(a.rows.size()), a.nobs) << f;
    int fromReader = compareWithReader(f, root + "/" + f, &a);
    ++imported;
    int fileCompared = 0, fileSkipped = 0;
    std::vector<std::string> csvs = realfiles::expectedCsvs(root, f);
    for (const std::string &csv : csvs) {
      realfiles::compareWithCsv(f, a.vars, a.rows, csv, &fileCompared, &fileSkipped, false);
      ++withValues;
    }
    std::string meta = root + "/" + f.substr(0, f.size() - 9) + "_meta.csv";
    bool haveMeta = sas::fileExists(meta);
    if (haveMeta) {
      realfiles::compareWithMeta(f, a.vars, meta, false);
      ++withMeta;
    }
    compared += fileCompared;
    skipped += fileSkipped;
    std::printf("[ imported ] %s: %zu rows x %zu columns, %d values as the file holds them; %s%d cells against"
                " published values, %d not comparable%s\n",
                f.c_str(), a.rows.size(), a.vars.size(), fromReader, csvs.empty() ? "none published; " : "",
                fileCompared, fileSkipped, haveMeta ? "; columns against _meta.csv" : "");
  }
  EXPECT_GT(imported, 0);
  EXPECT_GT(compared, 0);
  std::printf("[ all      ] %zu files: %d imported, %d refused (damaged, or no member name); %d value files and %d column files"
              " compared; %d cells compared (failures above), %d written in formats not compared\n",
              files.size(), imported, refused, withValues, withMeta, compared, skipped);
}
