// tests/exchange/reader_test.cpp -- the data exchange file read back as the import's answer, with
// files written through calyx.dll's own write API: the answer's shapes, descriptors and values,
// the table information, the library's failures, every failed put, the progress window and its
// Cancel, and the import task around the reader.
//
// The library's failures that a real file cannot produce are injected by swapping the entry-point
// fields of the link context for wrappers around the real functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "dialogs/dialogs.h"
#include "win32/win32.h"
#include "exchange/calyxLibrary.h"
#include "exchange/reader.h"
#include "core/LinkContext.h"
#include "linktext.h"
#include "messages/messages.h"
#include "options/columns.h"
#include "scriptedGui.h"
#include "session/session.h"
#include "channel/sharedMem.h"
#include "syscallTable.h"
#include "wstpfaults.h"

namespace {

// ---- Writing exchange files ----

struct Column {
    int isChar;
    int width;
    const char *name;
    const char *label = nullptr;
    const char *format = nullptr;
    const char *informat = nullptr;
    int formatWidth = 0;
};

enum CellKind { kNumber, kMissing, kText };
struct Cell {
    CellKind kind;
    double v;
    const char *text;      // kText: the value
    const char *formatted; // the formatted text stored with it; null: none
};
Cell num(double v, const char *formatted = nullptr) { return {kNumber, v, nullptr, formatted}; }
Cell missing(const char *formatted = nullptr) { return {kMissing, 0, nullptr, formatted}; }
Cell text(const char *s) { return {kText, 0, s, nullptr}; }

struct Blob {
    std::vector<Column> cols;
    std::vector<std::vector<Cell>> rows; // row r of the file is rows[r % rows.size()]
    long long nobs = -1;                 // -1: rows.size()
    const char *libDotMember = "WORK.T";
    const char *label = nullptr;
    int formatted = 0;
    int isProtected = 0;
    int isEncrypted = 0;
    bool bUndeclared = false; // the count is not declared beforehand (setnobsinblob not called)
};

template <typename F> F extra(const char *name)
{
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(tsl.m_hCalyxDLL, name)));
}

std::string tempPath(const char *tag)
{
    char dir[MAX_PATH + 1];
    GetTempPathA(sizeof dir, dir);
    char name[MAX_PATH + 64];
    snprintf(name, sizeof name, "%sreader_test_%lu_%s.blob", dir, (unsigned long)GetCurrentProcessId(), tag);
    return name;
}

// Writes the exchange file at the library's path; false when the library refused a step.
bool writeBlob(const Blob &b)
{
    int n = (int)b.cols.size();
    bool ok = tsl.m_setnvarsinblob(n) == 0;
    for (int k = 1; k <= n; ++k) {
        const Column &c = b.cols[k - 1];
        ok = ok && tsl.m_setvnameinblob(k, c.isChar, c.width, c.name, c.label, c.format, c.informat) == 0;
        if (c.formatWidth)
            ok = ok && extra<PFN_setvfmtleninblob>("setvfmtleninblob")(k, c.formatWidth) == 0;
    }
    ok = ok && tsl.m_setlibdotmemberinblob(b.libDotMember) == 0;
    ok = ok && tsl.m_setdslabelinblob(b.label) == 0;
    ok = ok && extra<PFN_setformattedtypesinblob>("setformattedtypesinblob")(b.formatted, 0) == 0;
    ok = ok && extra<PFN_sethasreadpwdinblob>("sethasreadpwdinblob")(b.isProtected, b.isEncrypted) == 0;
    long long nobs = b.nobs >= 0 ? b.nobs : (long long)b.rows.size();
    if (!b.bUndeclared)
        ok = ok && tsl.m_setnobsinblob(nobs) == 0;
    tsl.m_setreadwritemode(4); // nonzero when it abandons a read pass that a failure left open
    ok = ok && tsl.m_setwriteblobphase(0) == 0;
    auto setMissing = extra<PFN_setvvalnmissinblob>("setvvalnmissinblob");
    for (long long r = 0; ok && r < nobs; ++r) {
        const std::vector<Cell> &row = b.rows[r % b.rows.size()];
        for (int k = 1; ok && k <= n; ++k) {
            const Cell &c = row[k - 1];
            if (c.kind == kNumber)
                ok = tsl.m_setvvalninblob(k, c.v, c.formatted) == 0;
            else if (c.kind == kMissing)
                ok = setMissing(k, '.', c.formatted) == 0;
            else
                ok = tsl.m_setvvalsinblob(k, c.text) == 0;
        }
        ok = ok && tsl.m_setwriteblobphase(1) == 0;
    }
    return tsl.m_setwriteblobphase(2) == 0 && ok;
}

// ---- Injected library faults: wrappers around the real entry points ----

struct LibraryFaults {
    int nFailPhase0, nFailPhase2, nFailCounts, nFailFormatted;
    int bOverrideCounts;
    long long nobs;
    int nvars;
    int nCancelAtPhase1;    // this phase-1 call (1-based) asks the progress window to cancel first
    int nCloseWindowAtPhase1; // this phase-1 call ends the progress window first
    int nPhase1Calls, nPhase2Calls;
};
LibraryFaults g_faults;
PFN_setreadblobphase g_realPhase;
PFN_getnobsnvarsfromblob g_realCounts;
PFN_getformattedtypesinblob g_realFormatted;

int __cdecl fakePhase(int phase)
{
    if (phase == 1) {
        ++g_faults.nPhase1Calls;
        if (g_faults.nPhase1Calls == g_faults.nCancelAtPhase1) {
            // As the window does: after it has taken the last estimate, which it would overwrite.
            for (int t = 0; t < 30000 && readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset) ==
                                             kProgressStatusPosted; t += 10)
                Sleep(10);
            writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset, kProgressStatusCancelled);
        }
        if (g_faults.nPhase1Calls == g_faults.nCloseWindowAtPhase1) {
            TerminateProcess(tsl.m_hShowProgressProcess, 1);
            WaitForSingleObject(tsl.m_hShowProgressProcess, 30000);
        }
    }
    if (phase == 2)
        ++g_faults.nPhase2Calls;
    if ((phase == 0 && g_faults.nFailPhase0) || (phase == 2 && g_faults.nFailPhase2))
        return 1;
    return g_realPhase(phase);
}

