// tests/import/import_test.cpp -- tslImport against an in-process SAS side and the scripted dialog
// program: every way of naming the data set and their priority, the programs sent to SAS byte for
// byte, the format libraries' programs and tasks, the password dialog and the scrubbing of the
// password, the file-type checks, and exactly one answer on every path, failures included.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "dialogs/dialogData.h"
#include "dialogs/dialogs.h"
#include "fakeSASSide.h"
#include "import/import.h"
#include "core/LinkContext.h"
#include "linktext.h"
#include "scriptedGui.h"
#include "channel/sharedMem.h"
#include "wstp.h"

namespace {

const char kMeansPart[] = " CNTLOUT=fmtxcntloutz;run; proc means data=fmtxcntloutz max;var default;by fmtname;"
                          "output out=userfmtsmetadata max=max;run; ";

// The program that generates the metadata of one format library; tail is what ends it.
std::string formatProgram(const std::string &catalog, const std::string &tail)
{
    return "proc format library=" + catalog + kMeansPart + tail;
}

// Folders whose names would end or change a SAS program if written into one as they are.
const char *const kOddFolders[] = {"O'Brien", "semi;colon", "amp&D", "pct%put INJ;"};

// The PROC IMPORT program of a JMP table: its path a single-quoted SAS literal, quotes doubled.
std::string jmpProgram(const std::string &work, const std::string &path)
{
    std::string literal = "'";
    for (char c : path)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    return "PROC IMPORT OUT=WORK." + work + " FILE=" + literal + "' DBMS=JMP REPLACE; RUN;";
}

std::string message(const std::string &symbol, const std::string &name, const std::string &args = "")
{
    return "Message[MessageName[" + symbol + ", \"" + name + "\"]" + (args.empty() ? "" : ", " + args) + "]";
}

std::string failed(const std::string &msg, const std::string &result = "List[]")
{
    return "CompoundExpression[" + msg + ", " + result + "]";
}

void touch(const std::string &path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(h);
}

struct ImportCase {
    const char *pszName;
    std::string args;                  // the options, as the kernel sends them
    std::vector<std::string> dialogs;  // the scripted dialog answers, in order
    std::map<int, ScriptedReply> replies; // SAS replies other than success, by task id
    std::string answer;                // the whole answer
    std::vector<std::string> tasks;    // every task SAS saw (FakeSASSide::described)
    std::vector<std::string> guiLog;   // every dialog asked for
    std::vector<std::string> alerts = {}; // in-process alerts, "caption: text"
};

class Import : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        char szTemp[MAX_PATH];
        GetTempPathA(sizeof szTemp, szTemp);
        dir = std::string(szTemp) + "import_test\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        for (const char *sub : kOddFolders)
            CreateDirectoryA((dir + sub).c_str(), nullptr);
        set(tsl.m_szTempDir, dir);
        set(tsl.m_szBlobPath, dir + "tessel_data.blob");
        set(tsl.m_szFormatWidthPath, dir + "tessel.format.width");
        std::string install = installDir();
        set(tsl.m_szGUIExePath, install + "tesselGUI.exe");
        set(tsl.m_szCalyxDLLPath, install + "calyx.dll");
        sas.calyxPath = tsl.m_szCalyxDLLPath;
        for (const char *f : {"cars.sas7bdat", "my table.jmp", "cars.csv", "cars", "bad name.sas7bdat",
                              "2020 sales.jmp", "o'brien&co.sas7bdat", ".hidden.sas7bdat",
                              "a_name_of_thirty_three_characters.sas7bdat"})
            touch(dir + f);
        for (const char *sub : kOddFolders) {
            touch(dir + sub + "\\t.jmp");
            touch(dir + sub + "\\t.sas7bdat");
        }
        tsl.m_bHaveFormatPrefs = 0;
    }
    void TearDown() override
    {
        releaseProgressWin();
        stopDlgSharedMem();
        tsl.m_szTempProgramPath[0] = '\0';
    }
    static void set(char *field, const std::string &value) { snprintf(field, kPathBufferSize, "%s", value.c_str()); }

    // One call as the answer loop makes it: the worker, then the end of the packet. The answer,
    // and in *pAfter what follows it ("Sentinel" when the call wrote exactly one answer).
    std::string call(const std::string &args, std::string *pAfter)
    {
        return callAsAnswerLoop(args, [](WSLINK) { extImportSASDataSet(); }, pAfter);
    }

    // The progress window writes its log line once it has seen the command that closes it.
    std::vector<std::string> guiLogWhenComplete(size_t nLines)
    {
        std::vector<std::string> log = gui.log();
        for (int i = 0; i < 100 && log.size() < nLines; i++) {
            Sleep(100);
            log = gui.log();
        }
        return log;
    }

    void run(const std::vector<ImportCase> &cases)
    {
        for (const ImportCase &c : cases) {
            SCOPED_TRACE(c.pszName);
            sas.reset();
            sas.replies = c.replies;
            g_readerCalls.clear();
            gui.answers(c.dialogs);
            gui.clearLog();
            watcher.take();
            std::string after;
            EXPECT_EQ(call(c.args, &after), c.answer);
            EXPECT_EQ(after, "Sentinel") << "a second answer";
            EXPECT_EQ(sas.described(), c.tasks);
            EXPECT_EQ(guiLogWhenComplete(c.guiLog.size()), c.guiLog);
            std::vector<std::string> alerts;
            for (const SeenAlert &a : watcher.take())
                alerts.push_back(a.caption + ": " + a.text);
            EXPECT_EQ(alerts, c.alerts);
            EXPECT_STREQ(tsl.m_szReadPwd, "") << "the password outlives the call";
            releaseProgressWin();
        }
    }

    FakeSASSide sas;
    ScriptedGui gui;
    AlertWatcher watcher;
    std::string dir;
};

} // namespace

