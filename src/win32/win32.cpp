// win32/win32.cpp -- the call table, closing handles and starting helper processes, the same way in
// every subsystem.
#include "win32/win32.h"

#include "messages/messages.h"

const Win32Syscalls g_win32SyscallsReal = {WaitForSingleObject, ReleaseMutex,       Sleep,
                                           GetTickCount,        CreateProcessA,     GetExitCodeProcess,
                                           TerminateProcess,    GetSystemTime};
Win32Syscalls g_win32Syscalls = g_win32SyscallsReal;

const SharedMemSyscalls g_sharedMemSyscallsReal = {CreateMutexA, CreateFileMappingA, MapViewOfFile,
                                                   GetSystemTime};
SharedMemSyscalls g_sharedMemSyscalls = g_sharedMemSyscallsReal;

void closeHandleSafely(HANDLE *phHandle)
{
    if (*phHandle != nullptr && *phHandle != INVALID_HANDLE_VALUE) {
        DWORD dwSaved = GetLastError();
        CloseHandle(*phHandle);
        SetLastError(dwSaved);
    }
    *phHandle = nullptr;
}

int processIsRunning(HANDLE hProcess)
{
    if (hProcess == nullptr)
        return 0;
    return g_win32Syscalls.pfnWaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT;
}

int startHelperProcess(const HelperProcess *pHelper, char *szCmd, size_t cbCmd, int n, HANDLE *phProcess,
                       DWORD *pdwProcessId)
{
    DWORD dwError = 0;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (n < 0 || (size_t)n >= cbCmd) {
        dwError = ERROR_BUFFER_OVERFLOW;
    } else if (!g_win32Syscalls.pfnCreateProcessA(pHelper->pszApplication, szCmd, nullptr, nullptr, FALSE, 0,
                                                    nullptr, nullptr, &si, &pi)) {
        dwError = GetLastError();
    } else {
        CloseHandle(pi.hThread);
        *phProcess = pi.hProcess;
        if (pdwProcessId != nullptr)
            *pdwProcessId = pi.dwProcessId;
        return 1;
    }
    // The one format that is data, not a literal: every HelperProcess is a constant of its caller
    // whose alert format has one %d (win32.h), so the compiler is not asked to check it here.
#ifdef __GNUC__
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    alertErrorCode(pHelper->pszAlertFormat, (int)dwError);
#ifdef __GNUC__
#pragma GCC diagnostic pop
#endif
    putMessageStrInt(eFunctionID_default, eMessageCode_unableToCreateProcess, pHelper->pszName, (int)dwError);
    return 0;
}
