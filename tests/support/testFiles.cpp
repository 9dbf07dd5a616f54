// tests/support/testFiles.cpp -- whole files for tests, every call checked (see testFiles.h).
#include "testFiles.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace testfiles {

bool writeFile(const std::string &path, const std::string &bytes) {
  if (bytes.size() > MAXDWORD) {
    ADD_FAILURE() << "writeFile(" << path << "): " << bytes.size() << " bytes do not fit one WriteFile";
    return false;
  }
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    ADD_FAILURE() << "CreateFileA(" << path << ") for writing failed, error " << err;
    return false;
  }
  DWORD put = 0;
  BOOL wrote = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &put, nullptr);
  DWORD writeErr = GetLastError();
  BOOL closed = CloseHandle(h);
  DWORD closeErr = GetLastError();
  if (!wrote) {
    ADD_FAILURE() << "WriteFile(" << path << ") failed, error " << writeErr;
    return false;
  }
  if (!bytes.empty() && put != bytes.size()) {
    ADD_FAILURE() << "WriteFile(" << path << ") wrote " << put << " of " << bytes.size() << " bytes";
    return false;
  }
  if (!closed) {
    ADD_FAILURE() << "CloseHandle after writing " << path << " failed, error " << closeErr;
    return false;
  }
  return true;
}

std::string readFile(const std::string &path) {
  // Shared every way: a log that another process is still writing is read as it stands.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)
      ADD_FAILURE() << "CreateFileA(" << path << ") for reading failed, error " << err;
    return "";
  }
  std::string text;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      DWORD err = GetLastError();
      ADD_FAILURE() << "ReadFile(" << path << ") failed after " << text.size() << " bytes, error " << err;
      CloseHandle(h);
      return "";
    }
    if (got == 0) break;
    text.append(buf, got);
  }
  if (!CloseHandle(h)) {
    DWORD err = GetLastError();
    ADD_FAILURE() << "CloseHandle after reading " << path << " failed, error " << err;
  }
  return text;
}

// Removes a folder with everything in it, subfolders included.
static void removeTree(const std::string &path)
{
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = fd.cFileName;
            if (name == "." || name == "..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path + "\\" + name);
            else
                DeleteFileA((path + "\\" + name).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(path.c_str());
}

// Wine reuses process ids, so a folder of an earlier run may carry the same name: it is removed
// first, and every folder is removed whole at the end, so no test meets another run's leftovers.
TempFolder::TempFolder(const char *name)
{
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    path_ = std::string(tmp) + name + std::to_string(GetCurrentProcessId());
    removeTree(path_);
    CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() { removeTree(path_); }

std::vector<std::string> TempFolder::files() const
{
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            out.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

}  // namespace testfiles
