// peers/kernel/watcher.h -- the alert watcher: plays the person at the screen for the installed
// programs' dialogs.
//
// A thread polls (every 50 ms) the top-level windows of the installed programs' processes, and,
// unless the dialog program runs scripted, those of the dialog programs (tesselGUI.exe) that the
// kernel's programs start: processes of that image name descended from the kernel, found in the
// process tree. Each dialog that a handler recognises is handled once: the handler records it in
// the transcript and answers it as a user would, or leaves it to the test. The handlers are a
// table; a new kind of dialog is a new row.
#ifndef TESSEL_KERNEL_WATCHER_H
#define TESSEL_KERNEL_WATCHER_H

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/transcript.h"

namespace kernel {

// What the watcher knows of a window when it asks the handlers.
struct WindowInfo {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  std::string className;
  std::string caption;
  bool dialogProgram = false;  // a window of the dialog program (tesselGUI.exe)
};

struct DialogHandler {
  const char *name;                              // for the README and for traces
  bool (*recognises)(const WindowInfo &w);       // is this window one of mine?
  void (*handle)(const WindowInfo &w, Transcript &out);  // record it, then answer it
  bool answers;                                  // handle() answers the dialog (counted in alertsAnswered)
  bool waitsForPerson;                           // left open for someone to answer (see setDialogWait)
};

// The handlers, in the order they are asked; the first that recognises a window handles it.
const std::vector<DialogHandler> &dialogHandlers();

// A window's text read through WM_GETTEXT with a time limit (another process's control), with
// CR LF turned into LF.
std::string windowText(HWND hwnd);

class TypedInput;

class AlertWatcher {
 public:
  explicit AlertWatcher(Transcript &out) : out_(out) {}
  ~AlertWatcher() { stop(); }
  void start();
  void stop();
  // The processes whose windows are watched (replaces the previous set).
  void setProcesses(const std::vector<DWORD> &pids);
  // Whether the dialog program's windows are watched (not while it runs scripted).
  void watchDialogProgram(bool on) { watchDialogProgram_ = on; }
  // A dialog that a handler leaves for someone to answer (a dialog program's dialog while it runs
  // unscripted): with ms >= 0 it is announced at once, with which dialog it is and how to answer
  // it, and cancelled as the Cancel button would after ms unless it was answered; with ms < 0
  // (the default) it is left alone, for the test that drives it. Thread-safe.
  void setDialogWait(int ms) { dialogWaitMs_ = ms; }
  // The input as typed by a person (-typed): while a dialog waits for someone, a line typed at the
  // kernel's input answers it (typedanswer.h), and the dialog is announced even without a time to
  // wait. Null: the input is not watched. Thread-safe.
  void setTypedInput(std::shared_ptr<TypedInput> input) {
    std::lock_guard<std::mutex> lock(mutex_);
    typedInput_ = std::move(input);
  }
  // How many dialogs the watcher has recorded and answered so far; counted after the record is
  // in the transcript and the answer posted. Thread-safe.
  int alertsAnswered() const { return alertsAnswered_; }

 private:
  void loop();
  void pass();
  std::vector<DWORD> dialogProgramProcesses();

  Transcript &out_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;            // guards pids_ and typedInput_
  std::vector<DWORD> pids_;
  std::shared_ptr<TypedInput> typedInput_;  // guarded by mutex_; null without -typed
  std::shared_ptr<TypedInput> typedInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    return typedInput_;
  }
  std::atomic<bool> watchDialogProgram_{true};
  std::atomic<int> alertsAnswered_{0};  // dialogs handled by a handler that answers
  // Watcher thread only:
  std::set<HWND> handled_;      // dialogs already handled and still existing
  std::set<DWORD> family_;      // the kernel and every process seen descending from it
  bool dialogProgramSeen_ = false;  // the last pass found a dialog program running
  struct Waiting {
    HWND hwnd;
    std::string caption;
    ULONGLONG deadline;  // GetTickCount64() at which it is cancelled; ~0: never
    int mode;            // the dialog's mode (typedanswer.h), 0 when unknown
  };
  std::vector<Waiting> waiting_;  // announced dialogs not yet answered
  std::atomic<int> dialogWaitMs_{-1};
  void announce(const WindowInfo &w);
  void cancelOverdue();
  void answerTyped();
};

}  // namespace kernel

#endif
