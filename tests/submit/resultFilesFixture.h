// tests/submit/resultFilesFixture.h -- what the submit tests share: a temp folder of their own
// with the print-to paths in it, sleeps and the clock faked through g_win32Syscalls (so that
// read retries cost no real seconds), whole-file reads and writes, and calls answered on a
// loopback link.
#ifndef TESSEL_TEST_RESULTFILESFIXTURE_H
#define TESSEL_TEST_RESULTFILESFIXTURE_H

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "core/LinkContext.h"
#include "win32/win32.h"
#include "linktext.h"
#include "session/session.h"
#include "syscallTable.h"
#include "wstp.h"

inline int g_nFakeSleeps;
inline void WINAPI countFakeSleep(DWORD) { g_nFakeSleeps++; }
inline void WINAPI fixedSystemTime(LPSYSTEMTIME st)
{
    *st = {};
    st->wYear = 2024;
    st->wMonth = 3;
    st->wDay = 5;
    st->wHour = 9;
    st->wMinute = 7;
    st->wSecond = 3;
}

inline std::string readWholeTestFile(const std::string &path)
{
    std::string s;
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr)
        return "<missing>";
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    fclose(f);
    return s;
}

inline void writeWholeTestFile(const std::string &path, const std::string &text)
{
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

class ResultFilesTest : public ::testing::Test {
protected:
    // sub names the test program's own folder under the system's temp folder.
    explicit ResultFilesTest(const char *pszSub) : m_sub(pszSub) {}
    void SetUp() override
    {
        g_win32Syscalls.pfnSleep = countFakeSleep;
        g_win32Syscalls.pfnGetSystemTime = fixedSystemTime;
        g_nFakeSleeps = 0;
        char szTemp[MAX_PATH];
        GetTempPathA(sizeof szTemp, szTemp);
        m_dir = std::string(szTemp) + m_sub + "\\";
        CreateDirectoryA(m_dir.c_str(), nullptr);
        snprintf(tsl.m_szTempDir, sizeof tsl.m_szTempDir, "%s", m_dir.c_str());
        snprintf(tsl.m_szPrinttoLogPath, sizeof tsl.m_szPrinttoLogPath, "%stessel.printto.log", m_dir.c_str());
        snprintf(tsl.m_szPrinttoLstPath, sizeof tsl.m_szPrinttoLstPath, "%stessel.printto.lst", m_dir.c_str());
        snprintf(tsl.m_szFormatWidthPath, sizeof tsl.m_szFormatWidthPath, "%sfw", m_dir.c_str());
    }
    // Runs f in a call whose answer goes to a loopback link; the answer's first expression, or
    // "Sentinel" when f wrote none.
    template <typename F>
    std::string inCall(F f)
    {
        LoopbackFixture lb;
        stdlink = lb.link;
        f();
        WSPutSymbol(lb.link, "Sentinel");
        WSEndPacket(lb.link);
        std::string answer = readExpressionText(lb.link);
        stdlink = nullptr;
        return answer;
    }
    SyscallTableGuard<Win32Syscalls> m_guard{g_win32Syscalls};
    std::string m_sub;
    std::string m_dir;
};

#endif
