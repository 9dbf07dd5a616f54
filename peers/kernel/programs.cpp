// peers/kernel/programs.cpp -- installing programs and talking to them: Install, calls of
// installed functions, the Link* functions, Uninstall, the KernelTest` directives.
//
// Every wait on a program (its connection, an answer, its end) is bounded by the -timeout and
// backs out when the program's process has ended, so that no program can hang the kernel. The
// process-end line is printed once per process, whenever the kernel first notices the end: at
// the start and end of every evaluation and inside every wait.
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "common/processWindows.h"
#include "kernel/kernel.h"
#include "kernel/linkio.h"
#include "kernel/linkput.h"
#include "kernel/printer.h"
#include "kernel/watcher.h"

namespace kernel {

namespace {

Kernel *g_kernel = nullptr;

const ULONGLONG kDeadGraceMs = 1000;  // data sent just before the end is still read
const DWORD kLinkFailureWaitMs = 5000; // a dying program gets this long to end after its link broke
const char kSuffixOption[] = "KernelTest`LinkNameSuffix";
const char kIntrudersOption[] = "KernelTest`Intruders";
const unsigned kIntruderReportMs = 10000; // how long a report waits for the intruders to be dropped

int WSAPI kernelYield(WSLINK link, WSYieldParameters) {
  return g_kernel ? g_kernel->yield(link) : 0;
}

// 16 bytes from the system's random generator as 32 hex digits; "" when it fails.
std::string randomKey() {
  unsigned char bytes[16];
  if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
    return "";
  static const char hex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += hex[b >> 4];
    key += hex[b & 15];
  }
  return key;
}

bool hasFolder(const std::string &p) { return p.find_first_of("\\/:") != std::string::npos; }

std::string baseName(const std::string &p) {
  size_t cut = p.find_last_of("\\/:");
  return cut == std::string::npos ? p : p.substr(cut + 1);
}

// A heads-are-symbols check before anything is put, so that a refused expression leaves
// nothing half-written on the link.
bool sendable(const Expr &e) {
  if (!e.isNormal()) return true;
  if (!e.head().isSymbol()) return false;
  for (const Expr &a : e.args())
    if (!sendable(a)) return false;
  return true;
}

// Recursion without end: each frame holds a buffer the compiler cannot drop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int crashByRecursion(int n) {
  volatile char frame[4096];
  frame[n % sizeof frame] = (char)n;
  return crashByRecursion(n + 1) + frame[(n + 1) % sizeof frame];
}
#pragma GCC diagnostic pop

// The program's icon window, hidden or not; null when it has none.
HWND iconWindowOf(DWORD pid) {
  std::vector<ProcessWindow> icons = findProcessWindows({pid}, "mprepIcon", false);
  return icons.empty() ? nullptr : icons.front().hwnd;
}

}  // namespace

void registerKernel(Kernel *k) { g_kernel = k; }

