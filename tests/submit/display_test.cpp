// tests/submit/display_test.cpp -- the output-and-log display: the three clean-up passes on tables
// of texts, and the answer showOutputAndLog writes from print-to files made by the test (items,
// sizes, the empty listing, the error message, and every unreadable-file path).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/LinkContext.h"
#include "resultFilesFixture.h"
#include "files/files.h"
#include "linktext.h"
#include "submit/submit.h"
#include "wstp.h"

namespace {

using Pass = void (*)(char *);

struct PassCase {
    const char *pszName;
    std::string in;
    std::string out;
};

// Runs the pass on a heap copy of each case (so that an overrun shows under a checker) and
// compares the text up to its terminator.
void checkPass(Pass pass, const std::vector<PassCase> &cases)
{
    for (const PassCase &c : cases) {
        std::vector<char> buf(c.in.begin(), c.in.end());
        buf.push_back('\0');
        pass(buf.data());
        EXPECT_EQ(std::string(buf.data()), c.out) << c.pszName;
    }
}

TEST(DisplayPasses, AlignSASSystemTitles)
{
    checkPass(alignSASSystemTitles,
              {
                  {"leading blanks go", "    The SAS System    1\r\n", "The SAS System    1\r\n"},
                  {"form feed and text in front go", "\fxx The SAS System\r\nnext\r\n", "The SAS System\r\nnext\r\n"},
                  {"only the first occurrence counts", "a The SAS System b The SAS System\r\n",
                   "The SAS System b The SAS System\r\n"},
                  {"every titled line, the rest moved up",
                   "  The SAS System 1\r\nbody\r\n   The SAS System 2\r\ntail",
                   "The SAS System 1\r\nbody\r\nThe SAS System 2\r\ntail"},
                  {"a bare CR belongs to the line", "ab\rThe SAS System\r\n", "The SAS System\r\n"},
                  {"last line without CR LF stays", "x\r\n  The SAS System", "x\r\n  The SAS System"},
                  {"a title split by a line end is none", "  The SAS\r\nSystem\r\n", "  The SAS\r\nSystem\r\n"},
                  {"case matters", "  the sas system\r\n", "  the sas system\r\n"},
                  {"empty", "", ""},
              });
    alignSASSystemTitles(nullptr);
}

// The character a byte stands for in the session's encoding, WINDOWS-1252, as the system's own
// code page tables give it; 0 for a byte that stands for none (or only for a C1 control).
wchar_t windows1252Character(unsigned char c)
{
    wchar_t wc = 0;
    char b = (char)c;
    if (MultiByteToWideChar(1252, MB_ERR_INVALID_CHARS, &b, 1, &wc, 1) != 1)
        return 0;
    return wc >= 0x80 && wc < 0xA0 ? 0 : wc;
}

// The mapping rule for one byte of a line, written out as the display's contract states it.
char expectedListingByte(unsigned char c)
{
    static const char kPunctuation[] = "!\"#$%&'()*+,-./:;<=>?@[]^_{|}";
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ')
        return (char)c;
    if (c != 0 && strchr(kPunctuation, c) != nullptr)
        return (char)c;
    if (c == '\\')
        return '/';
    if (c == 0x83)
        return '-';
    if (c >= 0x80 && windows1252Character(c) != 0)
        return (char)c; // a character of the session's encoding stays for the answer to carry
    return '|';
}

TEST(DisplayPasses, SanitizeListingText)
{
    checkPass(sanitizeListingText,
              {
                  {"backslash becomes slash", "C:\\temp\\x.sas\r\n", "C:/temp/x.sas\r\n"},
                  {"tilde becomes bar", "a~b\r\n", "a|b\r\n"},
                  {"0x83 becomes hyphen", "\x83\x83\x83\r\n", "---\r\n"},
                  {"tab becomes bar", "a\tb\r\n", "a|b\r\n"},
                  {"form feed at a line start becomes blank", "\fpage 1\r\n\fpage 2\r\n", " page 1\r\n page 2\r\n"},
                  {"form feed inside a line becomes bar", "x\f\r\n", "x|\r\n"},
                  {"bare LF and CR inside a line become bars", "a\nb\rc\r\n", "a|b|c\r\n"},
                  {"text after the last CR LF is left alone", "ok~\r\n\\~\t\f", "ok|\r\n\\~\t\f"},
                  {"no CR LF at all: untouched", "a\\b~", "a\\b~"},
                  {"empty lines stay", "\r\n\r\n", "\r\n\r\n"},
              });

    // Every byte from 1 to 255, once in the middle of a line and once at its start.
    std::string in, out;
    for (int c = 1; c < 256; c++) {
        in += 'x';
        in += (char)c;
        in += "\r\n";
        out += 'x';
        out += expectedListingByte((unsigned char)c);
        out += "\r\n";
    }
    for (int c = 1; c < 256; c++) {
        if (c == '\r' || c == '\n')
            continue; // a line end of its own here
        in += (char)c;
        in += "y\r\n";
        out += c == '\f' ? ' ' : expectedListingByte((unsigned char)c);
        out += "y\r\n";
    }
    checkPass(sanitizeListingText, {{"every byte", in, out}});
    sanitizeListingText(nullptr);
}

// The frame the SAS side writes around a submitted program, in three parts.
const std::string kLogHead = "NOTE: the SAS side's banner\r\n"
                             "    1  data _null_; put \"+a+a+a+a+a+a+a+a+\"; run;\r\n"
                             "+a+a+a+a+a+a+a+a+\r\n"
                             "NOTE: DATA statement used (Total process time):\r\n"
                             "      real time           0.00 seconds\r\n"
                             "      cpu time            0.00 seconds\r\n";
const std::string kLogUser = "    2  data a; x = 1; run;\r\n"
                             "NOTE: The data set WORK.A has 1 observations and 1 variables.\r\n"
                             "    3  proc print data=a; run;\r\n"
                             "NOTE: There were 1 observations read from the data set WORK.A.\r\n"
                             "    4  %put done;\r\n"
                             "done\r\n";
const std::string kLogTail = "    5  data _null_;\r\n"
                             "    6  put \"+z+z+z+z+z+z+z+z+\"; run;\r\n"
                             "+z+z+z+z+z+z+z+z+\r\n"
                             "NOTE: DATA statement used (Total process time):\r\n"
                             "      real time           0.00 seconds\r\n"
                             "      cpu time            0.00 seconds\r\n"
                             "\r\n";

TEST(DisplayPasses, TrimLogToUserProgram)
{
    const std::string whole = kLogHead + kLogUser + kLogTail;
    std::string noEndPut = whole;
    noEndPut.replace(noEndPut.find("put \"+z"), 4, "PUT ");
    std::string noStepLine = whole;
    noStepLine.replace(noStepLine.find("data _null_;\r\n    6"), 11, "data  null ");
    std::string oneStartMarker = whole;
    oneStartMarker.replace(oneStartMarker.find("\r\n+a+a") + 2, 17, "+b+b+b+b+b+b+b+b+");
    std::string noStartMarker = oneStartMarker;
    noStartMarker.replace(noStartMarker.find("+a+a"), 17, "+b+b+b+b+b+b+b+b+");
    const std::string emptyStepLine = kLogHead + kLogUser + "\r\n    6  put \"+z+z+z+z+z+z+z+z+\"; run;\r\n";
    const std::string putFirst = "    6  put \"+z+z+z+z+z+z+z+z+\"; run;\r\n" + kLogHead + kLogUser;
    const std::string stepFirst = "    5  data _null_;\r\n    6  put \"+z+z+z+z+z+z+z+z+\"; run;\r\n" + kLogHead;
    const std::string fewLineEnds = "x\r\n    1  data _null_; put \"+a+a+a+a+a+a+a+a+\"; run;\r\n+a+a+a+a+a+a+a+a+\r\n"
                                    "NOTE: one\r\n    5  data _null_;\r\n    6  put \"+z+z+z+z+z+z+z+z+\"; run;\r\n";
    const std::string noFinalLineEnd = whole + "NOTE: a last line without its line end";
    std::string formFeeds = kLogHead + "\f" + kLogUser + kLogTail;

    checkPass(trimLogToUserProgram,
              {
                  {"the user's program is kept exactly", whole, kLogUser},
                  {"no end marker put: untouched", noEndPut, noEndPut},
                  {"no data _null_ line before it: untouched", noStepLine, noStepLine},
                  {"an empty line before it: untouched", emptyStepLine, emptyStepLine},
                  {"the put on the first line: untouched", putFirst, putFirst},
                  {"the step on the first line: untouched", stepFirst, stepFirst},
                  {"one start marker only: untouched", oneStartMarker, oneStartMarker},
                  {"no start marker: untouched", noStartMarker, noStartMarker},
                  {"fewer than four line ends after it: untouched", fewLineEnds, fewLineEnds},
                  {"an empty user part: untouched", kLogHead + kLogTail, kLogHead + kLogTail},
                  {"not ending with CR LF: untouched", noFinalLineEnd, noFinalLineEnd},
                  {"a form feed at a line start becomes blank", formFeeds, " " + kLogUser},
                  {"empty", "", ""},
              });
    // Form feeds at the starts of whole lines become blanks even when the rest is left alone.
    checkPass(trimLogToUserProgram, {{"form feed before an open last line", "\fA\r\n\fB", " A\r\n\fB"}});
    trimLogToUserProgram(nullptr);
}

// The passes on a log of many megabytes: the same result as on the small one, line for line.
TEST(DisplayPasses, LargeLogIsCleanedWhole)
{
    std::string user;
    const std::string line = "   12  %put \\path\\The SAS System ~;\r\n";
    while (user.size() < 40u * 1024 * 1024)
        user += line;
    std::string log = kLogHead + user + kLogTail;
    std::vector<char> buf(log.begin(), log.end());
    buf.push_back('\0');
    log.clear();
    trimLogToUserProgram(buf.data());
    alignSASSystemTitles(buf.data());
    sanitizeListingText(buf.data());
    const std::string cleanLine = "The SAS System |;\r\n";
    size_t nLines = user.size() / line.size();
    ASSERT_EQ(strlen(buf.data()), nLines * cleanLine.size());
    for (size_t i = 0; i < nLines; i += nLines / 97)
        ASSERT_EQ(std::string(buf.data() + i * cleanLine.size(), cleanLine.size()), cleanLine) << i;
}

// ---- The answer ----

const char kCellOptions[] = "Rule[FontFamily, \"Courier New\"], Rule[TextAlignment, Left], "
                            "Rule[LineSpacing, List[1.25, -8, 2]], Rule[ParagraphSpacing, List[0., -8]]";

std::string pane(const std::string &quotedText, int w, int h)
{
    return "Framed[Pane[TextCell[" + quotedText + ", " + kCellOptions + "], Rule[ImageSize, List[UpTo["
           + std::to_string(w) + "], UpTo[" + std::to_string(h)
           + "]]], Rule[Scrollbars, List[True, True]]], Rule[FrameStyle, Directive[LightGray]]]";
}

const std::string kNothingPrinted = std::string("Framed[TextCell[\"(Nothing was printed to SAS Output.)\", ")
                                    + kCellOptions + "], Rule[FrameStyle, Directive[LightGray]]]";

std::string internalError(const std::string &phrase)
{
    return "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"" + phrase + "\"], $Failed]";
}

class Display : public ResultFilesTest {
protected:
    Display() : ResultFilesTest("display_test") {}
    void SetUp() override
    {
        ResultFilesTest::SetUp();
        tsl.m_bShowSASOutput = 1;
        tsl.m_bShowSASLog = 1;
        tsl.m_bSASOutputSizeGiven = 0;
        tsl.m_bSASLogSizeGiven = 0;
    }
    void TearDown() override
    {
        deletePrinttoFiles(1);
        releaseResultBuffers();
    }
    std::string show(int bErrorFlag, int bReportAll)
    {
        return inCall([&] { showOutputAndLog(bErrorFlag, bReportAll); });
    }
};

TEST_F(Display, ItemsAndSizes)
{
    const std::string log = kLogHead + "    2  %put C:\\x;\r\nC:\\x\r\n" + kLogTail;
    const std::string logCell = "\"    2  %put C:/x;\\r\\nC:/x\\r\\n\"";
    // The title line loses what is in front of the title (its form feed too); another line's
    // form feed becomes a blank.
    const std::string lst = "\f                 The SAS System   1\r\n  a~b\r\n\fnext\r\n";
    const std::string lstCell = "\"The SAS System   1\\r\\n  a|b\\r\\n next\\r\\n\"";

    struct Case {
        const char *pszName;
        const char *pszListing;
        int bOutput, bLog;
        int bErrorFlag, bReportAll;
        unsigned bOutSize, bLogSize;
        std::string expected;
    } cases[] = {
        {"both, listing empty, default sizes", "", 1, 1, 0, 0, 0, 0,
         "Column[List[" + kNothingPrinted + ", " + pane(logCell, 700, 200) + "]]"},
        {"both, listing cleaned", lst.c_str(), 1, 1, 0, 0, 0, 0,
         "Column[List[" + pane(lstCell, 700, 200) + ", " + pane(logCell, 700, 200) + "]]"},
        {"sizes given", lst.c_str(), 1, 1, 0, 0, 1, 1,
         "Column[List[" + pane(lstCell, 300, 40) + ", " + pane(logCell, 900, 500) + "]]"},
        {"log only", lst.c_str(), 0, 1, 0, 0, 0, 0, "Column[List[" + pane(logCell, 700, 200) + "]]"},
        {"output only", "", 1, 0, 0, 0, 0, 0, "Column[List[" + kNothingPrinted + "]]"},
        {"report all overrides both off", "", 0, 0, 0, 1, 0, 1,
         "Column[List[" + kNothingPrinted + ", " + pane(logCell, 900, 500) + "]]"},
        {"error flag puts the message first", "", 0, 1, 1, 0, 0, 0,
         "CompoundExpression[Message[MessageName[Tessel, \"ERRORKeywordFoundInLog\"]], Column[List["
             + pane(logCell, 700, 200) + "]]]"},
    };
    for (const Case &c : cases) {
        writeWholeTestFile(tsl.m_szPrinttoLstPath, c.pszListing);
        writeWholeTestFile(tsl.m_szPrinttoLogPath, log);
        tsl.m_bShowSASOutput = c.bOutput;
        tsl.m_bShowSASLog = c.bLog;
        tsl.m_bSASOutputSizeGiven = c.bOutSize;
        tsl.m_sasOutputSize[0] = 300;
        tsl.m_sasOutputSize[1] = 40;
        tsl.m_bSASLogSizeGiven = c.bLogSize;
        tsl.m_sasLogSize[0] = 900;
        tsl.m_sasLogSize[1] = 500;
        EXPECT_EQ(show(c.bErrorFlag, c.bReportAll), c.expected) << c.pszName;
    }
}

// The log cell's text exactly as it travels on the link: Column[List[Framed[Pane[TextCell[text, ...
std::string logCellOnTheWire(WSLINK link)
{
    const char *heads[] = {"Column", "List", "Framed", "Pane", "TextCell"};
    for (const char *pszHead : heads) {
        int n = 0;
        if (!WSTestHead(link, pszHead, &n))
            return std::string("<no ") + pszHead + ">";
    }
    const char *s = nullptr;
    if (!WSGetString(link, &s))
        return "<no string>";
    std::string text = s;
    WSReleaseString(link, s);
    return text;
}

// Every byte from 0x80 up reaches the kernel as the WINDOWS-1252 character it stands for, in the
// link's escape for a character (backslash, colon, four hex digits); a byte that stands for none
// is a bar, 0x83 the hyphen, and the ASCII mappings stay. The kernel's reader turns the escapes
// back into the characters.
TEST_F(Display, CarriesTheSessionsCharacters)
{
    std::string user = "    2  %put ", cell = user;
    for (int c = 0x80; c < 0x100; c++) {
        user += (char)c;
        wchar_t wc = windows1252Character((unsigned char)c);
        char szEscape[8];
        snprintf(szEscape, sizeof szEscape, "\\:%04x", (unsigned)wc);
        cell += c == 0x83 ? "-" : wc == 0 ? "|" : szEscape;
    }
    user += " C:\\x~`\t;\r\n";
    cell += " C:/x|||;\r\n";
    writeWholeTestFile(tsl.m_szPrinttoLstPath, "");
    writeWholeTestFile(tsl.m_szPrinttoLogPath, kLogHead + user + kLogTail);
    tsl.m_bShowSASOutput = 0;
    std::string wire;
    {
        LoopbackFixture lb;
        stdlink = lb.link;
        ASSERT_EQ(showOutputAndLog(0, 0), 1);
        WSEndPacket(lb.link);
        wire = logCellOnTheWire(lb.link);
        stdlink = nullptr;
    }
    EXPECT_EQ(wire, cell);

    // The kernel stand-in reads the same text back as the session's bytes.
    std::string back = user;
    for (char &b : back)
        b = (unsigned char)b >= 0x80 ? expectedListingByte((unsigned char)b) : b;
    back.replace(back.find("C:\\x~`\t"), 7, "C:/x|||");
    std::string shown = show(0, 0);
    EXPECT_NE(shown.find(back.substr(0, back.size() - 2)), std::string::npos) << shown;
}

TEST_F(Display, UnreadableFiles)
{
    const std::string log = kLogHead + "    2  %put x;\r\nx\r\n" + kLogTail;
    // Each case starts from both files in place and changes one thing.
    struct Case {
        const char *pszName;
        int nChange; // 0 listing missing, 1 log missing, 2 log empty, 3 listing held open
        std::string expected;
    } cases[] = {
        {"listing missing", 0,
         "CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"lst\", 2], "
             + internalError("unable to open lst file") + "]"},
        {"log missing", 1,
         "CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"log\", 2], "
             + internalError("unable to open log file") + "]"},
        {"log empty", 2, internalError("strlen(tsl.m_logContents)==0")},
        {"listing held open longer than the retries", 3,
         "CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"lst\", 32], "
             + internalError("unable to open lst file") + "]"},
    };
    for (const Case &c : cases) {
        writeWholeTestFile(tsl.m_szPrinttoLstPath, "");
        writeWholeTestFile(tsl.m_szPrinttoLogPath, log);
        HANDLE hHeld = INVALID_HANDLE_VALUE;
        if (c.nChange == 0)
            DeleteFileA(tsl.m_szPrinttoLstPath);
        else if (c.nChange == 1)
            DeleteFileA(tsl.m_szPrinttoLogPath);
        else if (c.nChange == 2)
            writeWholeTestFile(tsl.m_szPrinttoLogPath, "");
        else
            hHeld = CreateFileA(tsl.m_szPrinttoLstPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        g_nFakeSleeps = 0;
        int nResult = -1;
        std::string answer = inCall([&] { nResult = showOutputAndLog(0, 1); });
        if (hHeld != INVALID_HANDLE_VALUE)
            CloseHandle(hHeld);
        EXPECT_EQ(answer, c.expected) << c.pszName;
        EXPECT_EQ(nResult, 0) << c.pszName;
        EXPECT_EQ(g_nFakeSleeps, c.nChange == 3 ? 3 : 0) << c.pszName;
    }
}

// A submit that SAS reports as failed shows the failed run's results after the message when the
// call asked for any, and the display's own internal error when they cannot be read.
TEST(FailedSubmit, ShowsTheFailedRun)
{
    char szTemp[MAX_PATH];
    GetTempPathA(sizeof szTemp, szTemp);
    std::string dir = std::string(szTemp) + "taskChannel_test\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    snprintf(tsl.m_szPrinttoLogPath, sizeof tsl.m_szPrinttoLogPath, "%stessel.printto.log", dir.c_str());
    snprintf(tsl.m_szPrinttoLstPath, sizeof tsl.m_szPrinttoLstPath, "%stessel.printto.lst", dir.c_str());
    const std::string kSYSCC = "Message[MessageName[TSLSubmit, \"SASSystemErrorCodeSYSCC\"], 8]";
    const std::string kCell = ", Rule[FontFamily, \"Courier New\"], Rule[TextAlignment, Left], Rule[LineSpacing, "
                              "List[1.25, -8, 2]], Rule[ParagraphSpacing, List[0., -8]]]";
    const std::string kLogItem = "Framed[Pane[TextCell[\"ERROR: x\\r\\n\"" + kCell
                                 + ", Rule[ImageSize, List[UpTo[700], UpTo[200]]], Rule[Scrollbars, List[True, True]]]"
                                   ", Rule[FrameStyle, Directive[LightGray]]]";
    const std::string kOutputItem = "Framed[TextCell[\"(Nothing was printed to SAS Output.)\"" + kCell
                                    + ", Rule[FrameStyle, Directive[LightGray]]]";
    struct Case {
        const char *pszName;
        int bOutput, bLog, bFiles;
        std::string answer;
    } cases[] = {
        {"log only", 0, 1, 1, "CompoundExpression[" + kSYSCC + ", Column[List[" + kLogItem + "]]]"},
        {"output and log", 1, 1, 1,
         "CompoundExpression[" + kSYSCC + ", Column[List[" + kOutputItem + ", " + kLogItem + "]]]"},
        {"the files are missing", 1, 0, 0,
         "CompoundExpression[" + kSYSCC
             + ", CompoundExpression[Message[MessageName[Tessel, \"unableToOpenFile\"], \"lst\", 2], "
               "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"unable to open lst file\"], "
               "$Failed]]]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        DeleteFileA(tsl.m_szPrinttoLogPath);
        DeleteFileA(tsl.m_szPrinttoLstPath);
        if (c.bFiles) {
            FILE *f = fopen(tsl.m_szPrinttoLogPath, "wb");
            ASSERT_NE(f, nullptr);
            fputs("ERROR: x\r\n", f);
            fclose(f);
            f = fopen(tsl.m_szPrinttoLstPath, "wb");
            ASSERT_NE(f, nullptr);
            fclose(f);
        }
        tsl.m_bShowSASOutput = c.bOutput;
        tsl.m_bShowSASLog = c.bLog;
        LoopbackFixture lb;
        stdlink = lb.link;
        answerSubmitFailure(kTaskRCSubmitSYSCC, 8);
        WSNewPacket(lb.link);
        EXPECT_EQ(readExpressionText(lb.link), c.answer);
        stdlink = nullptr;
    }
    DeleteFileA(tsl.m_szPrinttoLogPath);
    DeleteFileA(tsl.m_szPrinttoLstPath);
}

} // namespace
