// exchange/reader.cpp -- reads the data exchange file back through calyx.dll and writes it to the
// kernel as the import's answer: List[table information, data].
//
// The answer reaches the kernel whole or not at all, so that a failure part way (out of memory, a
// bad observation block, a cancel in the progress window) delivers the failure message and the
// caller's result alone. Where the link library can hold an expression on the caller's link, the
// answer goes there at once and out as it is built, the kernel taking it in meanwhile but reading
// none of it until it is whole, and a failure drops it at both ends: the encoding overlaps the
// sending, and the program never holds the whole answer. Otherwise (another library, or an
// expression already under way on the link) it is built on a loopback link and transferred when
// complete; the loopback link keeps it encoded, as it will travel, and the transfer hands those
// bytes over whole. Failure messages go to stdlink, as every emitter writes them.
//
// Values go from the library to the answer one at a time, as they are read: no table of values is
// built and nothing is allocated per value. What a Dataset repeats in every row, the record's
// Association head and each column's Rule[name, ...] around its value, is encoded once per pass
// (the link library's encoded puts) and put as those bytes: one copy per value instead of a head,
// a name measured and copied again, and their bookkeeping, with the same bytes on the link.
#include "exchange/reader.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "messages/messages.h"
#include "options/columns.h"
#include "protocol/taskRegion.h"

constexpr long long kMaxImportObs = 2147483647;  // the longest list the kernel takes
constexpr long long kProgressMinObs = 10000;     // from this many observations the progress window shows
constexpr int kProgressRowsPerBlock = 1000;      // rows between window checks and estimates
constexpr double kSecondsPerDay = 86400.0;
constexpr double kSecondsFrom1900To1960 = 1893369600.0; // DateObject counts from 1900, SAS from 1960
constexpr int kBulletCharCode = 8226;            // U+2022, shown for a missing value in formatted data

namespace {

// A text counts as present when it is not null, not empty and does not begin with a blank.
bool isPresent(const char *psz)
{
    return psz != nullptr && psz[0] != '\0' && psz[0] != ' ';
}

// A heap copy, or null when out of memory.
char *copyText(const char *psz)
{
    size_t n = strlen(psz) + 1;
    char *p = static_cast<char *>(malloc(n));
    if (p != nullptr)
        memcpy(p, psz, n);
    return p;
}

const char kAnswerTooBigPhrase[] =
    "the data set is too large for one answer on the link (over the link's limit for one record, the size of this "
    "machine's memory); import fewer observations (the obs= data set option in LibDotMember) or as a list "
    "(MMDataset -> False), which is smaller";

// The one pass: the held answer and what the rows need.
struct ReadPass {
    WSLINK hold;              // loopback link the answer is built on
    long long nobs;
    int nvars;
    int bFormatted;           // the file carries formatted texts (first output of getformattedtypesinblob)
    unsigned bProgress;       // the progress window is up for this pass
    unsigned bDataset;        // the data is a Dataset
    unsigned bMaxItems;       // the Dataset gets Rule[MaxItems, m_nMaxRows]
    unsigned char *pOpenings; // Dataset rows: the encoded Association[nvars] opening, then each column's
                              // Rule[name, opening, one after another; null when none are made
    long *pOpeningEnds;       // nvars + 1 offsets into pOpenings: [0] the end of the record's opening,
                              // [k] the end of column k's
};

// Every failure after a put first clears the error of the link that failed (the held answer) and
// of stdlink, then writes its message to stdlink; each returns 0 so that the caller can return it.
unsigned failWith(WSLINK hold, int fid, int code, const char *pszArg)
{
    // A put refused because the held answer outgrew the largest record a link carries: the
    // message says so and what to do, where the put's own message would blame one rule or head.
    bool bTooBig = hold != nullptr && WSError(hold) == WSEPBIG;
#ifdef WS_EXT_HELD_EXPRESSIONS
    // What was put of the answer goes, at the kernel too: the message starts an answer of its own.
    if (hold != nullptr)
        WSDropExpression(hold);
#endif
    WSClearError(hold);
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (bTooBig)
        putMessage(eFunctionID_default, eMessageCode_internalError, kAnswerTooBigPhrase, nullptr, nullptr);
    else
        putMessage(fid, code, pszArg, nullptr, nullptr);
    return 0;
}

unsigned failInternal(WSLINK hold, const char *pszPhrase)
{
    return failWith(hold, eFunctionID_default, eMessageCode_internalError, pszPhrase);
}

// A wrapper of a value or a row head failed: the message, and the progress window told.
unsigned failRowPut(WSLINK hold, const char *pszPhrase)
{
    setProgressCommand(1, kProgressCommandFailed);
    return failInternal(hold, pszPhrase);
}

// Rule[key, ...] of the table information or of a descriptor; the value follows. 0 after the
// message naming the item.
unsigned putRuleHead(WSLINK hold, const char *pszKey, const char *pszItem)
{
    if (!WSPutFunction(hold, "Rule", 2))
        return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, pszItem);
    if (!WSPutString(hold, pszKey))
        return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertKeyword, pszItem);
    return 1;
}

