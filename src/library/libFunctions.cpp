// library/libFunctions.cpp -- tslAssignLibname, tslListMembers, tslDataSetExistsQ and the PROC
// DATASETS listing they share with tslImport.
//
// A libref or lib.member from the user ends up in a SAS program (the listing) or in a task the SAS
// side turns into one (assign, exists): each is checked to be a SAS name before SAS is asked, so
// that no value can end a statement and start another. Every worker writes exactly one answer; a
// task that fails is answered by answerTaskFailure as a rule, and where it is not the
// worker answers.
#include "library/libFunctions.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dialogs.h"
#include "exchange/reader.h"
#include "library/names.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "options/options.h"
#include "session/session.h"
#include "files/files.h"
#include "wstp.h"

constexpr int kLibrefMax = 8;        // SAS librefs have at most 8 characters
constexpr int kMemberNameMax = 32;   // SAS member names have at most 32 characters
constexpr int kProcDatasetsProgramSize = 512; // the listing program: at most 511 characters

// ---- SAS names ----

static int isNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

static int isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9');
}

// The length of the SAS name at s (0 when none starts there).
static size_t nameLength(const char *s)
{
    if (!isNameStart(s[0]))
        return 0;
    size_t n = 1;
    while (isNameChar(s[n]))
        n++;
    return n;
}

unsigned isSASName(const char *s, size_t nMax)
{
    if (s == nullptr)
        return 0;
    size_t n = nameLength(s);
    return n > 0 && n <= nMax && s[n] == '\0';
}

unsigned isSASLibDotMember(const char *s)
{
    if (s == nullptr)
        return 0;
    size_t n = nameLength(s);
    if (n == 0)
        return 0;
    const char *p = s + n;
    if (*p == '.') {
        if (n > (size_t)kLibrefMax)
            return 0;
        size_t m = nameLength(p + 1);
        if (m == 0 || m > (size_t)kMemberNameMax)
            return 0;
        p += 1 + m;
    } else if (n > (size_t)kMemberNameMax) {
        return 0;
    }
    if (*p == '\0')
        return 1;
    // A data set options clause: it must close the text, and nothing in it may end the statement.
    size_t rest = strlen(p);
    return p[0] == '(' && p[rest - 1] == ')' && strchr(p, ';') == nullptr;
}

// ---- Answers ----


// The whole answer "value is not a valid value for KEYWORD", then the result (null: List[]).
static void answerNotAName(const char *pszValue, const char *pszKeyword, const char *pszResult)
{
    char szExcerpt[kMessageExcerptSize];
    answerMessage(eFunctionID_default, eMessageCode_optionValueIsNotRecognized, messageExcerpt(pszValue, 0, szExcerpt),
                  pszKeyword, pszResult);
}


// ---- The member listing ----

unsigned runTaskForProcDatasets(int fid)
{
    const char *pszResult = fid == eFunctionID_import ? nullptr : kStatusFailed; // null: List[]
    if (!isSASName(tsl.m_szLibname, kLibrefMax)) {
        answerNotAName(tsl.m_szLibname, "LIBNAME", pszResult);
        return 0;
    }
    char szProgram[kProcDatasetsProgramSize];
    int n = snprintf(szProgram, sizeof szProgram,
                     "ods output Members=memlist; proc datasets library=%s memtype=(%s); run; quit;", tsl.m_szLibname,
                     fid == eFunctionID_import ? "DATA" : tsl.m_szMemTypes);
    if (fid == eFunctionID_import && n > 0 && (size_t)n < sizeof szProgram)
        snprintf(szProgram + n, sizeof szProgram - (size_t)n, "%s",
                 "\r\ndata memlist; set memlist; keep name filesize; if memtype EQ \"DATA\" then output; run;");
    if (!saveSASProgramToTempFile(eFunctionID_viewLib, szProgram)) {
        alertError("runTaskForProcDatasets: saveSASProgramToTempFile for RunProcDatasetsProgram failed");
        // The result completes the message the save opened, when it opened one.
        abandonIncoming();
        putResult(pszResult);
        endAnswer();
        return 0;
    }
    TaskArgs args = {eCalyxTaskID_submit_proc_datasets, tsl.m_szTempProgramPath, nullptr, nullptr};
    TaskReply reply;
    unsigned bOk = sendTaskGuarded(fid, &args, &reply,
                                   "runTaskForProcDatasets: sendTaskToCalyx(run proc datasets): caught error");
    if (bOk && reply.nRC <= kTaskRCDoneWithStatus)
        return 1;
    if (!answerTaskFailure(fid, args.nTaskId, &reply, fid == eFunctionID_import)) {
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_internalError, "unable to list the members of the library",
                   nullptr, nullptr);
        putResult(pszResult);
        endAnswer();
    }
    return 0;
}

// ---- tslAssignLibname ----

