// tests/channel/taskChannel_test.cpp -- the task channel's failure table and reply record, the
// answers a function gives to a task without a usable reply (session/tasks.cpp), and the bounded
// wait for the operation lock, with the task mutex's waits, releases, sleeps and clock faked
// through g_win32Syscalls, so that no case waits out real seconds.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "win32/win32.h"
#include "linktext.h"
#include "messages/messages.h"
#include "session/session.h"
#include "channel/sharedMem.h"
#include "dialogs/dialogs.h"
#include "endProgressWindow.h"
#include "scriptedGui.h"
#include "syscallTable.h"
#include "wstp.h"

namespace {

// One scripted outcome of a wait on the task mutex; a positive reply code is written into the task
// region as the SAS side would before the wait returns.
struct WaitStep {
    DWORD dwResult;
    int nReplyRC;
    int nDetail;
    const char *pszText;
};

std::vector<WaitStep> g_waits;
size_t g_nWait;
int g_nReleaseToFail; // the nth release (1-based) fails; 0: none
int g_nReleases;
DWORD g_dwTick;
DWORD g_dwTickStep;
int g_bProcessEnded;
int g_bOperationLockBusy; // another program holds the operation lock and never lets it go
int g_bFreeOnWindow;      // ... until this program's progress window is up
int g_bRealSlices;        // a wait for it takes its real time

DWORD WINAPI fakeWait(HANDLE h, DWORD ms)
{
    if (h == tsl.m_hStartSASProcess && h != nullptr)
        return g_bProcessEnded ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    if (h == tsl.m_hOperationMutex && h != nullptr && g_bFreeOnWindow && tsl.m_hProgressWnd != nullptr)
        g_bOperationLockBusy = 0;
    if (h == tsl.m_hOperationMutex && h != nullptr && g_bOperationLockBusy) {
        if (g_bFreeOnWindow || g_bRealSlices)
            Sleep(ms); // the slice passes in real time, for a progress window that takes real time
        return WAIT_TIMEOUT;
    }
    if (h != tsl.m_hMutex)
        return WaitForSingleObject(h, ms);
    const WaitStep &s = g_waits[g_nWait < g_waits.size() ? g_nWait : g_waits.size() - 1];
    g_nWait++;
    if (s.nReplyRC != 0)
        writeTaskReply(tsl.m_pSharedMem, kTaskRegionSize, s.nReplyRC, s.nDetail, s.pszText,
                       s.pszText != nullptr ? strlen(s.pszText) : 0);
    SetLastError(0);
    return s.dwResult;
}

BOOL WINAPI fakeRelease(HANDLE h)
{
    if (h != tsl.m_hMutex)
        return ReleaseMutex(h);
    if (++g_nReleases == g_nReleaseToFail) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

void WINAPI fakeSleep(DWORD) {}

DWORD WINAPI fakeTick(void)
{
    g_dwTick += g_dwTickStep;
    return g_dwTick;
}

struct Row {
    const char *pszName;
    int nFunctionId;
    int nTaskId;
    std::vector<WaitStep> waits;
    int nReleaseToFail;
    DWORD dwTickStep;   // per clock reading; 5000 reaches the long-wait check on the first pass
    int bNoRegion;
    int bOwnAtEntry;
    int bSASRunning;
    int bProcessEnded;
    unsigned nExpectReturn;
    const char *pszAnswer; // whole answer; "Sentinel" when nothing may be written
    const char *pszAlert;  // the one alert; null when none
    int bChannelClosed;
    int nExpectOutcome = eTaskOutcome_reply;
    int nExpectRC = 0;
    int bAnswerReply = 0;  // the reply's code is a failure the caller leaves to answerTaskFailure
};

const WaitStep kGot = {WAIT_OBJECT_0, 0, 0, nullptr};

class TaskChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(startSharedMem(), 0u);
        g_win32Syscalls.pfnWaitForSingleObject = fakeWait;
        g_win32Syscalls.pfnReleaseMutex = fakeRelease;
        g_win32Syscalls.pfnSleep = fakeSleep;
        g_win32Syscalls.pfnGetTickCount = fakeTick;
    }
    void TearDown() override
    {
        stopSharedMem();
        tsl.m_hStartSASProcess = nullptr;
        tsl.m_bSASIsRunning = 0;
    }
    SyscallTableGuard<Win32Syscalls> m_guard{g_win32Syscalls};
};