unsigned checkRuleValue(WSLINK hold, int ok, const char *pszItem)
{
    return ok ? 1 : failWith(hold, eFunctionID_default, eMessageCode_unableToInsertValue, pszItem);
}

unsigned putStringRule(WSLINK hold, const char *pszKey, const char *pszValue, const char *pszItem)
{
    return putRuleHead(hold, pszKey, pszItem) && checkRuleValue(hold, WSPutString(hold, pszValue), pszItem);
}

unsigned putIntegerRule(WSLINK hold, const char *pszKey, int nValue, const char *pszItem)
{
    return putRuleHead(hold, pszKey, pszItem) && checkRuleValue(hold, WSPutInteger(hold, nValue), pszItem);
}

unsigned putSymbolRule(WSLINK hold, const char *pszKey, const char *pszSymbol, const char *pszItem)
{
    return putRuleHead(hold, pszKey, pszItem) && checkRuleValue(hold, WSPutSymbol(hold, pszSymbol), pszItem);
}

// Rule["Path", path] with every backslash of m_szPath written twice; the doubled copy is made on
// the heap only when there is a backslash to double.
unsigned putPathRule(WSLINK hold)
{
    const char *pszPath = tsl.m_szPath;
    char *pszDoubled = nullptr;
    if (strchr(pszPath, '\\') != nullptr) {
        size_t n = 0;
        for (const char *p = pszPath; *p; ++p)
            n += *p == '\\' ? 2 : 1;
        pszDoubled = static_cast<char *>(malloc(n + 1));
        if (pszDoubled == nullptr)
            return failWith(hold, eFunctionID_default, eMessageCode_outOfMem, nullptr);
        char *q = pszDoubled;
        for (const char *p = pszPath; *p; ++p) {
            *q++ = *p;
            if (*p == '\\')
                *q++ = '\\';
        }
        *q = '\0';
        pszPath = pszDoubled;
    }
    unsigned ok = putStringRule(hold, "Path", pszPath, "Path");
    free(pszDoubled);
    return ok;
}

