// tests/sas/datastep_test.cpp -- the SAS stand-in's DATA step: programs run against a session, the
// log lines they write (source echo left out) and the data sets they leave, read back through the
// store.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/program.h"
#include "sas/session.h"
#include "sas/text.h"

namespace {

// An echoed source line: its number from column 1, then blanks up to the text at column 12, or a
// continuation line "<number>  ! ". (An echoed blank line, its number alone, cannot be told from a
// PUT of a number: the programs here have none.)
bool isEcho(const std::string &l) {
  size_t k = 0;
  while (k < l.size() && l[k] >= '0' && l[k] <= '9') ++k;
  if (k == 0 || k == l.size()) return false;
  if (l.compare(k, 4, "  ! ") == 0) return true;
  return l.size() > sas::kEchoIndent && l.find_first_not_of(' ', k) == sas::kEchoIndent;
}

struct RunLog {
  std::vector<std::string> out;  // log lines without the echo and the step timing lines
  std::vector<std::string> all;  // every log line
};

bool isTiming(const std::string &l) {
  return l.find("used (Total process time):") != std::string::npos || l.compare(0, 16, "      real time ") == 0 ||
         l.compare(0, 16, "      cpu time  ") == 0;
}

RunLog run(sas::Session &s, const std::string &text) {
  sas::MemoryLog log;
  sas::Program p(s, log, nullptr, nullptr);
  p.run(text);
  RunLog r;
  r.all = log.lines;
  for (const std::string &l : log.lines)
    if (!isEcho(l) && !isTiming(l) && !l.empty()) r.out.push_back(l);
  return r;
}

// The rows of a WORK data set as text: numbers as the shortest text that gives them back, missing
// as ".", character values without trailing blanks; one row per line, values separated by "|".
std::vector<std::string> rows(sas::Session &s, const char *member, sas::DatasetInfo *info = nullptr) {
  sas::Dataset ds;
  std::string why;
  if (!sas::readDataset(s.workFolder(), member, &ds, &why)) return {"<" + why + ">"};
  if (info) *info = ds.info;
  std::vector<std::string> out;
  for (const auto &row : ds.rows) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) line += "|";
      const sas::Value &v = row[i];
      if (!ds.info.vars[i].numeric) {
        std::string t = v.str;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        line += t;
      } else if (v.missing) {
        line += v.missing == '.' ? std::string(".") : std::string(".") + v.missing;
      } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", v.num);
        line += buf;
      }
    }
    out.push_back(line);
  }
  return out;
}

bool has(const std::vector<std::string> &lines, const std::string &want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

std::string joined(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) s += l + "\n";
  return s;
}

// ---- Programs and the data sets they make ----

struct DataCase {
  const char *program;
  const char *member;              // the data set read back
  std::vector<std::string> rows;   // its rows
};

