// session/sasSession.cpp -- starts, joins and ends the SAS session: tslStartSAS, tslExitSAS, the
// automatic start after installation and the quiet end at shut-down.
//
// A session is a sas.exe child process that runs a start-up program, which starts the task loop
// inside SAS; it counts as running once the loop has answered verifyReady (99). A session another
// link program started is found through the SAS-process mutex and used as it is: this program then
// neither starts nor ends SAS. In the automatic start no call is being answered (stdlink is null),
// so every answer written on the way is dropped and only the alerts reach the user.
#include "session/session.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dialogData.h"
#include "dialogs/dialogs.h"
#include "core/LinkContext.h"
#include "win32/win32.h"
#include "messages/messages.h"
#include "options/options.h"
#include "prefs/preferences.h"
#include "channel/sharedMem.h"
#include "files/files.h"
#include "wstp.h"

constexpr int kTesselWLLoadedMarker = 718271828; // what Tessel`checkIfTesselWLIsLoaded[] evaluates to (Tessel.wl)
constexpr int kSASTextSize = 1023;               // start-up program and command line: at most 1022 characters
constexpr DWORD kSettleMs = 1000;                // before an exit code tells whether SAS runs
constexpr DWORD kExitWaitMs = 5000;              // for a sas.exe that ends its task loop to exit by itself

// ---- Answers ----

static void clearLinkError(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
}

static void finishAnswer(const char *pszStatus)
{
    putStatus(pszStatus);
    if (stdlink != nullptr) {
        WSEndPacket(stdlink);
        WSFlush(stdlink);
    }
}


// ---- The process this program started ----

void forgetEndedSASProcess(void)
{
    closeHandleSafely(&tsl.m_hStartSASProcess);
    tsl.m_dwSASProcessID = 0;
    tsl.m_bSASIsRunning = 0;
    tsl.m_bSASSessionPreExists = 0;
    tsl.m_bErrorCheckMacroDefined = 0; // a new session defines the macros and resets SAS again
    tsl.m_bSASReset = 0;
    // The request the dead session took up and never answered would be the next task loop's first.
    clearTaskRegion();
    releaseSASProcessMutex();
}

void noticeSessionEndedByOwner(void)
{
    if (tsl.m_bSASIsRunning && tsl.m_hStartSASProcess == nullptr && tsl.m_bSASSessionPreExists
        && sasProcessOwnerState() == eSASOwner_ended)
        forgetEndedSASProcess();
}

// 1 when the session marked running has gone without a task noticing: the sas.exe this program
// started has exited, or the owner of the session it joined has let go of the SAS-process mutex.
static int sessionIsGone(void)
{
    if (tsl.m_hStartSASProcess != nullptr)
        return !processIsRunning(tsl.m_hStartSASProcess);
    return tsl.m_bSASSessionPreExists && sasProcessOwnerHasGone();
}

// A start that did not succeed leaves nothing behind: the sas.exe it started is ended, the task
// mutex it held let go, and the session mark (the SAS-process mutex) and the task objects are
// released and closed, so that no other link program takes the failed start for a running
// session and no task loop left over can serve a later one.
static void endFailedStart(void)
{
    if (tsl.m_hStartSASProcess != nullptr) {
        g_win32Syscalls.pfnTerminateProcess(tsl.m_hStartSASProcess, 0);
        g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hStartSASProcess, kExitWaitMs);
    }
    closeHandleSafely(&tsl.m_hStartSASProcess);
    tsl.m_dwSASProcessID = 0;
    tsl.m_bSASIsRunning = 0;
    tsl.m_bSASSessionPreExists = 0;
    clearTaskRegion();
    releaseTaskMutex();
    // Departs from keeping the task objects up once made: a failed start made no session that
    // could use them, and the next start makes them again.
    stopSharedMem();
    closeSASProcessMutex();
}

// ---- The package check ----

