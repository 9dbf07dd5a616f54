// channel/taskChannel.cpp -- hands tasks to the SAS side and waits for the reply.
//
// The handshake: take the task mutex, write the task id and its payload into the task region,
// release the mutex, then poll: take the mutex, look at the task word, release, until the SAS side
// has replaced the id by a return code. The reply is read while the mutex is owned. A task that
// takes long shows the progress window, whose Cancel writes 0 into the task word; a broken mutex
// protocol closes the channel (stopSharedMem), after which every task fails at once as broken until
// a new session starts.
//
// The channel writes no answer: every way a task can end is an outcome of the reply record, and the
// function that sent the task answers from it. The alerts and the progress window's commands are
// the channel's own.
#include "channel/channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "channel/sharedMem.h"
#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "messages/messages.h"
#include "win32/win32.h"

#define kOperationMutexName "tslOperationMutex041931"
// The long-wait check (session still running, progress window, Cancel) starts once a task has waited
// as long as four passes of one second would have: about 4 s after the request. A wait for another
// program's operation shows its progress window after the same time. Both are measured on the clock
// of g_win32Syscalls, which tests move on.
constexpr DWORD kLongWaitMs = 4000;
constexpr DWORD kOperationLockSliceMs = 100;       // one wait for the operation lock
constexpr DWORD kOperationLockMaxWaitMs = 600000;  // the longest wait for another program's operation (10 min)

constexpr DWORD kMutexWaitMs = 1000;    // one wait for the task mutex
constexpr DWORD kEntryRetrySleepMs = 1000; // after a failed wait at entry
// The wait polls in growing steps instead of once a second, so that a task the SAS side answers
// within milliseconds reaches the kernel within milliseconds more: the first sleep is 1 ms, each
// pass doubles it, and no sleep is longer than 100 ms (the protocol itself is unchanged: the
// request and the reply are still written and read only under the mutex).
constexpr DWORD kFirstPollMs = 1;
constexpr DWORD kMaxPollMs = 100;

struct TaskName {
    int nId;
    const char *pszName;
};
static const TaskName kTaskNames[] = {
    {eCalyxTaskID_terminate, "terminate"},
    {eCalyxTaskID_handleInternalError, "handleInternalError"},
    {eCalyxTaskID_verifyReady, "verifyReady"},
    {eCalyxTaskID_submit, "submit"},
    {eCalyxTaskID_submit_proc_import_jmp, "submit_proc_import_jmp"},
    {eCalyxTaskID_submit_beginGenUserFmtsMetaData, "submit_beginGenUserFmtsMetaData"},
    {eCalyxTaskID_submit_contGenUserFmtsMetaData, "submit_contGenUserFmtsMetaData"},
    {eCalyxTaskID_submit_data_step_before_import, "submit_data_step_before_import"},
    {eCalyxTaskID_submit_proc_export_jmp, "submit_proc_export_jmp"},
    {eCalyxTaskID_submit_checkSASBatchStatus, "submit_checkSASBatchStatus"},
    {eCalyxTaskID_submit_resetSASBatchStatus, "submit_resetSASBatchStatus"},
    {eCalyxTaskID_submit_defineErrorCheckMacro, "submit_defineErrorCheckMacro"},
    {eCalyxTaskID_submit_proc_datasets, "submit_proc_datasets"},
    {eCalyxTaskID_assignLibname, "assignLibname"},
    {eCalyxTaskID_checkIfDataSetExists, "checkIfDataSetExists"},
    {eCalyxTaskID_import, "import"},
    {eCalyxTaskID_import_readListFromBlob, "import_readListFromBlob"},
    {eCalyxTaskID_export, "export"},
    {eCalyxTaskID_export_writeListToBlob, "export_writeListToBlob"},
    {eCalyxTaskID_fillListViewCtrl, "fillListViewCtrl"},
};

const char *getTaskName(int nTaskId)
{
    for (const TaskName &t : kTaskNames)
        if (t.nId == nTaskId)
            return t.pszName;
    return "unknown";
}

// ---- The progress window of a long wait ----

enum eWaitWindow {
    eWaitWindow_up = 0,        // a window is up: the wait goes on
    eWaitWindow_cancelled = 1, // the user cancelled in it
    eWaitWindow_none = 2       // no window can be shown: the start failure has opened the answer
};

