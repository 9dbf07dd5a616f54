// tests/link/taskReplies_test.cpp -- every reply code of every task of every worker gets exactly one
// complete answer: a table over (worker, task) and the ways a task can end (the reply codes 999,
// 1000, 1001, 1004, 1047 and an unrecognised 5; no reply: the channel broken, the wait cancelled
// in the progress window, SAS ended), each call made through the function table's trampoline
// against the in-process SAS side (tests/support/fakeSASSide.*) and the scripted dialog program.
//
// An answer is shown as its messages and its result ("Tessel::commLinkBroken $Failed"); the
// reader's test double answers "data" (tests/support/fakeReader.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "fakeSASSide.h"
#include "link/link.h"
#include "linktext.h"
#include "endProgressWindow.h"
#include "scriptedGui.h"
#include "channel/sharedMem.h"
#include "testFiles.h"
#include "wstp.h"

namespace {

// The ways a task ends, in the order of a row's expected answers.
struct Ending {
    const char *pszName;
    int nRC;
    int nEnding;
};
const Ending kEndings[] = {
    {"999", 999, eFakeEnding_reply},          {"1000", 1000, eFakeEnding_reply},
    {"1001", 1001, eFakeEnding_reply},        {"1004", 1004, eFakeEnding_reply},
    {"1047", 1047, eFakeEnding_reply},        {"unrecognised 5", 5, eFakeEnding_reply},
    {"broken", 0, eFakeEnding_abandon},       {"cancelled", 0, eFakeEnding_cancel},
    {"SAS ended", 0, eFakeEnding_exit},
};
constexpr size_t kEndingCount = sizeof kEndings / sizeof kEndings[0];

// The index of `]` or `,` that ends the argument starting at i (brackets and strings skipped).
size_t argumentEnd(const std::string &s, size_t i)
{
    int nDepth = 0;
    for (; i < s.size(); i++) {
        char c = s[i];
        if (c == '"') {
            for (i++; i < s.size() && s[i] != '"'; i++) {
                if (s[i] == '\\')
                    i++;
            }
        } else if (c == '[') {
            nDepth++;
        } else if (c == ']') {
            if (nDepth == 0)
                return i;
            nDepth--;
        } else if (c == ',' && nDepth == 0) {
            return i;
        }
    }
    return s.size();
}

// "Sym::name ... result": the answer's messages in order and its result.
std::string summary(const std::string &answer)
{
    std::string out;
    std::string rest = answer;
    const std::string kCompound = "CompoundExpression[";
    const std::string kName = "Message[MessageName[";
    while (rest.compare(0, kCompound.size(), kCompound) == 0 && rest.back() == ']') {
        std::string first = rest.substr(kCompound.size(), argumentEnd(rest, kCompound.size()) - kCompound.size());
        if (first.compare(0, kName.size(), kName) != 0)
            break;
        size_t comma = first.find(", \"", kName.size());
        size_t close = first.find('"', comma + 3);
        out += first.substr(kName.size(), comma - kName.size()) + "::" + first.substr(comma + 3, close - comma - 3) + " ";
        size_t start = kCompound.size() + first.size() + 2; // past ", "
        rest = rest.substr(start, rest.size() - 1 - start);
    }
    if (rest.compare(0, 15, "List[List[Rule[") == 0)
        rest = "data";
    return out + rest;
}

struct Row {
    const char *pszWorker;   // the function table's name of the worker
    std::string args;        // the call's options
    int nTaskId;             // the task whose ending the row varies; every other task succeeds
    std::vector<std::string> dialogs; // scripted dialog answers of the successful path
    std::string expected[kEndingCount]; // the answer's summary for each ending, in kEndings' order
};

class TaskReplies : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        char szTemp[MAX_PATH];
        GetTempPathA(sizeof szTemp, szTemp);
        dir = std::string(szTemp) + "taskReplies_test\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        set(tsl.m_szTempDir, dir);
        set(tsl.m_szInstallDir, dir);
        set(tsl.m_szBlobPath, dir + "tessel_data.blob");
        set(tsl.m_szPrinttoLogPath, dir + "printto.log");
        set(tsl.m_szPrinttoLstPath, dir + "printto.lst");
        set(tsl.m_szDefaultLogPath, dir + "default.log");
        set(tsl.m_szDefaultLstPath, dir + "default.lst");
        std::string install = installDir();
        set(tsl.m_szGUIExePath, install + "tesselGUI.exe");
        set(tsl.m_szCalyxDLLPath, install + "calyx.dll");
        sas.calyxPath = tsl.m_szCalyxDLLPath;
        for (const char *f : {"sas.exe", "cars.sas7bdat", "table.jmp"})
            ASSERT_TRUE(testfiles::writeFile(dir + f, ""));
        // The error-check report a check or submit reads from the print-to log.
        sas.printtoLog = "syntaxcheck option setting= NOSYNTAXCHECK\r\ndmssynchk option setting= NODMSSYNCHK\r\n"
                         "obs option setting=9223372036854775807\r\nreplace option setting=REPLACE\r\n"
                         "syserr= 0\r\nsyscc= 0\r\nerror exists= 0\r\n";
        tsl.m_bWLWasRead = 1;
        s_hSASProcess = sas.sasProcess;
        g_win32Syscalls.pfnCreateProcessA = fakeCreateProcess;
        g_win32Syscalls.pfnTerminateProcess = fakeTerminate;
    }
    void TearDown() override
    {
        releaseProgressWin();
        stopDlgSharedMem();
        closeHandleSafely(&tsl.m_hStartSASProcess);
        tsl.m_szTempProgramPath[0] = '\0';
    }
    static void set(char *field, const std::string &value) { snprintf(field, kPathBufferSize, "%s", value.c_str()); }

    // sas.exe is the fake side's process event; ending it signals the event. The dialog program
    // starts for real.
    static BOOL WINAPI fakeCreateProcess(LPCSTR app, LPSTR cmd, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                                         BOOL bInherit, DWORD dwFlags, LPVOID env, LPCSTR cwd, LPSTARTUPINFOA si,
                                         LPPROCESS_INFORMATION pi)
    {
        if (cmd == nullptr || strstr(cmd, "sas.exe") == nullptr)
            return CreateProcessA(app, cmd, pa, ta, bInherit, dwFlags, env, cwd, si, pi);
        HANDLE self = GetCurrentProcess();
        DuplicateHandle(self, s_hSASProcess, self, &pi->hProcess, 0, FALSE, DUPLICATE_SAME_ACCESS);
        DuplicateHandle(self, s_hSASProcess, self, &pi->hThread, 0, FALSE, DUPLICATE_SAME_ACCESS);
        pi->dwProcessId = 4242;
        pi->dwThreadId = 4243;
        return TRUE;
    }
    static BOOL WINAPI fakeTerminate(HANDLE h, UINT) { return SetEvent(h); }

    // A session of this program's own, as tslStartSAS leaves it (tslStartSAS itself: none).
    void prepareSession(const std::string &worker)
    {
        closeHandleSafely(&tsl.m_hStartSASProcess);
        if (tsl.m_pSharedMem == nullptr) {
            ASSERT_EQ(startSharedMem(), 0u);
        }
        tsl.m_bSASIsRunning = worker != "extStartSASSession";
        tsl.m_bSASSessionPreExists = 0;
        tsl.m_bErrorCheckMacroDefined = 0; // the first check or submit of a session: 109 and 108 first
        tsl.m_bSASReset = 0;
        if (tsl.m_bSASIsRunning) {
            HANDLE self = GetCurrentProcess();
            DuplicateHandle(self, sas.sasProcess, self, &tsl.m_hStartSASProcess, 0, FALSE, DUPLICATE_SAME_ACCESS);
        }
    }

    // One call through the worker's trampoline as the answer loop makes it. The answer, and in
    // *pAfter what follows it ("Sentinel" when the call wrote exactly one).
    std::string call(const std::string &worker, const std::string &args, std::string *pAfter)
    {
        const FunctionTableEntry *pEntry = nullptr;
        for (int i = 0; i < g_nFunctionTable; i++)
            if (worker == g_functionTable[i].pszName)
                pEntry = &g_functionTable[i];
        if (pEntry == nullptr)
            return "no worker " + worker;
        return callAsAnswerLoop(args, [pEntry](WSLINK link) { pEntry->pfn(link); }, pAfter);
    }

    void run(const std::vector<Row> &rows)
    {
        for (const Row &r : rows) {
            for (size_t e = 0; e < kEndingCount; e++) {
                const Ending &ending = kEndings[e];
                SCOPED_TRACE(std::string(r.pszWorker) + " " + r.args + ", task " + std::to_string(r.nTaskId) + ": "
                             + ending.pszName);
                sas.reset();
                prepareSession(r.pszWorker);
                ScriptedReply reply;
                reply.nRC = ending.nRC;
                reply.nEnding = ending.nEnding;
                reply.text = ending.nRC > 1000 ? "status" : "";
                sas.replies[r.nTaskId] = reply;
                std::vector<std::string> dialogs = r.dialogs;
                if (ending.nEnding == eFakeEnding_cancel)
                    dialogs.insert(dialogs.begin(), "100 cancel-after=1.5");
                gui.answers(dialogs);
                gui.clearLog();
                watcher.take();
                std::string after;
                std::string answer = call(r.pszWorker, r.args, &after);
                EXPECT_EQ(summary(answer), r.expected[e]) << answer;
                EXPECT_EQ(after, "Sentinel") << "a second answer, or none";
                EXPECT_EQ(tsl.m_bOwnMutex, 0u);
                EXPECT_EQ(tsl.m_nOperationLockDepth, 0) << "the operation outlived the call";
                releaseProgressWin();
            }
        }
    }

    static HANDLE s_hSASProcess;
    FakeSASSide sas;
    ScriptedGui gui;
    AlertWatcher watcher;
    std::string dir;
};