int checkThatTesselWLWasRead(void)
{
    if (tsl.m_bWLWasRead)
        return 1;
    WSNewPacket(stdlink);
    WSPutFunction(stdlink, "EvaluatePacket", 1);
    WSPutFunction(stdlink, "Tessel`checkIfTesselWLIsLoaded", 0);
    WSEndPacket(stdlink);
    WSFlush(stdlink);

    long nArgs = 0;
    if (!WSCheckFunction(stdlink, "ReturnPacket", &nArgs)) {
        WSClearError(stdlink);
        WSNewPacket(stdlink);
        alertError("checkThatTesselWLWasRead: WSCheckFunction for ReturnPacket failed.");
        putMessage(eFunctionID_default, eMessageCode_internalError,
                   "checkThatTesselWLWasRead: WSCheckFunction for ReturnPacket failed.", nullptr, nullptr);
        finishAnswer(kStatusFailed);
        return 0;
    }
    int nMarker = 0;
    if (WSGetInteger(stdlink, &nMarker) && nMarker == kTesselWLLoadedMarker) {
        WSNewPacket(stdlink); // the rest of the ReturnPacket
        tsl.m_bWLWasRead = 1;
        return 1;
    }
    WSClearError(stdlink);
    WSNewPacket(stdlink);
    putMessage(eFunctionID_default, eMessageCode_tesselWLNotLoaded, nullptr, nullptr, nullptr);
    finishAnswer(kStatusFailed);
    return 0;
}

// ---- Starting sas.exe ----

unsigned createSASProcess(const char *pszPath)
{
    unsigned bValue = 0;
    unsigned bShowSplash = getRegDWORDPref(ePrefID_showSplash, &bValue) ? bValue : 1;
    unsigned bShowStatusWindow = getRegDWORDPref(ePrefID_showStatusWindow, &bValue) ? bValue : 0;
    if (pszPath != tsl.m_szSASexePath)
        snprintf(tsl.m_szSASexePath, sizeof tsl.m_szSASexePath, "%s", pszPath);

    char szCmd[kSASTextSize];
    int n = snprintf(szCmd, sizeof szCmd, "\"%s\" -path (\"%s\") -print \"%s\" -log \"%s\" %s %s -sysin \"%s\"",
                     tsl.m_szSASexePath, tsl.m_szInstallDir, tsl.m_szDefaultLstPath, tsl.m_szDefaultLogPath,
                     bShowSplash ? "-SPLASH ON" : "-SPLASH OFF", bShowStatusWindow ? "" : "-ICON",
                     tsl.m_szStartupProgramPath);
    static const HelperProcess kSAS = {nullptr, "tessel: createSASProcess: Unable to create process. LastError=%d",
                                       "SAS"};
    HANDLE hProcess = nullptr;
    DWORD dwPid = 0;
    if (!startHelperProcess(&kSAS, szCmd, sizeof szCmd, n, &hProcess, &dwPid))
        return 0;
    tsl.m_dwSASProcessID = dwPid;
    tsl.m_hStartSASProcess = hProcess;

    g_win32Syscalls.pfnSleep(kSettleMs);
    // A wait on the handle tells whether SAS still runs; an exit code could be 259 (STILL_ACTIVE)
    // for a process that has ended.
    DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hStartSASProcess, 0);
    if (dwWait == WAIT_FAILED) {
        alertError("tessel: createSASProcess: unable to tell whether SAS runs.");
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_unableToGetExitCodeForProcess, "SAS", nullptr, nullptr);
        return 0;
    }
    if (dwWait != WAIT_TIMEOUT) {
        alertError("tessel: createSASProcess: Process terminated unexpectedly.");
        closeHandleSafely(&tsl.m_hStartSASProcess);
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_unexpectedTerminationProcess, "SAS", nullptr, nullptr);
        return 0;
    }
    return 1;
}

// Takes the task mutex before sas.exe starts (channel/sharedMem.h). 1 owned or held elsewhere
// (the start goes on); 0 answered (the channel is closed).
static int takeStartMutex(void)
{
    if (takeTaskMutexForStart())
        return 1;
    endFailedStart();
    answerMessage(eFunctionID_default, eMessageCode_commLinkBroken, nullptr, nullptr, kStatusFailed);
    return 0;
}

static void releaseStartMutex(void)
{
    releaseTaskMutex();
}