TEST(SasDataStep, ProgramsMakeTheseRows) {
  const DataCase cases[] = {
      // List input: $ for character, informats after a colon, formatted input by columns.
      {"data a; input name $ age :3. born :date9.; datalines;\n"
       "Ann 31 01jan1990\nBob . 15mar2001\n;\nrun;",
       "a", {"Ann|31|10958", "Bob|.|15049"}},
      {"data a; input id 2. code $char4. amt 7.2; datalines;\n0112ab 001234\n;\n",
       "a", {"1|12ab|12.34"}},
      // INFILE DATALINES options: DSD with quoted fields and empty ones, DLM=, MISSOVER, TRUNCOVER.
      {"data a; infile datalines dsd; input a b $ c; datalines;\n1,\"x,y\",3\n4,,6\n7,z,\n;\n", "a",
       {"1|x,y|3", "4||6", "7|z|."}},
      {"data a; infile datalines dlm='|;' missover; input a b c; datalines4;\n1|2\n3;4||5\n;;;;\n", "a",
       {"1|2|.", "3|4|5"}},
      {"data a; infile datalines dlm='2C'x truncover; input a b; datalines;\n1\n2,3\n;\n", "a", {"1|.", "2|3"}},
      // Comments inside statements, over lines.
      {"data a; x = 1 /* one */ + /* two\n */ 2; input /* the data: */ y; datalines;\n5\n;\n", "a", {"3|5"}},
      // Column input: fixed columns, in any order.
      {"data a; input name $ 1-5 age 7-8 code $ 10; datalines;\nAnn   31 x\nBobby  4 y\n;\n", "a",
       {"Ann|31|x", "Bobby|4|y"}},
      // Missing fields flow over to the next line; a character value is cut to length 8.
      {"data a; input x y $; cards;\n1\nabcdefghijk\n2 b\n;\n", "a", {"1|abcdefgh", "2|b"}},
      {"data a; input x; datalines4;\n1\n2;\n;;;;\n", "a", {"1", "."}},
      // Arithmetic, precedence, unary minus, power from right to left, missing propagation.
      {"data a; x = 1 + 2 * 3; y = (1 + 2) * 3; z = -2 ** 2; w = 2 ** 3 ** 2; m = . + 1; d = 7 / 2; run;",
       "a", {"7|9|-4|512|.|3.5"}},
      // Comparison and logic give 1 or 0; IN lists; character comparison pads with blanks.
      {"data a; s = 'ab'; a = (s = 'ab  '); b = s in ('x', 'ab'); c = 3 in (1, 2); d = 1 < 2 and not (2 > 3); "
       "e = . < 0; f = s ne 'ab' or 0; run;",
       "a", {"ab|1|1|0|1|1|0"}},
      {"data a; length s $ 12; s = 'a' || 'bc' || put(5, 3.); t = trim('x  ') || '|'; run;", "a",
       {"abc  5|x|"}},
      // IF/THEN/ELSE, DO blocks, iterative DO, DO WHILE/UNTIL, OUTPUT and DELETE.
      {"data a; do i = 1 to 5; if mod(i, 2) = 0 then do; k = 'even'; output; end; else if i = 5 then delete; "
       "else do; k = 'odd'; output; end; end; run;",
       "a", {"1|odd", "2|even", "3|odd", "4|even"}},
      {"data a; do i = 10 to 1 by -4; output; end; j = 0; do while (j < 3); j + 1; end; do until (j >= 5); j = j + 1; "
       "end; output; run;",
       "a", {"10|0", "6|0", "2|0", "-2|5"}},
      // RETAIN and the sum statement keep values across iterations; others reset to missing.
      {"data a; retain r 10 c 'x'; input v; r = r + v; t = t + 1; n + v; datalines;\n1\n2\n;\n", "a",
       {"11|x|1|.|1", "13|x|2|.|3"}},
      // SET with a subsetting IF, END=, KEEP and DROP statements, and data set options.
      {"data src; do i = 1 to 4; sq = i * i; output; end; run;\n"
       "data a; set src end=last; if sq > 3; keep i flag; flag = last; run;",
       "a", {"2|0", "3|0", "4|1"}},
      {"data src; do i = 1 to 3; sq = i * i; output; end; run;\n"
       "data a(drop=sq rename=(i=n)); set src(keep=i sq) src; run;",
       "a", {"1", "2", "3", "1", "2", "3"}},
      {"data src; x = 1; run; data a b(keep=x); set src; y = 2; output a; output b; run;", "b", {"1"}},
      // A step may read and replace the same data set; OBS= limits what SET reads.
      {"data a; do x = 1 to 3; output; end; run; data a; set a; x = x * 10; run;", "a", {"10", "20", "30"}},
      {"data a; do x = 1 to 3; output; end; run; options obs=2; data b; set a a; run;", "b", {"1", "2", "1", "2"}},
      // Functions.
      {"data a; s = sum(1, ., 3); m = mean(2, ., 4); lo = min(5, ., 2); hi = max(5, 9); n = n(1, ., .); "
       "nm = nmiss(1, ., .); r = round(2.675, 0.01); r2 = round(-2.5); i = int(-3.7); ab = abs(-2); q = sqrt(16); "
       "l = log(exp(2)); md = mod(17, 5); run;",
       "a", {"4|3|2|9|1|2|2.68|-3|-3|2|4|2|2"}},
      {"data a; length t $ 20; t = '  Hello World  '; u = upcase(t); lw = lowcase(t); s = strip(t); "
       "lf = left(t); ln = length(t); sb = substr(t, 3, 5); ix = index(t, 'World'); sc = scan(t, 2); "
       "sl = scan('a,b,c', -1, ','); c1 = cats(' a ', 1, 'b '); c2 = catx('-', 'x', ' ', 'y', 2); run;",
       "a",
       {"  Hello World|  HELLO WORLD|  hello world|Hello World|Hello World|13|Hello|9|World|c|a1b|x-y-2"}},
      {"data a; d = mdy(2, 29, 2020); y = year(d); m = month(d); dd = day(d); w = weekday(d); "
       "k1 = intck('day', '01jan2020'd, '01mar2020'd); k2 = intck('month', '31jan2020'd, '01feb2020'd); "
       "k3 = intck('year', '31dec2019'd, '01jan2021'd); lit = '01jan1960'd; mi = missing(.) + missing('a'); "
       "p = put(3.14159, 5.2); v = input('15mar2001', date9.); v2 = input('12.5', 8.); c = input('  abcdef', $4.); run;",
       "a", {"21974|2020|2|29|7|60|1|2|0|1| 3.14|15049|12.5|abcd"}},
      // Types: a number assigned to a character variable and the other way round.
      {"data a; length c $ 4 n 8; c = 12; n = '34'; x = '5' + 1; run;", "a", {"  12|34|6"}},
  };
  for (const DataCase &c : cases) {
    sas::Session s;
    RunLog r = run(s, c.program);
    EXPECT_EQ(rows(s, c.member), c.rows) << c.program << "\n" << joined(r.all);
    EXPECT_EQ(s.syscc(), 0) << c.program << "\n" << joined(r.all);
  }
}