// The table information, with one descriptor per column; fills the column arrays.
unsigned putTableInformation(ReadPass *pass, unsigned usePathForm, const char *pszLibDotMember, const char *pszLabel,
                             int bProtected, int bEncrypted)
{
    WSLINK hold = pass->hold;
    int nRules = 4 + (pszLabel != nullptr) + (bProtected == 1) + (bEncrypted == 1);
    if (!WSPutFunction(hold, "List", 2))
        return failInternal(hold, "unable to insert data list into stdlink stream");
    if (!WSPutFunction(hold, "List", nRules))
        return failInternal(hold, "unable to insert TableInfo list into data list");
    if (usePathForm ? !putPathRule(hold) : !putStringRule(hold, "LibDotMember", pszLibDotMember, "LibDotMember"))
        return 0;
    if (!putIntegerRule(hold, "Nobs", (int)pass->nobs, "Nobs") || !putIntegerRule(hold, "Nvars", pass->nvars, "Nvars"))
        return 0;
    if (pszLabel != nullptr && !putStringRule(hold, "Label", pszLabel, "(Data Set) Label"))
        return 0;
    if (bProtected == 1 && !putSymbolRule(hold, "Protected", "True", "Protected"))
        return 0;
    if (bEncrypted == 1 && !putSymbolRule(hold, "Encrypted", "True", "Encrypted"))
        return 0;
    if (!putRuleHead(hold, "Variables", "Variables"))
        return 0;
    if (!WSPutFunction(hold, "List", pass->nvars))
        return failInternal(hold, "unable to insert variable descriptors list into data list");

    for (int k = 1; k <= pass->nvars; ++k) {
        int i = k - 1;
        int nType = tsl.m_getvartypefromblob(k);
        const char *pszName = tsl.m_getvarnamefromblob(k);
        const char *pszLabelK = tsl.m_getvarlabelfromblob(k);
        int nWidth = tsl.m_getvvallenfromblob(k);
        int nFormatWidth = tsl.m_getvvallenfromblob(-k);
        tsl.m_colType[i] = nType;
        tsl.m_colWidth[i] = nWidth;
        const char *pszFormat = tsl.m_getvarfmtfromblob(k, 0);
        const char *pszInFormat = nType == 0 ? tsl.m_getvarfmtfromblob(k, 1) : "";
        bool bLabel = isPresent(pszLabelK), bFormat = isPresent(pszFormat), bInFormat = isPresent(pszInFormat);

        if ((tsl.m_colName[i] = copyText(pszName)) == nullptr ||
            (bLabel && (tsl.m_colLabel[i] = copyText(pszLabelK)) == nullptr) ||
            (bFormat && (tsl.m_colFmt[i] = copyText(pszFormat)) == nullptr) ||
            (bInFormat && (tsl.m_colInFmt[i] = copyText(pszInFormat)) == nullptr))
            return failWith(hold, eFunctionID_default, eMessageCode_outOfMem, nullptr);
        int nClass = eSASFormatClass_other;
        if (nType == 0 && bFormat)
            nClass = classifySASFormat(pszFormat);
        if (nClass == eSASFormatClass_other && bInFormat)
            nClass = classifySASFormat(pszInFormat);
        tsl.m_colFmtClass[i] = nClass;

        int nDescRules = 2 + (nType != 0) + (nFormatWidth > 0) + bLabel + bFormat + (nType == 0 && bInFormat);
        if (!WSPutFunction(hold, "List", nDescRules))
            return failInternal(hold, "unable to insert list for column properties into stdlink stream");
        if (!putStringRule(hold, "Name", pszName, "variable name") ||
            !putSymbolRule(hold, "Type", nType != 0 ? "Character" : "Numeric", "variable type"))
            return 0;
        if (nType != 0 && !putIntegerRule(hold, "Width", nWidth, "variable width"))
            return 0;
        if (nFormatWidth > 0 && !putIntegerRule(hold, "FormatWidth", nFormatWidth, "variable format width"))
            return 0;
        if (bLabel && !putStringRule(hold, "Label", pszLabelK, "variable label"))
            return 0;
        if (bFormat && !putStringRule(hold, "Fmt", pszFormat, "variable fmt"))
            return 0;
        if (nType == 0 && bInFormat && !putStringRule(hold, "InFmt", pszInFormat, "variable infmt"))
            return 0;
    }
    return 1;
}

// The head of the data: List[nobs], Dataset[List[nobs]] or Dataset[Association[nobs]].
unsigned putDataHead(const ReadPass *pass)
{
    WSLINK hold = pass->hold;
    int nobs = (int)pass->nobs;
    if (!pass->bDataset) {
        if (!WSPutFunction(hold, "List", nobs))
            return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "List");
        return 1;
    }
    if (!WSPutFunction(hold, "Dataset", pass->bMaxItems ? 2 : 1))
        return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "Dataset");
    if (tsl.m_bNumberRows) {
        if (!WSPutFunction(hold, "Association", nobs))
            return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "Association");
    } else if (!WSPutFunction(hold, "List", nobs)) {
        return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "List");
    }
    return 1;
}