void startSASSession(const char *pszPath, int bAutomatic)
{
    if (bAutomatic) {
        tsl.m_nTimesCalledToAutoLaunchAfterInstall++;
        if (tsl.m_nTimesCalledToAutoLaunchAfterInstall > 1) {
            char szText[96];
            snprintf(szText, sizeof szText, "startSASSession starting: nTimesCalledToAutoLaunchAfterInstall=%d",
                     tsl.m_nTimesCalledToAutoLaunchAfterInstall);
            alertDebugAlways(szText);
        }
    }
    if (startSharedMem() != 0) {
        if (bAutomatic)
            showAlertDlg(eAlertKind_error, "Fatal error: unable to start shared memory.");
        else
            answerMessage(eFunctionID_startSAS, eMessageCode_unableToStartSharedMemory, nullptr, nullptr, kStatusFailed);
        return;
    }
    if (createSASProcessMutex() != 0) {
        if (bAutomatic)
            showAlertDlg(eAlertKind_error, "Fatal error: unable to create SASProcessMutex.");
        else
            answerMessage(eFunctionID_startSAS, eMessageCode_unableToCreateSASProcessMutex, nullptr, nullptr, kStatusFailed);
        return;
    }
    clearLinkError();
    alertDebug("startSASSession: checkForPreExistingSASProcess");
    checkForPreExistingSASProcess(&tsl.m_bSASSessionPreExists);
    if (tsl.m_bSASSessionPreExists) {
        tsl.m_bSASIsRunning = 1;
        if (tsl.m_bOwnMutex) {
            alertDebug("startSASSession: we already own the mutex. This is a no-no.");
            releaseStartMutex();
        }
    }
    if (tsl.m_bSASIsRunning) {
        if (bAutomatic)
            showAlertDlg(eAlertKind_note, "A SAS session is already running. The LinkObject returned by Install[ ] "
                                          "will use the pre-existing SAS session.");
        else
            answerMessage(eFunctionID_default, eMessageCode_SASIsAlreadyRunning, nullptr, nullptr, kStatusSASIsAlreadyRunning);
        return;
    }

    // The path of sas.exe: the one given (or stored, for the automatic start), else the user's choice.
    char szPath[kOptionPathSize];
    if (bAutomatic || pszPath != nullptr) {
        snprintf(szPath, sizeof szPath, "%s", pszPath != nullptr ? pszPath : "");
        if (!fileExists(szPath)) {
            showAlertDlg(eAlertKind_error, "The path to the SAS executable is invalid.");
            endFailedStart();
            answerMessage(eFunctionID_startSAS, eMessageCode_pathToSASexeIsInvalid, nullptr, nullptr, kStatusFailed);
            return;
        }
    } else {
        if (!showFileOpenDlg(eDlgMode_openSASexe)) {
            endFailedStart();
            abandonIncoming();
            finishAnswer(kStatusCancelled);
            return;
        }
        snprintf(szPath, sizeof szPath, "%s", tsl.m_szSASexePath);
    }

    deletePrinttoFiles(0);
    tsl.m_dwSASStartTick = g_win32Syscalls.pfnGetTickCount();
    if (!takeStartMutex())
        return;
    // Whatever an earlier session left in the region (a request it never answered, a cancelled
    // word) is gone before the new task loop first looks.
    clearTaskRegion();

    // Departs from the documented start-up program, whose four paths stand in double quotes: inside
    // double quotes SAS resolves & and % (a Documents folder named x&mtxname would give SAS the
    // mutex's name in its place), so each path goes as a single-quoted SAS literal, its own single
    // quotes doubled. The task loop takes each value as a SAS literal, quotes and all.
    char szDataFile[kPathBufferSize];
    char szLiterals[4][kSASTextSize];
    int n = snprintf(szDataFile, sizeof szDataFile, "%scalyx.dat", tsl.m_szInstallDir);
    int bQuoted = n >= 0 && n < (int)sizeof szDataFile
                  && quoteSASLiteral(szDataFile, szLiterals[0], sizeof szLiterals[0])
                  && quoteSASLiteral(tsl.m_szPrinttoLogPath, szLiterals[1], sizeof szLiterals[1])
                  && quoteSASLiteral(tsl.m_szPrinttoLstPath, szLiterals[2], sizeof szLiterals[2])
                  && quoteSASLiteral(tsl.m_szInstallDir, szLiterals[3], sizeof szLiterals[3]);
    char szProgram[kSASTextSize];
    n = bQuoted ? snprintf(szProgram, sizeof szProgram,
                           "%%let scldatpdef=%s;%%let mtxname=%s;%%let fmoname=%s;%%let prttolog=%s;"
                           "%%let prttolst=%s;%%let rc=0;%%let statusmsg = \" \";libname tslL10c %s;"
                           "proc display c=tslL10c.Tessel.looper.scl;run;%%put statusmsg= &statusmsg;%%put rc= &rc;",
                           szLiterals[0], tsl.m_szMutexName, tsl.m_szFileMapName, szLiterals[1], szLiterals[2],
                           szLiterals[3])
                : -1;
    if (n < 0 || n >= (int)sizeof szProgram) {
        // A cut program would name other files: the folders are too long for SAS's one-line program.
        alertError("startSASSession: the start-up program does not fit in 1022 characters.");
        endFailedStart();
        answerMessage(eFunctionID_startSAS, eMessageCode_unableToStartSASSession, nullptr, nullptr, kStatusFailed);
        return;
    }
    if (!saveSASProgramToTempFile(eFunctionID_startSAS, szProgram)) {
        endFailedStart();
        finishAnswer(kStatusFailed);
        return;
    }

    alertDebug("startSASSession: calling createSASProcess");
    if (!createSASProcess(szPath)) {
        endFailedStart(); // a sas.exe whose state could not be read may still run
        showAlertDlg(eAlertKind_error, "Unable to start SAS session.");
        putMessage(eFunctionID_startSAS, eMessageCode_unableToStartSASSession, nullptr, nullptr, nullptr);
        finishAnswer(kStatusFailed);
        return;
    }
    releaseStartMutex();
    TaskArgs args = {eCalyxTaskID_verifyReady, nullptr, nullptr, nullptr};
    TaskReply reply;
    unsigned bReady = sendTaskGuarded(eFunctionID_startSAS, &args, &reply, nullptr);
    if (bReady && reply.nRC > kTaskRCDoneWithStatus)
        bReady = 0;
    if (!bReady) {
        alertDebug("startSASSession: sas is not running");
        // Ended before the answer, so that the call's caller finds no sas.exe of it left.
        endFailedStart();
        clearLinkError();
        if (!answerTaskFailure(eFunctionID_startSAS, args.nTaskId, &reply, 0))
            answerMessage(eFunctionID_startSAS, eMessageCode_unableToStartSASSession, nullptr, nullptr, kStatusFailed);
        return;
    }
    tsl.m_bSASIsRunning = 1;
    clearLinkError();
    answerMessage(eFunctionID_startSAS, eMessageCode_startSessionSucceeded, nullptr, nullptr, kStatusSuccess);
}

