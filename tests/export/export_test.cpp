// tests/export/export_test.cpp -- tslExport's failure paths in process: a kernel played on the
// other end of a TCP link (the reduce request and its answer packets), the SAS side played by
// FakeSASSide, the real calyx.dll and the scripted dialog program. Each case checks the one answer,
// that nothing follows it, that the next thing the program reads is the kernel's next packet, the
// tasks SAS saw and the alerts shown.
//
// Faults are injected at their source: no link environment (the loopback link cannot be opened),
// a call without its argument, the record limit of the link library lowered between the request's
// parts, scripted kernel packets, scripted SAS replies, a wait of the task channel that throws, and
// the progress window's Cancel written into the dialog region while an observation is written.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "exchange/calyxLibrary.h"
#include "export/export.h"
#include "fakeSASSide.h"
#include "linktext.h"
#include "options/columns.h"
#include "protocol/taskRegion.h"
#include "scriptedGui.h"
#include "syscallTable.h"
#include "win32/win32.h"
#include "wstp.h"
#include "wstpfaults.h"

namespace {

const char kKey[] = "E7C0DE5EA5ED";
const char kJMPWork[] = "WORK.tsljmpdtextmp_0R08k0S104U5oq31";

// ---- Answers as the kernel reads them ----

std::string message(const std::string &symbol, const std::string &name, const std::string &args = "")
{
    return "Message[MessageName[" + symbol + ", \"" + name + "\"]" + (args.empty() ? "" : ", " + args) + "]";
}

std::string answer(const std::string &msg, const std::string &result)
{
    return "CompoundExpression[" + msg + ", " + result + "]";
}

std::string internalError(const std::string &phrase, const std::string &result = "$Failed")
{
    return answer(message("Tessel", "internalError", wlString(phrase)), result);
}

// ---- The kernel at the other end of the link ----

ULONGLONG g_deadline;
// A link call that waits past the deadline backs out, so that a case that goes wrong fails
// instead of hanging.
int WSAPI deadlineYield(WSLINK, WSYieldParameters)
{
    return GetTickCount64() > g_deadline;
}

// What the kernel saw of one call.
struct KernelSide {
    std::vector<std::string> requests; // every EvaluatePacket the program sent, in FullForm
    std::string answer;                // the call's answer
    std::string after;                 // what followed it: "Sentinel" when it was the only one
};

// The two ends of one link: the kernel's (listening) and the program's. One call: the kernel
// sends the argument list, answers each EvaluatePacket with the scripted packets, reads the answer
// and what follows it, then sends Probe, its next packet. The program's side runs on the calling
// thread as the answer loop does: the head of the argument list read, work(), the packet ended,
// Sentinel written. Returns what the program read after the call (Probe when nothing of the
// reduce was left on the link).
std::string playCall(WSENV env, const std::string &args, const std::vector<std::string> &kernelPackets,
                     const std::function<void()> &work, KernelSide *pSide)
{
    g_deadline = GetTickCount64() + 60000;
    std::vector<std::string> listen = {"-linkmode", "listen", "-linkkey", kKey};
    std::vector<char *> argv;
    for (std::string &a : listen)
        argv.push_back(&a[0]);
    int err = 0;
    WSLINK kernel = WSOpenArgcArgv(env, (int)argv.size(), argv.data(), &err);
    EXPECT_NE(kernel, nullptr);
    if (kernel == nullptr)
        return "<no link>";
    std::vector<std::string> connect = {"-linkmode", "connect", "-linkname", WSName(kernel), "-linkprotocol",
                                        "TCPIP", "-linkkey", kKey};
    argv.clear();
    for (std::string &a : connect)
        argv.push_back(&a[0]);
    WSLINK program = WSOpenArgcArgv(env, (int)argv.size(), argv.data(), &err);
    EXPECT_NE(program, nullptr);
    EXPECT_TRUE(WSConnect(program));
    EXPECT_TRUE(WSActivate(kernel));
    WSSetYieldFunction(kernel, deadlineYield);
    WSSetYieldFunction(program, deadlineYield);

    *pSide = KernelSide{};
    std::thread kernelThread([&]() {
        putExpressionText(kernel, "{" + args + "}");
        WSFlush(kernel);
        for (;;) {
            WSNewPacket(kernel);
            std::string text = readExpressionText(kernel);
            if (text.rfind("EvaluatePacket[", 0) != 0) {
                pSide->answer = text;
                break;
            }
            pSide->requests.push_back(text);
            for (const std::string &packet : kernelPackets)
                putExpressionText(kernel, packet);
            WSFlush(kernel);
        }
        WSNewPacket(kernel);
        pSide->after = readExpressionText(kernel);
        WSPutSymbol(kernel, "Probe");
        WSEndPacket(kernel);
        WSFlush(kernel);
    });

    stdlink = program;
    int n = 0;
    EXPECT_TRUE(WSTestHead(program, "List", &n));
    work();
    WSEndPacket(program);
    WSPutSymbol(program, "Sentinel");
    WSEndPacket(program);
    WSFlush(program);
    WSNewPacket(program);
    std::string next = readExpressionText(program);
    kernelThread.join();
    stdlink = nullptr;
    WSClose(program);
    WSClose(kernel);
    return next;
}

// The smallest record limit under which the expression text fits on a link: the request that
// carries it, some 40 bytes longer, does not fit under a limit a little above it.
unsigned long long smallestLimitFor(WSENV env, const std::string &text)
{
    unsigned long long lo = 1, hi = 1 << 20;
    while (lo < hi) {
        unsigned long long mid = (lo + hi) / 2;
        WSSetRecordLimit(mid);
        int err = 0;
        WSLINK scratch = WSLoopbackOpen(env, &err);
        bool bFits = putExpressionText(scratch, text);
        WSClose(scratch);
        if (bFits)
            hi = mid;
        else
            lo = mid + 1;
    }
    WSSetRecordLimit(0);
    return lo;
}

// ---- Faults inside the tasks and the writer ----

DWORD(WINAPI *g_pfnFakeWait)(HANDLE, DWORD);
int g_nThrowAtTask; // the task whose wait for its reply throws; 0: none

// FakeSASSide's wait, except that the wait that finds the request of task g_nThrowAtTask serves it
// and then throws, as if something inside the dispatch raised an exception.
DWORD WINAPI throwingWait(HANDLE h, DWORD ms)
{
    TaskRequest req;
    bool bRequest = h == tsl.m_hMutex && tsl.m_pSharedMem != nullptr &&
                    readTaskRequest(tsl.m_pSharedMem, kTaskRegionSize, &req);
    DWORD dw = g_pfnFakeWait(h, ms);
    if (bRequest && req.nTaskId == g_nThrowAtTask)
        throw std::runtime_error("injected");
    return dw;
}

PFN_setwriteblobphase g_realPhase;
int g_nCancelAtRow; // the observation during whose writing the user presses Cancel; 0: none
int g_nRowsWritten;

// The library's phase call, with the user's Cancel pressed in the progress window while
// observation g_nCancelAtRow is written (once the window has taken the last estimate, which it
// would otherwise overwrite).
int __cdecl cancellingPhase(int phase)
{
    if (phase == 1 && ++g_nRowsWritten == g_nCancelAtRow && tsl.m_pDlgSharedMem != nullptr) {
        for (int t = 0; t < 30000 && readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset) ==
                                         kProgressStatusPosted; t += 10)
            Sleep(10);
        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset, kProgressStatusCancelled);
    }
    return g_realPhase(phase);
}