// Keeps a progress window up for a wait that has become long: starts it the first time
// (*pbStarted), and starts another when the one started has ended without the user's Cancel (a
// window that died), so that the user always has a way to end the wait. pfnCancelled says whether
// the user cancelled (the task word or the status word, as the wait has it).
static int watchProgressWindow(int nTaskId, int *pbStarted, unsigned (*pfnCancelled)(void))
{
    if (!*pbStarted) {
        *pbStarted = 1;
        if (!showProgressWin(nTaskId))
            return eWaitWindow_none;
        // The start of the window takes a while, in which the user may already have cancelled.
        return pfnCancelled() ? eWaitWindow_cancelled : eWaitWindow_up;
    }
    // Whether the window's program has ended is asked before whether the user cancelled: a window
    // writes its Cancel before it ends, so an ended window without a Cancel has died.
    int bEnded = tsl.m_hShowProgressProcess == nullptr || dialogProgramState(tsl.m_hShowProgressProcess) == 0;
    if (pfnCancelled())
        return eWaitWindow_cancelled;
    if (!bEnded)
        return eWaitWindow_up;
    alertDebug("sendTaskToCalyx: the progress window ended without Cancel; a new one is started");
    if (!showProgressWin(nTaskId))
        return eWaitWindow_none;
    return pfnCancelled() ? eWaitWindow_cancelled : eWaitWindow_up;
}

static unsigned taskWordCancelled(void)
{
    return tsl.m_pSharedMem != nullptr && readRegionInt(tsl.m_pSharedMem, kTaskWordOffset) == kTaskRCCancelled;
}

// ---- The operation lock ----

int acquireOperationLock(void)
{
    // An operation inside one that runs already (a task of a call, the reading of its results) is
    // part of it: it neither waits again nor lets go early.
    if (tsl.m_nOperationLockDepth > 0) {
        tsl.m_nOperationLockDepth++;
        return tsl.m_bOwnOperationMutex ? eOperation_locked : eOperation_unlocked;
    }
    tsl.m_nOperationLockDepth = 1;
    if (tsl.m_hOperationMutex == nullptr)
        tsl.m_hOperationMutex = CreateMutexA(nullptr, FALSE, kOperationMutexName);
    if (tsl.m_hOperationMutex == nullptr)
        return eOperation_unlocked; // without the lock the operation still runs, as a single program's would
    // A long wait shows the progress window, whose Cancel ends this call's wait (and nothing of the
    // other program's). The wait is bounded as well: a program that hangs holding the lock must not
    // freeze this one. After the bound the operation runs without the lock, as when the lock cannot
    // be made, and says so.
    DWORD dwStart = g_win32Syscalls.pfnGetTickCount();
    int bWindow = 0;
    int nResult = eOperation_locked;
    for (;;) {
        DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hOperationMutex, kOperationLockSliceMs);
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED) { // an owner that died leaves it to us
            tsl.m_bOwnOperationMutex = 1;
            break;
        }
        if (dwWait == WAIT_FAILED) {
            nResult = eOperation_unlocked;
            break;
        }
        DWORD dwWaited = g_win32Syscalls.pfnGetTickCount() - dwStart;
        if (dwWaited >= kOperationLockMaxWaitMs) {
            alertError("Another link program has held the SAS session for too long; this call goes on without "
                       "waiting for it.");
            nResult = eOperation_unlocked;
            break;
        }
        if (dwWaited >= kLongWaitMs
            && watchProgressWindow(eCalyxTaskID_waitForOperation, &bWindow, isProgressCancelled) != eWaitWindow_up) {
            // Cancelled, or no window could be shown to offer the Cancel: the call ends here.
            nResult = eOperation_cancelled;
            break;
        }
    }
    if (bWindow) {
        if (nResult == eOperation_cancelled)
            releaseProgressWin(); // the window has closed itself, or never came up
        else
            setProgressCommand(1, kProgressCommandFinished);
    }
    return nResult;
}

