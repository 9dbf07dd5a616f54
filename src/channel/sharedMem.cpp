// channel/sharedMem.cpp -- creates, opens, waits on and releases the task mutex and region and the
// SAS-process mutex.
//
// Every start builds its objects into locals and commits them to tsl only when all steps worked;
// a failed start closes what it made, so no half-made object stays behind. An object that already
// exists (made by the SAS side, another link program or an earlier start) is opened and shared:
// already-exists is not an error for these objects.
#include "channel/sharedMem.h"

#include <cstdio>
#include <cstring>

#include "core/LinkContext.h"
#include "win32/win32.h"
#include "messages/messages.h"


unsigned startSharedMem(void)
{
    if (tsl.m_pSharedMem != nullptr)
        return 0;

    snprintf(tsl.m_szMutexName, sizeof tsl.m_szMutexName, "%s", kTaskMutexName);
    snprintf(tsl.m_szFileMapName, sizeof tsl.m_szFileMapName, "%s", kTaskFileMapName);

    HANDLE hMutex = nullptr;
    HANDLE hFileMap = nullptr;
    BYTE *pView = nullptr;
    DWORD dwError = 0;

    alertDebug("startSharedMem: calling CreateMutex");
    hMutex = g_sharedMemSyscalls.pfnCreateMutexA(nullptr, FALSE, tsl.m_szMutexName);
    dwError = GetLastError();
    if (hMutex == nullptr) {
        alertErrorCode("CreateMutex failed. GetLastError=%d", (int)dwError);
        return 1;
    }
    if (dwError == ERROR_ALREADY_EXISTS)
        alertDebug("startSharedMem: CreateMutex returns non=null. GetLastError()==ERROR_ALREADY_EXISTS");

    hFileMap = g_sharedMemSyscalls.pfnCreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                         kTaskRegionSize, tsl.m_szFileMapName);
    dwError = GetLastError();
    if (hFileMap == nullptr) {
        alertErrorCode("CreateFileMapping failed. GetLastError=%d", (int)dwError);
        goto cleanup;
    }

    pView = static_cast<BYTE *>(
        g_sharedMemSyscalls.pfnMapViewOfFile(hFileMap, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize));
    dwError = GetLastError();
    if (pView == nullptr) {
        alertErrorCode("MapViewOfFile (for write) failed. GetLastError=%d", (int)dwError);
        goto cleanup;
    }

    // A new region is zero-filled; an opened one keeps what its last user left.
    tsl.m_hMutex = hMutex;
    tsl.m_hFileMap = hFileMap;
    tsl.m_pSharedMem = pView;
    return 0;

cleanup:
    closeHandleSafely(&hFileMap);
    closeHandleSafely(&hMutex);
    return 1;
}

void stopSharedMem(void)
{
    if (tsl.m_pSharedMem != nullptr) {
        UnmapViewOfFile(tsl.m_pSharedMem);
        tsl.m_pSharedMem = nullptr;
    }
    closeHandleSafely(&tsl.m_hFileMap);
    // Closing a handle does not give up ownership: a mutex still owned here would stay owned by this
    // thread and block the SAS side, so it is released first.
    if (tsl.m_bOwnMutex && tsl.m_hMutex != nullptr)
        ReleaseMutex(tsl.m_hMutex);
    tsl.m_bOwnMutex = 0;
    closeHandleSafely(&tsl.m_hMutex);
}

void releaseTaskMutex(void)
{
    if (tsl.m_bOwnMutex && tsl.m_hMutex != nullptr)
        g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex);
    tsl.m_bOwnMutex = 0;
}

void clearTaskRegion(void)
{
    if (tsl.m_pSharedMem == nullptr || tsl.m_hMutex == nullptr)
        return;
    int bTaken = 0;
    if (!tsl.m_bOwnMutex) {
        DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hMutex, 0);
        if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED)
            return; // held elsewhere: a task loop may be reading it
        bTaken = 1; // an abandoned mutex is owned now too; the release below makes it an ordinary one
    }
    memset(tsl.m_pSharedMem, 0, kTaskRegionSize);
    if (bTaken)
        g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex);
}

int takeTaskMutexForStart(void)
{
    if (tsl.m_bOwnMutex) {
        alertDebug("startSASSession: we already own the mutex. This is a no-no.");
        releaseTaskMutex();
    } else {
        alertDebug("startSASSession: try to obtain ownership of the mutex");
    }
    for (int nWait = 0; nWait < 2; nWait++) {
        DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hMutex, 1000);
        // Only a failed wait sets the last error; after an abandoned one it still holds what an
        // earlier call left (a socket's WSAEWOULDBLOCK), which the alert must not report.
        DWORD dwError = dwWait == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
        if (dwWait == WAIT_OBJECT_0) {
            alertDebug("startSASSession: we got ownership of the mutex");
            tsl.m_bOwnMutex = 1;
            return 1;
        }
        if (dwWait == WAIT_TIMEOUT) {
            g_win32Syscalls.pfnSleep(1000);
            continue;
        }
        char szText[160];
        snprintf(szText, sizeof szText, "startSASSession: Wait for Mutex returned: %s. GetLastError=%d",
                 dwWait == WAIT_ABANDONED ? "WAIT_ABANDONED" : "WAIT_FAILED", (int)dwError);
        alertError(szText);
        if (dwWait == WAIT_ABANDONED)
            tsl.m_bOwnMutex = 1; // the wait made this thread the owner; stopSharedMem releases it
        stopSharedMem();
        return 0;
    }
    return 1; // held elsewhere: go on without ownership
}