// The job of every installed program: made on first use with JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE
// and never closed, so the system closes it when the kernel's process ends, in whatever way, and
// ends every process in it: the programs and all they started (children join their parent's job).
HANDLE Kernel::programJob() {
  if (job_) return job_;
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (!job) {
    jobError_ = GetLastError();
    return nullptr;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  ZeroMemory(&limits, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    jobError_ = GetLastError();
    CloseHandle(job);
    return nullptr;
  }
  job_ = job;
  return job_;
}

int Kernel::yield(WSLINK link) {
  Program *p = nullptr;
  for (auto &q : programs_)
    if (q->link == link) p = q.get();
  if (!p) return 0;
  noticeExits();
  ULONGLONG now = GetTickCount64();
  if (p->deadline && now >= p->deadline) {
    p->timedOut = true;
    return 1;
  }
  if (p->exitReported) {
    if (!p->deadSince) p->deadSince = now;
    if (now - p->deadSince >= kDeadGraceMs) {
      p->sawProcessEnd = true;
      return 1;
    }
  }
  return 0;
}

void Kernel::noticeExits() {
  bool changed = false;
  for (auto &p : programs_) {
    if (!p->process || p->exitReported) continue;
    if (WaitForSingleObject(p->process, 0) != WAIT_OBJECT_0) continue;
    DWORD code = 0;
    GetExitCodeProcess(p->process, &code);
    p->exitCode = code;
    p->exitReported = true;
    changed = true;
    out_.line("[" + p->fileName + " exited with code " + std::to_string(code) + "]");
  }
  if (changed) publishRunning();
}

void Kernel::publishRunning() {
  std::vector<DWORD> pids;
  for (auto &p : programs_)
    if (p->process && !p->exitReported) pids.push_back(p->pid);
  watcher_->setProcesses(pids);
}

bool Kernel::waitForProcess(Program &p, DWORD ms) {
  if (!p.process) return false;
  if (!p.exitReported) WaitForSingleObject(p.process, ms);
  noticeExits();
  return p.exitReported;
}

Program *Kernel::programOf(const Expr &link) {
  if (isCall(link, "LinkObject", 3) && isString(link->args[0]) && isInteger(link->args[1])) {
    for (auto &p : programs_)
      if (p->linkObject && sameQ(p->linkObject, link)) return p.get();
  }
  return nullptr;
}

// ---- Install ------------------------------------------------------------------------------

Expr Kernel::install(const std::vector<Expr> &args) {
  const std::string given = args[0]->text;
  std::string suffix;
  std::vector<std::string> intruderKinds;
  // A list of intruder kinds, each a string isIntruderKind knows.
  auto intruderList = [&](const Expr &v) {
    if (!isCall(v, "List")) return false;
    for (const Expr &k : v->args)
      if (!isString(k) || !isIntruderKind(k->text)) return false;
    return true;
  };
  for (size_t i = 1; i < args.size(); ++i) {
    const Expr &o = args[i];
    // The suffix goes onto the program's command line unquoted: blanks or quotes in it would
    // add arguments of their own, so such a suffix is refused.
    if (isCall(o, "Rule", 2) && isSymbol(o->args[0], kSuffixOption) && isString(o->args[1]) &&
        o->args[1]->text.find_first_of(" \t\r\n\"") == std::string::npos) {
      suffix = o->args[1]->text;
    } else if (isCall(o, "Rule", 2) && isSymbol(o->args[0], kIntrudersOption) && intruderList(o->args[1])) {
      intruderKinds.clear();
      for (const Expr &k : o->args[1]->args) intruderKinds.push_back(k->text);
    } else {
      message("Install", "optx", {o});
      return symFailed();
    }
  }
  auto fail = [&](const std::string &why) {
    message("Install", "fail", {mkString(given), mkString(why)});
    return symFailed();
  };

  // A bare name is a program of the installation folder; a path is used as given.
  std::string exe = given;
  if (!hasFolder(given)) {
    std::string dir = opts_.installDir.empty() ? "." : opts_.installDir;
    if (dir.back() != '\\' && dir.back() != '/') dir += '\\';
    exe = dir + given;
    if (given.find('.') == std::string::npos) exe += ".exe";
  }

  if (!env_) env_ = WSInitialize(nullptr);
  if (!env_) return fail("the link library could not be initialised");
  std::string key = randomKey();
  if (key.empty()) return fail("no random link key could be made");

  auto prog = std::make_unique<Program>();
  Program &p = *prog;
  p.serial = (int)programs_.size() + 1;
  p.pathGiven = given;
  p.exePath = exe;
  p.fileName = baseName(exe);

  // 1. The listening end, on a free port.
  {
    char a0[] = "kernel", a1[] = "-linkmode", a2[] = "listen", a3[] = "-linkname", a4[] = "0",
         a5[] = "-linkprotocol", a6[] = "TCPIP", a7[] = "-linkkey";
    std::string keyArg = key;
    char *argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, &keyArg[0], nullptr};
    int err = 0;
    p.link = WSOpenArgcArgv(env_, 9, argv, &err);
    if (!p.link) return fail("no listening link (error " + std::to_string(err) + ")");
  }
  const char *portName = WSName(p.link);
  std::string port = portName ? portName : "";
  std::string linkName = suffix.empty() ? port : port + "@127.0.0.1" + suffix;
  p.port = atoi(port.c_str());

  // Intruders connect first and wait in the listening end's queue ahead of the program.
  if (!intruderKinds.empty()) {
    std::string why;
    if (!startIntruders(p.port, key, intruderKinds, &p.intruders, &why)) {
      WSClose(p.link);
      p.link = nullptr;
      return fail(why);
    }
  }

  // 2. The program, minimised without activation, in its own folder, with our environment.
  std::string cmd = "\"" + exe + "\" -linkname " + linkName +
                    " -linkmode connect -linkprotocol TCPIP -linkkey " + key;
  std::vector<char> cmdBuf(cmd.begin(), cmd.end());
  cmdBuf.push_back('\0');
  char full[MAX_PATH * 4];
  char *filePart = nullptr;
  DWORD n = GetFullPathNameA(exe.c_str(), sizeof full, full, &filePart);
  std::string folder;
  if (n > 0 && n < sizeof full && filePart) folder.assign(full, filePart - full);
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWMINNOACTIVE;
  PROCESS_INFORMATION pi;
  ZeroMemory(&pi, sizeof pi);
  // Started suspended and put into the kernel's job before it runs a single instruction, so that
  // it and everything it starts end with the kernel, however the kernel ends.
  if (!CreateProcessA(exe.c_str(), cmdBuf.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                      nullptr, folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
    DWORD e = GetLastError();
    WSClose(p.link);
    p.link = nullptr;
    return fail("the program could not be started (error " + std::to_string(e) + ")");
  }
  HANDLE job = programJob();
  if (!job || !AssignProcessToJobObject(job, pi.hProcess)) {
    DWORD e = job ? GetLastError() : jobError_;
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, kLinkFailureWaitMs);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    WSClose(p.link);
    p.link = nullptr;
    return fail("the program could not be put into the kernel's job (error " + std::to_string(e) + ")");
  }
  ResumeThread(pi.hThread);
  CloseHandle(pi.hThread);
  p.process = pi.hProcess;
  p.pid = pi.dwProcessId;
  programs_.push_back(std::move(prog));
  publishRunning();

  // The installation failed after the program started: close the link and let it end.
  // A program that let the time run out is ended at once; others get a moment to end.
  auto abandon = [&](const std::string &why, bool endAtOnce = false) {
    if (p.link) WSClose(p.link);
    p.link = nullptr;
    p.linkFailed = true;
    if (!waitForProcess(p, endAtOnce ? 0 : kLinkFailureWaitMs)) {
      TerminateProcess(p.process, 1);
      waitForProcess(p, kLinkFailureWaitMs);
    }
    return fail(why);
  };

  // 3. The program's connection, with its key.
  WSSetYieldFunction(p.link, kernelYield);
  p.deadline = GetTickCount64() + (ULONGLONG)opts_.timeoutSeconds * 1000;
  p.deadSince = 0;
  p.timedOut = p.sawProcessEnd = false;
  int activated = WSActivate(p.link);
  p.deadline = 0;
  if (!activated) {
    if (p.timedOut)
      return abandon("the program did not connect within " + std::to_string(opts_.timeoutSeconds) +
                     " seconds", true);
    if (p.sawProcessEnd || p.exitReported) return abandon("the program ended before it connected");
    return abandon("the link could not be activated");
  }

  // 4. The installation: evaluation strings and definitions up to the symbol End.
  p.linkObject = mkCall("LinkObject", {mkString(given), mkInteger(p.serial), mkInteger(p.serial)});
  for (;;) {
    Expr item;
    ReadStatus st = readTop(p, &item);
    if (st == ReadStatus::TooDeep) {
      reportRead(p, st);
      continue;
    }
    if (st != ReadStatus::Ok) {
      p.linkObject = nullptr;
      if (st == ReadStatus::Timeout)
        return abandon("the installation did not finish within " +
                       std::to_string(opts_.timeoutSeconds) + " seconds", true);
      return abandon("the link broke during the installation");
    }
    p.items.push_back(item);
    if (isSymbol(item, "End")) break;
    if (isString(item)) {
      silentEvaluateString(item->text);
    } else if (isCall(item, "DefineExternal", 3)) {
      defineExternal(p, item);
    } else {
      evaluate(item);
    }
  }
  return p.linkObject;
}

