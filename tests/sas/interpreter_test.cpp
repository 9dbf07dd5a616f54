// tests/sas/interpreter_test.cpp -- the SAS stand-in's interpreter on the session programs the link
// program sends and on the start-up program, its macro language and its errors; the command-line
// parser; the fault knobs' parser.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "sas/cmdline.h"
#include "sas/knobs.h"
#include "sas/program.h"
#include "sas/session.h"
#include "sas/text.h"
#include "session/session.h"  // the error check's programs, as the link program sends them
#include "testFiles.h"

namespace {

// An echoed source line: its number from column 1, then blanks up to the text at column 12. (An
// echoed blank line, its number alone, cannot be told from a %put of a number: the programs here
// have none.)
bool isEcho(const std::string &l) {
  size_t k = 0;
  while (k < l.size() && l[k] >= '0' && l[k] <= '9') ++k;
  if (k == 0 || k == l.size()) return false;
  return l.size() > sas::kEchoIndent && l.find_first_not_of(' ', k) == sas::kEchoIndent;
}

// Runs text in the session; the log lines that are not echoed source lines.
std::vector<std::string> run(sas::Session &s, const std::string &text, sas::Host *host = nullptr,
                             std::vector<std::string> *all = nullptr) {
  sas::MemoryLog log;
  sas::Program p(s, log, nullptr, host);
  p.run(text);
  std::vector<std::string> out;
  for (const std::string &l : log.lines)
    if (!isEcho(l)) out.push_back(l);
  if (all) *all = log.lines;
  return out;
}

std::vector<std::string> report(const char *syntax, const char *dms, const char *obs, const char *replace,
                                const char *syserr, const char *syscc, const char *exists) {
  return {std::string("syntaxcheck option setting= ") + syntax, std::string("dmssynchk option setting= ") + dms,
          std::string("obs option setting=") + obs,              std::string("replace option setting=") + replace,
          std::string("syserr= ") + syserr,                      std::string("syscc= ") + syscc,
          std::string("error exists= ") + exists};
}

TEST(SasSessionPrograms, DefineResetCheckReportExactLines) {
  sas::Session s;
  std::vector<std::string> all;
  // Batch defaults: syntax checking on.
  EXPECT_EQ(run(s, kDefineProgram, nullptr, &all),
            report("SYNTAXCHECK", "NODMSSYNCHK", "9223372036854775807", "REPLACE", "0", "0", "0"));
  // The program's 17 lines are echoed, numbered, before the report that its last line prints.
  ASSERT_EQ(all.size(), 17u + 7u);
  EXPECT_EQ(all[0], "1          %macro tessel_reporterroryesno;");
  EXPECT_EQ(all[16], "17         %tessel_checksyntaxsyserrsyscc; run;");
  EXPECT_TRUE(run(s, kResetProgram).empty());
  EXPECT_EQ(run(s, kCheckProgram, nullptr, &all),
            report("NOSYNTAXCHECK", "NODMSSYNCHK", "9223372036854775807", "REPLACE", "0", "0", "0"));
  EXPECT_EQ(all[0], "22         %tessel_checksyntaxsyserrsyscc; run;");  // numbers run on through the session
}

TEST(SasSessionPrograms, ErrorInStepEntersSyntaxCheckModeUntilReset) {
  sas::Session s;
  run(s, kDefineProgram);
  std::vector<std::string> out = run(s, "proc nosuch data=x;\r\nrun;");
  EXPECT_EQ(out.at(0), "ERROR: Procedure NOSUCH not found.");
  EXPECT_EQ(run(s, kCheckProgram), report("SYNTAXCHECK", "NODMSSYNCHK", "0", "NOREPLACE", "3000", "8", "1"));
  run(s, kResetProgram);
  // The options and SYSCC are back; SYSERR holds the last step's status until a step runs clean.
  EXPECT_EQ(run(s, kCheckProgram), report("NOSYNTAXCHECK", "NODMSSYNCHK", "9223372036854775807", "REPLACE", "3000",
                                          "0", "1"));
}

// PROC DISPLAY of the task loop's entry, seen by a host that records what it was asked.
class RecordingHost : public sas::Host {
 public:
  bool display(const sas::DisplayEntry &e, sas::Program &program, std::string *) override {
    entries.push_back(e);
    for (const char *v : {"MTXNAME", "FMONAME", "PRTTOLOG", "PRTTOLST", "SCLDATPDEF"}) {
      std::string value;
      program.macros().lookup(v, &value);
      vars[v] = sas::dequote(value);  // as the task loop takes them
    }
    return true;
  }
  std::vector<sas::DisplayEntry> entries;
  std::map<std::string, std::string> vars;
};

std::string tempFolder(const char *name) {
  char tmp[MAX_PATH];
  GetTempPathA(sizeof tmp, tmp);
  std::string dir = std::string(tmp) + name + std::to_string(GetCurrentProcessId()) + "\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

// A SAS literal in single quotes, its own single quotes doubled: how the link program writes paths.
std::string literal(const std::string &text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// The start-up program, as the link program formats it.
std::string startupProgram(const std::string &installDir, const std::string &log = "C:\\t\\p.log",
                           const std::string &lst = "C:\\t\\p.lst") {
  char buf[4096];
  std::snprintf(buf, sizeof buf,
                "%%let scldatpdef=%s;%%let mtxname=%s;%%let fmoname=%s;%%let prttolog=%s;%%let "
                "prttolst=%s;%%let rc=0;%%let statusmsg = \" \";libname tslL10c %s;proc display "
                "c=tslL10c.Tessel.looper.scl;run;%%put statusmsg= &statusmsg;%%put rc= &rc;",
                literal(installDir + "calyx.dat").c_str(), "tesselMutex53xt19oi31", "tesselFileMapObj45ku84rs97",
                literal(log).c_str(), literal(lst).c_str(), literal(installDir).c_str());
  return buf;
}

TEST(SasStartupProgram, DisplayRunsTheLoopWithTheMacroVariablesThenPuts) {
  std::string dir = tempFolder("sas_startup_");
  std::string catalog = dir + "TESSEL.SAS7BCAT";  // found without regard to case
  ASSERT_TRUE(testfiles::writeFile(catalog, ""));  // the catalog only has to be there
  sas::Session s;
  RecordingHost host;
  std::vector<std::string> out = run(s, startupProgram(dir), &host);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.entries[0].libref, "TSLL10C");
  EXPECT_EQ(host.entries[0].folder, dir);
  EXPECT_EQ(host.vars["MTXNAME"], "tesselMutex53xt19oi31");
  EXPECT_EQ(host.vars["FMONAME"], "tesselFileMapObj45ku84rs97");
  EXPECT_EQ(host.vars["PRTTOLOG"], "C:\\t\\p.log");
  EXPECT_EQ(host.vars["PRTTOLST"], "C:\\t\\p.lst");
  EXPECT_EQ(host.vars["SCLDATPDEF"], dir + "calyx.dat");
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], "statusmsg= \" \"");
  EXPECT_EQ(out.back(), "rc= 0");
  EXPECT_EQ(s.syscc(), 0);
  DeleteFileA(catalog.c_str());

