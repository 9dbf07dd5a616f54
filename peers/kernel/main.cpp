// peers/kernel/main.cpp -- kernel.exe: the kernel stand-in's command line.
//
//   kernel.exe -installdir <folder> [-timeout <seconds>] [-sasexe <path>] [-realdata <folder>]
//              [-dialogwait <seconds>] [-typed] [script]
// Reads the script (or standard input) and writes the transcript to standard output, in binary
// mode so that its lines end in LF. A fault of the kernel itself (an exception nothing handles,
// a stack overflow, an uncaught C++ exception) ends the process at once with code 3 and a line on
// standard error, instead of leaving it to the system's debugger; its installed programs end
// with it (their job, programs.cpp).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "kernel/kernel.h"

namespace {

const UINT kFaultExitCode = 3;

// Says what happened and ends the process. Runs on whatever stack is left (after a stack
// overflow, very little): no formatting library, no allocation.
[[noreturn]] void die(DWORD code) {
  static char text[] = "kernel: fatal error 0x00000000; the kernel stand-in ends\n";
  static const char hex[] = "0123456789abcdef";
  char *digits = std::strchr(text, 'x') + 1;
  for (int i = 7; i >= 0; --i, code >>= 4) digits[i] = hex[code & 15];
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, (DWORD)(sizeof text - 1), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), kFaultExitCode);
  ExitProcess(kFaultExitCode);
}

// A stack overflow is caught first in line: a handler further down the chain would need stack.
LONG WINAPI onStackOverflow(EXCEPTION_POINTERS *x) {
  if (x->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) die(EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI onUnhandled(EXCEPTION_POINTERS *x) { die(x->ExceptionRecord->ExceptionCode); }

void onTerminate() { die(0xE0000001); }  // an uncaught C++ exception, or std::terminate

int usage(const char *why) {
  std::fprintf(stderr, "kernel: %s\nusage: kernel.exe -installdir <folder> [-timeout <seconds>] [-sasexe <path>] [-realdata <folder>] [-dialogwait <seconds>] [-typed] [script]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ULONG reserve = 64 * 1024;  // stack kept back for the handler when the stack overflows
  SetThreadStackGuarantee(&reserve);
  AddVectoredExceptionHandler(1, onStackOverflow);
  SetUnhandledExceptionFilter(onUnhandled);
  std::set_terminate(onTerminate);
  kernel::KernelOptions opts;
  const char *script = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (_stricmp(argv[i], "-installdir") == 0 && i + 1 < argc) {
      opts.installDir = argv[++i];
    } else if (_stricmp(argv[i], "-timeout") == 0 && i + 1 < argc) {
      char *end = nullptr;
      long t = std::strtol(argv[++i], &end, 10);
      if (!end || *end || t <= 0 || t > 86400) return usage("-timeout takes a number of seconds (1 to 86400)");
      opts.timeoutSeconds = (int)t;
    } else if (_stricmp(argv[i], "-dialogwait") == 0 && i + 1 < argc) {
      char *end = nullptr;
      long t = std::strtol(argv[++i], &end, 10);
      if (!end || *end || t < 0 || t > 86400) return usage("-dialogwait takes a number of seconds (0 to 86400)");
      opts.dialogWaitSeconds = (int)t;
    } else if (_stricmp(argv[i], "-typed") == 0) {
      opts.typed = true;
    } else if (_stricmp(argv[i], "-sasexe") == 0 && i + 1 < argc) {
      opts.sasExe = argv[++i];
    } else if (_stricmp(argv[i], "-realdata") == 0 && i + 1 < argc) {
      opts.realData = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1]) {
      return usage((std::string("unknown option ") + argv[i]).c_str());
    } else if (!script) {
      script = argv[i];
    } else {
      return usage("more than one script given");
    }
  }

  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  FILE *in = stdin;
  if (script) {
    in = std::fopen(script, "rb");
    if (!in) {
      std::fprintf(stderr, "kernel: cannot open %s\n", script);
      return 1;
    }
  }
  {
    kernel::Transcript out(stdout);
    kernel::Kernel k(out, opts);
    k.runFile(in);
  }
  if (in != stdin) std::fclose(in);
  return 0;
}
