// peers/sas/taskLoop.cpp -- the task loop: polling the task word under the task mutex, the fault
// knobs, and the tasks that run programs (terminate, verifyReady, the submit family); the data
// tasks are in taskData.cpp.
#include "sas/taskLoop.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "sas/calyxLink.h"
#include "sas/log.h"
#include "sas/program.h"
#include "sas/protect.h"
#include "sas/text.h"

namespace sas {

namespace {

// Milliseconds of the performance counter, the scale of the kernel stand-in's Clock[].
double counterMs() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

// The exchange file a task 300 request names (the loop's data file when it names none).
std::string exchangePathOf(const TaskRequest &req, const std::string &dataFile) {
  std::string path;
  if (req.pszString[1] != nullptr && req.nLength[1] > 0) path = trim(std::string(req.pszString[1], (size_t)req.nLength[1]));
  return path.empty() ? dataFile : path;
}

// The tear knob: the file cut to at most nBytes, as a writer that died part-way leaves it.
void tearFile(const std::string &path, long long nBytes) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE | GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER size, to;
  to.QuadPart = nBytes;
  if (GetFileSizeEx(h, &size) && size.QuadPart > nBytes && SetFilePointerEx(h, to, nullptr, FILE_BEGIN)) SetEndOfFile(h);
  CloseHandle(h);
}

constexpr const char *kStartMarker = "+a+a+a+a+a+a+a+a+";
constexpr const char *kEndMarker = "+z+z+z+z+z+z+z+z+";

// The step that a marker's put writes, as its log shows it: its source lines, the put's line, and
// the step's three NOTE lines (the log trimming counts four line ends from the put's line on).
// Like any DATA step that runs clean, it leaves SYSERR at 0; SYSCC stays as it was.
void markerStep(Session &s, LogSink &log, const std::vector<std::string> &source, const char *marker) {
  s.setSyserr(0);
  for (const std::string &line : source) log.line(echoLine(s, line));
  log.line(marker);
  log.line("NOTE: DATA statement used (Total process time):");
  log.line("      real time           0.00 seconds");
  log.line("      cpu time            0.00 seconds");
}

bool isSubmitFamily(int id) { return id >= eCalyxTaskID_submit && id <= eCalyxTaskID_submit_proc_datasets; }

// The batch-status tasks report through their log, whatever the program's errors.
bool isBatchStatusTask(int id) {
  return id == eCalyxTaskID_submit_checkSASBatchStatus || id == eCalyxTaskID_submit_resetSASBatchStatus ||
         id == eCalyxTaskID_submit_defineErrorCheckMacro;
}

// Overwrites a file with blanks and deletes it: a program that carried a password leaves nothing.
void scrubFile(const std::string &path, size_t size) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    std::string blanks(size, ' ');
    DWORD put = 0;
    WriteFile(h, blanks.data(), (DWORD)blanks.size(), &put, nullptr);
    FlushFileBuffers(h);
    CloseHandle(h);
  }
  DeleteFileA(path.c_str());
}

// Closes the loop's handles when run() returns, whichever way.
struct Objects {
  HANDLE mutex = nullptr;
  HANDLE map = nullptr;
  unsigned char *view = nullptr;
  ~Objects() {
    if (view) UnmapViewOfFile(view);
    if (map) CloseHandle(map);
    if (mutex) CloseHandle(mutex);
  }
};

}  // namespace

const TaskLoop::Handler TaskLoop::kHandlers[] = {
    {eCalyxTaskID_terminate, &TaskLoop::taskTerminate},
    {eCalyxTaskID_verifyReady, &TaskLoop::taskVerifyReady},
    {eCalyxTaskID_submit, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_checkSASBatchStatus, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_resetSASBatchStatus, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_defineErrorCheckMacro, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_proc_import_jmp, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_data_step_before_import, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_proc_export_jmp, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_proc_datasets, &TaskLoop::taskSubmit},
    {eCalyxTaskID_submit_beginGenUserFmtsMetaData, &TaskLoop::taskFormatMetadata},
    {eCalyxTaskID_submit_contGenUserFmtsMetaData, &TaskLoop::taskFormatMetadata},
    {eCalyxTaskID_assignLibname, &TaskLoop::taskAssignLibname},
    {eCalyxTaskID_checkIfDataSetExists, &TaskLoop::taskDatasetExists},
    {eCalyxTaskID_import, &TaskLoop::taskImport},
    {eCalyxTaskID_export, &TaskLoop::taskExport},
};

