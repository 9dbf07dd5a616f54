// tests/sas/process_test.cpp -- sas.exe as a process, started the way the link program starts it:
// the refusals, a missing catalog, a whole session over the real task objects (the test owning
// the mutex while SAS starts, then verifyReady and terminate), an import and a protected export
// that leave no password in any file or the region, the exit knobs and the task record.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/text.h"
#include "taskRegion.h"
#include "testFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string sasExe() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string dir(self);
  dir = dir.substr(0, dir.find_last_of("\\/") + 1);
  std::string rel = TESSEL_SAS_EXE_REL;
  for (char &c : rel)
    if (c == '/') c = '\\';
  return dir + rel;
}

// The installation folder, which holds calyx.dll.
std::string installFolder() {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string dir(self);
  dir = dir.substr(0, dir.find_last_of("\\/") + 1);
  std::string rel = TESSEL_INSTALL_REL;
  for (char &c : rel)
    if (c == '/') c = '\\';
  return dir + rel;
}

using testfiles::readFile;
using testfiles::writeFile;

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class SasProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    dir_ = std::string(tmp) + "sasproc" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n) + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    record_ = dir_ + "record.txt";
    SetEnvironmentVariableA("TESSEL_SAS_RECORD", record_.c_str());
  }
  void TearDown() override {
    for (const char *v : {"TESSEL_SAS_RECORD", "TESSEL_SAS_EXIT_DURING", "TESSEL_SAS_EXIT_AT_START"})
      SetEnvironmentVariableA(v, nullptr);
    if (process_) {
      TerminateProcess(process_, 9);
      CloseHandle(process_);
    }
    closeChannel();
  }

  // The start-up program, as the link program formats it: each path a SAS literal in single quotes
  // (the folders here hold no quote to double).
  std::string startupProgram() {
    char buf[2048];
    std::snprintf(buf, sizeof buf,
                  "%%let scldatpdef='%s';%%let mtxname=%s;%%let fmoname=%s;%%let prttolog='%s';%%let "
                  "prttolst='%s';%%let rc=0;%%let statusmsg = \" \";libname tslL10c '%s';proc display "
                  "c=tslL10c.Tessel.looper.scl;run;%%put statusmsg= &statusmsg;%%put rc= &rc;",
                  (dir_ + "calyx.dat").c_str(), kTaskMutexName, kTaskFileMapName, (dir_ + "p.log").c_str(),
                  (dir_ + "p.lst").c_str(), dir_.c_str());
    return buf;
  }
  // The command line, as the link program formats it; -path is its installation folder.
  std::string commandLine(const std::string &sysin, const std::string &path = "") {
    return "\"" + sasExe() + "\" -path (\"" + (path.empty() ? dir_ : path) + "\") -print \"" + dir_ + "d.lst\" -log \"" + dir_ +
           "d.log\" -SPLASH OFF -ICON -sysin \"" + sysin + "\"";
  }
  bool startSas(const std::string &line) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    return true;
  }
  // The exit code, or -1 when the process did not end within the bound.
  int exitCode(int seconds = 60) {
    if (WaitForSingleObject(process_, seconds * 1000) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    CloseHandle(process_);
    process_ = nullptr;
    return (int)code;
  }
  int runSas(const std::string &line) { return startSas(line) ? exitCode() : -2; }
  // Waits (bounded) until the running SAS's log holds text; false when the bound passed or SAS
  // ended first.
  bool waitForLog(const std::string &text, int seconds = 30) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (contains(readFile(dir_ + "d.log"), text)) return true;
      if (Clock::now() >= until || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return false;
      Sleep(10);
    }
  }
  void makeCatalog() { writeFile(dir_ + "tessel.sas7bcat", "the task loop's catalog\n"); }

  // The task channel as the link program holds it: the mutex (owned until SAS is started) and the
  // region, made before SAS starts.
  bool openChannel() {
    mutex_ = CreateMutexA(nullptr, TRUE, kTaskMutexName);
    map_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTaskRegionSize, kTaskFileMapName);
    view_ = map_ ? (unsigned char *)MapViewOfFile(map_, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize) : nullptr;
    return mutex_ && map_ && view_;
  }
  void closeChannel() {
    if (view_) UnmapViewOfFile(view_);
    if (map_) CloseHandle(map_);
    if (mutex_) CloseHandle(mutex_);
    view_ = nullptr, map_ = nullptr, mutex_ = nullptr;
  }
  // Writes the request under the mutex and waits (bounded) for the reply: its code (-1 when none
  // came), its status text in *text.
  int sendTask(const TaskRequest &req, std::string *text) {
    EXPECT_EQ(WaitForSingleObject(mutex_, 10000), WAIT_OBJECT_0);
    writeTaskRequest(view_, kTaskRegionSize, req);
    ReleaseMutex(mutex_);
    auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
      if (WaitForSingleObject(mutex_, 100) != WAIT_OBJECT_0) continue;
      int word = readRegionInt(view_, kTaskWordOffset);
      char status[kTaskStatusTextKeep + 1] = "";
      if (word >= kTaskRCDoneWithStatus) readTaskReplyText(view_, kTaskRegionSize, status, sizeof status);
      ReleaseMutex(mutex_);
      *text = status;
      if (word != req.nTaskId) return word;
      Sleep(2);
    }
    return -1;
  }
  // A request of up to two strings.
  static TaskRequest request(int id, const std::string &s1 = "", const std::string &s2 = "") {
    TaskRequest req;
    req.nTaskId = id;
    req.pszString[0] = s1.c_str(), req.nLength[0] = (int)s1.size();
    req.pszString[1] = s2.c_str(), req.nLength[1] = (int)s2.size();
    return req;
  }

  std::string dir_, record_;
  HANDLE process_ = nullptr;
  HANDLE mutex_ = nullptr, map_ = nullptr;
  unsigned char *view_ = nullptr;
};

