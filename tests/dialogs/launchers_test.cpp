// tests/dialogs/launchers_test.cpp -- every modal launcher against the scripted dialog program:
// inputs where the dialog program reads them, outputs copied and terminated, passwords only when
// given, cancels and silent exits, length words larger than their fields, an answer given just
// before the program ends, a program that ended with the exit code 259, and the failures the
// launchers report (no SAS, no dialog program, a failed wait on it).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "exitAtOnce.h"
#include "dialogs/dialogData.h"
#include "dialogs/dialogs.h"
#include "win32/win32.h"
#include "core/LinkContext.h"
#include "linktext.h"
#include "memberListing.h"
#include "messages/messages.h"
#include "scriptedGui.h"
#include "channel/sharedMem.h"

namespace {

const char kQuestion[] = "A file with the name you provided already exists in the specified directory.\r\n"
                         "Do you want to overwrite the existing file?";

void setText(char *pszField, size_t cb, const char *pszText)
{
    snprintf(pszField, cb, "%s", pszText);
}
#define SET(field, text) setText(field, sizeof field, text)

// Fills every field a dialog may touch with a marker, so that a test sees what changed.
void presetFields()
{
    SET(tsl.m_szPath, "old path");
    SET(tsl.m_szLibPath, "old folder");
    SET(tsl.m_szLibname, "OLDLIB");
    SET(tsl.m_szLabel, "old label");
    SET(tsl.m_szSASexePath, "old sas");
    SET(tsl.m_szProgramPath, "old program");
    SET(tsl.m_szReadPwd, "oldr");
    SET(tsl.m_szWritePwd, "oldw");
    SET(tsl.m_szAlterPwd, "olda");
    tsl.m_bEncrypted = 0;
    tsl.m_bExportToJMP = 0;
}

// The dialog program takes its answer and writes its log under this named mutex (gui/README.md).
// Held by the test, it keeps the dialog program from answering until the test lets it go.
const char kScriptMutexName[] = "tesselGUIScriptMutex";
HANDLE g_hScriptLock;

void holdScriptLock()
{
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, kScriptMutexName);
    ASSERT_NE(hMutex, nullptr);
    DWORD dw = WaitForSingleObject(hMutex, 10000);
    ASSERT_TRUE(dw == WAIT_OBJECT_0 || dw == WAIT_ABANDONED);
    g_hScriptLock = hMutex;
}

void releaseScriptLock()
{
    if (g_hScriptLock != nullptr) {
        ReleaseMutex(g_hScriptLock);
        CloseHandle(g_hScriptLock);
        g_hScriptLock = nullptr;
    }
}

// The launchers' wait on the dialog program's handle, with the program held back from answering
// until the launcher first asks whether it runs: the launcher has read the result word as
// unanswered by then. The wait lets the program answer and end, and then answers as the real wait
// does ("late": ended, the answer written between the launcher's look at the word and its
// question) or fails ("fail").
enum class ProgramWait { late, fail };
ProgramWait g_programWait;

DWORD WINAPI fakeProgramWait(HANDLE hProcess, DWORD)
{
    releaseScriptLock();
    DWORD dw = WaitForSingleObject(hProcess, 10000);
    if (g_programWait == ProgramWait::fail) {
        SetLastError(ERROR_ACCESS_DENIED);
        return WAIT_FAILED;
    }
    return dw;
}

// The launchers poll the result word once a second; the tests poll every 5 ms, which the dialog
// program's scripted answers do not notice.
void WINAPI fastSleep(DWORD) { Sleep(5); }

void useProgramWait(ProgramWait w)
{
    g_programWait = w;
    g_win32Syscalls.pfnWaitForSingleObject = fakeProgramWait;
    holdScriptLock();
}

struct LaunchCase {
    const char *name;
    std::vector<std::string> answers;
    std::function<void()> setup;      // after presetFields
    std::function<unsigned()> launch;
    unsigned expected;
    std::function<void()> check;      // the fields afterwards
    std::vector<std::string> log;     // what the dialog program logged
    std::vector<std::string> alerts;  // in-process alerts shown
};

