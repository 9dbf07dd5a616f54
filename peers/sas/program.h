// peers/sas/program.h -- runs one SAS program against a session: reads it statement by statement,
// echoes its source lines to the log with their numbers as SAS does, hands macro statements and
// calls to the macro processor, and runs the global statements and steps (statements.cpp).
//
// Macro references resolve as the statements are read; text a macro call generates is read as
// program text in its turn, without echo. A step (PROC ...) collects its statements and runs at
// RUN, QUIT, the next step or the end of the program. After an ERROR in a step, when SYNTAXCHECK
// is on, the session goes into syntax-check mode: OBS=0 and NOREPLACE.
//
// Steps: the DATA step (dataStep.h) and the procedures (the table of procs.cpp) collect their
// statements into a Step while it is open and run when it ends. Data sets are read and written only
// through the store of dataset.h.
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

// A place in the program as SAS's notes give it: (Line):(Column), both from 1.
struct Place {
  int line = 0;
  int col = 0;
  bool operator<(const Place &o) const { return line != o.line ? line < o.line : col < o.col; }
};

// A step being collected: its first statement, the statements after it, and whether an error was
// found in them (the step then does not run; the session goes into syntax-check mode).
struct DataStepState;  // the DATA step's compiled statements (dataStep.h)
struct ProcEntry;
struct Step {
  std::string proc;  // upper case procedure name; "DATA" for a DATA step
  bool isData = false;
  std::vector<Token> header;                   // the PROC or DATA statement
  std::vector<std::vector<Token>> statements;  // the statements after it (procedures)
  std::vector<std::string> datalines;          // lines after DATALINES or CARDS, as written
  std::vector<int> datalineNumbers;            // the log's line number of each of them
  std::shared_ptr<DataStepState> data;         // the DATA step's own state
  const ProcEntry *entry = nullptr;            // null for a procedure that does not exist
  bool failed = false;
  bool warned = false;  // a WARNING of the step: SYSERR is 4 when it ends without errors
};

// A procedure: its name, the statements it takes after the PROC statement (null-terminated list of
// upper-case words; any other statement is not valid in the step), and what runs it. run returns
// false after an ERROR.
struct ProcEntry {
  const char *name;
  const char *const *statements;
  bool (*run)(Program &program, Step &step);
};
// The procedure named name (upper case), or null (procs.cpp).
const ProcEntry *findProc(const std::string &name);
// Global statements that belong with the procedures (ODS): true when t was one of them and has run.
bool procGlobalStatement(Program &program, const std::vector<Token> &t);

// The member a step names with tok: a word (upper-cased), or a name literal ('my data'n), which
// under VALIDMEMNAME=EXTEND names any extended member name and otherwise only a SAS name. false
// with SAS's ERROR for a literal it cannot take (procs.cpp).
bool memberOfToken(Program &program, const Token &tok, std::string *member);

// The DATA step (dataStepCompile.cpp, dataStepRun.cpp): a statement of the open step (t its
// tokens, text its resolved text without the ';'), and the run at its end (false after an ERROR).
void dataStatement(Program &program, Step &step, const std::vector<Token> &t, const std::string &text);
bool runDataStep(Program &program, Step &step);
// After a DATA step stopped because of errors: the warnings about its outputs (incomplete, not
// replaced), and an empty data set where none existed.
void dataStepStopped(Program &program, Step &step);
// Whether the open DATA step waits for data lines (it read DATALINES or CARDS); four: they end
// at a line ";;;;" rather than at any line holding a ';'.
bool dataStepWantsLines(const Step &step, bool *four);

// A source line as the log echoes it: the session's next line number, left-aligned, the text from
// column kEchoIndent on (a blank line shows its number only). A line longer than the line size
// goes on in continuation lines "<number>  ! <rest>", broken at a blank where there is one.
constexpr size_t kEchoIndent = 11;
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