TEST_F(SasProcessTest, RefusesAMissingOrAbsentSysin) {
  EXPECT_EQ(runSas("\"" + sasExe() + "\" -log \"" + dir_ + "d.log\" -SPLASH OFF"), 2);
  std::string log = readFile(dir_ + "d.log");
  EXPECT_TRUE(contains(log, "Tessel SAS stand-in")) << log;
  EXPECT_TRUE(contains(log, "It is not SAS.")) << log;
  EXPECT_TRUE(contains(log, "ERROR: No program to run: the -SYSIN option is required")) << log;

  EXPECT_EQ(runSas(commandLine(dir_ + "absent.sas")), 2);
  log = readFile(dir_ + "d.log");
  EXPECT_TRUE(contains(log, "ERROR: Physical file does not exist, " + dir_ + "absent.sas.")) << log;
  std::string rec = readFile(record_);
  EXPECT_TRUE(contains(rec, "cmdline " + commandLine(dir_ + "absent.sas") + "\nexit 2\n")) << rec;
}

TEST_F(SasProcessTest, MissingCatalogEndsSasWithTheError) {
  writeFile(dir_ + "start.sas", startupProgram());
  EXPECT_EQ(runSas(commandLine(dir_ + "start.sas")), 2);
  std::string log = readFile(dir_ + "d.log");
  EXPECT_TRUE(contains(log, "\r\nERROR: Catalog TSLL10C.TESSEL does not exist.\r\n")) << log;
  EXPECT_TRUE(contains(log, "\r\nstatusmsg= \" \"\r\nrc= 0\r\n")) << log;
}

// A whole session: the test owns the task mutex while SAS starts, as the link program does, then
// sends verifyReady and terminate.
TEST_F(SasProcessTest, WholeSessionVerifyReadyThenTerminate) {
  makeCatalog();
  writeFile(dir_ + "start.sas", startupProgram());
  HANDLE mutex = CreateMutexA(nullptr, TRUE, kTaskMutexName);
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTaskRegionSize, kTaskFileMapName);
  unsigned char *view = (unsigned char *)MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize);
  ASSERT_TRUE(mutex && map && view);
  ASSERT_TRUE(startSas(commandLine(dir_ + "start.sas")));
  // The libref's note is the last line the start-up program logs before PROC DISPLAY enters the
  // task loop, which then finds the mutex owned.
  ASSERT_TRUE(waitForLog("NOTE: Libref TSLL10C was successfully assigned"))
      << "SAS did not come to its task loop within 30 s; its log:\n" << readFile(dir_ + "d.log");
  ReleaseMutex(mutex);
  auto send = [&](int id) {
    EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
    TaskRequest req;
    req.nTaskId = id;
    std::string gui = dir_ + "tesselGUI.exe";
    req.pszString[0] = gui.c_str();
    req.nLength[0] = (int)gui.size();
    writeTaskRequest(view, kTaskRegionSize, req);
    ReleaseMutex(mutex);
    auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
      if (WaitForSingleObject(mutex, 100) != WAIT_OBJECT_0) continue;
      int word = readRegionInt(view, kTaskWordOffset);
      ReleaseMutex(mutex);
      if (word != id) return word;
      Sleep(2);
    }
    return -1;
  };
  EXPECT_EQ(send(eCalyxTaskID_verifyReady), kTaskRCDone);
  EXPECT_EQ(send(eCalyxTaskID_terminate), kTaskRCDone);
  EXPECT_EQ(exitCode(), 0);
  std::string log = readFile(dir_ + "d.log");
  EXPECT_TRUE(contains(log, "\r\nstatusmsg= \" \"\r\nrc= 0\r\n")) << log;
  std::string rec = readFile(record_);
  std::string sysin = startupProgram();
  EXPECT_EQ(rec, "cmdline " + commandLine(dir_ + "start.sas") + "\nsysin " + sysin + "\ntask 99\ntask 50\nexit 0\n");
  UnmapViewOfFile(view);
  CloseHandle(map);
  CloseHandle(mutex);
}

