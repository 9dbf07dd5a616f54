// tests/kernel/kernel_testprog.cpp -- a small installable program for the kernel stand-in's
// tests, built on the link library.
//
// It installs three functions and a few evaluation strings, then answers calls:
//   ktEcho[Label_Rule:"none", Items_Rule:{}]   index 0: asks the kernel for Options[ktEcho] with
//       an EvaluatePacket, then answers ktEchoed[<the argument list received>, <that value>].
//   ktAlert[xs_List]                            index 1: shows a message box, then answers with
//       two messages and the length of xs.
//   ktDie[]                                     index 2: ends the process (code 9) unanswered.
//   ktGui[mode_Integer, text_String]            index 3: runs the dialog program (tesselGUI.exe
//       beside this program) in that mode, as the program under test does: a dialog region with
//       the mode's inputs (118: an error alert with the text; 109: the question, titled
//       "Question"), then waits for it to end. A dialog still up 2 s after it appeared is not
//       going to be answered: the dialog program is then ended. Answers {exit code, result word},
//       or {"ended", result word}.
//   ktDocuments[]                               index 4: the Documents folder as this process
//       sees it (SHGetFolderPathA, CSIDL_PERSONAL).
//   ktEnvironment[name_String]                  index 5: the variable's value in this process's
//       environment, or $Failed when it is not set.
//   ktStart[exe_String, args_String]            index 6: starts "exe" args (a child of this
//       program, as the program under test starts SAS), answers its process id or $Failed.
//   ktWaitChild[pid_Integer]                    index 7: waits (at most 20 s) for a child that
//       ktStart started; answers its exit code, or "running".
// Any other index is answered with $Failed. Exit codes: 7 when the kernel closes the link, 5
// when the icon window is closed, 6 after a terminate message.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <string>

#include "common/processWindows.h"
#include "wstp.h"

WSLINK stdlink = nullptr;
WSENV stdenv = nullptr;
int WSAbort = 0;
int WSDone = 0;

namespace {

int g_exitCode = 7;

LRESULT CALLBACK iconProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) {
    WSDone = 1;
    g_exitCode = 5;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

int WSAPI yieldProc(WSLINK, WSYieldParameters) {
  MSG m;
  if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
  return WSDone;
}

void WSAPI messageProc(WSLINK, int message, int) {
  if (message == WSTerminateMessage) {
    WSDone = 1;
    g_exitCode = 6;
  }
}

bool putDefine(WSLINK l, const char *pattern, const char *args, int index) {
  return WSPutFunction(l, "DefineExternal", 3) && WSPutString(l, pattern) &&
         WSPutString(l, args) && WSPutInteger(l, index) && WSEndPacket(l);
}

bool putString(WSLINK l, const char *s) { return WSPutString(l, s) && WSEndPacket(l); }

bool install(WSLINK l) {
  return putDefine(l, "ktEcho[Label_Rule:\"none\", Items_Rule:{}]", "{ Label, Items }", 0) &&
         putString(l, "ktEcho::usage =   \"ktEcho[Label -> s] echoes its options.  \\nIt asks "
                      "the kernel for \\\"Options[ktEcho]\\\" first.\"") &&
         putString(l, "Options[ktEcho]={Label->\"none\", Items->{}}") &&
         putDefine(l, "ktAlert[xs_List]", "{ xs }", 1) &&
         putString(l, "ktAlert::shown = \"Alert `1` was shown; the list had `2` elements.\"") &&
         putString(l, "ktAlert::lines = \"first `1`\\nsecond `2`\"") &&
         putDefine(l, "ktDie[]", "{ }", 2) &&
         putDefine(l, "ktGui[mode_Integer, text_String]", "{ mode, text }", 3) &&
         putDefine(l, "ktDocuments[]", "{ }", 4) &&
         putDefine(l, "ktEnvironment[name_String]", "{ name }", 5) &&
         putDefine(l, "ktStart[exe_String, args_String]", "{ exe, args }", 6) &&
         putDefine(l, "ktWaitChild[pid_Integer]", "{ pid }", 7) && WSPutSymbol(l, "End") &&
         WSEndPacket(l) &&
         WSFlush(l);
}

// ktEcho: the argument list goes to a loopback link, the kernel is asked for the options, and
// both come back in the answer.
bool echo(WSLINK l, int n) {
  int err = 0;
  WSLINK keep = WSLoopbackOpen(stdenv, &err);
  if (!keep) return false;
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) ok = WSTransferExpression(keep, l);
  ok = ok && WSNewPacket(l);
  ok = ok && WSPutFunction(l, "EvaluatePacket", 1) && WSPutFunction(l, "Options", 1) &&
       WSPutSymbol(l, "ktEcho") && WSEndPacket(l) && WSFlush(l);
  ok = ok && WSNextPacket(l) == RETURNPKT && WSTransferExpression(keep, l) && WSNewPacket(l);
  ok = ok && WSPutFunction(l, "ktEchoed", 2) && WSPutFunction(l, "List", n);
  for (int i = 0; i < n + 1 && ok; ++i) ok = WSTransferExpression(l, keep);
  WSClose(keep);
  return ok;
}

