// tests/export/writer_test.cpp -- the observation writer: observations put on a loopback link as
// the kernel sends them, written through the real calyx.dll and read back through its read API:
// every kind of value into every kind of column, the refusals and their messages, the list and
// row faults, the library's failures, and the progress window with its Cancel.
//
// The library's failures and the user's Cancel are injected by swapping the entry-point fields of
// the link context for wrappers around the real functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "exchange/calyxLibrary.h"
#include "export/export.h"
#include "linktext.h"
#include "options/columns.h"
#include "protocol/taskRegion.h"
#include "scriptedGui.h"
#include "syscallTable.h"
#include "win32/win32.h"

namespace {

// ---- Columns ----

enum Kind { kChar, kNum, kDate, kDateTime, kTime };
const char *const kKindNames[] = {"character", "numeric", "date", "datetime", "time"};

// Declares the columns as the metadata parse does: the column arrays and the library's definition.
void declareColumns(const std::vector<Kind> &kinds)
{
    int n = (int)kinds.size();
    ASSERT_EQ(allocColumnArrays(n), 1u);
    tsl.m_nVarDescriptors = n;
    ASSERT_EQ(tsl.m_setnvarsinblob(n), 0);
    for (int k = 1; k <= n; ++k) {
        Kind kind = kinds[k - 1];
        bool isChar = kind == kChar;
        tsl.m_colType[k - 1] = isChar ? 1 : 0;
        tsl.m_colFmtClass[k - 1] = isChar ? eSASFormatClass_other : (int)kind - (int)kNum;
        std::string name = "v" + std::to_string(k);
        ASSERT_EQ(tsl.m_setvnameinblob(k, isChar, isChar ? 16 : 8, name.c_str(), nullptr, nullptr, nullptr), 0);
    }
    ASSERT_EQ(tsl.m_setlibdotmemberinblob("WORK.T"), 0);
}

// The exchange file read back, one text per value: a number as %.17g, "." for a missing value, a
// string as it is. Empty, with *pbOpened false, when the file cannot be opened (none was completed).
std::vector<std::vector<std::string>> readBack(bool *pbOpened)
{
    std::vector<std::vector<std::string>> rows;
    tsl.m_setreadwritemode(1);
    *pbOpened = tsl.m_setreadblobphase(0) == 0;
    if (!*pbOpened)
        return rows;
    long long nobs = 0;
    int nvars = 0;
    EXPECT_EQ(tsl.m_getnobsnvarsfromblob(&nobs, &nvars), 0);
    for (long long r = 0; r < nobs; ++r) {
        EXPECT_EQ(tsl.m_setreadblobphase(1), 0);
        std::vector<std::string> row;
        for (int k = 1; k <= nvars; ++k) {
            if (tsl.m_getvartypefromblob(k) != 0) {
                row.push_back(tsl.m_getsvalfromblob(k));
            } else if (tsl.m_getnvalismissfromblob(k) != 0) {
                row.push_back(".");
            } else {
                char sz[64];
                snprintf(sz, sizeof sz, "%.17g", tsl.m_getnvalfromblob(k));
                row.push_back(sz);
            }
        }
        rows.push_back(row);
    }
    EXPECT_EQ(tsl.m_setreadblobphase(2), 0);
    return rows;
}

// ---- Injected library faults and the user's Cancel: wrappers around the real entry points ----

struct LibraryFaults {
    int nFailPhase; // this write phase (0, 1 or 2) answers nonzero; -1: none
    int nCancelAtRow;      // the phase-1 call ending this observation presses Cancel first
    int nCloseWindowAtRow; // the phase-1 call ending this observation ends the window first
    int nPhase1Calls, nPhase2Calls;
    std::vector<std::string> calls; // the pass's calls before the first observation
};
LibraryFaults g_faults;
PFN_setwriteblobphase g_realPhase;
PFN_setnobsinblob g_realNobs;
PFN_setreadwritemode g_realMode;

int __cdecl fakePhase(int phase)
{
    if (phase == 0)
        g_faults.calls.push_back("phase 0");
    if (phase == 1) {
        ++g_faults.nPhase1Calls;
        if (g_faults.nPhase1Calls == g_faults.nCancelAtRow) {
            // As the window does: once it has taken the last estimate, which it would overwrite.
            for (int t = 0; t < 30000 && readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset) ==
                                             kProgressStatusPosted; t += 10)
                Sleep(10);
            writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset, kProgressStatusCancelled);
        }
        if (g_faults.nPhase1Calls == g_faults.nCloseWindowAtRow) {
            TerminateProcess(tsl.m_hShowProgressProcess, 1);
            WaitForSingleObject(tsl.m_hShowProgressProcess, 30000);
        }
    }
    if (phase == 2)
        ++g_faults.nPhase2Calls;
    int rc = g_realPhase(phase);
    return phase == g_faults.nFailPhase ? 1 : rc;
}

