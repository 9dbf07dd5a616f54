// peers/kernel/kernel.h -- the kernel stand-in: reads inputs, evaluates them, installs programs
// and talks to them over their links, and writes the transcript.
//
// One Kernel per process. Everything runs on the main thread except the alert watcher, which
// only reads the set of running programs' process ids and writes whole records to the transcript.
#ifndef TESSEL_KERNEL_KERNEL_H
#define TESSEL_KERNEL_KERNEL_H

#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/expression.h"
#include "kernel/externals.h"
#include "kernel/intruders.h"
#include "kernel/transcript.h"
#include "wstp.h"

namespace kernel {

class AlertWatcher;
class DialogScript;
class SasRecord;

// One installed program: its process, its link, what it sent at installation.
struct Program {
  int serial = 0;                // n of LinkObject[path, n, n]
  std::string pathGiven;         // the path as Install was given it
  std::string exePath;           // the file started
  std::string fileName;          // its file name, for the process-end line
  Expr linkObject;               // LinkObject[pathGiven, n, n]
  WSLINK link = nullptr;         // null once closed
  bool linkFailed = false;       // the link died: no further reads or writes are tried
  bool uninstalled = false;
  HANDLE process = nullptr;      // null once the end was reported and the handle closed
  DWORD pid = 0;
  bool exitReported = false;     // the process-end line has been printed
  DWORD exitCode = 0;
  std::vector<Expr> items;       // installation items as received, in order
  // The current wait: the moment it gives up, and why it backed out.
  ULONGLONG deadline = 0;        // GetTickCount64 value; 0: no wait in progress
  ULONGLONG deadSince = 0;       // when a wait first saw the process gone
  bool timedOut = false;
  bool sawProcessEnd = false;
  int port = 0;                  // the port of the kernel's listening end
  std::vector<IntruderConn> intruders;  // KernelTest`Intruders of the Install, until reported
};

struct KernelOptions {
  std::string installDir;  // where a bare name given to Install is looked up
  int timeoutSeconds = 300; // bound of every wait on a program
  std::string sasExe;       // the SAS stand-in (-sasexe); "": none given
  std::string realData;     // the folder of real SAS files for tests (-realdata); "": none given
  int dialogWaitSeconds = -1; // -dialogwait: how long an unanswered dialog stays before it is cancelled; -1: left alone
  bool typed = false;       // -typed: the input is typed by a person; a line typed while a dialog waits answers it
};

// The deepest nesting of evaluations (an expression's own depth plus the installed programs'
// callbacks), beyond which an evaluation gives $Failed with $RecursionLimit::reclim.
const int kMaxEvaluationDepth = 2 * kMaxDepth;

class Kernel {
 public:
  Kernel(Transcript &out, KernelOptions opts);
  ~Kernel();
  Kernel(const Kernel &) = delete;
  Kernel &operator=(const Kernel &) = delete;

  // Reads inputs line by line from f until its end and evaluates each complete one, writing
  // In/Out lines; then closes every link and reports the programs' ends. With the option typed
  // the lines are read by a thread of their own (typedinput.h), so that a line typed while a
  // call waits on a dialog can answer that dialog.
  void runFile(FILE *f);
  // The same for inputs held in a string (tests).
  void runText(const std::string &text);
  // Closes every open link and waits (bounded) for every program to end. Safe to repeat.
  void shutdown();

  // Evaluates one expression (printing what its evaluation prints).
  Expr evaluate(const Expr &e);

  // The yield function's view: called while a link call on `link` waits. Nonzero backs out.
  int yield(WSLINK link);

 private:
  void run(const std::function<bool(std::string &)> &nextLine);
  void runInput(const std::string &shown, const Expr &e);

  Expr evaluateNormal(const Expr &e);
  Expr builtin(const std::string &name, const Expr &head, const std::vector<Expr> &args,
               bool *handled);
  Expr evalSet(const Expr &lhs, const Expr &rhs);
  Expr evalPart(const std::vector<Expr> &args);
  static Expr keysOrValues(const Expr &e, int part);
  Expr evalRange(const std::vector<Expr> &args);
  static std::string atomHead(const Expr &e);
  Expr evalMessage(const std::vector<Expr> &held, const std::vector<Expr> &args);
  void message(const std::string &sym, const std::string &tag, const std::vector<Expr> &args);
  std::string shownName(const std::string &sym) const;
  void silentEvaluateString(const std::string &s);