TEST(SasDataStep, AttributesAreStoredWithTheDataSet) {
  sas::Session s;
  RunLog r = run(s,
                 "data a(label='My data'); length name $ 12 n 4; format d date9. n 8.2; label n = 'Count' d = \"Date\";"
                 " informat d date9.; attrib z length=$6 label='Zed' format=$char6.; name = 'x'; n = 1; d = 0; "
                 "z = 'abc'; tmp = 1; drop tmp; run;");
  sas::DatasetInfo info;
  ASSERT_EQ(rows(s, "a", &info), std::vector<std::string>{"x|1|0|abc"}) << joined(r.all);
  EXPECT_EQ(info.label, "My data");
  ASSERT_EQ(info.vars.size(), 4u);
  const struct {
    const char *name;
    bool numeric;
    int length;
    const char *label, *format, *informat;
  } want[] = {{"name", false, 12, "", "", ""},
              {"n", true, 4, "Count", "8.2", ""},
              {"d", true, 8, "Date", "DATE9.", "DATE9."},
              {"z", false, 6, "Zed", "$CHAR6.", ""}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(info.vars[i].name, want[i].name);
    EXPECT_EQ(info.vars[i].numeric, want[i].numeric) << want[i].name;
    EXPECT_EQ(info.vars[i].length, want[i].length) << want[i].name;
    EXPECT_EQ(info.vars[i].label, want[i].label) << want[i].name;
    EXPECT_EQ(info.vars[i].format, want[i].format) << want[i].name;
    EXPECT_EQ(info.vars[i].informat, want[i].informat) << want[i].name;
  }
  // SET carries the attributes on; a KEEP statement picks the variables.
  run(s, "data b; set a; keep d z; run;");
  ASSERT_EQ(rows(s, "b", &info), std::vector<std::string>{"0|abc"});
  EXPECT_EQ(info.vars[0].format, "DATE9.");
  EXPECT_EQ(info.vars[1].label, "Zed");
}

