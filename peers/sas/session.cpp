// peers/sas/session.cpp -- the session's state and its WORK folder.
#include "sas/session.h"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "sas/text.h"

namespace sas {

namespace {

std::atomic<int> g_sessionCount{0};

// Removes a folder and everything below it; what cannot be removed stays.
void removeTree(const std::string &dir) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      std::string name = fd.cFileName;
      if (name == "." || name == "..") continue;
      std::string path = dir + "\\" + name;
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(path);
      else DeleteFileA(path.c_str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  RemoveDirectoryA(dir.c_str());
}

}  // namespace

Session::Session() {
  char tmp[MAX_PATH + 1] = "";
  DWORD n = GetTempPathA(sizeof tmp, tmp);
  if (n > 0 && n < sizeof tmp) {
    char name[MAX_PATH + 64];
    std::snprintf(name, sizeof name, "%sSAS_work_%lu_%d", tmp, (unsigned long)GetCurrentProcessId(),
                  g_sessionCount.fetch_add(1));
    if (CreateDirectoryA(name, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) work_ = name;
  }
  if (!work_.empty()) librefs_["WORK"] = work_;
}

Session::~Session() {
  if (!work_.empty()) removeTree(work_);
}

bool Session::assignLibref(const std::string &ref, const std::string &folder) {
  librefs_[upper(ref)] = folder;
  return true;
}

bool Session::clearLibref(const std::string &ref) { return librefs_.erase(upper(ref)) > 0; }

std::string Session::librefFolder(const std::string &ref) const {
  auto it = librefs_.find(upper(ref));
  return it == librefs_.end() ? std::string() : it->second;
}

void Session::setMacroVar(const std::string &name, const std::string &value) {
  std::string key = upper(name);
  if (key == "SYSCC" || key == "SYSERR") {
    int64_t v = 0;
    if (!parseInteger(trim(value), &v)) v = 0;
    (key == "SYSCC" ? syscc_ : syserr_) = v;
    return;
  }
  vars_[key] = value;
}

bool Session::getMacroVar(const std::string &name, std::string *value) const {
  std::string key = upper(name);
  if (key == "SYSCC" || key == "SYSERR") {
    *value = std::to_string(key == "SYSCC" ? syscc_ : syserr_);
    return true;
  }
  auto it = vars_.find(key);
  if (it == vars_.end()) return false;
  *value = it->second;
  return true;
}

bool Session::hasMacroVar(const std::string &name) const {
  std::string v;
  return getMacroVar(name, &v);
}

void Session::defineMacro(const MacroDef &def) { macros_[def.name] = def; }

const MacroDef *Session::findMacro(const std::string &name) const {
  auto it = macros_.find(upper(name));
  return it == macros_.end() ? nullptr : &it->second;
}

}  // namespace sas