  // Programs (programs.cpp).
  Expr install(const std::vector<Expr> &args);
  Expr uninstall(Program &p);
  Expr callProgram(Program &p, const Expr &index, const Expr &argList);
  Expr readAnswer(Program &p);
  enum class ReadStatus { Ok, Timeout, Dead, Closed, TooDeep };
  ReadStatus readTop(Program &p, Expr *out);
  void reportRead(Program &p, ReadStatus st);
  int writeTop(Program &p, const Expr &e);
  Expr linkBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled);
  Program *programOf(const Expr &linkObject);
  Expr externalCall(const std::string &name, const std::vector<Expr> &args, bool *handled);
  void defineExternal(Program &p, const Expr &item);
  bool waitForProcess(Program &p, DWORD ms);
  void noticeExits();
  void publishRunning();
  HANDLE programJob();

  // Strings, files, registry and test set-up (directives.cpp).
  Expr stringBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled);
  Expr systemBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled);
  Expr systemSymbol(const std::string &name, bool *handled);
  Expr makeInstallation(const std::vector<Expr> &args);
  Expr dialogAnswers(const Expr &answers);
  Expr setEnvironment(const std::vector<Expr> &args);
  Expr sasRecordLines();
  Expr waitUntil(double seconds, const std::function<bool()> &holds);
  Expr waitForAlert(const Expr &bound);  // bound: seconds, an integer or a real
  // The kernel's own temp folder, made on first use and removed with everything in it at the end
  // of the run; "" with *why when it cannot be made.
  std::string tempFolder(std::string *why);

  Transcript &out_;
  KernelOptions opts_;
  int line_ = 0;
  int evaluating_ = 0;  // evaluate() calls in progress
  int quiet_ = 0;       // Quiet[] evaluations in progress: messages are not printed
  std::map<std::string, Expr> values_;
  std::map<std::pair<std::string, std::string>, Expr> texts_;  // sym::tag = value
  std::map<std::string, Expr> options_;
  struct Installed {
    ExternalDef def;
    Program *program;
  };
  std::map<std::string, std::vector<Installed>> externals_;
  bool inertHeadInstalled_ = false;  // an installed function has the name of an inert head (List, ...)
  std::vector<std::unique_ptr<Program>> programs_;
  WSENV env_ = nullptr;
  HANDLE job_ = nullptr;     // the installed programs' job (programs.cpp); null until the first
  DWORD jobError_ = 0;       // why the job could not be made
  std::unique_ptr<AlertWatcher> watcher_;
  int alertsWaitedFor_ = 0;  // the watcher's answered alerts that WaitForAlert calls have taken
  std::string tempFolder_;
  int installationCopies_ = 0;
  std::unique_ptr<DialogScript> dialogScript_;
  std::unique_ptr<SasRecord> sasRecord_;  // the SAS stand-ins' record; null when no temp folder

  // The package language (language.cpp).
  struct Definition {
    Expr lhs;  // f[patterns...]
    Expr rhs;  // held until a call matches
  };
  std::unordered_map<uint32_t, std::vector<Definition>> downValues_;  // by head symbol, in order
  std::string context_ = "Global`";                // where new symbols of a package are made
  std::vector<std::string> contextPath_{"System`"};  // searched after context_
  std::vector<std::pair<std::string, std::vector<std::string>>> packageStack_;  // BeginPackage
  std::vector<std::string> beginStack_;             // Begin
  std::set<std::string> contextSymbols_;  // full names of the symbols made in packages' contexts
  std::set<std::string> loadedContexts_;  // the packages read (BeginPackage), for Needs
  bool matchPattern(const Expr &p, const Expr &e, std::vector<std::pair<uint32_t, Expr>> *binds);
  std::string resolveName(const std::string &name);
  Expr resolveSymbols(const Expr &e);
  Expr heldForm(const std::string &name, const Expr &e, bool *handled);
  Expr applyDefinitions(const Expr &head, const std::vector<Expr> &args);
  Expr applyFunction(const Expr &f, const std::vector<Expr> &args);
  Expr languageBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled);
  Expr getFile(const std::string &path);

 public:
  // An input's bare symbols resolved along the context path, once a package has been read.
  Expr resolveInput(const Expr &e);
};

// The kernel that the link yield function reports to (one per process; null to unregister).
void registerKernel(Kernel *k);

}  // namespace kernel

#endif
