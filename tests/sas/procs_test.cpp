// tests/sas/procs_test.cpp -- the SAS stand-in's procedures: whole listings of PROC PRINT, MEANS,
// SORT then PRINT, CONTENTS and DATASETS on small data sets made through the store, their log notes
// and errors, syntax-check mode, and the page layout checked against real SAS listings (when the
// folder of real files next to the repository is there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/listing.h"
#include "sas/log.h"
#include "sas/program.h"
#include "sas/session.h"
#include "sas/text.h"

namespace {

constexpr int64_t kMarch7 = 1394186640;  // 10:04 Friday, March 7, 2014 on the session's clock

std::string sp(size_t n) { return std::string(n, ' '); }
std::string right(const std::string &s, size_t w) { return sp(w > s.size() ? w - s.size() : 0) + s; }

struct Outcome {
  std::vector<std::string> log, lst;
  bool has(const std::string &l) const {
    for (const std::string &x : log)
      if (x == l) return true;
    return false;
  }
  bool hasPrefix(const std::string &l) const {
    for (const std::string &x : log)
      if (x.compare(0, l.size(), l) == 0) return true;
    return false;
  }
};

Outcome run(sas::Session &s, const std::string &text) {
  sas::MemoryLog log, lst;
  sas::Program p(s, log, &lst, nullptr);
  p.run(text);
  return {log.lines, lst.lines};
}

sas::Variable num(const char *name) { return {name, true, 8, "", "", ""}; }
sas::Variable chr(const char *name, int len) { return {name, false, len, "", "", ""}; }

void make(sas::Session &s, const char *member, std::vector<sas::Variable> vars, std::vector<std::vector<sas::Value>> rows) {
  sas::Dataset d;
  d.info.vars = std::move(vars);
  d.rows = std::move(rows);
  std::string why;
  ASSERT_TRUE(sas::writeDataset(s.workFolder(), member, d, &why)) << why;
}

sas::Value n(double v) { return sas::Value::number(v); }
sas::Value t(const char *v) { return sas::Value::text(v); }

// A fresh session at a fixed time, LS=80, with WORK.A (name $4, x) of two rows.
struct Fixture {
  sas::Session s;
  Fixture() {
    s.started = kMarch7;
    s.options.linesize = 80;
    make(s, "a", {chr("name", 4), num("x")}, {{t("Ann"), n(1)}, {t("Bob"), n(2.5)}});
  }
};

// The title line of page `page` at LS=80 with the default title.
std::string titleLine(int page) {
  return "\f" + sp(33) + "The SAS System" + sp(2) + "10:04 Friday, March 7, 2014" + right(std::to_string(page), 4);
}

TEST(SasProcs, PrintWholeListingAndNotes) {
  Fixture f;
  Outcome r = run(f.s, "proc print data=a; run;");
  // Obs (3) + name (4) + x (3: "1.0" and "2.5", one number of decimals for the column) with four blanks between: 18, centred at 31.
  std::vector<std::string> want = {titleLine(1), "", sp(31) + "Obs    name      x", "",
                                   sp(31) + " 1     Ann     1.0", sp(31) + " 2     Bob     2.5"};
  EXPECT_EQ(r.lst, want);
  EXPECT_TRUE(r.has("NOTE: There were 2 observations read from the data set WORK.A."));
  EXPECT_TRUE(r.has("NOTE: The PROCEDURE PRINT printed page 1."));
  EXPECT_TRUE(r.has("NOTE: PROCEDURE PRINT used (Total process time):"));
  // NOOBS, VAR, a FORMAT statement, data set OBS=; page numbers run on through the session.
  r = run(f.s, "proc print data=work.a(obs=1) noobs; var x name; format x 6.2; run;");
  want = {titleLine(2), "", sp(33) + "     x    name", "", sp(33) + "  1.00    Ann "};
  EXPECT_EQ(r.lst, want);
  EXPECT_TRUE(r.has("NOTE: The PROCEDURE PRINT printed page 2."));
  // A FORMAT statement naming a variable without a format takes the data set's format away.
  sas::Variable when = num("when");
  when.format = "DATE9.";
  make(f.s, "d", {when}, {{n(0)}});
  const struct {
    const char *program, *value;
  } kFormats[] = {{"proc print data=d noobs; run;", "01JAN1960"},
                  {"proc print data=d noobs; format when; run;", "   0"},
                  {"proc print data=d noobs; format when mmddyy10.; run;", "01/01/1960"}};
  for (const auto &c : kFormats) {
    r = run(f.s, c.program);
    ASSERT_EQ(r.lst.size(), 5u) << c.program;
    EXPECT_EQ(sas::trim(r.lst[4]), sas::trim(c.value)) << c.program;
  }
}

TEST(SasProcs, PrintBreaksPagesAtPagesizeAndRepeatsHeaders) {
  Fixture f;
  f.s.options.pagesize = 15;
  std::vector<std::vector<sas::Value>> rows;
  for (int i = 0; i < 20; ++i) rows.push_back({n(i)});
  make(f.s, "many", {num("v")}, rows);
  Outcome r = run(f.s, "proc print data=many noobs; run;");
  // 15 lines a page: title, blank, header, blank, 11 rows.
  ASSERT_EQ(r.lst.size(), 15u + 2 + 2 + 9);
  EXPECT_EQ(r.lst[0], titleLine(1));
  EXPECT_EQ(r.lst[15], titleLine(2));
  EXPECT_EQ(r.lst[17], r.lst[2]);
  EXPECT_EQ(r.lst[14], sp(39) + "10");
  EXPECT_TRUE(r.has("NOTE: The PROCEDURE PRINT printed pages 1-2."));
}

TEST(SasProcs, PrintByGroupsUnderTheirByLines) {
  Fixture f;
  make(f.s, "g", {num("g"), num("x")}, {{n(1), n(5)}, {n(1), n(6)}, {n(2), n(70)}});
  Outcome r = run(f.s, "proc print data=g; by g; run;");
  auto byLine = [](const std::string &text) {
    std::string s = std::string((80 - text.size()) / 2, '-') + text;
    return s + std::string(80 - s.size(), '-');
  };
  // Obs (3) and x (2): 9 wide, centred at 35; Obs numbers run on across the groups.
  std::vector<std::string> want = {titleLine(1),         "", byLine(" g=1 "), "", sp(35) + "Obs     x", "",
                                   sp(35) + " 1      5", sp(35) + " 2      6", "", byLine(" g=2 "), "",
                                   sp(35) + "Obs     x", "", sp(35) + " 3     70"};
  EXPECT_EQ(r.lst, want);
}

TEST(SasProcs, LongSyntaxErrorsWrapAsSasWrapsThem) {
  Fixture f;
  Outcome r = run(f.s, "proc means data=a bogus; run;");
  std::vector<std::string> errs;
  for (size_t i = 0; i < r.log.size(); ++i)
    if (r.log[i].rfind("ERROR 22-322: ", 0) == 0)
      for (size_t j = i; j < r.log.size() && (j == i || r.log[j].rfind(sp(14), 0) == 0); ++j) errs.push_back(r.log[j]);
  ASSERT_GE(errs.size(), 2u);
  std::string joined;
  for (const std::string &l : errs) {
    EXPECT_LE(l.size(), 78u) << l;
    joined += (joined.empty() ? "" : " ") + sas::trim(l.substr(l.rfind("ERROR", 0) == 0 ? 14 : 14));
  }
  EXPECT_EQ(joined, "Syntax error, expecting one of the following: ;, DATA, MAX, MAXDEC, MEAN, MIN, N, NOPRINT, NWAY, "
                    "STD, STDDEV, SUM.");
}

TEST(SasProcs, SortThenPrintStableDescendingNodupkey) {
  Fixture f;
  make(f.s, "u", {num("g"), chr("v", 1)}, {{n(2), t("c")}, {n(1), t("a")}, {n(2), t("b")}, {sas::Value::missingNumber(), t("m")}});
  const struct {
    const char *program;
    const char *order;  // v of the rows of WORK.S
    const char *note;
  } kCases[] = {
      {"proc sort data=u out=s; by g; run;", "macb", nullptr},
      {"proc sort data=u out=s; by descending g; run;", "cbam", nullptr},
      {"proc sort data=u out=s nodupkey; by g; run;", "mac", "NOTE: 1 observations with duplicate key values were deleted."},
      {"proc sort data=u out=s; by g descending v; run;", "macb", nullptr},
  };
  for (const auto &c : kCases) {
    Outcome r = run(f.s, c.program);
    sas::Dataset d;
    std::string why;
    ASSERT_TRUE(sas::readDataset(f.s.workFolder(), "s", &d, &why)) << why;
    std::string got;
    for (const auto &row : d.rows) got += sas::trim(row[1].str);
    EXPECT_EQ(got, c.order) << c.program;
    EXPECT_TRUE(r.has("NOTE: There were 4 observations read from the data set WORK.U.")) << c.program;
    EXPECT_TRUE(r.has("NOTE: The data set WORK.S has " + std::to_string(got.size()) + " observations and 2 variables."));
    if (c.note) {
      EXPECT_TRUE(r.has(c.note)) << c.program;
    }
  }
  Outcome r = run(f.s, "proc sort data=u out=s; by g; run; proc print data=s noobs; var v; run;");
  std::vector<std::string> want = {titleLine(1), "", sp(39) + "v", "", sp(39) + "m", sp(39) + "a", sp(39) + "c", sp(39) + "b"};
  EXPECT_EQ(r.lst, want);
}

TEST(SasProcs, MeansOneVariableAndBYGroups) {
  Fixture f;
  make(f.s, "m", {num("g"), num("x")}, {{n(1), n(1)}, {n(1), n(2.5)}, {n(1), n(4)}, {n(2), n(10)}});
  Outcome r = run(f.s, "proc means data=m maxdec=2; var x; run;");
  auto row = [](std::vector<std::string> cells) {
    std::string l = right(cells[0], 10);
    for (size_t i = 1; i < cells.size(); ++i) l += right(cells[i], 16);
    return sp(3) + l;
  };
  std::string rule = sp(3) + std::string(74, '-');
  // Std Dev of 1, 2.5, 4, 10 is sqrt(46.6875 / 3) = 3.9449; the mean 4.375 rounds away from zero.
  std::vector<std::string> want = {titleLine(1), "", sp(30) + "The MEANS Procedure", "", sp(29) + "Analysis Variable : x", "",
                                   row({"N", "Mean", "Std Dev", "Minimum", "Maximum"}), rule,
                                   row({"4", "4.38", "3.94", "1.00", "10.00"}), rule};
  EXPECT_EQ(r.lst, want);
  EXPECT_TRUE(r.has("NOTE: The PROCEDURE MEANS printed page 1."));
  // BY groups: a BY line across the line size before each group's table.
  r = run(f.s, "proc means data=m n max; by g; var x; run;");
  auto byLine = [](const std::string &text) {
    std::string s = std::string((80 - text.size()) / 2, '-') + text;
    return s + std::string(80 - s.size(), '-');
  };
  ASSERT_GE(r.lst.size(), 12u);
  EXPECT_EQ(r.lst[4], byLine(" g=1 "));
  int seen = 0;
  for (const std::string &l : r.lst) seen += l == byLine(" g=2 ");
  EXPECT_EQ(seen, 1);
  // Default statistics, no BY, OUTPUT OUT= with MAX= and MEAN(x)= names, NOPRINT.
  r = run(f.s, "proc means data=m noprint; by g; var x; output out=st max=xmax mean(x)=xmean; run;");
  EXPECT_TRUE(r.lst.empty());
  sas::Dataset d;
  std::string why;
  ASSERT_TRUE(sas::readDataset(f.s.workFolder(), "st", &d, &why)) << why;
  std::vector<std::string> names;
  for (const auto &v : d.info.vars) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"g", "_TYPE_", "_FREQ_", "xmax", "xmean"}));
  ASSERT_EQ(d.rows.size(), 2u);
  EXPECT_EQ(d.rows[0][2].num, 3);
  EXPECT_EQ(d.rows[0][3].num, 4);
  EXPECT_DOUBLE_EQ(d.rows[0][4].num, 2.5);
  EXPECT_EQ(d.rows[1][3].num, 10);
  EXPECT_TRUE(r.has("NOTE: The data set WORK.ST has 2 observations and 5 variables."));
}