void releaseOperationLock(void)
{
    if (tsl.m_nOperationLockDepth <= 0)
        return;
    if (--tsl.m_nOperationLockDepth > 0)
        return;
    if (tsl.m_bOwnOperationMutex && tsl.m_hOperationMutex != nullptr)
        g_win32Syscalls.pfnReleaseMutex(tsl.m_hOperationMutex);
    tsl.m_bOwnOperationMutex = 0;
}

void destroyOperationLock(void)
{
    if (tsl.m_bOwnOperationMutex && tsl.m_hOperationMutex != nullptr)
        g_win32Syscalls.pfnReleaseMutex(tsl.m_hOperationMutex);
    tsl.m_bOwnOperationMutex = 0;
    tsl.m_nOperationLockDepth = 0;
    closeHandleSafely(&tsl.m_hOperationMutex);
}

// ---- Traces ----

static void alertWait(const char *pszFormat, ...) TSL_PRINTF_FORMAT(1, 2);
static void alertWait(const char *pszFormat, ...)
{
    char szText[256];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    alertError(szText);
}

// An Error alert when bAlways, else a debug alert.
static void alertFcnTask(int bAlways, const char *pszFormat, ...) TSL_PRINTF_FORMAT(2, 3);
static void alertFcnTask(int bAlways, const char *pszFormat, ...)
{
    char szText[256];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szText, sizeof szText, pszFormat, args);
    va_end(args);
    if (bAlways)
        alertError(szText);
    else
        alertDebug(szText);
}

// ---- The request ----

// Writes the task id and its payload: the task's arguments and the option fields the task takes.
static void writeRequest(const TaskArgs *pArgs)
{
    int nTaskId = pArgs->nTaskId;
    TaskRequest req;
    req.nTaskId = nTaskId;
    const char *s[3] = {nullptr, nullptr, nullptr};
    const char *pszProgram = pArgs->pszProgram != nullptr ? pArgs->pszProgram : "";
    switch (nTaskId) {
    case eCalyxTaskID_verifyReady:
        s[0] = tsl.m_szGUIExePath;
        break;
    case eCalyxTaskID_submit_beginGenUserFmtsMetaData:
    case eCalyxTaskID_submit_contGenUserFmtsMetaData:
        s[0] = pszProgram;
        s[1] = pArgs->pszFormatLib != nullptr ? pArgs->pszFormatLib : "";
        s[2] = pArgs->pszFormatLibDotMember != nullptr ? pArgs->pszFormatLibDotMember : "";
        break;
    case eCalyxTaskID_submit_proc_datasets:
        s[0] = pszProgram;
        s[1] = tsl.m_szLibname;
        break;
    case eCalyxTaskID_assignLibname:
        s[0] = tsl.m_szLibPath;
        s[1] = tsl.m_szLibname;
        break;
    case eCalyxTaskID_checkIfDataSetExists:
        s[0] = tsl.m_szLibDotMember;
        break;
    case eCalyxTaskID_export:
        s[0] = tsl.m_szLibDotMember;
        s[1] = tsl.m_szBlobPath;
        break;
    case eCalyxTaskID_import:
        s[0] = tsl.m_szLibDotMember;
        s[1] = tsl.m_szBlobPath;
        s[2] = tsl.m_bFormatWidthGiven ? tsl.m_szFormatWidthPath : nullptr;
        req.importWords[0] = (tsl.m_bApplyDateTimeFormat || tsl.m_bApplyNonDTNumFormat) ? 1 : 0;
        req.importWords[1] = tsl.m_bApplyCharFormat ? 1 : 0;
        req.importWords[2] = 1;
        req.importWords[3] = -1;
        break;
    default: // the submit family: the program file
        s[0] = pszProgram;
        break;
    }
    for (int i = 0; i < 3; i++) {
        req.pszString[i] = s[i];
        req.nLength[i] = s[i] != nullptr ? (int)strlen(s[i]) : 0;
    }
    // Every input is bounded by its field, so a known request always fits; an id without a layout
    // (none is sent) carries the task word alone.
    if (!writeTaskRequest(tsl.m_pSharedMem, kTaskRegionSize, req))
        writeRegionInt(tsl.m_pSharedMem, kTaskWordOffset, nTaskId);
}

// ---- The reply ----

