// tests/dialogs/progress_test.cpp -- the progress window with the scripted dialog program: shown
// once and found again, estimates posted and taken, closed by the command word, Cancel through the
// status word and the task word, and the launcher's failures.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "exitAtOnce.h"
#include "dialogs/dialogs.h"
#include "core/LinkContext.h"
#include "linktext.h"
#include "messages/messages.h"
#include "scriptedGui.h"
#include "win32/win32.h"
#include "channel/sharedMem.h"

namespace {

// Waits up to ms for the process to end; true when it did.
bool waitForExit(HANDLE hProcess, DWORD ms)
{
    return WaitForSingleObject(hProcess, ms) == WAIT_OBJECT_0;
}

// Polls up to ms for a word of the dialog region to take a value.
bool waitForWord(int offset, int value, DWORD ms)
{
    for (DWORD t = 0; t < ms; t += 50) {
        if (readRegionInt(tsl.m_pDlgSharedMem, offset) == value)
            return true;
        Sleep(50);
    }
    return false;
}

// Polls up to ms for the process's top-level window, for the windows a test finds itself.
HWND waitForWindow(DWORD dwPid, DWORD ms)
{
    for (DWORD t = 0; t < ms; t += 50) {
        if (HWND hWnd = findProcessWindow(dwPid))
            return hWnd;
        Sleep(50);
    }
    return nullptr;
}

// The wait on the progress window's process fails: the launcher cannot tell whether it runs.
DWORD WINAPI failingWindowWait(HANDLE hProcess, DWORD ms)
{
    if (hProcess == tsl.m_hShowProgressProcess) {
        SetLastError(ERROR_ACCESS_DENIED);
        return WAIT_FAILED;
    }
    return WaitForSingleObject(hProcess, ms);
}

class Progress : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%stesselGUI.exe", installDir().c_str());
        gui.answers({});
        gui.clearLog();
    }
    void TearDown() override
    {
        g_win32Syscalls = g_win32SyscallsReal;
        if (tsl.m_pDlgSharedMem != nullptr)
            writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandShutdown);
        if (tsl.m_hShowProgressProcess != nullptr)
            waitForExit(tsl.m_hShowProgressProcess, 5000);
        releaseProgressWin();
        stopDlgSharedMem();
        stopSharedMem();
    }
    ScriptedGui gui;
    AlertWatcher watcher;
};

} // namespace

TEST_F(Progress, SecondRequestReshowsTheWindowAndStartsNoProcess)
{
    ASSERT_EQ(showProgressWin(100), 1u);
    DWORD dwPid = tsl.m_dwShowProgressProcessID;
    ASSERT_NE(dwPid, 0u);
    HWND hWnd = waitForWindow(dwPid, 30000);
    ASSERT_NE(hWnd, nullptr) << "the window exists, hidden, in scripted mode";
    char szClass[16] = "";
    GetClassNameA(hWnd, szClass, sizeof szClass);
    EXPECT_STREQ(szClass, "#32770") << "the dialog, not a window the system made for it";
    EXPECT_EQ(GetWindow(hWnd, GW_OWNER), nullptr);
    EXPECT_EQ(findProcessWindow(0), nullptr);

    ShowWindow(hWnd, SW_MINIMIZE);
    EXPECT_EQ(showProgressWin(100), 1u);
    EXPECT_EQ(tsl.m_dwShowProgressProcessID, dwPid) << "no second process";
    char szFound[64] = "";
    GetClassNameA(tsl.m_hProgressWnd, szFound, sizeof szFound);
    EXPECT_EQ(tsl.m_hProgressWnd, hWnd) << "found a window of class " << szFound;
    EXPECT_FALSE(IsIconic(hWnd)) << "the minimised window is restored";
    EXPECT_TRUE(IsWindowVisible(hWnd));

    writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandFinished);
    ASSERT_TRUE(waitForExit(tsl.m_hShowProgressProcess, 30000));
    EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=100 => closed by command 3"})
        << "one progress window ran";
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(Progress, CommandWordsCloseTheWindow)
{
    for (int nCommand : {3, 4, 5}) {
        SCOPED_TRACE(nCommand);
        gui.clearLog();
        ASSERT_EQ(showProgressWin(300), 1u);
        HANDLE hProcess = tsl.m_hShowProgressProcess;
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset), -1);
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset), -1);

        // An estimate of the time remaining: the pass's first 1000 rows in 2 s, 10000 rows in
        // all: 18 s to go. Every pass starts its count again.
        beginProgressPass();
        EXPECT_EQ(tsl.m_nProgressBlocks, 0);
        tsl.m_dwProgressStartTick -= 2000;
        countProgressBlock(1000, 10000);
        EXPECT_EQ(tsl.m_nProgressBlocks, 1);
        EXPECT_NEAR(readRegionDouble(tsl.m_pDlgSharedMem, kDlgProgressValueOffset), 18.0, 0.2);
        EXPECT_TRUE(waitForWord(kDlgProgressStatusOffset, -1, 30000)) << "the window took the value";
        countProgressBlock(1000, 0); // no rows: counted, nothing posted
        EXPECT_EQ(tsl.m_nProgressBlocks, 2);
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset), -1);

        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, nCommand);
        EXPECT_TRUE(waitForExit(hProcess, 30000));
        EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=300 => closed by command " + std::to_string(nCommand)});
        releaseProgressWin();
    }
}

