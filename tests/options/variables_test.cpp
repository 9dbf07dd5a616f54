// tests/options/variables_test.cpp -- the export's variable descriptors, read through the export
// option table, with the companion library replaced by fakes that record what they were told.
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "options/columns.h"
#include "options/options.h"
#include "optionsTestSupport.h"

namespace {

// One recorded call of the column declaration. The texts are copied at call time, so the tests can
// compare them after the parse without relying on how long the caller's pointers stay valid.
struct DeclaredColumn {
    int icol, isChar, width;
    std::string name, label, fmt, infmt; // "<null>" for a null text
};

// The fakes are plain functions reached through pointers in tsl, with no object of their own, so
// they record into these globals. SetUp empties them before each test; within one test the entries
// of successive parses pile up.
std::vector<int> g_nvarsCalls;
std::vector<DeclaredColumn> g_columns;
// Zero lets the parse go on. LibraryRefusalsAreInternalErrors sets 3 and then 1 to make it fail at
// the count or at the first column.
int g_nvarsResult = 0;
int g_vnameResult = 0;

// Building a std::string from a null pointer is undefined, so null becomes a marker. That also
// keeps a text that was not given apart from an empty one.
std::string textOrNull(const char *s)
{
    return s == nullptr ? "<null>" : s;
}

int __cdecl fakeSetNVars(int n)
{
    g_nvarsCalls.push_back(n);
    return g_nvarsResult;
}

int __cdecl fakeSetVName(int icol, int isChar, int width, const char *name, const char *label, const char *fmt,
                         const char *infmt)
{
    // The call is recorded before its result is returned, so a refused column is counted too.
    g_columns.push_back({icol, isChar, width, textOrNull(name), textOrNull(label), textOrNull(fmt), textOrNull(infmt)});
    return g_vnameResult;
}

// Routes two library entry points to the fakes and runs descriptor lists through the option
// parser. A successful parse is followed by endCall, then by finishAnswer where the answer
// matters; a refused one goes straight to finishAnswer.
class Variables : public LinkCallTest {
protected:
    void SetUp() override
    {
        LinkCallTest::SetUp();
        tsl.m_setnvarsinblob = fakeSetNVars;
        tsl.m_setvnameinblob = fakeSetVName;
        g_nvarsCalls.clear();
        g_columns.clear();
        g_nvarsResult = 0;
        g_vnameResult = 0;
    }
    void TearDown() override
    {
        // tsl outlives the test object, so the columns of the last parse are released here rather
        // than left for the next test.
        freeColumnArrays();
        tsl.m_setnvarsinblob = nullptr;
        tsl.m_setvnameinblob = nullptr;
        LinkCallTest::TearDown();
    }
    // Parses {Variables -> list} as the export does: the metadata list in counted mode.
    int parseVariables(const std::string &list)
    {
        // Minus one means the call could not be sent. It differs from the parser's 0 and 1, so a
        // broken link cannot pass for an expected refusal.
        if (!sendCall("{Variables -> " + list + "}"))
            return -1;
        // A test may parse several lists against the one option table, so it is reset before each
        // parse.
        resetExportOptions();
        return parseOptions(g_exportOptions, g_nExportOptions, 1);
    }
};

std::string repeat(char c, size_t n)
{
    // The parentheses matter: with braces the two arguments would be taken as a list of characters
    // instead of a count and a fill character.
    return std::string(n, c);
}

const char *kListFailed = "parseVariableDescriptorsList returned FALSE";

} // namespace