enum eFault {
    eFault_none,
    eFault_noEnvironment,  // no link environment: the loopback link cannot be opened
    eFault_requestTooBig,  // the record limit lets xds onto the loopback link but not the request
};

struct ExportCase {
    const char *pszName;
    std::string args;                     // the call's arguments, as the kernel sends them
    std::vector<std::string> kernel;      // the kernel's packets in answer to the reduce request
    std::map<int, ScriptedReply> replies; // SAS replies other than success, by task id
    std::string answer;                   // the whole answer
    std::vector<std::string> tasks;       // every task SAS saw (FakeSASSide::described)
    std::vector<std::string> alerts = {}; // in-process alerts, "caption: text"
    size_t nRequests = 1;                 // reduce requests the kernel got
    int nFault = eFault_none;
    int nThrowAtTask = 0;
    std::vector<std::string> dialogs = {}; // the scripted dialog answers, in order
};

class Export : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        snprintf(tsl.m_szCalyxDLLPath, sizeof tsl.m_szCalyxDLLPath, "%scalyx.dll", installDir().c_str());
        ASSERT_EQ(InitInstance(), 1);
        g_realPhase = tsl.m_setwriteblobphase;
    }
    void SetUp() override
    {
        env = WSInitialize(nullptr);
        stdenv = env;
        char szTemp[MAX_PATH];
        GetTempPathA(sizeof szTemp, szTemp);
        dir = std::string(szTemp) + "export_test\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        set(tsl.m_szTempDir, dir);
        set(tsl.m_szBlobPath, dir + "tessel_data.blob");
        set(tsl.m_szGUIExePath, installDir() + "tesselGUI.exe");
        tsl.m_setpathtoblob(tsl.m_szBlobPath); // nonzero when it abandons a pass left open
        ASSERT_EQ(tsl.m_setpathtoblob(tsl.m_szBlobPath), 0);
        sas.calyxPath = tsl.m_szCalyxDLLPath;
        g_pfnFakeWait = g_win32Syscalls.pfnWaitForSingleObject;
        g_win32Syscalls.pfnWaitForSingleObject = throwingWait;
        tsl.m_setwriteblobphase = cancellingPhase;
    }
    void TearDown() override
    {
        tsl.m_setwriteblobphase = g_realPhase;
        g_win32Syscalls.pfnWaitForSingleObject = g_pfnFakeWait;
        g_nThrowAtTask = g_nCancelAtRow = 0;
        WSSetRecordLimit(0);
        WSDisarmFaults();
        closeProgressWindow();
        stopDlgSharedMem();
        freeColumnArrays();
        tsl.m_szTempProgramPath[0] = '\0';
        stdenv = nullptr;
        WSDeinitialize(env);
    }
    static void set(char *field, const std::string &value) { snprintf(field, kPathBufferSize, "%s", value.c_str()); }

    void closeProgressWindow()
    {
        if (tsl.m_hShowProgressProcess != nullptr) {
            if (tsl.m_pDlgSharedMem != nullptr)
                writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandShutdown);
            WaitForSingleObject(tsl.m_hShowProgressProcess, 30000);
        }
        releaseProgressWin();
    }

    // One call of c: the answer checked, with the kernel's side, the tasks and the alerts.
    void runOne(const ExportCase &c)
    {
        SCOPED_TRACE(c.pszName);
        sas.reset();
        sas.replies = c.replies;
        gui.answers(c.dialogs);
        gui.clearLog();
        watcher.take();
        g_nThrowAtTask = c.nThrowAtTask;
        unsigned long long nLimit = 0;
        if (c.nFault == eFault_requestTooBig) {
            // xds is the call's one argument: the text between the outer braces of the case.
            nLimit = smallestLimitFor(env, c.args) + 8;
        }
        KernelSide side;
        std::string next = playCall(env, c.args, c.kernel, [&]() {
            if (c.nFault == eFault_noEnvironment)
                stdenv = nullptr;
            if (nLimit != 0)
                WSSetRecordLimit(nLimit);
            extExportToSASDataSet();
            WSSetRecordLimit(0);
            stdenv = env;
        }, &side);
        EXPECT_EQ(side.answer, c.answer);
        EXPECT_EQ(side.after, "Sentinel") << "a second answer";
        EXPECT_EQ(next, "Probe") << "the kernel's next packet is not what the program reads next";
        ASSERT_EQ(side.requests.size(), c.nRequests);
        if (c.nRequests == 1) {
            EXPECT_EQ(side.requests[0].rfind("EvaluatePacket[Tessel`TSLReduceXDataset[List[", 0), 0u)
                << side.requests[0];
        }
        EXPECT_EQ(sas.described(), c.tasks);
        std::vector<std::string> alerts;
        for (const SeenAlert &a : watcher.take())
            alerts.push_back(a.caption + ": " + a.text);
        EXPECT_EQ(alerts, c.alerts);
        EXPECT_EQ(tsl.m_nOperationLockDepth, 0) << "the operation lock outlives the call";
        g_nThrowAtTask = 0;
    }

    void run(const std::vector<ExportCase> &cases)
    {
        for (const ExportCase &c : cases)
            runOne(c);
    }

    std::string fileText(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    WSENV env = nullptr;
    FakeSASSide sas;
    ScriptedGui gui;
    AlertWatcher watcher;
    std::string dir;
};