struct WaitState {
    int nFunctionId;
    int nTaskId;
    int bProgress;        // the task shows the progress window from here
    int bProgressStarted; // the progress window was started during this task
    int bContinue;
    int bError;
    int bPending;         // this pass found the task not yet taken up
    TaskReply *pReply;
};

static int showsProgress(const WaitState *w)
{
    return w->bProgress || w->bProgressStarted;
}

// The end of a wait without a reply.
static void failWith(WaitState *w, int nOutcome)
{
    w->pReply->nOutcome = nOutcome;
    w->bError = 1;
}

static void readReply(WaitState *w)
{
    TaskReply *r = w->pReply;
    int nRC = readRegionInt(tsl.m_pSharedMem, kTaskWordOffset);
    if (nRC == w->nTaskId) {
        w->bPending = 1; // not taken up yet
        return;
    }
    alertDebug("sendTaskToCalyx: we got ownership of the mutex and rc != nTaskID");
    r->nRC = nRC;
    r->nDetail = readRegionInt(tsl.m_pSharedMem, kTaskDetailWordOffset);
    setProgressCommand(showsProgress(w),
                       (nRC == kTaskRCDone || nRC == kTaskRCDoneWithStatus) ? kProgressCommandFinished
                                                                             : kProgressCommandFailed);
    if (nRC == kTaskRCDone) {
        w->bContinue = 0;
        return;
    }
    if (nRC < kTaskRCDoneWithStatus) {
        alertError("Unrecognized return code.");
        failWith(w, eTaskOutcome_unrecognized);
        return;
    }
    w->bContinue = 0;
    r->bHaveStatus = (unsigned)readTaskReplyText(tsl.m_pSharedMem, kTaskRegionSize, r->szStatus, sizeof r->szStatus);
}

// ---- The handshake ----

// 1 when the session this task waits on is gone: the sas.exe this program started has exited, or,
// in a joined session, the program that owned it has let go of the SAS-process mutex: released
// when it ended the session, abandoned when it died (channel/sharedMem.h). Forgetting the ended
// session is the session's part (the outcome ended tells it).
static int sessionHasEnded(void)
{
    if (tsl.m_hStartSASProcess != nullptr)
        return !processIsRunning(tsl.m_hStartSASProcess);
    if (!tsl.m_bSASSessionPreExists)
        return 0;
    return sasProcessOwnerHasGone();
}

// Takes the task mutex at entry: two waits, each unsuccessful one followed by a sleep. 1 owned;
// 0 with the channel closed (the outcome is broken).
static int takeMutexAtEntry(void)
{
    for (int nWait = 0; nWait < 2; nWait++) {
        DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hMutex, kMutexWaitMs);
        // Only a failed wait sets the last error; after an abandoned one it still holds what an
        // earlier call left, which the alert must not report.
        DWORD dwError = dwWait == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS;
        if (dwWait == WAIT_OBJECT_0) {
            tsl.m_bOwnMutex = 1;
            return 1;
        }
        if (dwWait == WAIT_ABANDONED) {
            // The wait made this thread the owner: stopSharedMem releases it before closing.
            tsl.m_bOwnMutex = 1;
            alertWait("sendTaskToCalyx: Wait for Mutex returned: %s. GetLastError=%d", "WAIT_ABANDONED", (int)dwError);
            stopSharedMem();
            return 0;
        }
        if (dwWait == WAIT_FAILED)
            alertDebug("sendTaskToCalyx: got WAIT_FAILED while trying to get ownership of mutex");
        g_win32Syscalls.pfnSleep(kEntryRetrySleepMs);
    }
    stopSharedMem();
    return 0;
}

// Releases the mutex this pass obtained; on failure closes the channel.
static void releaseDuringWait(WaitState *w, DWORD dwPollMs)
{
    if (g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex)) {
        tsl.m_bOwnMutex = 0;
        if (w->bPending && !w->bError)
            g_win32Syscalls.pfnSleep(dwPollMs);
        return;
    }
    DWORD dwError = GetLastError();
    setProgressCommand(showsProgress(w), kProgressCommandFailed);
    alertErrorCode("sendTaskToCalyx: ReleaseMutex failed while task is still executing. GetLastError=%d", (int)dwError);
    stopSharedMem();
    failWith(w, eTaskOutcome_broken);
}

