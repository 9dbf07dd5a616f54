// options/parseOptions.cpp -- reads the rules of an argument list into the fields an option table names.
//
// Every failure follows one order: clear the link error, discard the rest of the incoming packet,
// then open the answer with the message. Discarding before writing matters: the answer must not
// depend on how much of the call was still unread, and the next call on the link must start clean.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"
#include "options/options.h"
#include "options/upperCase.h"
#include "wstp.h"

const char *const g_booleanEnum[3] = {"True|False", "TRUE", "FALSE"};
const char *const g_applyFormatToTypeEnum[kApplyFormatToTypeSelCount] = {
    "{\"All\", \"None\", \"Numeric\", \"DateTime\", \"NumberOtherThanDateTime\", \"Character\"}",
    "ALL", "NONE", "NUMERIC", "DATETIME", "NUMBEROTHERTHANDATETIME", "CHARACTER"};
const char *const g_sasResultsEnum[kSASResultsSelCount] = {
    "{\"All\", \"None\", \"SASOutput\", \"SASLog\"}", "ALL", "NONE", "SASOUTPUT", "SASLOG"};
const char *const g_memTypeEnum[kMemTypeSelCount] = {
    "{All, ACCESS, CATALOG, DATA, FDB, ITEMSTOR, MDDB, PROGRAM, VIEW}",
    "ALL", "ACCESS", "CATALOG", "DATA", "FDB", "ITEMSTOR", "MDDB", "PROGRAM", "VIEW"};

// The failure exits: abandon the call, open the answer, return 0.
static int failMessage(int code, const char *s1 = nullptr, const char *s2 = nullptr,
                       const char *s3 = nullptr)
{
    abandonIncoming();
    putMessage(eFunctionID_default, code, s1, s2, s3);
    return 0;
}

static int failInternal(const char *pszAlert, const char *pszPhrase)
{
    if (pszAlert != nullptr)
        alertError(pszAlert);
    return failMessage(eMessageCode_internalError, pszPhrase);
}

// Reads a string or, failing that, a symbol: the kernel sends option names such as Path as
// symbols and quoted keywords as strings. *pbSymbol tells which release the text needs.
static int getStringOrSymbol(const char **ps, int *pbSymbol)
{
    *ps = nullptr;
    *pbSymbol = 0;
    switch (WSGetType(stdlink)) {
    case WSTKSTR:
        return WSGetString(stdlink, ps);
    case WSTKSYM:
        *pbSymbol = 1;
        return WSGetSymbol(stdlink, ps);
    default:
        return 0;
    }
}

static void releaseText(const char *s, int bSymbol)
{
    if (s == nullptr)
        return;
    if (bSymbol)
        WSReleaseSymbol(stdlink, s);
    else
        WSReleaseString(stdlink, s);
}

const char *messageExcerpt(const char *s, int bUpper, char (&buf)[kMessageExcerptSize])
{
    size_t n = strlen(s);
    if (n <= static_cast<size_t>(kMessageExcerptMax))
        snprintf(buf, sizeof buf, "%s", s);
    else
        snprintf(buf, sizeof buf, "%.*s...", kMessageExcerptMax, s); // 64 + 3 + NUL: fits
    if (bUpper)
        makeUpperCase(buf);
    return buf;
}

// Copies s (shorter than kKeywordBufferSize) into buf and upper-cases it.
static void copyUpper(char (&buf)[kKeywordBufferSize], const char *s)
{
    snprintf(buf, sizeof buf, "%s", s);
    makeUpperCase(buf);
}

// The entry 1..nEnum-1 equal to the upper-cased text, 0 when none is.
static int findInEnum(const OptionDescriptor &d, const char *pszUpper)
{
    for (int k = 1; k < d.nEnum; k++)
        if (strcmp(d.pszEnum[k], pszUpper) == 0)
            return k;
    return 0;
}

static void setGiven(const OptionDescriptor &d)
{
    if (d.pbGiven != nullptr)
        *d.pbGiven = 1;
}

