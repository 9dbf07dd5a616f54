// tests/kernel/kernel_fakesas.cpp -- a stand-in for the SAS stand-in in the kernel's own tests,
// built as sas.exe in a folder of its own: it appends the record lines a SAS stand-in writes
// (`cmdline <its command line>`, and `exit 0` when it ends) to the file TESSEL_SAS_RECORD names.
//
//   sas.exe [-wait <file>]
// With -wait it stays until <file> exists (at most a minute), so that a test can see it running
// and can tell whether something ended it early.
#include <windows.h>

#include <cstring>
#include <string>

namespace {

void record(const std::string &line) {
  char path[MAX_PATH * 2];
  DWORD n = GetEnvironmentVariableA("TESSEL_SAS_RECORD", path, sizeof path);
  if (n == 0 || n >= sizeof path) return;
  HANDLE h = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(h, text.data(), (DWORD)text.size(), &written, nullptr);
  CloseHandle(h);
}

}  // namespace

int main(int argc, char **argv) {
  record(std::string("cmdline ") + GetCommandLineA());
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-wait") != 0) continue;
    for (int k = 0; k < 1200 && GetFileAttributesA(argv[i + 1]) == INVALID_FILE_ATTRIBUTES; ++k)
      Sleep(50);
  }
  record("exit 0");
  return 0;
}