void extStartSASSession(void)
{
    if (tsl.m_bStartSASSessionRunning) {
        showAlertDlg(eAlertKind_note, "extStartSASSession is already running.");
        abandonIncoming();
        finishAnswer(kStatusFailed); // the nested call gets an answer of its own
        return;
    }
    tsl.m_bStartSASSessionRunning = 1;
    clearLinkError();
    // A session whose SAS (or, joined, whose owner) has gone is no session to be already running:
    // it is forgotten and a new one starts. (Departs from answering SASIsAlreadyRunning whenever
    // the session is marked running: no task could ever clear that mark again.)
    if (tsl.m_bSASIsRunning && sessionIsGone())
        forgetEndedSASProcess();
    if (tsl.m_bSASIsRunning) {
        alertDebug("extStartSASSession SAS is already running...");
        answerMessage(eFunctionID_default, eMessageCode_SASIsAlreadyRunning, nullptr, nullptr, kStatusSASIsAlreadyRunning);
        tsl.m_bStartSASSessionRunning = 0;
        return;
    }
    resetStartSASOptions();
    if (!parseOptions(g_startSASOptions, g_nStartSASOptions, 0)) {
        alertError("Unable to parse TSLStartSAS options.");
        finishAnswer(kStatusFailed);
        tsl.m_bStartSASSessionRunning = 0;
        return;
    }
    if (!checkThatTesselWLWasRead()) {
        tsl.m_bStartSASSessionRunning = 0;
        return;
    }
    startSASSession(tsl.m_bSASexePathGiven ? tsl.m_szSASexePath : nullptr, 0);
    setPathToSASExeInRegistry(tsl.m_szSASexePath); // stored whatever the outcome
    tsl.m_bStartSASSessionRunning = 0;
}

// ---- Ending the session ----

