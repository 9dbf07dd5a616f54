// peers/common/processWindows.cpp -- the top-level windows of given processes (processWindows.h).
#include "common/processWindows.h"

#include <algorithm>
#include <cstring>

namespace {

struct Search {
  const std::vector<DWORD> *pids;
  const char *className;  // null: any class
  bool visibleOnly;
  std::vector<ProcessWindow> found;
};

BOOL CALLBACK visit(HWND hwnd, LPARAM lp) {
  auto *s = reinterpret_cast<Search *>(lp);
  DWORD pid = 0;
  if (GetWindowThreadProcessId(hwnd, &pid) == 0) return TRUE;  // gone meanwhile
  if (std::find(s->pids->begin(), s->pids->end(), pid) == s->pids->end()) return TRUE;
  if (s->visibleOnly && !IsWindowVisible(hwnd)) return TRUE;
  if (s->className) {
    char cls[257];  // a class name has at most 256 characters
    int n = GetClassNameA(hwnd, cls, sizeof cls);
    if (n <= 0 || std::strcmp(cls, s->className) != 0) return TRUE;
  }
  s->found.push_back({hwnd, pid});
  return TRUE;
}

}  // namespace

std::vector<ProcessWindow> findProcessWindows(const std::vector<DWORD> &pids, const char *className, bool visibleOnly) {
  Search s{&pids, className, visibleOnly, {}};
  if (!pids.empty()) EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
  return s.found;
}
