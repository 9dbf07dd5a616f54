// options/variables.cpp -- reads the export's variable descriptors into the column arrays and
// declares each column to the companion library.
//
// A descriptor is a list of at least two rules: Name and Type always, Width for character
// columns, Label, Fmt and InFmt optional. Hard failures abandon the call and open the answer with
// their message. A few soft conditions (an empty or overlong keyword, label or format) are
// reported and skipped: their message opens one more CompoundExpression level of the answer and
// the parse goes on, so that the export's one result closes every level opened before it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages/messages.h"
#include "options/columns.h"
#include "options/options.h"
#include "options/upperCase.h"
#include "wstp.h"

// Turns the list of column descriptors waiting on stdlink into per-column state in tsl, and passes
// the same facts to the companion library through its function pointers.
// parseVariableDescriptorsList sizes the arrays and announces the column count, then
// readDescriptor takes one descriptor at a time. Within a descriptor, readProperty reads a keyword
// and hands over to the reader of its value, which fills a local VarDescriptor. Checks that need
// several rules together wait until the whole descriptor is read. A return of 0 means that the
// answer is already begun, so callers only pass the 0 upwards and write nothing more.
constexpr int kVarNameMax = 32;   // a SAS variable name: 1 to 32 characters
constexpr int kVarTypeMax = 32;   // longest Type text compared at all
constexpr int kVarLabelMax = 256; // a column label: 1 to 256 characters
constexpr int kVarFmtMax = 18;    // a format or informat: 1 to 18 characters
constexpr int kCharWidthMax = 256; // a character column: 1 to 256 bytes
constexpr int kNumericWidth = 8;   // every numeric column

// One descriptor as read; the texts are copies, the fields "given" say which rules were present.
struct VarDescriptor {
    // Set to 1 only once a value has been accepted, so a label or format that was reported and
    // skipped counts as not given.
    int bName, bType, bWidth, bLabel, bFmt, bInFmt;
    int bCharacter;
    int nWidth;
    // The extra byte holds the terminating zero. The readers check the length against the same
    // limits before copying, so their snprintf calls never cut a text short.
    char szName[kVarNameMax + 1];
    char szLabel[kVarLabelMax + 1];
    char szFmt[kVarFmtMax + 1];
    char szInFmt[kVarFmtMax + 1];
};

static int fail(int fid, int code, const char *s1 = nullptr, const char *s2 = nullptr)
{
    // The unread rest of the call is dropped before the message is written. The 0 lets a caller
    // report and leave in one return statement.
    abandonIncoming();
    putMessage(fid, code, s1, s2, nullptr);
    return 0;
}

static int failInt(int fid, int code, int i)
{
    abandonIncoming();
    putMessageInt(fid, code, i);
    return 0;
}

// A soft condition: the message opens one answer level, the rule is ignored, reading goes on.
static void reportAndSkip(int fid, int code, const char *pszAlert, const char *s1, const char *s2 = nullptr)
{
    // Unlike fail, this leaves the incoming data alone, because the rules that follow still have
    // to be read from the link.
    putMessage(fid, code, s1, s2, nullptr);
    alertError(pszAlert);
}

// Reads the value of NAME, TYPE, LABEL, FMT or INFMT as a string; 0 (answered) when it is none.
static int getStringValue(const char **ps, const char *pszAlert, const char *kw)
{
    // On 1 the string belongs to the link, and the caller must hand it back with WSReleaseString
    // on every path.
    if (WSGetString(stdlink, ps))
        return 1;
    alertError(pszAlert);
    return fail(eFunctionID_default, eMessageCode_unableToParseOptionValue, kw);
}