int __cdecl fakeNobs(long long n)
{
    g_faults.calls.push_back("nobs " + std::to_string(n));
    return g_realNobs(n);
}

int __cdecl fakeMode(int mode)
{
    g_faults.calls.push_back("mode " + std::to_string(mode));
    return g_realMode(mode);
}

// ---- The fixture ----

class Writer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        snprintf(tsl.m_szCalyxDLLPath, sizeof tsl.m_szCalyxDLLPath, "%scalyx.dll", installDir().c_str());
        ASSERT_EQ(InitInstance(), 1);
        g_realPhase = tsl.m_setwriteblobphase;
        g_realNobs = tsl.m_setnobsinblob;
        g_realMode = tsl.m_setreadwritemode;
    }
    void SetUp() override
    {
        snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%stesselGUI.exe", installDir().c_str());
        gui.answers({});
        gui.clearLog();
        char szDir[MAX_PATH + 1];
        GetTempPathA(sizeof szDir, szDir);
        blobPath = std::string(szDir) + "writer_test_" + std::to_string(GetCurrentProcessId()) + ".blob";
        tsl.m_setpathtoblob(blobPath.c_str()); // nonzero when it abandons a pass a failure left open
        ASSERT_EQ(tsl.m_setpathtoblob(blobPath.c_str()), 0);
        g_faults = LibraryFaults{};
        g_faults.nFailPhase = -1;
        tsl.m_setwriteblobphase = fakePhase;
        tsl.m_setnobsinblob = fakeNobs;
        tsl.m_setreadwritemode = fakeMode;
        stdenv = lb.env;
        stdlink = lb.link;
    }
    void TearDown() override
    {
        tsl.m_setwriteblobphase = g_realPhase;
        tsl.m_setnobsinblob = g_realNobs;
        tsl.m_setreadwritemode = g_realMode;
        closeProgressWindow();
        stopDlgSharedMem();
        freeColumnArrays();
        tsl.m_nVarDescriptors = 0;
        stdlink = nullptr;
        stdenv = nullptr;
        DeleteFileA(blobPath.c_str());
    }

    void closeProgressWindow()
    {
        if (tsl.m_hShowProgressProcess != nullptr) {
            if (tsl.m_pDlgSharedMem != nullptr)
                writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandShutdown);
            WaitForSingleObject(tsl.m_hShowProgressProcess, 30000);
        }
        releaseProgressWin();
    }

    // One call as the export makes it: the observations on the link, the writer, then the
    // export's result ($Failed after a failure, Written after success); a failed pass is
    // abandoned, as the export abandons it. The whole answer; nothing of the call may be left on
    // the link, and nothing may follow the answer.
    std::string write(const std::string &observations)
    {
        DeleteFileA(blobPath.c_str());
        g_faults.calls.clear();
        g_faults.nPhase1Calls = g_faults.nPhase2Calls = 0;
        // The observations arrive inside the call's argument list, which the export has entered.
        EXPECT_TRUE(putExpressionText(stdlink, "{" + observations + "}")) << observations;
        int nArgs = 0;
        EXPECT_TRUE(WSTestHead(stdlink, "List", &nArgs));
        nObs = -7;
        ok = writeTesselDataListToBlob(&nObs);
        if (!ok)
            g_realPhase(2); // refuses the incomplete file and removes it
        WSPutSymbol(stdlink, ok ? "Written" : "$Failed");
        WSEndPacket(stdlink);
        WSPutSymbol(stdlink, "Sentinel");
        WSEndPacket(stdlink);
        WSNewPacket(stdlink);
        std::string answer = readExpressionText(stdlink);
        WSNewPacket(stdlink);
        EXPECT_EQ(readExpressionText(stdlink), "Sentinel") << "one answer, and the rest of the call discarded";
        WSNewPacket(stdlink);
        return answer;
    }

    LoopbackFixture lb;
    ScriptedGui gui;
    AlertWatcher watcher;
    std::string blobPath;
    int ok = 0;
    int nObs = 0;
};