TEST(SasProcs, MeansClassLevelsAndOutputTypes) {
  Fixture f;
  make(f.s, "m2", {chr("c", 1), num("x")}, {{t("b"), n(1)}, {t("a"), n(2)}, {t("b"), n(5)}, {t(""), n(4)}});
  Outcome r = run(f.s, "proc means data=m2 n mean; class c; var x; output out=cs mean=xm; run;");
  // c (1) and N Obs (6) lead, N (6) and Mean (16) follow: 31 wide at 24; the row without a class
  // value is left out.
  std::string m = sp(24), rule = m + std::string(31, '-');
  std::vector<std::string> want = {titleLine(1),
                                   "",
                                   sp(30) + "The MEANS Procedure",
                                   "",
                                   sp(29) + "Analysis Variable : x",
                                   "",
                                   m + sp(3) + right("N", 6),
                                   m + "c  " + right("Obs", 6) + right("N", 6) + right("Mean", 16),
                                   rule,
                                   m + "a  " + right("1", 6) + right("1", 6) + right("2.0000000", 16),
                                   m + "b  " + right("2", 6) + right("2", 6) + right("3.0000000", 16),
                                   rule};
  EXPECT_EQ(r.lst, want);
  sas::Dataset d;
  std::string why;
  ASSERT_TRUE(sas::readDataset(f.s.workFolder(), "cs", &d, &why)) << why;
  const struct {
    const char *c;
    double type, freq, mean;
  } kRows[] = {{"", 0, 3, 8.0 / 3}, {"a", 1, 1, 2}, {"b", 1, 2, 3}};
  ASSERT_EQ(d.rows.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(sas::trim(d.rows[i][0].str), kRows[i].c) << i;
    EXPECT_EQ(d.rows[i][1].num, kRows[i].type) << i;
    EXPECT_EQ(d.rows[i][2].num, kRows[i].freq) << i;
    EXPECT_DOUBLE_EQ(d.rows[i][3].num, kRows[i].mean) << i;
  }
}