const char kVars[] = "\"Variables\" -> {{\"Name\" -> \"x\", \"Type\" -> \"Numeric\"}}";

// {m, ds} with m's rules (Variables added) and ds.
std::string xds(const std::string &rules, const std::string &observations = "{{1}, {2}}")
{
    return "{{" + rules + ", " + kVars + "}, " + observations + "}";
}

std::string returned(const std::string &expr)
{
    return "ReturnPacket[" + expr + "]";
}

} // namespace

// The reduce through the kernel: the loopback link, both transfers, the kernel's packets and the
// shape of what it returned. The packets the kernel sends before its ReturnPacket, and the
// ReturnPacket itself, are read off, so that the kernel's next call is what the program reads next.
TEST_F(Export, ReduceThroughTheKernel)
{
    const std::string kArgs = xds("\"LibDotMember\" -> \"work.a\"");
    const std::string kDone = answer(message("TSLExport", "exportCompleted", "\"work.a\""), "$Success");
    const std::string kNotReturn = "Tessel Error: extExportToSASDataSet: WSCheckFunction \"ReturnPacket\" failed.";
    // A label long enough that the answer fits under the record limit that refuses the request.
    const std::string kLong = xds("\"LibDotMember\" -> \"work.a\", \"Label\" -> \"" + std::string(400, 'L') + "\"");
    std::vector<ExportCase> cases = {
        {"the reduce answered with the argument: the data set is made", kArgs, {returned(kArgs)}, {}, kDone,
         {"400 work.a"}},
        {"the loopback link cannot be opened", kArgs, {}, {}, internalError("WSLoopbackOpen failed."), {},
         {"Tessel Debug: extExportToSASDataSet: WSLoopbackOpen: failed"}, 0, eFault_noEnvironment},
        {"a call without its argument: nothing to transfer to the loopback link", "", {}, {},
         internalError("WSTransferExpression: stdlink->loopbacklink failed."), {},
         {"Tessel Debug: extExportToSASDataSet: WSTransferExpression: stdlink->loopbacklink failed"}, 0},
        {"the request cannot take xds back from the loopback link", kLong, {}, {},
         internalError("WSTransferExpression: loopbacklink->stdlink failed."), {},
         {"Tessel Debug: extExportToSASDataSet: WSTransferExpression: loopbacklink->stdlink failed"}, 0,
         eFault_requestTooBig},
        {"the package prints while it runs: a TextPacket first", kArgs,
         {"TextPacket[\"printed\"]", returned(kArgs)}, {}, "$Failed", {}, {kNotReturn}},
        {"the package gives a message while it runs: a MessagePacket and its text first", kArgs,
         {"MessagePacket[Tessel, \"warn\"]", "TextPacket[\"Tessel::warn: a warning\"]", returned(kArgs)}, {},
         "$Failed", {}, {kNotReturn}},
        {"a packet the link library does not know first", kArgs, {"Unknown[1]", returned(kArgs)}, {}, "$Failed",
         {}, {kNotReturn}},
        {"the reduced answer is no list", kArgs, {returned("$Failed")}, {},
         answer(message("Tessel", "unableToObtainNElementsInList"), "$Failed"), {},
         {"Tessel Debug: extExportToSASDataSet: WSCheckFunction \"List\" failed."}},
        {"the reduced answer is a list of one", kArgs, {returned("{{\"LibDotMember\" -> \"work.a\"}}")}, {},
         answer(message("Tessel", "dataSetListIsIllFormed"), "$Failed"), {}},
        {"the reduced answer is a list of three", kArgs, {returned("{{\"LibDotMember\" -> \"work.a\"}, {{1}}, 3}")},
         {}, answer(message("Tessel", "dataSetListIsIllFormed"), "$Failed"), {}},
    };
    run(cases);
}

