// tests/sas/taskLoop_test.cpp -- the SAS stand-in's task loop on a second thread, driven by the test
// acting as the link program over real named objects: the replies, the print-to log's frame, a
// request that runs past the region, ids it leaves alone or does not support, and each fault knob.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sas/dataset.h"
#include "sas/taskLoop.h"
#include "sas/text.h"
#include "session/session.h"  // the error check's programs, as the link program sends them
#include "taskRegion.h"
#include "testFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Reply {
  int code = -1;
  int detail = 0;
  std::string text;
};

using testfiles::readFile;
using testfiles::writeFile;

// The link program's side: the named objects, and the handshake of one task.
class TaskLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    std::string tag = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n);
    mutexName_ = "sasLoopTestMutex" + tag;
    regionName_ = "sasLoopTestRegion" + tag;
    mutex_ = CreateMutexA(nullptr, FALSE, mutexName_.c_str());
    map_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTaskRegionSize, regionName_.c_str());
    view_ = (unsigned char *)MapViewOfFile(map_, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize);
    ASSERT_TRUE(mutex_ && map_ && view_);
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir_ = std::string(tmp) + "sasloop" + tag + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    program_ = dir_ + "program.sas";
  }
  void TearDown() override {
    stop();
    UnmapViewOfFile(view_);
    CloseHandle(map_);
    CloseHandle(mutex_);
    for (const char *f : {"program.sas", "p.log", "p.lst"}) DeleteFileA((dir_ + f).c_str());
    RemoveDirectoryA(dir_.c_str());
  }

  void start(const sas::Knobs &knobs = sas::Knobs()) {
    sas::TaskLoopConfig cfg;
    cfg.mutexName = mutexName_;
    cfg.regionName = regionName_;
    cfg.printtoLog = dir_ + "p.log";
    cfg.printtoLst = dir_ + "p.lst";
    cfg.knobs = knobs;
    loop_.reset(new sas::TaskLoop(cfg, session_));
    thread_ = std::thread([this] {
      end_ = loop_->run();
      ended_ = true;
    });
  }
  void stop() {
    if (!thread_.joinable()) return;
    loop_->requestStop();
    thread_.join();
  }

  // Writes a request under the mutex (as the link program does) and releases it.
  void post(int id, const std::string &s1 = "") {
    ASSERT_EQ(WaitForSingleObject(mutex_, 5000), WAIT_OBJECT_0);
    TaskRequest req;
    req.nTaskId = id;
    req.pszString[0] = s1.c_str();
    req.nLength[0] = (int)s1.size();
    TaskLayout layout;
    if (taskLayout(id, &layout)) ASSERT_EQ(writeTaskRequest(view_, kTaskRegionSize, req), 1);
    else writeRegionInt(view_, kTaskWordOffset, id);
    ReleaseMutex(mutex_);
  }
  // Waits (bounded) for the task word to change from id, then reads the reply under the mutex.
  Reply await(int id, int seconds = 20) {
    Reply r;
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      DWORD w = WaitForSingleObject(mutex_, 100);
      if (w != WAIT_OBJECT_0) continue;
      int word = readRegionInt(view_, kTaskWordOffset);
      if (word != id) {
        r.code = word;
        if (word >= kTaskRCDoneWithStatus) {
          char text[kTaskStatusTextKeep + 1];
          r.detail = readRegionInt(view_, kTaskDetailWordOffset);
          readTaskReplyText(view_, kTaskRegionSize, text, sizeof text);
          r.text = text;
        }
        ReleaseMutex(mutex_);
        return r;
      }
      ReleaseMutex(mutex_);
      Sleep(2);
    }
    return r;
  }
  Reply send(int id, const std::string &s1 = "") {
    post(id, s1);
    return await(id);
  }
  Reply submit(int id, const std::string &program) {
    writeFile(program_, program);
    return send(id, program_);
  }
  // Waits (bounded) until the loop has taken up n tasks.
  bool waitTaken(size_t n) {
    for (int k = 0; k < 2000 && loop_->tasksTaken().size() < n; ++k) Sleep(5);
    return loop_->tasksTaken().size() >= n;
  }
  // Writes a word the loop must leave alone, then waits (bounded) until the loop has read the task
  // word a few times since, so that it has had its chances to act on it.
  void postAndLetItLook(int word) {
    post(word);
    const long long since = loop_->polls(), want = since + 3;
    for (int k = 0; k < 1000 && loop_->polls() < want; ++k) Sleep(5);
    ASSERT_GE(loop_->polls(), want) << "the loop did not read the task word 3 times within 5 s after "
                                    << word << " was written";
  }
  std::string printtoLog() { return readFile(dir_ + "p.log"); }

  std::string mutexName_, regionName_, dir_, program_;
  HANDLE mutex_ = nullptr, map_ = nullptr;
  unsigned char *view_ = nullptr;
  sas::Session session_;
  std::unique_ptr<sas::TaskLoop> loop_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  sas::TaskLoop::End end_ = sas::TaskLoop::End::Stopped;
};

