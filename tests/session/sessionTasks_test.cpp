// tests/session/sessionTasks_test.cpp -- the edges of a session's start and tasks against an
// in-process SAS side and the scripted dialog program: the batch-status tasks' special failure
// reaching the worker's answer, a reply of 999 that carries no status text, a wait cancelled in the
// progress window (no answer for terminate, the window forgotten), and a refused start that gives
// back the session mark.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "alertWatcher.h"
#include "channel/sharedMem.h"
#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "fakeSASSide.h"
#include "linktext.h"
#include "messages/messages.h"
#include "scriptedGui.h"
#include "session/session.h"
#include "wstp.h"

namespace {

const char kInternal[] = "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"%s\"], $Failed]";

std::string internalError(const std::string &text)
{
    char sz[256];
    snprintf(sz, sizeof sz, kInternal, text.c_str());
    return sz;
}

// The SAS side that never takes a task up: the task mutex is free at once and the word stays.
DWORD WINAPI waitNeverTaken(HANDLE h, DWORD ms)
{
    if (h != tsl.m_hMutex)
        return WaitForSingleObject(h, ms);
    SetLastError(0);
    return WAIT_OBJECT_0;
}

// Whether another link program could take the SAS-process mutex now: asked from a thread of its
// own, since ownership is a thread's. True also when no such object is left.
bool sessionMarkIsFree()
{
    bool bFree = false;
    std::thread other([&] {
        HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, kSASProcessMutexName);
        if (h == nullptr) {
            bFree = true;
            return;
        }
        DWORD dwWait = WaitForSingleObject(h, 0);
        bFree = dwWait == WAIT_OBJECT_0 || dwWait == WAIT_ABANDONED;
        if (bFree)
            ReleaseMutex(h);
        CloseHandle(h);
    });
    other.join();
    return bFree;
}

class SessionTasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        char szTemp[MAX_PATH];
        GetTempPathA(sizeof szTemp, szTemp);
        dir = std::string(szTemp) + "sessionTasks_test\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        snprintf(tsl.m_szTempDir, sizeof tsl.m_szTempDir, "%s", dir.c_str());
        snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%stesselGUI.exe", installDir().c_str());
        gui.answers({});
        gui.clearLog();
    }
    void TearDown() override
    {
        if (tsl.m_hShowProgressProcess != nullptr)
            WaitForSingleObject(tsl.m_hShowProgressProcess, 5000);
        releaseProgressWin();
        stopDlgSharedMem();
        tsl.m_szTempProgramPath[0] = '\0';
        tsl.m_bVerboseDebugMode = 0;
    }

    // Runs fn in a call whose answer goes to a loopback link. The answer, or "Sentinel" when none
    // was written; a second answer fails the test.
    template <typename Fn> std::string call(Fn fn)
    {
        LoopbackFixture lb;
        stdlink = lb.link;
        putExpressionText(lb.link, "{}");
        int n = 0;
        WSTestHead(lb.link, "List", &n);
        fn();
        WSPutSymbol(lb.link, "Sentinel");
        WSEndPacket(lb.link);
        WSPutSymbol(lb.link, "Sentinel");
        WSEndPacket(lb.link);
        WSNewPacket(lb.link);
        std::string answer = readExpressionText(lb.link);
        if (answer != "Sentinel") {
            WSNewPacket(lb.link);
            EXPECT_EQ(readExpressionText(lb.link), "Sentinel") << "a second answer after " << answer;
        }
        stdlink = nullptr;
        return answer;
    }

    FakeSASSide sas;
    ScriptedGui gui;
    AlertWatcher watcher;
    std::string dir;
};

} // namespace

