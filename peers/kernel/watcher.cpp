// peers/kernel/watcher.cpp -- the alert watcher's thread and its dialog handlers.
#include "kernel/watcher.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>

#include "common/processWindows.h"
#include "kernel/typedanswer.h"
#include "kernel/typedinput.h"

namespace kernel {

namespace {

const int kPollMs = 50;
const UINT kTextTimeoutMs = 1000;  // a control of a hung process must not stall the watcher
const int kAlertTextId = 1017;     // the read-only edit of the program's alert dialog
const int kMessageBoxTextId = 0xFFFF;  // the static text of a message box
const int kGuiAlertTextId = 1012;      // the dialog program's alert (mode 118): its read-only edit
const char kDialogProgramImage[] = "tesselGUI.exe";

void pressOk(const WindowInfo &w) {
  HWND ok = GetDlgItem(w.hwnd, IDOK);
  PostMessageA(w.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)ok);
}

// The program's alert dialog and message boxes: dialogs of class #32770 with either text
// control. Recorded as "[caption] text", then OK is pressed.
bool isAlert(const WindowInfo &w) {
  return !w.dialogProgram && w.className == "#32770" &&
         (GetDlgItem(w.hwnd, kAlertTextId) || GetDlgItem(w.hwnd, kMessageBoxTextId));
}

void handleAlert(const WindowInfo &w, Transcript &out) {
  HWND text = GetDlgItem(w.hwnd, kAlertTextId);
  if (!text) text = GetDlgItem(w.hwnd, kMessageBoxTextId);
  out.line("[" + w.caption + "] " + windowText(text));
  pressOk(w);
}

// The dialog program's alert dialog: recorded like the program's own alerts, then OK is pressed.
bool isDialogProgramAlert(const WindowInfo &w) {
  return w.dialogProgram && w.className == "#32770" && GetDlgItem(w.hwnd, kGuiAlertTextId);
}

void handleDialogProgramAlert(const WindowInfo &w, Transcript &out) {
  out.line("[" + w.caption + "] " + windowText(GetDlgItem(w.hwnd, kGuiAlertTextId)));
  pressOk(w);
}

// Every other dialog of the dialog program: recorded by its caption and left alone, for the test
// that drives it.
bool isDialogProgramWindow(const WindowInfo &w) {
  return w.dialogProgram && w.className == "#32770";
}

void recordDialogProgramWindow(const WindowInfo &w, Transcript &out) {
  out.line("[dialog window] " + w.caption);
}

// The progress window is the one dialog of the dialog program with a minimise box; it closes by
// itself when the task ends and has a Cancel of its own, so it is never announced.
bool isProgressWindow(const WindowInfo &w) {
  return (GetWindowLongA(w.hwnd, GWL_STYLE) & WS_MINIMIZEBOX) != 0;
}

bool contains(const std::vector<DWORD> &v, DWORD pid) {
  return std::find(v.begin(), v.end(), pid) != v.end();
}

// What the handlers are told of a window found.
WindowInfo describe(const ProcessWindow &found, const std::vector<DWORD> &dialogPids) {
  WindowInfo w;
  w.hwnd = found.hwnd;
  w.pid = found.pid;
  w.dialogProgram = contains(dialogPids, found.pid);
  char buf[256];
  int n = GetClassNameA(found.hwnd, buf, sizeof buf);
  w.className.assign(buf, n > 0 ? n : 0);
  char cap[1024];
  n = GetWindowTextA(found.hwnd, cap, sizeof cap);
  w.caption.assign(cap, n > 0 ? n : 0);
  return w;
}

}  // namespace