// The log trimming the link program applies: the user's part between the marker steps, or "" when
// the log does not have the shape it relies on.
std::string userPart(const std::string &log) {
  const std::string a = "+a+a+a+a+a+a+a+a+";
  size_t first = log.find(a);
  size_t second = first == std::string::npos ? first : log.find(a, first + a.size());
  if (second == std::string::npos) return "";
  size_t start = second;
  for (int k = 0; k < 4; ++k) {
    start = log.find("\r\n", start);
    if (start == std::string::npos) return "";
    start += 2;
  }
  size_t z = log.find("put \"+z+z+z+z+z+z+z+z+\"");
  if (z == std::string::npos) return "";
  size_t lineStart = log.rfind("\r\n", z);
  if (lineStart == std::string::npos) return "";
  size_t prevStart = log.rfind("\r\n", lineStart - 1);
  prevStart = prevStart == std::string::npos ? 0 : prevStart + 2;
  std::string prev = log.substr(prevStart, lineStart - prevStart);
  if (prev.find("data _null_") == std::string::npos || prevStart == 0) return "";
  return start < prevStart ? log.substr(start, prevStart - start) : "";
}

TEST_F(TaskLoopTest, VerifyReadyThenTerminateEndsTheLoop) {
  start();
  Reply r = send(eCalyxTaskID_verifyReady, "C:\\inst\\tesselGUI.exe");
  EXPECT_EQ(r.code, kTaskRCDone);
  r = send(eCalyxTaskID_terminate);
  EXPECT_EQ(r.code, kTaskRCDone);
  thread_.join();
  EXPECT_EQ(end_, sas::TaskLoop::End::Terminated);
  EXPECT_EQ(loop_->tasksTaken(), (std::vector<int>{99, 50}));
}

TEST_F(TaskLoopTest, ErrorCheckReportReachesThePrinttoLogInsideTheFrame) {
  start();
  EXPECT_EQ(submit(eCalyxTaskID_submit_defineErrorCheckMacro, kDefineProgram).code, kTaskRCDone);
  EXPECT_EQ(submit(eCalyxTaskID_submit_resetSASBatchStatus, kResetProgram).code, kTaskRCDone);
  EXPECT_EQ(submit(eCalyxTaskID_submit_checkSASBatchStatus, kCheckProgram).code, kTaskRCDone);
  std::string log = printtoLog();
  std::string user = userPart(log);
  ASSERT_FALSE(user.empty()) << log;
  // The user's part is the check program's line, then the report, exactly.
  size_t eol = user.find("\r\n");
  ASSERT_NE(eol, std::string::npos);
  EXPECT_NE(user.substr(0, eol).find("%tessel_checksyntaxsyserrsyscc; run;"), std::string::npos) << user;
  EXPECT_EQ(user.substr(eol + 2),
            "syntaxcheck option setting= NOSYNTAXCHECK\r\ndmssynchk option setting= NODMSSYNCHK\r\n"
            "obs option setting=9223372036854775807\r\nreplace option setting=REPLACE\r\nsyserr= 0\r\nsyscc= 0\r\n"
            "error exists= 0\r\n");
}