int __cdecl fakeCounts(long long *pnobs, int *pnvars)
{
    if (g_faults.nFailCounts)
        return 1;
    int rc = g_realCounts(pnobs, pnvars);
    if (g_faults.bOverrideCounts) {
        *pnobs = g_faults.nobs;
        *pnvars = g_faults.nvars;
    }
    return rc;
}

int __cdecl fakeFormatted(int *pf, int *pfc)
{
    return g_faults.nFailFormatted ? 1 : g_realFormatted(pf, pfc);
}

// ---- The fixture ----

class Reader : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        snprintf(tsl.m_szCalyxDLLPath, sizeof tsl.m_szCalyxDLLPath, "%scalyx.dll", exeDir().c_str());
        ASSERT_EQ(InitInstance(), 1);
        g_realPhase = tsl.m_setreadblobphase;
        g_realCounts = tsl.m_getnobsnvarsfromblob;
        g_realFormatted = tsl.m_getformattedtypesinblob;
    }
    static std::string exeDir()
    {
        char sz[MAX_PATH] = "";
        GetModuleFileNameA(nullptr, sz, sizeof sz);
        std::string s(sz);
        return s.substr(0, s.find_last_of('\\') + 1);
    }
    void SetUp() override
    {
        snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%stesselGUI.exe", installDir().c_str());
        gui.answers({});
        gui.clearLog();
        blobPath = tempPath("blob");
        tsl.m_setpathtoblob(blobPath.c_str()); // nonzero when it abandons a pass a failure left open
        ASSERT_EQ(tsl.m_setpathtoblob(blobPath.c_str()), 0);
        g_faults = LibraryFaults{};
        tsl.m_setreadblobphase = fakePhase;
        tsl.m_getnobsnvarsfromblob = fakeCounts;
        tsl.m_getformattedtypesinblob = fakeFormatted;
        stdenv = lb.env;
        stdlink = lb.link;
        tsl.m_bMMDataset = tsl.m_bNumberRows = tsl.m_bMaxRowsGiven = 0;
        tsl.m_nMaxRows = 0;
        tsl.m_bApplyDateTimeFormat = tsl.m_bApplyNonDTNumFormat = 0;
        tsl.m_szPath[0] = '\0';
    }
    void TearDown() override
    {
        WSDisarmFaults();
        tsl.m_setreadblobphase = g_realPhase;
        tsl.m_getnobsnvarsfromblob = g_realCounts;
        tsl.m_getformattedtypesinblob = g_realFormatted;
        if (tsl.m_pDlgSharedMem != nullptr)
            writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandShutdown);
        if (tsl.m_hShowProgressProcess != nullptr)
            WaitForSingleObject(tsl.m_hShowProgressProcess, 10000);
        releaseProgressWin();
        stopDlgSharedMem();
        stdlink = nullptr;
        stdenv = nullptr;
        DeleteFileA(blobPath.c_str());
    }

    // Reads the file back as runTaskForImport does and completes a failed answer with List[]: the
    // whole answer as text. Nothing else may be left on the link.
    std::string readBack(unsigned usePathForm = 0)
    {
        nobs = -7;
        nvars = -7;
        ok = readBlobToTesselDataList(stdlink, usePathForm, &nobs, &nvars);
        WSDisarmFaults();
        if (!ok)
            WSPutFunction(stdlink, "List", 0);
        WSEndPacket(stdlink);
        std::string answer = readExpressionText(stdlink);
        WSNewPacket(stdlink);
        EXPECT_FALSE(WSReady(stdlink)) << "one answer only";
        return answer;
    }

    std::string writeAndRead(const Blob &b, unsigned usePathForm = 0)
    {
        EXPECT_TRUE(writeBlob(b));
        return readBack(usePathForm);
    }

    LoopbackFixture lb;
    ScriptedGui gui;
    AlertWatcher watcher;
    std::string blobPath;
    unsigned ok = 0;
    long long nobs = 0;
    int nvars = 0;
};

bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char kXCDescriptors[] = R"(Rule["Variables", List[List[Rule["Name", "x"], Rule["Type", Numeric]], )"
                              R"(List[Rule["Name", "c"], Rule["Type", Character], Rule["Width", 4]]]])";

Blob twoByTwo()
{
    Blob b;
    b.cols = {{0, 8, "x"}, {1, 4, "c"}};
    b.rows = {{num(1.5), text("ab")}, {missing(), text("cd")}};
    return b;
}

} // namespace

// ---- The answer's four data shapes, MaxItems and the empty data set ----