TEST(SasProcs, MeansDefaultOutputFormAndNway) {
  Fixture f;
  make(f.s, "m3", {chr("c", 1), num("x")}, {{t("a"), n(1)}, {t("a"), n(3)}, {t("b"), n(7)}});
  Outcome r = run(f.s, "proc means data=m3 noprint; var x; output out=o1; run;"
                       "proc means data=m3 noprint nway; class c; var x; output out=o2 max=; run;");
  sas::Dataset d;
  std::string why;
  ASSERT_TRUE(sas::readDataset(f.s.workFolder(), "o1", &d, &why)) << why;
  const struct {
    const char *stat;
    double x;
  } kStats[] = {{"N", 3}, {"MIN", 1}, {"MAX", 7}, {"MEAN", 11.0 / 3}, {"STD", 3.0550504633038935}};
  ASSERT_EQ(d.rows.size(), 5u);
  ASSERT_EQ(d.info.vars.size(), 4u);  // _TYPE_ _FREQ_ _STAT_ x
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(sas::trim(d.rows[i][2].str), kStats[i].stat);
    EXPECT_NEAR(d.rows[i][3].num, kStats[i].x, 1e-12) << kStats[i].stat;
  }
  ASSERT_TRUE(sas::readDataset(f.s.workFolder(), "o2", &d, &why)) << why;
  ASSERT_EQ(d.rows.size(), 2u);  // NWAY: only the rows of type 1, one per class level
  EXPECT_EQ(d.rows[0][1].num, 1);
  EXPECT_EQ(d.rows[0][3].num, 3);
  EXPECT_EQ(d.rows[1][3].num, 7);
  EXPECT_EQ(d.info.vars[3].name, "x");
}

