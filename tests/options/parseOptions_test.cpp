// tests/options/parseOptions_test.cpp -- the option parser: its failure answers, limits and resolutions.
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "options/options.h"
#include "optionsTestSupport.h"
#include "wstpfaults.h"

namespace {

int parseExportTable(int nRules)
{
    resetExportOptions();
    return parseOptions(g_exportOptions, g_nExportOptions, nRules);
}

std::string repeat(char c, size_t n)
{
    return std::string(n, c);
}

// A value as a message quotes it: its first 64 characters and "..." when it is longer.
std::string cut(const std::string &s)
{
    return s.size() <= 64 ? s : s.substr(0, 64) + "...";
}

// The preference parse with the import's and the submit's options read into a record of its own.
PreferenceOptions g_prefGiven;
int parsePreferenceCall()
{
    g_prefGiven = PreferenceOptions{};
    return parsePreferences(&g_prefGiven);
}

} // namespace

class ParseOptions : public LinkCallTest {
protected:
    // After a failure, the next call on the same link is read from its start.
    void expectNextCallParsesCleanly()
    {
        ASSERT_TRUE(sendCall("{LibDotMember -> \"work.next\", Path -> \"C:\\\\n.sas7bdat\", \"\"}"));
        EXPECT_EQ(parseImportOptions(), 1);
        EXPECT_STREQ(tsl.m_szLibDotMember, "work.next");
        EXPECT_STREQ(tsl.m_szPath, "C:\\n.sas7bdat");
        EXPECT_EQ(nextElement(), "\"\"");
        endCall();
    }
};

