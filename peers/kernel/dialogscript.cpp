// peers/kernel/dialogscript.cpp -- answers file, consumed count and log of the dialog program's
// scripted mode.
#include "kernel/dialogscript.h"

#include <windows.h>

#include "kernel/system.h"

namespace kernel {

namespace {

const char kAnswersVariable[] = "TESSEL_GUI_ANSWERS";
const char kLogVariable[] = "TESSEL_GUI_LOG";
// The dialog programs read and advance the consumed count, and append to the log, under this
// mutex; the kernel takes it too, so that it never sees half an update.
const char kScriptMutexName[] = "tesselGUIScriptMutex";
const DWORD kScriptLockWaitMs = 5000;

class ScriptLock {
 public:
  ScriptLock() : mutex_(CreateMutexA(nullptr, FALSE, kScriptMutexName)) {
    if (mutex_) {
      DWORD r = WaitForSingleObject(mutex_, kScriptLockWaitMs);
      held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    }
  }
  ~ScriptLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_) CloseHandle(mutex_);
  }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

}  // namespace

DialogScript::DialogScript(std::string folder)
    : answersPath_(fileNameJoin({folder, "dialog-answers.txt"})),
      logPath_(fileNameJoin({folder, "dialog-log.txt"})) {}

DialogScript::~DialogScript() { turnOff(); }

int DialogScript::setAnswers(const std::vector<std::string> &lines, std::string *why) {
  std::string text;
  for (const std::string &l : lines) {
    if (l.find_first_of("\r\n") != std::string::npos || l.find('\0') != std::string::npos) {
      *why = "an answer holds a line break";
      return 0;
    }
    text += l + "\n";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  {
    ScriptLock script;
    if (!writeFileBytes(answersPath_, text, why)) return 0;
    bool notFound = false;
    std::string ignored;
    if (!deleteOneFile(answersPath_ + ".pos", &notFound, &ignored) && !notFound) {
      *why = ignored;
      return 0;
    }
  }
  if (!SetEnvironmentVariableA(kAnswersVariable, answersPath_.c_str()) ||
      !SetEnvironmentVariableA(kLogVariable, logPath_.c_str())) {
    *why = "the environment could not be set: " + systemErrorText(GetLastError());
    return 0;
  }
  active_ = true;
  return 1;
}

void DialogScript::turnOff() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!active_) return;
  SetEnvironmentVariableA(kAnswersVariable, nullptr);
  SetEnvironmentVariableA(kLogVariable, nullptr);
  active_ = false;
}

bool DialogScript::active() {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

std::vector<std::string> DialogScript::newLogLines() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A dialog program started before scripted mode was turned off may still write: the log is
  // read for as long as it exists.
  if (GetFileAttributesA(logPath_.c_str()) == INVALID_FILE_ATTRIBUTES) return {};
  ScriptLock script;
  return readNewLines(logPath_, &logOffset_);
}

}  // namespace kernel