TEST_F(Reader, DataShapes)
{
    const std::string kRec1 = R"(Association[Rule["x", 1.5], Rule["c", "ab"]])";
    const std::string kRec2 = R"(Association[Rule["x", Missing[]], Rule["c", "cd"]])";
    struct Case {
        const char *what;
        unsigned mmDataset, numberRows, maxRowsGiven;
        int maxRows;
        long long nobs;
        std::string data;
    } cases[] = {
        {"list", 0, 0, 0, 0, -1, R"(List[List[1.5, "ab"], List[Missing[], "cd"]])"},
        {"list ignores MaxRows", 0, 0, 1, 5, -1, R"(List[List[1.5, "ab"], List[Missing[], "cd"]])"},
        {"Dataset of records", 1, 0, 0, 0, -1, "Dataset[List[" + kRec1 + ", " + kRec2 + "]]"},
        {"Dataset with row numbers", 1, 1, 0, 0, -1,
         "Dataset[Association[Rule[1, " + kRec1 + "], Rule[2, " + kRec2 + "]]]"},
        {"Dataset with MaxItems", 1, 0, 1, 5, -1, "Dataset[List[" + kRec1 + ", " + kRec2 + "], Rule[MaxItems, 5]]"},
        {"numbered Dataset with MaxItems", 1, 1, 1, 3, -1,
         "Dataset[Association[Rule[1, " + kRec1 + "], Rule[2, " + kRec2 + "]], Rule[MaxItems, 3]]"},
        {"MaxRows 0 given: one argument", 1, 0, 1, 0, -1, "Dataset[List[" + kRec1 + ", " + kRec2 + "]]"},
        {"MaxRows not given: one argument", 1, 0, 0, 5, -1, "Dataset[List[" + kRec1 + ", " + kRec2 + "]]"},
        {"no observations, Dataset asked for", 1, 1, 1, 5, 0, "List[]"},
        {"no observations, list", 0, 0, 0, 0, 0, "List[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tsl.m_bMMDataset = c.mmDataset;
        tsl.m_bNumberRows = c.numberRows;
        tsl.m_bMaxRowsGiven = c.maxRowsGiven;
        tsl.m_nMaxRows = c.maxRows;
        Blob b = twoByTwo();
        b.nobs = c.nobs;
        long long nWant = c.nobs >= 0 ? c.nobs : 2;
        g_faults.nPhase2Calls = 0;
        std::string answer = writeAndRead(b);
        EXPECT_EQ(ok, 1u);
        EXPECT_EQ(answer, R"(List[List[Rule["LibDotMember", "WORK.T"], Rule["Nobs", )" + std::to_string(nWant) +
                              R"(], Rule["Nvars", 2], )" + kXCDescriptors + "], " + c.data + "]");
        EXPECT_EQ(nobs, nWant);
        EXPECT_EQ(nvars, 2);
        EXPECT_EQ(g_faults.nPhase2Calls, 1) << "the pass is closed";
        ASSERT_EQ(tsl.m_nCols, 2);
        EXPECT_STREQ(tsl.m_colName[0], "x");
        EXPECT_STREQ(tsl.m_colName[1], "c");
    }
    EXPECT_TRUE(watcher.texts().empty());
}

// ---- Descriptors: the rules each kind of column gets, and the column arrays ----

TEST_F(Reader, DescriptorRulesAndColumnArrays)
{
    struct Case {
        Column col;
        std::string descriptor;
        int nClass;
    } cases[] = {
        {{1, 8, "c"}, R"(List[Rule["Name", "c"], Rule["Type", Character], Rule["Width", 8]])", 0},
        {{0, 8, "n"}, R"(List[Rule["Name", "n"], Rule["Type", Numeric]])", 0},
        {{0, 8, "full", "Height", "BEST12.", "DATE9."},
         R"(List[Rule["Name", "full"], Rule["Type", Numeric], Rule["Label", "Height"], Rule["Fmt", "BEST12."], )"
         R"(Rule["InFmt", "DATE9."]])",
         1},
        {{0, 8, "wide", nullptr, "COMMA10.2", nullptr, 10},
         R"(List[Rule["Name", "wide"], Rule["Type", Numeric], Rule["FormatWidth", 10], Rule["Fmt", "COMMA10.2"]])", 0},
        {{0, 8, "blank", " lead", " DATE9.", nullptr},
         R"(List[Rule["Name", "blank"], Rule["Type", Numeric]])", 0},
        {{0, 8, "empty", "", nullptr, "TIME8."},
         R"(List[Rule["Name", "empty"], Rule["Type", Numeric], Rule["InFmt", "TIME8."]])", 3},
        {{0, 8, "dt", nullptr, "DATETIME20.", "DATE9."},
         R"(List[Rule["Name", "dt"], Rule["Type", Numeric], Rule["Fmt", "DATETIME20."], Rule["InFmt", "DATE9."]])", 2},
        {{1, 6, "cf", "Code", "$CHAR6.", "$CHAR6.", 6},
         R"(List[Rule["Name", "cf"], Rule["Type", Character], Rule["Width", 6], Rule["FormatWidth", 6], )"
         R"(Rule["Label", "Code"], Rule["Fmt", "$CHAR6."]])",
         0},
    };
    Blob b;
    std::vector<Cell> row;
    std::string descriptors;
    for (const Case &c : cases) {
        b.cols.push_back(c.col);
        row.push_back(c.col.isChar ? text("v") : num(1));
        descriptors += (descriptors.empty() ? "" : ", ") + c.descriptor;
    }
    b.rows = {row};
    b.nobs = 0;
    std::string answer = writeAndRead(b);
    ASSERT_EQ(ok, 1u);
    EXPECT_NE(answer.find(R"(Rule["Variables", List[)" + descriptors + "]]"), std::string::npos) << answer;
    ASSERT_EQ(tsl.m_nCols, (int)(sizeof cases / sizeof cases[0]));
    for (int i = 0; i < tsl.m_nCols; ++i) {
        const Column &col = cases[i].col;
        SCOPED_TRACE(col.name);
        auto kept = [](const char *s) { return s != nullptr && s[0] != '\0' && s[0] != ' '; };
        EXPECT_STREQ(tsl.m_colName[i], col.name);
        EXPECT_EQ(tsl.m_colType[i] != 0, col.isChar != 0);
        EXPECT_EQ(tsl.m_colWidth[i], col.width);
        EXPECT_EQ(tsl.m_colFmtClass[i], cases[i].nClass);
        EXPECT_STREQ(tsl.m_colLabel[i], kept(col.label) ? col.label : nullptr);
        EXPECT_STREQ(tsl.m_colFmt[i], kept(col.format) ? col.format : nullptr);
        EXPECT_STREQ(tsl.m_colInFmt[i], !col.isChar && kept(col.informat) ? col.informat : nullptr);
    }
}

// ---- The value table ----

TEST_F(Reader, ValuesByClassFormattedFlagAndApplyFields)
{
    struct Case {
        const char *what;
        const char *format, *informat;
        int formatted;
        unsigned applyDT, applyNonDT;
        Cell cell;
        const char *value;
    } cases[] = {
        {"date 0 is 1 January 1960", "DATE9.", nullptr, 0, 0, 0, num(0), "DateObject[1893369600.]"},
        {"date -1", "DATE9.", nullptr, 0, 0, 0, num(-1), "DateObject[1893283200.]"},
        {"date with a fraction", "MMDDYY10.", nullptr, 0, 0, 0, num(0.5), "DateObject[1893412800.]"},
        {"datetime 86400", "DATETIME20.", nullptr, 0, 0, 0, num(86400), "DateObject[1893456000.]"},
        {"class from the informat", "BEST12.", "DATE9.", 0, 0, 0, num(0), "DateObject[1893369600.]"},
        {"time stays a real", "TIME8.", nullptr, 0, 0, 0, num(3600), "3600."},
        {"a whole number is a real", "BEST12.", nullptr, 0, 0, 0, num(2), "2."},
        {"no format at all", nullptr, nullptr, 1, 1, 1, num(-2.25, "-2.25"), "-2.25"},
        {"class 0 formatted", "BEST12.", nullptr, 1, 0, 1, num(2, "           2"), R"(Interpretation["           2", 2.])"},
        {"class 0, informat only: no text", nullptr, "COMMA8.", 1, 1, 1, num(2, "2"), "2."},
        {"class 0 formatted, not applied", "BEST12.", nullptr, 1, 1, 0, num(2, "2"), "2."},
        {"class 0, file not formatted", "BEST12.", nullptr, 0, 1, 1, num(2), "2."},
        {"date formatted", "DATE9.", nullptr, 1, 1, 0, num(0, "01JAN1960"),
         R"(Interpretation["01JAN1960", DateObject[1893369600.]])"},
        {"date formatted, not applied", "DATE9.", nullptr, 1, 0, 1, num(0, "01JAN1960"), "DateObject[1893369600.]"},
        {"time formatted", "TIME8.", nullptr, 1, 1, 0, num(3600, "1:00:00"), R"(Interpretation["1:00:00", 3600.])"},
        {"datetime formatted", "DATETIME20.", nullptr, 1, 1, 1, num(86400, "02JAN1960:00:00:00"),
         R"(Interpretation["02JAN1960:00:00:00", DateObject[1893456000.]])"},
        {"missing, formatted file, nothing applied", "DATE9.", nullptr, 1, 0, 0, missing("."),
         "Interpretation[Symbol[FromCharacterCode[8226]], Missing[]]"},
        {"missing, formatted file, class 0", "BEST12.", nullptr, 1, 1, 1, missing(),
         "Interpretation[Symbol[FromCharacterCode[8226]], Missing[]]"},
        {"missing, file not formatted", "DATE9.", nullptr, 0, 1, 1, missing(), "Missing[]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tsl.m_bApplyDateTimeFormat = c.applyDT;
        tsl.m_bApplyNonDTNumFormat = c.applyNonDT;
        Blob b;
        b.cols = {{0, 8, "v", nullptr, c.format, c.informat}, {1, 3, "s"}};
        b.rows = {{c.cell, text("abc")}};
        b.formatted = c.formatted;
        std::string answer = writeAndRead(b);
        EXPECT_EQ(ok, 1u);
        EXPECT_TRUE(endsWith(answer, std::string("], List[List[") + c.value + R"(, "abc"]]])")) << answer;
    }
}

// ---- The table information ----

TEST_F(Reader, TableInformationRules)
{
    struct Case {
        const char *what;
        unsigned usePath;
        const char *path;
        const char *label;
        int isProtected, isEncrypted;
        std::string rules; // before Rule["Variables", ...]
    } cases[] = {
        {"LibDotMember, no label", 0, "", nullptr, 0, 0,
         R"(Rule["LibDotMember", "WORK.T"], Rule["Nobs", 1], Rule["Nvars", 1])"},
        {"an empty label is kept", 0, "", "", 0, 0,
         R"(Rule["LibDotMember", "WORK.T"], Rule["Nobs", 1], Rule["Nvars", 1], Rule["Label", ""])"},
        {"protected and encrypted", 0, "", "Class", 1, 1,
         R"(Rule["LibDotMember", "WORK.T"], Rule["Nobs", 1], Rule["Nvars", 1], Rule["Label", "Class"], )"
         R"(Rule["Protected", True], Rule["Encrypted", True])"},
        {"flags other than 1 give no rule", 0, "", nullptr, 2, -1,
         R"(Rule["LibDotMember", "WORK.T"], Rule["Nobs", 1], Rule["Nvars", 1])"},
        {"encrypted only", 0, "", nullptr, 0, 1,
         R"(Rule["LibDotMember", "WORK.T"], Rule["Nobs", 1], Rule["Nvars", 1], Rule["Encrypted", True])"},
        // The put text has every backslash twice; the printer escapes each once more.
        {"Path form doubles backslashes", 1, R"(C:\a\b.sas7bdat)", nullptr, 0, 0,
         R"(Rule["Path", "C:\\\\a\\\\b.sas7bdat"], Rule["Nobs", 1], Rule["Nvars", 1])"},
        {"Path form without backslashes", 1, "b.sas7bdat", nullptr, 0, 0,
         R"(Rule["Path", "b.sas7bdat"], Rule["Nobs", 1], Rule["Nvars", 1])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        snprintf(tsl.m_szPath, sizeof tsl.m_szPath, "%s", c.path);
        Blob b;
        b.cols = {{0, 8, "x"}};
        b.rows = {{num(1)}};
        b.label = c.label;
        b.isProtected = c.isProtected;
        b.isEncrypted = c.isEncrypted;
        std::string answer = writeAndRead(b, c.usePath);
        EXPECT_EQ(ok, 1u);
        EXPECT_EQ(answer, "List[List[" + c.rules +
                              R"(, Rule["Variables", List[List[Rule["Name", "x"], Rule["Type", Numeric]]]]], List[List[1.]]])");
        EXPECT_STREQ(tsl.m_szPath, c.path) << "m_szPath itself is not changed";
    }
}

// ---- The library's failures (the observation limit below) ----

TEST_F(Reader, LibraryFailures)
{
    const std::string kInternal = R"(CompoundExpression[Message[MessageName[Tessel, "internalError"], ")";
    enum Fault { kNoFault, kFailPhase0, kFailCounts, kNoVariables, kFailFormatted, kFailPhase2 };
    struct Case {
        const char *what;
        Fault fault;
        int fileDamage; // 0 none; 1 cut short (half written); 2 a byte of the observation block changed
        unsigned ok;
        long long nobs;  // what *pNobs holds afterwards (-7: unchanged)
        const char *alert; // the one alert; null: none
        std::string answer;
        int nPhase2;
    } cases[] = {
        {"the open refused", kFailPhase0, 0, 0, -7, "readBlobToTesselDataList: m_setreadblobphase(0) failed.",
         kInternal + R"(setphasefromblob(0) failed"], List[]])", 0},
        {"a half-written file", kNoFault, 1, 0, -7, "readBlobToTesselDataList: m_setreadblobphase(0) failed.",
         kInternal + R"(setphasefromblob(0) failed"], List[]])", 0},
        {"the counts not read", kFailCounts, 0, 0, -7, "readBlobToTesselDataList: m_getnobsnvarsfromblob failed.",
         kInternal + R"(getnobsnvarsfromblob failed"], List[]])", 1},
        {"no variables", kNoVariables, 0, 0, -7, "readBlobToTesselDataList: nvars == 0.",
         R"(CompoundExpression[Message[MessageName[TSLImport, "SASDSHasZeroCols"]], List[]])", 1},
        {"the formatted flag not read", kFailFormatted, 0, 0, 2, "readBlobToTesselDataList: m_getformattedtypesinblob failed.",
         kInternal + R"(getformattedtypesinblob failed"], List[]])", 0},
        {"a damaged observation block", kNoFault, 2, 0, 2, nullptr, kInternal + R"(setphasefromblob(1) failed"], List[]])", 0},
        {"the close refused", kFailPhase2, 0, 0, 2, "readBlobToTesselDataList: m_setreadblobphase(2) failed.",
         kInternal + R"(setphasefromblob(2) failed"], List[]])", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeBlob(twoByTwo()));
        if (c.fileDamage) {
            HANDLE h = CreateFileA(blobPath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(h, INVALID_HANDLE_VALUE);
            LARGE_INTEGER size;
            GetFileSizeEx(h, &size);
            if (c.fileDamage == 1) {
                SetFilePointer(h, (LONG)(size.QuadPart / 2), nullptr, FILE_BEGIN);
                SetEndOfFile(h);
            } else {
                // The last byte of the block is the last character value, just before the trailer.
                SetFilePointer(h, (LONG)(size.QuadPart - 32 - 1), nullptr, FILE_BEGIN);
                DWORD n = 0;
                WriteFile(h, "z", 1, &n, nullptr);
            }
            CloseHandle(h);
        }
        g_faults = LibraryFaults{};
        g_faults.nFailPhase0 = c.fault == kFailPhase0;
        g_faults.nFailCounts = c.fault == kFailCounts;
        g_faults.nFailFormatted = c.fault == kFailFormatted;
        g_faults.nFailPhase2 = c.fault == kFailPhase2;
        if (c.fault == kNoVariables) { // counts the write API cannot make: the library refuses nvars 0
            g_faults.bOverrideCounts = 1;
            g_faults.nobs = 3;
            g_faults.nvars = 0;
        }
        std::string answer = readBack();
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(nobs, c.nobs);
        EXPECT_EQ(nvars, c.nobs == -7 ? -7 : 2);
        EXPECT_EQ(g_faults.nPhase2Calls, c.nPhase2);
        std::vector<std::string> alerts = watcher.takeTexts();
        EXPECT_EQ(alerts, c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
    }
}

