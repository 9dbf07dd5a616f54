// export/writer.cpp -- the observation writer: reads tslExport's observations list from the link and
// hands every value to calyx.dll, which writes it into the data exchange file.
//
// The columns were declared to the library and recorded in the column arrays before the writer
// runs (the export's metadata parse). Values go to the library one at a time as they are read; no
// observation is held. The usual value, a number or a string, is read with one get and no mark:
// a get that fails leaves the position where it was, so any other value needs no mark either: one
// more get reads its head (Interpretation, Missing, DateObject), compared where the link holds it.
// Strings are read in place and nothing here allocates per value.
//
// Every failure discards the rest of the call, opens the answer with its message
// (CompoundExpression[Message[...], ) and returns 0; the export writes the result. Messages go to
// stdlink, as every emitter writes them; the link read is stdlink as well.
#include "export/export.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "messages/messages.h"
#include "options/columns.h"
#include "protocol/taskRegion.h"
#include "win32/win32.h"
#include "wstp.h"

constexpr int kProgressMinObs = 100;      // from this many observations the progress window shows
constexpr int kProgressRowsPerBlock = 10; // observations between estimates
// The window is looked for on a tenth observation once this long has passed since the last look.
// A look enumerates every top-level window of the desktop (some 50 us); at every tenth
// observation it would cost several times the writing itself, while a window that went away is
// noticed as well a quarter of a second later. Cancel is seen at every observation.
constexpr DWORD kWindowLookMs = 250;
constexpr double kSecondsPerDay = 86400.0;
constexpr double kSecondsFrom1900To1960 = 1893369600.0; // absolute time counts from 1900, SAS from 1960
constexpr double kFileTimeUnitsPerSecond = 10000000.0;  // FILETIME counts 100 ns units
constexpr double kFileTimeUnitsPerDay = 864000000000.0;
constexpr int kMinDateComponents = 3; // {y, m, d}
constexpr int kMaxDateComponents = 6; // {y, m, d, h, mi, s}
constexpr int kDateObjectArgs = 4;    // DateObject[{components}, s1, s2, z]