void Kernel::defineExternal(Program &p, const Expr &item) {
  const auto &a = item->args;
  ExternalDef def;
  std::string why;
  if (!isString(a[0]) || !isString(a[1]) || !isInteger(a[2])) {
    message("Install", "def", {item, mkString("expected two strings and an integer")});
    return;
  }
  if (!parseExternal(a[0]->text, a[1]->text, a[2]->integer, def, &why)) {
    message("Install", "def", {item, mkString(why)});
    return;
  }
  uint32_t id = symbolId(def.symbol);
  if (id < kInertHeads || id == kSymSymbol || id == kSymFromCharacterCode) inertHeadInstalled_ = true;
  auto &defs = externals_[def.symbol];
  for (auto &d : defs) {
    if (d.def.patternText == def.patternText) {
      d = Installed{def, &p};
      return;
    }
  }
  defs.push_back(Installed{def, &p});
}

// ---- Reading and writing ------------------------------------------------------------------

Kernel::ReadStatus Kernel::readTop(Program &p, Expr *out) {
  if (!p.link || p.linkFailed) return ReadStatus::Closed;
  p.deadline = GetTickCount64() + (ULONGLONG)opts_.timeoutSeconds * 1000;
  p.deadSince = 0;
  p.timedOut = p.sawProcessEnd = false;
  int ok = getExpr(p.link, out);
  if (ok) WSNewPacket(p.link);  // at the end of a whole expression this does nothing
  p.deadline = 0;
  if (ok == 2) return ReadStatus::TooDeep;
  if (ok) return ReadStatus::Ok;
  if (p.timedOut) {
    WSClearError(p.link);
    return ReadStatus::Timeout;
  }
  p.linkFailed = true;
  return ReadStatus::Dead;
}