// ---- The observation limit, with the counts of a real file crafted ----

// Rewrites the exchange file, written with no observations and no declared count, so that its
// trailer counts nObs observations in nine blocks over a data area of zeros that the file leaves
// unwritten (sparse): phase 0 accepts it, and phase 1 finds the first block invalid.
bool craftObservationCount(const std::string &path, unsigned long long nObs)
{
    const unsigned kBlocks = 9, kBlockHeader = 12, kTrailer = 32;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {}, at = {};
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart > kTrailer;
    unsigned long long cbHead = (unsigned long long)size.QuadPart - kTrailer;
    unsigned long long cbData = nObs + kBlocks * kBlockHeader; // the least the trailer's checks allow
    unsigned char trailer[kTrailer];
    memcpy(trailer, "CALYXEND", 8);
    for (int k = 0; k < 8; ++k) {
        trailer[8 + k] = (unsigned char)(nObs >> (8 * k));
        trailer[16 + k] = (unsigned char)(cbData >> (8 * k));
    }
    for (int k = 0; k < 4; ++k)
        trailer[24 + k] = (unsigned char)(kBlocks >> (8 * k));
    unsigned crc = extra<PFN_calyxtest_crc32c>("calyxtest_crc32c")(0, trailer, 28);
    for (int k = 0; k < 4; ++k)
        trailer[28 + k] = (unsigned char)(crc >> (8 * k));
    at.QuadPart = (LONGLONG)(cbHead + cbData);
    DWORD n = 0;
    ok = ok && SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && WriteFile(h, trailer, kTrailer, &n, nullptr) && n == kTrailer;
    CloseHandle(h);
    return ok;
}