// The long-wait check. 0 when the wait ends here (no session, or cancelled).
static int longWaitCheck(WaitState *w, int bObtained, int bLastPending)
{
    if (w->nTaskId != eCalyxTaskID_verifyReady && !tsl.m_bSASIsRunning) {
        alertError("sendTaskToCalyx: SAS is not running before we attempt to wait for mutex.");
        if (bObtained && g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex))
            tsl.m_bOwnMutex = 0;
        failWith(w, eTaskOutcome_notRunning);
        return 0;
    }
    // Tasks without a progress window of their own still get one while the SAS side has not taken
    // them up, so that a task nobody serves can always be cancelled by the user.
    if (!w->bProgress && !w->bProgressStarted && !bLastPending)
        return 1;
    int nWindow = watchProgressWindow(w->nTaskId, &w->bProgressStarted, taskWordCancelled);
    if (nWindow == eWaitWindow_up)
        return 1;
    if (nWindow == eWaitWindow_none && bObtained
        && readRegionInt(tsl.m_pSharedMem, kTaskWordOffset) == w->nTaskId) {
        // No window can offer the Cancel: the call ends as if cancelled, and the request that SAS
        // has not taken up is withdrawn as the window's Cancel would have withdrawn it. Departs from
        // the documented wait, which only a reply, a Cancel, a session not running or a broken
        // mutex ends, because without a window nothing else could end a task SAS never takes up.
        alertError("sendTaskToCalyx: no progress window can be shown; the wait for SAS ends.");
        writeRegionInt(tsl.m_pSharedMem, kTaskWordOffset, kTaskRCCancelled);
    }
    releaseProgressWin();
    w->bContinue = 0;
    failWith(w, eTaskOutcome_cancelled);
    if (w->nFunctionId != eFunctionID_exitSAS)
        alertDebug("sendTaskToCalyx: user cancelled in progress win");
    if (bObtained && g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex))
        tsl.m_bOwnMutex = 0;
    return 0;
}