int endSASSession(int bQuiet)
{
    clearLinkError();
    if (!tsl.m_bSASIsRunning) {
        if (!bQuiet)
            answerSASNotRunning(kStatusFailed);
        return 0;
    }
    if (tsl.m_hStartSASProcess == nullptr && tsl.m_bSASSessionPreExists && sasProcessOwnerHasGone()) {
        // The owner of the joined session has ended it or died: nothing is left to end here.
        // Departs from answering a joined session with unableToGetExitCodeForProcess, which
        // stays the answer while the owner is there.
        forgetEndedSASProcess();
        if (!bQuiet)
            answerMessage(eFunctionID_exitSAS, eMessageCode_endSessionSucceeded, nullptr, nullptr, kStatusSuccess);
        return 1;
    }
    g_win32Syscalls.pfnSleep(kSettleMs);
    // A wait on the handle: WAIT_TIMEOUT while SAS runs, WAIT_OBJECT_0 once it has ended.
    DWORD dwWait = tsl.m_hStartSASProcess != nullptr ? g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hStartSASProcess, 0)
                                                      : WAIT_FAILED;
    int bHaveExit = dwWait == WAIT_TIMEOUT || dwWait == WAIT_OBJECT_0;
    if (!bHaveExit && !bQuiet) {
        // A session that belongs to another link program has no process handle here: it is left alone.
        answerMessage(eFunctionID_default, eMessageCode_unableToGetExitCodeForProcess, "SAS", nullptr, kStatusFailed);
        return 0;
    }
    unsigned bOk = 1;
    int bCancelled = 0;
    if (dwWait == WAIT_TIMEOUT) {
        // The terminate task waits for another program's operation like any task. A user who
        // cancels that wait keeps the session: nothing has been sent. At shut-down there is no
        // call to keep it for, and SAS is ended by force.
        if (acquireOperationLock() == eOperation_cancelled) {
            releaseOperationLock();
            if (!bQuiet) {
                answerMessage(eFunctionID_default, eMessageCode_userCancelledProcess, "tslExitSAS", nullptr,
                              kStatusCancelled);
                return 0;
            }
            bOk = 0;
            bCancelled = 1;
        }
    }
    if (dwWait == WAIT_TIMEOUT && !bCancelled) {
        TaskArgs args = {eCalyxTaskID_terminate, nullptr, nullptr, nullptr};
        TaskReply reply;
        bOk = sendTaskGuarded(eFunctionID_exitSAS, &args, &reply, nullptr);
        if (!bOk && reply.nOutcome == eTaskOutcome_ended) {
            bOk = 1; // SAS ended without replying: ending is what terminate asked for
        } else if (bOk && reply.nRC > kTaskRCDoneWithStatus) {
            bOk = 0;
            answerTaskFailure(eFunctionID_exitSAS, args.nTaskId, &reply, 0);
        } else if (!bOk) {
            bCancelled = !answerTaskFailure(eFunctionID_exitSAS, args.nTaskId, &reply, 0); // the user cancelled the wait
        }
        releaseOperationLock();
    }
    deletePrinttoFiles(bQuiet);
    if (tsl.m_hStartSASProcess != nullptr) {
        // A task loop that answered terminate ends SAS by itself: its last log lines are let be
        // written before the process is terminated in any case.
        if (bOk && !bCancelled)
            g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hStartSASProcess, kExitWaitMs);
        g_win32Syscalls.pfnTerminateProcess(tsl.m_hStartSASProcess, 0);
        g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hStartSASProcess, kExitWaitMs);
    }
    alertDebug("endSASSession: setting m_hStartSASProcess to NULL");
    // The region of a session this program owned keeps nothing for the next one (terminate's
    // reply, or a request a cancelled wait left); a joined session's owner goes on using it.
    if (tsl.m_hStartSASProcess != nullptr)
        clearTaskRegion();
    closeHandleSafely(&tsl.m_hStartSASProcess);
    tsl.m_dwSASProcessID = 0;
    tsl.m_bSASIsRunning = 0;
    if (!tsl.m_bSASProcessMutexDestroyed)
        alertDebug("releaseSASProcessMutex starting...");
    releaseSASProcessMutex();
    if (bQuiet)
        return (int)bOk;
    clearLinkError();
    if (bOk) {
        answerMessage(eFunctionID_exitSAS, eMessageCode_endSessionSucceeded, nullptr, nullptr, kStatusSuccess);
    } else if (bCancelled) {
        // Cancelled while SAS handled terminate: the process has been terminated all the same, so
        // the session is over, which is what the call asked for.
        answerMessage(eFunctionID_exitSAS, eMessageCode_forcedSASProcessToTerminate, nullptr, nullptr, kStatusSuccess);
    }
    return (int)bOk;
}