std::string exportMessage(const std::string &name, const std::string &args)
{
    return "CompoundExpression[Message[MessageName[TSLExport, \"" + name + "\"]" + (args.empty() ? "" : ", " + args) +
           "], $Failed]";
}

std::string tesselMessage(const std::string &name, const std::string &args)
{
    return "CompoundExpression[Message[MessageName[Tessel, \"" + name + "\"]" + (args.empty() ? "" : ", " + args) +
           "], $Failed]";
}

// n observations {i, "r<i>"} of a numeric and a character column, as list text.
std::string numberedRows(int n)
{
    std::string s = "{";
    for (int i = 1; i <= n; ++i)
        s += (i > 1 ? ", {" : "{") + std::to_string(i) + ", \"r" + std::to_string(i) + "\"}";
    return s + "}";
}

} // namespace

// ---- The value table: every kind of value into every kind of column ----

// Each case writes two observations of four columns: a character column, a numeric one, the column
// under test and a character column "z". The first observation holds a plain value; the second
// holds the value under test, so that a refusal names column 3 of observation 2 and an accepted
// value shows the value after it read as well.
TEST_F(Writer, ValueTable)
{
    const std::string kRefused = exportMessage("unableToObtainVarValue", "3, 2");
    const std::string kBadDate = exportMessage("unableToParseDateValue", "3, 2");
    const std::string kBullet = "Interpretation[Symbol[FromCharacterCode[8226]], Missing[]]";
    auto day = [&](const std::string &c) { return "DateObject[{" + c + "}, \"Day\", \"Gregorian\", 0.]"; };
    auto instant = [&](const std::string &c) { return "DateObject[{" + c + "}, \"Instant\", \"Gregorian\", -5.]"; };
    struct Case {
        Kind kind;
        std::string value;
        std::string written; // the value read back; empty when the export is refused
        std::string answer;  // the refusal's answer; empty when accepted
    } cases[] = {
        // Character columns take strings only.
        {kChar, "\"ab\"", "ab", ""},
        {kChar, "\"\"", "", ""},
        {kChar, "1.5", "", kRefused},
        {kChar, "7", "", kRefused},
        {kChar, "Missing[]", "", kRefused},
        // Numeric columns of every class: Missing[...] and the bullet are missing.
        {kNum, "Missing[]", ".", ""},
        {kNum, "Missing[\"NotAvailable\", 3]", ".", ""},
        {kDate, "Missing[]", ".", ""},
        {kDateTime, "Missing[\"Unknown\"]", ".", ""},
        {kTime, "Missing[]", ".", ""},
        {kNum, kBullet, ".", ""},
        {kDate, kBullet, ".", ""},
        {kTime, "Interpretation[Symbol[FromCharacterCode[46]], 12]", ".", ""},
        // Interpretation[s, v] is v, by the column's rules.
        {kNum, "Interpretation[\"1.50\", 1.5]", "1.5", ""},
        {kNum, "Interpretation[\"n/a\", Missing[]]", ".", ""},
        {kDate, "Interpretation[\"01JAN2020\", " + day("2020, 1, 1") + "]", "21915", ""},
        {kDateTime, "Interpretation[\"x\", 3786825600]", "1893456000", ""},
        {kNum, "Interpretation[\"x\", \"y\"]", "", kRefused},
        {kNum, "Interpretation[Symbol[\"x\"], 1]", "", kRefused},
        {kNum, "Interpretation[Symbol[FromCharacterCode[8226], 1], 1]", "", kRefused},
        {kNum, "Interpretation[1, 1]", "", kRefused},
        {kNum, "Interpretation[\"x\", 1, 2]", "", kRefused},
        {kNum, "Interpretation[\"x\", Interpretation[\"y\", 1]]", "", kRefused},
        // Class 0: numbers, as reals or integers.
        {kNum, "1.5", "1.5", ""},
        {kNum, "-7", "-7", ""},
        {kNum, "3786825600", "3786825600", ""},
        {kNum, "\"1.5\"", "", kRefused},
        {kNum, "x", "", kRefused},
        {kNum, day("2020, 1, 1"), "", kRefused},
        {kNum, "{1, 2}", "", kRefused},
        // Absolute times: days in a date column, seconds in a datetime column, unchanged in a time
        // column; no rounding.
        {kDate, "3786825600", "21915", ""},
        {kDateTime, "3786825600", "1893456000", ""},
        {kTime, "3786825600", "3786825600", ""},
        {kDate, "3786868800.", "21915.5", ""},
        {kDate, "1893369600", "0", ""},
        {kDate, "DateObject[3786825600.]", "21915", ""},
        {kDateTime, "DateObject[3786825600]", "1893456000", ""},
        {kTime, "DateObject[37815.]", "37815", ""},
        // DateObjects with components: 1 and 2 January 1960.
        {kDate, day("1960, 1, 1"), "0", ""},
        {kDate, day("1960, 1, 2"), "1", ""},
        {kDateTime, day("1960, 1, 2"), "86400", ""},
        {kDate, day("2020, 1, 1"), "21915", ""},
        {kDate, day("1959, 12, 31"), "-1", ""},
        {kDate, "DateObject[{1960, 1, 2}, \"Day\", \"Gregorian\", 1]", "1", ""},
        // The time of day is kept: seconds in a datetime column, a fraction of the day in a date
        // column, seconds since midnight in a time column.
        {kDateTime, instant("1960, 1, 2, 10"), "122400", ""},
        {kDateTime, instant("1960, 1, 2, 10, 30"), "124200", ""},
        {kDateTime, instant("1960, 1, 2, 10, 30, 15"), "124215", ""},
        {kDateTime, instant("1960, 1, 2, 10, 30, 15.25"), "124215.25", ""},
        {kDate, instant("1960, 1, 2, 12"), "1.5", ""},
        {kTime, instant("2020, 5, 17, 10, 30, 15"), "37815", ""},
        {kTime, instant("2020, 5, 17, 0, 0, 0.5"), "0.5", ""},
        {kTime, day("2020, 5, 17"), "", kBadDate},
        // Dates that do not exist.
        {kDate, day("2020, 13, 1"), "", exportMessage("unableToConvertDate", "\"user\", 87")},
        {kDateTime, day("2021, 2, 29"), "", exportMessage("unableToConvertDate", "\"user\", 87")},
        {kDateTime, instant("2020, 1, 1, 24"), "", exportMessage("unableToConvertDate", "\"user\", 87")},
        {kTime, instant("2020, 1, 1, 10, 60"), "", exportMessage("unableToConvertDate", "\"user\", 87")},
        {kDateTime, instant("2020, 1, 1, 10, 0, 60.5"), "", exportMessage("unableToConvertDate", "\"user\", 87")},
        {kDate, day("2020, -1, 1"), "", exportMessage("unableToConvertDate", "\"user\", 87")},
        {kDate, day("70000, 1, 1"), "", exportMessage("unableToConvertDate", "\"user\", 87")},
        // Malformed dates.
        {kDate, day("2020, 1"), "", kBadDate},
        {kDate, day("2020, 1, 1, 0, 0, 0, 0"), "", kBadDate},
        {kDateTime, day("2020, \"Jan\", 1"), "", kBadDate},
        {kDate, "{2020, 1, 1}", "", kBadDate},
        {kDate, "DateObject[{2020, 1, 1}]", "", kBadDate},
        {kDate, "DateObject[{2020, 1, 1}, \"Day\"]", "", kBadDate},
        {kDate, "DateObject[{2020, 1, 1}, 1, \"Gregorian\", 0.]", "", kBadDate},
        {kDate, "DateObject[{2020, 1, 1}, \"Day\", \"Gregorian\", \"UTC\"]", "", kBadDate},
        {kDate, "DateObject[3786825600, \"Instant\"]", "", kBadDate},
        {kDate, "DateObject[\"2020-01-01\"]", "", kRefused},
        {kDate, "\"2020-01-01\"", "", kRefused},
        {kDateTime, "Now", "", kRefused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kKindNames[c.kind]) + " column: " + c.value);
        declareColumns({kChar, kNum, c.kind, kChar});
        std::string filler = c.kind == kChar ? "\"f\"" : "0";
        std::string answer = write("{{\"a\", 1, " + filler + ", \"z\"}, {\"b\", 2, " + c.value + ", \"z\"}}");
        EXPECT_EQ(nObs, 2);
        bool bOpened = false;
        std::vector<std::vector<std::string>> rows = readBack(&bOpened);
        if (c.answer.empty()) {
            EXPECT_EQ(answer, "Written");
            ASSERT_TRUE(bOpened);
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1], (std::vector<std::string>{"b", "2", c.written, "z"}));
        } else {
            EXPECT_EQ(answer, c.answer);
            EXPECT_FALSE(bOpened) << "no file is completed after a refusal";
            EXPECT_EQ(g_faults.nPhase2Calls, 0);
        }
    }
    EXPECT_TRUE(watcher.texts().empty());
}

