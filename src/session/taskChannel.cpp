// session/taskChannel.cpp -- hands tasks to the SAS side and waits for the reply.
//
// The handshake: take the task mutex, write the task id and its payload into the task region,
// release the mutex, then poll: take the mutex, look at the task word, release, until the SAS side
// has replaced the id by a return code. The reply is read while the mutex is owned. A task that
// takes long shows the progress window, whose Cancel writes 0 into the task word; a broken mutex
// protocol closes the channel (stopSharedMem), after which every task answers commLinkBroken at
// once until a new session starts.
//
// Answers: on 0 the whole answer has been written (m_bTaskAnswered 1), except when tasks 107 or 108
// fail with 1004, when the user cancels task 50 for tslExitSAS, and for an unrecognised return code
// of task 300 (the message is written, the import writes the result); then m_bTaskAnswered is 0.
#include "session/session.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "dialogs/dialogs.h"
#include "link/LinkContext.h"
#include "messages/messages.h"
#include "session/sharedMem.h"
#include "submit/submit.h"
#include "wstp.h"

const SessionSyscalls g_sessionSyscallsReal = {WaitForSingleObject, ReleaseMutex,       Sleep,
                                               GetTickCount,        CreateProcessA,     GetExitCodeProcess,
                                               TerminateProcess,    GetSystemTime};
SessionSyscalls g_sessionSyscalls = g_sessionSyscallsReal;

#define kOperationMutexName "tslOperationMutex041931"

constexpr DWORD kMutexWaitMs = 1000;    // one wait for the task mutex
constexpr DWORD kEntryRetrySleepMs = 1000; // after a failed wait at entry
// The wait polls in growing steps instead of once a second, so that a task the SAS side answers
// within milliseconds reaches the kernel within milliseconds more: the first sleep is 1 ms, each
// pass doubles it, and no sleep is longer than 100 ms (the protocol itself is unchanged: the
// request and the reply are still written and read only under the mutex).
constexpr DWORD kFirstPollMs = 1;
constexpr DWORD kMaxPollMs = 100;
// The long-wait check (session still running, progress window, Cancel) starts once a task has waited
// as long as four passes of one second would have: about 4 s after the request.
constexpr DWORD kLongWaitMs = 4000;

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

// ---- The operation lock ----

int acquireOperationLock(void)
{
    if (tsl.m_nOperationLockDepth > 0) {
        tsl.m_nOperationLockDepth++;
        return 1;
    }
    if (tsl.m_hOperationMutex == nullptr)
        tsl.m_hOperationMutex = CreateMutexA(nullptr, FALSE, kOperationMutexName);
    if (tsl.m_hOperationMutex == nullptr)
        return 0; // without the lock the operation still runs, as a single program's would
    for (;;) {
        DWORD dwWait = WaitForSingleObject(tsl.m_hOperationMutex, INFINITE);
        if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED) // an owner that died leaves it to us
            break;
        if (dwWait == WAIT_FAILED)
            return 0;
    }
    tsl.m_nOperationLockDepth = 1;
    return 1;
}

void releaseOperationLock(void)
{
    if (tsl.m_nOperationLockDepth <= 0)
        return;
    if (--tsl.m_nOperationLockDepth == 0 && tsl.m_hOperationMutex != nullptr)
        ReleaseMutex(tsl.m_hOperationMutex);
}

void destroyOperationLock(void)
{
    if (tsl.m_nOperationLockDepth > 0 && tsl.m_hOperationMutex != nullptr)
        ReleaseMutex(tsl.m_hOperationMutex);
    tsl.m_nOperationLockDepth = 0;
    closeHandleSafely(&tsl.m_hOperationMutex);
}

// ---- Answers ----


// The whole answer: Tessel message nCode (no arguments), then the result symbol; ends the packet.
static void answerFailure(int nCode, int bFlush)
{
    abandonIncoming();
    putMessage(eFunctionID_default, nCode, nullptr, nullptr, nullptr);
    putStatus(kStatusFailed);
    endAnswer(bFlush);
    tsl.m_bTaskAnswered = 1;
}