// Runs the task as a worker would, in a call whose answer goes to a loopback link: the send, then
// the common failure answer where the send failed or the row says the reply is a failure. The
// answer text, or "Sentinel" when none was written.
std::string runTask(const Row &r, unsigned *pnReturn, TaskReply *pReply)
{
    g_waits = r.waits;
    g_nWait = 0;
    g_nReleaseToFail = r.nReleaseToFail;
    g_nReleases = 0;
    g_dwTick = 0;
    g_dwTickStep = r.dwTickStep != 0 ? r.dwTickStep : 1;
    g_bProcessEnded = r.bProcessEnded;
    tsl.m_bSASIsRunning = (unsigned)r.bSASRunning;
    tsl.m_bOwnMutex = (unsigned)r.bOwnAtEntry;
    tsl.m_hStartSASProcess = r.bProcessEnded ? GetCurrentProcess() : nullptr;
    snprintf(tsl.m_szLibname, sizeof tsl.m_szLibname, "%s", "mylib");
    static const char kProgram[] = "C:\\p.sas";
    TaskArgs args = {r.nTaskId, kProgram, nullptr, nullptr};
    BYTE *pSaved = tsl.m_pSharedMem;
    if (r.bNoRegion)
        tsl.m_pSharedMem = nullptr;

    LoopbackFixture lb;
    stdlink = lb.link;
    putExpressionText(lb.link, "{}");
    int n = 0;
    WSTestHead(lb.link, "List", &n);
    *pnReturn = sendTaskGuarded(r.nFunctionId, &args, pReply, nullptr);
    if (!*pnReturn || r.bAnswerReply)
        answerTaskFailure(r.nFunctionId, r.nTaskId, pReply, 0);
    WSPutSymbol(lb.link, "Sentinel");
    WSEndPacket(lb.link);
    WSNewPacket(lb.link);
    std::string answer = readExpressionText(lb.link);
    stdlink = nullptr;
    if (r.bNoRegion)
        tsl.m_pSharedMem = pSaved;
    tsl.m_bOwnMutex = 0;
    return answer;
}