// Many observations of every kind: each value goes to its own column in order, and the pass calls
// the library as a pass must (the count, write mode, phase 0; phase 1 per observation; phase 2).
TEST_F(Writer, ObservationsInOrderAndTheLibraryCalls)
{
    declareColumns({kNum, kChar, kDate, kDateTime, kTime});
    std::string list = "{";
    std::vector<std::vector<std::string>> want;
    for (int i = 0; i < 40; ++i) {
        std::string day = std::to_string(1 + i % 28);
        list += (i ? ", " : "") + std::string("{") + std::to_string(i) + ".25, \"s" + std::to_string(i) +
                "\", DateObject[{1960, 2, " + day + "}, \"Day\", \"Gregorian\", 0.], " +
                (i % 3 == 0 ? "Missing[]" : std::to_string(1893369600 + 60 * i)) + ", " + std::to_string(i * 10) + "}";
        want.push_back({std::to_string(i) + ".25", "s" + std::to_string(i), std::to_string(31 + i % 28),
                        i % 3 == 0 ? "." : std::to_string(60 * i), std::to_string(i * 10)});
    }
    list += "}";
    EXPECT_EQ(write(list), "Written");
    EXPECT_EQ(nObs, 40);
    EXPECT_EQ(g_faults.calls, (std::vector<std::string>{"nobs 40", "mode 4", "phase 0"}));
    EXPECT_EQ(g_faults.nPhase1Calls, 40);
    EXPECT_EQ(g_faults.nPhase2Calls, 1);
    bool bOpened = false;
    EXPECT_EQ(readBack(&bOpened), want);
}