// The excerpt of a value of n bytes (read with its length, so not necessarily terminated), each
// zero byte shown as \.00 (how the kernel writes character code 0 in a string), so that a message
// shows the value and not only the part before its first zero byte.
static const char *byteExcerpt(const char *s, size_t n, char (&buf)[kMessageExcerptSize])
{
    char szShown[kMessageExcerptMax + 8]; // enough to be cut by messageExcerpt
    size_t k = 0;
    for (size_t i = 0; i < n && k + 4 < sizeof szShown; i++) {
        if (s[i] == '\0') {
            memcpy(szShown + k, "\\.00", 4);
            k += 4;
        } else {
            szShown[k++] = s[i];
        }
    }
    szShown[k] = '\0';
    return messageExcerpt(szShown, 0, buf);
}

static int readStringValue(const OptionDescriptor &d, const char *kw)
{
    // Read with its length: a zero byte inside the value would otherwise end it there unseen, and
    // a Code or LibDotMember cut short would run as if the user had written only its first part.
    const unsigned char *pBytes = nullptr;
    int nBytes = 0;
    if (!WSGetByteString(stdlink, &pBytes, &nBytes, 0))
        return failMessage(eMessageCode_unableToParseOptionValueMustBeDQString, kw);
    const char *s = reinterpret_cast<const char *>(pBytes);
    size_t n = nBytes > 0 ? static_cast<size_t>(nBytes) : 0;
    if (n == 0) {
        WSReleaseByteString(stdlink, pBytes, nBytes);
        return failMessage(eMessageCode_optionValueIsEmptyStr, kw);
    }
    if (memchr(s, '\0', n) != nullptr) {
        // No value of any string option holds a zero byte (a path, a name, SAS code): the value is
        // refused as one the option does not take, the message that names the value and the
        // option, rather than as a string that is no string or one too long.
        char szExcerpt[kMessageExcerptSize];
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_optionValueIsNotRecognized, byteExcerpt(s, n, szExcerpt), kw,
                   nullptr);
        WSReleaseByteString(stdlink, pBytes, nBytes);
        return 0;
    }
    if (d.nMaxLen > 0) {
        if (n + 1 > static_cast<size_t>(d.nMaxLen)) {
            char szExcerpt[kMessageExcerptSize];
            abandonIncoming();
            putMessageOptionTooLong(byteExcerpt(s, n, szExcerpt), d.nMaxLen, kw);
            WSReleaseByteString(stdlink, pBytes, nBytes);
            return 0;
        }
        memcpy(d.pValue, s, n); // fits with its terminator: n + 1 <= nMaxLen, the buffer's size
        static_cast<char *>(d.pValue)[n] = '\0';
    } else {
        char **ppBuf = static_cast<char **>(d.pValue);
        if (*ppBuf == nullptr || *d.pnAlloc < 0 || static_cast<size_t>(*d.pnAlloc) < n + 1) {
            free(*ppBuf);
            *ppBuf = nullptr;
            *d.pnAlloc = 0;
            if (n + 2 > 0x7FFFFFFF || (*ppBuf = static_cast<char *>(malloc(n + 2))) == nullptr) {
                WSReleaseByteString(stdlink, pBytes, nBytes);
                alertError("parseOptions: unable to allocate memory for Code string.");
                return failMessage(eMessageCode_outOfMem);
            }
            *d.pnAlloc = static_cast<int>(n + 2);
        }
        memcpy(*ppBuf, s, n); // fits with its terminator: n + 1 <= *pnAlloc
        (*ppBuf)[n] = '\0';
    }
    WSReleaseByteString(stdlink, pBytes, nBytes);
    setGiven(d);
    return 1;
}

static int readBoolValue(const OptionDescriptor &d, const char *kw)
{
    const char *s = nullptr;
    if (!WSGetSymbol(stdlink, &s))
        return failMessage(eMessageCode_optionValueMustBeFromEnum, kw, d.pszEnum[0]);
    size_t n = strlen(s);
    if (n == 0 || n >= kKeywordBufferSize) {
        WSReleaseSymbol(stdlink, s);
        return failMessage(eMessageCode_optionValueMustBeFromEnum, kw, d.pszEnum[0]);
    }
    char szUpper[kKeywordBufferSize];
    copyUpper(szUpper, s);
    WSReleaseSymbol(stdlink, s);
    int k = findInEnum(d, szUpper);
    if (k == 0) {
        char szExcerpt[kMessageExcerptSize];
        return failMessage(eMessageCode_optionValueNotRecognizedMustBeFromEnum, messageExcerpt(szUpper, 0, szExcerpt),
                           kw, d.pszEnum[0]);
    }
    *static_cast<unsigned *>(d.pValue) = (k == 1) ? 1u : 0u;
    setGiven(d);
    return 1;
}

