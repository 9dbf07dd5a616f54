// tests/exchange/calyxLibrary_test.cpp -- loading calyx.dll and resolving its entry points, with
// stand-in libraries beside the test: one whole, one that lacks all but three entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "exchange/calyxLibrary.h"
#include "core/LinkContext.h"

namespace {

// Points m_szCalyxDLLPath at a file beside this test program.
void useLibraryBesideTest(const char *pszFile)
{
    char szExe[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, szExe, sizeof szExe);
    std::string dir(szExe);
    dir.erase(dir.find_last_of('\\') + 1);
    snprintf(tsl.m_szCalyxDLLPath, sizeof tsl.m_szCalyxDLLPath, "%s%s", dir.c_str(), pszFile);
}

// Every entry-point field, for checks that all are set or all are null.
std::vector<const void *> entryPointFields()
{
#define FIELD(name) reinterpret_cast<const void *>(tsl.m_##name),
    return {CALYX_ENTRY_POINTS(FIELD)};
#undef FIELD
}

bool allNull()
{
    for (const void *p : entryPointFields())
        if (p != nullptr)
            return false;
    return tsl.m_hCalyxDLL == nullptr;
}

} // namespace

TEST(CalyxLibrary, LoadFailuresAlertAndKeepNothing)
{
    tsl.m_hInstance = GetModuleHandleA(nullptr);
    struct Case {
        const char *file;
        const char *alert;
    } cases[] = {
        {"no-such-calyx.dll", "LoadLibrary for calyx.dll failed. GetLastError=126"},
        {"fakecalyx_partial.dll", "InitInstance: GetProcAddress failed for getdslabelfromblob. GetLastError=127"},
    };
    AlertWatcher watcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        useLibraryBesideTest(c.file);
        EXPECT_EQ(InitInstance(), 0);
        EXPECT_TRUE(allNull());
        EXPECT_EQ(watcher.texts(), std::vector<std::string>{c.alert});
        watcher.take();
    }
    // The partial library was not kept loaded.
    EXPECT_EQ(GetModuleHandleA("fakecalyx_partial.dll"), nullptr);
}

TEST(CalyxLibrary, ResolvesEveryEntryPointAndReleasesSafely)
{
    releaseCalyxLibrary(); // on an empty record: nothing to do
    EXPECT_TRUE(allNull());

    useLibraryBesideTest("fakecalyx_full.dll");
    ASSERT_EQ(InitInstance(), 1);
    EXPECT_NE(tsl.m_hCalyxDLL, nullptr);
    for (const void *p : entryPointFields())
        EXPECT_NE(p, nullptr);
    // The fields call into the library with their own signatures.
    EXPECT_EQ(tsl.m_setnvarsinblob(6), 0);
    long long nobs = -1;
    int nvars = 0;
    EXPECT_EQ(tsl.m_getnobsnvarsfromblob(&nobs, &nvars), 0);
    EXPECT_EQ(nvars, 6);
    EXPECT_STREQ(tsl.m_getlibdotmemberfromblob(), "fake.member");

    releaseCalyxLibrary();
    EXPECT_TRUE(allNull());
    EXPECT_EQ(GetModuleHandleA("fakecalyx_full.dll"), nullptr);
    releaseCalyxLibrary(); // twice: nothing more happens
    EXPECT_TRUE(allNull());
}

TEST(CalyxLibrary, TheRealLibraryExportsEveryEntryPoint)
{
    tsl.m_hInstance = GetModuleHandleA(nullptr);
    AlertWatcher watcher;
    useLibraryBesideTest("calyx.dll");
    ASSERT_EQ(InitInstance(), 1) << (watcher.texts().empty() ? "" : watcher.texts()[0]);
    for (const void *p : entryPointFields())
        EXPECT_NE(p, nullptr);
    EXPECT_EQ(tsl.m_setnvarsinblob(2), 0);
    releaseCalyxLibrary();
    EXPECT_TRUE(allNull());
}