TEST_F(Import, NamingTheDataSetAndItsPriority)
{
    std::string cars = dir + "cars.sas7bdat";
    std::string doubledCars;
    for (char c : cars) {
        doubledCars += c;
        if (c == '\\')
            doubledCars += c;
    }
    const std::string kBrowse =
        "110 lib=MYLIB program=ods output Members=memlist; proc datasets library=MYLIB memtype=(DATA); run; quit;"
        "\r\ndata memlist; set memlist; keep name filesize; if memtype EQ \"DATA\" then output; run;";
    const std::string kChooser = "106 libref=\"MYLIB\" members={\"CLASS\", \"CARS\"} => member=\"CARS\" read.len=0";
    const std::string kJMP = jmpProgram("my_table", dir + "my table.jmp");
    std::vector<ImportCase> cases = {
        {"LibDotMember alone", "LibDotMember -> \"sashelp.class\"", {}, {},
         readerAnswer(false, "sashelp.class"), {"300 sashelp.class formats=11"}, {}},
        {"LibDotMember beats Path", "LibDotMember -> \"sashelp.class\", Path -> " + wlString(cars), {}, {},
         readerAnswer(false, "sashelp.class"), {"300 sashelp.class formats=11"}, {}},
        {"Libname beats both: the library is listed and a member chosen",
         "Libname -> \"MYLIB\", LibDotMember -> \"sashelp.class\", Path -> " + wlString(cars), {"106 member=CARS"}, {},
         readerAnswer(false, "MYLIB.CARS"),
         {kBrowse, "300 work.memlist formats=11", "300 MYLIB.CARS formats=11"}, {kChooser}},
        {"a SAS data set file: the temporary libref on its folder", "Path -> " + wlString(cars), {}, {},
         readerAnswer(true, cars), {"200 lib=tessel folder=" + dir, "300 tessel.cars formats=11"}, {}},
        {"doubled backslashes in Path are made single", "Path -> " + wlString(doubledCars), {}, {},
         readerAnswer(true, cars), {"200 lib=tessel folder=" + dir, "300 tessel.cars formats=11"}, {}},
        {"a file whose name is no SAS name: its name literal", "Path -> " + wlString(dir + "bad name.sas7bdat"), {}, {},
         readerAnswer(true, dir + "bad name.sas7bdat"),
         {"200 lib=tessel folder=" + dir, "300 tessel.'bad name'n formats=11"}, {}},
        {"a quote in the literal is doubled; & stays in single quotes",
         "Path -> " + wlString(dir + "o'brien&co.sas7bdat"), {}, {}, readerAnswer(true, dir + "o'brien&co.sas7bdat"),
         {"200 lib=tessel folder=" + dir, "300 tessel.'o''brien&co'n formats=11"}, {}},
        {"a JMP table named with a blank becomes WORK.my_table", "Path -> " + wlString(dir + "my table.jmp"), {}, {},
         readerAnswer(true, dir + "my table.jmp"), {"102 program=" + kJMP, "300 work.my_table formats=11"}, {}},
        {"a JMP table with an option it ignores", "Path -> " + wlString(dir + "my table.jmp") + ", Protected -> False",
         {}, {}, failed(message("TSLImport", "optionIgnoredForImportingJMPDT"), readerAnswer(true, dir + "my table.jmp")),
         {"102 program=" + kJMP, "300 work.my_table formats=11"}, {}},
        {"a JMP table whose name starts with a digit gets a SAS name", "Path -> " + wlString(dir + "2020 sales.jmp"), {},
         {}, readerAnswer(true, dir + "2020 sales.jmp"),
         {"102 program=" + jmpProgram("_2020_sales", dir + "2020 sales.jmp"), "300 work._2020_sales formats=11"},
         {}},
        {"no name at all: File Open", "", {"104 path=" + cars}, {}, readerAnswer(true, cars),
         {"200 lib=tessel folder=" + dir, "300 tessel.cars formats=11"},
         {"104 => path=" + wlString(cars) + " read.len=0"}},
        {"File Open cancelled", "", {"cancel"}, {}, "List[]", {}, {"104 => cancel"}},
        {"Protected with LibDotMember asks for the password before SAS is asked",
         "LibDotMember -> \"lib.secret\", Protected -> True", {"111 read=pw1"}, {},
         readerAnswer(false, "lib.secret"), {"300 lib.secret(read=pw1) formats=11"}, {"111 => read.len=3"}},
        {"Protected without a name: File Open asks for the password itself", "Protected -> True",
         {"104 path=" + cars + " read=pw2"}, {}, readerAnswer(true, cars),
         {"200 lib=tessel folder=" + dir, "300 tessel.cars(read=pw2) formats=11"},
         {"104 => path=" + wlString(cars) + " read.len=3"}},
        {"the password dialog cancelled", "LibDotMember -> \"lib.secret\", Encrypted -> True", {"cancel"}, {},
         "List[]", {}, {"111 => cancel"}},
        {"the chooser with a password", "Libname -> \"MYLIB\"", {"106 member=CARS read=pw3"}, {},
         readerAnswer(false, "MYLIB.CARS"),
         {kBrowse, "300 work.memlist formats=11", "300 MYLIB.CARS(read=pw3) formats=11"},
         {"106 libref=\"MYLIB\" members={\"CLASS\", \"CARS\"} => member=\"CARS\" read.len=3"}},
        {"the chooser cancelled", "Libname -> \"MYLIB\"", {"cancel"}, {}, "List[]",
         {kBrowse, "300 work.memlist formats=11"}, {"106 libref=\"MYLIB\" members={\"CLASS\", \"CARS\"} => cancel"}},
    };
    run(cases);
}