TEST_F(Reader, ObservationLimitOfAListIsTheLargest32BitInteger)
{
    struct Case {
        unsigned long long nObs;
        long long nobsAfter; // *pNobs afterwards (-7: unchanged)
        std::string answer;
        std::vector<std::string> alerts;
        int nPhase2;
    } cases[] = {
        {2147483648ULL, -7, R"(CompoundExpression[Message[MessageName[TSLImport, "SASDSnObsExceedsMAXINT32"]], List[]])",
         {"Unable to import. The number of observations in the SAS data set exceeds the maximum length allowed for a "
          "Mathematica list."},
         1},
        // Accepted: the pass goes on, with its progress window, to the first (invalid) block.
        {2147483647ULL, 2147483647LL,
         R"(CompoundExpression[Message[MessageName[Tessel, "internalError"], "setphasefromblob(1) failed"], List[]])", {},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nObs);
        Blob b;
        b.cols = {{0, 8, "x"}};
        b.rows = {{num(1)}};
        b.nobs = 0;
        b.bUndeclared = true;
        ASSERT_TRUE(writeBlob(b));
        ASSERT_TRUE(craftObservationCount(blobPath, c.nObs));
        g_faults = LibraryFaults{};
        EXPECT_EQ(readBack(), c.answer);
        EXPECT_EQ(ok, 0u);
        EXPECT_EQ(nobs, c.nobsAfter);
        EXPECT_EQ(nvars, c.nobsAfter == -7 ? -7 : 1);
        EXPECT_EQ(g_faults.nPhase2Calls, c.nPhase2);
        EXPECT_EQ(watcher.takeTexts(), c.alerts);
        DeleteFileA(blobPath.c_str());
    }
}