// Task 200 for the checked libref and folder, and the whole answer.
static void assignLibrefInSAS(void)
{
    TaskArgs args = {eCalyxTaskID_assignLibname, nullptr, nullptr, nullptr};
    TaskReply reply;
    unsigned bOk = sendTaskGuarded(eFunctionID_assignLibname, &args, &reply, "TSLAssignLibname: caught error");
    // 999 (done, nothing to read) is a success as much as 1000 (done, with a status text): the
    // libref is assigned either way, and the call is told so.
    if (bOk && (reply.nRC == kTaskRCDoneWithStatus || reply.nRC == kTaskRCDone)) {
        if (stdlink != nullptr)
            WSClearError(stdlink);
        putMessage(eFunctionID_assignLibname, eMessageCode_assignLibnameSucceeded, tsl.m_szLibname, nullptr, nullptr);
        putStatus(kStatusSuccess);
        endAnswer();
        return;
    }
    if (!answerTaskFailure(eFunctionID_assignLibname, args.nTaskId, &reply, 0)) {
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_internalError, "unable to assign libname", nullptr, nullptr);
        putStatus(kStatusFailed);
        endAnswer();
    }
}

void extAssignLibname(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (!tsl.m_bSASIsRunning) {
        answerSASNotRunning(kStatusFailed);
        return;
    }
    resetAssignLibnameOptions();
    if (!parseOptions(g_assignLibnameOptions, g_nAssignLibnameOptions, 0)) {
        putStatus(kStatusFailed);
        endAnswer();
        return;
    }
    if (tsl.m_bPathGiven) {
        if (!tsl.m_bLibnameGiven) {
            answerMessage(eFunctionID_default, eMessageCode_pathOptWithoutLibnameOptNotAllowed, nullptr, nullptr,
                          kStatusFailed);
            return;
        }
        if (!fileExists(tsl.m_szLibPath)) {
            answerMessage(eFunctionID_default, eMessageCode_pathDNE, nullptr, nullptr, kStatusFailed);
            return;
        }
    } else if (!showDefineSASLibDlg()) {
        // A dialog program that could not be started has opened the answer with its message.
        abandonIncoming();
        putStatus(kStatusCancelled);
        endAnswer();
        return;
    }
    size_t len = strlen(tsl.m_szLibname);
    if (len == 0) {
        // The message names the option, as the option parser's refusal of an empty value does.
        answerMessage(eFunctionID_default, eMessageCode_optionValueIsEmptyStr, "LIBNAME", nullptr, kStatusFailed);
        return;
    }
    if (len > (size_t)kLibrefMax) {
        answerMessage(eFunctionID_default, eMessageCode_libnameIsTooLong, tsl.m_szLibname, nullptr, kStatusFailed);
        return;
    }
    if (isReservedLibname(tsl.m_szLibname)) {
        answerMessage(eFunctionID_assignLibname, eMessageCode_libnameIsReserved, tsl.m_szLibname, nullptr,
                      kStatusFailed);
        return;
    }
    if (!isSASName(tsl.m_szLibname, kLibrefMax)) {
        answerNotAName(tsl.m_szLibname, "LIBNAME", kStatusFailed);
        return;
    }
    abandonIncoming();
    if (!beginOperation("tslAssignLibname", kStatusCancelled))
        return;
    assignLibrefInSAS();
    endOperation();
}

// ---- tslListMembers ----

void extListMembers(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (!tsl.m_bSASIsRunning) {
        answerSASNotRunning(kStatusFailed);
        return;
    }
    if (!parseListMembersOptions()) {
        putStatus(kStatusFailed);
        endAnswer();
        return;
    }
    if (!tsl.m_bLibnameGiven || tsl.m_szLibname[0] == '\0')
        snprintf(tsl.m_szLibname, sizeof tsl.m_szLibname, "%s", "WORK");
    if (strlen(tsl.m_szLibname) > (size_t)kLibrefMax) {
        answerMessage(eFunctionID_default, eMessageCode_libnameIsTooLong, tsl.m_szLibname, nullptr, kStatusFailed);
        return;
    }
    abandonIncoming();
    // The listing is written into WORK.MEMLIST, which the whole SAS session shares, and read back
    // from there: both tasks are one operation, so that no other link program's listing comes
    // between them.
    if (!beginOperation("tslListMembers", kStatusCancelled))
        return;
    if (runTaskForProcDatasets(eFunctionID_viewLib)) {
        snprintf(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, "%s", "work.memlist");
        // The table information starts with Rule["Path", ...] (the Path form). A member listing has
        // no file of its own, so the path is empty: left as it was, it would show the file of an
        // earlier tslImport or tslDataSetExistsQ as if it were this library's. On success the
        // answer loop ends the packet.
        tsl.m_szPath[0] = '\0';
        runTaskForImport(eFunctionID_viewLib, 1, 1);
    }
    endOperation();
}

// ---- tslDataSetExistsQ ----

// Opens the answer with a message of up to two strings; the trampoline writes the result.
static void openMessage(int nCode, const char *s1, const char *s2)
{
    abandonIncoming();
    putMessage(eFunctionID_default, nCode, s1, s2, nullptr);
}

