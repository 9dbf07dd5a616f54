// submit/display.cpp -- the output and log of the last run as framed, scrollable, monospaced text
// cells: reads the print-to listing and log, cleans them, and writes one Column to the kernel.
//
// The clean-up passes work in place on the read buffers, so a log of many megabytes is neither
// copied nor moved more than once per pass: a pass that shortens the text keeps a write position
// behind its read position.
#include "submit/submit.h"

#include <cstdlib>
#include <cstring>

#include "core/LinkContext.h"
#include "messages/messages.h"
#include "session/session.h"
#include "files/files.h"
#include "wstp.h"

// A pane not sized by SASOutputSize or SASLogSize is at most this large.
constexpr int kDefaultPaneWidth = 700;
constexpr int kDefaultPaneHeight = 200;

static const char kSASSystemTitle[] = "The SAS System";
static const char kStartMarker[] = "+a+a+a+a+a+a+a+a+";
static const char kEndMarkerPut[] = "put \"+z+z+z+z+z+z+z+z+\"";
static const char kEndMarkerStep[] = "data _null_";
static const int kLineEndsAfterStartMarker = 4; // the marker's own line and its step's three NOTE lines

// ---- Text helpers ----

// The first occurrence of the n-byte needle in [p, pEnd), or null.
static const char *findInRange(const char *p, const char *pEnd, const char *pszNeedle, size_t n)
{
    while ((size_t)(pEnd - p) >= n) {
        const char *pHit = static_cast<const char *>(memchr(p, pszNeedle[0], (size_t)(pEnd - p) - n + 1));
        if (pHit == nullptr)
            return nullptr;
        if (memcmp(pHit, pszNeedle, n) == 0)
            return pHit;
        p = pHit + 1;
    }
    return nullptr;
}

// The CR LF that ends the line starting at p, or null when the line has none before pEnd.
static const char *findLineEnd(const char *p, const char *pEnd)
{
    while (p < pEnd) {
        const char *pCR = static_cast<const char *>(memchr(p, '\r', (size_t)(pEnd - p)));
        if (pCR == nullptr || pCR + 1 >= pEnd)
            return nullptr;
        if (pCR[1] == '\n')
            return pCR;
        p = pCR + 1; // a bare CR belongs to the line
    }
    return nullptr;
}

// The start of the line holding position p (just after the CR LF before it, or the text's start).
static char *lineStartOf(char *pszText, char *p)
{
    while (p > pszText) {
        if (p - pszText >= 2 && p[-1] == '\n' && p[-2] == '\r')
            return p;
        p--;
    }
    return pszText;
}

// The end of the text's last CR LF (the position after its LF), or the text itself when it has none.
static char *afterLastLineEnd(char *pszText, size_t n)
{
    for (size_t i = n; i >= 2; i--)
        if (pszText[i - 1] == '\n' && pszText[i - 2] == '\r')
            return pszText + i;
    return pszText;
}

// ---- The clean-up passes ----

void alignSASSystemTitles(char *pszText)
{
    if (pszText == nullptr)
        return;
    size_t n = strlen(pszText);
    const char *pEnd = pszText + n;
    const size_t nTitle = sizeof kSASSystemTitle - 1;
    const char *r = pszText;
    char *w = pszText;
    for (;;) {
        const char *pCRLF = findLineEnd(r, pEnd);
        if (pCRLF == nullptr)
            break;
        const char *pNext = pCRLF + 2;
        const char *pTitle = findInRange(r, pCRLF, kSASSystemTitle, nTitle);
        const char *pKeep = pTitle != nullptr ? pTitle : r;
        size_t nKeep = (size_t)(pNext - pKeep);
        if (w != pKeep)
            memmove(w, pKeep, nKeep);
        w += nKeep;
        r = pNext;
    }
    // A last line without CR LF stays as it is, moved up behind the others.
    size_t nRest = (size_t)(pEnd - r);
    if (w != r)
        memmove(w, r, nRest);
    w[nRest] = '\0';
}

// ---- The session's characters ----

// The characters of WINDOWS-1252 (the session's encoding) for the bytes 0x80 to 0x9F; a byte
// that the encoding leaves undefined keeps its C1 control code point. 0xA0 to 0xFF are the
// characters of the same code points.
static const unsigned short kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static unsigned windows1252CodePoint(unsigned char c)
{
    return c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : c;
}