namespace {

// One pass over the observations.
struct WritePass {
    WSLINK link;                // the link the observations are read from (stdlink)
    int nObs;                   // observations in the list
    unsigned bProgress;         // 1: the progress window is up for this pass
    DWORD dwLastWindowLook;     // clock (ms) of the last look for the window, or of the pass's start
    unsigned bHaveZeroHour;     // zeroHour holds the file time of 1 January 1960 00:00:00
    long long zeroHour;         // ... in 100 ns units since 1601, computed at the first date
};

void discardIncoming(WSLINK link)
{
    WSClearError(link);
    WSNewPacket(link);
    WSClearError(link);
}

// The value of column icol in observation irow is not one its column takes.
unsigned refuseValue(WSLINK link, int icol, int irow)
{
    discardIncoming(link);
    putMessageIntInt(eFunctionID_export, eMessageCode_unableToObtainVarValue, icol, irow);
    return 0;
}

unsigned refuseDate(WSLINK link, int icol, int irow)
{
    discardIncoming(link);
    putMessageIntInt(eFunctionID_export, eMessageCode_unableToParseDateValue, icol, irow);
    return 0;
}

unsigned refuseConversion(WSLINK link, const char *pszWhich, DWORD dwError)
{
    discardIncoming(link);
    putMessageStrInt(eFunctionID_export, eMessageCode_unableToConvertDate, pszWhich, (int)dwError);
    return 0;
}

// Skips n whole expressions (the arguments of Missing, the value an Interpretation shows); 0 when
// the link fails.
unsigned skipExpressions(WSLINK link, int n)
{
    for (int k = 0; k < n; ++k)
        if (!WSTransferExpression(nullptr, link))
            return 0;
    return 1;
}

// One of the three items after a DateObject's components: the next token's type into
// *pnTokenType; a string, symbol or number is read and discarded. 0 after the message for a token
// whose value cannot be read. A number is read whatever its kind: an integer time zone left
// selected would be read again as the observation's next value.
unsigned parseTableAttributeOptions(WSLINK link, int *pnTokenType)
{
    int nType = WSGetNext(link);
    *pnTokenType = nType;
    const char *pszItem = nullptr, *pszAlert = nullptr;
    const char *psz = nullptr;
    double d = 0;
    switch (nType) {
    case WSTKSTR:
    case WSTKOLDSTR:
        if (WSGetString(link, &psz)) {
            WSReleaseString(link, psz);
            return 1;
        }
        pszItem = "WSTKSTR";
        pszAlert = "parseTableAttributeOptions: WSGetNext returns: WSTKSTR but failed to obtain its value.";
        break;
    case WSTKSYM:
    case WSTKOLDSYM:
        if (WSGetSymbol(link, &psz)) {
            WSReleaseSymbol(link, psz);
            return 1;
        }
        pszItem = "WSTKSYM";
        pszAlert = "parseTableAttributeOptions: WSGetNext returns: WSTKSYM but failed to obtain its value.";
        break;
    case WSTKREAL:
    case WSTKOLDREAL:
    case WSTKINT:
    case WSTKOLDINT:
        if (WSGetDouble(link, &d))
            return 1;
        pszItem = "WSTKREAL";
        pszAlert = "parseTableAttributeOptions: WSGetNext returns: WSTKREAL but failed to obtain its value.";
        break;
    default:
        return 1; // a function or an error: the caller refuses the type
    }
    alertError(pszAlert);
    discardIncoming(link);
    putMessage(eFunctionID_default, eMessageCode_unableToGetValueFromWLinkForItemType, pszItem, nullptr, nullptr);
    return 0;
}

// A date read for a date, datetime or time column.
struct DateValue {
    unsigned bGotValue;   // 1: a number or components were read
    double dValue;        // the number, when nComponents is 0
    int nComponents;      // 3 to 6 components read, 0 for a plain number
    int components[5];    // year, month, day, hour, minute
    double dSeconds;      // the sixth component; 0 without it
};

// Reads the arguments of a DateObject whose head has been read (nArgs of them): {y, m, d[, h[,
// mi[, s]]]}, s1, s2, z, or a single number t. 1 when read, or with bGotValue 0 when the argument
// is neither (the caller refuses it); 0 after a failure for which the message is written.
//
// A DateObject must have exactly the arguments its form has (components and three more, or one
// number): a short one would read into the next value, a long one would leave arguments to be
// read as values. The seconds are read as a number, so that a fractional second is kept; the
// other components are integers. The number is tried first: it is one get, and a token is either
// a number or a function, so the order changes nothing else.
unsigned parseTokenForDate(WSLINK link, int irow, int iVar, int nArgs, DateValue *pDate)
{
    *pDate = DateValue{};
    double d = 0;
    if (WSGetDouble(link, &d)) {
        if (nArgs != 1)
            return refuseDate(link, iVar + 1, irow);
        pDate->bGotValue = 1;
        pDate->dValue = d;
        return 1;
    }
    WSClearError(link);
    int n = 0;
    if (!WSTestHead(link, "List", &n)) {
        WSClearError(link);
        return 1; // neither components nor a number
    }
    if (nArgs != kDateObjectArgs || n < kMinDateComponents || n > kMaxDateComponents)
        return refuseDate(link, iVar + 1, irow);
    pDate->bGotValue = 1;
    pDate->nComponents = n;
    for (int k = 0; k < n; ++k) {
        int ok = k < 5 ? WSGetInteger(link, &pDate->components[k]) : WSGetDouble(link, &pDate->dSeconds);
        if (!ok)
            return refuseDate(link, iVar + 1, irow);
    }
    // Two strings (the granularity and the calendar) and a number (the time zone), read and not
    // used: the time zone does not enter the conversion.
    for (int nItem = 0; nItem < 3; ++nItem) {
        int nType = 0;
        if (!parseTableAttributeOptions(link, &nType))
            return 0;
        bool bWanted = nItem < 2 ? nType == WSTKSTR
                                 : nType == WSTKREAL || nType == WSTKINT || nType == WSTKOLDINT || nType == WSTKOLDREAL;
        if (!bWanted)
            return refuseDate(link, iVar + 1, irow);
    }
    WSClearError(link);
    return 1;
}

bool isLeapYear(int nYear)
{
    return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0;
}

// Whether the calendar time exists: the month 1 to 12, the day within its month, the time of day
// within a day. The system's conversion is not relied on for this: some versions roll a day past
// the month's end into the next month (29 February of a common year becomes 1 March), which would
// write another date than the one given.
bool isCalendarTime(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond)
{
    static const int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (nMonth < 1 || nMonth > 12 || nYear < 0 || nYear > 0xFFFF)
        return false;
    int nDays = kDaysInMonth[nMonth - 1] + (nMonth == 2 && isLeapYear(nYear) ? 1 : 0);
    return nDay >= 1 && nDay <= nDays && nHour >= 0 && nHour < 24 && nMinute >= 0 && nMinute < 60 && nSecond >= 0 &&
           nSecond < 60;
}

constexpr int kFirstFileTimeYear = 1601;  // the system converts calendar times of these years
constexpr int kLastFileTimeYear = 30827;

// Days from 1 January 1601 to the calendar day given (a valid one of the Gregorian calendar), by
// whole 400-year eras counted from 1 March so that the leap day ends a year.
long long daysFrom1601(int nYear, int nMonth, int nDay)
{
    long long y = nYear - (nMonth <= 2 ? 1 : 0);
    long long era = y / 400; // y >= 1600
    long long yoe = y - era * 400;
    long long doy = (153 * (nMonth + (nMonth > 2 ? -3 : 9)) + 2) / 5 + nDay - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    long long nFrom0000 = era * 146097 + doe; // days since 1 March of the year 0
    return nFrom0000 - 584694;               // 1 January 1601 is day 584694 of that count
}

// The file time of a calendar time, in 100 ns units since 1601; 0 with *pdwError set when the
// calendar time does not exist (ERROR_INVALID_PARAMETER, as the system answers) or lies outside
// the system's range.
unsigned fileTimeOf(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, long long *pTime,
                    DWORD *pdwError)
{
    if (!isCalendarTime(nYear, nMonth, nDay, nHour, nMinute, nSecond)) {
        *pdwError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // Inside the system's range (years 1601 to 30827) the file time is counted here: it is the
    // same number, and the export of a million dates does not make a million system calls.
    if (nYear >= kFirstFileTimeYear && nYear <= kLastFileTimeYear) {
        long long nDays = daysFrom1601(nYear, nMonth, nDay);
        *pTime = ((nDays * 24 + nHour) * 60 + nMinute) * 60 + nSecond;
        *pTime *= (long long)kFileTimeUnitsPerSecond;
        return 1;
    }
    SYSTEMTIME st = {};
    st.wYear = (WORD)nYear;
    st.wMonth = (WORD)nMonth;
    st.wDay = (WORD)nDay;
    st.wHour = (WORD)nHour;
    st.wMinute = (WORD)nMinute;
    st.wSecond = (WORD)nSecond;
    FILETIME ft;
    if (!SystemTimeToFileTime(&st, &ft)) {
        *pdwError = GetLastError();
        return 0;
    }
    *pTime = (long long)(((unsigned long long)ft.dwHighDateTime << 32) | ft.dwLowDateTime);
    return 1;
}

// The SAS number of date components for a column of class nClass; 0 after the message.
//
// The whole date and time is written: a datetime column gets the seconds of the time of day as
// well, and a date column the time of day as a fraction of the day, as a plain number with a time
// of day gives one. A time column takes the time of day, in seconds since midnight; the date is
// checked all the same, and a DateObject without a time of day is refused there, as it holds no
// time to write.
unsigned sasNumberOfDate(WritePass *pass, int icol, int irow, int nClass, const DateValue *pDate, double *pdValue)
{
    WSLINK link = pass->link;
    const int *c = pDate->components;
    int nHour = pDate->nComponents > 3 ? c[3] : 0;
    int nMinute = pDate->nComponents > 4 ? c[4] : 0;
    double dSeconds = pDate->dSeconds;
    if (!(dSeconds >= 0.0 && dSeconds < 60.0)) // also a NaN
        return refuseConversion(link, "user", ERROR_INVALID_PARAMETER);
    double dWholeSeconds = std::floor(dSeconds);
    long long t = 0;
    DWORD dwError = 0;
    if (!fileTimeOf(c[0], c[1], c[2], nHour, nMinute, (int)dWholeSeconds, &t, &dwError))
        return refuseConversion(link, "user", dwError);
    double dFraction = dSeconds - dWholeSeconds; // of a second
    if (nClass == eSASFormatClass_time) {
        if (pDate->nComponents == kMinDateComponents)
            return refuseDate(link, icol, irow);
        *pdValue = nHour * 3600.0 + nMinute * 60.0 + dSeconds;
        return 1;
    }
    if (!pass->bHaveZeroHour) {
        if (!fileTimeOf(1960, 1, 1, 0, 0, 0, &pass->zeroHour, &dwError))
            return refuseConversion(link, "sas zero hour", dwError);
        pass->bHaveZeroHour = 1;
    }
    long long d = t - pass->zeroHour;
    if (nClass == eSASFormatClass_date)
        *pdValue = d / kFileTimeUnitsPerDay + dFraction / kSecondsPerDay;
    else
        *pdValue = d / kFileTimeUnitsPerSecond + dFraction;
    return 1;
}

// A plain number in a column of class nClass: an absolute time, seconds since 1900, for a date or
// datetime column; unchanged otherwise.
double sasNumberOfTime(int nClass, double t)
{
    if (nClass == eSASFormatClass_date)
        return (t - kSecondsFrom1900To1960) / kSecondsPerDay;
    if (nClass == eSASFormatClass_datetime)
        return t - kSecondsFrom1900To1960;
    return t;
}

// The head of a value that is a function with a symbol head, read with one get.
enum ValueHead { eValueHead_none, eValueHead_other, eValueHead_interpretation, eValueHead_missing,
                 eValueHead_dateObject, eValueHead_list };

// Reads the head of the value at the position: eValueHead_none, with the position unchanged and
// the link's error cleared, when the value is no such function; otherwise its kind and argument
// count, the position after the head. The head is compared where the link holds it and released.
int readValueHead(WSLINK link, int *pnArgs)
{
    const char *pszHead = nullptr;
    if (!WSGetFunction(link, &pszHead, pnArgs)) {
        WSClearError(link);
        return eValueHead_none;
    }
    int nHead = strcmp(pszHead, "DateObject") == 0       ? eValueHead_dateObject
                : strcmp(pszHead, "Missing") == 0        ? eValueHead_missing
                : strcmp(pszHead, "Interpretation") == 0 ? eValueHead_interpretation
                : strcmp(pszHead, "List") == 0           ? eValueHead_list
                                                         : eValueHead_other;
    WSReleaseSymbol(link, pszHead);
    return nHead;
}

// A numeric value that is a function, its head read: Missing[...], or in a date, datetime or time
// column a DateObject. A bare list of components there is refused as a malformed date: read as
// components it would take the observation's next three values for a DateObject's other
// arguments.
unsigned writeFunctionValue(WritePass *pass, int icol, int irow, int nHead, int nArgs)
{
    WSLINK link = pass->link;
    int nClass = tsl.m_colFmtClass[icol - 1];
    if (nHead == eValueHead_missing) {
        if (!skipExpressions(link, nArgs))
            return refuseValue(link, icol, irow);
        tsl.m_setvvaln2missinblob(icol);
        return 1;
    }
    if (nClass == eSASFormatClass_other)
        return refuseValue(link, icol, irow);
    if (nHead == eValueHead_list)
        return refuseDate(link, icol, irow);
    if (nHead != eValueHead_dateObject)
        return refuseValue(link, icol, irow);
    DateValue date;
    if (!parseTokenForDate(link, irow, icol - 1, nArgs, &date))
        return 0;
    if (!date.bGotValue)
        return refuseValue(link, icol, irow);
    double v = 0;
    if (date.nComponents == 0)
        v = sasNumberOfTime(nClass, date.dValue);
    else if (!sasNumberOfDate(pass, icol, irow, nClass, &date, &v))
        return 0;
    tsl.m_setvvalninblob(icol, v, nullptr);
    return 1;
}

// A numeric value: a number (an absolute time in a date or datetime column), or a function; an
// Interpretation only when bOuter (the value an Interpretation shows is no Interpretation).
unsigned writeNumericValue(WritePass *pass, int icol, int irow, bool bOuter);

// Interpretation[Symbol[FromCharacterCode[k]], v] is missing; Interpretation[s, v] is v. Its head
// has been read. An Interpretation has two arguments: another count would read into the next
// value or leave one.
unsigned writeInterpretation(WritePass *pass, int icol, int irow, int nArgs)
{
    WSLINK link = pass->link;
    if (nArgs != 2)
        return refuseValue(link, icol, irow);
    int nSymbol = 0;
    if (WSTestHead(link, "Symbol", &nSymbol)) {
        int nCode = 0, k = 0;
        if (nSymbol != 1 || !WSTestHead(link, "FromCharacterCode", &nCode) || nCode != 1 || !WSGetInteger(link, &k) ||
            !skipExpressions(link, 1))
            return refuseValue(link, icol, irow);
        tsl.m_setvvaln2missinblob(icol);
        return 1;
    }
    WSClearError(link);
    const char *psz = nullptr;
    if (!WSGetString(link, &psz))
        return refuseValue(link, icol, irow);
    WSReleaseString(link, psz);
    return writeNumericValue(pass, icol, irow, false);
}

// The usual value, a number, is one get; anything else one more for its head.
unsigned writeNumericValue(WritePass *pass, int icol, int irow, bool bOuter)
{
    WSLINK link = pass->link;
    double v = 0;
    if (WSGetDouble(link, &v)) {
        tsl.m_setvvalninblob(icol, sasNumberOfTime(tsl.m_colFmtClass[icol - 1], v), nullptr);
        return 1;
    }
    WSClearError(link);
    int nArgs = 0;
    int nHead = readValueHead(link, &nArgs);
    if (nHead == eValueHead_none || (nHead == eValueHead_interpretation && !bOuter))
        return refuseValue(link, icol, irow);
    if (nHead == eValueHead_interpretation)
        return writeInterpretation(pass, icol, irow, nArgs);
    return writeFunctionValue(pass, icol, irow, nHead, nArgs);
}

// One value of column icol (1-based) in observation irow.
inline unsigned writeValue(WritePass *pass, int icol, int irow)
{
    WSLINK link = pass->link;
    if (tsl.m_colType[icol - 1] != 0) {
        const char *psz = nullptr;
        if (!WSGetString(link, &psz))
            return refuseValue(link, icol, irow);
        tsl.m_setvvalsinblob(icol, psz);
        WSReleaseString(link, psz);
        return 1;
    }
    return writeNumericValue(pass, icol, irow, true);
}

// The pass ends in failure: the progress window is told (it closes), 0.
unsigned failPass(void)
{
    setProgressCommand(1, kProgressCommandFailed);
    return 0;
}

// The user cancelled in the progress window, or the window went away.
unsigned cancelPass(WSLINK link)
{
    forgetProgressWin();
    alertWarning("Export cancelled.");
    discardIncoming(link);
    putMessage(eFunctionID_default, eMessageCode_userCancelledProcess, "Export", nullptr, nullptr);
    return failPass();
}

// The progress window between observations: Cancel at every one; at every tenth the window
// looked for (when kWindowLookMs have passed) and the estimate posted. 0 after the cancellation's
// answer.
unsigned checkProgress(WritePass *pass, int irow)
{
    if (isProgressCancelled())
        return cancelPass(pass->link);
    if (irow % kProgressRowsPerBlock == 0) {
        DWORD dwNow = g_win32Syscalls.pfnGetTickCount();
        if (dwNow - pass->dwLastWindowLook >= kWindowLookMs) {
            pass->dwLastWindowLook = dwNow;
            if (findProcessWindow(tsl.m_dwShowProgressProcessID) == nullptr) {
                char szAlert[64];
                snprintf(szAlert, sizeof szAlert, "tessel: export: !myFindWindow: irow=%d", irow);
                alertDebugAlways(szAlert);
                return cancelPass(pass->link);
            }
        }
        countProgressBlock(kProgressRowsPerBlock, pass->nObs);
    }
    return 1;
}

// The library's phases 1 and 2 are checked as phase 0 is: a library that ended the pass (a failed
// write, a full disk) would otherwise leave an export that reports success with no file behind.
unsigned failWrite(WSLINK link)
{
    discardIncoming(link);
    putMessage(eFunctionID_default, eMessageCode_unableToWriteObservations, nullptr, nullptr, nullptr);
    return failPass();
}

unsigned writeObservationsToBlob(WSLINK link, int nVars, int nObs)
{
    tsl.m_setnobsinblob(nObs);
    tsl.m_setreadwritemode(4);
    if (tsl.m_setwriteblobphase(0) != 0) {
        discardIncoming(link);
        putMessage(eFunctionID_default, eMessageCode_unableToWriteObservations, nullptr, nullptr, nullptr);
        return 0;
    }

    WritePass pass = {};
    pass.link = link;
    pass.nObs = nObs;
    if (nObs >= kProgressMinObs) {
        showProgressWin(eCalyxTaskID_export_writeListToBlob);
        pass.bProgress = (unsigned)progressWinIsUp();
        if (pass.bProgress) {
            beginProgressPass();
            pass.dwLastWindowLook = g_win32Syscalls.pfnGetTickCount();
        }
    }

    for (int irow = 1; irow <= nObs; ++irow) {
        if (pass.bProgress && !checkProgress(&pass, irow))
            return 0;
        int n = 0;
        if (!WSTestHead(link, "List", &n)) {
            discardIncoming(link);
            if (irow == 1)
                putMessage(eFunctionID_export, eMessageCode_unableToObtainObs, nullptr, nullptr, nullptr);
            else
                putMessageInt(eFunctionID_export, eMessageCode_unableToObtainObsForRowK, irow);
            return failPass();
        }
        if (n != nVars) {
            discardIncoming(link);
            putMessageIntIntInt(eMessageCode_nValuesNEQnVarsInObs, n, nVars, irow);
            return failPass();
        }
        for (int icol = 1; icol <= nVars; ++icol)
            if (!writeValue(&pass, icol, irow))
                return failPass();
        if (tsl.m_setwriteblobphase(1) != 0)
            return failWrite(link);
    }
    setProgressCommand(1, kProgressCommandFinished);
    return 1;
}

} // namespace

int writeTesselDataListToBlob(int *pnObs)
{
    *pnObs = 0;
    WSLINK link = stdlink;
    int nObs = 0;
    if (!WSTestHead(link, "List", &nObs)) {
        discardIncoming(link);
        alertError("writeTesselDataListToBlob: failed to detect input observations list");
        putMessage(eFunctionID_export, eMessageCode_missingObservationsList, nullptr, nullptr, nullptr);
        return 0;
    }
    if (nObs == 0) {
        discardIncoming(link);
        alertError("writeTesselDataListToBlob: observations list is empty");
        putMessage(eFunctionID_export, eMessageCode_emptyObservationsList, nullptr, nullptr, nullptr);
        return 0;
    }
    *pnObs = nObs;
    int nVars = tsl.m_nVarDescriptors;
    // Metadata without Variables declares no column: the first observation, which holds values,
    // is refused for its length, as any observation that does not match the columns is.
    if (nVars == 0) {
        int nFirst = 0;
        if (WSTestHead(link, "List", &nFirst) && nFirst > 0) {
            discardIncoming(link);
            putMessageIntIntInt(eMessageCode_nValuesNEQnVarsInObs, nFirst, 0, 1);
            return 0;
        }
    }
    // The column arrays must describe every column the observations have: the metadata parse
    // made them; without them no value could be told numeric or character.
    if (nVars < 1 || tsl.m_nCols < nVars || tsl.m_colType == nullptr || tsl.m_colFmtClass == nullptr) {
        discardIncoming(link);
        alertError("writeTesselDataListToBlob: the column arrays do not describe the observations");
        putMessage(eFunctionID_default, eMessageCode_internalError, "no column descriptions for the observations",
                   nullptr, nullptr);
        return 0;
    }
    if (!writeObservationsToBlob(link, nVars, nObs))
        return 0;
    if (tsl.m_setwriteblobphase(2) != 0)
        return (int)failWrite(link);
    return 1;
}