// Prints what a failed read means for the current evaluation.
void Kernel::reportRead(Program &p, ReadStatus st) {
  if (st == ReadStatus::TooDeep) {
    message("LinkObject", "deep", {p.linkObject ? p.linkObject : mkString(p.pathGiven),
                                   mkInteger(kMaxDepth)});
    return;
  }
  if (st == ReadStatus::Timeout) {
    message("LinkObject", "timeout", {p.linkObject, mkInteger(opts_.timeoutSeconds)});
    return;
  }
  if (st == ReadStatus::Dead) {
    // A link that broke because its program is ending: the end line comes first.
    waitForProcess(p, std::min<DWORD>(kLinkFailureWaitMs, opts_.timeoutSeconds * 1000u));
  }
  message("LinkObject", "linkd", {p.linkObject});
}

int Kernel::writeTop(Program &p, const Expr &e) {
  if (!p.link || p.linkFailed) {
    message("LinkObject", "linkd", {p.linkObject});
    return 0;
  }
  if (!sendable(e)) {
    message("LinkObject", "put", {e});
    return 0;
  }
  if (putExprEncoded(p.link, e) && WSEndPacket(p.link) && WSFlush(p.link)) return 1;
  if (WSError(p.link) == WSEPBIG) {
    // Refused before any of it was sent: this one expression fails, the link goes on.
    WSClearError(p.link);
    message("LinkObject", "toobig", {p.linkObject});
    return 0;
  }
  p.linkFailed = true;
  reportRead(p, ReadStatus::Dead);
  return 0;
}

Expr Kernel::callProgram(Program &p, const Expr &index, const Expr &argList) {
  if (!writeTop(p, mkCall("CallPacket", {index, argList}))) return symFailed();
  return readAnswer(p);
}

