// tests/support/endProgressWindow.h -- plays whatever ends a progress window from outside (a crash,
// the task manager), for tests of a wait that must keep a way out when its window goes away.
#ifndef TESSEL_TEST_ENDPROGRESSWINDOW_H
#define TESSEL_TEST_ENDPROGRESSWINDOW_H

#include <windows.h>

#include <thread>

#include "core/LinkContext.h"

// A thread that waits (at most 30 s) until the link program has recorded its progress window,
// which showProgressWin does only once its own start check is over, then ends that window's
// process. The caller joins it.
inline std::thread endProgressWindowOnceUp()
{
    return std::thread([] {
        for (int i = 0; i < 3000; i++) {
            DWORD dwPid = tsl.m_hProgressWnd != nullptr ? tsl.m_dwShowProgressProcessID : 0;
            HANDLE h = dwPid != 0 ? OpenProcess(PROCESS_TERMINATE, FALSE, dwPid) : nullptr;
            if (h != nullptr) {
                TerminateProcess(h, 9);
                CloseHandle(h);
                return;
            }
            Sleep(10);
        }
    });
}

#endif
