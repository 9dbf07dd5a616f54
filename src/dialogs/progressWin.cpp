// dialogs/progressWin.cpp -- the progress window: started without waiting, found again by its
// process, told the estimated time remaining, and asked whether the user cancelled.
//
// The window spans calls: m_dwShowProgressProcessID stays set after showProgressWin returns, so a
// second request while the window is up shows the same window again instead of starting another.
// The window closes itself when the command word of the dialog region becomes 3, 4 or 5.
#include "dialogs/dialogs.h"

#include <cstdio>

#include "dialogs/dialogData.h"
#include "core/LinkContext.h"
#include "win32/win32.h"
#include "messages/messages.h"
#include "protocol/taskRegion.h"

constexpr int kCommandLineSize = 2048;      // 2047 characters and the terminator

struct FindWindowSearch {
    DWORD dwProcessId;
    HWND hFound;
};

// The system makes top-level windows of its own in a program's process: the hidden input-method
// windows each thread with windows gets ("IME", "MSCTFIME UI"), the COM window of a thread that
// uses COM ("OleMainThreadWndClass"), the title shown under a minimised window where no shell shows
// a task bar ("#32772"). Under Wine they are unowned like the dialog and can come before it in the
// window order, and none can be told from a program's window by its style, so they are passed over
// by class: the window wanted is the program's own.
static bool isSystemHelperWindow(HWND hWnd)
{
    static const char *const kHelperClasses[] = {"IME", "MSCTFIME UI", "OleMainThreadWndClass", "#32772"};
    char szClass[32] = "";
    if (GetClassNameA(hWnd, szClass, sizeof szClass) <= 0)
        return false;
    for (const char *pszHelper : kHelperClasses)
        if (lstrcmpiA(szClass, pszHelper) == 0)
            return true;
    return false;
}

static BOOL CALLBACK visitTopLevelWindow(HWND hWnd, LPARAM lParam)
{
    auto *search = reinterpret_cast<FindWindowSearch *>(lParam);
    DWORD dwPid = 0;
    GetWindowThreadProcessId(hWnd, &dwPid);
    if (dwPid == search->dwProcessId && GetWindow(hWnd, GW_OWNER) == nullptr && !isSystemHelperWindow(hWnd)) {
        search->hFound = hWnd;
        return FALSE;
    }
    return TRUE;
}

HWND findProcessWindow(DWORD dwProcessId)
{
    if (dwProcessId == 0)
        return nullptr;
    FindWindowSearch search = {dwProcessId, nullptr};
    EnumWindows(visitTopLevelWindow, reinterpret_cast<LPARAM>(&search));
    return search.hFound;
}

// The window's program ends when its window closes, whether the user closed it or a command word
// did, so the end of the process tells that the window is gone. Under Wine a search of the
// top-level windows costs a server call or more per window (a quarter of a millisecond here), a
// wait with no timeout on the process one at most.
unsigned progressWinIsGone(void)
{
    if (tsl.m_hShowProgressProcess != nullptr) {
        DWORD dwWait = g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hShowProgressProcess, 0);
        if (dwWait == WAIT_TIMEOUT)
            return 0;
        if (dwWait == WAIT_OBJECT_0)
            return 1;
    }
    return findProcessWindow(tsl.m_dwShowProgressProcessID) == nullptr;
}

void releaseProgressWin(void)
{
    closeHandleSafely(&tsl.m_hShowProgressProcess);
    tsl.m_dwShowProgressProcessID = 0;
    tsl.m_hProgressWnd = nullptr;
}

// Shows the window again as it was: restored when minimised, maximised when maximised.
static void reshowProgressWindow(HWND hWnd)
{
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    int nShow = SW_SHOWNORMAL;
    if (GetWindowPlacement(hWnd, &wp)) {
        if (wp.showCmd == SW_SHOWMINIMIZED || IsIconic(hWnd))
            nShow = SW_RESTORE;
        else if (wp.showCmd == SW_SHOWMAXIMIZED)
            nShow = SW_SHOWMAXIMIZED;
    }
    ShowWindow(hWnd, nShow);
    SetForegroundWindow(hWnd);
}

// How long a window that was told to close is given to end before a new one starts.
constexpr DWORD kClosingWindowWaitMs = 3000;
// A new window is looked for every kWindowLookMs, kWindowLooks times (1 s, the longest a start
// ever waited) before the pass goes on without it; the call goes on at once when the window is
// there, and the wait between looks ends early when the program ends.
constexpr DWORD kWindowLookMs = 20;
constexpr int kWindowLooks = 50;

// Whether the command word tells the window to close (finished, failed, link program ending).
static bool commandClosesWindow(void)
{
    if (tsl.m_pDlgSharedMem == nullptr)
        return false;
    int nCommand = readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset);
    return nCommand == kProgressCommandFinished || nCommand == kProgressCommandFailed ||
           nCommand == kProgressCommandShutdown;
}