// What each byte of a listing line becomes in a text cell; CR LF line ends are kept apart.
// Departs from the documented clean-up, which turns every byte from 0x80 up (but 0x83) into a
// bar: a byte that stands for a WINDOWS-1252 character stays, so that accented text in a log or
// listing reads as written; the answer carries it as that character (putCellText). A byte the
// encoding leaves undefined, or that stands for a C1 control, is a bar as control bytes are.
struct ListingByteMap {
    unsigned char to[256];
    ListingByteMap()
    {
        for (int c = 0; c < 256; c++) {
            bool bKeep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' '
                         || (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || c == 0x5B
                         || (c >= 0x5D && c <= 0x5F) || (c >= 0x7B && c <= 0x7D);
            to[c] = bKeep ? (unsigned char)c : (unsigned char)'|';
        }
        for (int c = 0x80; c < 256; c++) {
            unsigned cp = windows1252CodePoint((unsigned char)c);
            to[c] = cp >= 0x80 && cp < 0xA0 ? (unsigned char)'|' : (unsigned char)c;
        }
        to[0x5C] = '/'; // a backslash (a Windows path) shows as a slash
        to[0x83] = '-'; // the listing's line-drawing hyphen
    }
};
static const ListingByteMap kListingByteMap;

void sanitizeListingText(char *pszText)
{
    if (pszText == nullptr)
        return;
    unsigned char *p = reinterpret_cast<unsigned char *>(pszText);
    const unsigned char *pEnd = reinterpret_cast<unsigned char *>(afterLastLineEnd(pszText, strlen(pszText)));
    int bLineStart = 1;
    while (p < pEnd) {
        if (p[0] == '\r' && p + 1 < pEnd && p[1] == '\n') {
            p += 2;
            bLineStart = 1;
            continue;
        }
        if (bLineStart && p[0] == '\f')
            *p = ' ';
        else
            *p = kListingByteMap.to[*p];
        bLineStart = 0;
        p++;
    }
}

void trimLogToUserProgram(char *pszText)
{
    if (pszText == nullptr)
        return;
    size_t n = strlen(pszText);
    char *pEnd = pszText + n;

    // 1. Form feeds at the starts of whole lines become blanks; a text whose last line has no
    //    CR LF is left as it is from there on.
    char *r = pszText;
    for (;;) {
        const char *pCRLF = findLineEnd(r, pEnd);
        if (pCRLF == nullptr)
            break;
        if (r[0] == '\f')
            r[0] = ' ';
        r = const_cast<char *>(pCRLF) + 2;
    }
    if (r != pEnd)
        return;

    // 2. The end of the part to keep: the start of the "data _null_" line right before the first
    //    line that holds the end marker's put (the marker holds no line end, so the first line
    //    holding it is the line of its first occurrence).
    const char *pPut = findInRange(pszText, pEnd, kEndMarkerPut, sizeof kEndMarkerPut - 1);
    if (pPut == nullptr)
        return;
    char *pPutLine = lineStartOf(pszText, const_cast<char *>(pPut));
    if (pPutLine == pszText)
        return; // no line before it
    char *pStepLineEnd = pPutLine - 2;
    char *pStepLine = lineStartOf(pszText, pStepLineEnd);
    if (pStepLine == pszText || pStepLine == pStepLineEnd
        || findInRange(pStepLine, pStepLineEnd, kEndMarkerStep, sizeof kEndMarkerStep - 1) == nullptr)
        return; // the step line is the first line, empty, or not the marker step
    char *pKeepEnd = pStepLine;

    // 3. The start: four line ends after the start marker's second occurrence (the first is in
    //    the echoed source line of its step, the second is the put's output).
    const size_t nMarker = sizeof kStartMarker - 1;
    const char *pFirst = findInRange(pszText, pEnd, kStartMarker, nMarker);
    if (pFirst == nullptr)
        return;
    const char *pSecond = findInRange(pFirst + nMarker, pEnd, kStartMarker, nMarker);
    if (pSecond == nullptr)
        return;
    const char *pKeepStart = pSecond + nMarker;
    for (int i = 0; i < kLineEndsAfterStartMarker; i++) {
        const char *pCRLF = findInRange(pKeepStart, pEnd, "\r\n", 2);
        if (pCRLF == nullptr)
            return;
        pKeepStart = pCRLF + 2;
    }

    // 4. Move the part to the front.
    if (pKeepEnd <= pKeepStart)
        return;
    size_t nKeep = (size_t)(pKeepEnd - pKeepStart);
    memmove(pszText, pKeepStart, nKeep);
    pszText[nKeep] = '\0';
}

// ---- The answer ----

// Puts a cell's text as a string. Its bytes are WINDOWS-1252; a byte from 0x80 up travels as the
// link's escape for a character, a backslash, a colon and four hex digits of the code point
// ("\:00e9"), which the kernel reads as that one character. ASCII bytes are put as they stand, so
// an all-ASCII text goes out byte for byte. The cleaned text holds no backslash of its own before
// its last line end (they became slashes), so no escape can be read into it there. When the
// memory for the escaped copy cannot be had, the bytes from 0x80 up show as bars instead.
static void putCellText(char *pszText)
{
    size_t nHigh = 0, n = 0;
    for (; pszText[n] != '\0'; n++)
        nHigh += (unsigned char)pszText[n] >= 0x80;
    if (nHigh == 0) {
        WSPutString(stdlink, pszText);
        return;
    }
    const size_t kEscapeLen = 6; // "\:xxxx"
    char *pszEscaped = static_cast<char *>(malloc(n + nHigh * (kEscapeLen - 1) + 1));
    if (pszEscaped == nullptr) {
        for (size_t i = 0; i < n; i++)
            if ((unsigned char)pszText[i] >= 0x80)
                pszText[i] = '|';
        WSPutString(stdlink, pszText);
        return;
    }
    char *w = pszEscaped;
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)pszText[i];
        if (c < 0x80) {
            *w++ = (char)c;
            continue;
        }
        static const char kHex[] = "0123456789abcdef";
        unsigned cp = windows1252CodePoint(c);
        w[0] = '\\';
        w[1] = ':';
        for (int k = 0; k < 4; k++)
            w[2 + k] = kHex[(cp >> (12 - 4 * k)) & 0xF];
        w += kEscapeLen;
    }
    *w = '\0';
    WSPutString(stdlink, pszEscaped);
    free(pszEscaped);
}