// The data tasks in the process: calyx.dll comes from the -path folder, and a folder without it
// makes task 300 fail with a status text while the loop goes on.
TEST_F(SasProcessTest, ImportLoadsCalyxFromThePathFolder) {
  makeCatalog();
  writeFile(dir_ + "start.sas", startupProgram());
  sas::Dataset d;
  d.info.vars = {{"x", true, 8, "", "", ""}};
  d.rows = {{sas::Value::number(1)}, {sas::Value::number(2)}};
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir_, "a", d, &why)) << why;
  struct {
    std::string path;
    int code;
    const char *inText;
  } kCases[] = {{installFolder(), kTaskRCDone, ""}, {dir_, kTaskRCFailed, "calyx.dll was not found in the -path folder"}};
  for (const auto &c : kCases) {
    ASSERT_TRUE(openChannel());
    ASSERT_TRUE(startSas(commandLine(dir_ + "start.sas", c.path)));
    ReleaseMutex(mutex_);
    std::string text;
    auto send = [&](TaskRequest req) { return sendTask(req, &text); };
    std::string folder = dir_, ref = "mylib", ldm = "mylib.a", blob = dir_ + "x.blob";
    TaskRequest assign;
    assign.nTaskId = eCalyxTaskID_assignLibname;
    assign.pszString[0] = folder.c_str(), assign.nLength[0] = (int)folder.size();
    assign.pszString[1] = ref.c_str(), assign.nLength[1] = (int)ref.size();
    EXPECT_EQ(send(assign), kTaskRCDoneWithStatus) << text;
    TaskRequest imp;
    imp.nTaskId = eCalyxTaskID_import;
    imp.pszString[0] = ldm.c_str(), imp.nLength[0] = (int)ldm.size();
    imp.pszString[1] = blob.c_str(), imp.nLength[1] = (int)blob.size();
    EXPECT_EQ(send(imp), c.code) << text;
    EXPECT_TRUE(contains(text, c.inText)) << text;
    EXPECT_EQ(contains(readFile(blob), "CALYXDX"), c.code == kTaskRCDone);
    TaskRequest end;
    end.nTaskId = eCalyxTaskID_terminate;
    EXPECT_EQ(send(end), kTaskRCDone);
    EXPECT_EQ(exitCode(), 0);
    DeleteFileA(blob.c_str());
    closeChannel();
  }
}