// A quote, a semicolon, an & or a % in the folder: the JMP table's path reaches PROC IMPORT as a
// literal, as the SAS data set's folder reaches the temporary libref.
TEST_F(Import, OddFolderNamesAreQuotedNotRefused)
{
    std::vector<ImportCase> cases;
    for (const char *sub : kOddFolders) {
        std::string folder = dir + sub + "\\";
        cases.push_back({sub, "Path -> " + wlString(folder + "t.jmp"), {}, {}, readerAnswer(true, folder + "t.jmp"),
                         {"102 program=" + jmpProgram("t", folder + "t.jmp"), "300 work.t formats=11"}, {}});
        cases.push_back({sub, "Path -> " + wlString(folder + "t.sas7bdat"), {}, {},
                         readerAnswer(true, folder + "t.sas7bdat"),
                         {"200 lib=tessel folder=" + folder, "300 tessel.t formats=11"}, {}});
    }
    run(cases);
}

TEST_F(Import, FileTypesAndRefusals)
{
    std::vector<ImportCase> cases = {
        {"a file that does not exist", "Path -> " + wlString(dir + "none.sas7bdat"), {}, {},
         failed(message("TSLImport", "fileDNE")), {}, {}},
        {".csv", "Path -> " + wlString(dir + "cars.csv"), {}, {},
         failed(message("Tessel", "unrecognizedFileExt", "\".CSV\"")), {}, {}},
        {"no extension", "Path -> " + wlString(dir + "cars"), {}, {},
         failed(message("Tessel", "unableToDetermineFileType")), {}, {}},
        {"SAS not running", "LibDotMember -> \"a.b\"", {}, {}, failed(message("Tessel", "SASIsNotRunning")), {}, {}},
        {"an option the parser refuses", "Colour -> \"red\"", {}, {},
         failed(message("Tessel", "optionKeywordIsNotRecognized", "\"COLOUR\"")), {}, {}},
        {"a LibDotMember that would end a statement", "LibDotMember -> \"a.b; endsas\"", {}, {},
         failed(message("Tessel", "optionValueIsNotRecognized", "\"a.b; endsas\", \"LIBDOTMEMBER\"")), {}, {}},
        {"a Libname that is no SAS name", "Libname -> \"a-b\"", {}, {},
         failed(message("Tessel", "optionValueIsNotRecognized", "\"a-b\", \"LIBNAME\"")), {}, {}},
        {"a data set file whose name starts with a dot", "Path -> " + wlString(dir + ".hidden.sas7bdat"), {}, {},
         failed(message("TSLImport", "unableToParsePath")), {}, {}},
        {"a data set file whose name is 33 bytes long",
         "Path -> " + wlString(dir + "a_name_of_thirty_three_characters.sas7bdat"), {}, {},
         failed(message("TSLImport", "unableToParsePath")), {}, {}},
        {"a format library that would end a statement", "LibDotMember -> \"a.b\", FormatLibs -> {\"x.f;run\"}", {},
         {}, failed(message("Tessel", "stringElementOfListIsIllFormed", "\"x.f;run\", \"FORMATLIBS\"")), {}, {}},
        {"a password that is no SAS name", "LibDotMember -> \"lib.secret\", Protected -> True", {"111 read=\"a b\"", "118"},
         {}, failed(message("Tessel", "internalError", "\"unable to add pwd clause to LibDotMember\"")), {},
         {"111 => read.len=3", "118 type=1 text=\"Data set password must be a SAS name: letters, digits and "
                               "underscores, not starting with a digit.\" => ok"}},
    };
    // The session is marked not running for its one case only.
    for (ImportCase &c : cases) {
        if (std::string(c.pszName) != "SAS not running") {
            run({c});
            continue;
        }
        tsl.m_bSASIsRunning = 0;
        run({c});
        tsl.m_bSASIsRunning = 1;
    }
}