class Launchers : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        std::string dir = installDir();
        SET(tsl.m_szGUIExePath, (dir + "tesselGUI.exe").c_str());
        SET(tsl.m_szCalyxDLLPath, (dir + "calyx.dll").c_str());
        SET(tsl.m_szBlobPath, (gui.answersPath + ".blob").c_str());
        tsl.m_bSASIsRunning = 1;
        g_win32Syscalls.pfnSleep = fastSleep;
    }
    void TearDown() override
    {
        releaseScriptLock();
        g_win32Syscalls = g_win32SyscallsReal;
        stopDlgSharedMem();
        DeleteFileA(tsl.m_szBlobPath);
    }
    void run(const std::vector<LaunchCase> &cases)
    {
        for (const LaunchCase &c : cases) {
            SCOPED_TRACE(c.name);
            presetFields();
            tsl.m_bSASIsRunning = 1;
            if (c.setup)
                c.setup();
            gui.answers(c.answers);
            gui.clearLog();
            watcher.take();
            EXPECT_EQ(c.launch(), c.expected);
            releaseScriptLock();
            if (c.check)
                c.check();
            EXPECT_EQ(gui.log(), c.log);
            std::vector<std::string> alerts;
            for (const SeenAlert &a : watcher.take())
                alerts.push_back(a.caption + ": " + a.text);
            EXPECT_EQ(alerts, c.alerts);
        }
    }
    ScriptedGui gui;
    AlertWatcher watcher;
};

} // namespace

TEST_F(Launchers, FileOpenAndChooseMember)
{
    std::vector<LaunchCase> cases = {
        {"104 path and read password", {"104 path=C:\\data\\class.sas7bdat read=secret"}, nullptr,
         [] { return showFileOpenForImportDlg(); }, 1,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "C:\\data\\class.sas7bdat");
             EXPECT_STREQ(tsl.m_szReadPwd, "secret");
         },
         {"104 => path=\"C:\\\\data\\\\class.sas7bdat\" read.len=6"}, {}},
        {"104 without password: the field emptied before the wait stays empty", {"104 path=C:\\d\\cars.jmp"}, nullptr,
         [] { return showFileOpenForImportDlg(); }, 1,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "C:\\d\\cars.jmp");
             EXPECT_STREQ(tsl.m_szReadPwd, "");
         },
         {"104 => path=\"C:\\\\d\\\\cars.jmp\" read.len=0"}, {}},
        {"104 cancelled", {"cancel"}, nullptr, [] { return showFileOpenForImportDlg(); }, 0,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "old path");
             EXPECT_STREQ(tsl.m_szReadPwd, "");
         },
         {"104 => cancel"}, {}},
        {"104 path length over the field: refused, nothing overrun", {"104 path=C:\\x.sas7bdat read=pw result=1500"},
         nullptr, [] { return showFileOpenForImportDlg(); }, 0,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "old path");
             EXPECT_STREQ(tsl.m_szLibPath, "old folder");
             EXPECT_STREQ(tsl.m_szReadPwd, "") << "no output is committed from a refused answer";
         },
         {"104 => path=\"C:\\\\x.sas7bdat\" read.len=2 result=1500"},
         {"Tessel Error: showFileOpenForImportDlg: the dialog program answered a text of 1500 bytes for a field of 1023"}},
        {"104 password length over the field", {"104 path=C:\\a.sas7bdat read=pw len.read=65"}, nullptr,
         [] { return showFileOpenForImportDlg(); }, 0,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "old path");
             EXPECT_STREQ(tsl.m_szReadPwd, "");
         },
         {"104 => path=\"C:\\\\a.sas7bdat\" read.len=2 len.read=65"},
         {"Tessel Error: showFileOpenForImportDlg: the dialog program answered a text of 65 bytes for a field of 64"}},
        {"105 works without SAS", {"105 path=C:\\SAS\\sas.exe"}, [] { tsl.m_bSASIsRunning = 0; },
         [] { return showFileOpenDlg(105); }, 1, [] { EXPECT_STREQ(tsl.m_szSASexePath, "C:\\SAS\\sas.exe"); },
         {"105 => path=\"C:\\\\SAS\\\\sas.exe\""}, {}},
        {"107 without SAS: the Note, no file dialog", {"118"}, [] { tsl.m_bSASIsRunning = 0; },
         [] { return showFileOpenDlg(107); }, 0, [] { EXPECT_STREQ(tsl.m_szProgramPath, "old program"); },
         {"118 type=3 text=\"SAS is not running.\" => ok"}, {}},
        {"107 with SAS", {"107 path=C:\\progs\\report.sas"}, nullptr, [] { return showFileOpenDlg(107); }, 1,
         [] { EXPECT_STREQ(tsl.m_szProgramPath, "C:\\progs\\report.sas"); },
         {"107 => path=\"C:\\\\progs\\\\report.sas\""}, {}},
        {"106 member from the listing", {"106 member=CARS read=pw"},
         [] {
             SET(tsl.m_szLibname, "MYLIB");
             ASSERT_TRUE(writeMemberListing(tsl.m_szCalyxDLLPath, tsl.m_szBlobPath, {"CLASS", "CARS"}));
         },
         [] { return showChooseLibMemberForImportDlg(); }, 1,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "CARS");
             EXPECT_STREQ(tsl.m_szReadPwd, "pw");
             EXPECT_STREQ(tsl.m_szLibname, "MYLIB");
         },
         {"106 libref=\"MYLIB\" members={\"CLASS\", \"CARS\"} => member=\"CARS\" read.len=2"}, {}},
    };
    run(cases);
}