static void setProgressCommand(int bProgress, int nCommand)
{
    if (bProgress && tsl.m_pDlgSharedMem != nullptr)
        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, nCommand);
}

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

// Writes the task id and its payload from the link context fields the task takes.
static void writeRequest(int nTaskId)
{
    TaskRequest req;
    req.nTaskId = nTaskId;
    const char *s[3] = {nullptr, nullptr, nullptr};
    const char *pszProgram = tsl.m_pszPathToSASProgram != nullptr ? tsl.m_pszPathToSASProgram : "";
    switch (nTaskId) {
    case eCalyxTaskID_verifyReady:
        s[0] = tsl.m_szGUIExePath;
        break;
    case eCalyxTaskID_submit_beginGenUserFmtsMetaData:
    case eCalyxTaskID_submit_contGenUserFmtsMetaData:
        s[0] = pszProgram;
        s[1] = tsl.m_pszFormatLibLib != nullptr ? tsl.m_pszFormatLibLib : "";
        s[2] = tsl.m_pszFormatLibLibDotMember != nullptr ? tsl.m_pszFormatLibLibDotMember : "";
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
    int bProgress;  // the task shows the progress window from here
    int bContinue;
    int bError;
    int bPending;   // this pass found the task not yet taken up
};

static int showsProgress(const WaitState *w)
{
    return w->bProgress || tsl.m_bProgressWinStarted;
}

// The successful export's answer, under the function's symbol.
static void answerExportCompleted(int nFunctionId)
{
    char szTarget[kLibDotMemberSize];
    if (tsl.m_bLibDotMemberGiven) {
        snprintf(szTarget, sizeof szTarget, "%s", tsl.m_szLibDotMember);
        char *pszParen = strchr(szTarget, '(');
        if (pszParen != nullptr)
            *pszParen = '\0';
        putMessage(nFunctionId, eMessageCode_exportCompleted, szTarget, nullptr, nullptr);
    } else if (tsl.m_bExportToJMP) {
        putMessage(nFunctionId, eMessageCode_exportToJMPCompleted, tsl.m_szFileName, nullptr, nullptr);
    } else {
        putMessage(nFunctionId, eMessageCode_exportCompleted, tsl.m_szFileName, nullptr, nullptr);
    }
    putStatus(kStatusSuccess);
    endAnswer(0);
}

// A failed submit: the message under TSLSubmit, then the result.
static void answerSubmitFailure(int nRC, int nDetail)
{
    abandonIncoming();
    if (nRC == kTaskRCSubmitSYSCC)
        putMessageInt(eFunctionID_submit, eMessageCode_SASSystemErrorCodeSYSCC, nDetail);
    else if (nRC == kTaskRCSubmitSYSERR)
        putMessageInt(eFunctionID_submit, eMessageCode_SASSystemErrorCodeSYSERR, nDetail);
    else if (nDetail != 0)
        putMessageInt(eFunctionID_submit, eMessageCode_SASReportedAnError, nDetail);
    else
        putMessage(eFunctionID_submit, eMessageCode_SASReportedAnError, nullptr, nullptr, nullptr);
    // The results of the failed run are shown after the message when the call asked for any; a
    // display that fails has written and ended its own internal-error answer.
    if (tsl.m_bShowSASOutput || tsl.m_bShowSASLog)
        showOutputAndLog(0, 0);
    else
        putStatus(kStatusErrorDetected);
    endAnswer(1);
    tsl.m_bTaskAnswered = 1;
}

static void readReply(WaitState *w)
{
    int nRC = readRegionInt(tsl.m_pSharedMem, kTaskWordOffset);
    if (nRC == w->nTaskId) {
        w->bPending = 1; // not taken up yet
        return;
    }
    alertDebug("sendTaskToCalyx: we got ownership of the mutex and rc != nTaskID");
    tsl.m_nLastRC = nRC;
    tsl.m_nLastRCDetail = readRegionInt(tsl.m_pSharedMem, kTaskDetailWordOffset);
    setProgressCommand(showsProgress(w),
                       (nRC == kTaskRCDone || nRC == kTaskRCDoneWithStatus) ? kProgressCommandFinished
                                                                             : kProgressCommandFailed);
    if (nRC == kTaskRCDone) {
        w->bContinue = 0;
        return;
    }
    if (nRC < kTaskRCDoneWithStatus) {
        alertError("Unrecognized return code.");
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_internalError, "unrecognized return code from calyx", nullptr,
                   nullptr);
        if (w->nTaskId != eCalyxTaskID_import) {
            putStatus(kStatusFailed);
            endAnswer(1);
            tsl.m_bTaskAnswered = 1;
        }
        w->bError = 1;
        return;
    }
    w->bContinue = 0;
    tsl.m_bHaveSASStatusMsg = (unsigned)readTaskReplyText(tsl.m_pSharedMem, kTaskRegionSize, tsl.m_szSASStatusMsg,
                                                          sizeof tsl.m_szSASStatusMsg);
    if (nRC == kTaskRCDoneWithStatus) {
        if (stdlink != nullptr)
            WSClearError(stdlink);
        if (w->nTaskId == eCalyxTaskID_assignLibname && w->nFunctionId == eFunctionID_assignLibname) {
            putMessage(eFunctionID_assignLibname, eMessageCode_assignLibnameSucceeded, tsl.m_szLibname, nullptr,
                       nullptr);
            putStatus(kStatusSuccess);
            if (stdlink != nullptr)
                WSFlush(stdlink);
        } else if (w->nTaskId == eCalyxTaskID_checkIfDataSetExists) {
            tsl.m_bDataSetExists = 1;
        } else if (w->nTaskId == eCalyxTaskID_export) {
            answerExportCompleted(w->nFunctionId);
        }
        return;
    }
    switch (w->nTaskId) {
    case eCalyxTaskID_checkIfDataSetExists:
        tsl.m_bDataSetExists = 0; // does not exist: not an error
        return;
    case eCalyxTaskID_submit_checkSASBatchStatus:
    case eCalyxTaskID_submit_resetSASBatchStatus:
        // Only the special failure counts; the caller answers it.
        w->bError = nRC == kTaskRCBatchStatusFailed && tsl.m_nLastRCDetail == 0;
        return;
    case eCalyxTaskID_submit:
        answerSubmitFailure(nRC, tsl.m_nLastRCDetail);
        w->bError = 1;
        return;
    default:
        break;
    }
    abandonIncoming();
    if (tsl.m_bHaveSASStatusMsg)
        putMessage(eFunctionID_default, eMessageCode_SASReportedAnErrorWithStatus, tsl.m_szSASStatusMsg, nullptr,
                   nullptr);
    else
        putMessage(eFunctionID_default, eMessageCode_SASReportedAnError, nullptr, nullptr, nullptr);
    int bEmptyList = (w->nTaskId >= eCalyxTaskID_submit_proc_import_jmp
                      && w->nTaskId <= eCalyxTaskID_submit_data_step_before_import)
        || w->nTaskId == eCalyxTaskID_import
        || (w->nTaskId == eCalyxTaskID_submit_proc_datasets && w->nFunctionId == eFunctionID_import);
    if (bEmptyList) {
        if (stdlink != nullptr) {
            WSClearError(stdlink);
            WSPutFunction(stdlink, "List", 0);
        }
    } else {
        putStatus(kStatusFailed);
    }
    endAnswer(1);
    tsl.m_bTaskAnswered = 1;
    w->bError = 1;
}