static int readName(VarDescriptor &v)
{
    const char *s = nullptr;
    if (!getStringValue(&s, "parseVariableDescriptorsList: WSGetString for Name->svalue failed", "NAME"))
        return 0;
    size_t n = strlen(s);
    if (n == 0) {
        WSReleaseString(stdlink, s);
        alertError("Column name is invalid (empty string not allowed).");
        return fail(eFunctionID_default, eMessageCode_optionValueIsEmptyStr, "NAME");
    }
    // The fail helper is not used here because the message needs an excerpt of s, so s is released
    // only after putMessage.
    if (n > kVarNameMax) {
        char szExcerpt[kMessageExcerptSize];
        abandonIncoming();
        putMessage(eFunctionID_export, eMessageCode_varNameIsTooLong, messageExcerpt(s, 0, szExcerpt), nullptr, nullptr);
        WSReleaseString(stdlink, s);
        alertError("Column name is invalid (too long).");
        return 0;
    }
    char szUpper[kVarNameMax + 1];
    // The upper-cased copy serves the check alone, so one range test covers both cases of a
    // letter.
    snprintf(szUpper, sizeof szUpper, "%s", s);
    makeUpperCase(szUpper);
    for (size_t i = 0; i < n; i++) {
        char c = szUpper[i];
        // A digit is accepted anywhere but in front: "x1_" passes, while "1x" stops at i = 0.
        // Blanks, punctuation and bytes outside ASCII are refused at any position.
        int bOk = c == '_' || (c >= 'A' && c <= 'Z') || (i > 0 && c >= '0' && c <= '9');
        if (!bOk) {
            char szAlert[64];
            snprintf(szAlert, sizeof szAlert, "Illegal char %c at pos=%d", c, static_cast<int>(i));
            alertError(szAlert);
            abandonIncoming();
            putMessage(eFunctionID_export, eMessageCode_varNameHasIllegalChar, s, nullptr, nullptr);
            WSReleaseString(stdlink, s);
            return 0;
        }
    }
    snprintf(v.szName, sizeof v.szName, "%s", s); // kept as given
    WSReleaseString(stdlink, s);
    // A second Name rule in the same descriptor is not an error; the later one replaces the
    // earlier.
    v.bName = 1;
    return 1;
}

static int readType(VarDescriptor &v)
{
    const char *s = nullptr;
    if (!getStringValue(&s, "parseVariableDescriptorsList: WSGetString for Type->svalue failed", "TYPE"))
        return 0;
    size_t n = strlen(s);
    // Stays empty when the text is over the limit. The decisions below need only n and this copy,
    // which is why s can be released before any of them.
    char szUpper[kVarTypeMax + 1] = "";
    if (n <= kVarTypeMax) {
        snprintf(szUpper, sizeof szUpper, "%s", s);
        makeUpperCase(szUpper);
    }
    WSReleaseString(stdlink, s);
    if (n == 0) {
        alertError("Column type cannot be the empty string (must be either Numeric or Character).");
        return fail(eFunctionID_export, eMessageCode_varTypeIsEmptyStr);
    }
    if (n > kVarTypeMax) {
        alertError("Column type is invalid (must be either Numeric or Character).");
        return fail(eFunctionID_export, eMessageCode_varTypeNotRecognized);
    }
    // The whole word must match, in any mix of cases: "numeric" is accepted, "Num" is not.
    if (strcmp(szUpper, "NUMERIC") == 0)
        v.bCharacter = 0;
    else if (strcmp(szUpper, "CHARACTER") == 0)
        v.bCharacter = 1;
    else
        return fail(eFunctionID_export, eMessageCode_varTypeNotRecognized);
    v.bType = 1;
    return 1;
}

static int readWidth(VarDescriptor &v)
{
    int n = 0;
    if (!WSGetInteger(stdlink, &n)) {
        alertError("parseVariableDescriptorsList: WSGetInteger for Width->nvalue failed");
        return fail(eFunctionID_default, eMessageCode_unableToParseOptionValue, "WIDTH");
    }
    // Stored without a range check, since Type may come later in the list and decides whether the
    // width matters at all. readDescriptor checks it once every rule is in.
    v.nWidth = n;
    v.bWidth = 1;
    return 1;
}

