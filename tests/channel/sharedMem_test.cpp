// tests/channel/sharedMem_test.cpp -- the task mutex and region, the SAS-process mutex and the
// dialog region: sharing with a second link program, abandoned ownership, the dialog region's name,
// and the failure paths of the Win32 calls (faults injected through g_sharedMemSyscalls).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "channel/sharedMem.h"
#include "dialogs/dialogs.h"

namespace {

// Runs the peer program beside this test with the given arguments; its exit code, or -1.
int runPeer(const std::string &args)
{
    char szExe[MAX_PATH];
    GetModuleFileNameA(nullptr, szExe, sizeof szExe);
    char *pSlash = strrchr(szExe, '\\');
    std::string cmd = std::string("\"") + std::string(szExe, pSlash + 1) + "sharedMemPeer.exe\" " + args;
    std::vector<char> buf(cmd.begin(), cmd.end());
    buf.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, buf.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return -1;
    WaitForSingleObject(pi.hProcess, 30000);
    DWORD dwExit = 0;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return (int)dwExit;
}

bool handleIsOpen(HANDLE h)
{
    DWORD dwFlags = 0;
    return GetHandleInformation(h, &dwFlags) != 0;
}

// Fault injection: each wrapper fails when its switch is set, and records the handles the real
// calls made so that the test can see whether the failed start closed them.
bool g_bFailMutex, g_bFailMapping, g_bFailView;
std::vector<HANDLE> g_made;
std::vector<SYSTEMTIME> g_clock; // times GetSystemTime gives, in order; the last one repeats
size_t g_nClockCalls;

HANDLE WINAPI fakeCreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bOwn, LPCSTR name)
{
    if (g_bFailMutex) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    HANDLE h = CreateMutexA(sa, bOwn, name);
    DWORD e = GetLastError();
    g_made.push_back(h);
    SetLastError(e);
    return h;
}

HANDLE WINAPI fakeCreateFileMappingA(HANDLE hFile, LPSECURITY_ATTRIBUTES sa, DWORD prot, DWORD hi, DWORD lo,
                                     LPCSTR name)
{
    if (g_bFailMapping) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    HANDLE h = CreateFileMappingA(hFile, sa, prot, hi, lo, name);
    DWORD e = GetLastError();
    g_made.push_back(h);
    SetLastError(e);
    return h;
}

LPVOID WINAPI fakeMapViewOfFile(HANDLE h, DWORD access, DWORD hi, DWORD lo, SIZE_T n)
{
    if (g_bFailView) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return MapViewOfFile(h, access, hi, lo, n);
}

void WINAPI fakeGetSystemTime(LPSYSTEMTIME pst)
{
    if (g_clock.empty()) {
        GetSystemTime(pst);
        return;
    }
    *pst = g_clock[g_nClockCalls < g_clock.size() ? g_nClockCalls : g_clock.size() - 1];
    g_nClockCalls++;
}

SYSTEMTIME utc(int y, int mo, int d, int h, int mi, int s)
{
    SYSTEMTIME st = {};
    st.wYear = (WORD)y;
    st.wMonth = (WORD)mo;
    st.wDay = (WORD)d;
    st.wHour = (WORD)h;
    st.wMinute = (WORD)mi;
    st.wSecond = (WORD)s;
    return st;
}

class SharedMem : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_bFailMutex = g_bFailMapping = g_bFailView = false;
        g_made.clear();
        g_clock.clear();
        g_nClockCalls = 0;
        g_sharedMemSyscalls = {fakeCreateMutexA, fakeCreateFileMappingA, fakeMapViewOfFile, fakeGetSystemTime};
    }
    void TearDown() override
    {
        g_sharedMemSyscalls = g_sharedMemSyscallsReal;
        stopSharedMem();
        stopDlgSharedMem();
        destroySASProcessMutex();
        tsl.m_bSASProcessMutexDestroyed = 0;
        memset(tsl.m_szDlgFileMapName, 0, sizeof tsl.m_szDlgFileMapName);
    }
};

} // namespace

TEST_F(SharedMem, TaskObjectsStartOnceAndStopTwice)
{
    ASSERT_EQ(startSharedMem(), 0u);
    EXPECT_STREQ(tsl.m_szMutexName, "tesselMutex53xt19oi31");
    EXPECT_STREQ(tsl.m_szFileMapName, "tesselFileMapObj45ku84rs97");
    BYTE *pView = tsl.m_pSharedMem;
    ASSERT_NE(pView, nullptr);
    EXPECT_EQ(readRegionInt(pView, kTaskWordOffset), 0) << "a new region is zero-filled";
    HANDLE hMap = tsl.m_hFileMap, hMutex = tsl.m_hMutex;
    EXPECT_EQ(startSharedMem(), 0u);
    EXPECT_EQ(tsl.m_pSharedMem, pView) << "a second start keeps the first view";
    EXPECT_EQ(g_made.size(), 2u) << "and makes no new objects";

    stopSharedMem();
    EXPECT_EQ(tsl.m_pSharedMem, nullptr);
    EXPECT_EQ(tsl.m_hFileMap, nullptr);
    EXPECT_EQ(tsl.m_hMutex, nullptr);
    EXPECT_FALSE(handleIsOpen(hMap));
    EXPECT_FALSE(handleIsOpen(hMutex));
    stopSharedMem(); // on an empty record: nothing happens
    stopDlgSharedMem();
    destroySASProcessMutex();
    destroySASProcessMutex();
    EXPECT_EQ(tsl.m_hSASProcessMutex, nullptr);
    EXPECT_EQ(tsl.m_bSASProcessMutexDestroyed, 1u);
}

