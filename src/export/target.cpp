// export/target.cpp -- the export's target (a lib.member, a SAS data set file, a JMP table, or one
// chosen in the File Save As dialog) and the tasks that make it from the exchange file.
//
// The target is settled before the observations are written: LibDotMember over Path, the
// password dialog for a SAS data set, the overwrite question for an existing file, the split of
// the path into the temporary libref "tessel" and a member, the options clause, and the data set
// name check. A JMP table is written as WORK.tsljmpdtextmp_0R08k0S104U5oq31 and then exported to
// its file by PROC EXPORT. The tasks run after the whole exchange file is written and answer last:
// the call's one answer is the truth about all of them.
#include "export/export.h"

#include <cstdio>
#include <cstring>

#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "files/files.h"
#include "library/libFunctions.h"
#include "library/names.h"
#include "messages/messages.h"
#include "options/options.h"
#include "session/session.h"
#include "wstp.h"

static const char kJMPWorkMember[] = "tsljmpdtextmp_0R08k0S104U5oq31";
static const char kOverwriteTitle[] = "Overwrite File?";
static const char kOverwriteQuestion[] =
    "A file with the name you provided already exists in the specified directory.\r\n"
    "Do you want to overwrite the existing file?";
constexpr int kJMPProgramSize = 2500; // the PROC EXPORT program: at most 2499 characters
constexpr size_t kDSNameMax = 32;     // a SAS data set name: at most 32 characters

// ---- Answers ----

static void answerResult(const char *pszResult)
{
    abandonIncoming();
    putResult(pszResult);
    endAnswer();
}

static void answerEncryptionRequiresReadPwd(void)
{
    alertError("TSLExport: Encrypted option requires a Read password");
    answerMessage(eFunctionID_export, eMessageCode_encryptedOptionRequiresReadPwd, nullptr, nullptr,
                  kStatusExportFailureEncryptionRequiresReadPassword);
}

// ---- The data set name ----

// 1 when pszName can name the data set; 0 after the whole answer.
static unsigned checkExportDataSetName(const char *pszName)
{
    if (strlen(pszName) > kDSNameMax) {
        abandonIncoming();
        putMessage(eFunctionID_export, eMessageCode_dsNameIsTooLong, pszName, nullptr, nullptr);
    } else if (isReservedDSName(pszName)) {
        alertError("TSLExport: Data set name is reserved.");
        abandonIncoming();
        putMessage(eFunctionID_export, eMessageCode_dsNameIsReserved, pszName, nullptr, nullptr);
    } else {
        return 1;
    }
    alertError("File name is invalid.");
    answerResult(kStatusFailed);
    return 0;
}

// The member of a lib.member target: after the dot (the whole text when there is none), before
// any "(" of its options clause. The name check looks at it, not at the base name of whatever path
// was split last.
static void memberOfLibDotMember(const char *pszLibDotMember, char *pszMember, size_t cbMember)
{
    const char *pDot = strchr(pszLibDotMember, '.');
    const char *pStart = pDot != nullptr ? pDot + 1 : pszLibDotMember;
    size_t n = strcspn(pStart, "(");
    snprintf(pszMember, cbMember, "%.*s", (int)n, pStart);
}

// ---- The routes ----

// A lib.member given in m. 1: ready; 0: answered.
static unsigned settleLibDotMember(void)
{
    if (tsl.m_bEncrypted && tsl.m_szReadPwd[0] == '\0') {
        answerEncryptionRequiresReadPwd();
        return 0;
    }
    char szMember[kLibDotMemberSize];
    memberOfLibDotMember(tsl.m_szLibDotMember, szMember, sizeof szMember);
    if (!checkExportDataSetName(szMember))
        return 0;
    // The name goes into SAS code on the SAS side: it must be a lib.member of SAS names.
    if (!isSASLibDotMember(tsl.m_szLibDotMember)) {
        char szExcerpt[kMessageExcerptSize];
        answerMessage(eFunctionID_default, eMessageCode_optionValueIsNotRecognized,
                      messageExcerpt(tsl.m_szLibDotMember, 0, szExcerpt), "LIBDOTMEMBER", kStatusFailed);
        return 0;
    }
    if (!addDSOptionsClauseToLibDotMember(eDSMode_write)) {
        answerMessage(eFunctionID_default, eMessageCode_internalError, "unable to add pwd clause to LibDotMember",
                      nullptr, kStatusExportFailureSetPassword);
        return 0;
    }
    return 1;
}