TEST_F(Launchers, SaveAsQueryAndAlert)
{
    std::vector<LaunchCase> cases = {
        {"108 everything", {"108 path=C:\\out\\class.sas7bdat label=\"Class data\" read=r1 write=w22 alter=a333 encrypted=1 jmp=0"},
         [] { tsl.m_bEncrypted = 1; }, [] { return showFileSaveAsDlg(); }, 1,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "C:\\out\\class.sas7bdat");
             EXPECT_STREQ(tsl.m_szLabel, "Class data");
             EXPECT_STREQ(tsl.m_szReadPwd, "r1");
             EXPECT_STREQ(tsl.m_szWritePwd, "w22");
             EXPECT_STREQ(tsl.m_szAlterPwd, "a333");
             EXPECT_EQ(tsl.m_bEncrypted, 1u);
             EXPECT_EQ(tsl.m_bExportToJMP, 0u);
         },
         {"108 label=\"old label\" encrypted=1 => path=\"C:\\\\out\\\\class.sas7bdat\" label=\"Class data\" read.len=2 "
          "write.len=3 alter.len=4 encrypted=1 jmp=0"},
         {}},
        {"108 label of 5, path of 20 at data offset 237", {"108 path=C:\\out\\abcdefghij.xy label=abcde"}, nullptr,
         [] { return showFileSaveAsDlg(); }, 1,
         [] {
             EXPECT_EQ(memcmp(tsl.m_pDlgData + 237, "C:\\out\\abcdefghij.xy", 20), 0);
             EXPECT_EQ(readRegionInt(tsl.m_pDlgData, 0), 20);
             EXPECT_STREQ(tsl.m_szPath, "C:\\out\\abcdefghij.xy");
             EXPECT_STREQ(tsl.m_szLabel, "abcde");
             EXPECT_STREQ(tsl.m_szReadPwd, "") << "passwords emptied, none given";
             EXPECT_STREQ(tsl.m_szWritePwd, "");
             EXPECT_STREQ(tsl.m_szAlterPwd, "");
         },
         {"108 label=\"old label\" encrypted=0 => path=\"C:\\\\out\\\\abcdefghij.xy\" label=\"abcde\" read.len=0 "
          "write.len=0 alter.len=0 encrypted=0 jmp=0"},
         {}},
        {"108 JMP without a label keeps the label", {"108 path=C:\\out\\t.jmp jmp=1"}, nullptr,
         [] { return showFileSaveAsDlg(); }, 1,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "C:\\out\\t.jmp");
             EXPECT_STREQ(tsl.m_szLabel, "old label");
             EXPECT_EQ(tsl.m_bExportToJMP, 1u);
         },
         {"108 label=\"old label\" encrypted=0 => path=\"C:\\\\out\\\\t.jmp\" label=\"\" read.len=0 write.len=0 "
          "alter.len=0 encrypted=0 jmp=1"},
         {}},
        {"108 label length over the field", {"108 path=C:\\o.sas7bdat label=abc len.label=256"}, nullptr,
         [] { return showFileSaveAsDlg(); }, 0,
         [] {
             EXPECT_STREQ(tsl.m_szPath, "old path");
             EXPECT_STREQ(tsl.m_szLabel, "old label");
         },
         {"108 label=\"old label\" encrypted=0 => path=\"C:\\\\o.sas7bdat\" label=\"abc\" read.len=0 write.len=0 "
          "alter.len=0 encrypted=0 jmp=0 len.label=256"},
         {"Tessel Error: showFileSaveAsDlg: the dialog program answered a text of 256 bytes for a field of 255"}},
        {"109 yes", {"109 result=1"}, nullptr, [] { return showQueryDlg("Overwrite File?", kQuestion); }, 1, nullptr,
         {"109 title=\"Overwrite File?\" question=\"A file with the name you provided already exists in the specified "
          "directory.\\r\\nDo you want to overwrite the existing file?\" => yes result=1"},
         {}},
        {"109 no", {"109 answer=no"}, nullptr, [] { return showQueryDlg("T", "Q?"); }, 0, nullptr,
         {"109 title=\"T\" question=\"Q?\" => no"}, {}},
        {"109 without SAS", {"118"}, [] { tsl.m_bSASIsRunning = 0; }, [] { return showQueryDlg("T", "Q?"); }, 0,
         nullptr, {"118 type=3 text=\"SAS is not running.\" => ok"}, {}},
        {"118 alert", {"118"}, nullptr,
         [] {
             showAlertDlg(2, "Careful:\r\nlook twice");
             return 1u;
         },
         1, nullptr, {"118 type=2 text=\"Careful:\\r\\nlook twice\" => ok"}, {}},
    };
    run(cases);
}

