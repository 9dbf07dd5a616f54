// peers/kernel/main.cpp -- kernel.exe: the kernel stand-in's command line.
//
//   kernel.exe -installdir <folder> [-timeout <seconds>] [-sasexe <path>] [script]
// Reads the script (or standard input) and writes the transcript to standard output, in binary
// mode so that its lines end in LF.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/kernel.h"

namespace {

int usage(const char *why) {
  std::fprintf(stderr, "kernel: %s\nusage: kernel.exe -installdir <folder> [-timeout <seconds>] [-sasexe <path>] [script]\n",
               why);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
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
    } else if (_stricmp(argv[i], "-sasexe") == 0 && i + 1 < argc) {
      opts.sasExe = argv[++i];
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
