// dialogs/dialogs.h -- the launchers of the dialog program's dialogs and of the progress window.
//
// Each modal launcher makes sure the dialog region exists, writes the dialog's inputs, starts the
// dialog program, polls its result word once a second until it changes or the program ends, and
// copies the outputs into the link context. Modal launchers return 1 when the user accepted and the
// outputs are stored, 0 when the dialog was cancelled, refused or failed. A launcher that could not
// start the dialog program has opened the answer with Tessel::unableToCreateProcess; the caller
// completes it with its own result. A length word larger than the field it fills makes the whole
// answer refused (Error alert, 0): nothing is cut and no field is overrun.
#ifndef TESSEL_DIALOGS_H
#define TESSEL_DIALOGS_H

#include <windows.h>

// ---- The dialog program's process ----
// 1 while it runs, 0 once it has ended (whatever its exit code, 259 included), -1 when the wait on
// its handle fails. The waits go through g_win32Syscalls.
int dialogProgramState(HANDLE hProcess);

// ---- Modal launchers ----
unsigned showFileOpenForImportDlg(void);        // 104: m_szPath, maybe m_szReadPwd
unsigned showFileOpenDlg(int nMode);            // 105: m_szSASexePath (works without SAS); 107: m_szProgramPath
unsigned showChooseLibMemberForImportDlg(void); // 106: member name into m_szPath, maybe m_szReadPwd
unsigned showFileSaveAsDlg(void);               // 108: m_szPath, m_szLabel, passwords, m_bEncrypted, m_bExportToJMP
unsigned showQueryDlg(const char *pszTitle, const char *pszQuestion); // 109: 1 only for Yes
unsigned showGetImportPwdDlg(void);             // 111: m_szReadPwd
unsigned showGetExportPwdDlg(int bEncryptedOnly); // 113 when 1 (read password, m_bEncrypted), else 112
unsigned showDefineSASLibDlg(void);             // 119: m_szLibname, m_szLibPath
void showAlertDlg(int nType, const char *pszText); // 118: 1 Error, 2 Warning, 3 Note, 4 Debug

// ---- Dialog region (dialogRegion.cpp) ----
// Writes "tsldfmo" and the UTC time's year, month, day, hour, minute and second in decimal without
// leading zeros into pszName (cbName bytes, cleared first); 1 when it fit.
int buildDlgFileMapName(char *pszName, size_t cbName, const SYSTEMTIME *pUtc);
unsigned startDlgSharedMem(void); // 0 ready (or already up), 1 failure (alerted)
// Tells an open progress window to close (command word 5), unmaps and closes the dialog region;
// the name is kept. Safe to repeat; run at shut-down.
void stopDlgSharedMem(void);

// The dialogs that ask for passwords leave them in the dialog region's password slots; once they
// have been copied out, this clears every slot (read, write and alter). Safe without a region.
void scrubDialogPasswordSlot(void);
// 1 while the progress window that was started is up; a window that went away is forgotten (0).
int progressWinIsUp(void);
// Forgets the progress window after a cancelled pass; its process handle stays for releaseProgressWin.
void forgetProgressWin(void);
// Writes the progress window's command word (kProgressCommand...) when bProgress is set and the
// dialog region is mapped.
void setProgressCommand(int bProgress, int nCommand);

// ---- Progress window ----
// 1 when a progress window is up (new, or the one already up, shown again), 0 when none is. A
// start failure has opened the answer with a kernel message.
unsigned showProgressWin(int nTaskId);
unsigned isProgressCancelled(void); // 1: the user cancelled a data pass (the status word is reset)
// Posts the estimated time remaining after nBlocks blocks of nRowsPerBlock rows of nTotalRows,
// from the time since the pass began, when the window has taken the last one.
void postProgressEstimate(int nBlocks, int nRowsPerBlock, long long nTotalRows);
// A data pass with a progress window begins: its clock starts and its block count is 0.
void beginProgressPass(void);
// The pass has passed one more block of nRowsPerBlock rows of nTotalRows: counted and estimated.
void countProgressBlock(int nRowsPerBlock, long long nTotalRows);
HWND findProcessWindow(DWORD dwProcessId); // first unowned top-level window of the process, or null
// 1 when the progress window that a pass found up has gone since (its program has ended: it ends
// when its window closes); a wait with no timeout on its process, not a window search, so that a
// pass can ask every block of rows. Without a process handle the window is searched for.
unsigned progressWinIsGone(void);
// Closes the progress window's process handle and forgets the window; safe to repeat. The window
// itself closes through the command word.
void releaseProgressWin(void);

#endif