bool alert(WSLINK l, int argc) {
  int n = 0;
  if (argc != 1 || !WSTestHead(l, "List", &n) || !WSNewPacket(l)) return false;
  std::string text = "The list has " + std::to_string(n) + " elements.\r\nSecond line.";
  MessageBoxA(nullptr, text.c_str(), "Test Alert", MB_OK);
  return WSPutFunction(l, "CompoundExpression", 3) && WSPutFunction(l, "Message", 3) &&
         WSPutFunction(l, "MessageName", 2) && WSPutSymbol(l, "ktAlert") &&
         WSPutString(l, "shown") && WSPutString(l, "ktAlert") && WSPutInteger(l, n) &&
         WSPutFunction(l, "Message", 3) && WSPutFunction(l, "MessageName", 2) &&
         WSPutSymbol(l, "ktAlert") && WSPutString(l, "lines") && WSPutString(l, "one") &&
         WSPutFunction(l, "List", 2) && WSPutString(l, "two") && WSPutInteger(l, 2) &&
         WSPutInteger(l, n);
}

// The dialog region's layout: the data area starts 16 bytes in; its first word is the result word.
const DWORD kRegionSize = 2048;
const int kDataOffset = 16;

void putWord(BYTE *data, int offset, int value) { std::memcpy(data + offset, &value, 4); }

int putText(BYTE *data, int lenOffset, int textOffset, const std::string &text) {
  putWord(data, lenOffset, (int)text.size());
  std::memcpy(data + textOffset, text.data(), text.size());
  return (int)text.size();
}

bool gui(WSLINK l, int argc) {
  int mode = 0;
  const char *text = nullptr;
  if (argc != 2 || !WSGetInteger(l, &mode) || !WSGetString(l, &text)) return false;
  std::string input = text;
  WSReleaseString(l, text);
  if (!WSNewPacket(l)) return false;

  std::string region = "ktGuiRegion" + std::to_string(GetCurrentProcessId());
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kRegionSize,
                                  region.c_str());
  if (!map) return false;
  BYTE *view = static_cast<BYTE *>(MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, kRegionSize));
  if (!view) {
    CloseHandle(map);
    return false;
  }
  BYTE *data = view + kDataOffset;
  putWord(data, 0, -1);
  if (mode == 118) {
    putWord(data, 4, 1);
    putText(data, 8, 12, input);
  } else if (mode == 109) {
    int t = putText(data, 4, 8, "Question");
    putText(data, 8 + t, 12 + t, input);
  }

  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, sizeof exe);
  std::string gui = exe;
  gui.erase(gui.find_last_of('\\') + 1);
  gui += "tesselGUI.exe";
  std::string cmd = "\"" + gui + "\" 1 " + std::to_string(mode) + " \"" + region + "\"";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  bool ok = CreateProcessA(gui.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                           &pi) != 0;
  std::string ended;
  DWORD code = 0;
  if (ok) {
    CloseHandle(pi.hThread);
    ULONGLONG start = GetTickCount64(), shown = 0;
    while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
      ULONGLONG now = GetTickCount64();
      bool dialogShown = !findProcessWindows({pi.dwProcessId}, "#32770", true).empty();
      if (dialogShown && !shown) shown = now;
      if ((shown && now - shown > 2000) || now - start > 60000) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
        ended = "ended";
        break;
      }
    }
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
  }
  int result = 0;
  std::memcpy(&result, data, 4);
  UnmapViewOfFile(view);
  CloseHandle(map);
  if (!ok) return false;
  return WSPutFunction(l, "List", 2) &&
         (ended.empty() ? WSPutInteger(l, (int)code) : WSPutString(l, ended.c_str())) &&
         WSPutInteger(l, result);
}

