// submit/submit.cpp -- tslSubmit: runs Code text, a .sas file, or a file chosen in the open-file
// dialog in the SAS session and answers with the run's output and log.
//
// Order of a submit: the options are parsed and a call that gives both Code and Path refused; the
// first submit of a session then defines the error-check macro and resets SAS; then the print-to
// files of the last run are deleted, the program file chosen, and task 100 sent. The task, the reading of the log and the display are one operation
// among link programs (no other program's task can replace the print-to files in between); the
// open-file dialog waits for the user outside it.
#include "submit/submit.h"

#include <cstring>

#include "dialogs/dialogData.h"
#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "messages/messages.h"
#include "options/options.h"
#include "session/session.h"
#include "files/files.h"
#include "wstp.h"

void convertCodeEscapes(char *pszText)
{
    if (pszText == nullptr)
        return;
    size_t n = strlen(pszText);
    // One pass with a read and a write position: a tab escape closes its gap by writing behind
    // the reader, so that a text of many escapes is moved once, not once per escape. The scan
    // looks at every position of the text as it stands after the earlier replacements, as an
    // in-place replacement with a move of the rest would.
    size_t r = 0, w = 0;
    while (r < n) {
        if (r + 4 <= n && pszText[r] == '\\' && pszText[r + 1] == '0' && pszText[r + 2] == '1') {
            if (pszText[r + 3] == '2') {
                pszText[w++] = '\n';
                pszText[w++] = ' ';
                pszText[w++] = ' ';
                pszText[w++] = ' ';
                r += 4;
                continue;
            }
            if (pszText[r + 3] == '1') {
                pszText[w++] = ' ';
                r += 4;
                continue;
            }
        }
        pszText[w++] = pszText[r++];
    }
    pszText[w] = '\0';
}

// Step 6: the program file. Its path, or null after the whole answer was written.
static const char *chooseProgramFile(void)
{
    if (tsl.m_bCodeGiven) {
        // A Code option always leaves a buffer; should it not, the program is the empty one.
        char szEmpty[1] = "";
        char *pszCode = tsl.m_szCode != nullptr ? tsl.m_szCode : szEmpty;
        convertCodeEscapes(pszCode);
        if (!saveSASProgramToTempFile(eFunctionID_submit, pszCode)) {
            alertDebug("TSLSubmit: saveSASProgramToTempFile failed");
            abandonIncoming();
            putStatus(kStatusFailed);
            endAnswer(1);
            return nullptr;
        }
        return tsl.m_szTempProgramPath;
    }
    if (tsl.m_bPathGiven) {
        if (!fileExists(tsl.m_szProgramPath)) {
            answerMessage(eFunctionID_submit, eMessageCode_pathToSASProgramIsInvalid, nullptr, nullptr, kStatusFailed);
            return nullptr;
        }
        return tsl.m_szProgramPath;
    }
    if (!showFileOpenDlg(eDlgMode_openSASProgram)) {
        // A dialog program that could not be started has opened the answer with its message.
        abandonIncoming();
        putStatus(kStatusCancelled);
        endAnswer(1);
        return nullptr;
    }
    return tsl.m_szProgramPath;
}

void answerSubmitFailure(int nRC, int nDetail)
{
    abandonIncoming();
    if (nRC == kTaskRCSubmitSYSCC)
        putMessageInt(eFunctionID_submit, eMessageCode_SASSystemErrorCodeSYSCC, nDetail);
    else if (nRC == kTaskRCSubmitSYSERR)
        putMessageInt(eFunctionID_submit, eMessageCode_SASSystemErrorCodeSYSERR, nDetail);
    else if (nDetail != 0)
        putMessageInt(eFunctionID_submit, eMessageCode_SASReportedAnError, nDetail);
    else
        putMessage(eFunctionID_submit, eMessageCode_SASReportedAnError, nullptr, nullptr, nullptr);
    // A display that fails has written and ended its own internal-error answer.
    if (tsl.m_bShowSASOutput || tsl.m_bShowSASLog)
        showOutputAndLog(0, 0);
    else
        putStatus(kStatusErrorDetected);
    endAnswer(1);
}

// Steps 7 to 9, under the operation lock: the task, the log, the answer.
static void runSubmitTask(const char *pszProgramFile)
{
    TaskArgs args = {eCalyxTaskID_submit, pszProgramFile, nullptr, nullptr};
    TaskReply reply;
    int bSent = sendTaskGuarded(eFunctionID_submit, &args, &reply, "TSLSubmit: caught error");
    // The user's own code may hold a secret: its file goes as soon as the task has ended. A wait
    // cancelled by the user may leave the task running (SAS may still be reading the file), and the
    // file is deleted by the next submit or at shut-down.
    if (tsl.m_bCodeGiven && reply.nOutcome != eTaskOutcome_cancelled)
        wipeTempProgramFile();
    if (!bSent) {
        // Every ending without a reply is answered there but the caught exception, which gets the
        // internal error, so that the call gets one answer.
        if (!answerTaskFailure(eFunctionID_submit, args.nTaskId, &reply, 0)) {
            abandonIncoming();
            putMessage(eFunctionID_default, eMessageCode_internalError, "unable to submit program to SAS", nullptr,
                       nullptr);
            putStatus(kStatusFailed);
            endAnswer(1);
        }
        return;
    }
    if (reply.nRC > kTaskRCDoneWithStatus) {
        answerSubmitFailure(reply.nRC, reply.nDetail);
        return;
    }
    if (stdlink != nullptr)
        WSClearError(stdlink);
    // A log that cannot be read has opened the answer with its message; the result completes it.
    int bErrorFlag = readLogFile(tsl.m_szPrinttoLogPath) && tsl.m_logContents != nullptr
                     && strstr(tsl.m_logContents, "ERROR") != nullptr;
    if (!tsl.m_bShowSASOutput && !tsl.m_bShowSASLog) {
        abandonIncoming();
        if (bErrorFlag) {
            putMessage(eFunctionID_default, eMessageCode_ERRORKeywordFoundInLog, nullptr, nullptr, nullptr);
            putStatus(kStatusErrorDetected);
        } else {
            putStatus(kStatusCompleted);
        }
        endAnswer(1);
        return;
    }
    abandonIncoming();
    // A display that fails has written and ended its own answer; the second end does nothing.
    showOutputAndLog(bErrorFlag, 0);
    endAnswer(1);
}

void extSubmitSASProgram(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (!tsl.m_bSASIsRunning) {
        answerSASNotRunning(kStatusFailed);
        return;
    }
    // Departs from the documented order, in which the first submit of a session defines the macro
    // and resets SAS before its options are parsed: a call refused for its options (a parse
    // failure, Code and Path together) starts no task.
    if (!parseSubmitOptions()) {
        putStatus(kStatusFailed);
        endAnswer(1);
        return;
    }
    if (tsl.m_bCodeGiven && tsl.m_bPathGiven) {
        answerMessage(eFunctionID_submit, eMessageCode_submitCannotHaveBothPathAndCodeOpts, nullptr, nullptr, kStatusFailed);
        return;
    }
    if (!beginOperation("tslSubmit", kStatusCancelled))
        return;
    int bPrepared = prepareSessionForSubmit(); // steps 2 and 3
    endOperation();
    if (!bPrepared)
        return;

    deletePrinttoFiles(0);
    if (stdlink != nullptr)
        WSClearError(stdlink);
    const char *pszProgramFile = chooseProgramFile();
    if (pszProgramFile == nullptr)
        return;

    if (!beginOperation("tslSubmit", kStatusCancelled))
        return;
    runSubmitTask(pszProgramFile);
    endOperation();
}