TEST_F(SharedMem, FailedStartsAlertAndLeaveNothingOpen)
{
    enum Start { task, dlg, sasMutex };
    struct Case {
        const char *name;
        Start start;
        bool bFailMutex, bFailMapping, bFailView;
        const char *alert;
    } cases[] = {
        {"task mutex", task, true, false, false, "CreateMutex failed. GetLastError=5"},
        {"task mapping", task, false, true, false, "CreateFileMapping failed. GetLastError=8"},
        {"task view", task, false, false, true, "MapViewOfFile (for write) failed. GetLastError=87"},
        {"dlg mapping", dlg, false, true, false, "CreateFileMapping (for dlg) failed. GetLastError=8"},
        {"dlg view", dlg, false, false, true, "MapViewOfFile (for dlg) failed. GetLastError=87"},
        {"SAS-process mutex", sasMutex, true, false, false, "CreateMutex for m_hSASProcessMutex failed. GetLastError=5"},
    };
    AlertWatcher watcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_made.clear();
        g_bFailMutex = c.bFailMutex;
        g_bFailMapping = c.bFailMapping;
        g_bFailView = c.bFailView;
        unsigned r = c.start == task ? startSharedMem() : c.start == dlg ? startDlgSharedMem() : createSASProcessMutex();
        EXPECT_EQ(r, 1u);
        std::vector<SeenAlert> seen = watcher.take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, "Tessel Error");
        EXPECT_EQ(seen[0].text, c.alert);
        for (HANDLE h : g_made)
            EXPECT_FALSE(handleIsOpen(h)) << "a handle made by the failed start is still open";
        EXPECT_EQ(tsl.m_pSharedMem, nullptr);
        EXPECT_EQ(tsl.m_hFileMap, nullptr);
        EXPECT_EQ(tsl.m_hMutex, nullptr);
        EXPECT_EQ(tsl.m_pDlgSharedMem, nullptr);
        EXPECT_EQ(tsl.m_pDlgData, nullptr);
        EXPECT_EQ(tsl.m_hDlgFileMap, nullptr);
        EXPECT_EQ(tsl.m_hSASProcessMutex, nullptr);
    }
    // Once the fault is gone, the same process starts everything.
    g_bFailMutex = g_bFailMapping = g_bFailView = false;
    EXPECT_EQ(startSharedMem(), 0u);
    EXPECT_EQ(startDlgSharedMem(), 0u);
    EXPECT_EQ(createSASProcessMutex(), 0u);
    EXPECT_TRUE(watcher.seen().empty());
}

TEST(DlgFileMapName, DigitsWithoutLeadingZeros)
{
    struct Case {
        SYSTEMTIME st;
        size_t cb;
        int ok;
        const char *name;
    } cases[] = {
        {utc(2024, 3, 5, 9, 7, 3), 65, 1, "tsldfmo202435973"},
        {utc(2024, 12, 31, 23, 59, 59), 65, 1, "tsldfmo20241231235959"},
        {utc(2025, 1, 1, 0, 0, 0), 65, 1, "tsldfmo202511000"},
        {utc(2024, 3, 5, 9, 7, 3), 17, 1, "tsldfmo202435973"}, // exact fit: 16 characters
        {utc(2024, 3, 5, 9, 7, 3), 16, 0, "tsldfmo20243597"},  // one short: cut, and refused
    };
    for (const Case &c : cases) {
        char sz[65];
        memset(sz, 'x', sizeof sz);
        EXPECT_EQ(buildDlgFileMapName(sz, c.cb, &c.st), c.ok) << c.name;
        EXPECT_STREQ(sz, c.name);
    }
}