static int readLabel(VarDescriptor &v)
{
    const char *s = nullptr;
    if (!getStringValue(&s, "parseVariableDescriptorsList: WSGetString for Label->svalue failed", "LABEL"))
        return 0;
    size_t n = strlen(s);
    // Both rejected cases still return 1, and the value has already been taken off the link, so
    // the next rule can follow. A label accepted from an earlier Label rule stays in place.
    if (n == 0) {
        reportAndSkip(eFunctionID_default, eMessageCode_optionValueIsEmptyStr, "Column label is invalid (empty string).", "LABEL");
    } else if (n > kVarLabelMax) {
        char szExcerpt[kMessageExcerptSize];
        reportAndSkip(eFunctionID_export, eMessageCode_colLabelIsTooLong, "Column label is invalid (too long).",
                      messageExcerpt(s, 0, szExcerpt));
    } else {
        snprintf(v.szLabel, sizeof v.szLabel, "%s", s);
        v.bLabel = 1;
    }
    WSReleaseString(stdlink, s);
    return 1;
}

// One reader serves both keywords; bInFmt chooses the alert texts, the keyword in the message and
// the field that is filled.
static int readFormat(VarDescriptor &v, int bInFmt)
{
    const char *kw = bInFmt ? "INFMT" : "FMT";
    const char *s = nullptr;
    if (!getStringValue(&s, bInFmt ? "parseVariableDescriptorsList: WSGetString for InFmt->svalue failed"
                                   : "parseVariableDescriptorsList: WSGetString for Fmt->svalue failed",
                        kw))
        return 0;
    size_t n = strlen(s);
    // Only the length is judged here: 18 characters are stored, 19 are reported and skipped. What
    // the format means is left to classifySASFormat in readDescriptor.
    if (n == 0) {
        reportAndSkip(eFunctionID_default, eMessageCode_optionValueIsEmptyStr,
                      bInFmt ? "Column InFormat is invalid (empty string)." : "Column Format is invalid (empty string).", kw);
    } else if (n > kVarFmtMax) {
        char szExcerpt[kMessageExcerptSize];
        reportAndSkip(eFunctionID_default, eMessageCode_optionValueIsNotRecognized,
                      bInFmt ? "Column InFormat is Not Recognized." : "Column Format is Not Recognized.",
                      messageExcerpt(s, 0, szExcerpt), kw);
    } else if (bInFmt) {
        snprintf(v.szInFmt, sizeof v.szInFmt, "%s", s);
        v.bInFmt = 1;
    } else {
        snprintf(v.szFmt, sizeof v.szFmt, "%s", s);
        v.bFmt = 1;
    }
    WSReleaseString(stdlink, s);
    return 1;
}

static void debugKeyword(const char *kw)
{
    if (!tsl.m_bVerboseDebugMode)
        return;
    char szNote[96];
    snprintf(szNote, sizeof szNote, "parseVariableDescriptorsList: parsed %s keyword", kw);
    alertDebug(szNote);
}

