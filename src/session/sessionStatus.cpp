// session/sessionStatus.cpp -- the session's error state: tslCheckSAS asks SAS for its batch status
// through a macro and reads the report from the print-to log; tslResetSAS puts the options and
// SYSCC back to normal.
//
// The first check (or submit) of a session defines the macros and resets SAS once; later checks only
// run the check program. A check is one operation among link programs: from the first task to the
// reading of the log no other program's task can overwrite that log.
#include "session/session.h"

#include <cstring>

#include "core/LinkContext.h"
#include "messages/messages.h"
#include "options/options.h"
#include "files/files.h"
#include "wstp.h"


// The report lines, in the order they are searched; rows 4 and 5 raise the error flag.
static const char *const kReportTargets[kReportLines] = {"syntaxcheck option setting=", "dmssynchk option setting=",
                                                         "obs option setting=",        "replace option setting=",
                                                         "syserr= ",                   "syscc= "};


// Saves a session program and runs it as nTaskId. 1 done. 0 answered: the save failure with
// pszSaveFailure (null: the file's message and $Failed alone), a task failure that the task channel
// did not answer with pszTaskFailure (so that every call gets exactly one answer).
static unsigned runSessionProgram(const char *pszProgram, int nTaskId, const char *pszDebugSave,
                                  const char *pszSaveFailure, const char *pszDebugTask, const char *pszTaskFailure)
{
    if (!saveSASProgramToTempFile(eFunctionID_submit, pszProgram)) {
        alertDebug(pszDebugSave);
        // A file that could not be created or written has opened the answer with its message.
        if (stdlink != nullptr) {
            if (pszSaveFailure != nullptr)
                putMessage(eFunctionID_default, eMessageCode_internalError, pszSaveFailure, nullptr, nullptr);
            putStatus(kStatusFailed);
            endAnswer();
        }
        return 0;
    }
    TaskArgs args = {nTaskId, tsl.m_szTempProgramPath, nullptr, nullptr};
    TaskReply reply;
    unsigned bOk = sendTaskGuarded(eFunctionID_submit, &args, &reply, nullptr);
    // The check and the reset fail only with their special code (1004 with detail 0), which the
    // caller answers; every other reply of theirs counts as done.
    int bAnswered = 0;
    if (bOk && reply.nRC > kTaskRCDoneWithStatus) {
        if (nTaskId == eCalyxTaskID_submit_checkSASBatchStatus || nTaskId == eCalyxTaskID_submit_resetSASBatchStatus)
            bOk = !(reply.nRC == kTaskRCBatchStatusFailed && reply.nDetail == 0);
        else
            bOk = 0, bAnswered = answerTaskFailure(eFunctionID_submit, nTaskId, &reply, 0);
    } else if (!bOk) {
        bAnswered = answerTaskFailure(eFunctionID_submit, nTaskId, &reply, 0);
    }
    if (!bOk) {
        alertDebug(pszDebugTask);
        if (!bAnswered)
            answerInternal(pszTaskFailure, kStatusFailed);
        return 0;
    }
    if (stdlink != nullptr)
        WSClearError(stdlink);
    return 1;
}

int prepareSessionForSubmit(void)
{
    if (!tsl.m_bErrorCheckMacroDefined) {
        if (!defineAndRunErrorCheckMacro())
            return 0;
        tsl.m_bErrorCheckMacroDefined = 1;
        deletePrinttoFiles(0);
    }
    if (!tsl.m_bSASReset) {
        if (!ResetSAS(0))
            return 0;
        tsl.m_bSASReset = 1;
    }
    return 1;
}

void forgetSessionPreparation(void)
{
    tsl.m_bErrorCheckMacroDefined = 0;
    tsl.m_bSASReset = 0;
}

unsigned ResetSAS(int bAnswer)
{
    if (!runSessionProgram(kResetProgram, eCalyxTaskID_submit_resetSASBatchStatus,
                           "ResetSAS: saveSASProgramToTempFile failed", "ResetSAS: unable to save SAS program to temp file",
                           "ResetSAS: sendTaskToCalyx failed", "extResetSAS: unable to submit program to SAS"))
        return 0;
    if (bAnswer) {
        putStatus(kStatusCompleted);
        endAnswer();
    }
    return 1;
}

unsigned defineAndRunErrorCheckMacro(void)
{
    return runSessionProgram(kDefineProgram, eCalyxTaskID_submit_defineErrorCheckMacro,
                             "defineAndRunErrorCheckMacro: saveSASProgramToTempFile failed",
                             "defineAndRunErrorCheckMacro: unable to save SAS program to temp file",
                             "defineAndRunErrorCheckMacro: sendTaskToCalyx failed",
                             "defineAndRunErrorCheckMacro: unable to submit program to SAS");
}