TaskLoop::TaskLoop(TaskLoopConfig config, Session &session)
    : cfg_(std::move(config)), session_(session), calyx_(new CalyxLink) {
  stopEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

TaskLoop::~TaskLoop() {
  if (stopEvent_) CloseHandle((HANDLE)stopEvent_);
}

void TaskLoop::requestStop() {
  stop_ = true;
  if (stopEvent_) SetEvent((HANDLE)stopEvent_);
}

bool TaskLoop::wait(double seconds) {
  DWORD ms = (DWORD)(seconds * 1000.0 + 0.5);
  if (stopEvent_) return WaitForSingleObject((HANDLE)stopEvent_, ms) != WAIT_OBJECT_0;
  Sleep(ms);
  return !stop_;
}

std::vector<int> TaskLoop::tasksTaken() const {
  std::lock_guard<std::mutex> g(lock_);
  return taken_;
}

void TaskLoop::setMacroVar(const std::string &name, const std::string &value) {
  std::lock_guard<std::mutex> g(lock_);
  session_.setMacroVar(name, value);
}

std::string TaskLoop::macroVar(const std::string &name) const {
  std::lock_guard<std::mutex> g(lock_);
  std::string v;
  session_.getMacroVar(name, &v);
  return v;
}

TaskLoop::End TaskLoop::run() {
  Objects o;
  o.mutex = CreateMutexA(nullptr, FALSE, cfg_.mutexName.c_str());
  if (!o.mutex) {
    error_ = "cannot open the task mutex " + cfg_.mutexName + ": " + systemErrorText(GetLastError());
    return End::OpenFailed;
  }
  o.map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTaskRegionSize, cfg_.regionName.c_str());
  if (!o.map) {
    error_ = "cannot open the task region " + cfg_.regionName + ": " + systemErrorText(GetLastError());
    return End::OpenFailed;
  }
  o.view = (unsigned char *)MapViewOfFile(o.map, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize);
  if (!o.view) {
    error_ = "cannot map the task region " + cfg_.regionName + ": " + systemErrorText(GetLastError());
    return End::OpenFailed;
  }
  const Knobs &k = cfg_.knobs;
  const double startedMs = counterMs();
  while (!stop_) {
    DWORD w = WaitForSingleObject(o.mutex, (DWORD)cfg_.pollWaitMs);
    if (w == WAIT_TIMEOUT) continue;
    if (w != WAIT_OBJECT_0 && w != WAIT_ABANDONED) {  // WAIT_FAILED: try again after a pause
      wait(cfg_.pollSleepMs / 1000.0);
      continue;
    }
    if (k.exitIdleSeconds > 0 && counterMs() - startedMs >= k.exitIdleSeconds * 1000.0) {
      if (cfg_.exitKnobsEndProcess) ExitProcess(3);
      return End::ExitKnob;  // the mutex is abandoned when this thread ends
    }
    // The mutex is ours (an abandoned one too: its owner died, the region is still there).
    int id = readRegionInt(o.view, kTaskWordOffset);
    ++polls_;
    TaskLayout layout;
    if (!taskLayout(id, &layout) || id == k.neverTakeTask) {
      ReleaseMutex(o.mutex);
      wait(cfg_.pollSleepMs / 1000.0);
      continue;
    }
    {
      std::lock_guard<std::mutex> g(lock_);
      taken_.push_back(id);
    }
    cfg_.record.line("task " + std::to_string(id));
    double takenMs = k.recordTimes ? counterMs() : 0;
    if (id == k.exitDuringTask) {
      if (!k.exitHolding) ReleaseMutex(o.mutex);
      if (cfg_.exitKnobsEndProcess) ExitProcess(3);
      return End::ExitKnob;  // holding: the mutex is abandoned when this thread ends
    }
    if (id == k.holdTask && !wait(k.holdSeconds)) {
      ReleaseMutex(o.mutex);
      return End::Stopped;
    }
    TaskReply reply;
    TaskRequest req;
    if (!readTaskRequest(o.view, kTaskRegionSize, &req)) {
      reply.code = kTaskRCFailed;
      reply.text = "task " + std::to_string(id) + ": a length word of the request runs past the " +
                   std::to_string(kTaskRegionSize) + "-byte task region";
    } else {
      std::lock_guard<std::mutex> g(lock_);
      applyLet_ = id == k.letTask && isSubmitFamily(id);
      if (id == k.answerTask) {
        reply.code = k.answerCode;
        reply.detail = k.answerDetail;
        reply.text = k.answerText;
      } else {
        reply = process(req);
        if (id == k.tearTask && reply.code == kTaskRCDone && id == eCalyxTaskID_import)
          tearFile(exchangePathOf(req, cfg_.dataFile), k.tearBytes);
      }
      applyLet_ = false;
    }
    // The request may carry a password (a lib.member's READ=): nothing of it stays in the region.
    std::memset(o.view + kTaskLength1Offset, 0, kTaskRegionSize - kTaskLength1Offset);
    if (id == k.delayTask) {
      ReleaseMutex(o.mutex);
      if (!wait(k.delaySeconds)) return End::Stopped;
      while (true) {
        DWORD again = WaitForSingleObject(o.mutex, (DWORD)cfg_.pollWaitMs);
        if (again == WAIT_OBJECT_0 || again == WAIT_ABANDONED) break;
        if (stop_) return End::Stopped;
        if (again == WAIT_FAILED) wait(cfg_.pollSleepMs / 1000.0);
      }
    }
    writeTaskReply(o.view, kTaskRegionSize, reply.code, reply.detail, reply.text.data(), reply.text.size());
    ReleaseMutex(o.mutex);
    if (k.recordTimes) {
      char line[96];
      std::snprintf(line, sizeof line, "time %d %.3f %.3f", id, takenMs, counterMs());
      cfg_.record.line(line);
    }
    if (terminated_) return End::Terminated;
    wait(cfg_.pollSleepMs / 1000.0);
  }
  return End::Stopped;
}