unsigned createSASProcessMutex(void)
{
    alertDebug("createSASProcessMutex starting...");
    if (tsl.m_hSASProcessMutex != nullptr)
        return 0; // every start request comes here; one handle serves them all
    HANDLE hMutex = g_sharedMemSyscalls.pfnCreateMutexA(nullptr, FALSE, kSASProcessMutexName);
    DWORD dwError = GetLastError();
    if (hMutex == nullptr) {
        alertErrorCode("CreateMutex for m_hSASProcessMutex failed. GetLastError=%d", (int)dwError);
        return 1;
    }
    tsl.m_hSASProcessMutex = hMutex;
    tsl.m_bSASProcessMutexDestroyed = 0;
    return 0;
}

unsigned checkForPreExistingSASProcess(unsigned *pbAnswer)
{
    alertDebug("checkForPreExistingSASProcess: starting");
    if (tsl.m_bOwnSASProcessMutex) {
        alertDebug("checkForPreExistingSASProcess: we own the mutex");
        *pbAnswer = 0;
        return 1;
    }
    DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hSASProcessMutex, 1000);
    DWORD dwError = dwWait == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS; // set by a failed wait only
    if (dwWait == WAIT_OBJECT_0) {
        alertDebug("checkForPreExistingSASProcess: we obtained ownership of the mutex");
        tsl.m_bOwnSASProcessMutex = 1;
        *pbAnswer = 0;
    } else if (dwWait == WAIT_ABANDONED) {
        // The owner died: the session it started is treated as still there, as a joined one.
        alertDebug("checkForPreExistingSASProcess: we got WAIT_ABANDONED while waiting to obtain ownership of the mutex");
        // The wait has made this thread the owner; with the flag clear that ownership would never
        // be given back, and every later link program would find a session here. It is let go, so
        // that the flag tells the truth: the first task then finds the owner gone
        // (sasProcessOwnerHasGone) unless another program has started a session meanwhile.
        g_win32Syscalls.pfnReleaseMutex(tsl.m_hSASProcessMutex);
        tsl.m_bOwnSASProcessMutex = 0;
        *pbAnswer = 1;
        alertErrorCode("checkForPreExistingSASProcess: Obtained ownership of abandoned Mutex while waiting. GetLastError=%d",
                       (int)dwError);
    } else {
        // A time-out means another live link program owns the session.
        alertDebug("checkForPreExistingSASProcess: we got WAIT_FAILED while waiting to obtain ownership of the mutex");
        tsl.m_bOwnSASProcessMutex = 0;
        *pbAnswer = 1;
        alertDebug("checkForPreExistingSASProcess: got WAIT_FAILED");
    }
    return 1;
}

void releaseSASProcessMutex(void)
{
    if (tsl.m_bOwnSASProcessMutex && tsl.m_hSASProcessMutex != nullptr) {
        ReleaseMutex(tsl.m_hSASProcessMutex);
        tsl.m_bOwnSASProcessMutex = 0;
    }
}

void closeSASProcessMutex(void)
{
    releaseSASProcessMutex();
    closeHandleSafely(&tsl.m_hSASProcessMutex);
}

int sasProcessOwnerState(void)
{
    if (tsl.m_hSASProcessMutex == nullptr || tsl.m_bOwnSASProcessMutex)
        return eSASOwner_there;
    DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hSASProcessMutex, 0);
    if (dwWait != WAIT_OBJECT_0 && dwWait != WAIT_ABANDONED)
        return eSASOwner_there; // held: the owner is there (a failed wait tells nothing)
    // Departs from the documented reading of an abandoned mutex, which keeps the dead owner's
    // session: an owner that died has not ended its sas.exe, nobody else holds that process, and
    // when it has gone too (as it does when the owner's programs are ended together with it) a
    // session kept would wait on every task without end and could never be ended or started
    // anew. So an owner that died counts as gone, as one that ended the session does. The
    // ownership the wait gave is given back, so that a new start takes the mutex afresh.
    g_win32Syscalls.pfnReleaseMutex(tsl.m_hSASProcessMutex);
    return dwWait == WAIT_ABANDONED ? eSASOwner_died : eSASOwner_ended;
}

int sasProcessOwnerHasGone(void)
{
    return sasProcessOwnerState() != eSASOwner_there;
}

void destroySASProcessMutex(void)
{
    if (tsl.m_bSASProcessMutexDestroyed)
        return;
    alertDebug("destroySASProcessMutex starting...");
    alertDebug("releaseSASProcessMutex starting...");
    releaseSASProcessMutex();
    closeHandleSafely(&tsl.m_hSASProcessMutex);
    tsl.m_bSASProcessMutexDestroyed = 1;
}