// Every task of an export that fails gets one answer: the task's own failure answer, and for the
// JMP table's PROC EXPORT after a good task 400 the step that failed as well, never $Success.
TEST_F(Export, EveryFailingTaskGetsOneAnswer)
{
    const std::string kFile = dir + "out.sas7bdat";
    const std::string kJMP = dir + "out.jmp";
    const std::string kFileArgs = xds("\"Path\" -> " + wlString(kFile));
    const std::string kJMPArgs = xds("\"Path\" -> " + wlString(kJMP));
    const std::string kLibArgs = xds("\"LibDotMember\" -> \"work.a\"");
    const std::string k200 = "200 lib=tessel folder=" + dir;
    // The file is named with its extension upper-cased, as every file name the export reports.
    const std::string k106 = "106 program=PROC EXPORT DATA = " + std::string(kJMPWork) + " DBMS=JMP OUTFILE = '" +
                             dir + "out.JMP' REPLACE; RUN;";
    const std::string k400JMP = "400 " + std::string(kJMPWork);
    const std::string kSASError = message("Tessel", "SASReportedAnErrorWithStatus", "\"ERROR: no.\"");
    const std::string kCaught = "Tessel Error: TSLExport: caught error";
    std::vector<ExportCase> cases = {
        {"a SAS data set file: all tasks succeed", kFileArgs, {returned(kFileArgs)}, {},
         answer(message("TSLExport", "exportCompleted", "\"out.SAS7BDAT\""), "$Success"), {k200, "400 tessel.out"}},
        {"a JMP table: all tasks succeed", kJMPArgs, {returned(kJMPArgs)}, {},
         answer(message("TSLExport", "exportToJMPCompleted", "\"out.JMP\""), "$Success"), {k400JMP, k106}},
        {"task 200 fails: no data set is made", kFileArgs, {returned(kFileArgs)}, {{200, {1001, "ERROR: no."}}},
         answer(kSASError, "$Failed"), {k200}},
        {"task 400 fails", kLibArgs, {returned(kLibArgs)}, {{400, {1001, "ERROR: no."}}},
         answer(kSASError, "$Failed"), {"400 work.a"}},
        {"task 400 fails for a JMP table: no PROC EXPORT", kJMPArgs, {returned(kJMPArgs)},
         {{400, {1001, "ERROR: no."}}}, answer(kSASError, "$Failed"), {k400JMP}},
        {"task 106 fails after a good task 400", kJMPArgs, {returned(kJMPArgs)}, {{106, {1001, "ERROR: no."}}},
         answer(kSASError, internalError("unable to run PROC EXPORT for JMP data table")), {k400JMP, k106}},
        {"task 106 fails without a status text", kJMPArgs, {returned(kJMPArgs)}, {{106, {1001, ""}}},
         answer(message("Tessel", "SASReportedAnError"), internalError("unable to run PROC EXPORT for JMP data table")),
         {k400JMP, k106}},
        {"task 106 answers a code nobody knows", kJMPArgs, {returned(kJMPArgs)}, {{106, {5, ""}}},
         internalError("unrecognized return code from calyx"), {k400JMP, k106},
         {"Tessel Error: Unrecognized return code."}},
        {"an exception while task 200 runs", kFileArgs, {returned(kFileArgs)}, {},
         internalError("unable to assign temporary libname"), {k200}, {kCaught}, 1, eFault_none, 200},
        {"an exception while task 400 runs", kLibArgs, {returned(kLibArgs)}, {},
         internalError("unable to create SAS data set from data exchange file"), {"400 work.a"}, {kCaught}, 1,
         eFault_none, 400},
        {"an exception while task 106 runs", kJMPArgs, {returned(kJMPArgs)}, {},
         internalError("unable to run PROC EXPORT for JMP data table"), {k400JMP, k106},
         {"Tessel Error: runProcExportForJMPDT: caught error from sendTaskToCalyx"}, 1, eFault_none, 106},
        {"after the exceptions the session still makes a data set", kLibArgs, {returned(kLibArgs)}, {},
         answer(message("TSLExport", "exportCompleted", "\"work.a\""), "$Success"), {"400 work.a"}},
    };
    DeleteFileA(kFile.c_str());
    DeleteFileA(kJMP.c_str());
    run(cases);
}

