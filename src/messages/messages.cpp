// messages/messages.cpp -- the function-symbol and message-name lookups and the message emitters.
#include "messages/messages.h"

#include "wstp.h"

// Every code of the list once, each in 1..kMaxMessageCode.
static constexpr bool messageCodesFitTheTable()
{
    const int codes[] = {
#define TSL_MESSAGE_CODE_NUMBER(code, name) code,
        TSL_MESSAGE_CODES(TSL_MESSAGE_CODE_NUMBER)
#undef TSL_MESSAGE_CODE_NUMBER
    };
    bool seen[kMaxMessageCode + 1] = {};
    for (int code : codes) {
        if (code < 1 || code > kMaxMessageCode || seen[code])
            return false;
        seen[code] = true;
    }
    return true;
}
static_assert(messageCodesFitTheTable(), "a message code repeats or lies outside 1..kMaxMessageCode");

// Message names by code, made from the list; index 0 and the unnamed codes hold null.
struct MessageNames {
    const char *names[kMaxMessageCode + 1];
};
static constexpr MessageNames makeMessageNames()
{
    MessageNames t = {};
#define TSL_MESSAGE_CODE_NAME(code, name) t.names[code] = #name;
    TSL_MESSAGE_CODES(TSL_MESSAGE_CODE_NAME)
#undef TSL_MESSAGE_CODE_NAME
    return t;
}
static constexpr MessageNames s_messageNames = makeMessageNames();

const char *getFunctionSymbol(int id)
{
    switch (id) {
    case eFunctionID_startSAS: return "TSLStartSAS";
    case eFunctionID_exitSAS: return "TSLExitSAS";
    case eFunctionID_submit: return "TSLSubmit";
    case eFunctionID_import: return "TSLImport";
    case eFunctionID_export: return "TSLExport";
    case eFunctionID_showOutputAndLog: return "TesselShowOutputAndLog";
    case eFunctionID_assignLibname: return "TSLAssignLibname";
    case eFunctionID_preferences: return "TSLPreferences";
    case eFunctionID_about: return "TSLAbout";
    case eFunctionID_version: return "TSLVersion";
    case eFunctionID_reportProblem: return "TSLReportProbem";
    case eFunctionID_dataSetExistsQ: return "TSLDataSetExistsQ";
    case eFunctionID_checkSAS: return "TSLCheckSAS";
    case eFunctionID_resetSAS: return "TSLResetSAS";
    case eFunctionID_viewLib: return "ViewLib";
    default: return "Tessel";
    }
}

const char *getMessageName(int code)
{
    if (code < 1 || code > kMaxMessageCode)
        return nullptr;
    return s_messageNames.names[code];
}

// Opens the answer: CompoundExpression[Message[MessageName[sym, "name"], then nArgs arguments
// follow from the caller. 0 when there is nothing to write or a put failed.
static int openMessage(int fid, int code, int nArgs)
{
    const char *pszName = getMessageName(code);
    if (stdlink == nullptr || pszName == nullptr)
        return 0;
    return WSPutFunction(stdlink, "CompoundExpression", 2)
        && WSPutFunction(stdlink, "Message", 1 + nArgs)
        && WSPutFunction(stdlink, "MessageName", 2)
        && WSPutSymbol(stdlink, getFunctionSymbol(fid))
        && WSPutString(stdlink, pszName);
}

int putMessage(int fid, int code, const char *s1, const char *s2, const char *s3)
{
    // The leading non-null strings are the arguments: a null ends the list.
    const char *args[3] = {s1, s2, s3};
    int nArgs = 0;
    while (nArgs < 3 && args[nArgs] != nullptr)
        nArgs++;
    if (!openMessage(fid, code, nArgs))
        return 0;
    for (int i = 0; i < nArgs; i++)
        if (!WSPutString(stdlink, args[i]))
            return 0;
    return 1;
}

int putMessageInt(int fid, int code, int i)
{
    return openMessage(fid, code, 1) && WSPutInteger(stdlink, i);
}

int putMessageIntInt(int fid, int code, int i, int j)
{
    return openMessage(fid, code, 2) && WSPutInteger(stdlink, i) && WSPutInteger(stdlink, j);
}

int putMessageIntIntInt(int code, int i, int j, int k)
{
    return openMessage(eFunctionID_export, code, 3) && WSPutInteger(stdlink, i)
        && WSPutInteger(stdlink, j) && WSPutInteger(stdlink, k);
}

int putMessageStrInt(int fid, int code, const char *s, int i)
{
    if (s == nullptr)
        return 0;
    return openMessage(fid, code, 2) && WSPutString(stdlink, s) && WSPutInteger(stdlink, i);
}

int putMessageBatchStatusFull(const char *s1, const char *s2, const char *s3, const char *s4,
                              const char *s5, const char *s6)
{
    const char *args[6] = {s1, s2, s3, s4, s5, s6};
    for (const char *s : args)
        if (s == nullptr)
            return 0; // a null cannot be put as a string; write nothing rather than half a message
    if (!openMessage(eFunctionID_submit, eMessageCode_SASSystemBatchStatusFull, 6))
        return 0;
    for (const char *s : args)
        if (!WSPutString(stdlink, s))
            return 0;
    return 1;
}

int putMessageOptionTooLong(const char *s1, int n, const char *s2)
{
    if (s1 == nullptr || s2 == nullptr)
        return 0;
    return openMessage(eFunctionID_default, eMessageCode_optionValueExceedsAllowedLen, 3)
        && WSPutString(stdlink, s1) && WSPutInteger(stdlink, n) && WSPutString(stdlink, s2);
}

void abandonIncoming(void)
{
    if (stdlink == nullptr)
        return;
    WSClearError(stdlink);
    WSNewPacket(stdlink);
    WSClearError(stdlink);
}

void endAnswer(int bFlush)
{
    if (stdlink == nullptr)
        return;
    WSEndPacket(stdlink);
    if (bFlush)
        WSFlush(stdlink);
}

int putStatus(const char *status)
{
    if (stdlink == nullptr)
        return 0;
    return WSPutSymbol(stdlink, status);
}

int answerInternalError(const char *phrase)
{
    if (stdlink == nullptr)
        return 0;
    if (!putMessage(eFunctionID_default, eMessageCode_internalError, phrase, nullptr, nullptr))
        return 0;
    return putStatus(kStatusFailed);
}

void putResult(const char *pszResult)
{
    if (pszResult != nullptr) {
        putStatus(pszResult);
    } else if (stdlink != nullptr) {
        WSClearError(stdlink);
        WSPutFunction(stdlink, "List", 0);
    }
}

void answerMessage(int nFunctionId, int nCode, const char *s1, const char *s2, const char *pszResult, int bFlush)
{
    abandonIncoming();
    putMessage(nFunctionId, nCode, s1, s2, nullptr);
    putResult(pszResult);
    endAnswer(bFlush);
}

void answerInternal(const char *pszPhrase, const char *pszResult)
{
    answerMessage(eFunctionID_default, eMessageCode_internalError, pszPhrase, nullptr, pszResult);
}

void answerSASNotRunning(const char *pszResult)
{
    answerMessage(eFunctionID_default, eMessageCode_SASIsNotRunning, nullptr, nullptr, pszResult);
}
