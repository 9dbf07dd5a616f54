// peers/kernel/watcher.h -- the alert watcher: plays the person at the screen for the installed
// programs' dialogs.
//
// A thread polls (every 50 ms) the top-level windows of the installed programs' processes. Each
// dialog that a handler recognises is handled once: the handler records it in the transcript and
// answers it as a user would. The handlers are a table; a new kind of dialog is a new row.
#ifndef TESSEL_KERNEL_WATCHER_H
#define TESSEL_KERNEL_WATCHER_H

#include <windows.h>

#include <atomic>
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
};

struct DialogHandler {
  const char *name;                              // for the README and for traces
  bool (*recognises)(const WindowInfo &w);       // is this window one of mine?
  void (*handle)(const WindowInfo &w, Transcript &out);  // record it, then answer it
};

// The handlers, in the order they are asked; the first that recognises a window handles it.
const std::vector<DialogHandler> &dialogHandlers();

// A window's text read through WM_GETTEXT with a time limit (another process's control), with
// CR LF turned into LF.
std::string windowText(HWND hwnd);

class AlertWatcher {
 public:
  explicit AlertWatcher(Transcript &out) : out_(out) {}
  ~AlertWatcher() { stop(); }
  void start();
  void stop();
  // The processes whose windows are watched (replaces the previous set).
  void setProcesses(const std::vector<DWORD> &pids);

 private:
  void loop();
  void pass();

  Transcript &out_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;            // guards pids_
  std::vector<DWORD> pids_;
  std::set<HWND> handled_;      // dialogs already handled and still existing (watcher thread only)
};

}  // namespace kernel

#endif