// After an ERROR, batch SAS checks the rest for syntax only: OBS=0 and NOREPLACE keep every data
// set as it was until the options are reset.
TEST(SasDataStep, SyntaxCheckModeLeavesDataSetsUntilReset) {
  sas::Session s;
  run(s, "data a; x = 1; run;");
  ASSERT_EQ(rows(s, "a"), std::vector<std::string>{"1"});
  // A failed step does not replace its output.
  RunLog r = run(s, "data a; x = 9; foo; run;");
  EXPECT_TRUE(has(r.out, "WARNING: Data set WORK.A was not replaced because this step was stopped.")) << joined(r.all);
  EXPECT_EQ(rows(s, "a"), std::vector<std::string>{"1"});
  EXPECT_EQ(s.syscc(), 8);
  EXPECT_EQ(s.syserr(), 3000);
  r = run(s, "data a; x = 2; run;");
  EXPECT_EQ(r.out, std::vector<std::string>{"WARNING: Data set WORK.A was not replaced because of NOREPLACE option."});
  EXPECT_EQ(rows(s, "a"), std::vector<std::string>{"1"});
  EXPECT_EQ(s.syserr(), 4);  // that step ran with a WARNING
  r = run(s, "data c; set a; run;");
  EXPECT_EQ(r.out, (std::vector<std::string>{"NOTE: There were 0 observations read from the data set WORK.A.",
                                             "NOTE: The data set WORK.C has 0 observations and 1 variables."}));
  run(s, "options obs=max replace; %let syscc = 0; data a; x = 3; run;");
  EXPECT_EQ(rows(s, "a"), std::vector<std::string>{"3"});
  EXPECT_EQ(s.syscc(), 0);
  EXPECT_EQ(s.syserr(), 0);
}

// Programs holding every byte from 1 to 255, as a whole, inside a DATA step, in its data lines and
// in seeded shuffles: errors are fine, a crash or a hang is not; the session goes on afterwards.
TEST(SasDataStep, EveryByteValueIsSurvived) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += char(b);
  std::vector<std::string> programs = {bytes, "data a; " + bytes + "\nrun;",
                                       "data a; input x $ y; datalines;\n" + bytes + "\n;\n",
                                       "data a; x = '" + bytes + "'; run;", "data _null_; put " + bytes + "; run;"};
  unsigned seed = 12345;
  for (int k = 0; k < 20; ++k) {
    std::string shuffled = "data a; ";
    for (int i = 0; i < 300; ++i) {
      seed = seed * 1103515245u + 12345u;
      shuffled += bytes[(seed >> 16) % bytes.size()];
    }
    programs.push_back(shuffled + "\nrun;");
  }
  // Nesting without end: parentheses, prefix operators, DO blocks, IF ... THEN IF ...
  std::string deep(100000, '(');
  programs.push_back("data a; x = " + deep + "1" + std::string(100000, ')') + "; run;");
  programs.push_back("data a; x = " + std::string(100000, '-') + "1; y = " + std::string(50000, '^') + "1; run;");
  std::string sum = "1";
  for (int i = 0; i < 200000; ++i) sum += "+1";
  programs.push_back("data a; x = " + sum + "; y = -(" + sum + "); run;");
  std::string dos, ifs;
  for (int i = 0; i < 50000; ++i) dos += "do; ", ifs += "if 1 then ";
  programs.push_back("data a; " + dos + "x = 1; run;");
  programs.push_back("data a; " + ifs + "x = 1; run;");
  // Values and widths far out of range.
  programs.push_back("data _null_; x = put(1, 1000.); y = put(1e300, best1000.); z = mdy(1e300, -1e300, 1e20); "
                     "put x 1000. y $1000. z= ; w = substr('abc', 1e18, -1e18); v = scan('a b', -1e18); "
                     "u = intck('month', 1e300, -1e300); t = round(1e300, 1e-300); input a 100000-100005; "
                     "datalines;\n1\n;\n");
  programs.push_back("%put %eval(" + deep + "1" + std::string(100000, ')') + ");");
  std::string strs;
  for (int i = 0; i < 100000; ++i) strs += "%str(";
  programs.push_back("%put " + strs + "x" + std::string(100000, ')') + ";");
  programs.push_back("%macro m; %m %mend; %m");
  for (const std::string &prog : programs) {
    sas::Session s;
    RunLog r = run(s, prog);
    EXPECT_FALSE(r.all.empty());
    // The session still runs programs: options back, a step makes its data set.
    RunLog after = run(s, "options obs=max replace;\ndata z; x = 1; run;");
    EXPECT_EQ(rows(s, "z"), std::vector<std::string>{"1"}) << joined(after.all);
  }
}