// ---- The handshake ----

// 1 when the session this task waits on is gone: the sas.exe this program started has exited, or,
// in a joined session, the program that owned it has released the SAS-process mutex, which it does
// when it ends the session. A previous owner that died leaves the mutex abandoned; the session is
// then still treated as there and this program holds the mark from now on.
static int sessionHasEnded(void)
{
    if (tsl.m_hStartSASProcess != nullptr)
        return ownSASProcessHasEnded();
    if (!tsl.m_bSASSessionPreExists || tsl.m_hSASProcessMutex == nullptr || tsl.m_bOwnSASProcessMutex)
        return 0;
    DWORD dwWait = WaitForSingleObject(tsl.m_hSASProcessMutex, 0);
    if (dwWait == WAIT_ABANDONED) {
        tsl.m_bOwnSASProcessMutex = 1;
        return 0;
    }
    if (dwWait != WAIT_OBJECT_0)
        return 0;
    ReleaseMutex(tsl.m_hSASProcessMutex);
    tsl.m_bSASSessionPreExists = 0;
    return 1;
}

// Takes the task mutex at entry: two waits, each unsuccessful one followed by a sleep. 1 owned;
// 0 with the channel closed and the answer written.
static int takeMutexAtEntry(void)
{
    for (int nWait = 0; nWait < 2; nWait++) {
        DWORD dwWait = g_sessionSyscalls.pfnWaitForSingleObject(tsl.m_hMutex, kMutexWaitMs);
        DWORD dwError = GetLastError();
        if (dwWait == WAIT_OBJECT_0) {
            tsl.m_bOwnMutex = 1;
            return 1;
        }
        if (dwWait == WAIT_ABANDONED) {
            // The wait made this thread the owner: stopSharedMem releases it before closing.
            tsl.m_bOwnMutex = 1;
            alertWait("sendTaskToCalyx: Wait for Mutex returned: %s. GetLastError=%d", "WAIT_ABANDONED", (int)dwError);
            stopSharedMem();
            answerFailure(eMessageCode_commLinkBroken, 1);
            return 0;
        }
        if (dwWait == WAIT_FAILED)
            alertDebug("sendTaskToCalyx: got WAIT_FAILED while trying to get ownership of mutex");
        g_sessionSyscalls.pfnSleep(kEntryRetrySleepMs);
    }
    stopSharedMem();
    answerFailure(eMessageCode_commLinkBroken, 1);
    return 0;
}