// Each refused descriptor list: the exact answer and the alerts, then a clean next call.
TEST_F(Variables, RefusedDescriptorsAnswerTheirMessage)
{
    const std::string n = "Name -> \"x\"";
    struct Case {
        const char *what;
        std::string list;
        std::string answer;
        std::vector<std::string> alerts;
    } cases[] = {
        {"not a list", "5", exportMessage("unableToObtainNVarDescriptors"),
         {"parseVariableDescriptorsList: WSCheckFunction for nVarDescriptors failed.", kListFailed}},
        {"an empty list", "{}", exportMessage("nVarsIsZero"), {kListFailed}},
        {"a descriptor that is not a list", "{{" + n + ", Type -> \"Numeric\"}, 7}",
         tesselMessage("unableToParseVarDescriptorList", "2"), {kListFailed}},
        {"one rule only, even Name", "{{" + n + "}}", exportMessage("nVarPropertiesMustBeGTE2"), {kListFailed}},
        {"third element not a rule", "{{" + n + ", Type -> \"Numeric\", 3}}",
         exportMessage("nRulesFoundNEQnRulesParsed", "2, 3, 1"), {kListFailed}},
        {"keyword not a string", "{{" + n + ", 4 -> 1}}", tesselMessage("unableToParseOptionKeyword"),
         {"parseVariableDescriptorsList: WSGetString for Rule's keyword failed", kListFailed}},
        {"Length is no keyword", "{{" + n + ", Type -> \"Numeric\", Length -> 8}}",
         tesselMessage("optionKeywordIsNotRecognized", "\"LENGTH\""), {kListFailed}},
        {"FormatWidth is no keyword here", "{{" + n + ", Type -> \"Numeric\", FormatWidth -> 8}}",
         tesselMessage("optionKeywordIsNotRecognized", "\"FORMATWIDTH\""), {kListFailed}},
        {"no name", "{{Type -> \"Numeric\", Fmt -> \"BEST12.\"}}", exportMessage("varNameMissing"),
         {"parseVariableDescriptorsList: Variable name must be provided", kListFailed}},
        {"no type", "{{" + n + ", Label -> \"l\"}}", exportMessage("varTypeMissing"),
         {"parseVariableDescriptorsList: Variable type must be provided", kListFailed}},
        {"name not a string", "{{Name -> x, Type -> \"Numeric\"}}", tesselMessage("unableToParseOptionValue", "\"NAME\""),
         {"parseVariableDescriptorsList: WSGetString for Name->svalue failed", kListFailed}},
        {"empty name", "{{Name -> \"\", Type -> \"Numeric\"}}", tesselMessage("optionValueIsEmptyStr", "\"NAME\""),
         {"Column name is invalid (empty string not allowed).", kListFailed}},
        {"name of 33", "{{Name -> \"" + repeat('n', 33) + "\", Type -> \"Numeric\"}}",
         exportMessage("varNameIsTooLong", quoted(repeat('n', 33))), {"Column name is invalid (too long).", kListFailed}},
        {"name starting with a digit", "{{Name -> \"1age\", Type -> \"Numeric\"}}",
         exportMessage("varNameHasIllegalChar", "\"1age\""), {"Illegal char 1 at pos=0", kListFailed}},
        {"name with a minus sign", "{{Name -> \"my-var\", Type -> \"Numeric\"}}",
         exportMessage("varNameHasIllegalChar", "\"my-var\""), {"Illegal char - at pos=2", kListFailed}},
        {"type not a string", "{{" + n + ", Type -> Numeric}}", tesselMessage("unableToParseOptionValue", "\"TYPE\""),
         {"parseVariableDescriptorsList: WSGetString for Type->svalue failed", kListFailed}},
        {"empty type", "{{" + n + ", Type -> \"\"}}", exportMessage("varTypeIsEmptyStr"),
         {"Column type cannot be the empty string (must be either Numeric or Character).", kListFailed}},
        {"type of 33", "{{" + n + ", Type -> \"" + repeat('t', 33) + "\"}}", exportMessage("varTypeNotRecognized"),
         {"Column type is invalid (must be either Numeric or Character).", kListFailed}},
        {"type Num", "{{" + n + ", Type -> \"Num\"}}", exportMessage("varTypeNotRecognized"), {kListFailed}},
        {"width not an integer", "{{" + n + ", Type -> \"Character\", Width -> \"8\"}}",
         tesselMessage("unableToParseOptionValue", "\"WIDTH\""),
         {"parseVariableDescriptorsList: WSGetInteger for Width->nvalue failed", kListFailed}},
        {"character without width", "{{" + n + ", Type -> \"Character\"}}", exportMessage("colWidthMissing"),
         {"parseVariableDescriptorsList: Variable width must be provided", kListFailed}},
        {"character width 0", "{{" + n + ", Type -> \"Character\", Width -> 0}}", exportMessage("colWidthInvalid", "0"),
         {"parseVariableDescriptorsList: Variable width is invalid.", kListFailed}},
        {"character width 257", "{{" + n + ", Type -> \"Character\", Width -> 257}}",
         exportMessage("colWidthInvalid", "257"), {"parseVariableDescriptorsList: Variable width is invalid.", kListFailed}},
        {"label not a string", "{{" + n + ", Type -> \"Numeric\", Label -> 3}}",
         tesselMessage("unableToParseOptionValue", "\"LABEL\""),
         {"parseVariableDescriptorsList: WSGetString for Label->svalue failed", kListFailed}},
        {"format not a string", "{{" + n + ", Type -> \"Numeric\", Fmt -> date9}}",
         tesselMessage("unableToParseOptionValue", "\"FMT\""),
         {"parseVariableDescriptorsList: WSGetString for Fmt->svalue failed", kListFailed}},
        {"informat not a string", "{{" + n + ", Type -> \"Numeric\", InFmt -> 1}}",
         tesselMessage("unableToParseOptionValue", "\"INFMT\""),
         {"parseVariableDescriptorsList: WSGetString for InFmt->svalue failed", kListFailed}},
        // A Rule of other than two arguments is refused as the option parser refuses one.
        {"rule of three arguments", "{{" + n + ", Rule[Type, \"Numeric\", 1]}}",
         tesselMessage("optionSyntaxError", "\"Rule\""), {kListFailed}},
        {"rule of one argument, in the second descriptor", "{{" + n + ", Type -> \"Numeric\"}, {" + n + ", Rule[Type]}}",
         tesselMessage("optionSyntaxError", "\"Rule\""), {kListFailed}},
    };
    AlertWatcher watcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseVariables(c.list), 0);
        EXPECT_EQ(finishAnswer(), c.answer);
        EXPECT_EQ(watcher.takeTexts(), c.alerts);

        EXPECT_EQ(parseVariables("{{Name -> \"ok\", Type -> \"Numeric\"}}"), 1);
        EXPECT_EQ(tsl.m_nVarDescriptors, 1);
        endCall();
    }
}