// Every failure row whose cause a kernel can send: the exact answer, the modal alerts that go with
// it, and afterwards a clean parse of the next call on the same link.
TEST_F(ParseOptions, EveryFailureAnswersItsMessageAndLeavesTheLinkClean)
{
    const std::string longKeyword = "Ab" + repeat('c', 126); // 128 characters
    const std::string path1024 = repeat('p', 1024);
    struct Case {
        const char *what;
        std::function<int()> parse;
        std::string call;
        std::string answer;
        std::vector<std::string> alerts;
    } cases[] = {
        {"counted mode, a non-rule first", [] { return parseExportTable(3); },
         "{NObs -> 1, NVars -> 2, 5}", tesselMessage("nRulesFoundNEQnRulesParsedInTabAtts", "2, 3"), {}},
        {"keyword not a string", parseImportOptions, "{1 -> \"x\"}", tesselMessage("unableToParseOptionKeyword"), {}},
        {"keyword a function", parseImportOptions, "{f[x] -> \"x\"}", tesselMessage("unableToParseOptionKeyword"), {}},
        {"empty keyword", parseImportOptions, "{\"\" -> \"x\"}", tesselMessage("optionKeywordIsEmptyStr"), {}},
        {"keyword of 128 characters, upper-cased and cut like any other", parseImportOptions,
         "{\"" + longKeyword + "\" -> 1}", tesselMessage("optionKeywordIsNotRecognized", quoted("AB" + repeat('C', 62) + "...")), {}},
        {"keyword of 127 characters is looked up", parseImportOptions, "{\"" + repeat('k', 127) + "\" -> 1}",
         tesselMessage("optionKeywordIsNotRecognized", quoted(repeat('K', 64) + "...")), {}},
        {"unknown keyword of 64 characters, whole", parseImportOptions, "{\"" + repeat('k', 64) + "\" -> 1}",
         tesselMessage("optionKeywordIsNotRecognized", quoted(repeat('K', 64))), {}},
        {"unknown keyword of 65 characters, cut", parseImportOptions, "{\"" + repeat('k', 65) + "\" -> 1}",
         tesselMessage("optionKeywordIsNotRecognized", quoted(repeat('K', 64) + "...")), {}},
        {"keyword of 10 MB", parseImportOptions, "{\"" + repeat('k', 10000000) + "\" -> 1}",
         tesselMessage("optionKeywordIsNotRecognized", quoted(repeat('K', 64) + "...")), {}},
        {"keyword not in the table", parseImportOptions, "{Colour -> 1}",
         tesselMessage("optionKeywordIsNotRecognized", "\"COLOUR\""), {}},
        {"keyword of another function", parseSubmitOptions, "{MaxRows -> 1}",
         tesselMessage("optionKeywordIsNotRecognized", "\"MAXROWS\""), {}},
        {"an unknown keyword after more rules than the table has keywords", parsePreferenceCall,
         "{ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, "
         "ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, Bogus -> 1}",
         tesselMessage("optionKeywordIsNotRecognized", "\"BOGUS\""), {}},
        {"rule of three arguments", parseImportOptions, "{Rule[Path, \"a\", \"b\"]}",
         tesselMessage("optionSyntaxError", "\"Rule\""), {}},
        {"rule of one argument", parseImportOptions, "{Rule[Path], Libname -> \"x\"}",
         tesselMessage("optionSyntaxError", "\"Rule\""), {}},
        {"string value a symbol", parseImportOptions, "{Path -> abc}",
         tesselMessage("unableToParseOptionValueMustBeDQString", "\"PATH\""), {}},
        {"string value empty", parseImportOptions, "{Path -> \"\"}", tesselMessage("optionValueIsEmptyStr", "\"PATH\""), {}},
        {"Path of 1024", parseImportOptions, "{Path -> \"" + path1024 + "\"}",
         tesselMessage("optionValueExceedsAllowedLen", quoted(cut(path1024)) + ", 1024, \"PATH\""), {}},
        {"Libname of 64", parseImportOptions, "{Libname -> \"" + repeat('L', 64) + "\"}",
         tesselMessage("optionValueExceedsAllowedLen", quoted(repeat('L', 64)) + ", 64, \"LIBNAME\""), {}},
        {"LibDotMember of 711", parseImportOptions, "{LibDotMember -> \"" + repeat('m', 711) + "\"}",
         tesselMessage("optionValueExceedsAllowedLen", quoted(cut(repeat('m', 711))) + ", 711, \"LIBDOTMEMBER\""), {}},
        {"Label of 256", [] { return parseExportTable(1); }, "{Label -> \"" + repeat('b', 256) + "\"}",
         tesselMessage("optionValueExceedsAllowedLen", quoted(cut(repeat('b', 256))) + ", 256, \"LABEL\""), {}},
        {"boolean given as a string", parseImportOptions, "{Protected -> \"True\"}",
         tesselMessage("optionValueMustBeFromEnum", "\"PROTECTED\", \"True|False\""), {}},
        {"boolean given as an integer", parseImportOptions, "{MMDataset -> 1}",
         tesselMessage("optionValueMustBeFromEnum", "\"MMDATASET\", \"True|False\""), {}},
        {"boolean of 128 characters", parseImportOptions, "{Encrypted -> " + repeat('T', 128) + "}",
         tesselMessage("optionValueMustBeFromEnum", "\"ENCRYPTED\", \"True|False\""), {}},
        {"boolean not in the enumeration", [] { resetCheckSASOptions(); return parseOptions(g_checkSASOptions, g_nCheckSASOptions, 0); },
         "{ShowFullReport -> Yes}",
         tesselMessage("optionValueNotRecognizedMustBeFromEnum", "\"YES\", \"SHOWFULLREPORT\", \"True|False\""), {}},
        {"integer given as a string", parseImportOptions, "{MaxRows -> \"5\"}",
         tesselMessage("optionValueMustBePosNum", "\"MAXROWS\""), {}},
        {"pair not a list", parseSubmitOptions, "{SASOutputSize -> 5}",
         tesselMessage("optionValueMustBeAList", "\"SASOUTPUTSIZE\""), {"parseOptions:numberpairlist: failed to detect list"}},
        {"pair of one", parseSubmitOptions, "{SASOutputSize -> {5}}",
         tesselMessage("listMustContain2Integers", "\"SASOUTPUTSIZE\""), {}},
        {"pair of three", parseSubmitOptions, "{SASLogSize -> {1, 2, 3}}",
         tesselMessage("listMustContain2Integers", "\"SASLOGSIZE\""), {}},
        {"pair element not an integer", parseSubmitOptions, "{SASLogSize -> {1, \"a\"}}",
         tesselMessage("listMustContain2Integers", "\"SASLOGSIZE\""),
         {"parseOptions:numberpairlist: WSGetInteger for pair of numbers failed"}},
        {"FormatLibs not a list", parseImportOptions, "{FormatLibs -> \"lib.fmts\"}",
         tesselMessage("optionValueMustBeAList", "\"FORMATLIBS\""), {"parseOptions: failed to detect list for formatliblist"}},
        {"FormatLibs element not a string", parseImportOptions, "{FormatLibs -> {lib}}",
         tesselMessage("elementOfListMustBeANonEmptyDQString", "\"FORMATLIBS\""), {}},
        {"FormatLibs element empty", parseImportOptions, "{FormatLibs -> {\"a.b\", \"\"}}",
         tesselMessage("elementOfListMustBeANonEmptyDQString", "\"FORMATLIBS\""), {}},
        {"FormatLibs element of 322", parseImportOptions, "{FormatLibs -> {\"l." + repeat('f', 320) + "\"}}",
         tesselMessage("stringElementOfListIsTooLong", quoted(cut("l." + repeat('f', 320))) + ", \"FORMATLIBS\""), {}},
        {"FormatLibs element without a dot", parseImportOptions, "{FormatLibs -> {\"libfmts\"}}",
         tesselMessage("stringElementOfListIsIllFormed", "\"libfmts\", \"FORMATLIBS\""), {}},
        {"FormatWidth not a list", parseImportOptions, "{FormatWidth -> 8}",
         tesselMessage("optionValueMustBeAList", "\"FORMATWIDTH\""), {"parseOptions: failed to detect list for format widths"}},
        {"FormatWidth element not a rule", parseImportOptions, "{FormatWidth -> {8}}",
         tesselMessage("formatWidthRuleIsMissing"), {"parseOptions: failed to get next rule: Varname->num"}},
        {"FormatWidth element a rule of three arguments", parseImportOptions, "{FormatWidth -> {\"a\" -> 2, Rule[\"b\", 3, 4]}}",
         tesselMessage("formatWidthRuleIsMissing"), {"parseOptions: failed to get next rule: Varname->num"}},
        {"FormatWidth name not a string", parseImportOptions, "{FormatWidth -> {age -> 8}}",
         tesselMessage("unableToParseOptionKeyword"), {}},
        {"FormatWidth name empty", parseImportOptions, "{FormatWidth -> {\"\" -> 8}}",
         tesselMessage("formatWidthVarNameIsEmptyStr"), {}},
        {"FormatWidth name of 33", parseImportOptions, "{FormatWidth -> {\"" + repeat('v', 33) + "\" -> 8}}",
         tesselMessage("varNameIsTooLong", quoted(repeat('v', 33))), {}},
        {"FormatWidth width 0", parseImportOptions, "{FormatWidth -> {\"a\" -> 2, \"b\" -> 0}}",
         tesselMessage("formatWidthMustBePosNum", "\"FORMATWIDTH\""), {}},
        {"FormatWidth width a string", parseImportOptions, "{FormatWidth -> {\"a\" -> \"8\"}}",
         tesselMessage("formatWidthMustBePosNum", "\"FORMATWIDTH\""), {}},
        {"enumerated list not a list", parseImportOptions, "{ApplyFormatToType -> \"All\"}",
         tesselMessage("optionValueMustBeAList", "\"APPLYFORMATTOTYPE\""), {"parseOptions: failed to detect list for types"}},
        {"MemType empty list", parseListMembersOptions, "{MemType -> {}}",
         tesselMessage("optionValueCannotBeTheEmptyList", "\"MEMTYPE\""), {}},
        {"enumerated element neither string nor symbol", parseSubmitOptions, "{SASResults -> {1}}",
         tesselMessage("elementOfListMustBeAString", "\"SASRESULTS\""), {}},
        {"enumerated element empty", parseSubmitOptions, "{SASResults -> {\"\"}}",
         tesselMessage("optionValueMustBeFromEnum", "\"SASRESULTS\", \"{\\\"All\\\", \\\"None\\\", \\\"SASOutput\\\", \\\"SASLog\\\"}\""), {}},
        {"SASResults element of 10", parseSubmitOptions, "{SASResults -> {\"SASOutputX\"}}",
         tesselMessage("stringElementOfListIsTooLong", "\"SASOutputX\", \"SASRESULTS\""), {}},
        {"MemType element of 9", parseListMembersOptions, "{MemType -> {\"CATALOGUE\"}}",
         tesselMessage("stringElementOfListIsTooLong", "\"CATALOGUE\", \"MEMTYPE\""), {}},
        {"ApplyFormatToType element of 24", parseImportOptions, "{ApplyFormatToType -> {\"NumberOtherThanDateTimeX\"}}",
         tesselMessage("stringElementOfListIsTooLong", "\"NumberOtherThanDateTimeX\", \"APPLYFORMATTOTYPE\""), {}},
        {"enumerated element of 60 MB, cut as typed", parsePreferenceCall, "{ApplyFormatToType -> {\"" + repeat('a', 60000000) + "\"}}",
         tesselMessage("stringElementOfListIsTooLong", quoted(repeat('a', 64) + "...") + ", \"APPLYFORMATTOTYPE\""), {}},
        {"boolean of 100 characters not in the enumeration, cut", parseImportOptions, "{Protected -> " + repeat('y', 100) + "}",
         tesselMessage("optionValueNotRecognizedMustBeFromEnum", quoted(repeat('Y', 64) + "...") + ", \"PROTECTED\", \"True|False\""), {}},
        {"FormatWidth name of 10 MB, cut", parseImportOptions, "{FormatWidth -> {\"" + repeat('v', 10000000) + "\" -> 8}}",
         tesselMessage("varNameIsTooLong", quoted(repeat('v', 64) + "...")), {}},
        {"enumerated element not in the enumeration", parseListMembersOptions, "{MemType -> {data, \"table\"}}",
         tesselMessage("optionValueNotRecognizedMustBeFromEnum",
                       "\"TABLE\", \"MEMTYPE\", \"{All, ACCESS, CATALOG, DATA, FDB, ITEMSTOR, MDDB, PROGRAM, VIEW}\""), {}},
        {"a failure after good rules", parseImportOptions, "{Path -> \"C:\\\\a.sas7bdat\", MaxRows -> x, NumberRows -> False}",
         tesselMessage("optionValueMustBePosNum", "\"MAXROWS\""), {}},
    };
    AlertWatcher watcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sendCall(c.call));
        EXPECT_EQ(c.parse(), 0);
        EXPECT_EQ(finishAnswer(), c.answer);
        EXPECT_EQ(watcher.takeTexts(), c.alerts);
        expectNextCallParsesCleanly();
    }
}