// Releases the mutex this pass obtained; on failure closes the channel and answers.
static void releaseDuringWait(WaitState *w, DWORD dwPollMs)
{
    if (g_sessionSyscalls.pfnReleaseMutex(tsl.m_hMutex)) {
        tsl.m_bOwnMutex = 0;
        if (w->bPending && !w->bError)
            g_sessionSyscalls.pfnSleep(dwPollMs);
        return;
    }
    DWORD dwError = GetLastError();
    setProgressCommand(showsProgress(w), kProgressCommandFailed);
    alertErrorCode("sendTaskToCalyx: ReleaseMutex failed while task is still executing. GetLastError=%d", (int)dwError);
    stopSharedMem();
    if (!tsl.m_bTaskAnswered)
        answerFailure(eMessageCode_commLinkBroken, 1);
    w->bError = 1;
}

// The long-wait check. 0 when the wait ends here (answered, or cancelled).
static int longWaitCheck(WaitState *w, int bObtained, int bLastPending)
{
    if (w->nTaskId != eCalyxTaskID_verifyReady && !tsl.m_bSASIsRunning) {
        alertError("sendTaskToCalyx: SAS is not running before we attempt to wait for mutex.");
        if (bObtained && g_sessionSyscalls.pfnReleaseMutex(tsl.m_hMutex))
            tsl.m_bOwnMutex = 0;
        answerFailure(eMessageCode_unableToDetermineIfSASIsRunning, 1);
        w->bError = 1;
        return 0;
    }
    // Tasks without a progress window of their own still get one while the SAS side has not taken
    // them up, so that a task nobody serves can always be cancelled by the user.
    if (!w->bProgress && !tsl.m_bProgressWinStarted && !bLastPending)
        return 1;
    if (!tsl.m_bProgressWinStarted) {
        tsl.m_bProgressWinStarted = 1;
        showProgressWin(w->nTaskId);
        // The start of the window takes a while, in which the user may already have cancelled.
    }
    if (readRegionInt(tsl.m_pSharedMem, kTaskWordOffset) != kTaskRCCancelled)
        return 1;
    releaseProgressWin();
    w->bContinue = 0;
    w->bError = 1;
    if (w->nFunctionId != eFunctionID_exitSAS) {
        alertDebug("sendTaskToCalyx: user cancelled in progress win");
        answerFailure(eMessageCode_commLinkBroken, 0);
    }
    if (bObtained && g_sessionSyscalls.pfnReleaseMutex(tsl.m_hMutex))
        tsl.m_bOwnMutex = 0;
    return 0;
}