// One numeric value of column k (its index i) by the value table. The library is asked whether
// the value is missing, then for its formatted text when one is written, then for the number.
unsigned putNumericValue(const ReadPass *pass, int k, int i)
{
    WSLINK hold = pass->hold;
    if (tsl.m_getnvalismissfromblob(k) != 0) {
        if (pass->bFormatted) {
            if (!WSPutFunction(hold, "Interpretation", 2))
                return failRowPut(hold, "unable to insert Interpretation[] for missing value into stdlink stream");
            if (!WSPutFunction(hold, "Symbol", 1))
                return failRowPut(hold, "unable to insert Symbol[] for missing value into stdlink stream");
            if (!WSPutFunction(hold, "FromCharacterCode", 1))
                return failRowPut(hold, "unable to insert FromCharacterCode[] for missing value into stdlink stream");
            WSPutInteger(hold, kBulletCharCode);
        }
        WSPutFunction(hold, "Missing", 0);
        return 1;
    }
    int nClass = tsl.m_colFmtClass[i];
    bool bText = pass->bFormatted && (nClass == eSASFormatClass_other
                                          ? tsl.m_bApplyNonDTNumFormat && tsl.m_colFmt[i] != nullptr
                                          : tsl.m_bApplyDateTimeFormat != 0);
    const char *pszText = bText ? tsl.m_getfmtnvalfromblob(k) : nullptr;
    double v = tsl.m_getnvalfromblob(k);
    if (bText) {
        if (!WSPutFunction(hold, "Interpretation", 2))
            return failRowPut(hold, "unable to insert Interpretation for formatted numeric value into stdlink stream");
        WSPutString(hold, pszText);
    }
    if (nClass == eSASFormatClass_date || nClass == eSASFormatClass_datetime) {
        if (!WSPutFunction(hold, "DateObject", 1))
            return failRowPut(hold, "unable to insert DateObject for observation into stdlink stream");
        v = nClass == eSASFormatClass_date ? v * kSecondsPerDay + kSecondsFrom1900To1960 : v + kSecondsFrom1900To1960;
    }
    WSPutDouble(hold, v);
    return 1;
}

// The openings a Dataset repeats in every row, encoded once: Association[nvars] and, per column,
// Rule[m_colName, with the value still to come. 0 when out of memory. Without the link library's
// encoded puts there is nothing to make: the rows put the same openings call by call.
unsigned encodeRowOpenings(ReadPass *pass)
{
#ifdef WS_EXT_ENCODED_PUTS
    const int nvars = pass->nvars;
    long *pEnds = static_cast<long *>(malloc(sizeof(long) * (size_t)(nvars + 1)));
    if (pEnds == nullptr)
        return 0;
    long nTotal = WSEncodeFunctionStart(nullptr, 0, "Association", nvars, nullptr, 0);
    pEnds[0] = nTotal;
    for (int i = 0; i < nvars && nTotal > 0; ++i) {
        const unsigned char *pName = reinterpret_cast<const unsigned char *>(tsl.m_colName[i]);
        long n = WSEncodeFunctionStart(nullptr, 0, "Rule", 2, pName, (int)strlen(tsl.m_colName[i]));
        nTotal = n > 0 && n <= LONG_MAX - nTotal ? nTotal + n : 0;
        pEnds[i + 1] = nTotal;
    }
    unsigned char *pBytes = nTotal > 0 ? static_cast<unsigned char *>(malloc((size_t)nTotal)) : nullptr;
    if (pBytes == nullptr) {
        free(pEnds);
        return 0;
    }
    WSEncodeFunctionStart(pBytes, pEnds[0], "Association", nvars, nullptr, 0);
    for (int i = 0; i < nvars; ++i) {
        const unsigned char *pName = reinterpret_cast<const unsigned char *>(tsl.m_colName[i]);
        WSEncodeFunctionStart(pBytes + pEnds[i], pEnds[i + 1] - pEnds[i], "Rule", 2, pName,
                              (int)strlen(tsl.m_colName[i]));
    }
    pass->pOpenings = pBytes;
    pass->pOpeningEnds = pEnds;
#else
    (void)pass;
#endif
    return 1;
}

void freeRowOpenings(ReadPass *pass)
{
    free(pass->pOpenings);
    free(pass->pOpeningEnds);
    pass->pOpenings = nullptr;
    pass->pOpeningEnds = nullptr;
}

// A Dataset record's head, Association[nvars].
int putRecordHead(const ReadPass *pass)
{
#ifdef WS_EXT_ENCODED_PUTS
    return WSPutEncoded(pass->hold, pass->pOpenings, pass->pOpeningEnds[0]);
#else
    return WSPutFunction(pass->hold, "Association", pass->nvars);
#endif
}