// The log as a program writes it. The source lines of the statement being read are held back
// until anything else is written (or the statement ends), so that an error's marker can go right
// under the line that holds the offending word, before the statement's later lines, as SAS draws it.
class EchoLog : public LogSink {
 public:
  explicit EchoLog(LogSink &out) : out_(out) {}
  void line(const std::string &text) override {
    flush();
    out_.line(text);
  }
  // A source line (or a continuation of source line number): held while holding, else written.
  void echo(int number, const std::string &text);
  void hold(bool on) { holding_ = on; }
  // Lines to go right after the last held line of source line number; false when that line is
  // no longer held (written already).
  bool insertAfter(int number, const std::vector<std::string> &lines);
  void flush();

 private:
  LogSink &out_;
  bool holding_ = false;
  std::vector<std::pair<int, std::string>> held_;  // source line number (0: not a source line), text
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
  LogSink &log() { return log_; }
  LogSink *listing() { return listing_; }  // null: no listing output
  void error(const std::string &text) { macros_.error(text); }
  void warning(const std::string &text) { macros_.warning(text); }
  void note(const std::string &text) { macros_.note(text); }
  // The step timing lines SAS writes after each step.
  void stepTimes(const std::string &what, double seconds);

  // ERROR 180-322 for a statement that is not valid where it stands, marked under its first word;
  // the open step fails.
  void statementNotValid();
  // The statement being run: where its character at offset off stands in the program, and its
  // length (the place of its ';').
  Place placeOf(size_t off) const;
  size_t statementLength() const { return cur_.length; }
  // The marker SAS writes under an error in a source line: '-' under len characters from offset
  // off of the statement being run, then a line per code under it. Nothing for generated text.
  void errorMarker(size_t off, size_t len, const std::vector<int> &codes);
  // A syntax error at offset off: ERROR 79-322 "Expecting a <expected>." when one symbol was
  // expected, else ERROR 22-322 with what may stand there, and ERROR 76-322; the open step fails.
  void syntaxError(size_t off, size_t len, const std::string &expected, bool one);
  // An ERROR with SAS's numbered form "ERROR <code>-<sub>: <text>", marked at offset off (len
  // characters) of the statement being run; the open step fails.
  void codedError(size_t off, size_t len, int code, int sub, const std::string &text);
  // Marks the open step as failed (an ERROR was written for it).
  void failStep() {
    if (step_) step_->failed = true;
  }
  // PROC DISPLAY of the task loop's entry (statements.cpp).
  bool procDisplay(Step &step);

 private:
  struct Frame {
    std::string text;
    size_t pos = 0;
    bool source = false;  // program text (echoed), not text a macro generated
    size_t echoed = 0;    // source: the start of the first line not yet echoed
    size_t lastLineStart = 0;  // source: the start of the last line echoed
  };
  void echoThrough(Frame &f, size_t end);
  // Reads the data lines after a DATALINES or CARDS statement, echoes them, runs the step.
  void readDatalines(Frame &f, bool four);
  // The statement being run, for placeOf and the error marker.
  struct Current {
    bool exact = false;               // its text is the source's, unchanged by macro resolution
    int line = 0, col = 1;            // where its first character stands
    std::vector<size_t> lineStarts;   // offsets in the statement where its 2nd, 3rd... lines start
    size_t length = 0;
  };
  Current cur_;
  size_t markAt_ = 0;     // the first token of the statement being run: where 180 is marked
  std::string markWord_;
  void execute(const std::string &statement);
  void endStep();
  // Global statements and steps (statements.cpp).
  void stOptions(const std::vector<Token> &t);
  void stLibname(const std::vector<Token> &t);
  void stTitle(const std::vector<Token> &t);
  void stRun(const std::vector<Token> &t);
  void stProc(const std::vector<Token> &t);
  void stData(const std::vector<Token> &t);

  Session &session_;
  EchoLog echo_;   // the log, holding back the lines of the statement being read
  LogSink &log_;   // echo_
  LogSink *listing_;
  Host *host_;
  MacroProcessor macros_;
  std::vector<Frame> frames_;
  std::unique_ptr<Step> step_;
};

}  // namespace sas

#endif