bool documents(WSLINK l) {
  char path[MAX_PATH] = "";
  if (!WSNewPacket(l)) return false;
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path)))
    return WSPutSymbol(l, "$Failed");
  return WSPutString(l, path);
}

bool environment(WSLINK l, int argc) {
  const char *name = nullptr;
  if (argc != 1 || !WSGetString(l, &name)) return false;
  char value[32768];
  DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
  WSReleaseString(l, name);
  if (!WSNewPacket(l)) return false;
  if (n == 0 || n >= sizeof value) return WSPutSymbol(l, "$Failed");
  return WSPutString(l, value);
}

std::map<DWORD, HANDLE> g_children;  // ktStart's children by process id

bool start(WSLINK l, int argc) {
  const char *exe = nullptr, *args = nullptr;
  if (argc != 2 || !WSGetString(l, &exe)) return false;
  if (!WSGetString(l, &args)) {
    WSReleaseString(l, exe);
    return false;
  }
  std::string cmd = std::string("\"") + exe + "\" " + args;
  std::string file = exe;
  WSReleaseString(l, exe);
  WSReleaseString(l, args);
  if (!WSNewPacket(l)) return false;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(file.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi))
    return WSPutSymbol(l, "$Failed");
  CloseHandle(pi.hThread);
  g_children[pi.dwProcessId] = pi.hProcess;
  return WSPutInteger(l, (int)pi.dwProcessId);
}

bool waitChild(WSLINK l, int argc) {
  int pid = 0;
  if (argc != 1 || !WSGetInteger(l, &pid) || !WSNewPacket(l)) return false;
  auto it = g_children.find((DWORD)pid);
  if (it == g_children.end()) return WSPutSymbol(l, "$Failed");
  if (WaitForSingleObject(it->second, 20000) != WAIT_OBJECT_0) return WSPutString(l, "running");
  DWORD code = 0;
  GetExitCodeProcess(it->second, &code);
  CloseHandle(it->second);
  g_children.erase(it);
  return WSPutInteger(l, (int)code);
}

void answerLoop(WSLINK l) {
  while (!WSDone && WSNextPacket(l) == CALLPKT) {
    int index = -1, n = 0;
    bool ok = WSGetInteger(l, &index) && WSTestHead(l, "List", &n);
    if (ok && index == 0) {
      ok = echo(l, n);
    } else if (ok && index == 1) {
      ok = alert(l, n);
    } else if (ok && index == 2) {
      ExitProcess(9);
    } else if (ok && index == 3) {
      ok = gui(l, n);
    } else if (ok && index == 4) {
      ok = documents(l);
    } else if (ok && index == 5) {
      ok = environment(l, n);
    } else if (ok && index == 6) {
      ok = start(l, n);
    } else if (ok && index == 7) {
      ok = waitChild(l, n);
    } else {
      ok = false;
    }
    if (!ok) {
      WSClearError(l);
      WSNewPacket(l);
      WSPutSymbol(l, "$Failed");
    }
    if (!WSEndPacket(l) || !WSFlush(l)) break;
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int show) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = iconProc;
  wc.hInstance = inst;
  wc.lpszClassName = "mprepIcon";
  RegisterClassA(&wc);
  HWND icon = CreateWindowA("mprepIcon", "kernel_testprog", WS_OVERLAPPEDWINDOW | WS_MINIMIZE,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                            nullptr, inst, nullptr);
  if (!icon) return 1;
  ShowWindow(icon, SW_MINIMIZE);

  stdenv = WSInitialize(nullptr);
  if (!stdenv) return 2;
  int err = 0;
  WSLINK l = WSOpenArgcArgv(stdenv, __argc, __argv, &err);
  if (!l) return 3;
  stdlink = l;
  WSSetYieldFunction(l, yieldProc);
  WSSetMessageHandler(l, messageProc);
  if (WSConnect(l) && install(l)) answerLoop(l);
  WSClose(l);
  WSDeinitialize(stdenv);
  return g_exitCode;
}