// Accepted descriptors: what the column arrays hold and what the library was told.
TEST_F(Variables, AcceptedDescriptorsFillTheColumnsAndDeclareThem)
{
    // Each descriptor carries its own rule. A numeric column is declared 8 wide although Width
    // says 3. Keywords may be symbols or strings in any case, and so may the type's text. Age and
    // age are two different columns. A repeated Name takes the last value, so the seventh column
    // is called later.
    std::string list = "{{Name -> \"_x1\", Type -> \"numeric\", Width -> 3, Fmt -> \"DATE9.\"},"
                       " {\"name\" -> \"Age\", \"TYPE\" -> \"CHARACTER\", Width -> 1, Label -> \"The age\"},"
                       " {name -> \"age\", type -> \"Character\", width -> 256},"
                       " {Name -> \"" + repeat('z', 32) + "\", Type -> \"Numeric\", Fmt -> \"BEST12.\", InFmt -> \"DATETIME20.\"},"
                       " {Name -> \"d\", Type -> \"Numeric\", Fmt -> \"DATE9.\", InFmt -> \"TIME8.\"},"
                       " {Name -> \"f18\", Type -> \"Numeric\", Fmt -> \"" + std::string("DATETIME") + repeat('9', 9) + ".\"},"
                       " {Name -> \"first\", Name -> \"later\", Type -> \"Numeric\"},"
                       " {Name -> \"c\", Type -> \"Character\", Width -> 9, Fmt -> \"DATE9.\"}}";
    ASSERT_EQ(parseVariables(list), 1);
    endCall();
    EXPECT_EQ(tsl.m_bVariablesGiven, 1u);
    // The count is announced once, with the total, not descriptor by descriptor.
    EXPECT_EQ(g_nvarsCalls, std::vector<int>{8});
    ASSERT_EQ(tsl.m_nCols, 8);
    EXPECT_EQ(tsl.m_nVarDescriptors, 8);

    // The declared member is what the fake received; the others are what tsl keeps. A missing text
    // is the marker string in the first and a null pointer in the second.
    struct Expected {
        DeclaredColumn declared;
        int type;
        const char *label; // null: none stored
        const char *fmt;
        // The informat counts when the format is no date: BEST12. with DATETIME20. gives datetime.
        // A date format goes before the informat: DATE9. with TIME8. stays date. A character
        // column is other, even with DATE9.
        int fmtClass;
    } expected[] = {
        {{1, 0, 8, "_x1", "<null>", "DATE9.", "<null>"}, 0, nullptr, "DATE9.", eSASFormatClass_date},
        {{2, 1, 1, "Age", "The age", "<null>", "<null>"}, 1, "The age", nullptr, eSASFormatClass_other},
        {{3, 1, 256, "age", "<null>", "<null>", "<null>"}, 1, nullptr, nullptr, eSASFormatClass_other},
        {{4, 0, 8, repeat('z', 32), "<null>", "BEST12.", "DATETIME20."}, 0, nullptr, "BEST12.", eSASFormatClass_datetime},
        {{5, 0, 8, "d", "<null>", "DATE9.", "TIME8."}, 0, nullptr, "DATE9.", eSASFormatClass_date},
        {{6, 0, 8, "f18", "<null>", "DATETIME999999999.", "<null>"}, 0, nullptr, "DATETIME999999999.", eSASFormatClass_datetime},
        {{7, 0, 8, "later", "<null>", "<null>", "<null>"}, 0, nullptr, nullptr, eSASFormatClass_other},
        {{8, 1, 9, "c", "<null>", "DATE9.", "<null>"}, 1, nullptr, "DATE9.", eSASFormatClass_other}, // texts are no dates
    };
    ASSERT_EQ(g_columns.size(), 8u);
    // Column numbers told to the library start at 1, the arrays in tsl at 0, so entry i describes
    // column i + 1.
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE("column " + std::to_string(i + 1));
        const Expected &e = expected[i];
        const DeclaredColumn &d = g_columns[static_cast<size_t>(i)];
        EXPECT_EQ(d.icol, e.declared.icol);
        EXPECT_EQ(d.isChar, e.declared.isChar);
        EXPECT_EQ(d.width, e.declared.width);
        EXPECT_EQ(d.name, e.declared.name);
        EXPECT_EQ(d.label, e.declared.label);
        EXPECT_EQ(d.fmt, e.declared.fmt);
        EXPECT_EQ(d.infmt, e.declared.infmt);
        EXPECT_EQ(std::string(tsl.m_colName[i]), e.declared.name);
        EXPECT_EQ(tsl.m_colType[i], e.type);
        // Both sides go through textOrNull so that the contents are compared, not the pointers,
        // and a null on either side is handled.
        EXPECT_EQ(textOrNull(tsl.m_colLabel[i]), textOrNull(e.label));
        EXPECT_EQ(textOrNull(tsl.m_colFmt[i]), textOrNull(e.fmt));
        EXPECT_EQ(tsl.m_colFmtClass[i], e.fmtClass);
        EXPECT_EQ(tsl.m_colInFmt[i], nullptr); // the informat goes to the library only
    }
}

