// tests/link/glue_test.cpp -- pieces of the link glue that need no kernel: the icon title, the
// function table, and the scan for running copies of tessel.exe (its process list and module names
// injected through g_processScanSyscalls).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/LinkContext.h"
#include "link/link.h"
#include "syscallTable.h"

TEST(IconTitle, NeverExceeds63Characters)
{
    std::string base = "tessel";
    struct Case {
        std::string linkName;
        std::string expected;
    } cases[] = {
        {"50123", "tessel(50123)"},
        {"", "tessel()"},
        // exact fit: 6 + 1 + 55 + 1 = 63
        {std::string(55, 'a'), "tessel(" + std::string(55, 'a') + ")"},
        // one over: the closing parenthesis is cut
        {std::string(56, 'a'), "tessel(" + std::string(56, 'a')},
        {std::string(400, 'b'), "tessel(" + std::string(56, 'b')},
    };
    for (const Case &c : cases) {
        char title[kIconTitleMax + 1];
        buildIconTitle(title, sizeof title, base.c_str(), c.linkName.c_str());
        EXPECT_EQ(std::string(title), c.expected) << c.linkName.size();
        EXPECT_LE(strlen(title), 63u);
    }
}

TEST(FunctionTable, TwelveEntriesWithTheirCountModes)
{
    ASSERT_EQ(g_nFunctionTable, 12);
    for (int i = 0; i < g_nFunctionTable; i++) {
        bool exactly = i == 3 || i == 5 || i == 7;
        EXPECT_EQ(g_functionTable[i].nCountMode, exactly ? eArgCountMode_exactly : eArgCountMode_atLeast) << i;
        EXPECT_EQ(g_functionTable[i].nArgs, 0) << i;
        EXPECT_NE(g_functionTable[i].pfn, nullptr) << i;
    }
}

// The faked process list: this test program's own process id wherever g_scanList holds 1, id 0
// (an entry the scan skips) elsewhere; like EnumProcesses, it fills what the array takes and says
// how many bytes it filled. Every module name the scan asks for is the next of g_scanNames.
std::vector<int> g_scanList;
std::vector<DWORD> g_scanArrayBytes; // the array size of each EnumProcesses call
std::vector<std::string> g_scanNames;
size_t g_nNextName;

BOOL WINAPI fakeEnumProcesses(DWORD *pIds, DWORD cb, LPDWORD pcbNeeded)
{
    g_scanArrayBytes.push_back(cb);
    size_t n = std::min<size_t>(cb / sizeof(DWORD), g_scanList.size());
    for (size_t i = 0; i < n; i++)
        pIds[i] = g_scanList[i] ? GetCurrentProcessId() : 0;
    *pcbNeeded = (DWORD)(n * sizeof(DWORD));
    return TRUE;
}