// A window told to close (finished, failed, ending) that has not yet seen the word is not shown
// again for the next pass: it would close under that pass, which would take it for the user's
// cancel. The next request lets it end and starts a window of its own, which stays.
TEST_F(Progress, WindowToldToCloseIsNotShownAgain)
{
    for (int nCommand : {3, 4, 5}) {
        SCOPED_TRACE(nCommand);
        gui.clearLog();
        ASSERT_EQ(showProgressWin(103), 1u);
        DWORD dwFirst = tsl.m_dwShowProgressProcessID;
        ASSERT_NE(waitForWindow(dwFirst, 30000), nullptr);
        HANDLE hFirst = OpenProcess(SYNCHRONIZE, FALSE, dwFirst);
        ASSERT_NE(hFirst, nullptr);

        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, nCommand);
        ASSERT_EQ(showProgressWin(103), 1u);
        EXPECT_TRUE(waitForExit(hFirst, 0)) << "the first window has ended before the second starts";
        CloseHandle(hFirst);
        EXPECT_NE(tsl.m_dwShowProgressProcessID, dwFirst) << "a window of its own";
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset), kProgressCommandStay);
        ASSERT_NE(waitForWindow(tsl.m_dwShowProgressProcessID, 30000), nullptr);
        EXPECT_FALSE(waitForExit(tsl.m_hShowProgressProcess, 1000)) << "the new window stays up";
        EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=103 => closed by command " + std::to_string(nCommand)});

        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandFinished);
        EXPECT_TRUE(waitForExit(tsl.m_hShowProgressProcess, 30000));
        releaseProgressWin();
    }
}

TEST_F(Progress, CancelSetsStatusAndTaskWords)
{
    ASSERT_EQ(startSharedMem(), 0u);
    writeRegionInt(tsl.m_pSharedMem, kTaskWordOffset, 100); // a task under way
    gui.answers({"100 cancel-after=1"});
    ASSERT_EQ(showProgressWin(100), 1u);
    EXPECT_EQ(isProgressCancelled(), 0u);
    ASSERT_TRUE(waitForExit(tsl.m_hShowProgressProcess, 30000));
    EXPECT_EQ(readRegionInt(tsl.m_pSharedMem, kTaskWordOffset), 0);
    EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset), 0);
    EXPECT_EQ(isProgressCancelled(), 1u);
    EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset), -1) << "seen and reset";
    EXPECT_EQ(isProgressCancelled(), 0u);
    EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=100 => cancel"});
    EXPECT_EQ(gui.consumed(), 1);
}

// The window is gone once its program has ended, however it was told: by the user's Cancel, by a
// command word, or killed. With no process handle, or a wait on it that fails, the window itself
// is looked for.
TEST_F(Progress, WindowIsGoneWhenItsProgramHasEnded)
{
    enum End { kStaysUp, kCancelled, kCommand, kKilled };
    struct Case {
        const char *name;
        End end;
        bool bDropHandle; // the handle is closed and forgotten before the question
        bool bWaitFails;  // the wait on the handle fails
        unsigned expected;
    } cases[] = {
        {"up", kStaysUp, false, false, 0},
        {"cancelled by the user", kCancelled, false, false, 1},
        {"closed by the command word", kCommand, false, false, 1},
        {"killed", kKilled, false, false, 1},
        {"up, no handle: the window is found", kStaysUp, true, false, 0},
        {"ended, no handle: no window is found", kCommand, true, false, 1},
        {"up, the wait fails: the window is found", kStaysUp, false, true, 0},
        {"ended, the wait fails: no window is found", kKilled, false, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.end == kCancelled)
            gui.answers({"100 cancel-after=1"});
        else
            gui.answers({});
        ASSERT_EQ(showProgressWin(301), 1u);
        DWORD dwPid = tsl.m_dwShowProgressProcessID;
        ASSERT_NE(waitForWindow(dwPid, 30000), nullptr);
        HANDLE hProcess = tsl.m_hShowProgressProcess;
        if (c.end == kCommand)
            writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandFinished);
        if (c.end == kKilled)
            TerminateProcess(hProcess, 1);
        if (c.end != kStaysUp) {
            ASSERT_TRUE(waitForExit(hProcess, 30000));
        }
        if (c.bDropHandle) {
            CloseHandle(tsl.m_hShowProgressProcess);
            tsl.m_hShowProgressProcess = nullptr;
        }
        if (c.bWaitFails)
            g_win32Syscalls.pfnWaitForSingleObject = failingWindowWait;
        EXPECT_EQ(progressWinIsGone(), c.expected);
        g_win32Syscalls = g_win32SyscallsReal;
        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandFinished);
        if (tsl.m_hShowProgressProcess != nullptr) {
            EXPECT_TRUE(waitForExit(tsl.m_hShowProgressProcess, 30000));
        } else {
            for (int t = 0; t < 30000 && findProcessWindow(dwPid) != nullptr; t += 50)
                Sleep(50);
        }
        releaseProgressWin();
        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandStay);
    }
}

