// tests/library/libFunctions_test.cpp -- tslAssignLibname, tslListMembers and tslDataSetExistsQ
// against an in-process SAS side and the scripted dialog program: the listing program byte for
// byte, the member-type order, the libref checks, the Define SAS Lib dialog, the existence test by
// file and by task, and exactly one answer on every path, a failing task 201 included.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "alertWatcher.h"
#include "dialogs/dialogs.h"
#include "fakeSASSide.h"
#include "library/libFunctions.h"
#include "core/LinkContext.h"
#include "linktext.h"
#include "scriptedGui.h"
#include "channel/sharedMem.h"
#include "wstp.h"

namespace {

std::string message(const std::string &symbol, const std::string &name, const std::string &args = "")
{
    return "Message[MessageName[" + symbol + ", \"" + name + "\"]" + (args.empty() ? "" : ", " + args) + "]";
}

std::string answer(const std::string &msg, const std::string &result)
{
    return "CompoundExpression[" + msg + ", " + result + "]";
}

std::string listing(const std::string &lib, const std::string &types)
{
    return "110 lib=" + lib + " program=ods output Members=memlist; proc datasets library=" + lib + " memtype=("
           + types + "); run; quit;";
}

enum eWorker { eAssign, eList, eExists };

struct LibCase {
    const char *pszName;
    eWorker worker;
    std::string args;
    std::vector<std::string> dialogs;
    std::map<int, ScriptedReply> replies;
    std::string answer;
    std::vector<std::string> tasks;
    std::vector<std::string> guiLog = {};
    std::vector<std::string> alerts = {};
    int bSASRunning = 1;
    int bChannelDown = 0; // the task region is closed before the call
};

class LibFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        char szTemp[MAX_PATH];
        GetTempPathA(sizeof szTemp, szTemp);
        dir = std::string(szTemp) + "libFunctions_test\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        CreateDirectoryA((dir + "lib").c_str(), nullptr);
        HANDLE h = CreateFileA((dir + "class.sas7bdat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        CloseHandle(h);
        snprintf(tsl.m_szTempDir, sizeof tsl.m_szTempDir, "%s", dir.c_str());
        snprintf(tsl.m_szBlobPath, sizeof tsl.m_szBlobPath, "%stessel_data.blob", dir.c_str());
        std::string install = installDir();
        snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%stesselGUI.exe", install.c_str());
        snprintf(tsl.m_szCalyxDLLPath, sizeof tsl.m_szCalyxDLLPath, "%scalyx.dll", install.c_str());
        sas.calyxPath = tsl.m_szCalyxDLLPath;
    }
    void TearDown() override
    {
        stopDlgSharedMem();
        tsl.m_szTempProgramPath[0] = '\0';
    }

    // One call as the answer loop makes it (tslDataSetExistsQ: its trampoline writes the integer).
    // The answer, and in *pAfter what follows it ("Sentinel" when the call wrote exactly one).
    std::string call(eWorker worker, const std::string &args, std::string *pAfter)
    {
        return callAsAnswerLoop(args,
                                [worker](WSLINK link) {
                                    if (worker == eAssign)
                                        extAssignLibname();
                                    else if (worker == eList)
                                        extListMembers();
                                    else
                                        WSPutInteger(link, extCheckIfDataSetExists());
                                },
                                pAfter);
    }

    void run(const std::vector<LibCase> &cases)
    {
        for (const LibCase &c : cases) {
            SCOPED_TRACE(c.pszName);
            sas.reset();
            sas.replies = c.replies;
            g_readerCalls.clear();
            gui.answers(c.dialogs);
            gui.clearLog();
            watcher.take();
            tsl.m_bSASIsRunning = (unsigned)c.bSASRunning;
            if (c.bChannelDown)
                stopSharedMem();
            std::string after;
            EXPECT_EQ(call(c.worker, c.args, &after), c.answer);
            EXPECT_EQ(after, "Sentinel") << "a second answer";
            EXPECT_EQ(sas.described(), c.tasks);
            EXPECT_EQ(gui.log(), c.guiLog);
            std::vector<std::string> alerts;
            for (const SeenAlert &a : watcher.take())
                alerts.push_back(a.caption + ": " + a.text);
            EXPECT_EQ(alerts, c.alerts);
            if (tsl.m_pSharedMem == nullptr) {
                ASSERT_EQ(startSharedMem(), 0u);
            }
            tsl.m_bSASIsRunning = 1;
        }
    }

    FakeSASSide sas;
    ScriptedGui gui;
    AlertWatcher watcher;
    std::string dir;
};

} // namespace

