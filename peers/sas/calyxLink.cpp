// peers/sas/calyxLink.cpp -- loads calyx.dll from the installation folder and resolves its entry
// points; a library that is missing or incomplete is a reason, never a crash.
#include "sas/calyxLink.h"

#include <windows.h>

#include "sas/text.h"

namespace sas {

CalyxLink::~CalyxLink() {
  if (module_) FreeLibrary((HMODULE)module_);
}

bool CalyxLink::load(const std::vector<std::string> &folders, std::string *why) {
  if (module_) return true;
  if (folders.empty()) {
    *why = "calyx.dll cannot be loaded: no -path folder was given";
    return false;
  }
  std::string path;
  for (const std::string &f : folders) {
    std::string p = f;
    if (!p.empty() && p.back() != '\\' && p.back() != '/') p += '\\';
    p += "calyx.dll";
    if (fileExists(p)) {
      path = p;
      break;
    }
  }
  if (path.empty()) {
    *why = "calyx.dll was not found in the -path folder " + folders[0];
    return false;
  }
  // The library's own folder first for anything it loads itself.
  HMODULE h = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!h) {
    DWORD err = GetLastError();
    *why = "LoadLibrary for " + path + " failed: " + systemErrorText(err);
    return false;
  }
  CalyxApi api;
  typedef void (*GenericFunction)(void);
  const char *missing = nullptr;
#define CALYX_RESOLVE(name)                                                                           \
  if (!missing) {                                                                                     \
    FARPROC p = GetProcAddress(h, #name);                                                             \
    if (p) api.name = reinterpret_cast<PFN_##name>(reinterpret_cast<GenericFunction>(p));             \
    else missing = #name;                                                                             \
  }
  CALYX_ENTRY_POINTS(CALYX_RESOLVE)
  CALYX_EXTRA_ENTRY_POINTS(CALYX_RESOLVE)
#undef CALYX_RESOLVE
  if (missing) {
    FreeLibrary(h);
    *why = std::string(path + " has no entry point ") + missing;
    return false;
  }
  module_ = h;
  api_ = api;
  path_ = path;
  return true;
}

}  // namespace sas
