// tests/session/sessionStatus_test.cpp -- the error-check report's lines parsed from a print-to log:
// the flags, the line limits, and the answers of a report that cannot be read or a check program
// that cannot be saved.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "core/LinkContext.h"
#include "linktext.h"
#include "session/session.h"
#include "wstp.h"

namespace {

// The report lines of a check, parsed from a print-to log written here.
class Report : public ::testing::Test {
protected:
    void SetUp() override
    {
        char szTemp[MAX_PATH];
        GetTempPathA(sizeof szTemp, szTemp);
        snprintf(tsl.m_szPrinttoLogPath, sizeof tsl.m_szPrinttoLogPath, "%sreport_test.log", szTemp);
    }
    void TearDown() override { DeleteFileA(tsl.m_szPrinttoLogPath); }

    std::string parse(const std::string &log, unsigned *pbError, unsigned *pnReturn)
    {
        HANDLE h = CreateFileA(tsl.m_szPrinttoLogPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD n = 0;
        WriteFile(h, log.data(), (DWORD)log.size(), &n, nullptr);
        CloseHandle(h);
        LoopbackFixture lb;
        stdlink = lb.link;
        *pbError = 0;
        *pnReturn = checkLogForErrorCheckMacroReport(pbError);
        WSPutSymbol(lb.link, "Sentinel");
        WSEndPacket(lb.link);
        std::string answer = readExpressionText(lb.link);
        stdlink = nullptr;
        return answer;
    }
};

std::string reportLog(const std::string &syserr, const std::string &syscc, const std::string &obsLine)
{
    return "NOTE: something\r\nsyntaxcheck option setting= NOSYNTAXCHECK\r\n"
           "dmssynchk option setting= NODMSSYNCHK\r\n"
        + obsLine + "replace option setting=REPLACE\r\nsyserr= " + syserr + "\r\nsyscc= " + syscc
        + "\r\nerror exists= 0\r\n";
}

TEST_F(Report, LinesFlagsAndLimits)
{
    const std::string kObs = "obs option setting=9223372036854775807\r\n";
    struct Case {
        const char *pszName;
        std::string log;
        unsigned nReturn;
        unsigned bError;
        const char *pszAnswer;
    } cases[] = {
        {"all zero", reportLog("0", "0", kObs), 1, 0, "Sentinel"},
        {"syscc 4", reportLog("0", "4", kObs), 1, 1, "Sentinel"},
        {"syserr 10 starts with another digit", reportLog("10", "0", kObs), 1, 1, "Sentinel"},
        {"no obs line", reportLog("0", "0", ""), 0, 0,
         "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"checkLogForErrorCheckMacroReport: "
         "unable to find target while parsing log\"], $Failed]"},
        {"a line of 127 characters", reportLog("0", "0", "obs option setting=" + std::string(108, '9') + "\r\n"), 1,
         0, "Sentinel"},
        {"a line of 128 characters", reportLog("0", "0", "obs option setting=" + std::string(109, '9') + "\r\n"), 0,
         0,
         "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"checkLogForErrorCheckMacroReport: "
         "unable to find end of target line while parsing log\"], $Failed]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        unsigned bError = 0, nReturn = 0;
        EXPECT_EQ(parse(c.log, &bError, &nReturn), c.pszAnswer);
        EXPECT_EQ(nReturn, c.nReturn);
        EXPECT_EQ(bError, c.bError);
    }
    unsigned bError = 0, nReturn = 0;
    parse(reportLog("0", "4", "obs option setting=" + std::string(108, '9') + "\n"), &bError, &nReturn);
    EXPECT_EQ(strlen(tsl.m_errorCheckReportLines[2]), 127u);
    EXPECT_STREQ(tsl.m_errorCheckReportLines[5], "syscc= 4");
    EXPECT_STREQ(tsl.m_errorCheckReportLines[0], "syntaxcheck option setting= NOSYNTAXCHECK");
}

// A check whose program cannot be saved answers the file's message and $Failed, and nothing reaches
// SAS: the temp folder does not exist.
TEST(ErrorCheck, UnsavedCheckProgramAnswersTheFileMessageAlone)
{
    char szSavedDir[kPathBufferSize];
    snprintf(szSavedDir, sizeof szSavedDir, "%s", tsl.m_szTempDir);
    snprintf(tsl.m_szTempDir, sizeof tsl.m_szTempDir, "%s", "C:\\no-such-folder-of-tessel\\");
    tsl.m_szTempProgramPath[0] = '\0';
    LoopbackFixture lb;
    stdlink = lb.link;
    runErrorCheckMacro();
    std::string answer = readExpressionText(lb.link);
    stdlink = nullptr;
    snprintf(tsl.m_szTempDir, sizeof tsl.m_szTempDir, "%s", szSavedDir);
    tsl.m_szTempProgramPath[0] = '\0';
    EXPECT_EQ(answer, "CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"SAS program file\", 3], "
                      "$Failed]");
}

} // namespace