TEST_F(SharedMem, DlgRegionKeepsItsFirstNameAndAvoidsTakenNames)
{
    // A region under the name the first second gives exists already: someone else's.
    g_clock = {utc(2024, 3, 5, 9, 7, 3), utc(2024, 3, 5, 9, 7, 4), utc(2024, 3, 5, 9, 7, 9)};
    HANDLE hOther = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 2048, "tsldfmo202435973");
    ASSERT_NE(hOther, nullptr);
    BYTE *pOther = static_cast<BYTE *>(MapViewOfFile(hOther, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
    writeRegionInt(pOther, 16, 4242);

    ASSERT_EQ(startDlgSharedMem(), 0u);
    EXPECT_STREQ(tsl.m_szDlgFileMapName, "tsldfmo202435974");
    EXPECT_EQ(tsl.m_pDlgData, tsl.m_pDlgSharedMem + 16);
    writeRegionInt(tsl.m_pDlgData, 0, -1);
    EXPECT_EQ(readRegionInt(pOther, 16), 4242) << "the other region was not touched";

    BYTE *pView = tsl.m_pDlgSharedMem;
    ASSERT_EQ(startDlgSharedMem(), 0u);
    EXPECT_STREQ(tsl.m_szDlgFileMapName, "tsldfmo202435974") << "the second start keeps the name";
    EXPECT_EQ(tsl.m_pDlgSharedMem, pView);
    EXPECT_EQ(g_nClockCalls, 2u);

    // Shut-down tells an open progress window to close.
    HANDLE hOpen = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, "tsldfmo202435974");
    ASSERT_NE(hOpen, nullptr);
    BYTE *pMine = static_cast<BYTE *>(MapViewOfFile(hOpen, FILE_MAP_ALL_ACCESS, 0, 0, 2048));
    stopDlgSharedMem();
    EXPECT_EQ(readRegionInt(pMine, kDlgProgressCommandOffset), 5);
    EXPECT_EQ(tsl.m_pDlgSharedMem, nullptr);
    EXPECT_EQ(tsl.m_hDlgFileMap, nullptr);
    UnmapViewOfFile(pMine);
    CloseHandle(hOpen);
    UnmapViewOfFile(pOther);
    CloseHandle(hOther);
}

TEST_F(SharedMem, SecondLinkProgramSharesTaskObjectsAndFindsTheSession)
{
    AlertWatcher watcher;
    ASSERT_EQ(startSharedMem(), 0u);
    memcpy(tsl.m_pSharedMem + 12, "first-was-here", 14);
    ASSERT_EQ(createSASProcessMutex(), 0u);
    unsigned bAnswer = 9;
    EXPECT_EQ(checkForPreExistingSASProcess(&bAnswer), 1u);
    EXPECT_EQ(bAnswer, 0u) << "nobody else owns a session: this process takes it";
    EXPECT_EQ(tsl.m_bOwnSASProcessMutex, 1u);
    EXPECT_EQ(checkForPreExistingSASProcess(&bAnswer), 1u);
    EXPECT_EQ(bAnswer, 0u) << "asked again while owning it";

    EXPECT_EQ(runPeer("second first-was-here"), 101) << "the second link program finds the session";

    releaseSASProcessMutex();
    EXPECT_EQ(tsl.m_bOwnSASProcessMutex, 0u);
    EXPECT_EQ(runPeer("second first-was-here"), 100) << "after the release the second one may own it";
    EXPECT_TRUE(watcher.seen().empty());
}

TEST_F(SharedMem, AbandonedSASProcessMutexCountsAsPreExisting)
{
    AlertWatcher watcher;
    // This process holds a handle, so the mutex outlives the peer that dies owning it.
    ASSERT_EQ(createSASProcessMutex(), 0u);
    ASSERT_EQ(runPeer("die"), 100) << "the peer took the mutex and died holding it";
    unsigned bAnswer = 9;
    SetLastError(10035); // WSAEWOULDBLOCK: what an earlier call left; an abandoned wait does not change it
    EXPECT_EQ(checkForPreExistingSASProcess(&bAnswer), 1u);
    EXPECT_EQ(bAnswer, 1u);
    EXPECT_EQ(tsl.m_bOwnSASProcessMutex, 0u);
    std::vector<SeenAlert> seen = watcher.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Tessel Error");
    EXPECT_EQ(seen[0].text, "checkForPreExistingSASProcess: Obtained ownership of abandoned Mutex while waiting. "
                            "GetLastError=0");
}

// A thread that takes the task mutex and ends holding it leaves it abandoned.
DWORD WINAPI takeAndEnd(LPVOID)
{
    return WaitForSingleObject(tsl.m_hMutex, 5000);
}

TEST_F(SharedMem, AbandonedTaskMutexAtStartReportsNoStaleError)
{
    AlertWatcher watcher;
    ASSERT_EQ(startSharedMem(), 0u);
    HANDLE hThread = CreateThread(nullptr, 0, takeAndEnd, nullptr, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    WaitForSingleObject(hThread, 10000);
    CloseHandle(hThread);
    SetLastError(10035); // WSAEWOULDBLOCK: what an earlier call left; an abandoned wait does not change it
    EXPECT_EQ(takeTaskMutexForStart(), 0);
    EXPECT_EQ(tsl.m_pSharedMem, nullptr) << "the channel is closed";
    std::vector<SeenAlert> seen = watcher.seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "startSASSession: Wait for Mutex returned: WAIT_ABANDONED. GetLastError=0");
}