// A JMP table: its data set is WORK's, PROC EXPORT writes the file. 1: ready; 0: answered.
static unsigned settleJMPTable(void)
{
    if (tsl.m_bProtected || tsl.m_bEncrypted)
        alertWarning("Protected and Encrypted options are ignored when exporting to JMP data table.");
    snprintf(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, "%s.%s", "WORK", kJMPWorkMember);
    markLibDotMemberName();
    if (!getPathComponents(tsl.m_szPath, ePathMode_exportJMP, nullptr)) {
        answerInternal("unable to obtain path components for JMP data table", kStatusFailed);
        return 0;
    }
    return checkExportDataSetName(tsl.m_szFileBaseName);
}

// A SAS data set file: its folder becomes the libref tessel, its base name the member. 1: ready;
// 0: answered.
static unsigned settleSASFile(void)
{
    if (tsl.m_bEncrypted && tsl.m_szReadPwd[0] == '\0') {
        answerEncryptionRequiresReadPwd();
        return 0;
    }
    unsigned bSplit = getPathComponents(tsl.m_szPath, ePathMode_exportSAS, nullptr);
    if (bSplit && tsl.m_szFileExt[0] != '\0' && strcmp(tsl.m_szFileExt, ".SAS7BDAT") != 0) {
        answerMessage(eFunctionID_export, eMessageCode_exportToFileTypeNotSupported, tsl.m_szFileExt, nullptr,
                      kStatusFailed);
        return 0;
    }
    if (bSplit && !checkExportDataSetName(tsl.m_szFileBaseName))
        return 0;
    // The member is the base name, or its name literal when it is no SAS name; a base name that no
    // member name can hold (a blank or a dot first, or one of / \ * ? " < > | :) is the user's to
    // change, like a lib.member that is no SAS name.
    if (bSplit && !isExtendedMemberName(tsl.m_szFileBaseName)) {
        char szExcerpt[kMessageExcerptSize];
        alertError("File name is invalid.");
        answerMessage(eFunctionID_default, eMessageCode_optionValueIsNotRecognized,
                      messageExcerpt(tsl.m_szPath, 0, szExcerpt), "PATH", kStatusFailed);
        return 0;
    }
    if (!bSplit || !createLibDotMemberFromPath(eDSMode_write)) {
        answerInternal("unable to create LibDotMember from path components", kStatusFailed);
        return 0;
    }
    return 1;
}

// A path given in m, for a SAS data set file or a JMP table: an existing file is overwritten only
// when the user says Yes. 1: go on; 0: answered.
static unsigned confirmOverwrite(void)
{
    if (!fileExists(tsl.m_szPath))
        return 1;
    if (showQueryDlg(kOverwriteTitle, kOverwriteQuestion))
        return 1;
    answerResult(kStatusExportCancelledByUser); // also completes a message of a dialog not started
    return 0;
}

// A Path of at least 5 characters ending in .jmp, in any case, names a JMP table; ".jmp" alone is
// a file without a base name, not a table.
static unsigned pathNamesJMPTable(const char *pszPath)
{
    size_t n = strlen(pszPath);
    return n >= 5 && _stricmp(pszPath + n - 4, ".JMP") == 0;
}