  // Without the catalog the loop does not start and the log says so as SAS does.
  sas::Session s2;
  RecordingHost host2;
  out = run(s2, startupProgram(dir), &host2);
  EXPECT_TRUE(host2.entries.empty());
  bool found = false;
  for (const std::string &l : out) found = found || l == "ERROR: Catalog TSLL10C.TESSEL does not exist.";
  EXPECT_TRUE(found);
  EXPECT_EQ(s2.syscc(), 8);
  EXPECT_EQ(out.back(), "rc= 0");
  RemoveDirectoryA(dir.c_str());
}

// Folders whose names hold a macro reference, a macro statement, a semicolon and a quote reach the
// task loop and the libname as written: single quotes keep the macro processor out, and a doubled
// quote is one quote again.
TEST(SasStartupProgram, LiteralPathsReachTheLoopAsWritten) {
  std::string dir = tempFolder("sas_startup_x&mtxname O'Brien;pct%put INJ;_");
  ASSERT_TRUE(testfiles::writeFile(dir + "tessel.sas7bcat", ""));
  std::string log = "C:\\users\\x&mtxname\\Docs\\p.log", lst = "C:\\users\\O'Brien;a%put INJ;\\p.lst";
  sas::Session s;
  RecordingHost host;
  std::vector<std::string> out = run(s, startupProgram(dir, log, lst), &host);
  ASSERT_EQ(host.entries.size(), 1u);
  EXPECT_EQ(host.entries[0].folder, dir);
  EXPECT_EQ(host.vars["PRTTOLOG"], log);
  EXPECT_EQ(host.vars["PRTTOLST"], lst);
  EXPECT_EQ(host.vars["SCLDATPDEF"], dir + "calyx.dat");
  EXPECT_EQ(host.vars["MTXNAME"], "tesselMutex53xt19oi31");
  // No reference resolved (it would WARN), no %put run (its line would be INJ), no ERROR.
  for (const std::string &l : out) {
    EXPECT_NE(l.rfind("WARNING", 0), 0u) << l;
    EXPECT_NE(l.rfind("ERROR", 0), 0u) << l;
    EXPECT_NE(l, "INJ");
  }
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(out[out.size() - 2], "statusmsg= \" \"");
  EXPECT_EQ(out.back(), "rc= 0");
  EXPECT_EQ(s.syscc(), 0);
  DeleteFileA((dir + "tessel.sas7bcat").c_str());
  RemoveDirectoryA(dir.c_str());
}