void putTextCellOptions(void)
{
    WSPutFunction(stdlink, "Rule", 2);
    WSPutSymbol(stdlink, "FontFamily");
    WSPutString(stdlink, "Courier New");
    WSPutFunction(stdlink, "Rule", 2);
    WSPutSymbol(stdlink, "TextAlignment");
    WSPutSymbol(stdlink, "Left");
    WSPutFunction(stdlink, "Rule", 2);
    WSPutSymbol(stdlink, "LineSpacing");
    WSPutFunction(stdlink, "List", 3);
    WSPutReal(stdlink, 1.25);
    WSPutInteger(stdlink, -8);
    WSPutInteger(stdlink, 2);
    WSPutFunction(stdlink, "Rule", 2);
    WSPutSymbol(stdlink, "ParagraphSpacing");
    WSPutFunction(stdlink, "List", 2);
    WSPutReal(stdlink, 0.0);
    WSPutInteger(stdlink, -8);
}

static void putFrameStyle(void)
{
    WSPutFunction(stdlink, "Rule", 2);
    WSPutSymbol(stdlink, "FrameStyle");
    WSPutFunction(stdlink, "Directive", 1);
    WSPutSymbol(stdlink, "LightGray");
}

// Framed[TextCell[text, options], FrameStyle -> Directive[LightGray]]
static void putFramedCell(const char *pszText)
{
    WSPutFunction(stdlink, "Framed", 2);
    WSPutFunction(stdlink, "TextCell", 5);
    WSPutString(stdlink, pszText);
    putTextCellOptions();
    putFrameStyle();
}