unsigned settleExportTarget(void)
{
    if (tsl.m_bLibDotMemberGiven && tsl.m_bPathGiven) {
        dropPathOption();
        alertWarning("Path option is ignored when LibDotMember option is provided.");
    }
    if (tsl.m_bPathGiven && pathNamesJMPTable(tsl.m_szPath))
        tsl.m_bExportToJMP = 1;

    if (tsl.m_bLibDotMemberGiven || (tsl.m_bPathGiven && !tsl.m_bExportToJMP)) {
        if (tsl.m_bProtected || tsl.m_bEncrypted) {
            unsigned bAccepted = showGetExportPwdDlg(tsl.m_bProtected ? 0 : 1);
            scrubDialogPasswordSlot();
            if (!bAccepted) {
                answerResult(kStatusExportCancelledByUser);
                return 0;
            }
        }
        if (tsl.m_bLibDotMemberGiven)
            return settleLibDotMember();
        return confirmOverwrite() && settleSASFile();
    }
    if (tsl.m_bPathGiven) // a JMP table: no password dialog
        return confirmOverwrite() && settleJMPTable();

    unsigned bChosen = showFileSaveAsDlg();
    scrubDialogPasswordSlot();
    if (!bChosen || tsl.m_szPath[0] == '\0') {
        answerResult(kStatusExportCancelledByUser);
        return 0;
    }
    return tsl.m_bExportToJMP ? settleJMPTable() : settleSASFile();
}

// ---- The tasks ----

// Outcome of one of the export's tasks.
enum eExportTask {
    eExportTask_done = 1,     // a reply of 999 or 1000
    eExportTask_answered = 2, // failed; its whole failure answer is written
    eExportTask_caught = 3    // failed without an answer (an exception left the dispatch)
};

// With pszFailedStep, a failure code from the SAS side is answered with SAS's message followed by
// Tessel::internalError pszFailedStep and $Failed; every other failure gets the task's own answer.
static int sendExportTask(int fid, int nTaskId, const char *pszProgram, const char *pszCaughtAlert,
                          const char *pszFailedStep)
{
    TaskArgs args = {nTaskId, pszProgram, nullptr, nullptr};
    TaskReply reply;
    unsigned bReplied = sendTaskGuarded(fid, &args, &reply, pszCaughtAlert);
    if (bReplied && reply.nRC <= kTaskRCDoneWithStatus)
        return eExportTask_done;
    if (bReplied && pszFailedStep != nullptr && reply.nOutcome == eTaskOutcome_reply) {
        abandonIncoming();
        if (reply.bHaveStatus)
            putMessage(eFunctionID_default, eMessageCode_SASReportedAnErrorWithStatus, reply.szStatus, nullptr, nullptr);
        else
            putMessage(eFunctionID_default, eMessageCode_SASReportedAnError, nullptr, nullptr, nullptr);
        answerInternal(pszFailedStep, kStatusFailed);
        return eExportTask_answered;
    }
    return answerTaskFailure(fid, nTaskId, &reply, 0) ? eExportTask_answered : eExportTask_caught;
}