// DEQUOTE as SAS has it: one literal at both ends, its doubled quotes made single; anything else
// stays as it is.
TEST(SasText, Dequote) {
  struct {
    const char *in, *out;
  } cases[] = {
      {"'a&b'", "a&b"},         {"\"a\"", "a"},       {"'O''Brien'", "O'Brien"},    {"''''", "'"},
      {"\"say \"\"hi\"\"\"", "say \"hi\""},           {"'it''s' 'x'", "'it''s' 'x'"}, {"'a'b'", "'a'b'"},
      {"'''", "'''"},           {"'", "'"},           {"abc", "abc"},               {"'abc\"", "'abc\""},
      {"''", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(sas::dequote(c.in), c.out) << c.in;
}

// The task loop runs for the whole session inside PROC DISPLAY's step: the statement that started
// the step is in the log before it runs.
class LogSeeingHost : public sas::Host {
 public:
  explicit LogSeeingHost(sas::MemoryLog &log) : log_(log) {}
  bool display(const sas::DisplayEntry &, sas::Program &, std::string *) override {
    seen = log_.lines;
    return true;
  }
  std::vector<std::string> seen;

 private:
  sas::MemoryLog &log_;
};

TEST(SasStartupProgram, DisplaysStatementIsLoggedBeforeTheLoopRuns) {
  std::string dir = tempFolder("sas_startup_echo_");
  std::string catalog = dir + "tessel.sas7bcat";
  ASSERT_TRUE(testfiles::writeFile(catalog, ""));  // the catalog only has to be there
  sas::Session s;
  sas::MemoryLog log;
  LogSeeingHost host(log);
  sas::Program p(s, log, nullptr, &host);
  std::string program = startupProgram(dir);
  size_t run = program.find(";run;");
  ASSERT_NE(run, std::string::npos);
  program.insert(run + 1, "\n");  // the RUN statement on a line of its own
  p.run(program);
  ASSERT_FALSE(host.seen.empty());
  EXPECT_EQ(host.seen.back().find("run;%put statusmsg="), sas::kEchoIndent) << host.seen.back();
  DeleteFileA(catalog.c_str());
  RemoveDirectoryA(dir.c_str());
}

// What a program prints (echo left out), and the SYSCC it leaves.
struct LangCase {
  const char *program;
  std::vector<std::string> out;
  int syscc;
};

TEST(SasMacroLanguage, Table) {
  const LangCase cases[] = {
      {"%let x =  a b  ; %put [&x];", {"[a b]"}, 0},
      {"%let x=1; %put &x.y &x..z;", {"1y 1.z"}, 0},
      {"%let a=1; %let b=a; %put &&&b;", {"1"}, 0},
      {"%let n=2; %let v2=two; %put &&v&n;", {"two"}, 0},
      {"%macro m(a, b=2); %put &a-&b; %mend; %m(1) %m(3, b=4)", {"1-2", "3-4"}, 0},
      // Integers compare as numbers, anything else as text.
      {"%macro t(x,y); %if &x < &y %then %put lt; %else %put ge; %mend; %t(2,10) %t(a2,a10) %t(-3,2)",
       {"lt", "ge", "lt"}, 0},
      {"%macro c(v); %if &v=1 %then %put one; %else %if &v=2 %then %put two; %else %put other; %mend; %c(2) %c(3)",
       {"two", "other"}, 0},
      {"%macro d; %if 1 %then %do; %put a; %put b; %end; %else %put c; %mend; %d", {"a", "b"}, 0},
      {"%macro e(v); %if (&v eq 1) or (&v ^= 1 and &v ne 4) %then 1; %else 0; %mend; %put %e(1)%e(4)%e(5);",
       {"101"}, 0},
      {"%put %eval(1+2*3) %eval((1+2)*3) %eval(7/2) %eval(2 > 10) %eval(a = a);", {"7 9 3 0 1"}, 0},
      {"%put %nrstr(&x %y) %str(a  b);", {"&x %y a  b"}, 0},
      {"%put %sysfunc(getoption(obs)); options obs=5 noreplace; %put %sysfunc(getoption(obs)) "
       "%sysfunc(getoption(replace));",
       {"9223372036854775807", "5 NOREPLACE"}, 0},
      {"options fmtsearch=(mylib.cat work); %put %sysfunc(getoption(fmtsearch));", {"(MYLIB.CAT WORK)"}, 0},
      {"/* %put no; */ %put yes; * a comment; %* a macro comment; %put z;", {"yes", "z"}, 0},
      {"title 'a'; libname w2 clear; run; quit;", {"WARNING: Libref W2 is not assigned."}, 4},
      // Errors and warnings in SAS's words, with the SYSCC they leave.
      // The marker under the word, from the echo's text column on.
      {"foo x;", {"           ---", "           180", "ERROR 180-322: Statement is not valid or it is used out of proper order.", ""}, 8},
      {"%put a&nosuch;", {"WARNING: Apparent symbolic reference NOSUCH not resolved.", "a&nosuch"}, 4},
      {"%put '&nosuch' \"&nosuch\";",
       {"WARNING: Apparent symbolic reference NOSUCH not resolved.", "'&nosuch' \"&nosuch\""}, 4},
      {"options nosuchopt;", {"ERROR 13-12: Unrecognized SAS option name, NOSUCHOPT."}, 8},
      {"%nosuch;",
       {"WARNING: Apparent invocation of macro NOSUCH not resolved.", "           -", "           180",
        "ERROR 180-322: Statement is not valid or it is used out of proper order.", ""},
       8},
      {"%if 1 %then %put x;", {"ERROR: The %IF statement is not valid in open code."}, 8},
      {"%let syserr=1;", {"ERROR: Attempt to %LET automatic macro variable SYSERR which is read-only."}, 8},
      {"%let syscc=4; %put &syscc;", {"4"}, 4},
  };
  for (const LangCase &c : cases) {
    sas::Session s;
    EXPECT_EQ(run(s, c.program), c.out) << c.program;
    EXPECT_EQ(s.syscc(), c.syscc) << c.program;
  }
}

TEST(SasProgramLog, SourceLinesEchoedBeforeWhatTheyPrint) {
  sas::Session s;
  std::vector<std::string> all;
  run(s, "%put one;\r\n\r\n%put two;\n%put three; %put four;\r\n", nullptr, &all);
  EXPECT_EQ(all, (std::vector<std::string>{"1          %put one;", "one", "2", "3          %put two;", "two",
                                           "4          %put three; %put four;", "three", "four"}));
  // A statement over several lines runs after its last line is echoed.
  run(s, "%put a\r\nb;", nullptr, &all);
  EXPECT_EQ(all, (std::vector<std::string>{"5          %put a", "6          b;", "a b"}));
  // A line longer than the line size goes on in continuation lines, broken at a blank.
  s.options.linesize = 64;
  std::string longLine = "%put " + std::string(40, 'a') + " " + std::string(30, 'b') + " c;";
  run(s, longLine, nullptr, &all);
  EXPECT_EQ(all, (std::vector<std::string>{"7          %put " + std::string(40, 'a'), "7  ! " + std::string(30, 'b') + " c;",
                                           std::string(40, 'a') + " " + std::string(30, 'b') + " c"}));
}

TEST(SasCommandLine, AsTheLinkProgramWritesIt) {
  sas::CommandLine cl;
  std::string why;
  ASSERT_TRUE(sas::parseCommandLine(
      "\"C:\\SAS Home\\sas.exe\" -path (\"C:\\Tessel inst\\\") -print \"C:\\t\\d.lst\" -log \"C:\\t\\d.log\" "
      "-SPLASH OFF -ICON -sysin \"C:\\t\\start up.sas\"",
      &cl, &why))
      << why;
  EXPECT_EQ(cl.program, "C:\\SAS Home\\sas.exe");
  EXPECT_EQ(cl.path, std::vector<std::string>{"C:\\Tessel inst\\"});
  EXPECT_EQ(cl.print, "C:\\t\\d.lst");
  EXPECT_EQ(cl.log, "C:\\t\\d.log");
  EXPECT_EQ(cl.sysin, "C:\\t\\start up.sas");
  EXPECT_FALSE(cl.splash);
  EXPECT_TRUE(cl.icon);

  // Other case, splash on, no -ICON (two blanks before -sysin), a -path list.
  ASSERT_TRUE(sas::parseCommandLine("sas.exe -PATH (\"a\" b) -Log \"l\" -splash ON  -SysIn p.sas", &cl, &why)) << why;
  EXPECT_EQ(cl.path, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cl.log, "l");
  EXPECT_EQ(cl.sysin, "p.sas");
  EXPECT_TRUE(cl.splash);
  EXPECT_FALSE(cl.icon);
}

TEST(SasCommandLine, RefusesWhatSasRefuses) {
  const struct {
    const char *line;
    const char *why;
  } cases[] = {
      {"\"sas.exe\" -log \"x.log\" -SPLASH OFF", "No program to run: the -SYSIN option is required by the SAS stand-in."},
      {"sas.exe -sysin", "Missing value for the SYSIN option."},
      {"sas.exe -log -sysin p.sas", "Missing value for the LOG option."},
      {"sas.exe -bogus -sysin p.sas", "Unrecognized SAS option name, BOGUS."},
      {"sas.exe -sysin \"p.sas", "The value of the SYSIN option is a quoted string that is not closed."},
      {"sas.exe -path (\"a\" -sysin p.sas", "The list of the PATH option is not closed with a parenthesis."},
  };
  for (const auto &c : cases) {
    sas::CommandLine cl;
    std::string why;
    EXPECT_FALSE(sas::parseCommandLine(c.line, &cl, &why)) << c.line;
    EXPECT_EQ(why, c.why) << c.line;
  }
  // What came before the fault is kept, so that the refusal reaches the default log.
  sas::CommandLine cl;
  std::string why;
  sas::parseCommandLine("sas.exe -log \"x.log\" -SPLASH OFF", &cl, &why);
  EXPECT_EQ(cl.log, "x.log");
}

TEST(SasKnobs, ParsedFromTheEnvironmentsValues) {
  std::map<std::string, std::string> env = {
      {"TESSEL_SAS_EXIT_DURING", "100:hold"}, {"TESSEL_SAS_NEVER_TAKE", "201"},
      {"TESSEL_SAS_HOLD_MUTEX", "99:0.5"},    {"TESSEL_SAS_DELAY", "107:2"},
      {"TESSEL_SAS_ANSWER", "108:1004:0:a: b:c"}, {"TESSEL_SAS_LET", "107:syscc=4"},
      {"TESSEL_SAS_EXIT_AT_START", "7"}, {"TESSEL_SAS_CLOCK", "2014-03-07T10:04"},
      {"TESSEL_SAS_TEAR_EXCHANGE", "300:123"}, {"TESSEL_SAS_EXIT_IDLE", "2.5"}};
  auto get = [&env](const char *n) -> const char * {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  sas::Knobs k;
  std::string why;
  ASSERT_TRUE(sas::parseKnobs(get, &k, &why)) << why;
  EXPECT_EQ(k.exitDuringTask, 100);
  EXPECT_TRUE(k.exitHolding);
  EXPECT_EQ(k.neverTakeTask, 201);
  EXPECT_EQ(k.holdTask, 99);
  EXPECT_DOUBLE_EQ(k.holdSeconds, 0.5);
  EXPECT_EQ(k.delayTask, 107);
  EXPECT_DOUBLE_EQ(k.delaySeconds, 2.0);
  EXPECT_EQ(k.answerTask, 108);
  EXPECT_EQ(k.answerCode, 1004);
  EXPECT_EQ(k.answerDetail, 0);
  EXPECT_EQ(k.answerText, "a: b:c");
  EXPECT_EQ(k.letTask, 107);
  EXPECT_EQ(k.letName, "syscc");
  EXPECT_EQ(k.letValue, "4");
  EXPECT_TRUE(k.exitAtStart);
  EXPECT_EQ(k.exitAtStartCode, 7);
  EXPECT_EQ(k.sessionStart, 1394186640);  // 2014-03-07 10:04 as seconds since 1970 on the same clock
  EXPECT_EQ(k.tearTask, 300);
  EXPECT_EQ(k.tearBytes, 123);
  EXPECT_DOUBLE_EQ(k.exitIdleSeconds, 2.5);

  env = {{"TESSEL_SAS_ANSWER", "99:1000:5:"}, {"TESSEL_SAS_EXIT_DURING", "50:release"}};
  ASSERT_TRUE(sas::parseKnobs(get, &k, &why)) << why;
  EXPECT_EQ(k.answerText, "");
  EXPECT_FALSE(k.exitHolding);
  EXPECT_EQ(k.holdTask, 0);  // unset knobs stay off

  const std::pair<const char *, const char *> bad[] = {
      {"TESSEL_SAS_EXIT_DURING", "100"},      {"TESSEL_SAS_EXIT_DURING", "100:keep"}, {"TESSEL_SAS_NEVER_TAKE", "x"},
      {"TESSEL_SAS_NEVER_TAKE", "0"},         {"TESSEL_SAS_HOLD_MUTEX", "99"},         {"TESSEL_SAS_HOLD_MUTEX", "99:-1"},
      {"TESSEL_SAS_DELAY", "99:1.2.3"},       {"TESSEL_SAS_ANSWER", "99:1000:5"},      {"TESSEL_SAS_ANSWER", "99:x:5:t"},
      {"TESSEL_SAS_LET", "107:syscc"},        {"TESSEL_SAS_LET", "107:1x=2"},          {"TESSEL_SAS_EXIT_AT_START", ""},
      {"TESSEL_SAS_CLOCK", "2014-03-07"},     {"TESSEL_SAS_CLOCK", "2014-13-07T10:04"}, {"TESSEL_SAS_CLOCK", "2014-03-07T10:04x"},
      {"TESSEL_SAS_TEAR_EXCHANGE", "300"},    {"TESSEL_SAS_TEAR_EXCHANGE", "300:-1"},  {"TESSEL_SAS_EXIT_IDLE", "0"},
      {"TESSEL_SAS_EXIT_IDLE", "x"}};
  for (const auto &b : bad) {
    env = {{b.first, b.second}};
    EXPECT_FALSE(sas::parseKnobs(get, &k, &why)) << b.first << "=" << b.second;
    EXPECT_NE(why.find(b.first), std::string::npos) << why;
  }
}

}  // namespace
