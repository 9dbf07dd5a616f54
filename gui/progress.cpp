// gui/progress.cpp -- the progress window (mode 100): elapsed time or time remaining, and Cancel.
//
// The window shares the first 16 bytes of the dialog region with the link program, without a lock:
// it closes when the command word becomes 3, 4 or 5; it takes the double at offset 8 when the
// status word says 100 and sets the word back to -1; Cancel sets the status word, and (unless the
// program waits for another's operation) the task word of the task region, to 0, and closes the
// window. The window is an unowned top-level window, so that the link program can find it by its
// process; in scripted mode it exists but stays hidden, and Cancel is pressed on the script's
// timing.
#include "gui.h"

#include <cmath>
#include <cstdio>

#include "resource.h"
#include "taskRegion.h"

constexpr UINT_PTR kProgressTimer = 1;
constexpr UINT kProgressPollMs = 200;

enum eProgressEnd {
    eProgressEnd_none = 0,
    eProgressEnd_command = 1,  // the link program closed it
    eProgressEnd_cancel = 2,   // the user (or the script) cancelled
};

struct ProgressState {
    int bScripted;
    double dCancelAfter;  // scripted: seconds until Cancel is pressed; negative = never
    DWORD dwStartTick;    // when the window started
    double dBaseSeconds;  // task 99: seconds since SAS was started, at the window's start
    int bHaveEstimate;    // an estimate has been posted
    double dEstimate;     // the last estimate, seconds remaining when posted
    DWORD dwEstimateTick; // when it was posted
    int nEnd;             // eProgressEnd
    int nCommand;         // the command word that closed the window
};

static ProgressState s_progress;

static const char *taskText(int nTaskId)
{
    switch (nTaskId) {
    case 99: return "Waiting for SAS to start...";
    case 100: case 102: return "SAS is running the program...";
    case 103: case 104: return "SAS is reading the user formats...";
    case 110: return "SAS is listing the library...";
    case 200: return "SAS is assigning the library...";
    case 300: case 301: return "Importing the data set...";
    case 400: case 401: return "Exporting the data set...";
    case eCalyxTaskID_waitForOperation: return "Waiting for another program's work with SAS to end...";
    default: return "SAS is working...";
    }
}

static void formatSeconds(char *pszDst, size_t cbDst, const char *pszWhat, double dSeconds)
{
    long n = (long)(dSeconds + 0.5);
    snprintf(pszDst, cbDst, "%s %ld:%02ld", pszWhat, n / 60, n % 60);
}

static void showTime(HWND hDlg)
{
    char szText[128];
    double dNow = (GetTickCount() - s_progress.dwStartTick) / 1000.0;
    if (s_progress.bHaveEstimate) {
        double dLeft = s_progress.dEstimate - (GetTickCount() - s_progress.dwEstimateTick) / 1000.0;
        if (!std::isfinite(s_progress.dEstimate) || s_progress.dEstimate < 0)
            snprintf(szText, sizeof szText, "Estimating the time remaining...");
        else
            formatSeconds(szText, sizeof szText, "Estimated time remaining:", dLeft > 0 ? dLeft : 0);
    } else {
        formatSeconds(szText, sizeof szText, "Elapsed time:", s_progress.dBaseSeconds + dNow);
    }
    SetDlgItemTextA(hDlg, IDC_PROGRESS_TIME, szText);
}

// Cancel: the status word for the data passes and the wait for another program's operation, the
// task word for the task channel. A program that waits for another's operation has no task of its
// own under way: the task word is the other's, and stays as it is (departs from the documented
// Cancel, which always writes the task word, because that would cancel the other program's task).
static void cancelTask(void)
{
    writeRegionInt(g_gui.pRegion, kDlgProgressStatusOffset, kProgressStatusCancelled);
    if (g_gui.nTaskId == eCalyxTaskID_waitForOperation)
        return;
    HANDLE hTask = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kTaskFileMapName);
    if (hTask != nullptr) {
        BYTE *pTask = static_cast<BYTE *>(MapViewOfFile(hTask, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize));
        if (pTask != nullptr) {
            writeRegionInt(pTask, kTaskWordOffset, 0);
            UnmapViewOfFile(pTask);
        }
        CloseHandle(hTask);
    }
}