// Soft conditions are reported and skipped: each opens one more answer level, the export goes on,
// and its one result closes them all.
TEST_F(Variables, SoftConditionsNestTheAnswer)
{
    AlertWatcher watcher;
    // Seven soft conditions, five in the first descriptor and two in the second. The values {1, 2}
    // and x belong to skipped keywords and must still be read off the link, or the next rule would
    // be misread. An unknown keyword of 128 characters is skipped, whereas the short Length in the
    // refusal test rejects the list.
    std::string list = "{{Name -> \"v\", Type -> \"Numeric\", Label -> \"" + repeat('l', 300) + "\", Fmt -> \""
        + repeat('F', 19) + "\", \"\" -> {1, 2}, Label -> \"\", InFmt -> \"\"},"
        " {Name -> \"w\", Type -> \"Character\", Width -> 4, \"" + repeat('k', 128) + "\" -> x, Fmt -> \"\"}}";
    ASSERT_EQ(parseVariables(list), 1);
    endCall();
    std::string answer = finishAnswer("$Success");
    // Long texts are cut to 64 characters and three dots: the 300-character label and the
    // 128-character keyword, which also appears in upper case. The 19 F's stay whole. Seven open
    // levels need the seven brackets after $Success.
    std::string expected = "CompoundExpression[Message[MessageName[TSLExport, \"colLabelIsTooLong\"], \"" + repeat('l', 64) + "...\"], "
        "CompoundExpression[Message[MessageName[Tessel, \"optionValueIsNotRecognized\"], \"" + repeat('F', 19) + "\", \"FMT\"], "
        "CompoundExpression[Message[MessageName[Tessel, \"optionKeywordIsEmptyStr\"]], "
        "CompoundExpression[Message[MessageName[Tessel, \"optionValueIsEmptyStr\"], \"LABEL\"], "
        "CompoundExpression[Message[MessageName[Tessel, \"optionValueIsEmptyStr\"], \"INFMT\"], "
        "CompoundExpression[Message[MessageName[Tessel, \"optionKeywordIsNotRecognized\"], \"" + repeat('K', 64) + "...\"], "
        "CompoundExpression[Message[MessageName[Tessel, \"optionValueIsEmptyStr\"], \"FMT\"], "
        "$Success]]]]]]]";
    EXPECT_EQ(answer, expected);
    EXPECT_EQ(watcher.takeTexts(), (std::vector<std::string>{
                                       "Column label is invalid (too long).", "Column Format is Not Recognized.",
                                       "Keyword is invalid (empty string not allowed).",
                                       "Column label is invalid (empty string).",
                                       "Column InFormat is invalid (empty string).", "Keyword is invalid (too long).",
                                       "Column Format is invalid (empty string)."}));
    ASSERT_EQ(g_columns.size(), 2u);
    EXPECT_EQ(g_columns[0].label, "<null>"); // stored without the refused label
    EXPECT_EQ(g_columns[0].fmt, "<null>");
    EXPECT_EQ(tsl.m_colLabel[0], nullptr);
}