TEST_F(Launchers, PasswordsAndLibrary)
{
    std::vector<LaunchCase> cases = {
        {"111 read password", {"111 read=s3cret"}, nullptr, [] { return showGetImportPwdDlg(); }, 1,
         [] { EXPECT_STREQ(tsl.m_szReadPwd, "s3cret"); }, {"111 => read.len=6"}, {}},
        {"111 a 64-character password fits exactly",
         {"111 read=" + std::string(64, 'p')}, nullptr, [] { return showGetImportPwdDlg(); }, 1,
         [] { EXPECT_EQ(std::string(tsl.m_szReadPwd), std::string(64, 'p')); }, {"111 => read.len=64"}, {}},
        {"111 the program exits without answering", {"exit"}, nullptr, [] { return showGetImportPwdDlg(); }, 0,
         [] { EXPECT_STREQ(tsl.m_szReadPwd, ""); }, {"111 => exit"}, {}},
        {"111 an answer for another dialog is a cancel", {"109 result=1"}, nullptr,
         [] { return showGetImportPwdDlg(); }, 0, [] { EXPECT_STREQ(tsl.m_szReadPwd, ""); },
         {"111 => cancel (the answer was for 109)"}, {}},
        {"112 three passwords, the write password empty", {"112 read=r alter=aa"}, nullptr,
         [] { return showGetExportPwdDlg(0); }, 1,
         [] {
             EXPECT_STREQ(tsl.m_szReadPwd, "r");
             EXPECT_STREQ(tsl.m_szWritePwd, "");
             EXPECT_STREQ(tsl.m_szAlterPwd, "aa");
             // Once copied out, the scrub leaves no password byte in the region's slots.
             scrubDialogPasswordSlot();
             const std::string area(reinterpret_cast<const char *>(tsl.m_pDlgData), 256);
             EXPECT_EQ(area.find('r', 4), std::string::npos);
             EXPECT_EQ(area.find("aa"), std::string::npos);
         },
         {"112 => read.len=1 write.len=0 alter.len=2"}, {}},
        {"113 read password and Encrypted", {"113 read=rr encrypted=1"}, nullptr, [] { return showGetExportPwdDlg(1); },
         1,
         [] {
             EXPECT_STREQ(tsl.m_szReadPwd, "rr");
             EXPECT_EQ(tsl.m_bEncrypted, 1u);
             EXPECT_STREQ(tsl.m_szWritePwd, "");
         },
         {"113 => read.len=2 encrypted=1"}, {}},
        {"119 libref and folder", {"119 libref=MYLIB path=C:\\libs\\mine"}, nullptr,
         [] { return showDefineSASLibDlg(); }, 1,
         [] {
             EXPECT_STREQ(tsl.m_szLibname, "MYLIB");
             EXPECT_STREQ(tsl.m_szLibPath, "C:\\libs\\mine");
         },
         {"119 libref=\"OLDLIB\" => libref=\"MYLIB\" path=\"C:\\\\libs\\\\mine\""}, {}},
        {"119 empty libref", {"119 libref= path=C:\\libs\\x"}, nullptr, [] { return showDefineSASLibDlg(); }, 0,
         [] {
             EXPECT_STREQ(tsl.m_szLibname, "OLDLIB");
             EXPECT_STREQ(tsl.m_szLibPath, "") << "emptied before the wait";
         },
         {"119 libref=\"OLDLIB\" => libref=\"\" path=\"C:\\\\libs\\\\x\""},
         {"Tessel Error: Libname cannot be the empty string."}},
        {"119 cancelled", {"119 result=0"}, nullptr, [] { return showDefineSASLibDlg(); }, 0,
         [] { EXPECT_STREQ(tsl.m_szLibname, "OLDLIB"); }, {"119 libref=\"OLDLIB\" => cancel"}, {}},
    };
    run(cases);
}

