// tests/files/files_test.cpp -- program and result files: the existence test's normalisation, paths
// as SAS literals, the program file names, the format-width file, deleting the print-to files that
// another program holds for a moment, the wipe of the temporary program file, and reading the log
// and listing (sleeps and the clock faked through g_win32Syscalls, so that the retries cost no real
// seconds; failed writes and deletes injected through g_fileSyscalls).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "win32/win32.h"
#include "resultFilesFixture.h"
#include "files/files.h"
#include "syscallTable.h"
#include "wstp.h"

namespace {

class Files : public ResultFilesTest {
protected:
    Files() : ResultFilesTest("files_test") {}
};

TEST_F(Files, ExistenceTestNormalisesThePath)
{
    struct Case {
        const char *pszIn;
        const char *pszOut;
    } cases[] = {
        {"C:\\windows\\\\system32\\", "C:\\windows\\system32"},
        {"C:\\windows\\\\\\system32", "C:\\windows\\\\system32"},
        {"\\\\", ""}, // one backslash left, and a trailing one is cut
        {"C:\\windows", "C:\\windows"},
        {"C:\\", "C:\\"},      // a drive root keeps its backslash: "C:" alone is another path
        {"C:\\\\", "C:\\"},
        {"c:\\\\\\", "c:\\"},   // a run of three keeps two, the second is cut, the root is left
    };
    for (const Case &c : cases) {
        char sz[kPathBufferSize];
        snprintf(sz, sizeof sz, "%s", c.pszIn);
        fileExists(sz);
        EXPECT_STREQ(sz, c.pszOut) << c.pszIn;
    }
    char szRoot[] = "C:\\";
    EXPECT_EQ(fileExists(szRoot), 1);
    EXPECT_STREQ(szRoot, "C:\\");
    char szNone[] = "";
    EXPECT_EQ(fileExists(szNone), 0);
    EXPECT_EQ(fileExists(nullptr), 0);
}

TEST_F(Files, PathsAsSASLiterals)
{
    struct Case {
        const char *pszIn;
        size_t cbOut;
        const char *pszOut; // "" when refused
    } cases[] = {
        {"C:\\users\\x&mtxname\\Docs\\", 64, "'C:\\users\\x&mtxname\\Docs\\'"},
        {"O'Brien", 64, "'O''Brien'"},
        {"semi;colon pct%put INJ;", 64, "'semi;colon pct%put INJ;'"},
        {"", 3, "''"},
        {"ab", 5, "'ab'"},     // exact fit: two quotes, two characters, the terminator
        {"abc", 5, ""},        // one over
        {"a'", 6, "'a'''"},    // the doubled quote fits exactly
        {"a'", 5, ""},         // the doubled quote does not
        {"", 2, ""},
    };
    for (const Case &c : cases) {
        char sz[64];
        memset(sz, 'x', sizeof sz);
        EXPECT_EQ(quoteSASLiteral(c.pszIn, sz, c.cbOut), c.pszOut[0] != '\0' ? 1 : 0) << c.pszIn;
        EXPECT_STREQ(sz, c.pszOut) << c.pszIn << " in " << c.cbOut;
    }
}

TEST_F(Files, ProgramFiles)
{
    // Two saves in one second reuse the name; the second replaces the first.
    tsl.m_szTempProgramPath[0] = '\0';
    ASSERT_EQ(saveSASProgramToTempFile(5, "first;"), 1);
    std::string first = tsl.m_szTempProgramPath;
    std::string expected = m_dir + "tslupg202435973_" + std::to_string(GetCurrentProcessId()) + ".sas";
    EXPECT_EQ(first, expected);
    ASSERT_EQ(saveSASProgramToTempFile(5, "second;"), 1);
    EXPECT_EQ(std::string(tsl.m_szTempProgramPath), first);
    EXPECT_EQ(readWholeTestFile(first), "second;");

    // The start-up program is written once and then kept.
    tsl.m_szStartupProgramPath[0] = '\0';
    ASSERT_EQ(saveSASProgramToTempFile(3, "startup one"), 1);
    ASSERT_EQ(saveSASProgramToTempFile(3, "startup two"), 1);
    EXPECT_EQ(readWholeTestFile(tsl.m_szStartupProgramPath), "startup one");

    // A program file that cannot be created opens the answer with its message.
    snprintf(tsl.m_szTempProgramPath, sizeof tsl.m_szTempProgramPath, "%s", "");
    snprintf(tsl.m_szTempDir, sizeof tsl.m_szTempDir, "%s", "C:\\no\\such\\folder\\");
    std::string answer = inCall([] { saveSASProgramToTempFile(5, "x"); });
    EXPECT_EQ(answer, "CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"SAS program file\", 3], "
                      "Sentinel]");
    DeleteFileA(first.c_str());
    DeleteFileA(tsl.m_szStartupProgramPath);
}

// CreateFileA replaced: records the name it was given and fails as for a missing folder.
std::string g_createdName;
int g_nCreates;
HANDLE WINAPI failingCreate(LPCSTR pszName, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
    g_createdName = pszName;
    g_nCreates++;
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

TEST_F(Files, ProgramFileNameAtItsLimit)
{
    // The name is the folder, "tslupg" or "tslspg", "202435973_", the process id and ".sas": at most
    // 1023 characters. The folder is made as long as an exact fit allows, then one longer.
    std::string pid = std::to_string(GetCurrentProcessId());
    size_t nFixed = 6 + 10 + pid.size() + 4;
    struct Case {
        int nFunctionId;
        const char *pszPrefix;
        size_t nNameLen;
    } cases[] = {{5, "tslupg", 1023}, {5, "tslupg", 1024}, {3, "tslspg", 1023}, {3, "tslspg", 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pszPrefix) + " " + std::to_string(c.nNameLen));
        std::string dir = "C:\\" + std::string(c.nNameLen - nFixed - 4, 'd') + "\\";
        snprintf(tsl.m_szTempDir, sizeof tsl.m_szTempDir, "%s", dir.c_str());
        std::string expected = dir + c.pszPrefix + "202435973_" + pid + ".sas";
        ASSERT_EQ(expected.size(), c.nNameLen);
        bool bFits = c.nNameLen <= 1023;

        char szName[kPathBufferSize];
        memset(szName, 'x', sizeof szName);
        EXPECT_EQ(buildProgramFileName(szName, c.pszPrefix), bFits ? 1 : 0);
        EXPECT_EQ(std::string(szName), bFits ? expected : std::string());

        // Through the save: a name that fits reaches CreateFileA whole; one that does not is never
        // tried, and the answer is the message of a file that cannot be opened.
        tsl.m_szStartupProgramPath[0] = '\0';
        tsl.m_szTempProgramPath[0] = '\0';
        SyscallTableGuard<FileSyscalls> guard(g_fileSyscalls);
        g_fileSyscalls.pfnCreateFileA = failingCreate;
        g_nCreates = 0;
        g_createdName.clear();
        std::string answer = inCall([&] { EXPECT_EQ(saveSASProgramToTempFile(c.nFunctionId, "x;"), 0); });
        EXPECT_EQ(answer, std::string("CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], "
                                      "\"SAS program file\", ")
                              + (bFits ? "3" : "206") + "], Sentinel]");
        EXPECT_EQ(g_nCreates, bFits ? 1 : 0);
        EXPECT_EQ(g_createdName, bFits ? expected : std::string());
        const char *pszKept = c.nFunctionId == 3 ? tsl.m_szStartupProgramPath : tsl.m_szTempProgramPath;
        EXPECT_EQ(std::string(pszKept), bFits ? expected : std::string());
    }
    tsl.m_szStartupProgramPath[0] = '\0';
    tsl.m_szTempProgramPath[0] = '\0';
}

// WriteFile replaced: the first half of the data reaches the file, then the write fails or reports
// the half as all it wrote; either way the disk is full.
enum WriteFault { eWriteFails, eWriteIsShort };
WriteFault g_writeFault;
BOOL WINAPI halfWrite(HANDLE hFile, LPCVOID pData, DWORD cbData, LPDWORD pcbWritten, LPOVERLAPPED pOverlapped)
{
    DWORD cbHalf = cbData / 2;
    if (!WriteFile(hFile, pData, cbHalf, pcbWritten, pOverlapped))
        return FALSE;
    SetLastError(ERROR_DISK_FULL);
    return g_writeFault == eWriteIsShort;
}

TEST_F(Files, ACutProgramFileIsNotLeftBehind)
{
    struct Case {
        int nFunctionId;
        WriteFault fault;
        const char *pszPrefix;
        const char *pszMessageArgs;
    } cases[] = {
        {3, eWriteFails, "tslspg", "\"SAS program file\", 112"},
        {3, eWriteIsShort, "tslspg", "\"SAS program file (dwBytesWritten != dwBytesToWrite).\", 112"},
        {5, eWriteFails, "tslupg", "\"SAS program file\", 112"},
        {5, eWriteIsShort, "tslupg", "\"SAS program file (dwBytesWritten != dwBytesToWrite).\", 112"},
    };
    const char kProgram[] = "%let a=1; data b; x=&a; run;";
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.pszPrefix) + (c.fault == eWriteFails ? " fails" : " short"));
        std::string path = m_dir + c.pszPrefix + "202435973_" + std::to_string(GetCurrentProcessId()) + ".sas";
        DeleteFileA(path.c_str());
        tsl.m_szStartupProgramPath[0] = '\0';
        tsl.m_szTempProgramPath[0] = '\0';
        {
            SyscallTableGuard<FileSyscalls> guard(g_fileSyscalls);
            g_fileSyscalls.pfnWriteFile = halfWrite;
            g_writeFault = c.fault;
            std::string answer = inCall([&] { EXPECT_EQ(saveSASProgramToTempFile(c.nFunctionId, kProgram), 0); });
            EXPECT_EQ(answer, std::string("CompoundExpression[Message[MessageName[Tessel, \"unableToWriteToFile\"], ")
                                  + c.pszMessageArgs + "], Sentinel]");
            EXPECT_EQ(tsl.m_hFile, nullptr);
            EXPECT_EQ(readWholeTestFile(path), "<missing>");
        }
        // The next call writes the whole program under the same name.
        ASSERT_EQ(saveSASProgramToTempFile(c.nFunctionId, kProgram), 1);
        EXPECT_EQ(std::string(c.nFunctionId == 3 ? tsl.m_szStartupProgramPath : tsl.m_szTempProgramPath), path);
        EXPECT_EQ(readWholeTestFile(path), kProgram);
        DeleteFileA(path.c_str());
    }
}