TEST(SasProcs, FormatCntloutAndUserFormatsInPrint) {
  Fixture f;
  Outcome r = run(f.s, "proc format cntlout=fm; value sz low-<2='small' 2-high='large'; run;"
                       "proc print data=a noobs; var x; format x sz.; run;");
  sas::Dataset d;
  std::string why;
  ASSERT_TRUE(sas::readDataset(f.s.workFolder(), "fm", &d, &why)) << why;
  ASSERT_EQ(d.rows.size(), 2u);
  const char *kCells[2][4] = {{"SZ", "LOW", "2", "small"}, {"SZ", "2", "HIGH", "large"}};
  for (size_t i = 0; i < 2; ++i)
    for (size_t c = 0; c < 4; ++c) EXPECT_EQ(sas::trim(d.rows[i][c].str), kCells[i][c]) << i << "," << c;
  // The column is as wide as the format's longest label; the header stands right over the numbers.
  std::vector<std::string> want = {titleLine(1), "", sp(37) + "    x", "", sp(37) + "small", sp(37) + "large"};
  EXPECT_EQ(r.lst, want);
}

TEST(SasProcs, ErrorsInSasWords) {
  Fixture f;
  make(f.s, "u", {num("g")}, {{n(2)}, {n(1)}});
  const struct {
    const char *program;
    const char *line;  // the start of an ERROR line the log must hold
  } kCases[] = {
      {"proc print data=nosuch; run;", "ERROR: File WORK.NOSUCH.DATA does not exist."},
      {"proc print data=a bogus; run;", "ERROR 22-322: Syntax error, expecting one of the following: ;, DATA,"},
      {"proc print data=a bogus; run;", "ERROR 202-322: The option or parameter is not recognized and will be ignored."},
      {"proc print data=u; by g; run;",
       "ERROR: Data set WORK.U is not sorted in ascending sequence. The current BY group has g = 2 and the next BY group "
       "has g = 1."},
      {"proc means data=u; by g; run;", "ERROR: Data set WORK.U is not sorted in ascending sequence."},
      {"proc means data=a; foo x; run;", "ERROR 180-322: Statement is not valid or it is used out of proper order."},
      {"proc sort data=a; run;", "ERROR: No BY statement was specified."},
      {"proc print data=a; var nosuch; run;", "ERROR: Variable NOSUCH not found."},
      {"proc datasets lib=nolib; run;", "ERROR: Libref NOLIB is not assigned."},
  };
  for (const auto &c : kCases) {
    sas::Session s;
    s.started = kMarch7;
    make(s, "a", {chr("name", 4), num("x")}, {{t("Ann"), n(1)}});
    make(s, "u", {num("g")}, {{n(2)}, {n(1)}});
    Outcome r = run(s, c.program);
    EXPECT_TRUE(r.hasPrefix(c.line)) << c.program;
    EXPECT_EQ(s.syscc(), 8) << c.program;
    EXPECT_NE(s.syserr(), 0) << c.program;
    EXPECT_EQ(s.options.obs, 0) << c.program;  // syntax-check mode after the failed step
  }
}