TEST_F(Import, EveryFailingTaskGetsOneAnswer)
{
    std::string cars = dir + "cars.sas7bdat";
    const std::string kJMPTask = "102 program=" + jmpProgram("my_table", dir + "my table.jmp");
    const std::string kSASError = message("Tessel", "SASReportedAnError");
    std::vector<ImportCase> cases = {
        {"the temporary libref cannot be assigned", "Path -> " + wlString(cars), {}, {{200, {1001, "no such folder"}}},
         failed(message("Tessel", "SASReportedAnErrorWithStatus", "\"no such folder\""), "$Failed"),
         {"200 lib=tessel folder=" + dir}, {}},
        {"PROC IMPORT fails", "Path -> " + wlString(dir + "my table.jmp"), {}, {{102, {1001, ""}}}, failed(kSASError),
         {kJMPTask}, {}},
        {"the import task fails", "LibDotMember -> \"a.b\"", {}, {{300, {1001, ""}}}, failed(kSASError),
         {"300 a.b formats=11"}, {}},
        {"the import task answers a code nobody knows", "LibDotMember -> \"a.b\"", {}, {{300, {5, ""}}},
         failed(message("Tessel", "internalError", "\"unrecognized return code from calyx\"")),
         {"300 a.b formats=11"}, {}, {"Tessel Error: Unrecognized return code."}},
        {"the listing fails", "Libname -> \"MYLIB\"", {}, {{110, {1001, ""}}}, failed(kSASError),
         {"110 lib=MYLIB program=ods output Members=memlist; proc datasets library=MYLIB memtype=(DATA); run; quit;"
          "\r\ndata memlist; set memlist; keep name filesize; if memtype EQ \"DATA\" then output; run;"},
         {}},
        {"the first format library fails", "LibDotMember -> \"a.b\", FormatLibs -> {\"f1.cat\"}", {},
         {{103, {1001, ""}}}, failed(kSASError),
         {"103 lib=f1 catalog=f1.cat program=" + formatProgram("f1.cat", "options  fmtsearch=(f1.cat );")}, {}},
    };
    run(cases);
}