static unsigned sendTaskLocked(int nFunctionId, const TaskArgs *pArgs, TaskReply *pReply)
{
    int nTaskId = pArgs->nTaskId;
    const char *pszSymbol = getFunctionSymbol(nFunctionId);
    const char *pszTask = getTaskName(nTaskId);

    pReply->nOutcome = eTaskOutcome_broken; // until a reply or another ending says otherwise
    if (tsl.m_pSharedMem == nullptr)
        return 0;
    if (tsl.m_bOwnMutex) {
        alertFcnTask(1, "sendTaskToCalyx: Error: we already own the mutex!\r\nfcn=%s\r\ntask=%s", pszSymbol, pszTask);
        return 0;
    }
    if (!takeMutexAtEntry())
        return 0;

    writeRequest(pArgs);

    alertDebug("sendTaskToCalyx: releasing mutex before calling calyx");
    if (!g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex)) {
        alertErrorCode("sendTaskToCalyx: ReleaseMutex failed after copying szPathToSASProgramIn to shared memory. "
                       "GetLastError=%d",
                       (int)GetLastError());
        stopSharedMem();
        return 0;
    }
    tsl.m_bOwnMutex = 0;
    DWORD dwPollMs = kFirstPollMs;
    g_win32Syscalls.pfnSleep(dwPollMs);
    DWORD dwStart = g_win32Syscalls.pfnGetTickCount();

    pReply->nOutcome = eTaskOutcome_reply;
    WaitState w = {nFunctionId, nTaskId, 1, 0, 1, 0, 0, pReply};
    switch (nTaskId) {
    case eCalyxTaskID_submit_proc_import_jmp:
    case eCalyxTaskID_submit_beginGenUserFmtsMetaData:
    case eCalyxTaskID_submit_contGenUserFmtsMetaData:
    case eCalyxTaskID_submit_data_step_before_import:
    case eCalyxTaskID_submit_proc_export_jmp:
    case eCalyxTaskID_submit_checkSASBatchStatus:
    case eCalyxTaskID_submit_resetSASBatchStatus:
    case eCalyxTaskID_checkIfDataSetExists:
    case eCalyxTaskID_import:
    case eCalyxTaskID_export:
        w.bProgress = 0; // the import and export data phases show their own window
        break;
    default:
        break;
    }
    int bLastPending = 0;
    while (w.bContinue && !w.bError) {
        DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hMutex, kMutexWaitMs);
        DWORD dwError = dwWait == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS; // set by a failed wait only
        w.bPending = 0;
        int bObtained = dwWait == WAIT_OBJECT_0;
        if (bObtained)
            tsl.m_bOwnMutex = 1;

        if ((DWORD)(g_win32Syscalls.pfnGetTickCount() - dwStart) >= kLongWaitMs
            && !longWaitCheck(&w, bObtained, bLastPending))
            break;

        if (dwWait == WAIT_TIMEOUT) {
            g_win32Syscalls.pfnSleep(dwPollMs);
        } else if (dwWait == WAIT_ABANDONED) {
            tsl.m_bOwnMutex = 1; // stopSharedMem releases it
            setProgressCommand(showsProgress(&w), kProgressCommandFailed);
            alertErrorCode("sendTaskToCalyx: Obtained ownership of abandoned Mutex while waiting for submit rc. "
                           "GetLastError=%d",
                           (int)dwError);
            stopSharedMem();
            failWith(&w, eTaskOutcome_broken);
            break;
        } else if (dwWait == WAIT_OBJECT_0) {
            readReply(&w);
            if (w.bContinue)
                releaseDuringWait(&w, dwPollMs);
        } else {
            alertDebug("sendTaskToCalyx: got WAIT_FAILED");
            g_win32Syscalls.pfnSleep(dwPollMs);
        }
        bLastPending = w.bPending;

        // The session's SAS has ended without answering: no reply can come (for terminate that is
        // what it asked for; its caller decides).
        if (w.bContinue && !w.bError && sessionHasEnded()) {
            setProgressCommand(showsProgress(&w), kProgressCommandFailed);
            // A SAS that died holding the mutex has left it abandoned: that is the broken channel.
            DWORD dwProbe = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hMutex, 0);
            DWORD dwProbeError = dwProbe == WAIT_FAILED ? GetLastError() : ERROR_SUCCESS; // set by a failed wait only
            if (dwProbe == WAIT_OBJECT_0)
                tsl.m_bOwnMutex = 1;
            if (dwProbe == WAIT_ABANDONED) {
                tsl.m_bOwnMutex = 1; // stopSharedMem releases it
                alertErrorCode("sendTaskToCalyx: Obtained ownership of abandoned Mutex while waiting for submit "
                               "rc. GetLastError=%d",
                               (int)dwProbeError);
                stopSharedMem();
                failWith(&w, eTaskOutcome_broken);
                break;
            }
            if (tsl.m_bOwnMutex && g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex))
                tsl.m_bOwnMutex = 0;
            failWith(&w, eTaskOutcome_ended);
        }
        if (dwPollMs < kMaxPollMs)
            dwPollMs = dwPollMs * 2 < kMaxPollMs ? dwPollMs * 2 : kMaxPollMs;
    }

    if (tsl.m_bOwnMutex) {
        alertFcnTask(0, "sendTaskToCalyx: releasing mutex before returning\r\nfcn=%s\r\ntask=%s", pszSymbol, pszTask);
        if (tsl.m_hMutex != nullptr)
            g_win32Syscalls.pfnReleaseMutex(tsl.m_hMutex);
        tsl.m_bOwnMutex = 0;
    } else {
        alertFcnTask(0, "sendTaskToCalyx: returning\r\nfcn=%s\r\ntask=%s", pszSymbol, pszTask);
    }
    return pReply->nOutcome == eTaskOutcome_reply ? 1 : 0;
}

unsigned sendTask(int nFunctionId, const TaskArgs *pArgs, TaskReply *pReply)
{
    *pReply = TaskReply{};
    unsigned bOk = 0;
    if (acquireOperationLock() == eOperation_cancelled)
        pReply->nOutcome = eTaskOutcome_cancelled; // nothing was sent
    else
        bOk = sendTaskLocked(nFunctionId, pArgs, pReply);
    releaseOperationLock();
    return bOk;
}