TEST(SasProcs, SyntaxCheckModeReadsNothingAndReplacesNothing) {
  Fixture f;
  Outcome r = run(f.s, "proc print data=nosuch; run; proc sort data=a out=b; by x; run; proc print data=a; run;"
                       "proc means data=a; run; proc contents data=a; run; proc datasets lib=work; delete a; run;");
  EXPECT_FALSE(sas::datasetExists(f.s.workFolder(), "b"));
  EXPECT_TRUE(sas::datasetExists(f.s.workFolder(), "a"));
  EXPECT_TRUE(r.lst.empty());
  EXPECT_TRUE(r.has("NOTE: There were 0 observations read from the data set WORK.A."));
  // Reset, and the same steps run.
  run(f.s, "options obs=max replace;");
  r = run(f.s, "proc sort data=a out=b; by descending x; run;");
  EXPECT_TRUE(sas::datasetExists(f.s.workFolder(), "b"));
  EXPECT_TRUE(r.has("NOTE: The data set WORK.B has 2 observations and 2 variables."));
}

TEST(SasProcs, ContentsListsAttributes) {
  Fixture f;
  sas::Variable d = num("when");
  d.format = "DATE9.";
  d.label = "Visit date";
  make(f.s, "c", {chr("name", 4), d}, {{t("Ann"), n(0)}});
  Outcome r = run(f.s, "proc contents data=c; run;");
  ASSERT_GE(r.lst.size(), 4u);
  EXPECT_EQ(r.lst[0], titleLine(1));
  EXPECT_EQ(r.lst[2], sp(29) + "The CONTENTS Procedure");
  // The variables table: #, Variable, Type, Len, Format, Label (no informats here), by name.
  std::vector<std::string> table = {"#    Variable    Type    Len    Format    Label", "",
                                    "1    name        Char      4", "2    when        Num       8    DATE9.    Visit date"};
  size_t at = 0;
  for (size_t i = 0; i < r.lst.size(); ++i)
    if (sas::trim(r.lst[i]) == "Alphabetic List of Variables and Attributes") at = i;
  ASSERT_GT(at, 0u);
  ASSERT_EQ(r.lst.size(), at + 2 + table.size());
  for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(sas::trim(r.lst[at + 2 + i]), table[i]);
  bool obsLine = false;
  for (const std::string &l : r.lst) obsLine = obsLine || l.find("Data Set Name        WORK.C") != std::string::npos;
  EXPECT_TRUE(obsLine);
}