// The program may ask the kernel to evaluate things first (EvaluatePacket, answered with one
// ReturnPacket each); the first other expression is the answer, evaluated like any input.
Expr Kernel::readAnswer(Program &p) {
  for (;;) {
    Expr e;
    ReadStatus st = readTop(p, &e);
    if (st != ReadStatus::Ok) {
      reportRead(p, st);
      return symFailed();
    }
    if (isCall(e, "EvaluatePacket", 1)) {
      Expr v = evaluate(e->args[0]);
      if (!writeTop(p, mkCall("ReturnPacket", {v}))) return symFailed();
      continue;
    }
    // Read as input is: a symbol the program names (a message's head) is found along the
    // context path, so a text the package set on Tessel`TSLSubmit is the one printed.
    return evaluate(resolveInput(e));
  }
}

Expr Kernel::externalCall(const std::string &name, const std::vector<Expr> &args, bool *handled) {
  *handled = false;
  auto it = externals_.find(name);
  if (name.empty() || it == externals_.end()) return nullptr;
  for (const Installed &d : it->second) {
    Expr argList;
    if (!matchExternal(d.def, args, &argList)) continue;
    *handled = true;
    return callProgram(*d.program, mkInteger(d.def.index), argList);
  }
  return nullptr;
}

Expr Kernel::uninstall(Program &p) {
  if (p.link) WSClose(p.link);
  p.link = nullptr;
  p.uninstalled = true;
  for (auto &kv : externals_) {
    auto &v = kv.second;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Installed &d) { return d.program == &p; }),
            v.end());
  }
  if (!waitForProcess(p, opts_.timeoutSeconds * 1000u))
    message("LinkObject", "wait", {p.linkObject, mkInteger(opts_.timeoutSeconds)});
  return mkString(p.pathGiven);
}

// ---- Link functions and directives --------------------------------------------------------