// PROC EXPORT of the WORK data set into the JMP file. 1 on success; 0 when it failed, the whole
// answer written.
static unsigned runProcExportForJMPDT(void)
{
    // The file goes as one single-quoted SAS literal, its own single quotes doubled and its
    // backslashes as they are (departs from a double-quoted path with doubled backslashes, inside
    // which SAS would resolve an & or % of a folder name as a macro reference).
    char szFile[kPathBufferSize];
    char szLiteral[kJMPProgramSize];
    char szProgram[kJMPProgramSize];
    int nFile = snprintf(szFile, sizeof szFile, "%s%s", tsl.m_szLibPath, tsl.m_szFileName);
    int nProgram = -1;
    if (nFile > 0 && nFile < (int)sizeof szFile && quoteSASLiteral(szFile, szLiteral, sizeof szLiteral))
        nProgram = snprintf(szProgram, sizeof szProgram, "PROC EXPORT DATA = WORK.%s DBMS=JMP OUTFILE = %s REPLACE; RUN;",
                            kJMPWorkMember, szLiteral);
    if (nProgram < 0 || nProgram >= (int)sizeof szProgram) {
        alertDebug("runProcExportForJMPDT: getPathComponents failed");
        answerInternal("unable to run PROC EXPORT for JMP data table", kStatusFailed);
        return 0;
    }
    alertDebug(szProgram);
    if (!saveSASProgramToTempFile(eFunctionID_submit, szProgram)) {
        alertDebug("runProcExportForJMPDT: saveSASProgramToTempFile failed");
        answerInternal("unable to run PROC EXPORT for JMP data table", kStatusFailed); // completes the save's message
        return 0;
    }
    // The data set in WORK is made by now: SAS's reason alone would not say that the table is not.
    int nOutcome = sendExportTask(eFunctionID_submit, eCalyxTaskID_submit_proc_export_jmp, tsl.m_szTempProgramPath,
                                  "runProcExportForJMPDT: caught error from sendTaskToCalyx",
                                  "unable to run PROC EXPORT for JMP data table");
    if (nOutcome == eExportTask_done)
        return 1;
    alertDebug("runProcExportForJMPDT: sendTaskToCalyx(proc export to JMP) failed");
    if (nOutcome == eExportTask_caught)
        answerInternal("unable to run PROC EXPORT for JMP data table", kStatusFailed);
    return 0;
}

// The answer of an export whose tasks all succeeded.
static void answerExportCompleted(void)
{
    if (tsl.m_bLibDotMemberGiven) {
        char szName[kLibDotMemberSize];
        snprintf(szName, sizeof szName, "%.*s", (int)strcspn(tsl.m_szLibDotMember, "("), tsl.m_szLibDotMember);
        answerMessage(eFunctionID_export, eMessageCode_exportCompleted, szName, nullptr, kStatusSuccess);
    } else if (tsl.m_bExportToJMP) {
        answerMessage(eFunctionID_export, eMessageCode_exportToJMPCompleted, tsl.m_szFileName, nullptr, kStatusSuccess);
    } else {
        answerMessage(eFunctionID_export, eMessageCode_exportCompleted, tsl.m_szFileName, nullptr, kStatusSuccess);
    }
}

// The tasks in order; 1 when all succeeded, nothing written; 0 after the first failure's answer.
static unsigned runTasks(void)
{
    // A JMP target needs no temporary libref: its data set is in WORK.
    int bFile = !tsl.m_bLibDotMemberGiven && !tsl.m_bExportToJMP;
    if (bFile && !isReservedLibname(tsl.m_szLibname)) {
        int nOutcome = sendExportTask(eFunctionID_export, eCalyxTaskID_assignLibname, nullptr, "TSLExport: caught error",
                                      nullptr);
        if (nOutcome != eExportTask_done) {
            alertDebug("TSLExport: sendTaskToCalyx(assignLibname) failed");
            if (nOutcome == eExportTask_caught)
                answerInternal("unable to assign temporary libname", kStatusFailed);
            return 0; // a failed task 200 gets only its own failure answer
        }
    }
    WSClearError(stdlink);
    int nOutcome = sendExportTask(eFunctionID_export, eCalyxTaskID_export, nullptr, "TSLExport: caught error", nullptr);
    if (nOutcome != eExportTask_done) {
        if (nOutcome == eExportTask_caught)
            answerInternal("unable to create SAS data set from data exchange file", kStatusFailed);
        return 0;
    }
    // One answer per call: a JMP table is reported done only once PROC EXPORT has written it.
    if (tsl.m_bExportToJMP && !runProcExportForJMPDT())
        return 0;
    return 1;
}

void runExportTasks(void)
{
    // The temporary libref, the data set and the JMP table are the whole SAS session's: another
    // link program's operation must not come between these tasks.
    if (!beginOperation("tslExport", kStatusFailed))
        return;
    unsigned bDone = runTasks();
    endOperation();
    if (bDone)
        answerExportCompleted();
}
