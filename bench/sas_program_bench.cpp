// bench/sas_program_bench.cpp -- how long the SAS stand-in's interpreter takes over big programs:
// 100,000 lines (or the count given) of DATA step and global statements, and one 10 MB program (a
// DATA step with long lines and a long DATALINES block); prints seconds and lines per second for
// each.
//
//   sas_program_bench [lines]
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sas/log.h"
#include "sas/program.h"
#include "sas/session.h"
#include "benchSupport.h"

namespace {

// A log that counts its lines and keeps none, so that the interpreter is what is timed.
class CountingLog : public sas::LogSink {
 public:
  void line(const std::string &text) override {
    ++lines;
    bytes += text.size();
  }
  long long lines = 0, bytes = 0;
};

void timeProgram(const char *what, const std::string &text) {
  sas::Session session;
  CountingLog log;
  sas::Program program(session, log, nullptr, nullptr);
  double t0 = nowSeconds();
  program.run(text);
  double t = nowSeconds() - t0;
  long long srcLines = 0;
  for (char c : text) srcLines += c == '\n';
  std::printf("%-44s %10.0f bytes %8lld lines %8.2f s %10.0f lines/s  (log: %lld lines)\n", what, double(text.size()),
              srcLines, t, t > 0 ? double(srcLines) / t : 0.0, log.lines);
  std::printf("BENCH sasprogram %s, %lld lines %.2f s\n", what, srcLines, t);
}

}  // namespace

int main(int argc, char **argv) {
  int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  // 1: many short steps and statements, one per line.
  std::string prog;
  for (int i = 0; i < n; ++i) {
    switch (i % 5) {
      case 0: prog += "data a" + std::to_string(i % 7) + ";\n"; break;
      case 1: prog += "  x = " + std::to_string(i) + " * 2 + 1;\n"; break;
      case 2: prog += "  if x > 10 then y = 'big'; else y = 'small';\n"; break;
      case 3: prog += "run;\n"; break;
      default: prog += "%let v" + std::to_string(i % 100) + " = " + std::to_string(i) + ";\n"; break;
    }
  }
  timeProgram("program of short steps, one a line", prog);
  // 1b: the same without data set files: what the files cost.
  for (size_t at = prog.find("data a"); at != std::string::npos; at = prog.find("data a", at))
    prog.replace(at, 7, "data _null_");
  timeProgram("the same, DATA _NULL_ steps", prog);
  // 2: one DATA step of n assignment lines.
  prog = "data big;\n";
  for (int i = 0; i < n; ++i) prog += "  v" + std::to_string(i % 50) + " = " + std::to_string(i) + " + 1;\n";
  prog += "run;\n";
  timeProgram("one DATA step of one statement a line", prog);
  // 3: 10 MB: a DATA step reading 10 MB of data lines.
  prog = "data lines;\n  input a b $ c;\n  datalines;\n";
  while (prog.size() < 10u * 1024 * 1024) prog += "12345 abcdefgh 3.25 and some more text on the line\n";
  prog += ";\nrun;\n";
  timeProgram("10 MB program (DATALINES)", prog);
  // 4: 10 MB of statements on few, long lines.
  prog = "data wide;\n";
  std::string line;
  for (int k = 0; k < 2000; ++k) line += "x" + std::to_string(k % 10) + " = " + std::to_string(k) + "; ";
  line += "\n";
  while (prog.size() < 10u * 1024 * 1024) prog += line;
  prog += "run;\n";
  timeProgram("10 MB program (long lines of statements)", prog);
  // 5: one 10 MB statement without a ';'.
  prog = "data _null_; put '" + std::string(10u * 1024 * 1024, 'x');
  timeProgram("10 MB statement never closed", prog);
  return 0;
}