// The wipe of the temporary program file: WriteFile and DeleteFileA replaced by spies that count
// the bytes written (and whether all were zeros) and can fail.
enum WipeFault { eWipeNone, eWipeWriteFails, eWipeDeleteFails };
WipeFault g_wipeFault;
long long g_llWipeBytes;
bool g_bWipeAllZero;
BOOL WINAPI wipeWrite(HANDLE h, LPCVOID p, DWORD cb, LPDWORD pcbWritten, LPOVERLAPPED o)
{
    if (g_wipeFault == eWipeWriteFails) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    for (DWORD i = 0; i < cb; i++)
        if (static_cast<const char *>(p)[i] != 0)
            g_bWipeAllZero = false;
    g_llWipeBytes += cb;
    return g_fileSyscallsReal.pfnWriteFile(h, p, cb, pcbWritten, o);
}
BOOL WINAPI wipeDelete(LPCSTR pszPath)
{
    if (g_wipeFault == eWipeDeleteFails) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return g_fileSyscallsReal.pfnDeleteFileA(pszPath);
}

TEST_F(Files, TheTemporaryProgramIsOverwrittenWithZerosThenDeleted)
{
    struct Case {
        const char *pszName;
        size_t cbProgram; // 0: no file was written
        WipeFault fault;
        int nResult;
        bool bFileLeft; // the file is still there afterwards (all zeros, its whole length)
    } cases[] = {
        {"short program", 40, eWipeNone, 1, false},
        {"one chunk exactly", 4096, eWipeNone, 1, false},
        {"several chunks and a rest", 3 * 4096 + 17, eWipeNone, 1, false},
        {"no program file", 0, eWipeNone, 1, false},
        {"overwrite fails: deleted all the same", 5000, eWipeWriteFails, 0, false},
        {"delete fails: left overwritten", 5000, eWipeDeleteFails, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        tsl.m_szTempProgramPath[0] = '\0';
        std::string program;
        for (size_t i = 0; i < c.cbProgram; i++)
            program += "pw=Secret1;"[i % 11];
        if (c.cbProgram > 0)
            ASSERT_EQ(saveSASProgramToTempFile(5, program.c_str()), 1);
        std::string path = tsl.m_szTempProgramPath;
        g_wipeFault = c.fault;
        g_llWipeBytes = 0;
        g_bWipeAllZero = true;
        {
            SyscallTableGuard<FileSyscalls> guard(g_fileSyscalls);
            g_fileSyscalls.pfnWriteFile = wipeWrite;
            g_fileSyscalls.pfnDeleteFileA = wipeDelete;
            EXPECT_EQ(wipeTempProgramFile(), c.nResult);
        }
        EXPECT_EQ(std::string(tsl.m_szTempProgramPath), path);
        if (c.fault != eWipeWriteFails) {
            EXPECT_EQ(g_llWipeBytes, (long long)c.cbProgram);
            EXPECT_TRUE(g_bWipeAllZero);
        }
        if (c.bFileLeft) {
            EXPECT_EQ(readWholeTestFile(path), std::string(c.cbProgram, '\0'));
            DeleteFileA(path.c_str());
        } else if (!path.empty()) {
            EXPECT_EQ(readWholeTestFile(path), "<missing>");
        }
        // The next program is written in full under a name of its own.
        ASSERT_EQ(saveSASProgramToTempFile(5, "data a; run;"), 1);
        EXPECT_EQ(readWholeTestFile(tsl.m_szTempProgramPath), "data a; run;");
        DeleteFileA(tsl.m_szTempProgramPath);
        tsl.m_szTempProgramPath[0] = '\0';
    }
}

// GetFileSizeEx replaced: it reports g_llFakeSize, or fails with ERROR_ACCESS_DENIED when that is -1.
long long g_llFakeSize;
BOOL WINAPI fakeFileSize(HANDLE, PLARGE_INTEGER pSize)
{
    if (g_llFakeSize < 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    pSize->QuadPart = g_llFakeSize;
    return TRUE;
}

TEST_F(Files, ALogLargerThanTheBufferIsRefused)
{
    // The log on disk has 32 bytes; the size the read is told decides.
    writeWholeTestFile(tsl.m_szPrinttoLogPath, std::string(32, 'L'));
    const char kOutOfMem[] = "CompoundExpression[Message[MessageName[Tessel, \"outOfMem\"]], Sentinel]";
    struct Case {
        const char *what;
        long long llSize;
        const char *pszAnswer;
    } cases[] = {
        {"4 GiB and 16 bytes: the low word alone reads as 16", 0x100000010LL, kOutOfMem},
        {"4 GiB and 32 bytes: the low word alone is the file's real size", 0x100000020LL, kOutOfMem},
        {"one over the buffer's limit", 0x7fffffffLL, kOutOfMem},
        {"the size query fails", -1,
         "CompoundExpression[Message[MessageName[Tessel, \"unableToGetFileSize\"], \"log\", 5], Sentinel]"},
    };
    SyscallTableGuard<FileSyscalls> guard(g_fileSyscalls);
    g_fileSyscalls.pfnGetFileSizeEx = fakeFileSize;
    for (const Case &c : cases) {
        g_llFakeSize = c.llSize;
        std::string answer = inCall([this] { EXPECT_EQ(readLogFile(tsl.m_szPrinttoLogPath), 0); });
        EXPECT_EQ(answer, c.pszAnswer) << c.what;
    }
    // The file is not held open after a refusal: it can be deleted.
    EXPECT_NE(DeleteFileA(tsl.m_szPrinttoLogPath), 0);
    releaseResultBuffers();
}

TEST_F(Files, FormatWidthFile)
{
    // No rules: an existing file is left as it is.
    writeWholeTestFile(tsl.m_szFormatWidthPath, "old");
    tsl.m_nFormatWidths = 0;
    EXPECT_EQ(writeFormatWidthFile(), 1);
    EXPECT_EQ(readWholeTestFile(tsl.m_szFormatWidthPath), "old");

    char szA[] = "AGE", szB[] = "NAME";
    char *names[] = {szA, szB};
    int widths[] = {5, 12};
    tsl.m_varNameWithFormat = names;
    tsl.m_formatWidthForVarName = widths;
    tsl.m_nFormatWidths = 2;
    EXPECT_EQ(writeFormatWidthFile(), 1);
    std::string expected("\x02\0\0\0\x03\0\0\0AGE\x05\0\0\0\x04\0\0\0NAME\x0c\0\0\0", 27);
    EXPECT_EQ(readWholeTestFile(tsl.m_szFormatWidthPath), expected);
    tsl.m_varNameWithFormat = nullptr;
    tsl.m_formatWidthForVarName = nullptr;
    tsl.m_nFormatWidths = 0;
    DeleteFileA(tsl.m_szFormatWidthPath);
}

// DeleteFileA for the print-to files: the first nFailures calls fail with dwFakeDeleteError, the
// rest delete.
int g_nFakeDeleteFailures;
DWORD g_dwFakeDeleteError;
int g_nFakeDeleteCalls;
BOOL WINAPI flakyDelete(LPCSTR pszPath)
{
    if (g_nFakeDeleteCalls++ < g_nFakeDeleteFailures) {
        SetLastError(g_dwFakeDeleteError);
        return FALSE;
    }
    return DeleteFileA(pszPath);
}

// The log held open by another program as it reads it (read access, sharing only reads), let go
// during the second wait.
HANDLE g_hHeldLog;
void WINAPI releaseHeldLogOnSecondSleep(DWORD)
{
    if (++g_nFakeSleeps == 2)
        CloseHandle(g_hHeldLog);
}

TEST_F(Files, PrinttoFilesHeldForAMomentAreDeletedWithoutAnAlert)
{
    const char kLogAlert[] = "Unable to delete Printto Log file.";
    struct Case {
        const char *what;
        int nFailures;
        DWORD dwError;
        int bQuiet;
        int nCalls, nSleeps; // DeleteFileA calls and waits
        bool bGone;
        std::vector<std::string> alerts;
    } cases[] = {
        {"a sharing violation that clears", 3, ERROR_SHARING_VIOLATION, 0, 4, 3, true, {}},
        {"one that clears at the last attempt", 19, ERROR_SHARING_VIOLATION, 0, 20, 19, true, {}},
        {"one that does not clear", 20, ERROR_SHARING_VIOLATION, 0, 20, 19, false, {kLogAlert}},
        {"one that does not clear, quiet", 20, ERROR_SHARING_VIOLATION, 1, 20, 19, false, {}},
        {"access denied is not tried again", 1, ERROR_ACCESS_DENIED, 0, 1, 0, false, {kLogAlert}},
        {"deleted meanwhile by the other program", 1, ERROR_FILE_NOT_FOUND, 0, 1, 0, false, {}},
    };
    AlertWatcher watcher;
    SyscallTableGuard<FileSyscalls> guard(g_fileSyscalls);
    g_fileSyscalls.pfnDeleteFileA = flakyDelete;
    DeleteFileA(tsl.m_szPrinttoLstPath);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeWholeTestFile(tsl.m_szPrinttoLogPath, "log");
        g_nFakeDeleteFailures = c.nFailures;
        g_dwFakeDeleteError = c.dwError;
        g_nFakeDeleteCalls = 0;
        g_nFakeSleeps = 0;
        deletePrinttoFiles(c.bQuiet);
        EXPECT_EQ(g_nFakeDeleteCalls, c.nCalls);
        EXPECT_EQ(g_nFakeSleeps, c.nSleeps);
        EXPECT_EQ(readWholeTestFile(tsl.m_szPrinttoLogPath) == "<missing>", c.bGone);
        EXPECT_EQ(watcher.takeTexts(), c.alerts);
    }

    // A real hold, as another link program reads the log: the delete waits until it is let go.
    g_fileSyscalls.pfnDeleteFileA = g_fileSyscallsReal.pfnDeleteFileA;
    writeWholeTestFile(tsl.m_szPrinttoLogPath, "log");
    g_hHeldLog = CreateFileA(tsl.m_szPrinttoLogPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(g_hHeldLog, INVALID_HANDLE_VALUE);
    g_win32Syscalls.pfnSleep = releaseHeldLogOnSecondSleep;
    g_nFakeSleeps = 0;
    deletePrinttoFiles(0);
    EXPECT_EQ(g_nFakeSleeps, 2);
    EXPECT_EQ(readWholeTestFile(tsl.m_szPrinttoLogPath), "<missing>");
    EXPECT_EQ(watcher.takeTexts(), std::vector<std::string>{});
}

TEST_F(Files, ReadingTheLogAndListing)
{
    // 32 bytes are read whole and terminated inside the buffer.
    std::string log32(32, 'L');
    writeWholeTestFile(tsl.m_szPrinttoLogPath, log32);
    ASSERT_EQ(readLogFile(tsl.m_szPrinttoLogPath), 1);
    EXPECT_EQ(std::string(tsl.m_logContents), log32);
    EXPECT_GE(tsl.m_nLogContentsAlloc, 33);

    // An empty listing reads as the empty string.
    writeWholeTestFile(tsl.m_szPrinttoLstPath, "");
    ASSERT_EQ(readLstFile(tsl.m_szPrinttoLstPath), 1);
    EXPECT_STREQ(tsl.m_lstContents, "");

    // A log held open by another process: four attempts, a wait after each failed one but the last.
    HANDLE hHeld = CreateFileA(tsl.m_szPrinttoLogPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
    g_nFakeSleeps = 0;
    std::string answer = inCall([this] { EXPECT_EQ(readLogFile(tsl.m_szPrinttoLogPath), 0); });
    CloseHandle(hHeld);
    EXPECT_EQ(answer, "CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"log\", 32], Sentinel]");
    EXPECT_EQ(g_nFakeSleeps, 3);

    // A missing listing names "lst".
    DeleteFileA(tsl.m_szPrinttoLstPath);
    answer = inCall([this] { EXPECT_EQ(readLstFile(tsl.m_szPrinttoLstPath), 0); });
    EXPECT_EQ(answer, "CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"lst\", 2], Sentinel]");

    deletePrinttoFiles(1);
    EXPECT_EQ(readWholeTestFile(tsl.m_szPrinttoLogPath), "<missing>");
    releaseResultBuffers();
    releaseResultBuffers();
    EXPECT_EQ(tsl.m_logContents, nullptr);
}

} // namespace