TEST_F(LibFunctions, ListMembers)
{
    snprintf(tsl.m_szPath, sizeof tsl.m_szPath, "%s", "C:\\last\\path.sas7bdat");
    // The format flags are as the last import left them: none in this process, so both 0.
    const std::string kRead = "300 work.memlist formats=00";
    // The path an earlier call left is not this library's: the listing's Path is empty.
    const std::string kAnswer = readerAnswer(true, "");
    std::vector<LibCase> cases = {
        {"no options: WORK, every member type", eList, "", {}, {}, kAnswer, {listing("WORK", "ALL"), kRead}},
        {"MemType All", eList, "MemType -> {\"All\"}", {}, {}, kAnswer, {listing("WORK", "ALL"), kRead}},
        {"the libref as typed", eList, "Libname -> \"MyLib\"", {}, {}, kAnswer, {listing("MyLib", "ALL"), kRead}},
        {"DATA and VIEW", eList, "MemType -> {\"DATA\", \"VIEW\"}", {}, {}, kAnswer,
         {listing("WORK", "DATA VIEW"), kRead}},
        {"VIEW and DATA: the enumeration's order", eList, "MemType -> {\"VIEW\", \"DATA\"}", {}, {}, kAnswer,
         {listing("WORK", "DATA VIEW"), kRead}},
        {"a libref of nine characters is refused before SAS is asked", eList, "Libname -> \"ninechars\"", {}, {},
         answer(message("Tessel", "libnameIsTooLong", "\"ninechars\""), "$Failed"), {}},
        {"a libref that would end the statement", eList, "Libname -> \"a;b\"", {}, {},
         answer(message("Tessel", "optionValueIsNotRecognized", "\"a;b\", \"LIBNAME\""), "$Failed"), {}},
        {"SAS not running", eList, "", {}, {}, answer(message("Tessel", "SASIsNotRunning"), "$Failed"), {}, {}, {}, 0},
        {"the listing fails", eList, "", {}, {{110, {1001, "no such library"}}},
         answer(message("Tessel", "SASReportedAnErrorWithStatus", "\"no such library\""), "$Failed"),
         {listing("WORK", "ALL")}},
        // A failed import task answers List[] whichever function sent it (the task dispatch's rule).
        {"the read fails", eList, "", {}, {{300, {1001, ""}}}, answer(message("Tessel", "SASReportedAnError"), "List[]"),
         {listing("WORK", "ALL"), kRead}},
    };
    run(cases);
    // The read back is in the Path form, of the member listing.
    ASSERT_EQ(g_readerCalls.size(), 1u);
    EXPECT_EQ(g_readerCalls[0].fid, 18);
    EXPECT_EQ(g_readerCalls[0].readBack, 1u);
    EXPECT_EQ(g_readerCalls[0].usePathForm, 1u);
    EXPECT_EQ(g_readerCalls[0].libDotMember, "work.memlist");
}