TEST_F(TaskChannel, FailureTableAndRepliesByTask)
{
    const std::string kBroken = "CompoundExpression[Message[MessageName[Tessel, \"commLinkBroken\"]], $Failed]";
    const WaitStep pending = {WAIT_OBJECT_0, 0, 0, nullptr};
    const std::string kLong(300, 's');
    const Row rows[] = {
        {"no task region", 5, 100, {kGot}, 0, 0, 1, 0, 1, 0, 0, kBroken.c_str(), nullptr, 0, eTaskOutcome_broken}, // region put back by the test
        {"mutex owned at entry", 5, 100, {kGot}, 0, 0, 0, 1, 1, 0, 0, kBroken.c_str(),
         "sendTaskToCalyx: Error: we already own the mutex!\r\nfcn=TSLSubmit\r\ntask=submit", 0, eTaskOutcome_broken},
        {"abandoned at entry", 5, 100, {{WAIT_ABANDONED, 0, 0, nullptr}}, 0, 0, 0, 0, 1, 0, 0, kBroken.c_str(),
         "sendTaskToCalyx: Wait for Mutex returned: WAIT_ABANDONED. GetLastError=0", 1, eTaskOutcome_broken},
        {"not obtained in two waits", 5, 100, {{WAIT_TIMEOUT, 0, 0, nullptr}}, 0, 0, 0, 0, 1, 0, 0, kBroken.c_str(),
         nullptr, 1, eTaskOutcome_broken},
        {"release after writing fails", 5, 100, {kGot}, 1, 0, 0, 0, 1, 0, 0, kBroken.c_str(),
         "sendTaskToCalyx: ReleaseMutex failed after copying szPathToSASProgramIn to shared memory. "
         "GetLastError=288",
         1, eTaskOutcome_broken},
        {"SAS not marked running after the long wait", 5, 100, {kGot, pending}, 0, 5000, 0, 0, 0, 0, 0,
         "CompoundExpression[Message[MessageName[Tessel, \"unableToDetermineIfSASIsRunning\"]], $Failed]",
         "sendTaskToCalyx: SAS is not running before we attempt to wait for mutex.", 0, eTaskOutcome_notRunning},
        {"abandoned while waiting", 5, 100, {kGot, {WAIT_ABANDONED, 0, 0, nullptr}}, 0, 0, 0, 0, 1, 0, 0,
         kBroken.c_str(),
         "sendTaskToCalyx: Obtained ownership of abandoned Mutex while waiting for submit rc. GetLastError=0", 1,
         eTaskOutcome_broken},
        {"release while the task runs fails", 5, 100, {kGot, pending}, 2, 0, 0, 0, 1, 0, 0, kBroken.c_str(),
         "sendTaskToCalyx: ReleaseMutex failed while task is still executing. GetLastError=288", 1,
         eTaskOutcome_broken},
        {"unrecognised return code 5", 5, 100, {kGot, pending, {WAIT_OBJECT_0, 5, 0, nullptr}}, 0, 0, 0, 0, 1, 0, 0,
         "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"unrecognized return code from "
         "calyx\"], $Failed]",
         "Unrecognized return code.", 0, eTaskOutcome_unrecognized, 5},
        {"999 is a reply", 5, 100, {kGot, pending, pending, {WAIT_OBJECT_0, 999, 0, nullptr}}, 0, 0, 0, 0, 1, 0, 1,
         "Sentinel", nullptr, 0, eTaskOutcome_reply, 999},
        {"1047 with detail 8 is a reply", 5, 100, {kGot, {WAIT_OBJECT_0, 1047, 8, nullptr}}, 0, 0, 0, 0, 1, 0, 1,
         "Sentinel", nullptr, 0, eTaskOutcome_reply, 1047},
        {"1004 is a reply", 5, 107, {kGot, {WAIT_OBJECT_0, 1004, 0, nullptr}}, 0, 0, 0, 0, 1, 0, 1, "Sentinel",
         nullptr, 0, eTaskOutcome_reply, 1004},
        {"a failure code with a status text", 9, 200, {kGot, {WAIT_OBJECT_0, 1001, 0, "no such folder"}}, 0, 0, 0, 0, 1,
         0, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"SASReportedAnErrorWithStatus\"], \"no such folder\"], "
         "$Failed]",
         nullptr, 0, eTaskOutcome_reply, 1001, 1},
        {"a failure code without one", 9, 200, {kGot, {WAIT_OBJECT_0, 1001, 0, nullptr}}, 0, 0, 0, 0, 1, 0, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"SASReportedAnError\"]], $Failed]", nullptr, 0,
         eTaskOutcome_reply, 1001, 1},
        {"the SAS process ended without answering", 5, 108, {kGot, pending}, 0, 0, 0, 0, 1, 1, 0,
         "CompoundExpression[Message[MessageName[Tessel, \"unexpectedTerminationProcess\"], \"SAS\"], $Failed]",
         nullptr, 0, eTaskOutcome_ended},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.pszName);
        AlertWatcher watcher;
        unsigned nReturn = 99;
        TaskReply reply;
        std::string answer = runTask(r, &nReturn, &reply);
        EXPECT_EQ(nReturn, r.nExpectReturn);
        EXPECT_EQ(reply.nOutcome, r.nExpectOutcome);
        EXPECT_EQ(reply.nRC, r.nExpectRC);
        EXPECT_EQ(answer, r.pszAnswer);
        std::vector<std::string> alerts = watcher.takeTexts();
        if (r.pszAlert == nullptr)
            EXPECT_TRUE(alerts.empty()) << (alerts.empty() ? "" : alerts[0]);
        else
            EXPECT_EQ(alerts, std::vector<std::string>{r.pszAlert});
        EXPECT_EQ(tsl.m_pSharedMem == nullptr, r.bChannelClosed != 0);
        EXPECT_EQ(tsl.m_bOwnMutex, 0u);
        if (r.nExpectOutcome == eTaskOutcome_ended) {
            EXPECT_EQ(tsl.m_hStartSASProcess, nullptr); // forgotten, so that a new session can start
            EXPECT_EQ(tsl.m_bSASIsRunning, 0u);
        }
        if (tsl.m_pSharedMem == nullptr) {
            ASSERT_EQ(startSharedMem(), 0u);
        }
    }
}

TEST_F(TaskChannel, StatusTextAndDetailOfTheReply)
{
    std::string text(300, 't');
    Row r = {"1000 with a long text", 5, 109, {kGot, {WAIT_OBJECT_0, 1000, 42, nullptr}}, 0, 0, 0, 0, 1, 0, 1,
             "Sentinel", nullptr, 0};
    r.waits[1].pszText = text.c_str();
    unsigned nReturn = 0;
    TaskReply reply;
    EXPECT_EQ(runTask(r, &nReturn, &reply), "Sentinel");
    EXPECT_EQ(nReturn, 1u);
    EXPECT_EQ(reply.nRC, 1000);
    EXPECT_EQ(reply.nDetail, 42);
    EXPECT_EQ(reply.bHaveStatus, 1u);
    EXPECT_EQ(std::string(reply.szStatus), std::string(255, 't'));

    // After the channel has been closed every task answers at once, without a wait.
    stopSharedMem();
    Row closed = {"closed", 5, 108, {kGot}, 0, 0, 0, 0, 1, 0, 0, "", nullptr, 1};
    g_nWait = 0;
    std::string answer = runTask(closed, &nReturn, &reply);
    EXPECT_EQ(answer, "CompoundExpression[Message[MessageName[Tessel, \"commLinkBroken\"]], $Failed]");
    EXPECT_EQ(g_nWait, 0u);
    ASSERT_EQ(startSharedMem(), 0u);
}