// Name literals as member names: refused without VALIDMEMNAME=EXTEND, then taken by DATA, SET,
// OUTPUT and the procedures' DATA= and OUT=, the file named by the name in lower case, the notes
// naming the data set as a literal.
TEST(SasProcs, NameLiteralsAsMemberNames) {
  Fixture f;
  const std::string work = f.s.workFolder() + "\\";
  struct Case {
    const char *what;
    const char *program;
    std::vector<std::string> lines;  // each in the log
    const char *file;                // a file of the WORK folder that must exist afterwards; "" none
    bool error;                      // the program logs an ERROR
  } cases[] = {
      {"without EXTEND a literal is no valid name", "data 'my data'n; x=1; run;",
       {"ERROR: The value 'my data'n is not a valid SAS name."}, "", true},
      {"a literal that holds a SAS name needs no EXTEND", "data 'plain'n; x=1; run;",
       {"NOTE: The data set WORK.PLAIN has 1 observations and 1 variables."}, "plain.sas7bdat", false},
      {"getoption before", "%put VMN=%sysfunc(getoption(validmemname));", {"VMN=COMPATIBLE"}, "", false},
      {"an unknown value", "options validmemname=any;",
       {"ERROR 18-12: Option value for SAS option VALIDMEMNAME must be COMPATIBLE or EXTEND."}, "", true},
      {"DATA under EXTEND", "options validmemname=extend; data 'My Data'n; x=1; output; x=2; output; run;",
       {"NOTE: The data set WORK.'My Data'n has 2 observations and 1 variables."}, "my data.sas7bdat", false},
      {"getoption after", "%put VMN=%sysfunc(getoption(validmemname));", {"VMN=EXTEND"}, "", false},
      {"SET matches without regard to case", "data b; set work.'MY DATA'n; run;",
       {"NOTE: There were 2 observations read from the data set WORK.'MY DATA'n.",
        "NOTE: The data set WORK.B has 2 observations and 1 variables."},
       "b.sas7bdat", false},
      {"a quote inside, OUTPUT naming the literal", "data \"it's\"n 'x-y'n; set b; output 'x-y'n; run;",
       {"NOTE: The data set WORK.'it''s'n has 0 observations and 1 variables.",
        "NOTE: The data set WORK.'x-y'n has 2 observations and 1 variables."},
       "x-y.sas7bdat", false},
      {"PRINT and SORT with DATA= and OUT=", "proc sort data='x-y'n out='sorted x'n; by descending x; run; "
       "proc print data='sorted x'n; run;",
       {"NOTE: There were 2 observations read from the data set WORK.'x-y'n.",
        "NOTE: The data set WORK.'sorted x'n has 2 observations and 1 variables.",
        "NOTE: There were 2 observations read from the data set WORK.'sorted x'n."},
       "sorted x.sas7bdat", false},
      {"_LAST_ after a literal", "proc print; run;",
       {"NOTE: There were 2 observations read from the data set WORK.'sorted x'n."}, "", false},
      {"CONTENTS", "proc contents data='sorted x'n; run;", {}, "", false},
      {"a missing member is named as a literal", "proc print data='no such'n; run;",
       {"ERROR: File WORK.'no such'n.DATA does not exist."}, "", true},
      {"characters no member name holds, also under EXTEND", "data 'a:b'n; x=1; run;",
       {"ERROR: The value 'a:b'n is not a valid SAS name."}, "", true},
      {"a leading blank", "data ' lead'n; x=1; run;", {"ERROR: The value ' lead'n is not a valid SAS name."}, "",
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Outcome r = run(f.s, c.program);
    std::string log;
    for (const std::string &l : r.log) log += l + "\n";
    for (const std::string &l : c.lines) EXPECT_TRUE(r.has(l)) << l << "\n" << log;
    EXPECT_EQ(r.hasPrefix("ERROR"), c.error) << log;
    if (c.file[0]) EXPECT_TRUE(sas::fileExists(work + c.file)) << c.file;
    // An ERROR in a step puts the session into syntax-check mode: each case starts out of it.
    f.s.setSyscc(0);
    f.s.options.obs = sas::kObsMax;
    f.s.options.replace = true;
  }
  EXPECT_FALSE(sas::fileExists(work + "a:b.sas7bdat"));
}

TEST(SasProcs, DatasetsDirectoryOdsMembersAndDelete) {
  Fixture f;
  make(f.s, "b", {num("y")}, {{n(1)}});
  Outcome r = run(f.s, "proc datasets lib=work memtype=data; run; quit;");
  bool header = false, rowA = false;
  for (const std::string &l : r.lst) {
    header = header || sas::trim(l).rfind("#  Name  Member Type  File Size  Last Modified", 0) == 0;
    rowA = rowA || sas::trim(l).rfind("1  A     DATA   ", 0) == 0;
  }
  EXPECT_TRUE(header);
  EXPECT_TRUE(rowA);
  // With ODS LISTING CLOSE the Members table reaches only the data set; NOLIST makes no table at all.
  r = run(f.s, "ods output Members=mem; proc datasets lib=work nolist; run; quit;");
  EXPECT_TRUE(r.hasPrefix("WARNING: Output 'Members' was not created."));
  EXPECT_FALSE(sas::datasetExists(f.s.workFolder(), "mem"));
  r = run(f.s, "ods listing close; proc datasets lib=work memtype=(data catalog); run; quit; ods listing;");
  EXPECT_TRUE(r.lst.empty());
  sas::Dataset d;
  std::string why;
  ASSERT_TRUE(sas::readDataset(f.s.workFolder(), "mem", &d, &why)) << why;
  std::vector<std::string> names;
  for (const auto &v : d.info.vars) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Num", "Name", "MemType", "FileSize", "LastModified"}));
  ASSERT_EQ(d.rows.size(), 2u);  // A and B; the table was taken before MEM itself was written
  EXPECT_EQ(sas::trim(d.rows[1][1].str), "B");
  EXPECT_EQ(sas::trim(d.rows[1][2].str), "DATA");
  EXPECT_GT(d.rows[1][3].num, 0);
  r = run(f.s, "proc datasets lib=work nolist; delete b nosuch; run; quit;");
  EXPECT_FALSE(sas::datasetExists(f.s.workFolder(), "b"));
  EXPECT_TRUE(r.hasPrefix("WARNING: The file WORK.NOSUCH (memtype=DATA) was not found"));
  // _LAST_ is the data set a step made last; KILL empties the library.
  r = run(f.s, "proc sort data=a out=z; by x; run; proc print data=_last_ noobs; run;");
  EXPECT_TRUE(r.has("NOTE: There were 2 observations read from the data set WORK.Z."));
  r = run(f.s, "proc datasets lib=work kill nolist; run; quit;");
  EXPECT_TRUE(r.has("NOTE: Deleting WORK.A (memtype=DATA)."));
  EXPECT_FALSE(sas::datasetExists(f.s.workFolder(), "z"));
}

// Real SAS listings: the page header this writer makes must be the one SAS made for the same titles,
// line size and date. Needs the folder of real files next to the repository.
TEST(SasProcs, PageHeaderMatchesRealListing) {
  std::string path = std::string(TESSEL_REALDATA_DIR) + "/logs/phuse/tested_macros_liveroutput.lst";
  std::string text;
  if (!sas::readWholeFile(path, &text)) GTEST_SKIP() << "real SAS listings not found next to the repository";
  std::vector<std::string> real;
  size_t i = 0;
  while (i < text.size() && real.size() < 4) {
    size_t e = text.find('\n', i);
    std::string l = text.substr(i, e - i);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    real.push_back(l);
    i = e + 1;
  }
  sas::Session s;
  s.started = 1307052900;  // 22:15 Thursday, June 2, 2011
  s.options.linesize = 96;
  s.titles[1] = "LIST OF COLUMNS WITH MISSING VALUES IN LIBRARY WORK";
  s.titles[2] = "FOR DATASET LABDATA";
  sas::MemoryLog lst;
  sas::Listing out(s, &lst);
  out.newPage();
  ASSERT_EQ(lst.lines.size(), 3u);
  // The file's first page has no form feed before it; every later one does.
  EXPECT_EQ(lst.lines[0], "\f" + real[0]);
  EXPECT_EQ(lst.lines[1], real[1]);
  EXPECT_EQ(lst.lines[2], real[2]);
  size_t ff = text.find('\f');
  ASSERT_NE(ff, std::string::npos);
  EXPECT_EQ(text.compare(ff + 1, 40, real[0], 0, 40), 0);
}

// Two pages of PROC PRINT NOOBS from a real SAS listing, rebuilt from the same data: the page header,
// four blanks between columns, a character header centred over wider values, trailing blanks of the
// last column kept.
TEST(SasProcs, PrintPagesMatchRealListing) {
  std::string path = std::string(TESSEL_REALDATA_DIR) + "/logs/phuse/tested_macros_liveroutput.lst";
  std::string text;
  if (!sas::readWholeFile(path, &text)) GTEST_SKIP() << "real SAS listings not found next to the repository";
  std::vector<std::string> real;
  for (size_t i = 0; i < text.size();) {
    size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    std::string l = text.substr(i, e - i);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    real.push_back(l);
    i = e + 1;
  }
  ASSERT_GT(real.size(), 30u);
  const struct {
    size_t first, count;  // the real page's lines
    int linesize;
    int64_t started;      // 0: NODATE
    std::vector<sas::Variable> vars;
    std::vector<std::vector<sas::Value>> rows;
  } kPages[] = {
      {0, 8, 96, 1307052900, {chr("dataset", 7), chr("variable", 8)},
       {{t("LABDATA"), t("LBMETHOD")}, {t("LABDATA"), t("LBREASND")}, {t("LABDATA"), t("LBSTAT")}}},
      {24, 6, 98, 0, {chr("msg", 41)}, {{t("There are no columns with missing values.")}}},
  };
  for (const auto &pg : kPages) {
    sas::Session s;
    s.started = pg.started;
    s.options.linesize = pg.linesize;
    s.options.date = pg.started != 0;
    s.titles[1] = "LIST OF COLUMNS WITH MISSING VALUES IN LIBRARY WORK";
    s.titles[2] = "FOR DATASET LABDATA";
    make(s, "rpt", pg.vars, pg.rows);
    Outcome r = run(s, "proc print data=rpt noobs; run;");
    ASSERT_EQ(r.lst.size(), pg.count) << pg.first;
    for (size_t i = 0; i < pg.count; ++i) {
      std::string theirs = real[pg.first + i];
      if (i == 0 && !theirs.empty() && theirs[0] == '\f') theirs.erase(0, 1);
      // Every page of ours starts with a form feed; the real file's first page has none.
      EXPECT_EQ(r.lst[i], (i == 0 ? "\f" : "") + theirs) << "page at line " << pg.first << ", line " << i;
    }
  }
}

// A NOCENTER listing: the title at the left margin, the date and page number at the right end; on a
// page whose title leaves no room, the number alone stays and the date goes to the next line.
TEST(SasProcs, NocenterPagesMatchRealListing) {
  std::string path = std::string(TESSEL_REALDATA_DIR) + "/logs/phuse/WPCT_WPCT-F.07.02.lst";
  std::string text;
  if (!sas::readWholeFile(path, &text)) GTEST_SKIP() << "real SAS listings not found next to the repository";
  std::vector<std::string> real;
  for (size_t i = 0; i < text.size();) {
    size_t e = text.find('\n', i);
    if (e == std::string::npos) e = text.size();
    real.push_back(text.substr(i, e - i));
    i = e + 1;
  }
  ASSERT_GT(real.size(), 16u);
  sas::Session s;
  s.started = 1456504080;  // 16:28 Friday, February 26, 2016
  s.options.center = false;
  s.options.linesize = 256;
  sas::MemoryLog lst;
  sas::Listing page1(s, &lst);
  page1.newPage();
  s.options.linesize = 128;
  // Page 2's title is the text the real page shows before its page number.
  std::string title = real[14].substr(0, real[14].find_last_not_of(" 0123456789") + 1);
  s.titles[1] = title;
  sas::Listing page2(s, &lst);
  page2.newPage();
  ASSERT_EQ(lst.lines.size(), 5u);
  const struct {
    size_t ours, theirs;
  } kLines[] = {{0, 0}, {1, 1}, {2, 14}, {3, 15}, {4, 16}};
  for (const auto &c : kLines) {
    std::string l = lst.lines[c.ours];
    if (!l.empty() && l[0] == '\f') l.erase(0, 1);  // this file was printed without form feeds
    EXPECT_EQ(l, real[c.theirs]) << "line " << c.ours;
  }
}

TEST(SasProcs, ListingDateShape) {
  const struct {
    int64_t t;
    const char *text;
  } kDates[] = {{kMarch7, "10:04 Friday, March 7, 2014"}, {0, "00:00 Thursday, January 1, 1970"},
                {1307052900, "22:15 Thursday, June 2, 2011"}, {951782400 + 3600 * 9 + 60 * 5, "09:05 Tuesday, February 29, 2000"}};
  for (const auto &c : kDates) EXPECT_EQ(sas::listingDate(c.t), c.text);
}

TEST(SasProcs, DataStepOutputIsTheDefaultInputOfTheNextProcedure) {
  // _LAST_ is the DATA step's last output: a PROC without DATA= reads it; before any data set is
  // made it is SAS's ERROR.
  sas::Session s;
  s.started = kMarch7;
  Outcome before = run(s, "options nosyntaxcheck; proc print; run;");  // no syntax-check mode after it
  EXPECT_TRUE(before.has("ERROR: There is not a default input data set (_LAST_ is _NULL_)."));
  Outcome r = run(s, "data a b; x = 1; run; proc print; run;");
  EXPECT_TRUE(r.has("NOTE: There were 1 observations read from the data set WORK.B."));
  ASSERT_FALSE(r.lst.empty());
}

}  // namespace