TEST_F(LibFunctions, AssignLibname)
{
    std::string folder = dir + "lib";
    const std::string kOk = answer(message("TSLAssignLibname", "assignLibnameSucceeded", "\"mylib\""), "$Success");
    std::vector<LibCase> cases = {
        {"Path and Libname", eAssign, "Path -> " + wlString(folder) + ", Libname -> \"mylib\"", {}, {}, kOk,
         {"200 lib=mylib folder=" + folder}},
        {"a drive root keeps its backslash", eAssign, "Path -> \"C:\\\\\", Libname -> \"mylib\"", {}, {}, kOk,
         {"200 lib=mylib folder=C:\\"}},
        {"Path without Libname", eAssign, "Path -> " + wlString(folder), {}, {},
         answer(message("Tessel", "pathOptWithoutLibnameOptNotAllowed"), "$Failed"), {}},
        {"a folder that does not exist", eAssign, "Path -> " + wlString(dir + "none") + ", Libname -> \"mylib\"", {},
         {}, answer(message("Tessel", "pathDNE"), "$Failed"), {}},
        {"a reserved libref", eAssign, "Path -> " + wlString(folder) + ", Libname -> \"sasuser\"", {}, {},
         answer(message("TSLAssignLibname", "libnameIsReserved", "\"sasuser\""), "$Failed"), {}},
        {"a libref of nine characters", eAssign, "Path -> " + wlString(folder) + ", Libname -> \"ninechars\"", {}, {},
         answer(message("Tessel", "libnameIsTooLong", "\"ninechars\""), "$Failed"), {}},
        {"a libref that is no SAS name", eAssign, "Path -> " + wlString(folder) + ", Libname -> \"1lib\"", {}, {},
         answer(message("Tessel", "optionValueIsNotRecognized", "\"1lib\", \"LIBNAME\""), "$Failed"), {}},
        {"no Path: the Define SAS Lib dialog", eAssign, "", {"119 libref=mylib path=" + folder}, {}, kOk,
         {"200 lib=mylib folder=" + folder}, {"119 libref=\"\" => libref=\"mylib\" path=" + wlString(folder)}},
        {"Libname alone is offered in the dialog", eAssign, "Libname -> \"old\"", {"119 libref=mylib path=" + folder},
         {}, kOk, {"200 lib=mylib folder=" + folder},
         {"119 libref=\"old\" => libref=\"mylib\" path=" + wlString(folder)}},
        {"the dialog cancelled", eAssign, "", {"cancel"}, {}, "$Cancelled", {}, {"119 libref=\"\" => cancel"}},
        {"the dialog gives a reserved libref", eAssign, "", {"119 libref=WORK path=" + folder}, {},
         answer(message("TSLAssignLibname", "libnameIsReserved", "\"WORK\""), "$Failed"), {},
         {"119 libref=\"\" => libref=\"WORK\" path=" + wlString(folder)}},
        {"SAS not running", eAssign, "", {}, {}, answer(message("Tessel", "SASIsNotRunning"), "$Failed"), {}, {}, {}, 0},
        {"the task fails", eAssign, "Path -> " + wlString(folder) + ", Libname -> \"mylib\"", {},
         {{200, {1001, "ERROR: no access"}}},
         answer(message("Tessel", "SASReportedAnErrorWithStatus", "\"ERROR: no access\""), "$Failed"),
         {"200 lib=mylib folder=" + folder}},
        {"the channel is down", eAssign, "Path -> " + wlString(folder) + ", Libname -> \"mylib\"", {}, {},
         answer(message("Tessel", "commLinkBroken"), "$Failed"), {}, {}, {}, 1, 1},
    };
    run(cases);
}