static void pollRegion(HWND hDlg)
{
    int nCommand = readRegionInt(g_gui.pRegion, kDlgProgressCommandOffset);
    if (nCommand == kProgressCommandFinished || nCommand == kProgressCommandFailed ||
        nCommand == kProgressCommandShutdown) {
        s_progress.nEnd = eProgressEnd_command;
        s_progress.nCommand = nCommand;
        if (s_progress.bScripted)
            logScriptedProgressEnd();
        DestroyWindow(hDlg);
        return;
    }
    if (readRegionInt(g_gui.pRegion, kDlgProgressStatusOffset) == kProgressStatusPosted) {
        s_progress.dEstimate = readRegionDouble(g_gui.pRegion, kDlgProgressValueOffset);
        s_progress.dwEstimateTick = GetTickCount();
        s_progress.bHaveEstimate = 1;
        writeRegionInt(g_gui.pRegion, kDlgProgressStatusOffset, kProgressStatusIdle);
    }
    if (s_progress.bScripted && s_progress.dCancelAfter >= 0 &&
        (GetTickCount() - s_progress.dwStartTick) / 1000.0 >= s_progress.dCancelAfter) {
        PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        s_progress.dCancelAfter = -1;
    }
    showTime(hDlg);
}

static INT_PTR CALLBACK ProgressDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        char szTitle[128];
        snprintf(szTitle, sizeof szTitle, "%s", taskText(g_gui.nTaskId));
        SetDlgItemTextA(hDlg, IDC_PROGRESS_TASK, szTitle);
        SetTimer(hDlg, kProgressTimer, kProgressPollMs, nullptr);
        showTime(hDlg);
        return TRUE;
    }
    case WM_TIMER: {
        if (wParam == kProgressTimer)
            pollRegion(hDlg);
        return TRUE;
    }
    case WM_COMMAND: {
        if (LOWORD(wParam) == IDCANCEL && s_progress.nEnd == eProgressEnd_none) {
            s_progress.nEnd = eProgressEnd_cancel;
            if (s_progress.bScripted)
                logScriptedProgressEnd();
            cancelTask();
            DestroyWindow(hDlg);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE: {
        // Closing the window is the user's way of saying Cancel as well.
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return TRUE;
    }
    case WM_DESTROY: {
        KillTimer(hDlg, kProgressTimer);
        PostQuitMessage(0);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

int runProgressWindow(int bScripted, double dCancelAfter)
{
    s_progress = ProgressState();
    s_progress.bScripted = bScripted;
    s_progress.dCancelAfter = dCancelAfter;
    s_progress.dwStartTick = GetTickCount();
    if (g_gui.nTaskId == 99) {
        double d = readRegionDouble(g_gui.pRegion, kDlgProgressValueOffset);
        s_progress.dBaseSeconds = std::isfinite(d) && d > 0 ? d : 0;
    }
    HWND hDlg = CreateDialogParamA(g_gui.hInstance, MAKEINTRESOURCEA(IDD_PROGRESS), nullptr, ProgressDlgProc, 0);
    if (hDlg == nullptr)
        return 2;
    if (!bScripted) {
        ShowWindow(hDlg, SW_SHOWNORMAL);
        SetForegroundWindow(hDlg);
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(hDlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return 0;
}

// How the last progress window ended, for the scripted log: "command 3", "cancel" or "".
void describeProgressEnd(char *pszDst, size_t cbDst)
{
    if (s_progress.nEnd == eProgressEnd_command)
        snprintf(pszDst, cbDst, "closed by command %d", s_progress.nCommand);
    else if (s_progress.nEnd == eProgressEnd_cancel)
        snprintf(pszDst, cbDst, "cancel");
    else
        snprintf(pszDst, cbDst, "closed");
}
