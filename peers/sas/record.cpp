// peers/sas/record.cpp -- appending to the task record.
#include "sas/record.h"

#include <windows.h>

namespace sas {

Record Record::fromEnvironment() {
  char buf[MAX_PATH * 4];
  DWORD n = GetEnvironmentVariableA("TESSEL_SAS_RECORD", buf, sizeof buf);
  if (n == 0 || n >= sizeof buf) return Record();
  return Record(std::string(buf, n));
}

bool Record::line(const std::string &text) const {
  if (path_.empty()) return false;
  std::string out = text + "\n";
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE h = CreateFileA(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
      Sleep(10);
      continue;
    }
    DWORD put = 0;
    BOOL ok = WriteFile(h, out.data(), (DWORD)out.size(), &put, nullptr);
    CloseHandle(h);
    return ok && put == out.size();
  }
  return false;
}

std::string recordEscape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

}  // namespace sas