TaskReply TaskLoop::process(const TaskRequest &req) {
  for (const Handler &h : kHandlers)
    if (h.id == req.nTaskId) return (this->*h.fn)(req);
  return taskUnsupported(req);
}

TaskReply TaskLoop::taskTerminate(const TaskRequest &) {
  terminated_ = true;
  return TaskReply();
}

TaskReply TaskLoop::taskVerifyReady(const TaskRequest &) { return TaskReply(); }

TaskReply TaskLoop::taskUnsupported(const TaskRequest &req) {
  TaskReply r;
  r.code = kTaskRCFailed;
  r.text = "task " + std::to_string(req.nTaskId) + " is not supported by this SAS stand-in";
  return r;
}

namespace {

// Passes lines on and keeps the first ERROR line: the status text of a program task that failed.
class ErrorWatch : public LogSink {
 public:
  explicit ErrorWatch(LogSink &to) : to_(to) {}
  void line(const std::string &text) override {
    if (first_.empty() && text.compare(0, 5, "ERROR") == 0) first_ = text;
    to_.line(text);
  }
  const std::string &firstError() const { return first_; }

 private:
  LogSink &to_;
  std::string first_;
};

}  // namespace

// A submit-family task: the program file named by the first string runs with its log in the
// print-to log, framed by the marker steps, and its output in the print-to listing; both files
// are made afresh and closed before the reply. A program file that holds a password option is
// blanked and deleted once it has run.
TaskReply TaskLoop::taskSubmit(const TaskRequest &req) {
  TaskReply r;
  std::string path(req.pszString[0] ? req.pszString[0] : "", (size_t)req.nLength[0]);
  FileLog file, lst;
  std::string why;
  if (!file.open(cfg_.printtoLog, false, &why)) {
    r.code = kTaskRCFailed;
    r.text = "cannot create the print-to log " + cfg_.printtoLog + ": " + why;
    return r;
  }
  if (!lst.open(cfg_.printtoLst, false, &why)) {
    r.code = kTaskRCFailed;
    r.text = "cannot create the print-to listing " + cfg_.printtoLst + ": " + why;
    return r;
  }
  ErrorWatch log(file);
  markerStep(session_, log, {std::string("data _null_; put \"") + kStartMarker + "\"; run;"}, kStartMarker);
  if (applyLet_) session_.setMacroVar(cfg_.knobs.letName, cfg_.knobs.letValue);
  {
    Program program(session_, log, &lst, nullptr);
    std::string text;
    if (readWholeFile(path, &text)) {
      program.run(text);
      if (hasPasswordOption(text)) scrubFile(path, text.size());
    } else {
      program.error("Cannot open %INCLUDE file " + path + ".");
    }
  }
  int64_t syscc = session_.syscc(), syserr = session_.syserr();
  markerStep(session_, log, {"data _null_;", std::string("put \"") + kEndMarker + "\"; run;"}, kEndMarker);
  log.line("");
  file.close();
  lst.close();
  if (req.nTaskId == eCalyxTaskID_submit) {
    if (syscc > 4) {
      r.code = kTaskRCSubmitSYSCC;
      r.detail = (int)syscc;
    } else if (syserr > 4) {
      r.code = kTaskRCSubmitSYSERR;
      r.detail = (int)syserr;
    }
  } else if (!isBatchStatusTask(req.nTaskId) && !log.firstError().empty()) {
    // The programs the link program runs for its own steps (JMP, format metadata, the member
    // listing): an ERROR in the program fails the task, with SYSERR as the detail.
    r.code = kTaskRCFailed;
    r.detail = (int)syserr;
    r.text = log.firstError();
  }
  return r;
}

}  // namespace sas
