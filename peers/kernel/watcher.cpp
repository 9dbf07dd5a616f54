// peers/kernel/watcher.cpp -- the alert watcher's thread and its dialog handlers.
#include "kernel/watcher.h"

#include <algorithm>

namespace kernel {

namespace {

const int kPollMs = 50;
const UINT kTextTimeoutMs = 1000;  // a control of a hung process must not stall the watcher
const int kAlertTextId = 1017;     // the read-only edit of the program's alert dialog
const int kMessageBoxTextId = 0xFFFF;  // the static text of a message box

// The program's alert dialog and message boxes: dialogs of class #32770 with either text
// control. Recorded as "[caption] text", then OK is pressed.
bool isAlert(const WindowInfo &w) {
  return w.className == "#32770" &&
         (GetDlgItem(w.hwnd, kAlertTextId) || GetDlgItem(w.hwnd, kMessageBoxTextId));
}

void handleAlert(const WindowInfo &w, Transcript &out) {
  HWND text = GetDlgItem(w.hwnd, kAlertTextId);
  if (!text) text = GetDlgItem(w.hwnd, kMessageBoxTextId);
  out.line("[" + w.caption + "] " + windowText(text));
  HWND ok = GetDlgItem(w.hwnd, IDOK);
  PostMessageA(w.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
}

struct EnumState {
  const std::vector<DWORD> *pids;
  std::vector<WindowInfo> found;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM lp) {
  auto *st = reinterpret_cast<EnumState *>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (std::find(st->pids->begin(), st->pids->end(), pid) == st->pids->end()) return TRUE;
  // A dialog becomes visible once its initialisation has filled its controls.
  if (!IsWindowVisible(hwnd)) return TRUE;
  WindowInfo w;
  w.hwnd = hwnd;
  w.pid = pid;
  char buf[256];
  int n = GetClassNameA(hwnd, buf, sizeof buf);
  w.className.assign(buf, n > 0 ? n : 0);
  char cap[1024];
  n = GetWindowTextA(hwnd, cap, sizeof cap);
  w.caption.assign(cap, n > 0 ? n : 0);
  st->found.push_back(w);
  return TRUE;
}

}  // namespace

const std::vector<DialogHandler> &dialogHandlers() {
  static const std::vector<DialogHandler> handlers = {
      {"alert", isAlert, handleAlert},
  };
  return handlers;
}

std::string windowText(HWND hwnd) {
  if (!hwnd) return "";
  DWORD_PTR len = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTextTimeoutMs, &len))
    return "";
  std::string buf(len + 1, '\0');
  DWORD_PTR got = 0;
  if (!SendMessageTimeoutA(hwnd, WM_GETTEXT, len + 1, (LPARAM)&buf[0], SMTO_ABORTIFHUNG,
                           kTextTimeoutMs, &got))
    return "";
  buf.resize(std::min<size_t>(got, len));
  std::string out;
  for (size_t i = 0; i < buf.size(); ++i) {
    if (buf[i] == '\r' && i + 1 < buf.size() && buf[i + 1] == '\n') continue;
    out += buf[i];
  }
  return out;
}

void AlertWatcher::start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { loop(); });
}

void AlertWatcher::stop() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
}

void AlertWatcher::setProcesses(const std::vector<DWORD> &pids) {
  std::lock_guard<std::mutex> lock(mutex_);
  pids_ = pids;
}

void AlertWatcher::loop() {
  while (!stop_) {
    Sleep(kPollMs);
    pass();
  }
}

void AlertWatcher::pass() {
  std::vector<DWORD> pids;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pids = pids_;
  }
  // Forget dialogs that are gone, so that a later window reusing a handle is seen afresh.
  for (auto it = handled_.begin(); it != handled_.end();)
    it = IsWindow(*it) ? std::next(it) : handled_.erase(it);
  if (pids.empty()) return;
  EnumState st{&pids, {}};
  EnumWindows(collect, (LPARAM)&st);
  for (const WindowInfo &w : st.found) {
    if (handled_.count(w.hwnd)) continue;
    for (const DialogHandler &h : dialogHandlers()) {
      if (h.recognises(w)) {
        handled_.insert(w.hwnd);
        h.handle(w, out_);
        break;
      }
    }
  }
}

}  // namespace kernel