// An export with passwords through sas.exe as the link program drives it: the data set is made
// from the exchange file an import wrote, read back only with its READ password, shown encrypted;
// afterwards no file in the folder (the default log, the task record, the print-to files, the data
// sets, their side files, the exchange file) and not the task region holds a password.
TEST_F(SasProcessTest, ExportWithPasswordsLeavesNoPasswordAnywhere) {
  const std::string readPw = "Rq5word", alterPw = "Aq5word";
  makeCatalog();
  writeFile(dir_ + "start.sas", startupProgram());
  sas::Dataset d;
  d.info.label = "Source";
  d.info.vars = {{"x", true, 8, "The x", "8.2", ""}, {"s", false, 5, "", "$5.", ""}};
  d.rows = {{sas::Value::number(1.5), sas::Value::text("ab")}, {sas::Value::missingNumber('C'), sas::Value::text("")}};
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir_, "a", d, &why)) << why;
  ASSERT_TRUE(openChannel());
  ASSERT_TRUE(startSas(commandLine(dir_ + "start.sas", installFolder())));
  ReleaseMutex(mutex_);
  std::string text, folder = dir_, blob = dir_ + "x.blob";
  ASSERT_EQ(sendTask(request(eCalyxTaskID_assignLibname, folder, "mylib"), &text), kTaskRCDoneWithStatus) << text;
  ASSERT_EQ(sendTask(request(eCalyxTaskID_import, "mylib.a", blob), &text), kTaskRCDone) << text;
  std::string made = "mylib.sec(read=" + readPw + " alter=" + alterPw + " encrypt=yes label=\"Secret\")";
  EXPECT_EQ(sendTask(request(eCalyxTaskID_export, made, blob), &text), kTaskRCDoneWithStatus) << text;
  EXPECT_EQ(text, "NOTE: The data set MYLIB.SEC has 2 observations and 2 variables.");
  struct {
    std::string ldm;
    int code;
  } kCases[] = {{"mylib.sec", kTaskRCFailed}, {"mylib.sec(read=" + alterPw + ")", kTaskRCFailed},
                {"mylib.sec(read=" + readPw + ")", kTaskRCDone}};
  for (const auto &c : kCases) EXPECT_EQ(sendTask(request(eCalyxTaskID_import, c.ldm, blob), &text), c.code) << c.ldm << ": " << text;
  EXPECT_EQ(sendTask(request(eCalyxTaskID_export, "mylib.sec", blob), &text), kTaskRCFailed);
  EXPECT_EQ(text, "ERROR: Invalid or missing ALTER password on member MYLIB.SEC.DATA.");
  EXPECT_TRUE(sas::fileExists(dir_ + "sec.pwd"));
  ASSERT_EQ(WaitForSingleObject(mutex_, 10000), WAIT_OBJECT_0);
  std::string region((const char *)view_, kTaskRegionSize);
  ReleaseMutex(mutex_);
  EXPECT_EQ(sendTask(request(eCalyxTaskID_terminate), &text), kTaskRCDone);
  EXPECT_EQ(exitCode(), 0);
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir_ + "*").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<std::string> seen;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    seen.push_back(sas::lower(fd.cFileName));
    std::string bytes = sas::upper(readFile(dir_ + fd.cFileName));
    for (const std::string &pw : {readPw, alterPw}) EXPECT_FALSE(contains(bytes, sas::upper(pw))) << fd.cFileName;
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  // The files that could have kept a password were among those read.
  for (const char *f : {"d.log", "record.txt", "p.log", "sec.sas7bdat", "sec.pwd", "x.blob"})
    EXPECT_NE(std::find(seen.begin(), seen.end(), f), seen.end()) << f;
  for (const std::string &pw : {readPw, alterPw}) EXPECT_FALSE(contains(sas::upper(region), sas::upper(pw)));
}

TEST_F(SasProcessTest, ExitKnobsEndTheProcess) {
  makeCatalog();
  writeFile(dir_ + "start.sas", "%put line one;\r\n%put line two;\r\n");
  SetEnvironmentVariableA("TESSEL_SAS_EXIT_AT_START", "7");
  EXPECT_EQ(runSas(commandLine(dir_ + "start.sas")), 7);
  std::string log = readFile(dir_ + "d.log");
  EXPECT_TRUE(contains(log, "It is not SAS.")) << log;
  EXPECT_FALSE(contains(log, "line one")) << log;
  SetEnvironmentVariableA("TESSEL_SAS_EXIT_AT_START", nullptr);
  // The record shows the start-up program's CR LF escaped.
  EXPECT_EQ(runSas(commandLine(dir_ + "start.sas")), 0);
  EXPECT_TRUE(contains(readFile(record_), "\nsysin %put line one;\\r\\n%put line two;\\r\\n\nexit 0\n"));

  // Dying during verifyReady while holding the task mutex: the link program finds it abandoned.
  writeFile(dir_ + "start.sas", startupProgram());
  SetEnvironmentVariableA("TESSEL_SAS_EXIT_DURING", "99:hold");
  HANDLE mutex = CreateMutexA(nullptr, FALSE, kTaskMutexName);
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTaskRegionSize, kTaskFileMapName);
  unsigned char *view = (unsigned char *)MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize);
  ASSERT_TRUE(mutex && map && view);
  ASSERT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
  writeRegionInt(view, kTaskWordOffset, eCalyxTaskID_verifyReady);
  writeRegionInt(view, kTaskLength1Offset, 0);
  ReleaseMutex(mutex);
  ASSERT_TRUE(startSas(commandLine(dir_ + "start.sas")));
  EXPECT_EQ(exitCode(), 3);
  EXPECT_EQ(WaitForSingleObject(mutex, 5000), (DWORD)WAIT_ABANDONED);
  EXPECT_EQ(readRegionInt(view, kTaskWordOffset), eCalyxTaskID_verifyReady);
  ReleaseMutex(mutex);
  UnmapViewOfFile(view);
  CloseHandle(map);
  CloseHandle(mutex);
}

}  // namespace