// Moves the messages of an answer captured on a loopback link onto stdlink, each opening one more
// CompoundExpression, and drops the captured result: the caller's result completes them.
static void transferCapturedMessages(WSLINK loop)
{
    for (;;) {
        int nArgs = 0;
        if (!WSTestHead(loop, "CompoundExpression", &nArgs) || nArgs != 2)
            return;
        WSPutFunction(stdlink, "CompoundExpression", 2);
        WSTransferExpression(stdlink, loop);
    }
}

// Whether a reply of task 201 is a finding. 999 and 1000 say the data set exists and 1001 that it
// does not; a 1001 whose status is an ERROR text, or any other code above 1000, says that the task
// itself failed, which must not read as "it does not exist".
static unsigned isExistsFinding(const TaskReply *pReply)
{
    if (pReply->nRC <= kTaskRCDoneWithStatus)
        return 1;
    if (pReply->nRC != kTaskRCFailed)
        return 0;
    return !pReply->bHaveStatus || strncmp(pReply->szStatus, "ERROR", 5) != 0;
}

// Task 201 with its failure answer captured: a failed task is answered whole (message, $Failed,
// packet ended), but tslDataSetExistsQ answers one integer, which the trampoline writes. The
// failure is therefore written to a loopback link; its messages are moved onto the call's link,
// its result is dropped, and -1 completes the answer. 1 = the task gave a finding, *pbExists which
// (isExistsFinding); 0 = it failed, its message written.
static unsigned sendExistsTask(unsigned *pbExists)
{
    WSENV env = stdenv;
    WSENV ownEnv = nullptr;
    if (env == nullptr)
        env = ownEnv = WSInitialize(nullptr);
    int err = 0;
    WSLINK loop = env != nullptr ? WSLoopbackOpen(env, &err) : nullptr;
    if (loop == nullptr) {
        alertError("TSLCheckIfDataSetExists: unable to open a loopback link");
        openMessage(eMessageCode_internalError, "unable to open loopback link", nullptr);
        if (ownEnv != nullptr)
            WSDeinitialize(ownEnv);
        return 0;
    }
    WSLINK callLink = stdlink;
    stdlink = loop;
    TaskArgs args = {eCalyxTaskID_checkIfDataSetExists, nullptr, nullptr, nullptr};
    TaskReply reply;
    unsigned bOk = sendTaskGuarded(eFunctionID_dataSetExistsQ, &args, &reply, "TSLCheckIfDataSetExists: caught error");
    if (bOk && !isExistsFinding(&reply))
        bOk = 0; // a reply, but a failed one: SAS's status message, as for any other task
    if (bOk)
        *pbExists = reply.nRC <= kTaskRCDoneWithStatus;
    else
        answerTaskFailure(eFunctionID_dataSetExistsQ, args.nTaskId, &reply, 0);
    // Whatever was written is closed by a marker, so that it can be read back whole.
    WSPutSymbol(loop, "Null");
    WSEndPacket(loop);
    stdlink = callLink;
    if (stdlink != nullptr)
        transferCapturedMessages(loop);
    WSClose(loop);
    if (ownEnv != nullptr)
        WSDeinitialize(ownEnv);
    return bOk;
}

int extCheckIfDataSetExists(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (!tsl.m_bSASIsRunning) {
        openMessage(eMessageCode_SASIsNotRunning, nullptr, nullptr);
        return -1;
    }
    resetDataSetExistsOptions();
    if (!parseOptions(g_dataSetExistsOptions, g_nDataSetExistsOptions, 0))
        return -1;
    if (tsl.m_bLibDotMemberGiven) {
        if (tsl.m_bPathGiven) {
            dropPathOption();
            openMessage(eMessageCode_libDotMemberOptTakesPriorityOverPath, nullptr, nullptr);
        }
        if (!isSASLibDotMember(tsl.m_szLibDotMember)) {
            char szExcerpt[kMessageExcerptSize];
            openMessage(eMessageCode_optionValueIsNotRecognized, messageExcerpt(tsl.m_szLibDotMember, 0, szExcerpt),
                        "LIBDOTMEMBER");
            return -1;
        }
        abandonIncoming();
        unsigned bExists = 0;
        // The answer is one integer, which the trampoline writes: a cancelled wait opens it with
        // its message and -1 completes it.
        if (acquireOperationLock() == eOperation_cancelled) {
            releaseOperationLock();
            openMessage(eMessageCode_userCancelledProcess, "tslDataSetExistsQ", nullptr);
            return -1;
        }
        unsigned bRan = sendExistsTask(&bExists);
        releaseOperationLock();
        if (!bRan) {
            alertDebug("TSLCheckIfDataSetExists: checkIfDataSetExists task failed");
            return -1;
        }
        if (bExists)
            return 1;
        alertDebug("TSLCheckIfDataSetExists: return 0");
        return 0;
    }
    if (tsl.m_bPathGiven) {
        abandonIncoming();
        return fileExists(tsl.m_szPath) ? 1 : 0;
    }
    openMessage(eMessageCode_eitherPathOrLibDotMemberOptIsRequired, nullptr, nullptr);
    return -1;
}
