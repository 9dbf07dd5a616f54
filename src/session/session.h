// session/session.h -- the SAS session (start, join, end), the task channel to the SAS side, and the
// session's error state (check and reset).
//
// Return conventions: sendTaskToCalyx returns 1 when the task ended without error and 0 otherwise;
// on 0 the answer has as a rule been written (m_bTaskAnswered says so; see taskChannel.cpp). The
// ext... workers and startSASSession write exactly one answer themselves.
#ifndef TESSEL_SESSION_SESSION_H
#define TESSEL_SESSION_SESSION_H

#include <windows.h>

// ---- The Win32 calls whose timing and failure matter to the session, reachable through a table ----
// Tests swap entries to inject a failure, a dead process or a clock; the product never changes them.
struct SessionSyscalls {
    DWORD(WINAPI *pfnWaitForSingleObject)(HANDLE, DWORD);
    BOOL(WINAPI *pfnReleaseMutex)(HANDLE);
    void(WINAPI *pfnSleep)(DWORD);
    DWORD(WINAPI *pfnGetTickCount)(void);
    BOOL(WINAPI *pfnCreateProcessA)(LPCSTR, LPSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD,
                                    LPVOID, LPCSTR, LPSTARTUPINFOA, LPPROCESS_INFORMATION);
    BOOL(WINAPI *pfnGetExitCodeProcess)(HANDLE, LPDWORD);
    BOOL(WINAPI *pfnTerminateProcess)(HANDLE, UINT);
    void(WINAPI *pfnGetSystemTime)(LPSYSTEMTIME);
};
extern SessionSyscalls g_sessionSyscalls;
extern const SessionSyscalls g_sessionSyscallsReal; // the real calls, to restore the table

// ---- Task channel ----
// Hands task nTaskId to the SAS side on behalf of function nFunctionId and waits for the reply.
unsigned sendTaskToCalyx(int nFunctionId, int nTaskId);
// sendTaskToCalyx for a worker: an exception out of the dispatch shows the Error alert
// pszCaughtAlert, releases what the dispatch held of the operation lock, and counts as a failure
// that wrote no answer. On 0, *pbAnswered (may be null) says whether the whole answer is written.
unsigned sendTaskGuarded(int nFunctionId, int nTaskId, const char *pszCaughtAlert, int *pbAnswered);
const char *getTaskName(int nTaskId); // "terminate", "verifyReady", ...; "unknown" for any other id

// The whole of an operation (its tasks and the reading of their results) is exclusive among the
// link programs of one desktop. Nested acquisitions count; the lock is held only while an operation
// runs, never while a dialog waits for the user. 1 when held (also after an owner that died).
int acquireOperationLock(void);
void releaseOperationLock(void);
void destroyOperationLock(void); // at shut-down; safe to repeat

// ---- SAS process and session ----
void extStartSASSession(void);                     // tslStartSAS[Path -> p]; writes the answer
void startSASSession(const char *pszPath, int bAutomatic); // writes the answer (dropped when automatic)
int checkThatTesselWLWasRead(void);                // 1 loaded; 0 after writing the failure answer
unsigned createSASProcess(const char *pszPath);    // 1 sas.exe runs; 0 answer opened (see the file)
int endSASSession(int bQuiet);                     // writes the answer unless quiet
// The SAS process this program started has ended: forgets it and marks the session not running, so
// that tslStartSAS can start a new one. Releases the SAS-process mutex.
void forgetEndedSASProcess(void);
// 1 when this program started sas.exe and that process has ended (the query itself may fail: 0).
int ownSASProcessHasEnded(void);

// ---- Session status ----
void extResetSAS(void);                    // tslResetSAS[]; writes the answer
void extCheckSAS(void);                    // tslCheckSAS[ShowFullReport -> ...]; writes the answer
unsigned ResetSAS(int bAnswer);            // 1 done; 0 answered
unsigned defineAndRunErrorCheckMacro(void); // 1 done, nothing written; 0 answered
void runErrorCheckMacro(void);             // writes the answer of tslCheckSAS
unsigned checkLogForErrorCheckMacroReport(unsigned *pbError); // 1 six lines stored; 0 answered
void setSubmitFieldsForSessionProgram(void); // the option fields every session program sets first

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

constexpr int kReportLines = 6;
constexpr int kReportLineSize = 128; // a report line is at most 127 characters
extern char g_errorCheckReportLines[kReportLines][kReportLineSize];

#endif