// A program that holds the operation lock and never lets it go does not freeze this one: the wait
// ends at its bound (ten minutes on the clock), says so, and the operation goes on unlocked. The
// progress window that the wait shows on the way stays up (scripted) and is closed at the end.
TEST_F(TaskChannel, OperationLockWaitIsBounded)
{
    destroyOperationLock();
    ScriptedGui gui;
    gui.answers({"100"});
    snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%stesselGUI.exe", installDir().c_str());
    g_bOperationLockBusy = 1;
    g_dwTick = 0;
    g_dwTickStep = 60000; // each clock reading a minute later
    AlertWatcher watcher;
    EXPECT_EQ(acquireOperationLock(), eOperation_unlocked);
    EXPECT_EQ(tsl.m_bOwnOperationMutex, 0u);
    EXPECT_EQ(watcher.takeTexts(),
              std::vector<std::string>{"Another link program has held the SAS session for too long; this call goes on "
                                       "without waiting for it."});
    EXPECT_GE(g_dwTick, 600000u);
    EXPECT_LE(g_dwTick, 720000u);
    // The operation's own tasks run inside it without waiting out the bound again.
    DWORD dwTickBefore = g_dwTick;
    EXPECT_EQ(acquireOperationLock(), eOperation_unlocked);
    EXPECT_EQ(g_dwTick, dwTickBefore);
    releaseOperationLock();
    releaseOperationLock();
    EXPECT_EQ(tsl.m_nOperationLockDepth, 0);
    g_bOperationLockBusy = 0;
    EXPECT_EQ(acquireOperationLock(), eOperation_locked); // free again: taken at once
    releaseOperationLock();
    EXPECT_EQ(tsl.m_nOperationLockDepth, 0);
    destroyOperationLock();
    for (int i = 0; i < 100 && gui.log().empty(); i++)
        Sleep(100);
    EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=601 => closed by command 3"});
    releaseProgressWin();
    stopDlgSharedMem();
}

// Waiting for another program's operation: after the long wait (4 s on the clock) the progress
// window shows; its Cancel ends this program's wait with nothing sent and leaves the task word,
// which belongs to the other program's task, as it was; a lock that comes free closes the window;
// a window that went away without a Cancel is followed by another.
TEST_F(TaskChannel, OperationLockWaitShowsProgressAndCancels)
{
    struct Case {
        const char *pszName;
        std::vector<std::string> dialogs;
        int bFreeOnWindow;
        int nExpect;
        std::vector<std::string> guiLog;
        int bKillFirst; // the first window is ended from outside once it is up
    } cases[] = {
        {"Cancel ends this wait only", {"100 cancel-after=0.5"}, 0, eOperation_cancelled, {"100 task=601 => cancel"}, 0},
        {"the lock comes free while the window is up", {"100"}, 1, eOperation_locked,
         {"100 task=601 => closed by command 3"}, 0},
        {"a window that is ended is followed by another", {"100", "100 cancel-after=0.5"}, 0, eOperation_cancelled,
         {"100 task=601 => cancel"}, 1},
    };
    snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%stesselGUI.exe", installDir().c_str());
    ScriptedGui gui;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        destroyOperationLock();
        gui.answers(c.dialogs);
        gui.clearLog();
        writeRegionInt(tsl.m_pSharedMem, kTaskWordOffset, eCalyxTaskID_submit); // the other program's task
        g_bOperationLockBusy = 1;
        g_bFreeOnWindow = c.bFreeOnWindow;
        g_bRealSlices = 1;
        g_dwTick = 0;
        g_dwTickStep = 1000; // a clock ten times as fast as the real slices
        g_nWait = 0;
        std::thread killer;
        if (c.bKillFirst)
            killer = endProgressWindowOnceUp();
        AlertWatcher watcher;
        EXPECT_EQ(acquireOperationLock(), c.nExpect);
        if (killer.joinable())
            killer.join();
        EXPECT_EQ(tsl.m_bOwnOperationMutex, c.nExpect == eOperation_locked ? 1u : 0u);
        releaseOperationLock();
        EXPECT_EQ(tsl.m_nOperationLockDepth, 0);
        EXPECT_EQ(g_nWait, 0u) << "the task mutex was waited on";
        EXPECT_EQ(readRegionInt(tsl.m_pSharedMem, kTaskWordOffset), eCalyxTaskID_submit) << "the other's task word";
        EXPECT_LT(g_dwTick, 600000u) << "the wait ran to its bound";
        for (int i = 0; i < 100 && gui.log().size() < c.guiLog.size(); i++)
            Sleep(100);
        EXPECT_EQ(gui.log(), c.guiLog);
        std::vector<std::string> alerts = watcher.takeTexts();
        EXPECT_TRUE(alerts.empty()) << alerts[0];
        releaseProgressWin();
    }
    g_bOperationLockBusy = 0;
    g_bFreeOnWindow = 0;
    g_bRealSlices = 0;
    destroyOperationLock();
    stopDlgSharedMem();
}

} // namespace