static int readIntegerValue(const OptionDescriptor &d, const char *kw)
{
    long n = 0;
    if (!WSGetLongInteger(stdlink, &n))
        return failMessage(eMessageCode_optionValueMustBePosNum, kw);
    *static_cast<int *>(d.pValue) = static_cast<int>(n);
    setGiven(d);
    return 1;
}

static int readIntegerPairValue(const OptionDescriptor &d, const char *kw)
{
    int n = 0;
    if (!WSTestHead(stdlink, "List", &n)) {
        alertError("parseOptions:numberpairlist: failed to detect list");
        return failMessage(eMessageCode_optionValueMustBeAList, kw);
    }
    if (n != 2)
        return failMessage(eMessageCode_listMustContain2Integers, kw);
    int pair[2] = {0, 0};
    if (!WSGetInteger(stdlink, &pair[0]) || !WSGetInteger(stdlink, &pair[1])) {
        alertError("parseOptions:numberpairlist: WSGetInteger for pair of numbers failed");
        return failMessage(eMessageCode_listMustContain2Integers, kw);
    }
    int *pValue = static_cast<int *>(d.pValue);
    pValue[0] = pair[0];
    pValue[1] = pair[1];
    setGiven(d);
    return 1;
}

// Checks one FormatLibs element: a string of 1 to 321 characters with a "." in it. Returns the
// message code of a refusal, 0 when the element is accepted.
static int formatLibElementFault(const char *s)
{
    size_t len = strlen(s);
    if (len == 0)
        return eMessageCode_elementOfListMustBeANonEmptyDQString;
    if (len > kFormatLibTextSize - 1)
        return eMessageCode_stringElementOfListIsTooLong;
    if (strchr(s, '.') == nullptr)
        return eMessageCode_stringElementOfListIsIllFormed;
    return 0;
}

static int readFormatLibsValue(const OptionDescriptor &d, const char *kw)
{
    int n = 0;
    if (!WSTestHead(stdlink, "List", &n)) {
        alertError("parseOptions: failed to detect list for formatliblist");
        return failMessage(eMessageCode_optionValueMustBeAList, kw);
    }
    if (n <= 0) {
        tsl.m_nFormatLibs = 0; // {}: no libraries, and the option counts as not given
        return 1;
    }
    // The entries are overwritten from the start: until the list is complete none of them is valid.
    tsl.m_nFormatLibs = 0;

    // Every element is checked before storage is made for the list: an entry takes 644 bytes
    // whatever its text, so a count taken on trust would let a few bytes of empty strings hold
    // gigabytes for the rest of the session. The elements are read twice, through a mark.
    WSMARK mark = WSCreateMark(stdlink);
    if (mark == nullptr)
        return failInternal("parseOptions: WSCreateMark failed for formatliblist",
                            "unable to create mark for formatliblist in stdlink stream");
    for (int i = 0; i < n; i++) {
        const char *s = nullptr;
        if (!WSGetString(stdlink, &s)) {
            WSDestroyMark(stdlink, mark);
            return failMessage(eMessageCode_elementOfListMustBeANonEmptyDQString, kw);
        }
        int code = formatLibElementFault(s);
        if (code != 0) {
            WSDestroyMark(stdlink, mark);
            abandonIncoming();
            char szExcerpt[kMessageExcerptSize];
            if (code == eMessageCode_elementOfListMustBeANonEmptyDQString)
                putMessage(eFunctionID_default, code, kw, nullptr, nullptr);
            else
                putMessage(eFunctionID_default, code, messageExcerpt(s, 0, szExcerpt), kw, nullptr);
            WSReleaseString(stdlink, s);
            return 0;
        }
        WSReleaseString(stdlink, s);
    }
    WSMARK back = WSSeekToMark(stdlink, mark, 0);
    WSDestroyMark(stdlink, mark);
    if (back == nullptr)
        return failInternal("parseOptions: WSSeekToMark failed for formatliblist", "unable to seek to mark in stdlink stream");

    if (n > tsl.m_nFormatLibsAlloc) {
        free(tsl.m_formatLibList);
        tsl.m_formatLibList = nullptr;
        tsl.m_nFormatLibsAlloc = 0;
        if (n <= 0x7FFFFFFF - kFormatLibsSpare)
            tsl.m_formatLibList = static_cast<FormatLibEntry *>(
                calloc(static_cast<size_t>(n) + kFormatLibsSpare, sizeof(FormatLibEntry)));
        if (tsl.m_formatLibList == nullptr) {
            alertError("parseOptions: unable to allocate memory for formatliblist");
            return failMessage(eMessageCode_outOfMem);
        }
        tsl.m_nFormatLibsAlloc = n + kFormatLibsSpare;
    }
    for (int i = 0; i < n; i++) {
        const char *s = nullptr;
        if (!WSGetString(stdlink, &s)) // read and accepted once already
            return failInternal("parseOptions: WSGetString failed for a formatliblist element read before",
                                "unable to read formatliblist element again in stdlink stream");
        const char *pDot = strchr(s, '.');
        FormatLibEntry &e = tsl.m_formatLibList[i];
        snprintf(e.szLibDotMember, sizeof e.szLibDotMember, "%s", s);
        snprintf(e.szLib, sizeof e.szLib, "%.*s", static_cast<int>(pDot - s), s);
        WSReleaseString(stdlink, s);
    }
    tsl.m_nFormatLibs = n;
    setGiven(d);
    return 1;
}