// The mark rows no kernel can cause: the link library fails the nth WSCreateMark or WSSeekToMark.
// Each answers an internal error with its phrase, and the next call on the link parses cleanly.
TEST_F(ParseOptions, MarkFailuresAnswerAnInternalError)
{
    struct Case {
        const char *what;
        std::function<int()> parse;
        std::string call;
        WSFaultCall fault;
        int nSkip; // calls of that kind that succeed first
        std::string phrase;
        std::vector<std::string> alerts;
    } cases[] = {
        {"main loop, mark for the first rule", parseImportOptions, "{Path -> \"x\"}", WSFAULT_CREATEMARK, 0,
         "parseOptions: unable to create mark for main loop in stdlink stream", {"parseOptions: WSCreateMark failed"}},
        {"main loop, mark for the second rule", parseImportOptions, "{Path -> \"x\", Libname -> \"l\"}",
         WSFAULT_CREATEMARK, 1, "parseOptions: unable to create mark for main loop in stdlink stream",
         {"parseOptions: WSCreateMark failed"}},
        {"main loop, back to the first non-rule", parseImportOptions, "{Path -> \"x\", 5}", WSFAULT_SEEKTOMARK, 0,
         "parseOptions: unable to seek to mark for main loop in stdlink stream", {"parseOptions: WSSeekToMark failed"}},
        {"FormatLibs, mark before the check", parseImportOptions, "{FormatLibs -> {\"a.b\"}}", WSFAULT_CREATEMARK, 1,
         "unable to create mark for formatliblist in stdlink stream", {"parseOptions: WSCreateMark failed for formatliblist"}},
        {"FormatLibs, back for the second read", parseImportOptions, "{FormatLibs -> {\"a.b\", \"c.d\"}}",
         WSFAULT_SEEKTOMARK, 0, "unable to seek to mark in stdlink stream",
         {"parseOptions: WSSeekToMark failed for formatliblist"}},
        {"ApplyFormatToType, mark for an element", parseImportOptions, "{ApplyFormatToType -> {\"None\"}}",
         WSFAULT_CREATEMARK, 1, "unable to create mark for data set list in stdlink stream", {}},
        {"SASResults, mark for an element", parseSubmitOptions, "{SASResults -> {\"SASLog\"}}", WSFAULT_CREATEMARK, 1,
         "unable to create mark for ShowRunResults list in stdlink stream", {}},
        {"ApplyFormatToType, back to read a symbol", parseImportOptions, "{ApplyFormatToType -> {None}}",
         WSFAULT_SEEKTOMARK, 0, "unable to seek to mark in stdlink stream", {}},
    };
    AlertWatcher watcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        releaseOptionBuffers();
        ASSERT_TRUE(sendCall(c.call));
        WSFailCallAfter(c.fault, c.nSkip);
        int ok = c.parse();
        WSDisarmFaults();
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(finishAnswer(), tesselMessage("internalError", quoted(c.phrase)));
        EXPECT_EQ(watcher.takeTexts(), c.alerts);
        expectNextCallParsesCleanly();
    }
}