HANDLE TaskReplies::s_hSASProcess;

} // namespace

TEST_F(TaskReplies, EveryEndingOfEveryTaskGetsOneAnswer)
{
    const std::string cars = "Path -> " + wlString(dir + "cars.sas7bdat");
    const std::string jmp = "Path -> " + wlString(dir + "table.jmp");
    const std::string submit = "Code -> \"data a; run;\", SASResults -> {\"None\"}";
    const std::string browse = "Libname -> \"mylib\"";
    // The answers that most tasks share: a failure code with its status text, an unrecognised
    // code, and the three endings without a reply.
    const std::string F = "Tessel::SASReportedAnErrorWithStatus $Failed";
    const std::string L = "Tessel::SASReportedAnErrorWithStatus List[]";
    const std::string U = "Tessel::internalError $Failed";
    const std::string B = "Tessel::commLinkBroken $Failed";
    const std::string E = "Tessel::unexpectedTerminationProcess $Failed";
    // The check and reset tasks fail only with 1004 (detail 0); their caller answers that.
    const std::string R = "Tessel::internalError $Failed";
    const std::string started = "TSLStartSAS::startSessionSucceeded $Success";
    const std::string ended = "TSLExitSAS::endSessionSucceeded $Success";
    const std::string assigned = "TSLAssignLibname::assignLibnameSucceeded $Success";
    const std::string clean = "$NoErrorDetected";
    const std::string done = "$Completed";
    std::vector<Row> rows = {
        //                                         999      1000     1001     1004     1047     5  broken cancel ended
        {"extStartSASSession", "Path -> " + wlString(dir + "sas.exe"), 99, {}, {started, started, F, F, F, U, B, B, E}},
        // Cancelled while SAS handles terminate: the process is ended all the same.
        {"extExitSAS", "", 50, {}, {ended, ended, F, F, F, U, B, "TSLExitSAS::forcedSASProcessToTerminate $Success", ended}},
        {"extSubmitSASProgram", submit, 109, {}, {done, done, F, F, F, U, B, B, E}},
        {"extSubmitSASProgram", submit, 108, {}, {done, done, done, R, done, U, B, B, E}},
        {"extSubmitSASProgram", submit, 100, {},
         {done, done, "TSLSubmit::SASReportedAnError $ErrorDetected", "TSLSubmit::SASReportedAnError $ErrorDetected",
          "TSLSubmit::SASSystemErrorCodeSYSCC $ErrorDetected", U, B, B, E}},
        {"extCheckSAS", "", 109, {}, {clean, clean, F, F, F, U, B, B, E}},
        {"extCheckSAS", "", 108, {}, {clean, clean, clean, R, clean, U, B, B, E}},
        {"extCheckSAS", "", 107, {}, {clean, clean, clean, R, clean, U, B, B, E}},
        {"extResetSAS", "", 108, {}, {done, done, done, R, done, U, B, B, E}},
        {"extAssignLibname", "Path -> " + wlString(dir) + ", Libname -> \"mylib\"", 200, {},
         {assigned, assigned, F, F, F, U, B, B, E}},
        {"extListMembers", "", 110, {}, {"data", "data", F, F, F, U, B, B, E}},
        // A failed import task answers List[] whichever function sent it.
        {"extListMembers", "", 300, {}, {"data", "data", L, L, L, U, B, B, E}},
        // 1001 alone says "no such data set"; any other failure code is the task's failure.
        {"extCheckIfDataSetExists", "LibDotMember -> \"work.a\"", 201, {},
         {"1", "1", "0", "Tessel::SASReportedAnErrorWithStatus -1", "Tessel::SASReportedAnErrorWithStatus -1",
          "Tessel::internalError -1", "Tessel::commLinkBroken -1", "Tessel::commLinkBroken -1",
          "Tessel::unexpectedTerminationProcess -1"}},
        {"extImportSASDataSet", cars, 200, {}, {"data", "data", F, F, F, U, B, B, E}},
        {"extImportSASDataSet", cars, 300, {}, {"data", "data", L, L, L, "Tessel::internalError List[]", B, B, E}},
        {"extImportSASDataSet", jmp, 102, {}, {"data", "data", L, L, L, U, B, B, E}},
        {"extImportSASDataSet", "LibDotMember -> \"lib.a\", FormatLibs -> {\"fl.formats\"}", 103, {},
         {"data", "data", L, L, L, U, B, B, E}},
        // Library browsing: the listing, its copy for the chooser (the first 300), the member chosen.
        {"extImportSASDataSet", browse, 110, {"106 member=CARS"}, {"data", "data", L, L, L, U, B, B, E}},
        {"extImportSASDataSet", browse, 300, {"106 member=CARS"},
         {"data", "data", L, L, L, "Tessel::internalError List[]", B, B, E}},
    };
    run(rows);
}