void releaseFormatWidths(void)
{
    if (tsl.m_varNameWithFormat != nullptr) {
        // The names array is allocated zeroed, so unfilled entries are null whatever the count.
        for (int i = 0; i < tsl.m_nFormatWidths; i++)
            free(tsl.m_varNameWithFormat[i]);
    }
    free(tsl.m_varNameWithFormat);
    free(tsl.m_formatWidthForVarName);
    tsl.m_varNameWithFormat = nullptr;
    tsl.m_formatWidthForVarName = nullptr;
    tsl.m_nFormatWidths = 0;
}

// Frees the names stored so far of a list being read, then the arrays.
static void releasePartialFormatWidths(int nFilled)
{
    tsl.m_nFormatWidths = nFilled;
    releaseFormatWidths();
}

static int readFormatWidthsValue(const OptionDescriptor &d, const char *kw)
{
    int n = 0;
    if (!WSTestHead(stdlink, "List", &n)) {
        alertError("parseOptions: failed to detect list for format widths");
        return failMessage(eMessageCode_optionValueMustBeAList, kw);
    }
    if (n <= 0)
        return 1; // {}: the previous state stays, given flag included
    releaseFormatWidths();
    tsl.m_varNameWithFormat = static_cast<char **>(calloc(static_cast<size_t>(n), sizeof(char *)));
    if (tsl.m_varNameWithFormat == nullptr) {
        alertError("parseOptions: unable to allocate memory for varnamewithformat list.");
        return failMessage(eMessageCode_outOfMem);
    }
    tsl.m_formatWidthForVarName = static_cast<int *>(calloc(static_cast<size_t>(n), sizeof(int)));
    if (tsl.m_formatWidthForVarName == nullptr) {
        releasePartialFormatWidths(0);
        alertError("parseOptions: unable to allocate memory formatwidthforvarname list.");
        return failMessage(eMessageCode_outOfMem);
    }
    for (int i = 0; i < n; i++) {
        // A Rule of other than two arguments is no name -> width rule either.
        long nArgs = 0;
        if (!WSCheckFunction(stdlink, "Rule", &nArgs) || nArgs != 2) {
            releasePartialFormatWidths(i);
            alertError("parseOptions: failed to get next rule: Varname->num");
            return failMessage(eMessageCode_formatWidthRuleIsMissing);
        }
        const char *s = nullptr;
        if (!WSGetString(stdlink, &s)) {
            releasePartialFormatWidths(i);
            return failMessage(eMessageCode_unableToParseOptionKeyword);
        }
        size_t len = strlen(s);
        if (len == 0 || len > kFormatWidthNameMax) {
            releasePartialFormatWidths(i);
            abandonIncoming();
            char szExcerpt[kMessageExcerptSize];
            if (len == 0)
                putMessage(eFunctionID_default, eMessageCode_formatWidthVarNameIsEmptyStr, nullptr, nullptr, nullptr);
            else
                putMessage(eFunctionID_default, eMessageCode_varNameIsTooLong, messageExcerpt(s, 0, szExcerpt), nullptr,
                           nullptr);
            WSReleaseString(stdlink, s);
            return 0;
        }
        char *pszName = static_cast<char *>(malloc(len + 1));
        if (pszName == nullptr) {
            WSReleaseString(stdlink, s);
            releasePartialFormatWidths(i);
            alertError("parseOptions: unable to allocate memory varnamewithformat[hh].");
            return failMessage(eMessageCode_outOfMem);
        }
        memcpy(pszName, s, len + 1);
        WSReleaseString(stdlink, s);
        makeUpperCase(pszName);
        tsl.m_varNameWithFormat[i] = pszName;
        int nWidth = 0;
        if (!WSGetInteger(stdlink, &nWidth) || nWidth < 1) {
            releasePartialFormatWidths(i + 1);
            return failMessage(eMessageCode_formatWidthMustBePosNum, kw);
        }
        tsl.m_formatWidthForVarName[i] = nWidth;
    }
    tsl.m_nFormatWidths = n;
    setGiven(d);
    return 1;
}

