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
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  started = int64_t(t / 10000000ULL) - 11644473600LL;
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

void Session::storeFormat(const std::string &lib, const UserFormat &f) { formats_[upper(lib)][f.name] = f; }

bool Session::hasFormat(const std::string &lib, const std::string &name) const {
  auto it = formats_.find(upper(lib));
  return it != formats_.end() && it->second.count(upper(name)) > 0;
}

const std::map<std::string, UserFormat> *Session::formatsOf(const std::string &lib) const {
  auto it = formats_.find(upper(lib));
  return it == formats_.end() ? nullptr : &it->second;
}

const UserFormat *Session::findFormat(const std::string &name) const {
  // FMTSEARCH entries may name a catalog (LIB.CAT); formats are kept by library, so the libref decides.
  std::vector<std::string> order;
  auto listed = [&](const char *lib) {
    for (const std::string &e : options.fmtsearch)
      if (upper(e.substr(0, e.find('.'))) == lib) return true;
    return false;
  };
  if (!listed("WORK")) order.push_back("WORK");
  if (!listed("LIBRARY")) order.push_back("LIBRARY");
  for (const std::string &e : options.fmtsearch) order.push_back(upper(e.substr(0, e.find('.'))));
  std::string key = upper(name);
  for (const std::string &lib : order) {
    auto it = formats_.find(lib);
    if (it == formats_.end()) continue;
    auto f = it->second.find(key);
    if (f != it->second.end()) return &f->second;
  }
  return nullptr;
}

}  // namespace sas