// Strings at their exact fit and one over, keywords in any case, and the first non-rule ending open mode.
TEST_F(ParseOptions, StringLimitsAndKeywordCase)
{
    struct Case {
        const char *what;
        std::string call;
        int ok;
        std::function<std::string()> field;
        std::string value;
    } cases[] = {
        {"Path of 1023", "{Path -> \"" + repeat('p', 1023) + "\"}", 1, [] { return std::string(tsl.m_szPath); }, repeat('p', 1023)},
        {"Libname of 63", "{Libname -> \"" + repeat('l', 63) + "\"}", 1, [] { return std::string(tsl.m_szLibname); }, repeat('l', 63)},
        {"LibDotMember of 710", "{LibDotMember -> \"" + repeat('m', 710) + "\"}", 1,
         [] { return std::string(tsl.m_szLibDotMember); }, repeat('m', 710)},
        {"lower-case keyword", "{path -> \"a\"}", 1, [] { return std::string(tsl.m_szPath); }, "a"},
        {"mixed-case string keyword", "{\"pAtH\" -> \"b\"}", 1, [] { return std::string(tsl.m_szPath); }, "b"},
        {"upper-case keyword", "{PATH -> \"c\"}", 1, [] { return std::string(tsl.m_szPath); }, "c"},
        {"same keyword twice: the second wins", "{Path -> \"first\", Path -> \"second\"}", 1,
         [] { return std::string(tsl.m_szPath); }, "second"},
        {"rules after a non-rule are not read", "{Path -> \"x\", \"\", Path -> \"y\"}", 1,
         [] { return std::string(tsl.m_szPath); }, "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sendCall(c.call));
        EXPECT_EQ(parseImportOptions(), c.ok);
        EXPECT_EQ(c.field(), c.value);
        endCall();
    }

    // Label in the export's counted mode: 255 fits.
    ASSERT_TRUE(sendCall("{Label -> \"" + repeat('b', 255) + "\"}"));
    EXPECT_EQ(parseExportTable(1), 1);
    EXPECT_EQ(std::string(tsl.m_szLabel), repeat('b', 255));
    EXPECT_EQ(tsl.m_bLabelGiven, 1u);
    endCall();
}

// A zero byte inside a string value would end the value there unseen: the whole value is refused,
// its excerpt showing each zero byte as \.00, whatever the option and wherever the byte stands.
TEST_F(ParseOptions, AZeroByteInsideAStringIsRefused)
{
    struct Case {
        const char *what;
        std::function<int()> parse;
        const char *pszKeyword;
        std::string value;
        std::string shown; // as the message quotes it, in FullForm
    } cases[] = {
        {"LibDotMember, before a second statement", parseImportOptions, "LibDotMember",
         std::string("work.a\0; junk", 13), "work.a\\\\.00; junk"},
        {"Code, the heap buffer", parseSubmitOptions, "Code", std::string("%put a;\0%put b;", 15),
         "%put a;\\\\.00%put b;"},
        {"Path, a zero byte at the end", parseImportOptions, "Path", std::string("C:\\a.sas7bdat\0", 14),
         "C:\\\\a.sas7bdat\\\\.00"},
        {"a value of one zero byte", parseImportOptions, "Libname", std::string(1, '\0'), "\\\\.00"},
        {"a long value: the excerpt is cut", parseImportOptions, "LibDotMember",
         std::string(1, '\0') + repeat('m', 100), "\\\\.00" + repeat('m', 60) + "..."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The value is put with its length, as the kernel sends a string.
        ASSERT_TRUE(WSPutFunction(m_loop.link, "List", 1));
        ASSERT_TRUE(WSPutFunction(m_loop.link, "Rule", 2));
        ASSERT_TRUE(WSPutSymbol(m_loop.link, c.pszKeyword));
        ASSERT_TRUE(WSPutByteString(m_loop.link, reinterpret_cast<const unsigned char *>(c.value.data()),
                                    static_cast<int>(c.value.size())));
        ASSERT_TRUE(WSEndPacket(m_loop.link));
        int n = 0;
        ASSERT_TRUE(WSTestHead(m_loop.link, "List", &n));
        tsl.m_bCodeGiven = 0;
        tsl.m_bLibDotMemberGiven = 0;
        EXPECT_EQ(c.parse(), 0);
        std::string keyword = c.pszKeyword;
        for (char &ch : keyword)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(finishAnswer(), tesselMessage("optionValueIsNotRecognized", ::quoted(c.shown) + ", " + ::quoted(keyword)));
        EXPECT_EQ(tsl.m_bCodeGiven, 0u);
        EXPECT_EQ(tsl.m_bLibDotMemberGiven, 0u);
        expectNextCallParsesCleanly();
    }
    releaseOptionBuffers();
}

// The kernel's defaults are not rules: nothing is parsed and every field keeps its reset value;
// the first default is left unread for the worker.
TEST_F(ParseOptions, DefaultsAloneParseNothing)
{
    snprintf(tsl.m_szLibname, sizeof tsl.m_szLibname, "%s", "kept");
    tsl.m_bMMDataset = 0;
    tsl.m_nMaxRows = 9;
    ASSERT_TRUE(sendCall("{\"\", \"\", \"\", {}, {}, False, True, True, 0}"));
    EXPECT_EQ(parseImportOptions(), 1);
    EXPECT_EQ(nextElement(), "\"\"");
    endCall();
    EXPECT_EQ(tsl.m_bPathGiven, 0u);
    EXPECT_EQ(tsl.m_bLibnameGiven, 0u);
    EXPECT_STREQ(tsl.m_szLibname, "kept"); // tslImport keeps its last libref
    EXPECT_EQ(tsl.m_bMMDataset, 1u);
    EXPECT_EQ(tsl.m_bNumberRows, 1u);
    EXPECT_EQ(tsl.m_nMaxRows, 0);
    EXPECT_EQ(tsl.m_bApplyDateTimeFormat + tsl.m_bApplyCharFormat + tsl.m_bApplyNonDTNumFormat, 3u);
}

TEST_F(ParseOptions, BooleansAndIntegers)
{
    struct Case {
        std::string call;
        unsigned protectedValue;
        int maxRows;
    } cases[] = {
        {"{Protected -> True}", 1, 0},  {"{Protected -> true}", 1, 0},  {"{Protected -> TRUE}", 1, 0},
        {"{Protected -> False}", 0, 0}, {"{MaxRows -> -7}", 0, -7},     {"{MaxRows -> 0, Protected -> True}", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(sendCall(c.call));
        EXPECT_EQ(parseImportOptions(), 1);
        EXPECT_EQ(tsl.m_bProtected, c.protectedValue);
        EXPECT_EQ(tsl.m_nMaxRows, c.maxRows);
        endCall();
    }

    // NObs and NVars take zero and negative values; counted mode reads exactly the rules announced.
    ASSERT_TRUE(sendCall("{NObs -> 0, NVars -> -3}"));
    EXPECT_EQ(parseExportTable(2), 1);
    EXPECT_EQ(tsl.m_bNObsGiven, 1u);
    EXPECT_EQ(tsl.m_nObs, 0);
    EXPECT_EQ(tsl.m_nVars, -3);
    endCall();
}

TEST_F(ParseOptions, FormatLibsList)
{
    releaseOptionBuffers(); // start without a list
    ASSERT_TRUE(sendCall("{FormatLibs -> {}}"));
    EXPECT_EQ(parseImportOptions(), 1);
    EXPECT_EQ(tsl.m_bFormatLibsGiven, 0u);
    EXPECT_EQ(tsl.m_nFormatLibs, 0);
    endCall();

    const std::string exact = "mylib." + repeat('f', 315); // 321 characters
    ASSERT_TRUE(sendCall("{FormatLibs -> {\"Lib1.Formats\", \"" + exact + "\", \"a.b.c\"}}"));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    ASSERT_EQ(tsl.m_nFormatLibs, 3);
    EXPECT_EQ(tsl.m_bFormatLibsGiven, 1u);
    EXPECT_STREQ(tsl.m_formatLibList[0].szLib, "Lib1");
    EXPECT_STREQ(tsl.m_formatLibList[0].szLibDotMember, "Lib1.Formats");
    EXPECT_EQ(std::string(tsl.m_formatLibList[1].szLibDotMember), exact);
    EXPECT_STREQ(tsl.m_formatLibList[1].szLib, "mylib");
    EXPECT_STREQ(tsl.m_formatLibList[2].szLib, "a");
    EXPECT_EQ(tsl.m_nFormatLibsAlloc, 13); // the count plus ten

    // A shorter list reuses the storage; a longer one than the capacity replaces it.
    ASSERT_TRUE(sendCall("{FormatLibs -> {\"x.y\"}}"));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_nFormatLibs, 1);
    EXPECT_EQ(tsl.m_nFormatLibsAlloc, 13);
    std::string many = "{FormatLibs -> {";
    for (int i = 0; i < 14; i++)
        many += std::string(i ? ", " : "") + "\"l.m" + std::to_string(i) + "\"";
    ASSERT_TRUE(sendCall(many + "}}"));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_nFormatLibs, 14);
    EXPECT_EQ(tsl.m_nFormatLibsAlloc, 24);
    EXPECT_STREQ(tsl.m_formatLibList[13].szLibDotMember, "l.m13");
    releaseOptionBuffers();
    releaseOptionBuffers(); // safe to repeat
    EXPECT_EQ(tsl.m_formatLibList, nullptr);
}

// A refused FormatLibs value makes no storage for its count: a long list of bad elements costs
// nothing, and the list made before stays as it was.
TEST_F(ParseOptions, RefusedFormatLibsTakeNoStorage)
{
    auto listOf = [](int n, const std::string &element, const std::string &last) {
        std::string s = "{FormatLibs -> {";
        for (int i = 0; i < n - 1; i++)
            s += element + ", ";
        return s + last + "}}";
    };
    struct Case {
        const char *what;
        std::string call;
        std::string answer;
    } cases[] = {
        {"empty elements", listOf(2000, "\"\"", "\"\""), tesselMessage("elementOfListMustBeANonEmptyDQString", "\"FORMATLIBS\"")},
        {"the last element without a dot", listOf(2000, "\"a.b\"", "\"ab\""),
         tesselMessage("stringElementOfListIsIllFormed", "\"ab\", \"FORMATLIBS\"")},
        {"the last element not a string", listOf(2000, "\"a.b\"", "7"),
         tesselMessage("elementOfListMustBeANonEmptyDQString", "\"FORMATLIBS\"")},
        {"the last element too long", listOf(2000, "\"a.b\"", quoted("a." + repeat('m', 320))),
         tesselMessage("stringElementOfListIsTooLong", quoted(cut("a." + repeat('m', 320))) + ", \"FORMATLIBS\"")},
    };
    releaseOptionBuffers();
    ASSERT_TRUE(sendCall("{FormatLibs -> {\"l.m\"}}"));
    ASSERT_EQ(parseImportOptions(), 1);
    endCall();
    FormatLibEntry *pBefore = tsl.m_formatLibList;
    ASSERT_EQ(tsl.m_nFormatLibsAlloc, 11);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(sendCall(c.call));
        EXPECT_EQ(parseImportOptions(), 0);
        EXPECT_EQ(finishAnswer(), c.answer);
        EXPECT_EQ(tsl.m_nFormatLibsAlloc, 11);
        EXPECT_EQ(tsl.m_formatLibList, pBefore);
        EXPECT_EQ(tsl.m_nFormatLibs, 0);
    }
    // The same count, every element good: the list is made for it.
    ASSERT_TRUE(sendCall(listOf(2000, "\"a.b\"", "\"last.one\"")));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_nFormatLibs, 2000);
    EXPECT_EQ(tsl.m_nFormatLibsAlloc, 2010);
    EXPECT_STREQ(tsl.m_formatLibList[1999].szLib, "last");
    releaseOptionBuffers();
}

