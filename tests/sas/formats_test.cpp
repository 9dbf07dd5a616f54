// tests/sas/formats_test.cpp -- the SAS stand-in's formats: a table of value, format and the exact
// text SAS writes (rounding, negative and missing values, widths too narrow, date edges), and user
// formats of PROC FORMAT found through FMTSEARCH.
#include <gtest/gtest.h>

#include <string>

#include "sas/formats.h"
#include "sas/log.h"
#include "sas/program.h"
#include "sas/session.h"

namespace {

struct Case {
  double value;
  char missing;  // 0: value is a number
  const char *format;
  const char *text;
};

const Case kCases[] = {
    // BEST.: integers whole, fractions as far as the width goes, E notation when that tells more.
    {1, 0, "BEST12.", "           1"},
    {0.5, 0, "BEST12.", "         0.5"},
    {1.0 / 3, 0, "BEST12.", "0.3333333333"},
    {-1.0 / 3, 0, "BEST12.", "-0.333333333"},
    {123456789012.0, 0, "BEST12.", "123456789012"},
    {1e15, 0, "BEST12.", "        1E15"},
    {1234567890123.0, 0, "BEST12.", "1.2345679E12"},
    {1e-10, 0, "BEST12.", "       1E-10"},
    {0.00001, 0, "BEST12.", "        1E-5"},
    {0.0001, 0, "BEST12.", "      0.0001"},
    {0.25, 0, "BEST3.", "0.3"},
    {0.5, 0, "BEST2.", ".5"},
    {12345, 0, "BEST4.", "12E3"},
    {12, 0, "BEST1.", "*"},
    {0, 0, "BEST8.", "       0"},
    // w.d: decimal rounding half away from zero; the leading 0 goes before decimals do.
    {2.675, 0, "8.2", "    2.68"},
    {-0.5, 0, "8.2", "   -0.50"},
    {0.5, 0, "4.2", "0.50"},
    {-0.5, 0, "4.2", "-.50"},
    {1234.567, 0, "6.2", "1234.6"},
    {1234.567, 0, "5.2", " 1235"},
    {1234.567, 0, "3.2", "1E3"},
    {2.5, 0, "5.", "    3"},
    {-2.5, 0, "5.", "   -3"},
    {-0.4, 0, "5.", "    0"},
    // COMMA, DOLLAR, PERCENT, E, Z.
    {1234567.891, 0, "COMMA12.2", "1,234,567.89"},
    {1234567, 0, "COMMA6.", "1.23E6"},
    {-1234.5, 0, "DOLLAR10.2", "-$1,234.50"},
    {0.1234, 0, "PERCENT8.2", " 12.34% "},
    {0.1, 0, "PERCENT10.", "      10% "},
    {-0.05, 0, "PERCENT10.", "(      5%)"},
    {12345, 0, "E10.", " 1.235E+04"},
    {-0.00012345, 0, "E10.", "-1.235E-04"},
    {12, 0, "Z5.", "00012"},
    {-12, 0, "Z5.", "-0012"},
    {3.14159, 0, "Z6.2", "003.14"},
    // Dates: day 0 is 1 January 1960.
    {0, 0, "DATE9.", "01JAN1960"},
    {-1, 0, "DATE7.", "31DEC59"},
    {20000, 0, "DATE9.", "04OCT2014"},
    {0, 0, "DATE11.", "01-JAN-1960"},
    {2936547, 0, "DATE9.", "29DEC9999"},
    {3000000, 0, "DATE9.", "*********"},
    {0, 0, "DATE.", "01JAN60"},
    {0, 0, "MMDDYY10.", "01/01/1960"},
    {0, 0, "MMDDYY8.", "01/01/60"},
    {0, 0, "MMDDYY6.", "010160"},
    {-1, 0, "DDMMYY10.", "31/12/1959"},
    {0, 0, "YYMMDD10.", "1960-01-01"},
    {0, 0, "YYMMDD8.", "60-01-01"},
    {0, 0, "MONYY7.", "JAN1960"},
    {0, 0, "MONYY.", "JAN60"},
    {20000, 0, "YEAR4.", "2014"},
    // WEEKDATE: the longest form that fits (16601 is Tuesday, 14 June 2005).
    {16601, 0, "WEEKDATE.", "       Tuesday, June 14, 2005"},
    {16601, 0, "WEEKDATE17.", "Tue, Jun 14, 2005"},
    {16601, 0, "WEEKDATE15.", "Tue, Jun 14, 05"},
    {16601, 0, "WEEKDATE9.", "  Tuesday"},
    {16601, 0, "WEEKDATE3.", "Tue"},
    {0, 0, "WEEKDATE3.", "Fri"},
    // Datetimes and times.
    {0, 0, "DATETIME16.", "01JAN60:00:00:00"},
    {0, 0, "DATETIME.", "01JAN60:00:00:00"},
    {86399, 0, "DATETIME20.", "  01JAN1960:23:59:59"},
    {3661, 0, "TIME8.", " 1:01:01"},
    {3661, 0, "TIME5.", " 1:01"},
    {90000, 0, "TIME8.", "25:00:00"},
    {1.5, 0, "TIME11.2", " 0:00:01.50"},
    {-60, 0, "TIME8.", "-0:01:00"},
    // Missing values, ordinary and special.
    {0, '.', "BEST8.", "       ."},
    {0, 'A', "BEST8.", "       A"},
    {0, '.', "8.2", "       ."},
    {0, '.', "DATE9.", "        ."},
};

// The examples SAS's own reference gives for each format the stand-in knows, value for value
// (the reference's blanks counted from its column rulers).
const Case kDocumented[] = {
    // BESTw.: E notation keeps as many digits as fit, without a point when that shows more.
    {1257000, 0, "BEST6.", "1.26E6"},
    {1257000, 0, "BEST3.", "1E6"},
    {-1257000, 0, "BEST6.", "-126E4"},
    {-1257000, 0, "BEST3.", "***"},
    {-0.1, 0, "BEST6.", "  -0.1"},
    {-0.1, 0, "BEST3.", "-.1"},
    {0.1, 0, "BEST6.", "   0.1"},
    {0.1, 0, "BEST3.", "0.1"},
    // w.d
    {23.45, 0, "6.3", "23.450"},
    {1234, 0, "4.", "1234"},
    {1234, 0, "5.", " 1234"},
    {12345, 0, "4.", "12E3"},
    {123.4, 0, "6.2", "123.40"},
    {-1234, 0, "6.", " -1234"},
    // COMMAw.d, DOLLARw.d, PERCENTw.d, Ew., Zw.d
    {23451.23, 0, "COMMA10.2", " 23,451.23"},
    {123451.234, 0, "COMMA10.2", "123,451.23"},
    {1254.71, 0, "DOLLAR10.2", " $1,254.71"},
    {0.1, 0, "PERCENT10.", "      10% "},
    {1.2, 0, "PERCENT10.", "     120% "},
    {-0.05, 0, "PERCENT10.", "(      5%)"},
    {1257, 0, "E10.", " 1.257E+03"},
    {-1257, 0, "E10.", "-1.257E+03"},
    {1350, 0, "Z8.", "00001350"},
    // DATEw. (19068 is 16 March 2012)
    {19068, 0, "DATE5.", "16MAR"},
    {19068, 0, "DATE6.", " 16MAR"},
    {19068, 0, "DATE7.", "16MAR12"},
    {19068, 0, "DATE8.", " 16MAR12"},
    {19068, 0, "DATE9.", "16MAR2012"},
    {19068, 0, "DATE11.", "16-MAR-2012"},
    // MMDDYYw. (19431 is 14 March 2013), DDMMYYw. (19351 is 24 December 2012, 19704 is
    // 12 December 2013), YYMMDDw. (16529 is 3 April 2005)
    {19431, 0, "MMDDYY2.", "03"},
    {19431, 0, "MMDDYY3.", " 03"},
    {19431, 0, "MMDDYY4.", "0314"},
    {19431, 0, "MMDDYY5.", "03/14"},
    {19431, 0, "MMDDYY6.", "031413"},
    {19431, 0, "MMDDYY7.", " 031413"},
    {19431, 0, "MMDDYY8.", "03/14/13"},
    {19431, 0, "MMDDYY10.", "03/14/2013"},
    {19351, 0, "DDMMYY5.", "24/12"},
    {19351, 0, "DDMMYY6.", "241212"},
    {19351, 0, "DDMMYY7.", " 241212"},
    {19351, 0, "DDMMYY8.", "24/12/12"},
    {19351, 0, "DDMMYY10.", "24/12/2012"},
    {19704, 0, "DDMMYY.", "12/12/13"},
    {16529, 0, "YYMMDD2.", "05"},
    {16529, 0, "YYMMDD3.", " 05"},
    {16529, 0, "YYMMDD4.", "0504"},
    {16529, 0, "YYMMDD5.", "05-04"},
    {16529, 0, "YYMMDD6.", "050403"},
    {16529, 0, "YYMMDD7.", " 050403"},
    {16529, 0, "YYMMDD8.", "05-04-03"},
    {16529, 0, "YYMMDD10.", "2005-04-03"},
    // MONYYw., MONNAMEw. (19057 is 5 March 2012), MMYYw., WEEKDATEw. (19158 is Thursday,
    // 14 June 2012)
    {19704, 0, "MONYY5.", "DEC13"},
    {19704, 0, "MONYY7.", "DEC2013"},
    {19057, 0, "MONNAME1.", "M"},
    {19057, 0, "MONNAME3.", "Mar"},
    {19057, 0, "MONNAME5.", "March"},
    {19431, 0, "MMYY5.", "03M13"},
    {19431, 0, "MMYY6.", " 03M13"},
    {19431, 0, "MMYY7.", "03M2013"},
    {19431, 0, "MMYY10.", "   03M2013"},
    {19158, 0, "WEEKDATE3.", "Thu"},
    {19158, 0, "WEEKDATE9.", " Thursday"},
    {19158, 0, "WEEKDATE15.", "Thu, Jun 14, 12"},
    {19158, 0, "WEEKDATE17.", "Thu, Jun 14, 2012"},
    // TIMEw.d (59083 is 4:24:43 p.m., 32083 8:54:43 a.m.), DATETIMEw.d (1668138559 is 3:49:19
    // a.m. on 10 November 2012)
    {59083, 0, "TIME.", "16:24:43"},
    {32083, 0, "TIME.", " 8:54:43"},
    {1668138559, 0, "DATETIME.", "10NOV12:03:49:19"},
    {1668138559, 0, "DATETIME7.", "10NOV12"},
    {1668138559, 0, "DATETIME12.", "  10NOV12:03"},
    {1668138559, 0, "DATETIME18.", "  10NOV12:03:49:19"},
    {1668138559, 0, "DATETIME18.1", "10NOV12:03:49:19.0"},
    {1668138559, 0, "DATETIME19.", " 10NOV2012:03:49:19"},
};

TEST(SasFormats, DocumentedExamples) {
  sas::Session s;
  for (const Case &c : kDocumented) {
    sas::FormatSpec spec;
    ASSERT_TRUE(sas::parseFormatSpec(c.format, &spec)) << c.format;
    bool known = false;
    EXPECT_EQ(sas::formatValue(sas::Value::number(c.value), true, spec, &s, &known), c.text)
        << c.value << " " << c.format;
    EXPECT_TRUE(known) << c.format;
  }
  // $w. (alias $Fw.) and $CHARw. keep leading blanks and cut to the width.
  const struct {
    const char *value, *format, *text;
  } kChar[] = {{" Cary", "$5.", " Cary"}, {"Tokyo", "$5.", "Tokyo"}, {"Carolina", "$5.", "Carol"},
               {" Cary", "$F5.", " Cary"}, {"XYZ", "$CHAR4.", "XYZ "}};
  for (const auto &c : kChar) {
    sas::FormatSpec spec;
    ASSERT_TRUE(sas::parseFormatSpec(c.format, &spec));
    bool known = false;
    EXPECT_EQ(sas::formatValue(sas::Value::text(c.value), false, spec, &s, &known), c.text) << c.format;
    EXPECT_TRUE(known) << c.format;
  }
}

TEST(SasFormats, NumericTable) {
  sas::Session s;
  for (const Case &c : kCases) {
    sas::FormatSpec spec;
    ASSERT_TRUE(sas::parseFormatSpec(c.format, &spec)) << c.format;
    sas::Value v = c.missing ? sas::Value::missingNumber(c.missing) : sas::Value::number(c.value);
    bool known = false;
    EXPECT_EQ(sas::formatValue(v, true, spec, &s, &known), c.text) << c.value << " " << c.format;
    EXPECT_TRUE(known) << c.format;
  }
}

TEST(SasFormats, CharacterAndSpecShapes) {
  const struct {
    const char *value, *format, *text;
  } kChar[] = {{"abcdefg", "$5.", "abcde"}, {"ab", "$CHAR8.", "ab      "}, {"ab", "$.", "ab"}};
  for (const auto &c : kChar) {
    sas::FormatSpec spec;
    ASSERT_TRUE(sas::parseFormatSpec(c.format, &spec));
    EXPECT_EQ(sas::formatValue(sas::Value::text(c.value), false, spec, nullptr), c.text) << c.format;
  }
  const struct {
    const char *text, *name;
    int width, decimals;
    bool ok;
  } kSpecs[] = {{"8.2", "", 8, 2, true},          {"comma12.2", "COMMA", 12, 2, true}, {"$char10.", "$CHAR", 10, -1, true},
                {"$10.", "$", 10, -1, true},      {"DATE.", "DATE", 0, -1, true},     {"sexfmt.", "SEXFMT", 0, -1, true},
                {"best12", "", 0, -1, false},     {"a-b.", "", 0, -1, false}};
  for (const auto &c : kSpecs) {
    sas::FormatSpec f;
    EXPECT_EQ(sas::parseFormatSpec(c.text, &f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f.name, c.name) << c.text;
    EXPECT_EQ(f.width, c.width) << c.text;
    EXPECT_EQ(f.decimals, c.decimals) << c.text;
  }
}

// Runs a program; its log lines.
std::vector<std::string> runProgram(sas::Session &s, const std::string &text) {
  sas::MemoryLog log;
  sas::Program p(s, log, nullptr, nullptr);
  p.run(text);
  return log.lines;
}

bool hasLine(const std::vector<std::string> &lines, const std::string &l) {
  for (const std::string &x : lines)
    if (x == l) return true;
  return false;
}

std::string fmt(sas::Session &s, const sas::Value &v, bool numeric, const char *format) {
  sas::FormatSpec spec;
  EXPECT_TRUE(sas::parseFormatSpec(format, &spec)) << format;
  return sas::formatValue(v, numeric, spec, &s);
}

TEST(SasFormats, UserFormatsRangesListsOtherAndMissing) {
  sas::Session s;
  std::vector<std::string> log = runProgram(s,
                                            "proc format;\n"
                                            "  value band low-<10='small' 10-high='big' .A='absent';\n"
                                            "  value $sex 'M','m'='Male' 'F'='Female' other='?';\n"
                                            "run;\n");
  EXPECT_TRUE(hasLine(log, "NOTE: Format BAND has been output."));
  EXPECT_TRUE(hasLine(log, "NOTE: Format $SEX has been output."));
  const struct {
    sas::Value v;
    bool numeric;
    const char *format, *text;
  } kUse[] = {
      {sas::Value::number(9.99), true, "BAND.", "small "},
      {sas::Value::number(10), true, "BAND.", "big   "},
      {sas::Value::number(-1e9), true, "BAND.", "small "},
      {sas::Value::missingNumber('A'), true, "BAND.", "absent"},
      {sas::Value::missingNumber('.'), true, "BAND.", "     ."},  // no range takes it: as without the format
      {sas::Value::number(12), true, "BAND3.", "big"},
      {sas::Value::text("m"), false, "$SEX.", "Male  "},
      {sas::Value::text("F"), false, "$SEX.", "Female"},
      {sas::Value::text("x"), false, "$SEX.", "?     "},
  };
  for (const auto &c : kUse) EXPECT_EQ(fmt(s, c.v, c.numeric, c.format), c.text) << c.format;
  // Writing it again says it was there.
  log = runProgram(s, "proc format; value $sex 'M'='Man'; run;");
  EXPECT_TRUE(hasLine(log, "NOTE: Format $SEX is already on the library WORK.FORMATS."));
  EXPECT_EQ(fmt(s, sas::Value::text("M"), false, "$SEX."), "Man");
}

// A format that is neither built in nor made by PROC FORMAT is an ERROR where the program names
// it, as SAS writes it, and the step does not run: no value is written under it.
TEST(SasFormats, UnknownFormatIsAnErrorInTheLog) {
  const struct {
    const char *name, *program, *error;
  } kCases[] = {
      {"PUT statement", "data _null_; x = 23192; put x mmyyx7.; run;",
       "ERROR 48-59: The format MMYYX was not found or could not be loaded."},
      {"FORMAT statement", "data a; x = 23192; format x nosuch8.; put x; run;",
       "ERROR 48-59: The format NOSUCH was not found or could not be loaded."},
      {"PUT function", "data _null_; x = 23192; y = put(x, $nosuch.); put y; run;",
       "ERROR 48-59: The format $NOSUCH was not found or could not be loaded."},
      {"PROC PRINT's FORMAT statement", "data a; x = 23192; run; proc print data=a; format x nosuch.; run;",
       "ERROR: The format NOSUCH was not found or could not be loaded."},
  };
  for (const auto &c : kCases) {
    sas::Session s;
    std::vector<std::string> log = runProgram(s, c.program);
    EXPECT_TRUE(hasLine(log, c.error)) << c.name;
    for (const std::string &l : log)
      if (l.find("23192") != std::string::npos)
        EXPECT_NE(l.find("x = 23192"), std::string::npos) << c.name << ": the value was written: " << l;
    EXPECT_GE(s.syscc(), 8) << c.name;
  }
  // Under NOFMTERR a FORMAT statement keeps the unknown format, and its values are written as
  // without it.
  {
    sas::Session s;
    std::vector<std::string> log = runProgram(s, "options nofmterr; data _null_; x = 2.5; format x nosuch8.; put x; run;");
    EXPECT_TRUE(hasLine(log, "2.5")) << "NOFMTERR";
    EXPECT_EQ(s.syscc(), 0) << "NOFMTERR";
  }
  // A user format of the session is known.
  sas::Session s;
  std::vector<std::string> log = runProgram(s, "proc format; value lvl 1='one'; run; data _null_; x = 1; put x lvl.; run;");
  EXPECT_TRUE(hasLine(log, "one")) << "user format";
  EXPECT_FALSE(hasLine(log, "ERROR 48-59: The format LVL was not found or could not be loaded."));
}

TEST(SasFormats, FmtsearchOrderDecidesBetweenLibraries) {
  sas::Session s;
  runProgram(s, "libname fa \"" + s.workFolder() + "\";\nproc format library=fa; value lvl 1='from FA'; run;\n"
                "proc format; value lvl 1='from WORK'; run;");
  EXPECT_EQ(fmt(s, sas::Value::number(1), true, "LVL."), "from WORK");  // WORK comes first
  runProgram(s, "options fmtsearch=(fa work);");
  EXPECT_EQ(fmt(s, sas::Value::number(1), true, "LVL."), "from FA");
  runProgram(s, "options fmtsearch=(work);");
  // An unknown format writes as BEST. and says it is not known.
  sas::FormatSpec spec;
  ASSERT_TRUE(sas::parseFormatSpec("NOSUCH8.", &spec));
  bool known = true;
  EXPECT_EQ(sas::formatValue(sas::Value::number(2.5), true, spec, &s, &known), "     2.5");
  EXPECT_FALSE(known);
}

}  // namespace