Expr Kernel::linkBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled) {
  *handled = true;
  if (name == "Install" && !args.empty() && isString(args[0])) return install(args);

  static const char *const linkFns[] = {
      "Uninstall", "LinkWrite", "LinkRead", "LinkInterrupt", "LinkClose",
      "KernelTest`InstallItems", "KernelTest`CloseIconWindow", "KernelTest`IconTitle",
      "KernelTest`WaitForExit", "KernelTest`ProcessRunningQ", "KernelTest`CallPacket",
      "KernelTest`PrintInstallItems", "KernelTest`IntruderReport"};
  bool isLinkFn = std::find_if(std::begin(linkFns), std::end(linkFns), [&](const char *f) {
                    return name == f;
                  }) != std::end(linkFns);

  if (name == "KernelTest`Pause" && args.size() == 1 &&
      (args[0]->kind == Kind::Integer || args[0]->kind == Kind::Real)) {
    double s = args[0]->kind == Kind::Integer ? (double)args[0]->integer : args[0]->real;
    if (s > 0) Sleep((DWORD)(s * 1000));
    return symNull();
  }
  // The kernel dies on purpose, for tests of what outlives it: a fault, or a stack overflow.
  if (name == "KernelTest`Crash" && args.size() == 1 && isString(args[0])) {
    out_.sync();
    if (args[0]->text == "AccessViolation") {
      volatile int *nowhere = nullptr;
      *nowhere = 1;
    } else if (args[0]->text == "StackOverflow") {
      crashByRecursion(1);
    }
    *handled = false;
    return nullptr;
  }
  if (!isLinkFn || args.empty()) {
    *handled = false;
    return nullptr;
  }
  Program *pp = programOf(args[0]);
  if (!pp || pp->uninstalled) {
    message("LinkObject", "linkv", {args[0]});
    return symFailed();
  }
  Program &p = *pp;
  const size_t n = args.size();

  if (name == "Uninstall" && n == 1) return uninstall(p);
  if (name == "LinkClose" && n == 1) {
    if (p.link) WSClose(p.link);
    p.link = nullptr;
    return symNull();
  }
  if (name == "LinkWrite" && n == 2) return writeTop(p, args[1]) ? symNull() : symFailed();
  if (name == "LinkRead" && n == 1) {
    Expr e;
    ReadStatus st = readTop(p, &e);
    if (st == ReadStatus::Ok) return e;
    reportRead(p, st);
    return symFailed();
  }
  if (name == "LinkInterrupt" && n >= 1 && n <= 3) {
    int code = WSInterruptMessage, param = 0;
    if (n >= 2) {
      if (!isInteger(args[1])) { *handled = false; return nullptr; }
      code = (int)args[1]->integer;
    }
    if (n == 3) {
      if (!isInteger(args[2])) { *handled = false; return nullptr; }
      param = (int)args[2]->integer;
    }
    if (!p.link || p.linkFailed) {
      message("LinkObject", "linkd", {p.linkObject});
      return symFailed();
    }
    int ok = n == 3 ? WSPutMessageWithArg(p.link, code, param) : WSPutMessage(p.link, code);
    if (!ok) {
      message("LinkObject", "linkd", {p.linkObject});
      return symFailed();
    }
    return symNull();
  }
  if (name == "KernelTest`CallPacket" && n == 3) return callProgram(p, args[1], args[2]);
  if (name == "KernelTest`InstallItems" && n == 1) return mkCall("List", p.items);
  if (name == "KernelTest`PrintInstallItems" && n == 1) {
    for (const Expr &item : p.items) out_.line(inputForm(item));
    return symNull();
  }
  if (name == "KernelTest`IntruderReport" && n == 1) {
    std::vector<Expr> rows;
    for (const IntruderResult &r : intruderReport(p.port, p.intruders, kIntruderReportMs)) {
      rows.push_back(mkCall("Rule", {mkString(r.kind),
                                     mkCall("List", {mkCall("Rule", {mkString("Connections"), mkInteger(r.connections)}),
                                                     mkCall("Rule", {mkString("Dropped"), mkInteger(r.dropped)}),
                                                     mkCall("Rule", {mkString("Refused"), mkInteger(r.refused)}),
                                                     mkCall("Rule", {mkString("BytesReceived"),
                                                                     mkInteger(r.bytesReceived)})})}));
    }
    return mkCall("List", rows);
  }
  if (name == "KernelTest`ProcessRunningQ" && n == 1) {
    noticeExits();
    return mkBool(p.process && !p.exitReported);
  }
  if (name == "KernelTest`WaitForExit" && n == 1) {
    if (waitForProcess(p, opts_.timeoutSeconds * 1000u)) return mkInteger(p.exitCode);
    message("LinkObject", "wait", {p.linkObject, mkInteger(opts_.timeoutSeconds)});
    return symFailed();
  }
  if (name == "KernelTest`CloseIconWindow" && n == 1) {
    HWND w = p.exitReported ? nullptr : iconWindowOf(p.pid);
    return mkBool(w && PostMessageA(w, WM_CLOSE, 0, 0));
  }
  if (name == "KernelTest`IconTitle" && n == 1) {
    HWND w = p.exitReported ? nullptr : iconWindowOf(p.pid);
    if (!w) return symFailed();
    char title[1024];
    int len = GetWindowTextA(w, title, sizeof title);
    return mkString(std::string(title, len > 0 ? len : 0));
  }
  *handled = false;
  return nullptr;
}

// ---- The end of a session -----------------------------------------------------------------

void Kernel::shutdown() {
  for (auto &p : programs_) {
    if (p->link) WSClose(p->link);
    p->link = nullptr;
    closeIntruders(p->intruders);
  }
  for (auto &p : programs_) {
    if (!p->process || p->exitReported) continue;
    if (waitForProcess(*p, opts_.timeoutSeconds * 1000u)) continue;
    message("LinkObject", "term", {p->linkObject ? p->linkObject : mkString(p->pathGiven)});
    TerminateProcess(p->process, 1);
    waitForProcess(*p, kLinkFailureWaitMs);
  }
}

}  // namespace kernel