const std::vector<DialogHandler> &dialogHandlers() {
  static const std::vector<DialogHandler> handlers = {
      {"dialog program alert", isDialogProgramAlert, handleDialogProgramAlert, true, false},
      {"dialog program window", isDialogProgramWindow, recordDialogProgramWindow, false, true},
      {"alert", isAlert, handleAlert, true, false},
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
  // The dialog programs are looked for while a program runs, and while one was seen last time
  // (a dialog may outlive the program that started it).
  std::vector<DWORD> dialogPids;
  if (watchDialogProgram_ && (!pids.empty() || dialogProgramSeen_))
    dialogPids = dialogProgramProcesses();
  dialogProgramSeen_ = !dialogPids.empty();
  cancelOverdue();
  answerTyped();
  if (pids.empty() && dialogPids.empty()) return;
  std::vector<DWORD> watched = pids;
  watched.insert(watched.end(), dialogPids.begin(), dialogPids.end());
  // Only visible windows: a dialog becomes visible once its initialisation has filled its controls.
  for (const ProcessWindow &found : findProcessWindows(watched, nullptr, true)) {
    if (handled_.count(found.hwnd)) continue;
    WindowInfo w = describe(found, dialogPids);
    for (const DialogHandler &h : dialogHandlers()) {
      if (h.recognises(w)) {
        handled_.insert(w.hwnd);
        h.handle(w, out_);
        if (h.answers) ++alertsAnswered_;
        if (h.waitsForPerson && (dialogWaitMs_ >= 0 || typedInput()) && !isProgressWindow(w)) announce(w);
        break;
      }
    }
  }
}

// Says at once that a dialog waits for a person, which one, and how to answer it. With a time set
// it is cancelled when its time is up (cancelOverdue), so that the call that opened it is
// answered; with typed input a line typed meanwhile answers it (answerTyped).
void AlertWatcher::announce(const WindowInfo &w) {
  int ms = dialogWaitMs_;
  bool typed = typedInput() != nullptr;
  int mode = dialogModeOf(w.caption, GetDlgItem(w.hwnd, IDYES) != nullptr);
  std::string example = exampleAnswer(mode);
  std::string exampleString;  // the example as a string of the language, for DialogAnswers
  for (char c : example) exampleString += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
  std::string seconds = std::to_string(ms / 1000) + (ms / 1000 == 1 ? " second" : " seconds");
  std::string text = "kernel: the dialog \"" + w.caption + "\" waits for an answer, and this session has no scripted one. ";
  if (typed) {
    text += "Type its answer here as one line, e.g. " + example + " (or cancel), or answer it in its window";
    text += ms >= 0 ? "; it is cancelled in " + seconds + " without one." : ".";
    text += " (gui/README.md lists every dialog's answers.)";
  } else {
    text += "Answer it in its window within " + seconds + ", or it is cancelled. To answer it from the input instead, give its answer " +
            "before the call, e.g. KernelTest`DialogAnswers[{\"" + exampleString + "\"}] (gui/README.md lists every dialog's answers).";
  }
  out_.line(text);
  ULONGLONG deadline = ms >= 0 ? GetTickCount64() + (ULONGLONG)ms : ~0ULL;
  waiting_.push_back({w.hwnd, w.caption, deadline, mode});
}

// Lines typed while a dialog waits answer the dialog announced first that is still up: a line
// that answers it is carried out in its window, one that does not is refused and the dialog stays.
// Each line is overwritten once it was used, since it may hold a password.
void AlertWatcher::answerTyped() {
  std::shared_ptr<TypedInput> input = typedInput();
  if (!input) return;
  waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), [](const Waiting &d) { return !IsWindow(d.hwnd); }),
                 waiting_.end());
  std::string line;
  while (!waiting_.empty() && input->tryTake(&line)) {
    Waiting d = waiting_.front();
    TypedAnswer answer;
    std::string why;
    int done = parseTypedAnswer(d.mode, line, &answer, &why) && carryOutTypedAnswer(d.hwnd, answer, &why);
    wipeString(line);
    answer.wipe();
    if (done) {
      out_.line("kernel: the dialog \"" + d.caption + "\" was answered from the input: " + answer.shown + ".");
      waiting_.erase(waiting_.begin());
    } else {
      out_.line("kernel: that line is no answer for the dialog \"" + d.caption + "\": " + why +
                ". It still waits, e.g. for " + exampleAnswer(d.mode) + " or cancel.");
    }
  }
}

// Presses Cancel in every announced dialog whose time is up; a dialog answered (gone) is forgotten.
void AlertWatcher::cancelOverdue() {
  ULONGLONG now = GetTickCount64();
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (!IsWindow(it->hwnd)) {
      it = waiting_.erase(it);
    } else if (now >= it->deadline) {
      PostMessageA(it->hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(it->hwnd, IDCANCEL));
      out_.line("kernel: the dialog \"" + it->caption + "\" was not answered: cancelled.");
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
}

// The running dialog programs descended from the kernel. A process ended leaves its id in the
// family, so that a dialog program whose parent has already ended is still recognised.
std::vector<DWORD> AlertWatcher::dialogProgramProcesses() {
  std::vector<DWORD> found;
  if (family_.empty()) family_.insert(GetCurrentProcessId());
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return found;
  std::vector<PROCESSENTRY32> procs;
  PROCESSENTRY32 pe;
  pe.dwSize = sizeof pe;
  for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe))
    procs.push_back(pe);
  CloseHandle(snap);
  for (bool grew = true; grew;) {
    grew = false;
    for (const PROCESSENTRY32 &p : procs) {
      if (!family_.count(p.th32ProcessID) && family_.count(p.th32ParentProcessID)) {
        family_.insert(p.th32ProcessID);
        grew = true;
      }
    }
  }
  for (const PROCESSENTRY32 &p : procs) {
    if (p.th32ProcessID == GetCurrentProcessId() || !family_.count(p.th32ProcessID)) continue;
    const char *base = std::strrchr(p.szExeFile, '\\');
    base = base ? base + 1 : p.szExeFile;
    if (_stricmp(base, kDialogProgramImage) == 0) found.push_back(p.th32ProcessID);
  }
  return found;
}

}  // namespace kernel