// Framed[Pane[TextCell[text, options], ImageSize -> {UpTo[w], UpTo[h]}, Scrollbars -> {True, True}],
//        FrameStyle -> Directive[LightGray]]
static void putFramedPane(char *pszText, unsigned bSizeGiven, const int size[2])
{
    int w = bSizeGiven ? size[0] : kDefaultPaneWidth;
    int h = bSizeGiven ? size[1] : kDefaultPaneHeight;
    WSPutFunction(stdlink, "Framed", 2);
    WSPutFunction(stdlink, "Pane", 3);
    WSPutFunction(stdlink, "TextCell", 5);
    putCellText(pszText);
    putTextCellOptions();
    WSPutFunction(stdlink, "Rule", 2);
    WSPutSymbol(stdlink, "ImageSize");
    WSPutFunction(stdlink, "List", 2);
    WSPutFunction(stdlink, "UpTo", 1);
    WSPutInteger(stdlink, w);
    WSPutFunction(stdlink, "UpTo", 1);
    WSPutInteger(stdlink, h);
    WSPutFunction(stdlink, "Rule", 2);
    WSPutSymbol(stdlink, "Scrollbars");
    WSPutFunction(stdlink, "List", 2);
    WSPutSymbol(stdlink, "True");
    WSPutSymbol(stdlink, "True");
    putFrameStyle();
}

// The whole answer Tessel::internalError[phrase], $Failed, ended.
static void answerDisplayFailure(const char *pszPhrase)
{
    abandonIncoming();
    putMessage(eFunctionID_default, eMessageCode_internalError, pszPhrase, nullptr, nullptr);
    putStatus(kStatusFailed);
    if (stdlink != nullptr)
        WSEndPacket(stdlink);
}

// Reads and cleans both texts. 1 ready; 0 answered. *pbListingEmpty: nothing was printed.
static int readAndCleanResults(int *pbListingEmpty)
{
    if (!readLstFile(tsl.m_szPrinttoLstPath)) {
        answerDisplayFailure("unable to open lst file");
        return 0;
    }
    *pbListingEmpty = tsl.m_lstContents == nullptr || tsl.m_lstContents[0] == '\0';
    if (!*pbListingEmpty) {
        alignSASSystemTitles(tsl.m_lstContents);
        sanitizeListingText(tsl.m_lstContents);
    }
    if (!readLogFile(tsl.m_szPrinttoLogPath)) {
        answerDisplayFailure("unable to open log file");
        return 0;
    }
    if (tsl.m_logContents == nullptr) {
        answerDisplayFailure("tsl.m_logContents == NULL");
        return 0;
    }
    if (tsl.m_logContents[0] == '\0') {
        answerDisplayFailure("strlen(tsl.m_logContents)==0");
        return 0;
    }
    trimLogToUserProgram(tsl.m_logContents);
    alignSASSystemTitles(tsl.m_logContents);
    sanitizeListingText(tsl.m_logContents);
    return 1;
}

int showOutputAndLog(int bErrorFlag, int bReportAll)
{
    if (stdlink == nullptr)
        return 0;
    // Reading the two files is part of the operation of the run that wrote them: no other link
    // program's task replaces them half way (the operation nests in a submit's, which holds it
    // already; tslReportLastRun waits for it, and may cancel that wait).
    if (!beginOperation("tslReportLastRun", kStatusCancelled))
        return 0;
    int bListingEmpty = 1;
    int bReady = readAndCleanResults(&bListingEmpty);
    endOperation();
    if (!bReady)
        return 0;

    if (bErrorFlag)
        putMessage(eFunctionID_default, eMessageCode_ERRORKeywordFoundInLog, nullptr, nullptr, nullptr);
    int bOutput = bReportAll || tsl.m_bShowSASOutput;
    int bLog = bReportAll || tsl.m_bShowSASLog;
    int nItems = bOutput + bLog;
    // Every caller asks for at least one item: tslSubmit answers a bare status when both are off.
    if (nItems == 0)
        return 1;
    WSPutFunction(stdlink, "Column", 1);
    WSPutFunction(stdlink, "List", nItems);
    if (bOutput) {
        if (bListingEmpty)
            putFramedCell("(Nothing was printed to SAS Output.)");
        else
            putFramedPane(tsl.m_lstContents, tsl.m_bSASOutputSizeGiven, tsl.m_sasOutputSize);
    }
    if (bLog)
        putFramedPane(tsl.m_logContents, tsl.m_bSASLogSizeGiven, tsl.m_sasLogSize);
    return 1;
}
