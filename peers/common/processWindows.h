// peers/common/processWindows.h -- the top-level windows of given processes, found one way for
// every program that plays the person at the screen: the kernel stand-in (its alert watcher, a
// program's icon window) and the tests (the in-process alert watcher, the dialog program's real
// dialogs, the kernel's test program waiting for a dialog).
//
// A library of its own (peercommon, peers/common/CMakeLists.txt) so that both the stand-ins under
// peers/ and the tests under tests/ link it without depending on each other.
#ifndef TESSEL_PEERS_PROCESSWINDOWS_H
#define TESSEL_PEERS_PROCESSWINDOWS_H

#include <windows.h>

#include <vector>

struct ProcessWindow {
  HWND hwnd;
  DWORD pid;  // the process that owns the window
};

// The top-level windows owned by any of the processes pids, in the order EnumWindows gives them
// (top of the z-order first); of the class className only when it is not null (compared exactly:
// "#32770" for dialogs); only the visible ones when visibleOnly (a dialog becomes visible once
// its initialisation has filled its controls). Empty when there are none.
std::vector<ProcessWindow> findProcessWindows(const std::vector<DWORD> &pids, const char *className, bool visibleOnly);

#endif