// ---- Failed puts: only the failure answer reaches the link, with the item's message ----

TEST_F(Reader, EveryFailedPutGivesOnlyTheFailureAnswer)
{
    Blob b;
    b.cols = {{0, 8, "d", "Day", "DATE9."}, {1, 2, "c"}};
    b.rows = {{num(1, "02JAN1960"), text("ab")}, {missing("."), text("cd")}};
    b.formatted = 1;
    tsl.m_bApplyDateTimeFormat = 1;
    tsl.m_bMMDataset = 1;
    tsl.m_bNumberRows = 1;
    ASSERT_TRUE(writeBlob(b));
    const std::string kWhole = readBack();
    ASSERT_EQ(ok, 1u);

    // The first puts, in order, and the message each failure gives.
    const char *kMsg = R"(CompoundExpression[Message[MessageName[Tessel, ")";
    const std::vector<std::string> kFirst = {
        R"(internalError"], "unable to insert data list into stdlink stream"])",
        R"(internalError"], "unable to insert TableInfo list into data list"])",
        R"(unableToInsertRule"], "LibDotMember"])",
        R"(unableToInsertKeyword"], "LibDotMember"])",
        R"(unableToInsertValue"], "LibDotMember"])",
        R"(unableToInsertRule"], "Nobs"])",
        R"(unableToInsertKeyword"], "Nobs"])",
        R"(unableToInsertValue"], "Nobs"])",
        R"(unableToInsertRule"], "Nvars"])",
        R"(unableToInsertKeyword"], "Nvars"])",
        R"(unableToInsertValue"], "Nvars"])",
        R"(unableToInsertRule"], "Variables"])",
        R"(unableToInsertKeyword"], "Variables"])",
        R"(internalError"], "unable to insert variable descriptors list into data list"])",
        R"(internalError"], "unable to insert list for column properties into stdlink stream"])",
        R"(unableToInsertRule"], "variable name"])",
        R"(unableToInsertKeyword"], "variable name"])",
        R"(unableToInsertValue"], "variable name"])",
        R"(unableToInsertRule"], "variable type"])",
        R"(unableToInsertKeyword"], "variable type"])",
        R"(unableToInsertValue"], "variable type"])",
        R"(unableToInsertRule"], "variable label"])",
        R"(unableToInsertKeyword"], "variable label"])",
        R"(unableToInsertValue"], "variable label"])",
        R"(unableToInsertRule"], "variable fmt"])",
    };
    // Further puts whose failure has a message of its own (the rest are plain values, which fail
    // unchecked and surface at the next checked put or when the whole answer is transferred).
    const std::vector<std::string> kLater = {
        R"(unableToInsertRule"], "Dataset"])",
        R"(unableToInsertRule"], "Association"])",
        R"(unableToInsertRule"], "Rule"])",
        R"(unableToInsertRule"], "Integer"])",
        R"(internalError"], "unable to insert Interpretation for formatted numeric value into stdlink stream"])",
        R"(internalError"], "unable to insert DateObject for observation into stdlink stream"])",
        R"(internalError"], "unable to insert Interpretation[] for missing value into stdlink stream"])",
        R"(internalError"], "unable to insert Symbol[] for missing value into stdlink stream"])",
        R"(internalError"], "unable to insert FromCharacterCode[] for missing value into stdlink stream"])",
    };
    std::vector<bool> seenLater(kLater.size(), false);
    int nPut = 0;
    for (;; ++nPut) {
        ASSERT_LT(nPut, 1000) << "the answer has a few dozen puts";
        SCOPED_TRACE(nPut);
        WSFailCallAfter(WSFAULT_PUT, nPut);
        std::string answer = readBack();
        if (ok) { // every put of the answer has been failed once
            EXPECT_EQ(answer, kWhole);
            break;
        }
        ASSERT_EQ(answer.rfind(kMsg, 0), 0u) << answer;
        EXPECT_TRUE(endsWith(answer, ", List[]]")) << answer;
        std::string msg = answer.substr(strlen(kMsg), answer.size() - strlen(kMsg) - strlen(", List[]]"));
        if (nPut < (int)kFirst.size()) {
            EXPECT_EQ(msg, kFirst[nPut]);
        }
        for (size_t i = 0; i < kLater.size(); ++i)
            seenLater[i] = seenLater[i] || msg == kLater[i];
    }
    for (size_t i = 0; i < kLater.size(); ++i)
        EXPECT_TRUE(seenLater[i]) << kLater[i];
    EXPECT_GT(nPut, (int)kFirst.size());

    // A put that would take the held answer past the largest record a link carries, first or
    // last: the message says the data set is too large for one answer, not which put failed.
    for (int at : {0, (int)kFirst.size(), nPut - 1}) {
        SCOPED_TRACE(at);
        WSFailCallAfter(WSFAULT_PUTBIG, at);
        std::string answer = readBack();
        EXPECT_EQ(ok, 0u);
        EXPECT_NE(answer.find("internalError\"], \"the data set is too large for one answer on the link"),
                  std::string::npos)
            << answer;
        EXPECT_TRUE(endsWith(answer, ", List[]]")) << answer;
    }
    WSDisarmFaults();
}