// Rule[m_colName[i], of a Dataset record; the value follows.
int putValueKey(const ReadPass *pass, int i)
{
#ifdef WS_EXT_ENCODED_PUTS
    long nFrom = pass->pOpeningEnds[i];
    return WSPutEncoded(pass->hold, pass->pOpenings + nFrom, pass->pOpeningEnds[i + 1] - nFrom);
#else
    return WSPutFunction(pass->hold, "Rule", 2) && WSPutString(pass->hold, tsl.m_colName[i]);
#endif
}

// The user cancelled in the progress window, or the window went away.
unsigned cancelPass(WSLINK hold)
{
    forgetProgressWin();
    alertWarning("Import cancelled.");
    return failWith(hold, eFunctionID_default, eMessageCode_userCancelledProcess, "Import");
}

// Every observation, one row each; the progress window is consulted between observations only.
unsigned putRows(const ReadPass *pass)
{
    WSLINK hold = pass->hold;
    const int nvars = pass->nvars;
    for (long long r = 1; r <= pass->nobs; ++r) {
        if (pass->bProgress) {
            if (isProgressCancelled())
                return cancelPass(hold);
            if (r % kProgressRowsPerBlock == 0) {
                if (progressWinIsGone())
                    return cancelPass(hold);
                countProgressBlock(kProgressRowsPerBlock, pass->nobs);
            }
        }
        if (tsl.m_setreadblobphase(1) != 0) {
            alertDebug("readBlobToTesselDataList: tsl.m_setreadblobphase(1) failed ");
            setProgressCommand(1, kProgressCommandFailed);
            return failInternal(hold, "setphasefromblob(1) failed");
        }
        if (!pass->bDataset) {
            if (!WSPutFunction(hold, "List", nvars)) {
                alertDebug("readBlobToTesselDataList: WSPutFunction failed ");
                return failRowPut(hold, "unable to insert list for variable values into stdlink stream");
            }
        } else {
            if (tsl.m_bNumberRows) {
                if (!WSPutFunction(hold, "Rule", 2))
                    return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "Rule");
                if (!WSPutInteger(hold, (int)r))
                    return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "Integer");
            }
            if (!putRecordHead(pass))
                return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "Association");
        }
        for (int k = 1; k <= nvars; ++k) {
            int i = k - 1;
            if (pass->bDataset && !putValueKey(pass, i))
                return failWith(hold, eFunctionID_default, eMessageCode_unableToInsertRule, "Rule");
            if (tsl.m_getvartypefromblob(k) != 0)
                WSPutString(hold, tsl.m_getsvalfromblob(k));
            else if (!putNumericValue(pass, k, i))
                return 0;
        }
    }
    return 1;
}