TEST_F(ParseOptions, FormatWidthArrays)
{
    ASSERT_TRUE(sendCall("{FormatWidth -> {\"age\" -> 8, \"Name_2\" -> 1}}"));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    ASSERT_EQ(tsl.m_nFormatWidths, 2);
    EXPECT_EQ(tsl.m_bFormatWidthGiven, 1u);
    EXPECT_STREQ(tsl.m_varNameWithFormat[0], "AGE");
    EXPECT_EQ(tsl.m_formatWidthForVarName[0], 8);
    EXPECT_STREQ(tsl.m_varNameWithFormat[1], "NAME_2");
    EXPECT_EQ(tsl.m_formatWidthForVarName[1], 1);

    // Within one call an empty list keeps what an earlier rule stored.
    ASSERT_TRUE(sendCall("{FormatWidth -> {\"" + repeat('w', 32) + "\" -> 3}, FormatWidth -> {}}"));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    ASSERT_EQ(tsl.m_nFormatWidths, 1);
    EXPECT_EQ(std::string(tsl.m_varNameWithFormat[0]), repeat('W', 32));

    // A failing value leaves no widths behind.
    AlertWatcher watcher;
    ASSERT_TRUE(sendCall("{FormatWidth -> {\"a\" -> 2, \"b\" -> 0}}"));
    EXPECT_EQ(parseImportOptions(), 0);
    finishAnswer();
    EXPECT_EQ(tsl.m_nFormatWidths, 0);
    EXPECT_EQ(tsl.m_varNameWithFormat, nullptr);
}

