// peers/sas/log.cpp -- the log and listing sinks.
#include "sas/log.h"

#include <windows.h>

#include <cstdio>

#include "sas/text.h"

namespace sas {

FileLog::~FileLog() { close(); }

bool FileLog::open(const std::string &path, bool append, std::string *why) {
  close();
  HANDLE h = CreateFileA(path.c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (why) *why = systemErrorText(err);
    return false;
  }
  handle_ = h;
  return true;
}

void FileLog::close() {
  if (handle_) {
    CloseHandle((HANDLE)handle_);
    handle_ = nullptr;
  }
}

void FileLog::line(const std::string &text) {
  if (!handle_) return;
  std::string out = text + "\r\n";
  DWORD put = 0;
  WriteFile((HANDLE)handle_, out.data(), (DWORD)out.size(), &put, nullptr);
}

void StderrLog::line(const std::string &text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputs("\r\n", stderr);
  std::fflush(stderr);
}

std::string MemoryLog::text() const {
  std::string out;
  for (const std::string &l : lines) out += l + "\r\n";
  return out;
}

}  // namespace sas