static int elementLimitForType(unsigned valType)
{
    switch (valType) {
    case OPT_SHORT_ENUM_LIST: return kShortEnumElementMax;
    case OPT_MEMTYPE_LIST: return kMemTypeElementMax;
    default: return kEnumElementMax;
    }
}

static int readEnumListValue(const OptionDescriptor &d, const char *kw)
{
    int n = 0;
    if (!WSTestHead(stdlink, "List", &n)) {
        alertError("parseOptions: failed to detect list for types");
        return failMessage(eMessageCode_optionValueMustBeAList, kw);
    }
    if (n <= 0) {
        if (d.valType == OPT_MEMTYPE_LIST)
            return failMessage(eMessageCode_optionValueCannotBeTheEmptyList, kw);
        setGiven(d); // {}: given, nothing selected
        return 1;
    }
    const char *pszMarkPhrase = strcmp(kw, "SASRESULTS") == 0
        ? "unable to create mark for ShowRunResults list in stdlink stream"
        : "unable to create mark for data set list in stdlink stream";
    size_t nLimit = static_cast<size_t>(elementLimitForType(d.valType));
    unsigned *pSel = static_cast<unsigned *>(d.pValue);
    // A list given again replaces the earlier one, as a repeated scalar does: the last one wins.
    memset(pSel, 0, sizeof(unsigned) * static_cast<size_t>(d.nEnum));
    for (int i = 0; i < n; i++) {
        WSMARK mark = WSCreateMark(stdlink);
        if (mark == nullptr)
            return failInternal(nullptr, pszMarkPhrase);
        const char *s = nullptr;
        int bSymbol = 0;
        if (!WSGetString(stdlink, &s)) {
            WSClearError(stdlink);
            if (WSSeekToMark(stdlink, mark, 0) == nullptr) {
                WSDestroyMark(stdlink, mark);
                return failInternal(nullptr, "unable to seek to mark in stdlink stream");
            }
            bSymbol = 1;
            if (!WSGetSymbol(stdlink, &s)) {
                WSDestroyMark(stdlink, mark);
                return failMessage(eMessageCode_elementOfListMustBeAString, kw);
            }
        }
        WSDestroyMark(stdlink, mark);
        size_t len = strlen(s);
        if (len == 0) {
            releaseText(s, bSymbol);
            return failMessage(eMessageCode_optionValueMustBeFromEnum, kw, d.pszEnum[0]);
        }
        if (len > nLimit) {
            char szExcerpt[kMessageExcerptSize];
            abandonIncoming();
            putMessage(eFunctionID_default, eMessageCode_stringElementOfListIsTooLong, messageExcerpt(s, 0, szExcerpt),
                       kw, nullptr);
            releaseText(s, bSymbol);
            return 0;
        }
        char szUpper[kKeywordBufferSize];
        copyUpper(szUpper, s); // len <= 23: fits
        releaseText(s, bSymbol);
        int k = findInEnum(d, szUpper);
        if (k == 0)
            return failMessage(eMessageCode_optionValueNotRecognizedMustBeFromEnum, szUpper, kw, d.pszEnum[0]);
        pSel[k] = 1;
    }
    setGiven(d);
    return 1;
}

static int readVariablesValue(const OptionDescriptor &d)
{
    int nDescriptors = 0;
    if (!parseVariableDescriptorsList(&nDescriptors)) {
        alertError("parseVariableDescriptorsList returned FALSE");
        return 0; // the descriptors parser has abandoned the call and opened the answer
    }
    setGiven(d);
    return 1;
}