TEST_F(Progress, TaskVerifyReadyShowsTimeSinceSASStarted)
{
    tsl.m_dwSASStartTick = GetTickCount() - 7000;
    gui.answers({"109 result=1"}); // not for a progress window: left for the next dialog
    ASSERT_EQ(showProgressWin(99), 1u);
    EXPECT_NEAR(readRegionDouble(tsl.m_pDlgSharedMem, kDlgProgressValueOffset), 7.0, 1.5);
    EXPECT_EQ(gui.consumed(), 0);
}

TEST_F(Progress, Failures)
{
    struct Case {
        const char *name;
        const char *exe;
        int taskId;
        std::vector<std::string> answers;
        std::string alert;
        std::string answer; // the answer the message opened, completed with $Failed
        bool bFailWait = false;  // the wait on the window's process fails; the window it cannot judge stays recorded
        bool bExit259 = false;   // the program (this test program) ends at once with the exit code 259
    } cases[] = {
        {"the window dies at once", "tesselGUI.exe", 100, {"100 exit"},
         "Tessel Error: tessel: showProgressWin: Process terminated unexpectedly.",
         "CompoundExpression[Message[MessageName[Tessel, \"unexpectedTerminationProcess\"], \"ShowProgress\"], $Failed]"},
        {"the program ends at once with the exit code 259", nullptr, 100, {},
         "Tessel Error: tessel: showProgressWin: Process terminated unexpectedly.",
         "CompoundExpression[Message[MessageName[Tessel, \"unexpectedTerminationProcess\"], \"ShowProgress\"], $Failed]",
         false, true},
        {"no dialog program", "none.exe", 100, {},
         "Tessel Error: tessel: showProgressWin: Unable to create process. LastError=2",
         "CompoundExpression[Message[MessageName[Tessel, \"unableToCreateProcess\"], \"ShowProgress\", 2], $Failed]"},
        {"task 600 is refused", "tesselGUI.exe", 600, {},
         "Tessel Debug: showProgressWin: nTaskID==eCalyxTaskID_customWithMsg but szMsgToDisplay==NULL", "$Failed"},
        {"the wait on the window's process fails", "tesselGUI.exe", 100, {},
         "Tessel Error: tessel: showProgressWin: GetExitCodeProcess failed.",
         "CompoundExpression[Message[MessageName[Tessel, \"unableToGetExitCodeForProcess\"], \"ShowProgress\"], $Failed]",
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.exe != nullptr)
            snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%s%s", installDir().c_str(), c.exe);
        else
            GetModuleFileNameA(nullptr, tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath);
        gui.answers(c.answers);
        if (c.bFailWait)
            g_win32Syscalls.pfnWaitForSingleObject = failingWindowWait;
        if (c.bExit259)
            SetEnvironmentVariableA(kExitCodeVariable, "259");
        LoopbackFixture lb;
        stdlink = lb.link;
        EXPECT_EQ(showProgressWin(c.taskId), 0u);
        g_win32Syscalls = g_win32SyscallsReal;
        SetEnvironmentVariableA(kExitCodeVariable, nullptr);
        if (c.bFailWait) {
            EXPECT_NE(tsl.m_hShowProgressProcess, nullptr);
            writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandFailed);
            EXPECT_TRUE(waitForExit(tsl.m_hShowProgressProcess, 30000));
            releaseProgressWin();
        }
        EXPECT_EQ(tsl.m_dwShowProgressProcessID, 0u);
        EXPECT_EQ(tsl.m_hShowProgressProcess, nullptr);
        putStatus(kStatusFailed);
        WSEndPacket(lb.link);
        EXPECT_EQ(readExpressionText(lb.link), c.answer);
        stdlink = nullptr;
        std::vector<SeenAlert> seen = watcher.take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption + ": " + seen[0].text, c.alert);
    }
}
