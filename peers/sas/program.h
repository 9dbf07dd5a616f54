// peers/sas/program.h -- runs one SAS program against a session: reads it statement by statement,
// echoes its source lines to the log with their numbers as SAS does, hands macro statements and
// calls to the macro processor, and runs the global statements and steps (statements.cpp).
//
// Macro references resolve as the statements are read; text a macro call generates is read as
// program text in its turn, without echo. A step (PROC ...) collects its statements and runs at
// RUN, QUIT, the next step or the end of the program. After an ERROR in a step, when SYNTAXCHECK
// is on, the session goes into syntax-check mode: OBS=0 and NOREPLACE.
//
// The DATA step, the data set store and the listing-producing procedures slot in beside PROC
// DISPLAY in the tables of statements.cpp.
#ifndef TESSEL_SAS_PROGRAM_H
#define TESSEL_SAS_PROGRAM_H

#include <memory>
#include <string>
#include <vector>

#include "sas/lexer.h"
#include "sas/log.h"
#include "sas/macro.h"
#include "sas/session.h"

namespace sas {

class Program;

// A source line as the log echoes it: the session's next line number, right-aligned in a field of
// five, two blanks, the text (a blank line shows its number only).
std::string echoLine(Session &session, const std::string &text);

// The catalog entry that PROC DISPLAY was asked to run, found in its library's folder.
struct DisplayEntry {
  std::string libref;   // upper case
  std::string folder;   // the library's folder
  std::string catalog;  // upper case
  std::string entry;    // upper case
  std::string type;     // upper case
};

// What the program cannot do by itself: run the task loop that PROC DISPLAY of the task loop's
// entry starts. false with a reason (logged as an ERROR) when it could not run.
class Host {
 public:
  virtual ~Host() = default;
  virtual bool display(const DisplayEntry &entry, Program &program, std::string *why) = 0;
};

class Program {
 public:
  // listing and host may be null (no listing output; PROC DISPLAY fails).
  Program(Session &session, LogSink &log, LogSink *listing, Host *host);
  ~Program();
  // Runs the whole text. Lines end in LF or CR LF.
  void run(const std::string &text);

  Session &session() { return session_; }
  MacroProcessor &macros() { return macros_; }
  void error(const std::string &text) { macros_.error(text); }
  void warning(const std::string &text) { macros_.warning(text); }
  void note(const std::string &text) { macros_.note(text); }
  // The step timing lines SAS writes after each step.
  void stepTimes(const std::string &what, double seconds);

  struct Step;  // a PROC step being collected (statements.cpp)

 private:
  struct Frame {
    std::string text;
    size_t pos = 0;
    bool source = false;  // program text (echoed), not text a macro generated
    size_t echoed = 0;    // source: the start of the first line not yet echoed
  };
  void echoThrough(Frame &f, size_t end);
  void execute(const std::string &statement);
  void endStep();
  void statementNotValid();
  // Global statements and steps (statements.cpp).
  void stOptions(const std::vector<Token> &t);
  void stLibname(const std::vector<Token> &t);
  void stTitle(const std::vector<Token> &t);
  void stRun(const std::vector<Token> &t);
  void stProc(const std::vector<Token> &t);
  bool procDisplay(Step &step);

  Session &session_;
  LogSink &log_;
  LogSink *listing_;
  Host *host_;
  MacroProcessor macros_;
  std::vector<Frame> frames_;
  std::unique_ptr<Step> step_;
};

}  // namespace sas

#endif
