// peers/sas/taskLoop.h -- the task loop that runs inside the SAS session: it opens the task mutex
// and the task region by name, polls the task word, runs each request it knows while it holds the
// mutex, and writes the reply, until a terminate task (50) or requestStop().
//
// Usable from a test thread as the link program's peer: run() blocks on the calling thread and
// never ends the process. Only the exit knobs do, and only when the config says so (sas.exe);
// otherwise an exit knob ends run() instead, on the same terms (still owning the mutex, so that
// it is abandoned when the thread ends, or after releasing it), without replying.
//
//   sas::Session session;
//   sas::TaskLoopConfig cfg;
//   cfg.mutexName = kTaskMutexName; cfg.regionName = kTaskFileMapName;
//   cfg.printtoLog = "...\\p.log"; cfg.printtoLst = "...\\p.lst";
//   sas::TaskLoop loop(cfg, session);
//   std::thread t([&] { loop.run(); });
//   ... send tasks ...; loop.requestStop() or send 50; t.join();
#ifndef TESSEL_SAS_TASKLOOP_H
#define TESSEL_SAS_TASKLOOP_H

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sas/knobs.h"
#include "sas/record.h"
#include "sas/session.h"
#include "taskRegion.h"

namespace sas {

class CalyxLink;

struct TaskLoopConfig {
  std::string mutexName;   // the task mutex, opened (or created) by this name
  std::string regionName;  // the task region, 2048 bytes, opened (or created) by this name
  std::string printtoLog;  // each submitted program's log, made afresh per task
  std::string printtoLst;  // each submitted program's listing, made afresh per task
  std::string dataFile;    // the data file the start-up program names (scldatpdef); task 300's exchange file when its payload names none
  std::vector<std::string> installFolders;  // -path: the link program's installation folder(s), where calyx.dll is loaded from
  Knobs knobs;
  bool exitKnobsEndProcess = false;  // sas.exe: the exit knobs end the process (exit code 3)
  Record record;                     // "task <id>" for each task taken up
  int pollWaitMs = 50;               // the wait for the mutex on each poll
  int pollSleepMs = 2;               // the sleep between polls
};

// One reply: the task word's return code, and for codes of 1000 and above the detail word and the
// status text.
struct TaskReply {
  int code = kTaskRCDone;
  int detail = 0;
  std::string text;
};

class TaskLoop {
 public:
  enum class End {
    Terminated,  // task 50 answered
    Stopped,     // requestStop()
    ExitKnob,    // an exit knob ended the loop (only when it does not end the process)
    OpenFailed   // the mutex or region could not be opened; error() says why
  };

  TaskLoop(TaskLoopConfig config, Session &session);
  ~TaskLoop();
  TaskLoop(const TaskLoop &) = delete;
  TaskLoop &operator=(const TaskLoop &) = delete;

  End run();
  void requestStop();  // thread-safe; run() returns within one poll
  const std::string &error() const { return error_; }

  // Thread-safe: the ids of the tasks taken up so far, in order.
  std::vector<int> tasksTaken() const;
  // Thread-safe: how many times the loop has read the task word. Counted while the loop still
  // holds the mutex, so a read counted after a test wrote the word under the mutex saw that word:
  // a test waits for this to advance to know the loop has looked at what it wrote.
  long long polls() const { return polls_; }
  // Thread-safe access to the session's macro variables (never in the middle of a task).
  void setMacroVar(const std::string &name, const std::string &value);
  std::string macroVar(const std::string &name) const;

  // Runs one request as if taken from the region (the submit family writes the print-to files);
  // used by run() and by tests.
  TaskReply process(const TaskRequest &req);

 private:
  struct Handler {
    int id;
    TaskReply (TaskLoop::*fn)(const TaskRequest &);
  };
  static const Handler kHandlers[];

  TaskReply taskTerminate(const TaskRequest &req);
  TaskReply taskVerifyReady(const TaskRequest &req);
  TaskReply taskSubmit(const TaskRequest &req);
  TaskReply taskUnsupported(const TaskRequest &req);
  // The data tasks (taskData.cpp).
  TaskReply taskAssignLibname(const TaskRequest &req);
  TaskReply taskDatasetExists(const TaskRequest &req);
  TaskReply taskImport(const TaskRequest &req);
  TaskReply taskExport(const TaskRequest &req);
  TaskReply taskFormatMetadata(const TaskRequest &req);
  bool wait(double seconds);  // false when a stop was requested meanwhile

  TaskLoopConfig cfg_;
  Session &session_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> polls_{0};  // reads of the task word, counted after each read
  void *stopEvent_ = nullptr;  // manual-reset event, set by requestStop
  bool terminated_ = false;
  bool applyLet_ = false;  // the LET knob's task is running: set its variable before the program
  mutable std::mutex lock_;  // guards taken_ and the session between tasks
  std::vector<int> taken_;
  std::string error_;
  std::unique_ptr<CalyxLink> calyx_;  // loaded by the first task that needs it, kept for the loop's life
};

}  // namespace sas

#endif