void extResetSAS(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (!tsl.m_bSASIsRunning) {
        answerSASNotRunning(kStatusUnableToRun);
        return;
    }
    if (!beginOperation("tslResetSAS", kStatusCancelled))
        return;
    deletePrinttoFiles(0);
    ResetSAS(1);
    endOperation();
}

unsigned checkLogForErrorCheckMacroReport(unsigned *pbError)
{
    if (!readLogFile(tsl.m_szPrinttoLogPath)) {
        alertDebug("checkLogForErrorCheckMacroReport: unable to openAndReadLogFile");
        // readLogFile has opened the answer with the file's message; the phrase completes it.
        putMessage(eFunctionID_default, eMessageCode_internalError, "checkLogForErrorCheckMacroReport: unable to parse log",
                   nullptr, nullptr);
        putStatus(kStatusFailed);
        endAnswer();
        return 0;
    }
    if (tsl.m_logContents == nullptr) {
        // A read that succeeded always leaves a buffer; should it not, the call still gets one answer.
        alertDebug("checkLogForErrorCheckMacroReport: tsl.m_logContents == NULL");
        answerInternal("checkLogForErrorCheckMacroReport: no log text was read", kStatusFailed);
        return 0;
    }
    for (int nRow = 0; nRow < kReportLines; nRow++) {
        const char *pszTarget = kReportTargets[nRow];
        const char *pszFound = strstr(tsl.m_logContents, pszTarget);
        if (pszFound == nullptr) {
            answerInternal("checkLogForErrorCheckMacroReport: unable to find target while parsing log", kStatusFailed);
            return 0;
        }
        size_t nTarget = strlen(pszTarget);
        size_t nLen = nTarget + strcspn(pszFound + nTarget, "\r\n");
        if (nLen >= (size_t)kReportLineSize) {
            answerInternal("checkLogForErrorCheckMacroReport: unable to find end of target line while parsing log", kStatusFailed);
            return 0;
        }
        memcpy(tsl.m_errorCheckReportLines[nRow], pszFound, nLen);
        tsl.m_errorCheckReportLines[nRow][nLen] = '\0';
        if (nRow >= 4 && pszFound[nTarget] != '0')
            *pbError = 1;
    }
    return 1;
}

void runErrorCheckMacro(void)
{
    unsigned bError = 0;
    if (!runSessionProgram(kCheckProgram, eCalyxTaskID_submit_checkSASBatchStatus,
                           "runErrorCheckMacro: saveSASProgramToTempFile failed", nullptr,
                           "runErrorCheckMacro: sendTaskToCalyx failed", "unable to submit program to SAS"))
        return;
    if (!checkLogForErrorCheckMacroReport(&bError))
        return;
    if (tsl.m_bShowFullReport)
        putMessageBatchStatusFull(tsl.m_errorCheckReportLines[0], tsl.m_errorCheckReportLines[1], tsl.m_errorCheckReportLines[2],
                                  tsl.m_errorCheckReportLines[3], tsl.m_errorCheckReportLines[4], tsl.m_errorCheckReportLines[5]);
    else if (bError)
        putMessage(eFunctionID_submit, eMessageCode_SASSystemBatchStatus, tsl.m_errorCheckReportLines[4],
                   tsl.m_errorCheckReportLines[5], nullptr);
    putStatus(bError ? kStatusErrorDetected : kStatusNoErrorDetected);
    endAnswer();
}

void extCheckSAS(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (!tsl.m_bSASIsRunning) {
        answerSASNotRunning(kStatusUnableToRun);
        return;
    }
    // The print-to files of the last run go first, so that a call refused for its options leaves
    // no old run for tslReportLastRun to show.
    if (!beginOperation("tslCheckSAS", kStatusCancelled))
        return;
    deletePrinttoFiles(0);
    resetCheckSASOptions();
    if (!parseOptions(g_checkSASOptions, g_nCheckSASOptions, 0)) {
        putStatus(kStatusFailed);
        endAnswer();
        endOperation();
        return;
    }
    if (!tsl.m_bErrorCheckMacroDefined) {
        if (!defineAndRunErrorCheckMacro()) {
            endOperation();
            return;
        }
        tsl.m_bErrorCheckMacroDefined = 1;
        deletePrinttoFiles(0);
    }
    if (!tsl.m_bSASReset) {
        if (!ResetSAS(0)) {
            endOperation();
            return;
        }
        tsl.m_bSASReset = 1;
    }
    runErrorCheckMacro();
    endOperation();
}