TEST_F(Launchers, AnswerJustBeforeTheEndAndFailedWait)
{
    // Each dialog answers only after the launcher's first look at the result word (the script lock
    // held until the launcher asks), and the launcher then finds the program ended.
    std::vector<LaunchCase> cases = {
        {"111 answered, then ended before the launcher asked", {"111 read=late1"},
         [] { useProgramWait(ProgramWait::late); }, [] { return showGetImportPwdDlg(); }, 1,
         [] { EXPECT_STREQ(tsl.m_szReadPwd, "late1"); }, {"111 => read.len=5"}, {}},
        {"105 answered, then ended before the launcher asked", {"105 path=C:\\SAS\\sas.exe"},
         [] { useProgramWait(ProgramWait::late); }, [] { return showFileOpenDlg(105); }, 1,
         [] { EXPECT_STREQ(tsl.m_szSASexePath, "C:\\SAS\\sas.exe"); }, {"105 => path=\"C:\\\\SAS\\\\sas.exe\""},
         {}},
        {"111 the wait on the program fails", {"exit"}, [] { useProgramWait(ProgramWait::fail); },
         [] { return showGetImportPwdDlg(); }, 0, [] { EXPECT_STREQ(tsl.m_szReadPwd, ""); }, {"111 => exit"},
         {"Tessel Error: Unable to obtain exit code status of Get Import Pwd dlg process."}},
        {"107 the wait on the program fails", {"107 path=C:\\p.sas"}, [] { useProgramWait(ProgramWait::fail); },
         [] { return showFileOpenDlg(107); }, 0, nullptr, {"107 => path=\"C:\\\\p.sas\""},
         {"Tessel Error: Unable to obtain exit code status of File Open dlg process."}},
    };
    run(cases);
}

