// tests/win32/win32_test.cpp -- the Win32 layer: a process is running by a wait on its handle, not by
// its exit code; a helper whose command line does not fit is refused before anything starts.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "win32/win32.h"

namespace {

// A child that ends at once with the exit code given: cmd.exe /c exit N.
HANDLE startExiting(int nCode)
{
    char szCmd[64];
    snprintf(szCmd, sizeof szCmd, "cmd.exe /c exit %d", nCode);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, szCmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

} // namespace

// A process that ended with the code 259 (STILL_ACTIVE) has ended: the exit code alone would say
// it runs.
TEST(ProcessIsRunning, AnEndedProcessWithExitCode259HasEnded)
{
    HANDLE h = startExiting(259);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(WaitForSingleObject(h, 30000), WAIT_OBJECT_0);
    DWORD dwExit = 0;
    ASSERT_TRUE(GetExitCodeProcess(h, &dwExit));
    EXPECT_EQ(dwExit, (DWORD)STILL_ACTIVE); // what the exit code tells
    EXPECT_EQ(processIsRunning(h), 0);      // what the wait tells
    CloseHandle(h);
    EXPECT_EQ(processIsRunning(nullptr), 0);
    EXPECT_EQ(processIsRunning(GetCurrentProcess()), 1);
}

// A command line cut by its buffer would name other files: the helper is not started, the alert
// and the message say so with ERROR_BUFFER_OVERFLOW.
TEST(StartHelperProcess, ACommandLineThatDidNotFitIsRefused)
{
    static int nCreates = 0;
    Win32Syscalls saved = g_win32Syscalls;
    g_win32Syscalls.pfnCreateProcessA = [](LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                           LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION) WINAPI -> BOOL {
        ++nCreates;
        return FALSE;
    };
    char szCmd[8];
    int n = snprintf(szCmd, sizeof szCmd, "%s", "a command line longer than its buffer");
    const HelperProcess helper = {nullptr, "cannot start: %d", "helper"};
    HANDLE h = nullptr;
    AlertWatcher watcher;
    EXPECT_EQ(startHelperProcess(&helper, szCmd, sizeof szCmd, n, &h, nullptr), 0);
    EXPECT_EQ(nCreates, 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(watcher.takeTexts(), std::vector<std::string>{"cannot start: 111"});
    g_win32Syscalls = saved;
}