static unsigned sendTaskLocked(int nFunctionId, int nTaskId)
{
    const char *pszSymbol = getFunctionSymbol(nFunctionId);
    const char *pszTask = getTaskName(nTaskId);

    if (tsl.m_pSharedMem == nullptr) {
        answerFailure(eMessageCode_commLinkBroken, 1);
        return 0;
    }
    if (tsl.m_bOwnMutex) {
        alertFcnTask(1, "sendTaskToCalyx: Error: we already own the mutex!\r\nfcn=%s\r\ntask=%s", pszSymbol, pszTask);
        answerFailure(eMessageCode_commLinkBroken, 1);
        return 0;
    }
    if (!takeMutexAtEntry())
        return 0;

    writeRequest(nTaskId);

    alertDebug("sendTaskToCalyx: releasing mutex before calling calyx");
    if (!g_sessionSyscalls.pfnReleaseMutex(tsl.m_hMutex)) {
        alertErrorCode("sendTaskToCalyx: ReleaseMutex failed after copying szPathToSASProgramIn to shared memory. "
                       "GetLastError=%d",
                       (int)GetLastError());
        stopSharedMem();
        answerFailure(eMessageCode_commLinkBroken, 1);
        return 0;
    }
    tsl.m_bOwnMutex = 0;
    DWORD dwPollMs = kFirstPollMs;
    g_sessionSyscalls.pfnSleep(dwPollMs);
    DWORD dwStart = g_sessionSyscalls.pfnGetTickCount();

    WaitState w = {nFunctionId, nTaskId, 1, 1, 0, 0};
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
        DWORD dwWait = g_sessionSyscalls.pfnWaitForSingleObject(tsl.m_hMutex, kMutexWaitMs);
        DWORD dwError = GetLastError();
        w.bPending = 0;
        int bObtained = dwWait == WAIT_OBJECT_0;
        if (bObtained)
            tsl.m_bOwnMutex = 1;

        if ((DWORD)(g_sessionSyscalls.pfnGetTickCount() - dwStart) >= kLongWaitMs
            && !longWaitCheck(&w, bObtained, bLastPending))
            break;

        if (dwWait == WAIT_TIMEOUT) {
            g_sessionSyscalls.pfnSleep(dwPollMs);
        } else if (dwWait == WAIT_ABANDONED) {
            tsl.m_bOwnMutex = 1; // stopSharedMem releases it
            setProgressCommand(showsProgress(&w), kProgressCommandFailed);
            alertErrorCode("sendTaskToCalyx: Obtained ownership of abandoned Mutex while waiting for submit rc. "
                           "GetLastError=%d",
                           (int)dwError);
            stopSharedMem();
            answerFailure(eMessageCode_commLinkBroken, 1);
            w.bError = 1;
            break;
        } else if (dwWait == WAIT_OBJECT_0) {
            readReply(&w);
            if (w.bContinue)
                releaseDuringWait(&w, dwPollMs);
        } else {
            alertDebug("sendTaskToCalyx: got WAIT_FAILED");
            g_sessionSyscalls.pfnSleep(dwPollMs);
        }
        bLastPending = w.bPending;

        // The sas.exe this program started has ended without answering: no reply can come. The
        // terminate task counts as done, since ending is what it asked for.
        if (w.bContinue && !w.bError && sessionHasEnded()) {
            setProgressCommand(showsProgress(&w), kProgressCommandFailed);
            // A SAS that died holding the mutex has left it abandoned: that is the broken channel.
            DWORD dwProbe = g_sessionSyscalls.pfnWaitForSingleObject(tsl.m_hMutex, 0);
            if (dwProbe == WAIT_OBJECT_0)
                tsl.m_bOwnMutex = 1;
            if (dwProbe == WAIT_ABANDONED) {
                tsl.m_bOwnMutex = 1; // stopSharedMem releases it
                alertErrorCode("sendTaskToCalyx: Obtained ownership of abandoned Mutex while waiting for submit "
                               "rc. GetLastError=%d",
                               (int)GetLastError());
                stopSharedMem();
                answerFailure(eMessageCode_commLinkBroken, 1);
                w.bError = 1;
                break;
            }
            if (tsl.m_bOwnMutex && g_sessionSyscalls.pfnReleaseMutex(tsl.m_hMutex))
                tsl.m_bOwnMutex = 0;
            forgetEndedSASProcess();
            if (nTaskId == eCalyxTaskID_terminate) {
                w.bContinue = 0;
                break;
            }
            abandonIncoming();
            putMessage(eFunctionID_default, eMessageCode_unexpectedTerminationProcess, "SAS", nullptr, nullptr);
            putStatus(kStatusFailed);
            endAnswer(1);
            tsl.m_bTaskAnswered = 1;
            w.bError = 1;
        }
        if (dwPollMs < kMaxPollMs)
            dwPollMs = dwPollMs * 2 < kMaxPollMs ? dwPollMs * 2 : kMaxPollMs;
    }

    if (tsl.m_bOwnMutex) {
        alertFcnTask(0, "sendTaskToCalyx: releasing mutex before returning\r\nfcn=%s\r\ntask=%s", pszSymbol, pszTask);
        if (tsl.m_hMutex != nullptr)
            g_sessionSyscalls.pfnReleaseMutex(tsl.m_hMutex);
        tsl.m_bOwnMutex = 0;
    } else {
        alertFcnTask(0, "sendTaskToCalyx: returning\r\nfcn=%s\r\ntask=%s", pszSymbol, pszTask);
    }
    return w.bError ? 0 : 1;
}

unsigned sendTaskToCalyx(int nFunctionId, int nTaskId)
{
    tsl.m_nLastRC = 0;
    tsl.m_nLastRCDetail = 0;
    tsl.m_bProgressWinStarted = 0;
    tsl.m_bTaskAnswered = 0;
    acquireOperationLock();
    unsigned bOk = sendTaskLocked(nFunctionId, nTaskId);
    releaseOperationLock();
    return bOk;
}

unsigned sendTaskGuarded(int nFunctionId, int nTaskId, const char *pszCaughtAlert, int *pbAnswered)
{
    int nLockDepth = tsl.m_nOperationLockDepth;
    unsigned bOk = 0;
    if (pbAnswered)
        *pbAnswered = 0;
    try {
        bOk = sendTaskToCalyx(nFunctionId, nTaskId);
        if (pbAnswered)
            *pbAnswered = !bOk && tsl.m_bTaskAnswered;
    } catch (...) {
        alertError(pszCaughtAlert);
        bOk = 0;
        // The dispatch did not get to release its own hold on the lock.
        while (tsl.m_nOperationLockDepth > nLockDepth)
            releaseOperationLock();
    }
    return bOk;
}