// A dialog program may itself end with the exit code 259, the value STILL_ACTIVE reads as: it is
// still seen as ended, and the dialog counts as unanswered at once. A launcher that took the exit
// code for a running program would poll on; past kPollBound polls the fake sleep cancels the dialog
// (result word 0), so that such a launcher ends, too late, instead of hanging.
constexpr int kPollBound = 400;
int g_nPolls;
DWORD g_dwEndedExitCode; // the exit code of the program the launcher's wait found ended

void WINAPI boundedSleep(DWORD)
{
    if (++g_nPolls == kPollBound && tsl.m_pDlgData != nullptr)
        writeRegionInt(tsl.m_pDlgData, kDlgResultOffset, kDlgResultCancelled);
    Sleep(5);
}

DWORD WINAPI recordingWait(HANDLE hProcess, DWORD ms)
{
    DWORD dw = WaitForSingleObject(hProcess, ms);
    if (dw == WAIT_OBJECT_0)
        GetExitCodeProcess(hProcess, &g_dwEndedExitCode);
    return dw;
}

TEST_F(Launchers, ProgramEndedWithExitCode259IsSeenAsEnded)
{
    struct Case {
        const char *name;
        std::function<unsigned()> launch;
        std::function<void()> check; // nothing taken from the unanswered dialog
    } cases[] = {
        {"111, result word polled", [] { return showGetImportPwdDlg(); },
         [] { EXPECT_STREQ(tsl.m_szReadPwd, "") << "emptied before the wait, nothing taken"; }},
        {"105, path taken while it runs", [] { return showFileOpenDlg(105); },
         [] { EXPECT_STREQ(tsl.m_szSASexePath, "old sas"); }},
    };
    char szSelf[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, szSelf, sizeof szSelf), 0u);
    SET(tsl.m_szGUIExePath, szSelf);
    SetEnvironmentVariableA(kExitCodeVariable, "259");
    g_win32Syscalls.pfnSleep = boundedSleep;
    g_win32Syscalls.pfnWaitForSingleObject = recordingWait;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        presetFields();
        g_nPolls = 0;
        g_dwEndedExitCode = 0;
        EXPECT_EQ(c.launch(), 0u);
        EXPECT_LT(g_nPolls, kPollBound) << "the ended program was taken for a running one";
        EXPECT_EQ(g_dwEndedExitCode, (DWORD)STILL_ACTIVE) << "the program seen ended is the one with exit code 259";
        c.check();
    }
    SetEnvironmentVariableA(kExitCodeVariable, nullptr);
    EXPECT_TRUE(watcher.take().empty());
}

TEST_F(Launchers, MissingDialogProgramOpensTheAnswer)
{
    struct Case {
        const char *name;
        std::function<unsigned()> launch;
        const char *alert;
        const char *answer;
    } cases[] = {
        {"111", [] { return showGetImportPwdDlg(); },
         "Tessel Error: tessel: Get Import Pwd dlg: Unable to create process. LastError=2",
         "CompoundExpression[Message[MessageName[Tessel, \"unableToCreateProcess\"], \"Get Import Pwd Dlg\", 2], $Failed]"},
        {"106", [] { return showChooseLibMemberForImportDlg(); },
         "Tessel Error: tessel: showChooseLibMemberForImportDlg: Unable to create process. LastError=2",
         "CompoundExpression[Message[MessageName[Tessel, \"unableToCreateProcess\"], \"Choose LibMember Dlg\", 2], "
         "$Failed]"},
    };
    std::string dir = installDir();
    SET(tsl.m_szGUIExePath, (dir + "no-such-dialog-program.exe").c_str());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackFixture lb;
        stdlink = lb.link;
        EXPECT_EQ(c.launch(), 0u);
        putStatus(kStatusFailed);
        WSEndPacket(lb.link);
        EXPECT_EQ(readExpressionText(lb.link), c.answer);
        stdlink = nullptr;
        std::vector<SeenAlert> seen = watcher.take();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption + ": " + seen[0].text, c.alert);
    }
}
