// peers/sas/sasMain.cpp -- sas.exe as a whole.
#include "sas/sasMain.h"

#include <windows.h>

#include "sas/cmdline.h"
#include "sas/knobs.h"
#include "sas/lexer.h"
#include "sas/log.h"
#include "sas/program.h"
#include "sas/record.h"
#include "sas/taskLoop.h"
#include "sas/text.h"

namespace sas {

namespace {

// PROC DISPLAY of the task loop's entry: the task loop, on the objects and files that the start-up
// program's macro variables name.
class LoopHost : public Host {
 public:
  LoopHost(const Knobs &knobs, const Record &record, const std::vector<std::string> &installFolders)
      : knobs_(knobs), record_(record), installFolders_(installFolders) {}
  bool display(const DisplayEntry &, Program &program, std::string *why) override {
    TaskLoopConfig cfg;
    struct {
      const char *name;
      std::string *into;
    } vars[] = {{"MTXNAME", &cfg.mutexName},
                {"FMONAME", &cfg.regionName},
                {"PRTTOLOG", &cfg.printtoLog},
                {"PRTTOLST", &cfg.printtoLst},
                {"SCLDATPDEF", &cfg.dataFile}};
    for (auto &v : vars) {
      std::string value;
      if (!program.macros().lookup(v.name, &value) || trim(dequote(trim(stripQuoting(value)))).empty()) {
        *why = std::string("The task loop needs the macro variable ") + v.name + ".";
        return false;
      }
      *v.into = trim(dequote(trim(stripQuoting(value))));
    }
    cfg.knobs = knobs_;
    cfg.installFolders = installFolders_;
    cfg.exitKnobsEndProcess = true;
    cfg.record = record_;
    TaskLoop loop(cfg, program.session());
    TaskLoop::End end = loop.run();
    if (end == TaskLoop::End::OpenFailed) {
      *why = "The task loop " + loop.error() + ".";
      return false;
    }
    terminated_ = end == TaskLoop::End::Terminated;
    return true;
  }
  bool terminated() const { return terminated_; }

 private:
  Knobs knobs_;
  Record record_;
  std::vector<std::string> installFolders_;  // -path: where calyx.dll is loaded from
  bool terminated_ = false;
};

}  // namespace

int runSas(const std::string &commandLine) {
  Record record = Record::fromEnvironment();
  record.line("cmdline " + commandLine);
  Knobs knobs;
  std::string knobWhy, lineWhy, why;
  bool knobsOk = knobsFromEnvironment(&knobs, &knobWhy);
  CommandLine cl;
  bool lineOk = parseCommandLine(commandLine, &cl, &lineWhy);

  StderrLog err;
  FileLog fileLog;
  LogSink *log = &err;
  if (!cl.log.empty()) {
    if (fileLog.open(cl.log, false, &why)) log = &fileLog;
    else err.line("ERROR: Unable to open the log file " + cl.log + ": " + why);
  }
  log->line("NOTE: This is the Tessel SAS stand-in, a test program that plays SAS for the Tessel link program.");
  log->line("NOTE: It is not SAS.");
  log->line("");
  if (knobsOk && knobs.exitAtStart) ExitProcess((UINT)knobs.exitAtStartCode);

  auto refuse = [&](const std::string &text) {
    log->line("ERROR: " + text);
    if (log != &err) err.line("ERROR: " + text);
    record.line("exit 2");
    return 2;
  };
  if (!knobsOk) return refuse(knobWhy);
  if (!lineOk) return refuse(lineWhy);
  std::string program;
  if (!fileExists(cl.sysin) || !readWholeFile(cl.sysin, &program))
    return refuse("Physical file does not exist, " + cl.sysin + ".");
  record.line("sysin " + recordEscape(program));

  int code = 0;
  {
    Session session;
    if (knobs.sessionStart) {
      session.started = knobs.sessionStart;
      session.clockStands = true;
    }
    LoopHost host(knobs, record, cl.path);
    Program run(session, *log, nullptr, &host);
    run.run(program);
    if (host.terminated()) code = 0;
    else if (session.syscc() > 4) code = 2;
    else if (session.syscc() == 4) code = 1;
    if (code == 2) log->line("ERROR: Errors printed on this log.");
    log->line("NOTE: The SAS System used:");
    log->line("      real time           0.00 seconds");
  }
  record.line("exit " + std::to_string(code));
  return code;
}

}  // namespace sas