// Reads one rule's keyword and value into v. 1: read (or reported and skipped); 0: answered.
static int readProperty(VarDescriptor &v)
{
    const char *s = nullptr;
    int bSymbol = 0;
    // The token type is looked at first because symbols and strings have separate get and release
    // calls. Any other token, such as a number, leaves bGot at 0 and ends the call.
    int type = WSGetType(stdlink);
    // Keywords come as symbols (Name -> ...) or as strings ("Name" -> ...).
    int bGot = 0;
    if (type == WSTKSTR)
        bGot = WSGetString(stdlink, &s);
    else if (type == WSTKSYM)
        bGot = bSymbol = WSGetSymbol(stdlink, &s);
    if (!bGot) {
        alertError("parseVariableDescriptorsList: WSGetString for Rule's keyword failed");
        return fail(eFunctionID_default, eMessageCode_unableToParseOptionKeyword);
    }
    size_t n = strlen(s);
    // A keyword must be shorter than the buffer to leave room for the zero; one of exactly
    // kKeywordBufferSize characters already counts as too long.
    char szKeyword[kKeywordBufferSize] = "";
    if (n > 0 && n < kKeywordBufferSize) {
        snprintf(szKeyword, sizeof szKeyword, "%s", s);
        makeUpperCase(szKeyword);
    }
    if (n == 0 || n >= kKeywordBufferSize) {
        if (n == 0)
            reportAndSkip(eFunctionID_default, eMessageCode_optionKeywordIsEmptyStr,
                          "Keyword is invalid (empty string not allowed).", nullptr);
        else {
            char szExcerpt[kMessageExcerptSize];
            reportAndSkip(eFunctionID_default, eMessageCode_optionKeywordIsNotRecognized,
                          "Keyword is invalid (too long).", messageExcerpt(s, 1, szExcerpt));
        }
        // bSymbol remembers which call delivered s, as the release must match it. This comes after
        // the report because the excerpt is taken from s.
        bSymbol ? WSReleaseSymbol(stdlink, s) : WSReleaseString(stdlink, s);
        // The rule is ignored: its value is passed over whole, whatever it is.
        if (!WSTransferExpression(nullptr, stdlink)) {
            alertError("parseVariableDescriptorsList: unable to skip the value of an ignored rule");
            return fail(eFunctionID_default, eMessageCode_internalError, "unable to skip rule value in stdlink stream");
        }
        // Counts as a rule read. With its value gone from the link, the loop in readDescriptor
        // finds the next Rule where it expects it.
        return 1;
    }
    bSymbol ? WSReleaseSymbol(stdlink, s) : WSReleaseString(stdlink, s);

    // The link now stands at the rule's value, and the chosen reader consumes it. Comparison uses
    // the upper-cased copy, so Name, name and "NAME" are the same keyword.
    if (strcmp(szKeyword, "NAME") == 0) {
        debugKeyword(szKeyword);
        return readName(v);
    }
    if (strcmp(szKeyword, "TYPE") == 0) {
        debugKeyword(szKeyword);
        return readType(v);
    }
    if (strcmp(szKeyword, "WIDTH") == 0) {
        debugKeyword(szKeyword);
        return readWidth(v);
    }
    if (strcmp(szKeyword, "LABEL") == 0) {
        debugKeyword(szKeyword);
        return readLabel(v);
    }
    if (strcmp(szKeyword, "FMT") == 0) {
        debugKeyword(szKeyword);
        return readFormat(v, 0);
    }
    if (strcmp(szKeyword, "INFMT") == 0) {
        debugKeyword(szKeyword);
        return readFormat(v, 1);
    }
    char szExcerpt[kMessageExcerptSize];
    // A keyword of acceptable length that matches none of the six is a hard failure, whereas an
    // empty or overlong one is merely skipped.
    return fail(eFunctionID_default, eMessageCode_optionKeywordIsNotRecognized, messageExcerpt(szKeyword, 0, szExcerpt));
}

static char *copyText(const char *s)
{
    // Returns a malloc block including the terminating zero, or null when memory runs out; the
    // caller must test for null.
    size_t n = strlen(s);
    char *p = static_cast<char *>(malloc(n + 1));
    if (p != nullptr)
        memcpy(p, s, n + 1);
    return p;
}