TEST_F(Import, FormatLibrariesOneProgramEach)
{
    std::string search = "options  fmtsearch=(lib1.fmts lib2.fmts lib3.fmts );";
    std::vector<std::string> three = {
        "103 lib=lib1 catalog=lib1.fmts program=" + formatProgram("lib1.fmts", " "),
        "104 lib=lib2 catalog=lib2.fmts program=" + formatProgram("lib2.fmts", " "),
        "104 lib=lib3 catalog=lib3.fmts program=" + formatProgram("lib3.fmts", search),
    };
    const std::string kArgs = "LibDotMember -> \"a.b\", FormatLibs -> {\"lib1.fmts\", \"lib2.fmts\", \"lib3.fmts\"}";
    std::vector<ImportCase> cases = {
        {"three libraries: 103, 104, 104, the search statement only in the third, a progress window", kArgs, {}, {},
         readerAnswer(false, "a.b"), {three[0], three[1], three[2], "300 a.b formats=11"},
         {"100 task=103 => closed by command 3"}},
        {"the second library fails: no read, the window told", kArgs, {}, {{104, {1001, ""}}},
         failed(message("Tessel", "SASReportedAnError")), {three[0], three[1]}, {"100 task=103 => closed by command 4"}},
        {"the user closes the progress window: cancelled before the next library", kArgs, {"100 cancel-after=1.5"},
         {{103, {1000, "", 3000}}}, failed(message("Tessel", "userCancelledProcess", "\"Import\"")), {three[0]},
         {"100 task=103 => cancel"}, {"Tessel Warning: Import cancelled."}},
        {"one library: no progress window", "Path -> " + wlString(dir + "cars.sas7bdat") + ", FormatLibs -> {\"f.c\"}",
         {}, {}, readerAnswer(true, dir + "cars.sas7bdat"),
         {"200 lib=tessel folder=" + dir,
          "103 lib=f catalog=f.c program=" + formatProgram("f.c", "options  fmtsearch=(f.c );"),
          "300 tessel.cars formats=11"},
         {}},
    };
    run(cases);
}