// The library's refusals are internal errors; the columns declared so far stay recorded.
TEST_F(Variables, LibraryRefusalsAreInternalErrors)
{
    AlertWatcher watcher;
    // With the count refused, no column may be declared at all.
    g_nvarsResult = 3;
    EXPECT_EQ(parseVariables("{{Name -> \"a\", Type -> \"Numeric\"}}"), 0);
    EXPECT_EQ(finishAnswer(), tesselMessage("internalError", "\"setnvarsinblob failed\""));
    EXPECT_TRUE(watcher.sawText("parseVariableDescriptorsList: m_setnvarsinblob failed"));
    EXPECT_TRUE(g_columns.empty());

    // The count has to succeed again, or the parse would not get as far as the column call that is
    // to fail now.
    g_nvarsResult = 0;
    g_vnameResult = 1;
    EXPECT_EQ(parseVariables("{{Name -> \"a\", Type -> \"Numeric\"}, {Name -> \"b\", Type -> \"Numeric\"}}"), 0);
    EXPECT_EQ(finishAnswer(), tesselMessage("internalError", "\"setvnameinblob failed\""));
    EXPECT_EQ(g_columns.size(), 1u);
    // The column total is already set when the first column is refused, so the arrays are only
    // partly filled. The unused second name must be null, as checked below, because TearDown frees
    // the arrays in this state.
    ASSERT_EQ(tsl.m_nCols, 2);
    EXPECT_STREQ(tsl.m_colName[0], "a"); // stored before the result was acted on
    EXPECT_EQ(tsl.m_colName[1], nullptr);
}

// In verbose debug mode the parse is traced: the option count, then each recognised keyword.
TEST_F(Variables, VerboseModeTracesTheKeywords)
{
    AlertWatcher watcher;
    tsl.m_bVerboseDebugMode = 1;
    int result = parseVariables("{{Name -> \"a\", Type -> \"Character\", Width -> 2, Label -> \"l\", Fmt -> \"$8.\", InFmt -> \"$8.\"}}");
    // Cleared before the checks, since tsl is shared and the flag would otherwise go on tracing
    // later calls.
    tsl.m_bVerboseDebugMode = 0;
    EXPECT_EQ(result, 1);
    endCall();
    std::vector<std::string> expected = {"parseOptions: nOptions=8"};
    // Keywords are traced in upper case and in the order of the rules. The whole list is compared,
    // so no other alert may appear.
    for (const char *kw : {"NAME", "TYPE", "WIDTH", "LABEL", "FMT", "INFMT"})
        expected.push_back(std::string("parseVariableDescriptorsList: parsed ") + kw + " keyword");
    EXPECT_EQ(watcher.texts(), expected);
    for (const SeenAlert &a : watcher.seen())
        EXPECT_EQ(a.caption, "Tessel Debug");
}