unsigned showProgressWin(int nTaskId)
{
    if (tsl.m_dwShowProgressProcessID != 0) {
        HWND hWnd = findProcessWindow(tsl.m_dwShowProgressProcessID);
        // A window of an earlier pass that was told to close but has not yet seen the word (it
        // polls) is on its way out: shown again it would close under the new pass, which would
        // take that for the user's cancel. It is let go first and a new window starts.
        if (hWnd != nullptr && commandClosesWindow()) {
            if (tsl.m_hShowProgressProcess != nullptr)
                g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hShowProgressProcess, kClosingWindowWaitMs);
            hWnd = nullptr;
        }
        if (hWnd != nullptr) {
            tsl.m_hProgressWnd = hWnd;
            alertDebug("tessel: showProgressWin: The Progress window is still up.");
            reshowProgressWindow(hWnd);
            return 1;
        }
    }
    // A window recorded earlier is gone: forget it before a new one starts.
    releaseProgressWin();

    if (startDlgSharedMem() != 0)
        return 0;
    writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset, kProgressStatusIdle);
    writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandStay);
    if (nTaskId == eCalyxTaskID_verifyReady || nTaskId == eCalyxTaskID_customWithMsg)
        writeRegionDouble(tsl.m_pDlgSharedMem, kDlgProgressValueOffset,
                          (g_win32Syscalls.pfnGetTickCount() - tsl.m_dwSASStartTick) / 1000.0);
    if (nTaskId == eCalyxTaskID_customWithMsg) { // needs a text no caller passes
        alertDebugAlways("showProgressWin: nTaskID==eCalyxTaskID_customWithMsg but szMsgToDisplay==NULL");
        return 0;
    }

    char szCmd[kCommandLineSize];
    int n = snprintf(szCmd, sizeof szCmd, "\"%s\" %d %d %d \"%s\"", tsl.m_szGUIExePath, 1, eDlgMode_progress,
                     nTaskId, tsl.m_szDlgFileMapName);
    const HelperProcess helper = {tsl.m_szGUIExePath, "tessel: showProgressWin: Unable to create process. LastError=%d",
                                  "ShowProgress"};
    HANDLE hProcess = nullptr;
    DWORD dwPid = 0;
    if (!startHelperProcess(&helper, szCmd, sizeof szCmd, n, &hProcess, &dwPid))
        return 0;
    tsl.m_dwShowProgressProcessID = dwPid;
    tsl.m_hShowProgressProcess = hProcess;

    // The reader takes a window it cannot find for one the user closed, so the pass begins only
    // once the window is up: its process is watched until the window shows or the process ends.
    HWND hWnd = nullptr;
    for (int nLook = 0;; nLook++) {
        int nState = dialogProgramState(tsl.m_hShowProgressProcess);
        if (nState == -1) { // the window that cannot be judged stays recorded
            alertError("tessel: showProgressWin: GetExitCodeProcess failed.");
            putMessage(eFunctionID_default, eMessageCode_unableToGetExitCodeForProcess, "ShowProgress", nullptr, nullptr);
            return 0;
        }
        if (nState == 0) {
            releaseProgressWin();
            alertError("tessel: showProgressWin: Process terminated unexpectedly.");
            putMessage(eFunctionID_default, eMessageCode_unexpectedTerminationProcess, "ShowProgress", nullptr, nullptr);
            return 0;
        }
        hWnd = findProcessWindow(tsl.m_dwShowProgressProcessID);
        if (hWnd != nullptr || nLook == kWindowLooks)
            break;
        g_win32Syscalls.pfnWaitForSingleObject(tsl.m_hShowProgressProcess, kWindowLookMs); // ends early at an exit
    }
    tsl.m_hProgressWnd = hWnd; // null when a running program made no window in time
    return 1;
}

unsigned isProgressCancelled(void)
{
    if (tsl.m_dwShowProgressProcessID == 0 || tsl.m_pDlgSharedMem == nullptr)
        return 0;
    if (readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset) != kProgressStatusCancelled)
        return 0;
    writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset, kProgressStatusIdle);
    return 1;
}

void postProgressEstimate(int nBlocks, int nRowsPerBlock, long long nTotalRows)
{
    if (tsl.m_pDlgSharedMem == nullptr || nTotalRows < 1 ||
        readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset) != kProgressStatusIdle)
        return;
    double dElapsed = (DWORD)(g_win32Syscalls.pfnGetTickCount() - tsl.m_dwProgressStartTick) / 1000.0;
    int nRowsDone = (int)((unsigned)nBlocks * (unsigned)nRowsPerBlock); // a 32-bit product
    double dRate = nRowsDone / dElapsed; // rows per second; the window copes with infinities
    writeRegionDouble(tsl.m_pDlgSharedMem, kDlgProgressValueOffset, (double)nTotalRows / dRate - dElapsed);
    MemoryBarrier(); // the value is in place before the word that says so
    writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset, kProgressStatusPosted);
}

void beginProgressPass(void)
{
    tsl.m_nProgressBlocks = 0;
    tsl.m_dwProgressStartTick = g_win32Syscalls.pfnGetTickCount();
}

void countProgressBlock(int nRowsPerBlock, long long nTotalRows)
{
    ++tsl.m_nProgressBlocks;
    postProgressEstimate(tsl.m_nProgressBlocks, nRowsPerBlock, nTotalRows);
}