// A task SAS never takes up, whose progress window goes away without the user's Cancel: the wait
// starts another window, so that the user keeps a way to end it; when no window can be shown at
// all, the call ends with the launcher's message and the request is withdrawn.
TEST_F(TaskReplies, AWaitKeepsAWayOut)
{
    struct Case {
        const char *pszName;
        std::vector<std::string> dialogs;
        std::string expected;
        std::vector<std::string> guiLog;
        int nFault; // 1: the first window is ended from outside; 2: the dialog program cannot be started
    } cases[] = {
        // The first window is ended from outside once it is up (it writes no log line then).
        {"the window is ended, the next one is cancelled", {"100", "100 cancel-after=1"},
         "Tessel::commLinkBroken $Failed", {"100 task=108 => cancel"}, 1},
        {"the window dies as it starts", {"100 exit"},
         "Tessel::unexpectedTerminationProcess Tessel::commLinkBroken $Failed", {"100 task=108 => exit"}, 0},
        {"no window can be started", {}, "Tessel::unableToCreateProcess Tessel::commLinkBroken $Failed", {}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        sas.reset();
        prepareSession("extResetSAS");
        ScriptedReply reply;
        reply.nEnding = eFakeEnding_cancel;
        sas.replies[eCalyxTaskID_submit_resetSASBatchStatus] = reply;
        gui.answers(c.dialogs);
        gui.clearLog();
        std::string saved = tsl.m_szGUIExePath;
        if (c.nFault == 2)
            set(tsl.m_szGUIExePath, dir + "no such program.exe");
        // Plays whatever ends a window from outside: the first progress window that shows is ended.
        std::thread killer;
        if (c.nFault == 1)
            killer = endProgressWindowOnceUp();
        std::string after;
        std::string answer = call("extResetSAS", "", &after);
        if (killer.joinable())
            killer.join();
        set(tsl.m_szGUIExePath, saved);
        EXPECT_EQ(summary(answer), c.expected) << answer;
        EXPECT_EQ(after, "Sentinel") << "a second answer, or none";
        EXPECT_EQ(gui.log(), c.guiLog);
        if (c.nFault == 2) {
            EXPECT_EQ(readRegionInt(tsl.m_pSharedMem, kTaskWordOffset), kTaskRCCancelled) << "the request stays";
            EXPECT_TRUE(watcher.sawText("sendTaskToCalyx: no progress window can be shown; the wait for SAS ends."));
        }
        watcher.take();
        releaseProgressWin();
    }
}