TEST_F(LibFunctions, DataSetExistsQ)
{
    std::string file = dir + "class.sas7bdat";
    const std::string kPriority = message("Tessel", "libDotMemberOptTakesPriorityOverPath");
    std::vector<LibCase> cases = {
        {"a lib.member that exists", eExists, "LibDotMember -> \"sashelp.class\"", {}, {}, "1", {"201 sashelp.class"}},
        {"one that does not", eExists, "LibDotMember -> \"sashelp.none\"", {}, {{201, {1001, ""}}}, "0",
         {"201 sashelp.none"}},
        {"a file that exists: SAS is not asked", eExists, "Path -> " + wlString(file), {}, {}, "1", {}},
        {"a file that does not", eExists, "Path -> " + wlString(dir + "none.sas7bdat"), {}, {}, "0", {}},
        {"both: the path is ignored", eExists, "LibDotMember -> \"sashelp.class\", Path -> " + wlString(file), {}, {},
         answer(kPriority, "1"), {"201 sashelp.class"}},
        {"both, and the data set does not exist", eExists,
         "LibDotMember -> \"sashelp.none\", Path -> " + wlString(file), {}, {{201, {1001, ""}}}, answer(kPriority, "0"),
         {"201 sashelp.none"}},
        {"neither", eExists, "", {}, {}, answer(message("Tessel", "eitherPathOrLibDotMemberOptIsRequired"), "-1"), {}},
        {"a file needs a running session too", eExists, "Path -> " + wlString(file), {}, {},
         answer(message("Tessel", "SASIsNotRunning"), "-1"), {}, {}, {}, 0},
        {"a lib.member that would end a statement", eExists, "LibDotMember -> \"a.b;run\"", {}, {},
         answer(message("Tessel", "optionValueIsNotRecognized", "\"a.b;run\", \"LIBDOTMEMBER\""), "-1"), {}},
        {"the task answers a code nobody knows: its message, then -1", eExists, "LibDotMember -> \"a.b\"", {},
         {{201, {5, ""}}},
         answer(message("Tessel", "internalError", "\"unrecognized return code from calyx\""), "-1"), {"201 a.b"}, {},
         {"Tessel Error: Unrecognized return code."}},
        // 1001 is SAS's "no such data set"; an ERROR status or any other failure code is a fault
        // of the task, reported as such and never taken for a data set that does not exist.
        {"1001 with SAS's own text: it does not exist", eExists, "LibDotMember -> \"sashelp.none\"", {},
         {{201, {1001, "SASHELP.NONE does not exist."}}}, "0", {"201 sashelp.none"}},
        {"1001 with an ERROR status: its message, then -1", eExists, "LibDotMember -> \"a.b\"", {},
         {{201, {1001, "ERROR: File A.B.DATA is damaged."}}},
         answer(message("Tessel", "SASReportedAnErrorWithStatus", "\"ERROR: File A.B.DATA is damaged.\""), "-1"),
         {"201 a.b"}},
        {"another failure code with a text: its message, then -1", eExists, "LibDotMember -> \"a.b\"", {},
         {{201, {2147483647, "garbage"}}}, answer(message("Tessel", "SASReportedAnErrorWithStatus", "\"garbage\""), "-1"),
         {"201 a.b"}},
        {"another failure code without a text: its message, then -1", eExists, "LibDotMember -> \"a.b\"", {},
         {{201, {1002, ""}}}, answer(message("Tessel", "SASReportedAnError"), "-1"), {"201 a.b"}},
        {"the channel is down: its message, then -1", eExists, "LibDotMember -> \"a.b\"", {}, {},
         answer(message("Tessel", "commLinkBroken"), "-1"), {}, {}, {}, 1, 1},
        {"the priority message, the task's message, then -1", eExists, "LibDotMember -> \"a.b\", Path -> \"x\"", {},
         {}, answer(kPriority, answer(message("Tessel", "commLinkBroken"), "-1")), {}, {}, {}, 1, 1},
    };
    run(cases);
}

// The SAS names the programs take, and the texts they refuse.
TEST(SASNames, Table)
{
    struct Case {
        const char *s;
        unsigned bLibref, bLibDotMember;
    } cases[] = {
        {"work", 1, 1},
        {"_x1", 1, 1},
        {"abcdefgh", 1, 1},
        {"abcdefghi", 0, 1},        // nine characters: no libref, but a member name
        {"1abc", 0, 0},
        {"", 0, 0},
        {"a b", 0, 0},
        {"sashelp.class", 0, 1},
        {"abcdefghi.class", 0, 0},  // a libref of nine
        {"lib.", 0, 0},
        {".class", 0, 0},
        {"lib.a23456789012345678901234567890123", 0, 0}, // a member of 33
        {"lib.secret(read=pw)", 0, 1},
        {"lib.secret(read=pw", 0, 0},
        {"lib.secret(where=(x>1);run)", 0, 0},
        {"a;b", 0, 0},
        {"C:\\data\\", 0, 0},
        {"C:\\O'Brien\\", 0, 0},
        {"C:\\50%\\", 0, 0},
        {"C:\\R&D\\", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(isSASName(c.s, 8), c.bLibref);
        EXPECT_EQ(isSASLibDotMember(c.s), c.bLibDotMember);
    }
    EXPECT_EQ(isSASName(nullptr, 8), 0u);
    EXPECT_EQ(isSASLibDotMember(nullptr), 0u);
}
