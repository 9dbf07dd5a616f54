// tests/sas/datastep_test.cpp -- the SAS stand-in's DATA step: programs run against a session, the
// log lines they write (source echo left out) and the data sets they leave, read back through the
// store.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/program.h"
#include "sas/session.h"
#include "sas/text.h"

namespace {

// An echoed source line: its number from column 1, then blanks up to the text at column 12 (or
// nothing), or a continuation line "<number>  ! ".
bool isEcho(const std::string &l) {
  size_t k = 0;
  while (k < l.size() && l[k] >= '0' && l[k] <= '9') ++k;
  if (k == 0) return false;
  if (k == l.size()) return true;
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
       "p = put(3.14159, 5.2); v = input('15mar2001', date9.); v2 = input('12.5', 8.); run;",
       "a", {"21974|2020|2|29|7|60|1|2|0|1| 3.14|15049|12.5"}},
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

}  // namespace