TEST_F(ParseOptions, CodeBufferGrowsAndIsReused)
{
    releaseOptionBuffers();
    ASSERT_TRUE(sendCall("{Code -> \"" + repeat('c', 100) + "\"}"));
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_nCodeAlloc, 102);
    char *pFirst = tsl.m_szCode;
    ASSERT_TRUE(sendCall("{Code -> \"proc print; run;\"}"));
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_szCode, pFirst);
    EXPECT_EQ(tsl.m_nCodeAlloc, 102);
    EXPECT_STREQ(tsl.m_szCode, "proc print; run;");
    ASSERT_TRUE(sendCall("{Code -> \"" + repeat('d', 101) + "\"}")); // 101 and its NUL fit in 102
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_nCodeAlloc, 102);
    ASSERT_TRUE(sendCall("{Code -> \"" + repeat('d', 102) + "\"}"));
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_nCodeAlloc, 104);
    EXPECT_EQ(std::string(tsl.m_szCode), repeat('d', 102));
    // Without Code the buffer keeps its text, but Code is not given.
    ASSERT_TRUE(sendCall("{Path -> \"p.sas\"}"));
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_bCodeGiven, 0u);
    releaseOptionBuffers();
    EXPECT_EQ(tsl.m_szCode, nullptr);
    EXPECT_EQ(tsl.m_nCodeAlloc, 0);
}

TEST_F(ParseOptions, PairsOfIntegers)
{
    ASSERT_TRUE(sendCall("{SASOutputSize -> {500, 400}, SASLogSize -> {-1, 0}}"));
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_sasOutputSize[0], 500);
    EXPECT_EQ(tsl.m_sasOutputSize[1], 400);
    EXPECT_EQ(tsl.m_sasLogSize[0], -1);
    EXPECT_EQ(tsl.m_bSASLogSizeGiven, 1u);
}