// The pass once the library has opened the file; hold is the loopback link the answer is built on.
unsigned readPass(WSLINK hold, unsigned usePathForm, long long *pNobs, int *pNvars)
{
    const char *pszLibDotMember = tsl.m_getlibdotmemberfromblob();
    long long nobs = 0;
    int nvars = 0;
    if (tsl.m_getnobsnvarsfromblob(&nobs, &nvars) != 0) {
        alertError("readBlobToTesselDataList: m_getnobsnvarsfromblob failed.");
        tsl.m_setreadblobphase(2);
        return failInternal(hold, "getnobsnvarsfromblob failed");
    }
    if (nvars == 0) {
        alertError("readBlobToTesselDataList: nvars == 0.");
        tsl.m_setreadblobphase(2);
        return failWith(hold, eFunctionID_import, eMessageCode_SASDSHasZeroCols, nullptr);
    }
    if (nobs > kMaxImportObs) {
        alertError("Unable to import. The number of observations in the SAS data set exceeds the maximum length "
                   "allowed for a Mathematica list.");
        tsl.m_setreadblobphase(2);
        return failWith(hold, eFunctionID_import, eMessageCode_SASDSnObsExceedsMAXINT32, nullptr);
    }
    *pNobs = nobs;
    *pNvars = nvars;

    int bFormatted = 0, bFormattedChar = 0;
    if (tsl.m_getformattedtypesinblob(&bFormatted, &bFormattedChar) != 0) {
        alertError("readBlobToTesselDataList: m_getformattedtypesinblob failed.");
        return failInternal(hold, "getformattedtypesinblob failed");
    }

    unsigned bProgress = 0;
    if (nobs >= kProgressMinObs) {
        showProgressWin(eCalyxTaskID_import_readListFromBlob);
        bProgress = (unsigned)progressWinIsUp();
    }

    const char *pszLabel = tsl.m_getdslabelfromblob();
    int bProtected = 0, bEncrypted = 0;
    tsl.m_gethasreadpwdfromblob(&bProtected, &bEncrypted);

    if (!allocColumnArrays(nvars))
        return failWith(hold, eFunctionID_default, eMessageCode_outOfMem, nullptr);

    ReadPass pass = {};
    pass.hold = hold;
    pass.nobs = nobs;
    pass.nvars = nvars;
    pass.bFormatted = bFormatted;
    pass.bProgress = bProgress;
    pass.bDataset = tsl.m_bMMDataset != 0;
    pass.bMaxItems = pass.bDataset && tsl.m_bMaxRowsGiven && tsl.m_nMaxRows > 0;

    if (!putTableInformation(&pass, usePathForm, pszLibDotMember, pszLabel, bProtected, bEncrypted))
        return 0;
    if (nobs == 0) {
        WSPutFunction(hold, "List", 0);
    } else {
        if (!putDataHead(&pass))
            return 0;
        if (pass.bDataset && !encodeRowOpenings(&pass))
            return failWith(hold, eFunctionID_default, eMessageCode_outOfMem, nullptr);
        if (bProgress)
            beginProgressPass();
        unsigned bRows = putRows(&pass);
        freeRowOpenings(&pass);
        if (!bRows)
            return 0;
        if (pass.bMaxItems) {
            WSPutFunction(hold, "Rule", 2);
            WSPutSymbol(hold, "MaxItems");
            WSPutInteger(hold, tsl.m_nMaxRows);
        }
    }

    if (tsl.m_setreadblobphase(2) != 0) {
        alertError("readBlobToTesselDataList: m_setreadblobphase(2) failed.");
        setProgressCommand(1, kProgressCommandFailed);
        return failInternal(hold, "setphasefromblob(2) failed");
    }
    setProgressCommand(1, kProgressCommandFinished);
    return 1;
}

} // namespace

unsigned readBlobToTesselDataList(WSLINK link, unsigned usePathForm, long long *pNobs, int *pNvars)
{
    freeColumnArrays();
    tsl.m_setreadwritemode(1);
    if (tsl.m_setreadblobphase(0) != 0) {
        alertError("readBlobToTesselDataList: m_setreadblobphase(0) failed.");
        return failInternal(nullptr, "setphasefromblob(0) failed");
    }
    // The answer is held on the caller's link, or here on a loopback link, until it is whole.
    bool bOnLink = false;
#ifdef WS_EXT_HELD_EXPRESSIONS
    bOnLink = WSHoldExpression(link) != 0;
#endif
    int err = 0;
    WSLINK hold = bOnLink ? link : stdenv != nullptr ? WSLoopbackOpen(stdenv, &err) : nullptr;
    if (hold == nullptr)
        return failWith(nullptr, eFunctionID_default, eMessageCode_outOfMem, nullptr);
    unsigned ok = readPass(hold, usePathForm, pNobs, pNvars);
#ifdef WS_EXT_HELD_EXPRESSIONS
    if (bOnLink) {
        // A plain value's put is not checked: one that failed shows here, and the answer is dropped.
        if (ok && !WSReleaseExpression(link)) {
            bool bTooBig = WSError(link) == WSEPBIG;
            ok = failInternal(hold, bTooBig ? kAnswerTooBigPhrase : "unable to insert data list into stdlink stream");
        }
        return ok;
    }
#endif
    if (ok && !WSTransferExpression(link, hold)) {
        // The complete answer did not fit on the link (or the link failed): none of it was sent.
        bool bTooBig = WSError(link) == WSEPBIG || WSError(hold) == WSEPBIG;
        ok = failInternal(hold, bTooBig ? kAnswerTooBigPhrase : "unable to insert data list into stdlink stream");
    }
    WSClose(hold);
    return ok;
}
