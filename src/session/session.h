// session/session.h -- the SAS session (start, join, end), the task channel to the SAS side, and the
// session's error state (check and reset).
//
// Return conventions: the ext... workers and startSASSession write exactly one answer themselves.
#ifndef TESSEL_SESSION_SESSION_H
#define TESSEL_SESSION_SESSION_H

#include <windows.h>

#include "channel/channel.h"

// ---- One operation of a call ----
// Begins an operation of the call: its tasks and the reading of their results are exclusive among
// the link programs of the desktop (channel/channel.h). 1: go on; endOperation ends it. 0: the user
// cancelled the wait for another program's operation in the progress window (or none could be
// shown); nothing was sent to SAS, the operation is over, and the whole answer is written:
// Tessel::userCancelledProcess with the function's name pszFunction, then pszResult (null: List[]).
int beginOperation(const char *pszFunction, const char *pszResult);
void endOperation(void);

// ---- A function's task ----
// Sends the task through the channel (channel/channel.h) for function nFunctionId. A session whose
// SAS ended meanwhile is forgotten (outcome ended). With pszCaughtAlert, an exception out of the
// dispatch shows that Error alert, releases what the dispatch held of the operation lock and gives
// the outcome caught; without it the exception goes on. 1 when a reply came; the caller reads its
// code and answers.
unsigned sendTaskGuarded(int nFunctionId, const TaskArgs *pArgs, TaskReply *pReply, const char *pszCaughtAlert);
// Writes the whole answer of a task without a usable reply, or of a reply with a failure code the
// caller does not take itself (SASReportedAnError, with the status text when there is one; result
// List[] with bEmptyList, else $Failed). 1 when the whole answer is written and ended; 0 where the
// outcome leaves it to the caller: caught; a cancelled terminate of tslExitSAS; an unrecognised
// code of task 300, where the message is open and the import writes its result.
int answerTaskFailure(int nFunctionId, int nTaskId, const TaskReply *pReply, int bEmptyList);
// Runs task 300 under function id fid (6 tslImport, 18 tslListMembers) and, with readBack, reads
// the exchange file back onto stdlink (usePathForm as for the reader). 1: the task ran and, with
// readBack, the answer expression is written, packet not ended; nothing is written without
// readBack. 0: failed; the whole answer has been written (result List[] for fid 6, else $Failed)
// and the packet ended.
unsigned runTaskForImport(int fid, unsigned readBack, unsigned usePathForm);

// ---- SAS process and session ----
void extStartSASSession(void);                     // tslStartSAS[Path -> p]; writes the answer
void startSASSession(const char *pszPath, int bAutomatic); // writes the answer (dropped when automatic)
int checkThatTesselWLWasRead(void);                // 1 loaded; 0 after writing the failure answer
unsigned createSASProcess(const char *pszPath);    // 1 sas.exe runs; 0 answer opened (see the file)
int endSASSession(int bQuiet);                     // writes the answer unless quiet
// The session's SAS has ended (this program's sas.exe, or the joined session's owner has gone):
// forgets it and marks the session not running, so that tslStartSAS can start a new one. Empties
// the task region and releases the SAS-process mutex.
void forgetEndedSASProcess(void);
// Before each call: a joined session whose owner has ended it (released the SAS-process mutex) is
// forgotten, so that the call answers as without a session (SASIsNotRunning) instead of sending a
// task that nobody will take up. An owner that died is left to the call's task, which reports the
// unexpected end. Writes no answer.
void noticeSessionEndedByOwner(void);

// ---- Session status ----
void extResetSAS(void);                    // tslResetSAS[]; writes the answer
void extCheckSAS(void);                    // tslCheckSAS[ShowFullReport -> ...]; writes the answer
unsigned ResetSAS(int bAnswer);            // 1 done; 0 answered
unsigned defineAndRunErrorCheckMacro(void); // 1 done, nothing written; 0 answered
void runErrorCheckMacro(void);             // writes the answer of tslCheckSAS
unsigned checkLogForErrorCheckMacroReport(unsigned *pbError); // 1 six lines stored; 0 answered
// Before a session's first submit: defines the error-check macro and resets SAS, each once per
// session. 1 done; 0 answered.
int prepareSessionForSubmit(void);
// The next submit defines the error-check macro and resets SAS afresh (after tslExitSAS).
void forgetSessionPreparation(void);

// The session programs that ResetSAS, defineAndRunErrorCheckMacro and runErrorCheckMacro submit:
// the reset of the options and SYSCC, the error-check macros' definition (which runs the check once),
// and the check alone. Here rather than in sessionStatus.cpp so that the SAS stand-in's tests run the
// very texts the program sends.
constexpr char kResetProgram[] =
    "options nosyntaxcheck nodmssynchk;\r\noptions obs=max replace;\r\n%let syscc=0;\r\nrun;";

constexpr char kDefineProgram[] =
    "%macro tessel_reporterroryesno;\r\n"
    "%if ((%nrstr(OBS=0) = %nrquote(%sysfunc(getoption(obs)))) AND\r\n"
    "(NOREPLACE = %sysfunc(getoption(replace)))) OR\r\n"
    "( (&syserr ne 0) and (&syserr ne 4)) %then\r\n"
    "1;\r\n"
    "%else 0;\r\n"
    "%mend;\r\n"
    "%macro tessel_checksyntaxsyserrsyscc;\r\n"
    "%put syntaxcheck option setting= %sysfunc(getoption(syntaxcheck));\r\n"
    "%put dmssynchk option setting= %sysfunc(getoption(dmssynchk));\r\n"
    "%put obs option setting=%sysfunc(getoption(obs));\r\n"
    "%put replace option setting=%sysfunc(getoption(replace));\r\n"
    "%put syserr= &syserr;\r\n"
    "%put syscc= &syscc;\r\n"
    "%put error exists= %tessel_reporterroryesno;\r\n"
    "%mend;\r\n"
    "%tessel_checksyntaxsyserrsyscc; run;";

constexpr char kCheckProgram[] = "%tessel_checksyntaxsyserrsyscc; run;";


#endif