BOOL WINAPI failingEnumProcesses(DWORD *, DWORD, LPDWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

DWORD WINAPI fakeModuleFileName(HANDLE, HMODULE, LPSTR pszName, DWORD cbName)
{
    if (g_nNextName >= g_scanNames.size())
        return 0;
    snprintf(pszName, cbName, "%s", g_scanNames[g_nNextName++].c_str());
    return (DWORD)strlen(pszName);
}

TEST(ProcessScan, ReadsTheWholeListHoweverLong)
{
    // The own process is the list's last entry; the list is read whole when the array, 1024
    // entries at first and doubled, has room left after it.
    struct Case {
        size_t nEntries;
        size_t nCalls;
    } cases[] = {{1, 1}, {1023, 1}, {1024, 2}, {2047, 2}, {2048, 3}, {3000, 3}};
    SyscallTableGuard<ProcessScanSyscalls> guard(g_processScanSyscalls);
    g_processScanSyscalls.pfnEnumProcesses = fakeEnumProcesses;
    g_processScanSyscalls.pfnGetModuleFileNameExA = fakeModuleFileName;
    for (const Case &c : cases) {
        g_scanList.assign(c.nEntries, 0);
        g_scanList.back() = 1;
        g_scanArrayBytes.clear();
        g_scanNames = {"C:\\inst\\tessel.exe"};
        g_nNextName = 0;
        int nCount = -1;
        char szFolder[kPathBufferSize] = "";
        EXPECT_EQ(checkForTesselProcess(&nCount, szFolder), 1) << c.nEntries;
        EXPECT_EQ(nCount, 1) << c.nEntries;
        EXPECT_STREQ(szFolder, "C:\\inst\\") << c.nEntries;
        ASSERT_EQ(g_scanArrayBytes.size(), c.nCalls) << c.nEntries;
        for (size_t i = 0; i < c.nCalls; i++)
            EXPECT_EQ(g_scanArrayBytes[i], (1024u << i) * sizeof(DWORD)) << c.nEntries << " call " << i;
    }

    g_processScanSyscalls.pfnEnumProcesses = failingEnumProcesses;
    int nCount = -1;
    char szFolder[kPathBufferSize] = "";
    EXPECT_EQ(checkForTesselProcess(&nCount, szFolder), 0);
    EXPECT_EQ(nCount, 0);
}

TEST(ProcessScan, CountsTesselAndPassesOverNamesItCannotSplit)
{
    // One process per name, in order. The first tessel.exe found gives the folder.
    std::string longBase = "C:\\x\\" + std::string(300, 'n') + ".exe"; // a base name over 255 characters
    struct Case {
        const char *what;
        std::vector<std::string> names;
        int nCount;
        const char *pszFolder;
    } cases[] = {
        {"case does not matter", {"D:\\a\\TESSEL.EXE", "C:\\b\\tessel.exe"}, 2, "D:\\a\\"},
        {"a name that cannot be split is passed over", {longBase, "C:\\b\\tessel.exe", longBase}, 1, "C:\\b\\"},
        {"other programs and extensions", {"C:\\b\\tessel.exe.bak", "C:\\b\\tesselGUI.exe", "C:\\b\\tessel.com",
                                           "C:\\b\\tessel"}, 0, ""},
        {"a name that cannot be read is passed over", {"", "C:\\c\\tessel.exe"}, 1, "C:\\c\\"},
    };
    SyscallTableGuard<ProcessScanSyscalls> guard(g_processScanSyscalls);
    g_processScanSyscalls.pfnEnumProcesses = fakeEnumProcesses;
    g_processScanSyscalls.pfnGetModuleFileNameExA = fakeModuleFileName;
    for (const Case &c : cases) {
        g_scanList.assign(c.names.size(), 1);
        g_scanNames = c.names;
        g_nNextName = 0;
        int nCount = -1;
        char szFolder[kPathBufferSize] = "";
        EXPECT_EQ(checkForTesselProcess(&nCount, szFolder), 1) << c.what;
        EXPECT_EQ(nCount, c.nCount) << c.what;
        EXPECT_STREQ(szFolder, c.pszFolder) << c.what;
        EXPECT_EQ(g_nNextName, c.names.size()) << c.what; // every process was looked at
    }
}

TEST(LinkContext, StartsEmptyButForTheTwoShowFlagsAndReleasesTwice)
{
    // Nothing in this test program has touched tsl: it is as static initialisation left it.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&tsl);
    size_t offOutput = offsetof(LinkContext, m_bShowSASOutput);
    size_t offLog = offsetof(LinkContext, m_bShowSASLog);
    EXPECT_EQ(tsl.m_bShowSASOutput, 1);
    EXPECT_EQ(tsl.m_bShowSASLog, 1);
    size_t nNonZero = 0;
    for (size_t i = 0; i < sizeof(LinkContext); i++) {
        bool inShowFlags = (i >= offOutput && i < offOutput + sizeof(int)) || (i >= offLog && i < offLog + sizeof(int));
        if (!inShowFlags && p[i] != 0) {
            ADD_FAILURE() << "byte " << i << " of the link context starts non-zero";
            if (++nNonZero > 5)
                break;
        }
    }
    // The release is safe on an all-empty record and when repeated.
    shutdown();
    shutdown();
    EXPECT_EQ(tsl.m_pSharedMem, nullptr);
    EXPECT_EQ(tsl.m_hCalyxDLL, nullptr);
}