TEST_F(TaskLoopTest, SubmitRepliesBySysccThenSyserr) {
  start();
  submit(eCalyxTaskID_submit_defineErrorCheckMacro, kDefineProgram);
  EXPECT_EQ(submit(eCalyxTaskID_submit, "%put fine;").code, kTaskRCDone);
  Reply r = submit(eCalyxTaskID_submit, "foo;");
  EXPECT_EQ(r.code, kTaskRCSubmitSYSCC);
  EXPECT_EQ(r.detail, 8);
  EXPECT_NE(printtoLog().find("ERROR 180-322: Statement is not valid or it is used out of proper order."),
            std::string::npos);
  // SYSCC stays until the reset (the check macro reports it; its error flag looks at OBS, REPLACE
  // and SYSERR only); the batch-status tasks answer 999 whatever it is.
  EXPECT_EQ(submit(eCalyxTaskID_submit_checkSASBatchStatus, kCheckProgram).code, kTaskRCDone);
  EXPECT_NE(printtoLog().find("syscc= 8\r\nerror exists= 0"), std::string::npos) << printtoLog();
  submit(eCalyxTaskID_submit_resetSASBatchStatus, kResetProgram);
  EXPECT_EQ(submit(eCalyxTaskID_submit, "%put fine;").code, kTaskRCDone);
  // A program file that is not there is an ERROR of the run.
  r = send(eCalyxTaskID_submit, dir_ + "missing.sas");
  EXPECT_EQ(r.code, kTaskRCSubmitSYSCC);
  EXPECT_NE(printtoLog().find("ERROR: Cannot open %INCLUDE file"), std::string::npos);
  // SYSERR above 4 with SYSCC at most 4 answers 1048; a test thread sets the variables between tasks.
  loop_->setMacroVar("syscc", "0");
  EXPECT_EQ(loop_->macroVar("SYSCC"), "0");
  sas::Knobs k;
  stop();
  k.letTask = eCalyxTaskID_submit;
  k.letName = "syserr";
  k.letValue = "3000";
  start(k);
  r = submit(eCalyxTaskID_submit, "%put &syserr;");
  EXPECT_EQ(r.code, kTaskRCSubmitSYSERR);
  EXPECT_EQ(r.detail, 3000);
}

// A submitted PROC PRINT writes its page to the print-to listing, made afresh for each submit with
// CR LF line ends; page numbers run on through the session.
TEST_F(TaskLoopTest, SubmitWritesTheListingAfreshWithPagesRunningOn) {
  sas::Dataset d;
  d.info.vars = {{"x", true, 8, "", "", ""}};
  d.rows = {{sas::Value::number(7)}};
  std::string why;
  ASSERT_TRUE(sas::writeDataset(session_.workFolder(), "a", d, &why)) << why;
  start();
  for (int page = 1; page <= 2; ++page) {
    EXPECT_EQ(submit(eCalyxTaskID_submit, "proc print data=a; run;").code, kTaskRCDone);
    std::string lst = readFile(dir_ + "p.lst");
    ASSERT_FALSE(lst.empty());
    EXPECT_EQ(lst[0], '\f');
    size_t eol = lst.find("\r\n");
    ASSERT_NE(eol, std::string::npos);
    std::string title = lst.substr(0, eol);
    EXPECT_NE(title.find("The SAS System"), std::string::npos) << title;
    EXPECT_EQ(title.substr(title.size() - 4), "   " + std::to_string(page)) << title;
    EXPECT_EQ(lst.find('\f', 1), std::string::npos);  // one page: the earlier submit's page is gone
    EXPECT_NE(lst.find("Obs    x\r\n"), std::string::npos);
    EXPECT_NE(printtoLog().find("NOTE: The PROCEDURE PRINT printed page " + std::to_string(page) + "."), std::string::npos);
  }
}