TEST_F(ParseOptions, ApplyFormatToTypeResolution)
{
    struct Case {
        std::string list;
        unsigned dateTime, character, otherNumeric;
    } cases[] = {
        {"{\"DateTime\", \"Character\"}", 1, 1, 0},
        {"{\"All\", \"None\"}", 1, 1, 1},
        {"{\"None\", \"Numeric\"}", 0, 0, 0},
        {"{}", 0, 0, 0},
        {"{Numeric}", 1, 0, 1},
        {"{\"numberotherthandatetime\"}", 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        for (int pass = 0; pass < 2; pass++) { // the same through tslImport and tslPreferences
            ASSERT_TRUE(sendCall("{ApplyFormatToType -> " + c.list + "}"));
            EXPECT_EQ(pass == 0 ? parseImportOptions() : parsePreferenceCall(), 1);
            endCall();
            EXPECT_EQ(pass == 0 ? tsl.m_bApplyDateTimeFormat : g_prefGiven.bApplyDateTimeFormat, c.dateTime);
            EXPECT_EQ(pass == 0 ? tsl.m_bApplyCharFormat : g_prefGiven.bApplyCharFormat, c.character);
            EXPECT_EQ(pass == 0 ? tsl.m_bApplyNonDTNumFormat : g_prefGiven.bApplyNonDTNumFormat, c.otherNumeric);
        }
    }
}

TEST_F(ParseOptions, SASResultsResolution)
{
    struct Case {
        std::string call;
        int output, log;
    } cases[] = {
        {"{SASResults -> {\"SASLog\"}}", 0, 1},
        {"{SASResults -> {}}", 0, 0},
        {"{SASResults -> {None, All}}", 1, 1},
        {"{SASResults -> {\"none\"}}", 0, 0},
        {"{SASResults -> {\"SASLog\"}, SASResults -> {\"SASOutput\"}}", 1, 0}, // the last list wins
        {"{Path -> \"x.sas\"}", 1, 1},                                        // not given: both shown
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(sendCall(c.call));
        EXPECT_EQ(parseSubmitOptions(), 1);
        endCall();
        EXPECT_EQ(tsl.m_bShowSASOutput, c.output);
        EXPECT_EQ(tsl.m_bShowSASLog, c.log);
    }
}

TEST_F(ParseOptions, MemTypeResolution)
{
    struct Case {
        std::string call;
        const char *types;
        int n;
    } cases[] = {
        {"{MemType -> {\"view\", \"DATA\"}}", "DATA VIEW", 2},
        {"{MemType -> {DATA, All}}", "ALL", 1},
        {"{MemType -> {\"catalog\"}, MemType -> {\"access\"}}", "ACCESS", 1}, // the last list wins
        {"{MemType -> {\"VIEW\", \"PROGRAM\", \"MDDB\", \"ITEMSTOR\", \"FDB\", \"DATA\", \"CATALOG\", \"ACCESS\"}}",
         "ACCESS CATALOG DATA FDB ITEMSTOR MDDB PROGRAM VIEW", 8},
        {"{Libname -> \"sashelp\"}", "ALL", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(sendCall(c.call));
        EXPECT_EQ(parseListMembersOptions(), 1);
        endCall();
        EXPECT_STREQ(tsl.m_szMemTypes, c.types);
        EXPECT_EQ(tsl.m_nMemTypes, c.n);
    }
}

// The preference parse resets its own fields and reads the import's and the submit's options into
// its record: the fields of tslImport, tslSubmit and tslListMembers keep what their last call left.
TEST_F(ParseOptions, PreferencesResetTheirFieldsAndNoOtherFunctions)
{
    tsl.m_bShowSASOutput = 1;
    tsl.m_bShowSASLog = 0;
    tsl.m_bMMDataset = 0;
    tsl.m_bNumberRows = 0;
    tsl.m_bMaxRowsGiven = 1;
    tsl.m_nMaxRows = 9;
    tsl.m_bApplyDateTimeFormat = tsl.m_bApplyCharFormat = tsl.m_bApplyNonDTNumFormat = 0;
    const char *calls[] = {
        "{ShowSplash -> False, DbgPreserveTemp -> True}",
        "{ShowSplash -> False, DbgPreserveTemp -> True, MMDataset -> True, NumberRows -> True, MaxRows -> 4, "
        "SASResults -> {\"None\"}, ApplyFormatToType -> {\"All\"}}",
    };
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        ASSERT_TRUE(sendCall(call));
        EXPECT_EQ(parsePreferenceCall(), 1);
        endCall();
        EXPECT_EQ(tsl.m_bShowSplash, 0u);
        EXPECT_EQ(tsl.m_bShowSplashGiven, 1u);
        EXPECT_EQ(tsl.m_bLaunchOnInstall, 1u);
        EXPECT_EQ(tsl.m_bLaunchOnInstallGiven, 0u);
        EXPECT_EQ(tsl.m_bDbgPreserveTemp, 1u);
        EXPECT_EQ(tsl.m_bShowSASOutput, 1);
        EXPECT_EQ(tsl.m_bShowSASLog, 0);
        EXPECT_EQ(tsl.m_bMMDataset + tsl.m_bNumberRows, 0u);
        EXPECT_EQ(tsl.m_bMaxRowsGiven, 1u);
        EXPECT_EQ(tsl.m_nMaxRows, 9);
        EXPECT_EQ(tsl.m_bApplyDateTimeFormat + tsl.m_bApplyCharFormat + tsl.m_bApplyNonDTNumFormat, 0u);
    }
    EXPECT_EQ(g_prefGiven.bMaxRowsGiven, 1u);
    EXPECT_EQ(g_prefGiven.nMaxRows, 4);
    EXPECT_EQ(g_prefGiven.bShowSASOutput + g_prefGiven.bShowSASLog, 0);
}

// An option a call does not give takes the stored preference when the record has one, else the
// table's reset; an option given wins over the preference.
TEST_F(ParseOptions, StoredPreferencesAreTheDefaults)
{
    struct Case {
        const char *pszName;
        unsigned bHave;   // the preference record holds values (read or stored)
        const char *call; // the import's options
        unsigned mmDataset, numberRows, maxRowsGiven;
        int maxRows;
        unsigned dateTime;
    } cases[] = {
        {"nothing stored: the resets", 0, "{}", 1, 1, 0, 0, 1},
        {"stored values when not given", 1, "{}", 0, 0, 1, 7, 0},
        {"given values win", 1, "{MMDataset -> True, NumberRows -> True, MaxRows -> 2, ApplyFormatToType -> {\"All\"}}",
         1, 1, 1, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        tsl.m_bHavePrefImportAsMMDataset = tsl.m_bHavePrefNumberRowsInMMDataset = c.bHave;
        tsl.m_bHavePrefMaxRowsDisplayedInMMDataset = tsl.m_bHaveFormatPrefs = c.bHave;
        tsl.m_prefImportAsMMDataset = tsl.m_prefNumberRowsInMMDataset = 0;
        tsl.m_prefMaxRowsDisplayedInMMDataset = 7;
        tsl.m_prefApplySASDateTimeFormat = 0;
        tsl.m_prefApplySASCharFormat = tsl.m_prefApplySASNonDTNumFormat = 1;
        ASSERT_TRUE(sendCall(c.call));
        EXPECT_EQ(parseImportOptions(), 1);
        endCall();
        EXPECT_EQ(tsl.m_bMMDataset, c.mmDataset);
        EXPECT_EQ(tsl.m_bNumberRows, c.numberRows);
        EXPECT_EQ(tsl.m_bMaxRowsGiven, c.maxRowsGiven);
        EXPECT_EQ(tsl.m_nMaxRows, c.maxRows);
        EXPECT_EQ(tsl.m_bApplyDateTimeFormat, c.dateTime);
        EXPECT_EQ(tsl.m_bApplyCharFormat, 1u);

        tsl.m_bHavePrefSASResults = c.bHave;
        tsl.m_prefShowSASOutput = 0;
        tsl.m_prefShowSASLog = 1;
        ASSERT_TRUE(sendCall("{}"));
        EXPECT_EQ(parseSubmitOptions(), 1);
        endCall();
        EXPECT_EQ(tsl.m_bShowSASOutput, c.bHave ? 0 : 1);
        EXPECT_EQ(tsl.m_bShowSASLog, 1);
        ASSERT_TRUE(sendCall("{SASResults -> {\"SASOutput\"}}"));
        EXPECT_EQ(parseSubmitOptions(), 1);
        endCall();
        EXPECT_EQ(tsl.m_bShowSASOutput, 1);
        EXPECT_EQ(tsl.m_bShowSASLog, 0);
    }
    tsl.m_bHavePrefImportAsMMDataset = tsl.m_bHavePrefNumberRowsInMMDataset = 0;
    tsl.m_bHavePrefMaxRowsDisplayedInMMDataset = tsl.m_bHaveFormatPrefs = tsl.m_bHavePrefSASResults = 0;
}

// A reset puts each kind of option back to its descriptor's value: the given flag cleared, a
// number to its reset, a text, pair, selection or list to empty; a kept value stays.
TEST_F(ParseOptions, ResetsComeFromTheDescriptors)
{
    static unsigned given[7], bValue;
    static int nValue, pair[2];
    static char szText[8], szKept[8];
    static unsigned sel[kSASResultsSelCount];
    const OptionDescriptor table[] = {
        {"B", OPT_BOOL, 0, &given[0], &bValue, g_booleanEnum, 3, nullptr, 1},
        {"I", OPT_INTEGER, 0, &given[1], &nValue, nullptr, 0, nullptr, -7},
        {"P", OPT_INTEGER_PAIR, 0, &given[2], pair, nullptr, 0, nullptr},
        {"S", OPT_STRING, (int)sizeof szText, &given[3], szText, nullptr, 0, nullptr},
        {"K", OPT_STRING, (int)sizeof szKept, &given[4], szKept, nullptr, 0, nullptr, 0, 1},
        {"E", OPT_SHORT_ENUM_LIST, 0, &given[5], sel, g_sasResultsEnum, kSASResultsSelCount, nullptr},
        {"F", OPT_FORMAT_LIBS, 0, &given[6], nullptr, nullptr, 0, nullptr},
    };
    for (unsigned &g : given)
        g = 1;
    bValue = 0;
    nValue = 3;
    pair[0] = pair[1] = 9;
    snprintf(szText, sizeof szText, "%s", "text");
    snprintf(szKept, sizeof szKept, "%s", "kept");
    for (unsigned &v : sel)
        v = 1;
    tsl.m_nFormatLibs = 2;
    resetOptions(table, (int)(sizeof table / sizeof table[0]));
    for (unsigned g : given)
        EXPECT_EQ(g, 0u);
    EXPECT_EQ(bValue, 1u);
    EXPECT_EQ(nValue, -7);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
    EXPECT_STREQ(szText, "");
    EXPECT_STREQ(szKept, "kept");
    for (unsigned v : sel)
        EXPECT_EQ(v, 0u);
    EXPECT_EQ(tsl.m_nFormatLibs, 0);
}

// Every option set's reset, through its function: what a call gave does not reach the next call.
TEST_F(ParseOptions, OptionSetsResetWhatTheLastCallGave)
{
    ASSERT_TRUE(sendCall("{MMDataset -> False, NumberRows -> False, MaxRows -> 5, Protected -> True, Path -> \"p\"}"));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_bMMDataset, 0u);
    EXPECT_EQ(tsl.m_nMaxRows, 5);
    ASSERT_TRUE(sendCall("{}"));
    EXPECT_EQ(parseImportOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_bMMDataset, 1u);
    EXPECT_EQ(tsl.m_bNumberRows, 1u);
    EXPECT_EQ(tsl.m_nMaxRows, 0);
    EXPECT_EQ(tsl.m_bProtected, 0u);
    EXPECT_EQ(tsl.m_bPathGiven, 0u);
    EXPECT_STREQ(tsl.m_szPath, "");
    EXPECT_EQ(tsl.m_bApplyDateTimeFormat, 1u);

    ASSERT_TRUE(sendCall("{SASResults -> {\"None\"}, SASLogSize -> {1, 2}}"));
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_bShowSASOutput, 0);
    ASSERT_TRUE(sendCall("{}"));
    EXPECT_EQ(parseSubmitOptions(), 1);
    endCall();
    EXPECT_EQ(tsl.m_bShowSASOutput, 1);
    EXPECT_EQ(tsl.m_bShowSASLog, 1);
    EXPECT_EQ(tsl.m_bSASLogSizeGiven, 0u);
    EXPECT_EQ(tsl.m_sasLogSize[1], 0);
}