// The user's Cancel in the progress window while the observations are written: the export answers
// that the process was cancelled, the window is told the pass failed (command word 4), SAS is asked
// for nothing, and the existing file the user agreed to overwrite keeps its bytes.
TEST_F(Export, CancelledWriteLeavesTheTargetUntouched)
{
    const std::string kFile = dir + "kept.sas7bdat";
    {
        std::ofstream out(kFile, std::ios::binary | std::ios::trunc);
        out << "the data set as it was";
    }
    std::string rows = "{";
    for (int i = 1; i <= 150; i++)
        rows += (i > 1 ? ", {" : "{") + std::to_string(i) + "}";
    rows += "}";
    const std::string kArgs = xds("\"Path\" -> " + wlString(kFile), rows);
    struct Case {
        const char *pszName;
        int nCancelAt;
    } cases[] = {
        {"Cancel at the first observation", 1},
        {"Cancel at observation 120", 120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        g_nCancelAtRow = c.nCancelAt;
        g_nRowsWritten = 0;
        runOne({c.pszName, kArgs, {returned(kArgs)}, {},
                answer(message("Tessel", "userCancelledProcess", "\"Export\""), "$Failed"), {},
                {"Tessel Warning: Export cancelled."}, 1, eFault_none, 0, {"109 answer=yes"}});
        EXPECT_EQ(g_nRowsWritten, c.nCancelAt) << "the pass goes on after the Cancel";
        ASSERT_NE(tsl.m_pDlgSharedMem, nullptr);
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset), kProgressCommandFailed);
        EXPECT_EQ(fileText(kFile), "the data set as it was");
        closeProgressWindow();
    }
    g_nCancelAtRow = 0;
}