// The check (107) and the reset (108) fail only with 1004 and detail 0, which the channel leaves
// to the worker: its answer names the step. Any other code of theirs is done.
TEST_F(SessionTasks, BatchStatusRepliesReachTheWorkersAnswer)
{
    struct Case {
        const char *pszName;
        int nTaskId;
        int nRC;
        std::string answer;
    } cases[] = {
        {"reset, 1004", eCalyxTaskID_submit_resetSASBatchStatus, kTaskRCBatchStatusFailed,
         internalError("extResetSAS: unable to submit program to SAS")},
        {"check, 1004", eCalyxTaskID_submit_checkSASBatchStatus, kTaskRCBatchStatusFailed,
         internalError("unable to submit program to SAS")},
        {"reset, 1047", eCalyxTaskID_submit_resetSASBatchStatus, kTaskRCSubmitSYSCC, "$Completed"},
        {"reset, 1001 with a text", eCalyxTaskID_submit_resetSASBatchStatus, kTaskRCFailed, "$Completed"},
        {"reset, 999", eCalyxTaskID_submit_resetSASBatchStatus, kTaskRCDone, "$Completed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        sas.reset();
        sas.reply(c.nTaskId, c.nRC, "not this");
        std::string answer = call([&] {
            if (c.nTaskId == eCalyxTaskID_submit_resetSASBatchStatus)
                extResetSAS();
            else
                runErrorCheckMacro();
        });
        EXPECT_EQ(answer, c.answer);
        ASSERT_EQ(sas.tasks.size(), 1u);
        EXPECT_EQ(sas.tasks[0].nTaskId, c.nTaskId);
        EXPECT_TRUE(watcher.take().empty());
    }
}

// 999 is done with nothing to read: what the region holds at the status text's place (here the
// request's own bytes) is not taken for a text, and nothing is written.
TEST_F(SessionTasks, DoneReplyCarriesNoStatusText)
{
    sas.reply(eCalyxTaskID_submit_resetSASBatchStatus, kTaskRCDone);
    TaskArgs args = {eCalyxTaskID_submit_resetSASBatchStatus, "C:\\a program path.sas", nullptr, nullptr};
    TaskReply reply;
    unsigned bOk = 0;
    EXPECT_EQ(call([&] { bOk = sendTaskGuarded(eFunctionID_submit, &args, &reply, nullptr); }), "Sentinel");
    EXPECT_EQ(bOk, 1u);
    EXPECT_GT(readRegionInt(tsl.m_pSharedMem, kTaskStatusLengthOffset), 0) << "the region holds a length there";
    EXPECT_EQ(reply.nOutcome, eTaskOutcome_reply);
    EXPECT_EQ(reply.nRC, kTaskRCDone);
    EXPECT_EQ(reply.bHaveStatus, 0u);
    EXPECT_STREQ(reply.szStatus, "");
}

// A task the SAS side never takes up shows the progress window once the wait is long, and the
// user's Cancel ends it: the window's process is forgotten afterwards; a submit answers
// commLinkBroken with the Debug alert, terminate under tslExitSAS writes no answer and no alert;
// the check, the reset and the export, which show no window of their own, answer as the submit.
TEST_F(SessionTasks, CancelledWaitForgetsTheProgressWindow)
{
    const std::string kBroken = "CompoundExpression[Message[MessageName[Tessel, \"commLinkBroken\"]], $Failed]";
    struct Case {
        const char *pszName;
        int nFunctionId;
        int nTaskId;
        std::string answer;
        bool bAlert;
    } cases[] = {
        {"submit", eFunctionID_submit, eCalyxTaskID_submit, kBroken, true},
        {"terminate", eFunctionID_exitSAS, eCalyxTaskID_terminate, "Sentinel", false},
        // Tasks without a progress window of their own get one while the SAS side has not taken
        // them up, so that their Cancel ends the wait the same way.
        {"check (107)", eFunctionID_submit, eCalyxTaskID_submit_checkSASBatchStatus, kBroken, true},
        {"reset (108)", eFunctionID_submit, eCalyxTaskID_submit_resetSASBatchStatus, kBroken, true},
        {"export (400)", eFunctionID_export, eCalyxTaskID_export, kBroken, true},
    };
    tsl.m_bVerboseDebugMode = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        auto pfnServe = g_win32Syscalls.pfnWaitForSingleObject;
        g_win32Syscalls.pfnWaitForSingleObject = waitNeverTaken;
        gui.answers({"100 cancel-after=1"});
        gui.clearLog();
        watcher.take();
        TaskArgs args = {c.nTaskId, "C:\\p.sas", nullptr, nullptr};
        TaskReply reply;
        unsigned bOk = 1;
        std::string answer = call([&] {
            bOk = sendTaskGuarded(c.nFunctionId, &args, &reply, nullptr);
            if (!bOk)
                answerTaskFailure(c.nFunctionId, c.nTaskId, &reply, 0);
        });
        g_win32Syscalls.pfnWaitForSingleObject = pfnServe;
        EXPECT_EQ(bOk, 0u);
        EXPECT_EQ(reply.nOutcome, eTaskOutcome_cancelled);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=" + std::to_string(c.nTaskId) + " => cancel"});
        EXPECT_EQ(tsl.m_dwShowProgressProcessID, 0u);
        EXPECT_EQ(tsl.m_hProgressWnd, nullptr);
        EXPECT_EQ(tsl.m_hShowProgressProcess, nullptr);
        EXPECT_EQ(tsl.m_bOwnMutex, 0u);
        bool bCancelAlert = false;
        for (const SeenAlert &a : watcher.take())
            bCancelAlert = bCancelAlert || a.text == "sendTaskToCalyx: user cancelled in progress win";
        EXPECT_EQ(bCancelAlert, c.bAlert);
    }
}

// A start refused before any sas.exe runs still took the session mark on its way: it gives the
// mark back and closes the task objects, so that no other link program takes the failed start for
// a running session.
TEST_F(SessionTasks, RefusedStartLeavesNoSessionMark)
{
    tsl.m_bSASIsRunning = 0; // no session yet (the in-process SAS side marks one)
    gui.answers({"cancel"});
    std::string answer = call([] { startSASSession("C:\\no\\sas.exe", 0); });
    EXPECT_EQ(answer, "CompoundExpression[Message[MessageName[TSLStartSAS, \"pathToSASexeIsInvalid\"]], $Failed]");
    EXPECT_EQ(gui.log(), std::vector<std::string>{"118 type=1 text=\"The path to the SAS executable is invalid.\" => cancel"});
    EXPECT_TRUE(sessionMarkIsFree());
    EXPECT_EQ(tsl.m_bOwnSASProcessMutex, 0u);
    EXPECT_EQ(tsl.m_hSASProcessMutex, nullptr);
    EXPECT_EQ(tsl.m_pSharedMem, nullptr);
    EXPECT_EQ(tsl.m_bSASIsRunning, 0u);
}