// The apply flags: the option when given, else the stored preferences, else all three.
TEST_F(Import, ApplyFormatResolution)
{
    struct Case {
        const char *pszName;
        unsigned bHavePrefs, prefDT, prefChar, prefNum;
        std::string args;
        unsigned dt, ch, num;
    } cases[] = {
        {"no option, no preferences", 0, 0, 0, 0, "", 1, 1, 1},
        {"the preferences", 1, 0, 1, 0, "", 0, 1, 0},
        {"other preferences", 1, 1, 0, 1, "", 1, 0, 1},
        {"the option beats the preferences", 1, 1, 1, 1, ", ApplyFormatToType -> {\"None\"}", 0, 0, 0},
        {"the option without preferences", 0, 0, 0, 0, ", ApplyFormatToType -> {\"Character\"}", 0, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        tsl.m_bHaveFormatPrefs = c.bHavePrefs;
        tsl.m_prefApplySASDateTimeFormat = c.prefDT;
        tsl.m_prefApplySASCharFormat = c.prefChar;
        tsl.m_prefApplySASNonDTNumFormat = c.prefNum;
        sas.reset();
        std::string after;
        EXPECT_EQ(call("LibDotMember -> \"a.b\"" + c.args, &after), readerAnswer(false, "a.b"));
        EXPECT_EQ(tsl.m_bApplyDateTimeFormat, c.dt);
        EXPECT_EQ(tsl.m_bApplyCharFormat, c.ch);
        EXPECT_EQ(tsl.m_bApplyNonDTNumFormat, c.num);
        ASSERT_EQ(sas.tasks.size(), 1u);
        EXPECT_EQ(sas.tasks[0].importWords[0], (int)(c.dt || c.num));
        EXPECT_EQ(sas.tasks[0].importWords[1], (int)c.ch);
    }
    tsl.m_bHaveFormatPrefs = 0;
}

// FormatWidth: the rules are in the format-width file before the import task names it.
TEST_F(Import, FormatWidthFile)
{
    DeleteFileA(tsl.m_szFormatWidthPath);
    std::string after;
    EXPECT_EQ(call("LibDotMember -> \"a.b\", FormatWidth -> {\"x\" -> 12}", &after), readerAnswer(false, "a.b"));
    EXPECT_EQ(sas.described(), std::vector<std::string>{"300 a.b formats=11 widths=" + std::string(tsl.m_szFormatWidthPath)});
    HANDLE h = CreateFileA(tsl.m_szFormatWidthPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    unsigned char buf[64];
    DWORD n = 0;
    ReadFile(h, buf, sizeof buf, &n, nullptr);
    CloseHandle(h);
    const unsigned char expected[] = {1, 0, 0, 0, 1, 0, 0, 0, 'X', 12, 0, 0, 0};
    ASSERT_EQ(n, sizeof expected);
    EXPECT_EQ(memcmp(buf, expected, n), 0);
}

// After the import the password is gone from every buffer that held it; the name stays.
TEST_F(Import, PasswordScrubbed)
{
    gui.answers({"111 read=topsecret"});
    std::string after;
    EXPECT_EQ(call("LibDotMember -> \"lib.secret\", Protected -> True", &after), readerAnswer(false, "lib.secret"));
    ASSERT_EQ(sas.tasks.size(), 1u);
    EXPECT_EQ(sas.tasks[0].s[0], "lib.secret(read=topsecret)") << "SAS was given the password";
    EXPECT_STREQ(tsl.m_szReadPwd, "");
    EXPECT_STREQ(tsl.m_szLibDotMember, "lib.secret");
    std::string rest(tsl.m_szLibDotMember + strlen("lib.secret"), sizeof tsl.m_szLibDotMember - strlen("lib.secret"));
    EXPECT_EQ(rest, std::string(rest.size(), '\0'));
    ASSERT_NE(tsl.m_pDlgData, nullptr);
    std::string slot(reinterpret_cast<const char *>(tsl.m_pDlgData + kDlgPwdReadOffset), kDlgPwdSlotSize + 4);
    EXPECT_EQ(slot, std::string(slot.size(), '\0'));
}

// A program file that cannot be written, or a dialog program that cannot be started, has opened
// the answer with its message; the import's result completes it.
TEST_F(Import, MessagesOfOthersCompletedWithOneResult)
{
    std::string unwritable = message("Tessel", "unableToOpenFile", "\"SAS program file\", 3");
    set(tsl.m_szTempDir, dir + "missing\\");
    std::vector<ImportCase> cases = {
        {"the JMP program", "Path -> " + wlString(dir + "my table.jmp"), {}, {},
         failed(unwritable, failed(message("Tessel", "internalError", "\"unable to run PROC IMPORT for JMP data table\""))),
         {}, {}},
        {"the listing program", "Libname -> \"MYLIB\"", {}, {}, failed(unwritable), {}, {},
         {"Tessel Error: runTaskForProcDatasets: saveSASProgramToTempFile for RunProcDatasetsProgram failed"}},
        {"a format library's program", "LibDotMember -> \"a.b\", FormatLibs -> {\"f.c\"}", {}, {}, failed(unwritable),
         {}, {}, {"Tessel Error: TSLImport: saveSASProgramToTempFile for GenUserFmtsMetaDataProgram failed"}},
    };
    run(cases);
    set(tsl.m_szTempDir, dir);
    set(tsl.m_szGUIExePath, dir + "noGUI.exe");
    run({{"the File Open dialog cannot be started", "", {}, {},
          failed(message("Tessel", "unableToCreateProcess", "\"File Open Dlg\", 2")), {}, {},
          {"Tessel Error: tessel: File Open dlg: Unable to create process. LastError=2"}}});
}

// The search statement holds as many libraries as fit its 2047 characters, in list order; the
// others are left out of it (their metadata programs still run).
TEST_F(Import, SearchStatementLeavesOutWhatDoesNotFit)
{
    std::vector<std::string> entries;
    std::string args = "LibDotMember -> \"a.b\", FormatLibs -> {";
    for (int i = 0; i < 60; i++) {
        char szEntry[64];
        snprintf(szEntry, sizeof szEntry, "l%07d.c%031d", i, i); // 8 + 1 + 32 characters
        entries.push_back(szEntry);
        args += (i > 0 ? ", " : "") + wlString(szEntry);
    }
    args += "}";
    std::string after;
    EXPECT_EQ(call(args, &after), readerAnswer(false, "a.b"));
    ASSERT_EQ(sas.tasks.size(), 61u);
    // "options  fmtsearch=(" (20), 42 per entry, ");": 48 entries fit in 2047 characters, 49 do not.
    std::string search = "options  fmtsearch=(";
    for (int i = 0; i < 48; i++)
        search += entries[i] + " ";
    search += ");";
    EXPECT_EQ(sas.tasks[59].program, formatProgram(entries[59], search));
    EXPECT_EQ(sas.tasks[58].program, formatProgram(entries[58], " "));
    EXPECT_EQ(sas.tasks[0].nTaskId, 103);
    EXPECT_EQ(sas.tasks[59].nTaskId, 104);
    EXPECT_EQ(guiLogWhenComplete(1), std::vector<std::string>{"100 task=103 => closed by command 3"});
}