// ---- Progress: the window from 10000 observations, estimates, Cancel and a vanished window ----

TEST_F(Reader, ProgressWindowFromTenThousandObservations)
{
    for (long long n : {9999LL, 10000LL}) {
        SCOPED_TRACE(n);
        gui.clearLog();
        Blob b;
        b.cols = {{0, 8, "x"}};
        b.rows = {{num(3)}};
        b.nobs = n;
        std::string answer = writeAndRead(b);
        EXPECT_EQ(ok, 1u);
        EXPECT_TRUE(endsWith(answer, "List[3.]]]"));
        if (n < 10000) {
            EXPECT_EQ(tsl.m_dwShowProgressProcessID, 0u);
            EXPECT_TRUE(gui.log().empty());
            continue;
        }
        ASSERT_NE(tsl.m_dwShowProgressProcessID, 0u);
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset), kProgressCommandFinished);
        EXPECT_EQ(tsl.m_nProgressBlocks, 10) << "one estimate per 1000 rows";
        ASSERT_EQ(WaitForSingleObject(tsl.m_hShowProgressProcess, 30000), WAIT_OBJECT_0) << "the window closes";
        EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=301 => closed by command 3"});
    }
    EXPECT_TRUE(watcher.texts().empty());
}

namespace {

std::vector<DWORD> g_requestedMs; // every sleep and wait asked for through the call table, in ms

// The waits and sleeps of the program, recorded and then made. A look for the progress window
// that has not found it (a wait with a timeout on the window's process) waits here until the
// window shows: the pass then finds it at the next look however long the window took to start,
// and what is recorded is only what the program asked for.
DWORD WINAPI recordingWait(HANDLE h, DWORD ms)
{
    g_requestedMs.push_back(ms);
    if (h != nullptr && h == tsl.m_hShowProgressProcess && ms > 0) {
        for (int t = 0; t < 30000 && findProcessWindow(tsl.m_dwShowProgressProcessID) == nullptr &&
                        WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
             t += 10)
            Sleep(10);
        return WaitForSingleObject(h, 0);
    }
    return WaitForSingleObject(h, ms);
}

void WINAPI recordingSleep(DWORD ms)
{
    g_requestedMs.push_back(ms);
    Sleep(ms);
}

} // namespace

// The progress window of a 10000-row import is looked for until it shows, in short steps; nothing
// on the way pauses for a second (as a fixed wait for the window did), whether the pass starts a
// window of its own or finds one up that an earlier step showed.
TEST_F(Reader, TenThousandRowsAskForNoPauseOfASecond)
{
    Blob b;
    b.cols = {{0, 8, "x"}, {1, 1, "c"}};
    b.rows = {{num(1), text("a")}};
    b.nobs = 10000;
    for (bool bWindowUp : {false, true}) {
        SCOPED_TRACE(bWindowUp ? "a window already up" : "a new window");
        ASSERT_TRUE(writeBlob(b));
        if (bWindowUp) { // the last pass's window has closed; this one stays until told
            ASSERT_EQ(WaitForSingleObject(tsl.m_hShowProgressProcess, 30000), WAIT_OBJECT_0);
            releaseProgressWin();
            ASSERT_EQ(showProgressWin(eCalyxTaskID_import_readListFromBlob), 1u);
            for (int t = 0; t < 30000 && findProcessWindow(tsl.m_dwShowProgressProcessID) == nullptr; t += 10)
                Sleep(10);
            ASSERT_NE(findProcessWindow(tsl.m_dwShowProgressProcessID), nullptr);
        }
        DWORD dwPid = tsl.m_dwShowProgressProcessID;
        SyscallTableGuard<Win32Syscalls> guard(g_win32Syscalls);
        g_win32Syscalls.pfnWaitForSingleObject = recordingWait;
        g_win32Syscalls.pfnSleep = recordingSleep;
        g_requestedMs.clear();
        std::string answer = readBack();
        std::vector<DWORD> asked = g_requestedMs;
        g_win32Syscalls = g_win32SyscallsReal;
        EXPECT_EQ(ok, 1u);
        EXPECT_TRUE(endsWith(answer, R"(List[1., "a"]]])")) << answer.substr(0, 200);
        EXPECT_EQ(tsl.m_nProgressBlocks, 10) << "the pass had its window";
        EXPECT_EQ(tsl.m_dwShowProgressProcessID == dwPid, bWindowUp) << "the window up is shown again";
        DWORD nTotal = 0, nLongest = 0;
        std::string list;
        for (DWORD ms : asked) {
            nTotal += ms;
            nLongest = ms > nLongest ? ms : nLongest;
            list += std::to_string(ms) + " ";
        }
        EXPECT_LT(nLongest, 1000u) << list;
        EXPECT_LT(nTotal, 1000u) << list;
    }
    EXPECT_TRUE(watcher.texts().empty());
}