static int readValue(const OptionDescriptor &d, const char *kw)
{
    switch (d.valType) {
    case OPT_STRING: return readStringValue(d, kw);
    case OPT_BOOL: return readBoolValue(d, kw);
    case OPT_INTEGER: return readIntegerValue(d, kw);
    case OPT_INTEGER_PAIR: return readIntegerPairValue(d, kw);
    case OPT_FORMAT_LIBS: return readFormatLibsValue(d, kw);
    case OPT_FORMAT_WIDTHS: return readFormatWidthsValue(d, kw);
    case OPT_ENUM_LIST:
    case OPT_SHORT_ENUM_LIST:
    case OPT_MEMTYPE_LIST: return readEnumListValue(d, kw);
    case OPT_VARIABLES: return readVariablesValue(d);
    default:
        return failInternal("parseOptions: unrecognized option[i].valType", "parseOptions: unrecognized option value type");
    }
}

int parseOptions(const OptionDescriptor *option, int nOptions, int nRules)
{
    if (tsl.m_bVerboseDebugMode) {
        char szNote[64];
        snprintf(szNote, sizeof szNote, "parseOptions: nOptions=%d", nOptions);
        alertDebug(szNote);
    }
    // Open mode reads every rule up to the first non-rule, however many there are: a call whose
    // argument list holds more rules than the table has keywords (a repeated keyword) must have
    // each of them checked, or an unknown one after them would pass unseen.
    const int bCounted = nRules > 0;
    if (nOptions < 1 && !bCounted)
        return 1;
    int nRead = 0;
    for (;;) {
        WSMARK mark = WSCreateMark(stdlink);
        if (mark == nullptr)
            return failInternal("parseOptions: WSCreateMark failed",
                                "parseOptions: unable to create mark for main loop in stdlink stream");
        long nArgs = 0;
        if (!WSCheckFunction(stdlink, "Rule", &nArgs)) {
            WSClearError(stdlink);
            WSMARK back = WSSeekToMark(stdlink, mark, 0);
            WSDestroyMark(stdlink, mark);
            if (back == nullptr)
                return failInternal("parseOptions: WSSeekToMark failed",
                                    "parseOptions: unable to seek to mark for main loop in stdlink stream");
            if (!bCounted)
                return 1; // the first non-rule ends the options; it stays unread
            abandonIncoming();
            putMessageIntInt(eFunctionID_default, eMessageCode_nRulesFoundNEQnRulesParsedInTabAtts, nRead, nRules);
            return 0;
        }
        WSDestroyMark(stdlink, mark);

        // A rule is keyword -> value; any other shape would make the reads below run into the
        // elements that follow it.
        if (nArgs != 2)
            return failMessage(eMessageCode_optionSyntaxError, "Rule");

        const char *s = nullptr;
        int bSymbol = 0;
        if (!getStringOrSymbol(&s, &bSymbol))
            return failMessage(eMessageCode_unableToParseOptionKeyword);
        size_t len = strlen(s);
        if (len == 0) {
            releaseText(s, bSymbol);
            return failMessage(eMessageCode_optionKeywordIsEmptyStr);
        }
        if (len >= kKeywordBufferSize) {
            char szExcerpt[kMessageExcerptSize];
            abandonIncoming();
            putMessage(eFunctionID_default, eMessageCode_optionKeywordIsNotRecognized, messageExcerpt(s, 1, szExcerpt),
                       nullptr, nullptr);
            releaseText(s, bSymbol);
            return 0;
        }
        char szKeyword[kKeywordBufferSize];
        copyUpper(szKeyword, s);
        releaseText(s, bSymbol);

        const OptionDescriptor *pd = nullptr;
        for (int i = 0; i < nOptions && pd == nullptr; i++)
            if (strcmp(option[i].szKeyword, szKeyword) == 0)
                pd = &option[i];
        if (pd == nullptr) {
            char szExcerpt[kMessageExcerptSize];
            return failMessage(eMessageCode_optionKeywordIsNotRecognized, messageExcerpt(szKeyword, 0, szExcerpt));
        }
        if (!readValue(*pd, szKeyword))
            return 0;
        if (++nRead >= nRules && bCounted)
            return 1;
    }
}
