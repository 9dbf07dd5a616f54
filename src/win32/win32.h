// win32/win32.h -- the Win32 layer: the calls whose timing and failure matter, reachable through one
// table; closing a handle; starting a helper process.
//
// This layer includes nothing of the program above messages/: every wait, sleep, clock reading and
// process call of the services and functions goes through g_win32Syscalls, so that a test can
// inject a failure, a dead process, a clock or a fast sleep, and no wait of the program is out of
// a test's reach.
#ifndef TESSEL_WIN32_H
#define TESSEL_WIN32_H

#include <windows.h>

// ---- The Win32 calls whose timing and failure matter, reachable through a table ----
// Tests swap entries; the product never changes them.
struct Win32Syscalls {
    DWORD(WINAPI *pfnWaitForSingleObject)(HANDLE, DWORD);
    BOOL(WINAPI *pfnReleaseMutex)(HANDLE);
    void(WINAPI *pfnSleep)(DWORD);
    DWORD(WINAPI *pfnGetTickCount)(void);
    BOOL(WINAPI *pfnCreateProcessA)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                    LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
    BOOL(WINAPI *pfnGetExitCodeProcess)(HANDLE, LPDWORD);
    BOOL(WINAPI *pfnTerminateProcess)(HANDLE, UINT);
    void(WINAPI *pfnGetSystemTime)(LPSYSTEMTIME);
};
extern Win32Syscalls g_win32Syscalls;
extern const Win32Syscalls g_win32SyscallsReal; // the real calls, to restore the table

// ---- The calls that make the named objects, reachable through a table of their own ----
// Tests swap entries to inject faults; the product never changes them.
struct SharedMemSyscalls {
    HANDLE(WINAPI *pfnCreateMutexA)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
    HANDLE(WINAPI *pfnCreateFileMappingA)(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCSTR);
    LPVOID(WINAPI *pfnMapViewOfFile)(HANDLE, DWORD, DWORD, DWORD, SIZE_T);
    void(WINAPI *pfnGetSystemTime)(LPSYSTEMTIME);
};
extern SharedMemSyscalls g_sharedMemSyscalls;
extern const SharedMemSyscalls g_sharedMemSyscallsReal; // the real calls, to restore the table

// Closes a handle that may be null or INVALID_HANDLE_VALUE and resets it to null, keeping the
// thread's last-error value, so that a failure being reported keeps its code.
void closeHandleSafely(HANDLE *phHandle);

// 1 while the process behind hProcess runs: a wait on the handle, not the exit code, which a
// process may itself have chosen to be 259 (STILL_ACTIVE). 0 once it has ended, and when the wait
// fails (a handle that cannot be waited on names no process this program can still reach).
int processIsRunning(HANDLE hProcess);

// How a helper process is started and how its start failure is reported.
struct HelperProcess {
    const char *pszApplication; // the program file, or null: the command line's first word names it
    const char *pszAlertFormat; // Error alert when it cannot be started; one %d, the error code
    const char *pszName;        // first argument of Tessel::unableToCreateProcess
};

// Starts a helper program (the dialog program, the progress window, SAS) with the command line
// szCmd (cbCmd bytes, written with an explicit limit by the caller; n is what snprintf returned):
// no handle inheritance, no creation flags, the current folder inherited. 1 with the process handle
// and id (the thread handle is closed at once). On failure 0: the Error alert has been shown and the
// answer opened with Tessel::unableToCreateProcess (name, error code); a command line that did not
// fit its buffer is refused with ERROR_BUFFER_OVERFLOW, since a cut line would name other files.
int startHelperProcess(const HelperProcess *pHelper, char *szCmd, size_t cbCmd, int n, HANDLE *phProcess,
                       DWORD *pdwProcessId);

#endif