// ---- The list and its observations ----

TEST_F(Writer, ListAndObservationFaults)
{
    struct Case {
        const char *what;
        std::string list;
        std::string answer;
        int nObs;
        std::vector<std::string> alerts;
    } cases[] = {
        {"not a list", "\"rows\"", exportMessage("missingObservationsList", ""), 0,
         {"writeTesselDataListToBlob: failed to detect input observations list"}},
        {"a function other than List", "f[{1, \"a\"}]", exportMessage("missingObservationsList", ""), 0,
         {"writeTesselDataListToBlob: failed to detect input observations list"}},
        {"empty", "{}", exportMessage("emptyObservationsList", ""), 0,
         {"writeTesselDataListToBlob: observations list is empty"}},
        {"first observation not a list", "{1, {2, \"b\"}}", exportMessage("unableToObtainObs", ""), 2, {}},
        {"fifth observation not a list", "{{1, \"a\"}, {2, \"b\"}, {3, \"c\"}, {4, \"d\"}, \"e\", {6, \"f\"}}",
         exportMessage("unableToObtainObsForRowK", "5"), 6, {}},
        {"third observation one value short", "{{1, \"a\"}, {2, \"b\"}, {3}, {4, \"d\"}}",
         exportMessage("nValuesNEQnVarsInObs", "1, 2, 3"), 4, {}},
        {"second observation one value over", "{{1, \"a\"}, {2, \"b\", 3}}",
         exportMessage("nValuesNEQnVarsInObs", "3, 2, 2"), 2, {}},
        {"an empty observation", "{{}}", exportMessage("nValuesNEQnVarsInObs", "0, 2, 1"), 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        declareColumns({kNum, kChar});
        EXPECT_EQ(write(c.list), c.answer);
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(nObs, c.nObs);
        EXPECT_EQ(watcher.takeTexts(), c.alerts);
        EXPECT_EQ(g_faults.nPhase2Calls, 0);
        bool bOpened = true;
        readBack(&bOpened);
        EXPECT_FALSE(bOpened) << "no file is completed";
    }
}

// The library refuses a phase: phase 0 before any observation, phase 1 at the end of one, phase 2
// after the last.
TEST_F(Writer, LibraryFailures)
{
    struct Case {
        int nPhase;
        int nPhase1Calls;
    } cases[] = {{0, 0}, {1, 1}, {2, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nPhase);
        declareColumns({kNum, kChar});
        g_faults.nFailPhase = c.nPhase;
        EXPECT_EQ(write(numberedRows(3)), tesselMessage("unableToWriteObservations", ""));
        EXPECT_EQ(nObs, 3);
        EXPECT_EQ(g_faults.nPhase1Calls, c.nPhase1Calls);
        g_faults.nFailPhase = -1;
    }
    // Without the column arrays no value can be told numeric or character.
    freeColumnArrays();
    tsl.m_nVarDescriptors = 2;
    EXPECT_EQ(write(numberedRows(3)), tesselMessage("internalError", "\"no column descriptions for the observations\""));
    EXPECT_EQ(watcher.takeTexts(),
              std::vector<std::string>{"writeTesselDataListToBlob: the column arrays do not describe the observations"});
}

// Metadata without Variables declares no column: the first observation is refused for its
// length; an observation that has no values either leaves nothing to tell the columns by.
TEST_F(Writer, NoVariablesRefusedAtTheFirstObservation)
{
    struct Case {
        const char *what;
        std::string rows;
        std::string answer;
    } cases[] = {
        {"one value", "{{1}, {2}}", exportMessage("nValuesNEQnVarsInObs", "1, 0, 1")},
        {"three values", "{{1, \"a\", 2}}", exportMessage("nValuesNEQnVarsInObs", "3, 0, 1")},
        {"no values", "{{}}", tesselMessage("internalError", "\"no column descriptions for the observations\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        freeColumnArrays();
        tsl.m_nVarDescriptors = 0;
        EXPECT_EQ(write(c.rows), c.answer);
        watcher.takeTexts();
    }
}

// ---- Progress: the window from 100 observations, estimates, Cancel and a vanished window ----

TEST_F(Writer, ProgressWindowFromAHundredObservations)
{
    for (int n : {99, 100, 1005}) {
        SCOPED_TRACE(n);
        gui.clearLog();
        declareColumns({kNum, kChar});
        EXPECT_EQ(write(numberedRows(n)), "Written");
        bool bOpened = false;
        std::vector<std::vector<std::string>> rows = readBack(&bOpened);
        ASSERT_EQ(rows.size(), (size_t)n);
        EXPECT_EQ(rows.back(), (std::vector<std::string>{std::to_string(n), "r" + std::to_string(n)}));
        if (n < 100) {
            EXPECT_EQ(tsl.m_dwShowProgressProcessID, 0u);
            EXPECT_TRUE(gui.log().empty());
            continue;
        }
        ASSERT_NE(tsl.m_dwShowProgressProcessID, 0u);
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset), kProgressCommandFinished);
        EXPECT_EQ(tsl.m_nProgressBlocks, n / 10) << "one estimate per 10 observations";
        ASSERT_EQ(WaitForSingleObject(tsl.m_hShowProgressProcess, 30000), WAIT_OBJECT_0) << "the window closes";
        EXPECT_EQ(gui.log(), std::vector<std::string>{"100 task=401 => closed by command 3"});
        releaseProgressWin();
    }
    EXPECT_TRUE(watcher.texts().empty());
}

// The clock the pass reads: each reading a second after the last, or always the same reading.
DWORD g_dwClock;
DWORD WINAPI steppingClock(void) { return g_dwClock += 1000; }
DWORD WINAPI standingClock(void) { return g_dwClock; }

// Cancel is seen before the next observation; a window that went away is noticed at the next
// tenth observation once a quarter of a second has passed since the last look, and not before.
TEST_F(Writer, CancelOrAVanishedWindowStopsTheExport)
{
    SyscallTableGuard<Win32Syscalls> guard(g_win32Syscalls);
    struct Case {
        const char *what;
        DWORD(WINAPI *pfnClock)(void);
        int nCancelAt, nCloseAt;
        int nPhase1; // observations written before the pass stopped
        std::vector<std::string> alerts;
    } cases[] = {
        {"Cancel pressed while observation 47 is written: seen before observation 48", steppingClock, 47, 0, 47,
         {"Export cancelled."}},
        {"Cancel pressed at the first observation, the clock standing", standingClock, 1, 0, 1, {"Export cancelled."}},
        {"window gone at observation 25, a second per reading: found missing at 30", steppingClock, 0, 25, 29,
         {"tessel: export: !myFindWindow: irow=30", "Export cancelled."}},
        {"window gone at observation 25, the clock standing: not looked for, the export completes", standingClock, 0,
         25, 200, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_win32Syscalls.pfnGetTickCount = c.pfnClock;
        declareColumns({kNum, kChar});
        g_faults.nCancelAtRow = c.nCancelAt;
        g_faults.nCloseWindowAtRow = c.nCloseAt;
        bool bCompletes = c.nPhase1 == 200;
        EXPECT_EQ(write(numberedRows(200)), bCompletes ? "Written" : tesselMessage("userCancelledProcess", "\"Export\""));
        EXPECT_EQ(nObs, 200);
        EXPECT_EQ(g_faults.nPhase1Calls, c.nPhase1);
        EXPECT_EQ(g_faults.nPhase2Calls, bCompletes ? 1 : 0);
        ASSERT_NE(tsl.m_pDlgSharedMem, nullptr);
        EXPECT_EQ(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset),
                  bCompletes ? kProgressCommandFinished : kProgressCommandFailed);
        if (!bCompletes) {
            EXPECT_EQ(tsl.m_dwShowProgressProcessID, 0u);
            EXPECT_NE(readRegionInt(tsl.m_pDlgSharedMem, kDlgProgressStatusOffset), kProgressStatusCancelled)
                << "the Cancel is taken";
        }
        EXPECT_EQ(watcher.takeTexts(), c.alerts);
        closeProgressWindow();
        g_faults.nCancelAtRow = g_faults.nCloseWindowAtRow = 0;
    }
}