// The marker as a real SAS log draws it: the dashes from the column of the offending word, as many
// as it has characters, the code under the first dash, then the ERROR. Read from a real log when
// the folder of real SAS material is there, and drawn the same way by the stand-in.
struct Marker {
  std::string word;
  std::string code;
};
bool markerAbove(const std::vector<std::string> &lines, size_t errorLine, Marker *m) {
  if (errorLine < 3) return false;
  const std::string &src = lines[errorLine - 3], &dashes = lines[errorLine - 2], &code = lines[errorLine - 1];
  size_t col = dashes.find('-');
  if (col == std::string::npos || dashes.find_first_not_of(' ') != col) return false;
  size_t n = dashes.find_last_of('-') - col + 1;
  if (dashes.size() != col + n || code.find_first_not_of(' ') != col || src.size() < col + n) return false;
  m->word = src.substr(col, n);
  m->code = code.substr(col);
  return true;
}

TEST(SasDataStep, ErrorMarkerHasTheShapeOfARealLog) {
  std::string real;
  if (!sas::readWholeFile(std::string(TESSEL_REALDATA_DIR) + "/logs/phuse/tested_DS_DISPOSITION_LOG_ACCENTURE_DATA.log",
                          &real))
    GTEST_SKIP() << "the real SAS material is not next to the repository";
  std::vector<std::string> lines;
  for (size_t b = 0; b < real.size();) {
    size_t e = real.find('\n', b);
    std::string l = real.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
    b = e == std::string::npos ? real.size() : e + 1;
  }
  const char kError[] = "ERROR 180-322: Statement is not valid or it is used out of proper order.";
  Marker want;
  bool found = false;
  for (size_t i = 0; i < lines.size() && !found; ++i)
    found = lines[i] == kError && markerAbove(lines, i, &want) && want.word == "declare";
  ASSERT_TRUE(found) << "the real log's marker under DECLARE";
  EXPECT_EQ(want.code, "180");

  sas::Session s;
  RunLog r = run(s, "data arm;\n        declare hash h(dataset:'arm');\nrun;");
  auto it = std::find(r.all.begin(), r.all.end(), kError);
  ASSERT_NE(it, r.all.end()) << joined(r.all);
  Marker got;
  ASSERT_TRUE(markerAbove(r.all, size_t(it - r.all.begin()), &got)) << joined(r.all);
  EXPECT_EQ(got.word, want.word);
  EXPECT_EQ(got.code, want.code);
  // The source line above it is echoed as the real log echoes: number, then the text from a fixed column.
  EXPECT_EQ(*(it - 3), "2                  declare hash h(dataset:'arm');");
}

// In a statement over several lines the marker goes right under the line that holds the word; the
// statement's later lines follow it, then the message.
TEST(SasDataStep, ErrorMarkerUnderItsOwnLine) {
  sas::Session s;
  RunLog r = run(s, "data a;\n  nosuch x\n    y z;\n  x = 1 +\n      + ;\nrun;");
  const std::vector<std::string> want = {
      "1          data a;",
      "2            nosuch x",
      "             ------",
      "             180",
      "3              y z;",
      "ERROR 180-322: Statement is not valid or it is used out of proper order.",
      "",
      "4            x = 1 +",
      "5                + ;",
      "                   -",  // under the ';' where an operand was due
      "                   22",
      "                   76",
      "ERROR 22-322: Syntax error, expecting one of the following: a name, a quoted string, a numeric constant, a "
      "datetime constant, a missing value, INPUT, PUT.",
      "",
      "ERROR 76-322: Syntax error, statement will be ignored.",
      "",
      "6          run;",
  };
  ASSERT_GE(r.all.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(r.all.begin(), r.all.begin() + long(want.size())), want) << joined(r.all);
}