// Reads, checks and stores the descriptor of column icol. 1, or 0 with the answer opened.
static int readDescriptor(int icol)
{
    int p = 0;
    if (!WSTestHead(stdlink, "List", &p))
        return failInt(eFunctionID_default, eMessageCode_unableToParseVarDescriptorList, icol);
    if (p < 2)
        return fail(eFunctionID_export, eMessageCode_nVarPropertiesMustBeGTE2);

    VarDescriptor v;
    memset(&v, 0, sizeof v);
    v.nWidth = kNumericWidth;
    for (int k = 0; k < p; k++) {
        long nArgs = 0;
        if (!WSCheckFunction(stdlink, "Rule", &nArgs)) {
            abandonIncoming();
            putMessageIntIntInt(eMessageCode_nRulesFoundNEQnRulesParsed, k, p, icol);
            return 0;
        }
        // A Rule of other than two arguments is refused as the option parser refuses one.
        if (nArgs != 2)
            return fail(eFunctionID_default, eMessageCode_optionSyntaxError, "Rule");
        if (!readProperty(v))
            return 0;
    }

    if (!v.bName) {
        alertError("parseVariableDescriptorsList: Variable name must be provided");
        return fail(eFunctionID_export, eMessageCode_varNameMissing);
    }
    if (!v.bType) {
        alertError("parseVariableDescriptorsList: Variable type must be provided");
        return fail(eFunctionID_export, eMessageCode_varTypeMissing);
    }
    if (v.bCharacter) {
        if (!v.bWidth) {
            alertError("parseVariableDescriptorsList: Variable width must be provided");
            return fail(eFunctionID_export, eMessageCode_colWidthMissing);
        }
        if (v.nWidth < 1 || v.nWidth > kCharWidthMax) {
            alertError("parseVariableDescriptorsList: Variable width is invalid.");
            return failInt(eFunctionID_export, eMessageCode_colWidthInvalid, v.nWidth);
        }
    } else {
        v.nWidth = kNumericWidth;
    }

    int i = icol - 1;
    tsl.m_colType[i] = v.bCharacter ? 1 : 0;
    // Only numbers are dates: a character column keeps class 0 whatever format it names, so that
    // its texts are never converted as dates.
    tsl.m_colFmtClass[i] = eSASFormatClass_other;
    if (!v.bCharacter && v.bFmt)
        tsl.m_colFmtClass[i] = classifySASFormat(v.szFmt);
    if (!v.bCharacter && v.bInFmt && tsl.m_colFmtClass[i] == eSASFormatClass_other)
        tsl.m_colFmtClass[i] = classifySASFormat(v.szInFmt);

    int rcDeclare = tsl.m_setvnameinblob(icol, v.bCharacter ? 1 : 0, v.nWidth, v.szName,
                                         v.bLabel ? v.szLabel : nullptr, v.bFmt ? v.szFmt : nullptr,
                                         v.bInFmt ? v.szInFmt : nullptr);

    if ((tsl.m_colName[i] = copyText(v.szName)) == nullptr) {
        alertError("Unable to allocate tsl.m_colName[icol-1]");
        return fail(eFunctionID_default, eMessageCode_outOfMem);
    }
    if (v.bLabel && (tsl.m_colLabel[i] = copyText(v.szLabel)) == nullptr) {
        alertError("Unable to allocate tsl.m_colLabel[icol-1]");
        return fail(eFunctionID_default, eMessageCode_outOfMem);
    }
    if (v.bFmt && (tsl.m_colFmt[i] = copyText(v.szFmt)) == nullptr)
        return fail(eFunctionID_default, eMessageCode_outOfMem);

    if (rcDeclare != 0)
        return fail(eFunctionID_default, eMessageCode_internalError, "setvnameinblob failed");
    return 1;
}

// Returns 1 when every column is stored and declared, otherwise 0. *pnDescriptors receives the
// length of the list even if a later step fails, and is 0 when no list was found.
int parseVariableDescriptorsList(int *pnDescriptors)
{
    *pnDescriptors = 0;
    int n = 0;
    if (!WSTestHead(stdlink, "List", &n)) {
        abandonIncoming();
        alertDebugAlways("parseVariableDescriptorsList: WSCheckFunction for nVarDescriptors failed.");
        putMessage(eFunctionID_export, eMessageCode_unableToObtainNVarDescriptors, nullptr, nullptr, nullptr);
        return 0;
    }
    *pnDescriptors = n;
    if (n <= 0)
        return fail(eFunctionID_export, eMessageCode_nVarsIsZero); // an export needs a column
    // The arrays of an earlier call are released before the new count is set and new ones are
    // allocated.
    freeColumnArrays();
    tsl.m_nVarDescriptors = n;
    if (!allocColumnArrays(n))
        return fail(eFunctionID_default, eMessageCode_outOfMem);
    // Both pointers are tested here once; readDescriptor calls m_setvnameinblob without a test of
    // its own.
    if (tsl.m_setnvarsinblob == nullptr || tsl.m_setvnameinblob == nullptr) {
        alertError("parseVariableDescriptorsList: the companion library is not loaded");
        return fail(eFunctionID_default, eMessageCode_internalError, "calyx.dll is not loaded");
    }
    // The library learns the number of columns before the first one is declared.
    if (tsl.m_setnvarsinblob(n) != 0) {
        alertError("parseVariableDescriptorsList: m_setnvarsinblob failed");
        return fail(eFunctionID_default, eMessageCode_internalError, "setnvarsinblob failed");
    }
    // Stops at the first descriptor that fails. Columns before it are already stored and declared,
    // and nothing here undoes them.
    for (int icol = 1; icol <= n; icol++)
        if (!readDescriptor(icol))
            return 0;
    return 1;
}
