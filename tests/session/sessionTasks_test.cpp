// tests/session/sessionTasks_test.cpp -- the edges of a session's start and tasks against an
// in-process SAS side and the scripted dialog program: a refused start gives back the session mark.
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