// A member whose file is damaged stops the step that reads it; one whose pages end early ends the step
// with the error after the rows that could be read, and the output is not replaced.
TEST(SasDataStep, DamagedInputs) {
  sas::Session s;
  run(s, "data good; do i = 1 to 3; output; end; run; data out; x = 1; run;");
  std::string bytes;
  ASSERT_TRUE(sas::readWholeFile(s.workFolder() + "\\good.sas7bdat", &bytes));
  FILE *f = std::fopen((s.workFolder() + "\\bad.sas7bdat").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("garbage", 1, 7, f);
  std::fclose(f);
  // The last data page holds one row fewer than the data set counts: it ends early.
  uint32_t pageSize;
  std::memcpy(&pageSize, bytes.data() + 204, 4);
  ASSERT_LT(pageSize, bytes.size());
  --bytes[bytes.size() - pageSize + 34];
  f = std::fopen((s.workFolder() + "\\cut.sas7bdat").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  RunLog r = run(s, "data out; set bad; run;");
  EXPECT_TRUE(has(r.out, "ERROR: File WORK.BAD.DATA is damaged. I/O processing did not complete.")) << joined(r.all);
  EXPECT_EQ(s.syserr(), 3000);
  run(s, "options obs=max replace;");
  r = run(s, "data out; set cut; run;");
  EXPECT_TRUE(has(r.out, "ERROR: The file is damaged: it ends after 2 of its 3 observations.")) << joined(r.all);
  EXPECT_TRUE(has(r.out, "NOTE: There were 2 observations read from the data set WORK.CUT.")) << joined(r.all);
  EXPECT_TRUE(has(r.out, "WARNING: Data set WORK.OUT was not replaced because this step was stopped.")) << joined(r.all);
  EXPECT_EQ(s.syserr(), 1012);  // stopped as it ran
  EXPECT_EQ(rows(s, "out"), std::vector<std::string>{"1"});
}

TEST(SasDataStep, PermanentLibrariesAndTheDate) {
  sas::Session s;
  std::string lib = s.workFolder() + "\\perm";
  CreateDirectoryA(lib.c_str(), nullptr);
  RunLog r = run(s, "libname mylib \"" + lib + "\"; data mylib.Keep; x = 1; run; data b; set MyLib.keep; "
                    "t = today() - date(); y = year(today()); run;");
  EXPECT_TRUE(has(r.out, "NOTE: The data set MYLIB.KEEP has 1 observations and 1 variables.")) << joined(r.all);
  EXPECT_TRUE(has(r.out, "NOTE: There were 1 observations read from the data set MYLIB.KEEP.")) << joined(r.all);
  SYSTEMTIME now;
  GetLocalTime(&now);
  EXPECT_EQ(rows(s, "b"), std::vector<std::string>{"1|0|" + std::to_string(now.wYear)});
  EXPECT_TRUE(sas::datasetExists(lib, "KEEP"));
  sas::deleteDataset(lib, "keep");
  RemoveDirectoryA(lib.c_str());
}

// Within the bounds of nesting, long expressions work: a sum of 400 terms, 150 parentheses deep.
TEST(SasDataStep, LongExpressionsWithinTheirBounds) {
  sas::Session s;
  std::string sum = "1";
  for (int i = 1; i < 400; ++i) sum += " + 1";
  RunLog r = run(s, "data a; x = " + sum + "; y = " + std::string(150, '(') + "2" + std::string(150, ')') + " * 3; run;");
  EXPECT_EQ(rows(s, "a"), std::vector<std::string>{"400|6"}) << joined(r.out);
  EXPECT_EQ(s.syscc(), 0);
}

// ---- What the log says ----

struct LogCase {
  const char *program;
  std::vector<std::string> out;  // log lines without echo, timing and blank lines
  int syscc;
};

const char kStopped[] = "NOTE: The SAS System stopped processing this step because of errors.";
const char kObs0[] =
    "NOTE: SAS set option OBS=0 and will continue to check statements. This might cause NOTE: No observations in a "
    "data set.";

TEST(SasDataStep, LogLines) {
  const LogCase cases[] = {
      {"data a; x = .; y = x + 1; z = x * 2; run;",
       {"NOTE: Missing values were generated as a result of performing an operation on missing values.",
        "      Each place is given by: (Number of times) at (Line):(Column).", "      1 at 1:22", "      1 at 1:33",
        "NOTE: The data set WORK.A has 1 observations and 3 variables."},
       0},
      {"data a; do i = 1 to 3; y = z + i; end; run;",
       {"NOTE: Variable z is uninitialized.",
        "NOTE: Missing values were generated as a result of performing an operation on missing values.",
        "      Each place is given by: (Number of times) at (Line):(Column).", "      3 at 1:30",
        "NOTE: The data set WORK.A has 1 observations and 3 variables."},
       0},
      {"data a; n = '3' + 1; length c $ 8; c = n; run;",
       {"NOTE: Character values have been converted to numeric values at the places given by: (Line):(Column).",
        "      1:13",
        "NOTE: Numeric values have been converted to character values at the places given by: (Line):(Column).",
        "      1:40", "NOTE: The data set WORK.A has 1 observations and 2 variables."},
       0},
      {"data src; x = 1; output; output; run; data b; set src; run;",
       {"NOTE: The data set WORK.SRC has 2 observations and 1 variables.",
        "NOTE: There were 2 observations read from the data set WORK.SRC.",
        "NOTE: The data set WORK.B has 2 observations and 1 variables."},
       0},
      // PUT: list output, literal text, named output, a format, _ALL_, a new line.
      {"data _null_; x = 5; c = 'ab'; m = .; put x c m; put 'x=' x; put x= c=; put x 6.2 '|'; put _all_; "
       "put 'a' / 'b'; run;",
       {"5 ab .", "x=5", "x=5 c=ab", "  5.00|", "x=5 c=ab m=. _ERROR_=0 _N_=1", "a", "b"},
       0},
      {"data _null_; input a b; put a= b=; datalines;\n1\n2 3\n4\n;\n",
       {"a=1 b=2", "NOTE: LOST CARD.", "a=4 b=. _ERROR_=1 _N_=2",
        "NOTE: SAS went to a new line when INPUT statement reached past the end of a line."},
       0},
      // A missing data set stops the step at once; the output is noted as incomplete.
      {"data b; set nosuch; run;",
       {"ERROR: File WORK.NOSUCH.DATA does not exist.", kStopped, kObs0,
        "WARNING: The data set WORK.B may be incomplete.  When this step was stopped there were 0 observations and 0 "
        "variables."},
       8},
      {"data b; set nolib.x; run;",
       {"ERROR: Libref NOLIB is not assigned.", kStopped, kObs0,
        "WARNING: The data set WORK.B may be incomplete.  When this step was stopped there were 0 observations and 0 "
        "variables."},
       8},
      {"options noreplace; data a; x = 1; run; data a; x = 2; run;",
       {"NOTE: The data set WORK.A has 1 observations and 1 variables.",
        "WARNING: Data set WORK.A was not replaced because of NOREPLACE option."},
       4},
      {"data a(drop=nosuch); x = 1; keep x other; run;",
       {"WARNING: The variable other in the DROP, KEEP, or RENAME list has never been referenced.",
        "WARNING: The variable nosuch in the DROP, KEEP, or RENAME list has never been referenced.",
        "NOTE: The data set WORK.A has 1 observations and 1 variables."},
       4},
      {"data a; length s $ 3; s = 'abc'; length s $ 5; run;",
       {"WARNING: Length of character variable s has already been set.  Use the LENGTH statement as the very first "
        "statement in the DATA STEP to declare the length of a character variable.",
        "NOTE: The data set WORK.A has 1 observations and 1 variables."},
       4},
      {"data a; x = sqrt(-1); run;",
       {"NOTE: Invalid argument to function SQRT at line 1 column 13.", "x=. _ERROR_=1 _N_=1",
        "NOTE: The data set WORK.A has 1 observations and 1 variables."},
       0},
      {"data a; input d :date9.; datalines;\nxyz\n;\n",
       {"NOTE: Invalid data for d in line 2 1-3.", "RULE:      ----+----1", "d=. _ERROR_=1 _N_=1",
        "NOTE: The data set WORK.A has 1 observations and 1 variables."},
       0},
  };
  for (const LogCase &c : cases) {
    sas::Session s;
    RunLog r = run(s, c.program);
    EXPECT_EQ(r.out, c.out) << c.program << "\n" << joined(r.all);
    EXPECT_EQ(s.syscc(), c.syscc) << c.program;
  }
}

// Statements and options the DATA step does not know, and wrong ones: SAS's numbered ERROR under
// the word, the step stopped, the session in syntax-check mode.
TEST(SasDataStep, ErrorsInSasWords) {
  const struct {
    const char *program;
    const char *error;
    const char *marked;  // the text the marker's dashes stand under
  } cases[] = {
      {"data a; foo x; run;", "ERROR 180-322: Statement is not valid or it is used out of proper order.", "foo"},
      {"data a(where=(x>1)); x = 1; run;", "ERROR 22-7: Invalid option name WHERE.", "where"},
      {"data a; set b(firstobs=2); run;", "ERROR 22-7: Invalid option name FIRSTOBS.", "firstobs"},
      {"data a; x = nosuchfn(1); run;", "ERROR 68-185: The function NOSUCHFN is unknown, or cannot be accessed.",
       "nosuchfn"},
      {"data a; x = 1; else x = 2; run;", "ERROR 160-185: No matching IF-THEN clause.", "else"},
      {"data a; x = 1; if x then where y; run;", "ERROR 180-322: Statement is not valid or it is used out of proper order.",
       "where"},
      {"data a; x = 1; end; run;", "ERROR 161-185: No matching DO/SELECT statement.", "end"},
      {"data a; x = (1 + ; run;",
       "ERROR 22-322: Syntax error, expecting one of the following: a name, a quoted string, a numeric constant, a "
       "datetime constant, a missing value, INPUT, PUT.",
       nullptr},
      {"data a; x = 1 2; run;",
       "ERROR 22-322: Syntax error, expecting one of the following: !, !!, &, *, **, +, -, /, ;, <, <=, <>, =, >, ><, "
       ">=, AND, EQ, GE, GT, IN, LE, LT, MAX, MIN, NE, NG, NL, NOTIN, OR, ^=, |, ||, ~=.",
       "2"},
      {"data a; input x nosuch9.; datalines;\n1\n;\n",
       "ERROR 48-59: The informat NOSUCH9. was not found or could not be loaded.", "nosuch9."},
      {"data a; set x; set y; run;", "ERROR: File WORK.X.DATA does not exist.", nullptr},
      {"data x; v = 1; run; data a; set x(keep=v w); run;", "ERROR: Variable w is not on file WORK.X.", nullptr},
      {"data a; do i = 1 to 2; x = i; run;", "ERROR 117-185: There was 1 unclosed DO block.", nullptr},
      {"data a b; x = 1; output c; run;", "ERROR 455-185: Data set WORK.C is not in the DATA statement.", "c"},
      {"data a; infile 'x.txt'; input x; run;", "ERROR 23-2: Invalid filename X.TXT.", nullptr},
  };
  for (const auto &c : cases) {
    sas::Session s;
    RunLog r = run(s, c.program);
    auto it = std::find(r.all.begin(), r.all.end(), c.error);
    ASSERT_NE(it, r.all.end()) << c.program << "\n" << joined(r.all);
    EXPECT_TRUE(has(r.out, kStopped)) << c.program;
    EXPECT_EQ(s.syscc(), 8) << c.program;
    EXPECT_EQ(s.syserr(), 3000) << c.program;
    EXPECT_EQ(s.options.obs, 0) << c.program;
    EXPECT_FALSE(s.options.replace) << c.program;
    if (!c.marked) continue;
    // The marker: dashes under the marked text of the line above, the code under them.
    size_t at = size_t(it - r.all.begin());
    ASSERT_GE(at, 3u) << c.program;
    const std::string &src = r.all[at - 3], &dashes = r.all[at - 2], &code = r.all[at - 1];
    size_t col = dashes.find('-');
    ASSERT_NE(col, std::string::npos) << c.program << "\n" << joined(r.all);
    std::string len = std::string(c.marked);
    EXPECT_EQ(src.substr(col, len.size()), c.marked) << joined(r.all);
    EXPECT_EQ(dashes, std::string(col, ' ') + std::string(len.size(), '-')) << joined(r.all);
    EXPECT_EQ(code, std::string(col, ' ') + std::string(c.error + 6, std::strchr(c.error, '-') - c.error - 6))
        << joined(r.all);
  }
}

}  // namespace