TEST_F(Reader, CancelOrAVanishedWindowAnswersOnlyTheCancellation)
{
    struct Case {
        const char *what;
        int nCancelAt, nCloseAt;
        int nPhase1; // observations loaded before the pass stopped
    } cases[] = {
        {"Cancel pressed while observation 4999 loads: seen before observation 5000", 4999, 0, 4999},
        {"window gone at observation 2500: found missing at 3000", 0, 2500, 2999},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Blob b;
        b.cols = {{0, 8, "x"}, {1, 1, "c"}};
        b.rows = {{num(1), text("a")}};
        b.nobs = 20000;
        ASSERT_TRUE(writeBlob(b));
        g_faults = LibraryFaults{};
        g_faults.nCancelAtPhase1 = c.nCancelAt;
        g_faults.nCloseWindowAtPhase1 = c.nCloseAt;
        std::string answer = readBack();
        EXPECT_EQ(ok, 0u);
        EXPECT_TRUE(answer == R"(CompoundExpression[Message[MessageName[Tessel, "userCancelledProcess"], "Import"], List[]])")
            << answer.substr(0, 200);
        EXPECT_EQ(g_faults.nPhase1Calls, c.nPhase1);
        EXPECT_EQ(g_faults.nPhase2Calls, 0);
        EXPECT_EQ(tsl.m_dwShowProgressProcessID, 0u);
        EXPECT_EQ(watcher.takeTexts(), std::vector<std::string>{"Import cancelled."});
        if (tsl.m_hShowProgressProcess != nullptr) {
            writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandShutdown);
            WaitForSingleObject(tsl.m_hShowProgressProcess, 30000);
        }
        releaseProgressWin();
    }
}

// ---- runTaskForImport: the task's outcomes and the reader's ----

namespace {

int g_nReplyRC;

DWORD WINAPI replyingWait(HANDLE h, DWORD ms)
{
    if (h != tsl.m_hMutex)
        return WaitForSingleObject(h, ms);
    writeTaskReply(tsl.m_pSharedMem, kTaskRegionSize, g_nReplyRC, 0, nullptr, 0);
    return WAIT_OBJECT_0;
}
BOOL WINAPI grantedRelease(HANDLE) { return TRUE; }
void WINAPI noSleep(DWORD) {}

} // namespace

TEST_F(Reader, ImportTaskOutcomes)
{
    ASSERT_EQ(startSharedMem(), 0u);
    SyscallTableGuard<Win32Syscalls> guard(g_win32Syscalls);
    g_win32Syscalls.pfnWaitForSingleObject = replyingWait;
    g_win32Syscalls.pfnReleaseMutex = grantedRelease;
    g_win32Syscalls.pfnSleep = noSleep;
    tsl.m_bSASIsRunning = 1;

    const std::string kRead = R"(List[List[Rule["LibDotMember", "WORK.T"], Rule["Nobs", 2])";
    struct Case {
        const char *what;
        int fid, rc;
        unsigned readBack;
        bool haveFile;
        unsigned ret;
        std::string first;            // the first expression written ("Sentinel": none)
        std::vector<std::string> alerts;
    } cases[] = {
        {"unrecognised code, import", 6, 5, 1, true, 0,
         R"(CompoundExpression[Message[MessageName[Tessel, "internalError"], "unrecognized return code from calyx"], List[]])",
         {"Unrecognized return code."}},
        {"unrecognised code, member listing", 18, 5, 1, true, 0,
         R"(CompoundExpression[Message[MessageName[Tessel, "internalError"], "unrecognized return code from calyx"], $Failed])",
         {"Unrecognized return code."}},
        {"SAS failed the task: the dispatch answered", 6, 1001, 1, true, 0,
         R"(CompoundExpression[Message[MessageName[Tessel, "SASReportedAnError"]], List[]])", {}},
        {"task only", 6, 999, 0, true, 1, "Sentinel", {}},
        {"task and reader", 18, 1000, 1, true, 1, kRead, {}},
        {"reader fails, import", 6, 999, 1, false, 0,
         R"(CompoundExpression[Message[MessageName[Tessel, "internalError"], "setphasefromblob(0) failed"], List[]])",
         {"readBlobToTesselDataList: m_setreadblobphase(0) failed.", "runTaskForImport: readBlobToTesselDataList failed"}},
        {"reader fails, member listing", 18, 999, 1, false, 0,
         R"(CompoundExpression[Message[MessageName[Tessel, "internalError"], "setphasefromblob(0) failed"], $Failed])",
         {"readBlobToTesselDataList: m_setreadblobphase(0) failed.", "runTaskForImport: readBlobToTesselDataList failed"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_nReplyRC = c.rc;
        if (c.haveFile) {
            ASSERT_TRUE(writeBlob(twoByTwo()));
        } else {
            DeleteFileA(blobPath.c_str());
        }
        unsigned ret = runTaskForImport(c.fid, c.readBack, 0);
        EXPECT_EQ(ret, c.ret);
        // A packet the task or the reader ended stays apart from what follows it.
        WSPutSymbol(stdlink, "Sentinel");
        WSEndPacket(stdlink);
        std::string first = readExpressionText(stdlink);
        EXPECT_EQ(first.substr(0, c.first.size()), c.first);
        if (c.first != "Sentinel") {
            WSNewPacket(stdlink);
            EXPECT_EQ(readExpressionText(stdlink), "Sentinel");
        }
        WSNewPacket(stdlink);
        EXPECT_FALSE(WSReady(stdlink));
        EXPECT_EQ(watcher.takeTexts(), c.alerts);
    }
    stopSharedMem();
    tsl.m_bSASIsRunning = 0;
}
