// win32/win32.h -- Win32 helpers that every subsystem uses: closing a handle, starting a helper process.
#ifndef TESSEL_WIN32_H
#define TESSEL_WIN32_H

#include <windows.h>

// Closes a handle that may be null or INVALID_HANDLE_VALUE and resets it to null, keeping the
// thread's last-error value, so that a failure being reported keeps its code.
void closeHandleSafely(HANDLE *phHandle);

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