TEST_F(TaskLoopTest, RequestRunningPastTheRegionFailsWithoutACrash) {
  start();
  ASSERT_EQ(WaitForSingleObject(mutex_, 5000), WAIT_OBJECT_0);
  writeRegionInt(view_, kTaskWordOffset, eCalyxTaskID_submit);
  writeRegionInt(view_, kTaskLength1Offset, 2041);  // one byte more than the region holds after it
  ReleaseMutex(mutex_);
  Reply r = await(eCalyxTaskID_submit);
  EXPECT_EQ(r.code, kTaskRCFailed);
  EXPECT_NE(r.text.find("runs past the 2048-byte task region"), std::string::npos) << r.text;
  // The exact fit is read.
  ASSERT_EQ(WaitForSingleObject(mutex_, 5000), WAIT_OBJECT_0);
  writeRegionInt(view_, kTaskWordOffset, eCalyxTaskID_verifyReady);
  writeRegionInt(view_, kTaskLength1Offset, 2040);
  ReleaseMutex(mutex_);
  EXPECT_EQ(await(eCalyxTaskID_verifyReady).code, kTaskRCDone);
}

TEST_F(TaskLoopTest, UnknownIdsAreLeftAloneAndEveryKnownTaskIsAnswered) {
  start();
  // Task 105 runs its program as the other programs of the link program's own steps do: 999, or
  // 1001 with the program's first ERROR line.
  struct {
    const char *program;
    int code;
    const char *text;
  } k105[] = {{"data a; x = 1; run;", kTaskRCDone, ""},
              {"data a; x = 1; run; nosuchstatement; data b; y = 2; run;", kTaskRCFailed,
               "ERROR 180-322: Statement is not valid or it is used out of proper order."}};
  for (const auto &c : k105) {
    Reply r = submit(eCalyxTaskID_submit_data_step_before_import, c.program);
    EXPECT_EQ(r.code, c.code) << c.program;
    EXPECT_EQ(r.text, c.text) << c.program;
  }
  // Task 400 without an exchange file (the loop was given no data file either) is an ERROR reply.
  Reply r = send(eCalyxTaskID_export, "work.x");
  EXPECT_EQ(r.code, kTaskRCFailed);
  EXPECT_EQ(r.text, "ERROR: No data exchange file was named for WORK.X.");
  // A word that is no request (a return code, an unknown id) stays as it is.
  for (int word : {12345, 1000, 0}) {
    SCOPED_TRACE(word);
    ASSERT_NO_FATAL_FAILURE(postAndLetItLook(word));
    ASSERT_EQ(WaitForSingleObject(mutex_, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(readRegionInt(view_, kTaskWordOffset), word);
    ReleaseMutex(mutex_);
  }
  EXPECT_EQ(send(eCalyxTaskID_verifyReady).code, kTaskRCDone);
  // The words left alone were not taken up: the two 105s, the 400 and the verifyReady were.
  EXPECT_EQ(loop_->tasksTaken().size(), std::size(k105) + 2);
  stop();
  EXPECT_EQ(end_, sas::TaskLoop::End::Stopped);
}

TEST_F(TaskLoopTest, NeverTakeLeavesTheTaskPending) {
  sas::Knobs k;
  k.neverTakeTask = eCalyxTaskID_verifyReady;
  start(k);
  ASSERT_NO_FATAL_FAILURE(postAndLetItLook(eCalyxTaskID_verifyReady));
  ASSERT_EQ(WaitForSingleObject(mutex_, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(readRegionInt(view_, kTaskWordOffset), eCalyxTaskID_verifyReady);
  ReleaseMutex(mutex_);
  EXPECT_TRUE(loop_->tasksTaken().empty());
  EXPECT_EQ(send(eCalyxTaskID_terminate).code, kTaskRCDone);
}

TEST_F(TaskLoopTest, HoldMutexKeepsTheMutexBeforeProcessing) {
  sas::Knobs k;
  k.holdTask = eCalyxTaskID_verifyReady;
  k.holdSeconds = 0.5;
  start(k);
  post(eCalyxTaskID_verifyReady);
  ASSERT_TRUE(waitTaken(1));
  // Taken up and held: the link program cannot get the mutex meanwhile.
  EXPECT_EQ(WaitForSingleObject(mutex_, 200), (DWORD)WAIT_TIMEOUT);
  EXPECT_EQ(await(eCalyxTaskID_verifyReady).code, kTaskRCDone);
}

TEST_F(TaskLoopTest, DelayRepliesLaterWithTheMutexFreeMeanwhile) {
  sas::Knobs k;
  k.delayTask = eCalyxTaskID_verifyReady;
  k.delaySeconds = 1.0;
  start(k);
  post(eCalyxTaskID_verifyReady);
  ASSERT_TRUE(waitTaken(1));
  // The loop releases the mutex once it has processed the task; the bound is well inside the delay.
  ASSERT_EQ(WaitForSingleObject(mutex_, 500), WAIT_OBJECT_0) << "the loop kept the mutex through its delay";
  EXPECT_EQ(readRegionInt(view_, kTaskWordOffset), eCalyxTaskID_verifyReady);  // processed, not yet answered
  ReleaseMutex(mutex_);
  EXPECT_EQ(await(eCalyxTaskID_verifyReady).code, kTaskRCDone);
}

TEST_F(TaskLoopTest, AnswerAndLetKnobs) {
  const struct {
    int code, detail;
    const char *text;
  } answers[] = {{1004, 0, ""}, {1000, 7, "a:b: c"}, {999, 0, ""}};
  for (const auto &a : answers) {
    sas::Knobs k;
    k.answerTask = eCalyxTaskID_submit_checkSASBatchStatus;
    k.answerCode = a.code;
    k.answerDetail = a.detail;
    k.answerText = a.text;
    start(k);
    Reply r = submit(eCalyxTaskID_submit_checkSASBatchStatus, "foo;");
    EXPECT_EQ(r.code, a.code);
    if (a.code >= 1000) {
      EXPECT_EQ(r.detail, a.detail);
      EXPECT_EQ(r.text, a.text);
    }
    stop();
  }
  EXPECT_EQ(session_.syscc(), 0);  // answered, not run

  sas::Knobs k;
  k.letTask = eCalyxTaskID_submit_checkSASBatchStatus;
  k.letName = "syscc";
  k.letValue = "4";
  start(k);
  submit(eCalyxTaskID_submit_defineErrorCheckMacro, kDefineProgram);
  submit(eCalyxTaskID_submit_resetSASBatchStatus, kResetProgram);
  submit(eCalyxTaskID_submit_checkSASBatchStatus, kCheckProgram);
  EXPECT_NE(printtoLog().find("syscc= 4\r\n"), std::string::npos) << printtoLog();
}

TEST_F(TaskLoopTest, ExitKnobsEndTheLoopHoldingOrReleasingTheMutex) {
  for (bool hold : {true, false}) {
    sas::Knobs k;
    k.exitDuringTask = eCalyxTaskID_verifyReady;
    k.exitHolding = hold;
    start(k);
    post(eCalyxTaskID_verifyReady);
    thread_.join();  // run() returns; the thread ends
    EXPECT_EQ(end_, sas::TaskLoop::End::ExitKnob);
    DWORD w = WaitForSingleObject(mutex_, 2000);
    EXPECT_EQ(w, hold ? (DWORD)WAIT_ABANDONED : (DWORD)WAIT_OBJECT_0) << hold;
    EXPECT_EQ(readRegionInt(view_, kTaskWordOffset), eCalyxTaskID_verifyReady);  // no reply
    ReleaseMutex(mutex_);
  }
}

}  // namespace
