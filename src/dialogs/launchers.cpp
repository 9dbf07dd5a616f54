// dialogs/launchers.cpp -- the modal dialog launchers: inputs into the dialog region, the dialog
// program started and waited for, outputs copied back into the link context.
//
// The order of a launch: refuse without SAS where the dialog needs it; bring up the dialog region;
// set the result word to -1 and write the inputs, all before the dialog program starts; start it;
// empty the fields the dialog may fill; poll the result word once a second. The dialog program
// writes its outputs before the result word, so they are read only after the word has changed.
// A program found ended may have answered just after the word was read and then exited at once,
// so the word is read once more before the dialog counts as unanswered.
// Outputs are copied into locals, checked against the widths of their fields, and committed only
// when all of them fit.
#include "dialogs/dialogs.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dialogData.h"
#include "core/LinkContext.h"
#include "win32/win32.h"
#include "messages/messages.h"
#include "protocol/taskRegion.h"

constexpr int kCommandLineSize = 2048; // 2047 characters and the terminator
constexpr DWORD kPollMs = 1000;

struct LauncherInfo {
    const char *pszRoutine;          // for alerts about a bad answer
    int nMode;
    int bRefusesWithoutSAS;
    const char *pszName;             // first argument of the kernel message
    const char *pszStartFailure;     // Error alert when the program cannot be started (one %d)
    const char *pszExitCodeFailure;  // Error alert when the wait on its process fails
};

static const LauncherInfo kOpenForImport = {
    "showFileOpenForImportDlg", eDlgMode_openForImport, 1, "File Open Dlg",
    "tessel: File Open dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of File Open dlg process."};
static const LauncherInfo kOpenSASexe = {
    "showFileOpenDlg", eDlgMode_openSASexe, 0, "File Open Dlg",
    "tessel: File Open dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of File Open dlg process."};
static const LauncherInfo kOpenSASProgram = {
    "showFileOpenDlg", eDlgMode_openSASProgram, 1, "File Open Dlg",
    "tessel: File Open dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of File Open dlg process."};
static const LauncherInfo kChooseMember = {
    "showChooseLibMemberForImportDlg", eDlgMode_chooseMember, 1, "Choose LibMember Dlg",
    "tessel: showChooseLibMemberForImportDlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of Choose LibMember Dlg process."};
static const LauncherInfo kSaveAs = {
    "showFileSaveAsDlg", eDlgMode_saveAs, 1, "File Save As Dlg",
    "tessel: File Save As dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of File Save As dlg process."};
static const LauncherInfo kQuery = {
    "showQueryDlg", eDlgMode_query, 1, "Query Dlg",
    "tessel: Query dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of Query dlg process."};
static const LauncherInfo kImportPwd = {
    "showGetImportPwdDlg", eDlgMode_importPwd, 1, "Get Import Pwd Dlg",
    "tessel: Get Import Pwd dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of Get Import Pwd dlg process."};
static const LauncherInfo kExportPwd = {
    "showGetExportPwdDlg", eDlgMode_exportPwd, 1, "Get Export Pwd Dlg",
    "tessel: Get Export Pwd dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of Get Export Pwd dlg process."};
static const LauncherInfo kEncryptPwd = {
    "showGetExportPwdDlg", eDlgMode_encryptPwd, 1, "Get Export Pwd Dlg",
    "tessel: Get Export Pwd dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of Get Export Pwd dlg process."};
static const LauncherInfo kDefineLib = {
    "showDefineSASLibDlg", eDlgMode_defineLib, 1, "Define SAS Lib Dlg",
    "tessel: Define SAS Lib dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of Define SAS Lib dlg process."};
static const LauncherInfo kAlert = {
    "showAlertDlg", eDlgMode_alert, 0, "Show Alert dlg",
    "tessel: Show Alert dlg: Unable to create process. LastError=%d",
    "Unable to obtain exit code status of Show Alert dlg process."};

// ---- Steps shared by the launchers ----

// Steps 1 to 3 up to the inputs: the refusal without SAS, the dialog region, the result word.
static int prepareDialog(const LauncherInfo *pl, int bAlertOnRegionFailure)
{
    if (pl->bRefusesWithoutSAS && !tsl.m_bSASIsRunning) {
        showAlertDlg(eAlertKind_note, "SAS is not running.");
        return 0;
    }
    if (startDlgSharedMem() != 0) {
        if (bAlertOnRegionFailure)
            alertError("Unable to start dlg shared memory.");
        return 0;
    }
    writeRegionInt(tsl.m_pDlgData, kDlgResultOffset, kDlgResultPending);
    return 1;
}

// Starts the dialog program for the launcher's mode; on failure shows the Error alert and opens the
// answer with Tessel::unableToCreateProcess. The thread handle is closed at once.
static int startDialogProgram(const LauncherInfo *pl, HANDLE *phProcess)
{
    char szCmd[kCommandLineSize];
    int n;
    if (pl->nMode == eDlgMode_chooseMember)
        n = snprintf(szCmd, sizeof szCmd, "\"%s\" %d %d \"%s\" \"%s\" \"%s\"", tsl.m_szGUIExePath, 1, pl->nMode,
                     tsl.m_szCalyxDLLPath, tsl.m_szBlobPath, tsl.m_szDlgFileMapName);
    else
        n = snprintf(szCmd, sizeof szCmd, "\"%s\" %d %d \"%s\"", tsl.m_szGUIExePath, 1, pl->nMode,
                     tsl.m_szDlgFileMapName);
    const HelperProcess helper = {tsl.m_szGUIExePath, pl->pszStartFailure, pl->pszName};
    return startHelperProcess(&helper, szCmd, sizeof szCmd, n, phProcess, nullptr);
}

int dialogProgramState(HANDLE hProcess)
{
    if (processIsRunning(hProcess))
        return 1;
    // processIsRunning answers 0 for a wait that failed as well; a second look tells the two apart
    // (an ended process stays signalled, a handle that cannot be waited on stays so).
    return g_win32Syscalls.pfnWaitForSingleObject(hProcess, 0) == WAIT_FAILED ? -1 : 0;
}

// Asks whether the dialog program still runs: 1 running, 0 ended, -1 the wait failed (alerted).
static int dialogProgramRuns(const LauncherInfo *pl, HANDLE hProcess)
{
    int nState = dialogProgramState(hProcess);
    if (nState == -1)
        alertError(pl->pszExitCodeFailure);
    return nState;
}

// Step 6 without the copying: polls once a second until the result word leaves -1 (1, the word in
// *pnResult) or the program ends without answering (0); a failed wait on the program shows its
// alert (0). Closes the process handle.
static int waitForResult(const LauncherInfo *pl, HANDLE hProcess, int *pnResult)
{
    int bAnswered = 0;
    for (;;) {
        g_win32Syscalls.pfnSleep(kPollMs);
        int nResult = readRegionInt(tsl.m_pDlgData, kDlgResultOffset);
        if (nResult == kDlgResultPending) {
            int nRuns = dialogProgramRuns(pl, hProcess);
            if (nRuns == 1)
                continue;
            if (nRuns == -1)
                break;
            // Ended: whatever it wrote before it ended is in place now.
            nResult = readRegionInt(tsl.m_pDlgData, kDlgResultOffset);
            if (nResult == kDlgResultPending)
                break;
        }
        MemoryBarrier(); // the outputs are read after the word that says they are there
        *pnResult = nResult;
        bAnswered = 1;
        break;
    }
    closeHandleSafely(&hProcess);
    return bAnswered;
}

// Copies nLen bytes of the data area at nOffset into pszDst (cbDst bytes) and terminates them.
// A length that does not fit the field (or is negative, or leaves the data area) refuses the
// answer with an Error alert: 0.
static int takeText(const LauncherInfo *pl, int nOffset, int nLen, char *pszDst, size_t cbDst)
{
    if (nLen < 0 || (size_t)nLen >= cbDst || nOffset + nLen > kDlgDataSize) {
        char szAlert[256];
        snprintf(szAlert, sizeof szAlert, "%s: the dialog program answered a text of %d bytes for a field of %d",
                 pl->pszRoutine, nLen, (int)cbDst - 1);
        alertError(szAlert);
        return 0;
    }
    memcpy(pszDst, tsl.m_pDlgData + nOffset, (size_t)nLen);
    pszDst[nLen] = '\0';
    return 1;
}

// A password with its length word; an empty or negative length leaves pszDst empty.
static int takePassword(const LauncherInfo *pl, int nOffset, int nLenOffset, char *pszDst, size_t cbDst)
{
    int nLen = readRegionInt(tsl.m_pDlgData, nLenOffset);
    pszDst[0] = '\0';
    if (nLen < 1)
        return 1;
    return takeText(pl, nOffset, nLen, pszDst, cbDst);
}

// Writes a text and its length word for the dialog to read, cut to nMax bytes; the length written.
static int putText(int nLenOffset, int nTextOffset, const char *pszText, int nMax)
{
    int nLen = pszText != nullptr ? (int)strlen(pszText) : 0;
    if (nLen > nMax)
        nLen = nMax;
    if (nLen > kDlgDataSize - nTextOffset)
        nLen = kDlgDataSize - nTextOffset;
    writeRegionInt(tsl.m_pDlgData, nLenOffset, nLen);
    if (nLen > 0)
        memcpy(tsl.m_pDlgData + nTextOffset, pszText, (size_t)nLen);
    return nLen;
}

// A password copied into the link context only when there is one.
static void commitPassword(char *pszField, size_t cbField, const char *pszPwd)
{
    if (pszPwd[0] != '\0')
        snprintf(pszField, cbField, "%s", pszPwd);
}

// Runs a whole modal dialog whose inputs are written: start, empty, wait. 1 with the result word.
static int runDialog(const LauncherInfo *pl, void (*pfnEmptyOutputs)(void), int *pnResult)
{
    HANDLE hProcess = nullptr;
    if (!startDialogProgram(pl, &hProcess))
        return 0;
    if (pfnEmptyOutputs != nullptr)
        pfnEmptyOutputs();
    return waitForResult(pl, hProcess, pnResult);
}

static void emptyReadPwd(void)
{
    tsl.m_szReadPwd[0] = '\0';
}

static void emptyAllPwds(void)
{
    tsl.m_szReadPwd[0] = '\0';
    tsl.m_szWritePwd[0] = '\0';
    tsl.m_szAlterPwd[0] = '\0';
}

static void emptyLibPath(void)
{
    tsl.m_szLibPath[0] = '\0';
}

// ---- Modes 104 and 106: a path or member name, and a read password ----

static unsigned takePathAndReadPwd(const LauncherInfo *pl, int nResult)
{
    char szPwd[sizeof tsl.m_szReadPwd];
    char szPath[sizeof tsl.m_szPath];
    if (nResult == kDlgResultCancelled)
        return 0;
    if (!takePassword(pl, kDlgOpenReadPwdOffset, kDlgOpenReadPwdLenOffset, szPwd, sizeof szPwd) ||
        !takeText(pl, kDlgOpenPathOffset, nResult, szPath, sizeof szPath))
        return 0;
    memcpy(tsl.m_szPath, szPath, sizeof szPath);
    commitPassword(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd, szPwd);
    return 1;
}

unsigned showFileOpenForImportDlg(void)
{
    int nResult = 0;
    if (!prepareDialog(&kOpenForImport, 0) || !runDialog(&kOpenForImport, emptyReadPwd, &nResult))
        return 0;
    return takePathAndReadPwd(&kOpenForImport, nResult);
}

unsigned showChooseLibMemberForImportDlg(void)
{
    int nResult = 0;
    if (!prepareDialog(&kChooseMember, 0))
        return 0;
    putText(kDlgMemberLibrefLenOffset, kDlgMemberLibrefOffset, tsl.m_szLibname, (int)sizeof tsl.m_szLibname - 1);
    if (!runDialog(&kChooseMember, emptyReadPwd, &nResult))
        return 0;
    return takePathAndReadPwd(&kChooseMember, nResult);
}

// ---- Modes 105 and 107: a path, taken while the dialog program runs ----

// One look at the result word of modes 105 and 107: a positive word is a path length, whose path
// is copied into pszField and sets *pbSuccess. 0 when the wait ends here (the word is 0, or the
// answer was refused, which clears *pbSuccess), 1 when it goes on.
static int takeFileOpenWord(const LauncherInfo *pl, char *pszField, size_t cbField, unsigned *pbSuccess)
{
    int nResult = readRegionInt(tsl.m_pDlgData, kDlgResultOffset);
    if (nResult == kDlgResultCancelled)
        return 0;
    if (nResult > 0) {
        MemoryBarrier();
        char szPath[kOptionPathSize];
        if (!takeText(pl, kDlgFilePathOffset, nResult, szPath, cbField < sizeof szPath ? cbField : sizeof szPath)) {
            *pbSuccess = 0;
            return 0;
        }
        memcpy(pszField, szPath, strlen(szPath) + 1);
        *pbSuccess = 1;
    }
    return 1;
}

unsigned showFileOpenDlg(int nMode)
{
    const LauncherInfo *pl = nMode == eDlgMode_openSASexe ? &kOpenSASexe : &kOpenSASProgram;
    char *pszField = nMode == eDlgMode_openSASexe ? tsl.m_szSASexePath : tsl.m_szProgramPath;
    size_t cbField = nMode == eDlgMode_openSASexe ? sizeof tsl.m_szSASexePath : sizeof tsl.m_szProgramPath;
    if (nMode != eDlgMode_openSASexe && nMode != eDlgMode_openSASProgram) {
        alertError("showFileOpenDlg: unknown dialog mode");
        return 0;
    }
    if (!prepareDialog(pl, 0))
        return 0;
    HANDLE hProcess = nullptr;
    if (!startDialogProgram(pl, &hProcess))
        return 0;
    unsigned bSuccess = 0;
    for (;;) {
        g_win32Syscalls.pfnSleep(kPollMs);
        if (!takeFileOpenWord(pl, pszField, cbField, &bSuccess))
            break;
        int nRuns = dialogProgramRuns(pl, hProcess);
        if (nRuns == -1) {
            bSuccess = 0;
            break;
        }
        if (nRuns == 0) {
            // Ended: a path written just before it ended is in place now.
            takeFileOpenWord(pl, pszField, cbField, &bSuccess);
            break;
        }
    }
    closeHandleSafely(&hProcess);
    return bSuccess;
}

// ---- Mode 108: export target, label, passwords, encryption, SAS or JMP ----

unsigned showFileSaveAsDlg(void)
{
    const LauncherInfo *pl = &kSaveAs;
    int nResult = 0;
    if (!prepareDialog(pl, 0))
        return 0;
    writeRegionInt(tsl.m_pDlgData, kDlgSaveEncryptedOffset, tsl.m_bEncrypted ? 1 : 0);
    putText(kDlgSaveLabelLenOffset, kDlgSaveLabelOffset, tsl.m_szLabel, (int)sizeof tsl.m_szLabel - 1);
    if (!runDialog(pl, emptyAllPwds, &nResult) || nResult == kDlgResultCancelled)
        return 0;

    char szRead[sizeof tsl.m_szReadPwd], szWrite[sizeof tsl.m_szWritePwd], szAlter[sizeof tsl.m_szAlterPwd];
    char szLabel[sizeof tsl.m_szLabel], szPath[sizeof tsl.m_szPath];
    int nLabel = readRegionInt(tsl.m_pDlgData, kDlgSaveLabelLenOffset);
    int nPathOffset = kDlgSaveLabelOffset + (nLabel > 0 ? nLabel : 0);
    szLabel[0] = '\0';
    if (!takePassword(pl, kDlgSaveReadPwdOffset, kDlgSaveReadPwdLenOffset, szRead, sizeof szRead) ||
        !takePassword(pl, kDlgSaveWritePwdOffset, kDlgSaveWritePwdLenOffset, szWrite, sizeof szWrite) ||
        !takePassword(pl, kDlgSaveAlterPwdOffset, kDlgSaveAlterPwdLenOffset, szAlter, sizeof szAlter) ||
        (nLabel > 0 && !takeText(pl, kDlgSaveLabelOffset, nLabel, szLabel, sizeof szLabel)) ||
        !takeText(pl, nPathOffset, nResult, szPath, sizeof szPath))
        return 0;

    tsl.m_bExportToJMP = readRegionInt(tsl.m_pDlgData, kDlgSaveJMPOffset) == 1;
    tsl.m_bEncrypted = readRegionInt(tsl.m_pDlgData, kDlgSaveEncryptedOffset) == 1;
    commitPassword(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd, szRead);
    commitPassword(tsl.m_szWritePwd, sizeof tsl.m_szWritePwd, szWrite);
    commitPassword(tsl.m_szAlterPwd, sizeof tsl.m_szAlterPwd, szAlter);
    if (nLabel > 0)
        memcpy(tsl.m_szLabel, szLabel, sizeof szLabel);
    memcpy(tsl.m_szPath, szPath, sizeof szPath);
    return 1;
}

// ---- Mode 109: a yes/no question ----

unsigned showQueryDlg(const char *pszTitle, const char *pszQuestion)
{
    int nResult = 0;
    if (!prepareDialog(&kQuery, 0))
        return 0;
    // The title and the question share the data area; each is cut to what is left for it.
    int nTitle = putText(kDlgQueryTitleLenOffset, kDlgQueryTitleOffset, pszTitle, kDlgDataSize / 4);
    putText(kDlgQueryTitleOffset + nTitle, kDlgQueryTitleOffset + nTitle + 4, pszQuestion, kDlgDataSize);
    if (!runDialog(&kQuery, nullptr, &nResult))
        return 0;
    return nResult == kDlgQueryYes;
}

// ---- Modes 111, 112, 113: passwords ----

unsigned showGetImportPwdDlg(void)
{
    int nResult = 0;
    char szRead[sizeof tsl.m_szReadPwd];
    if (!prepareDialog(&kImportPwd, 1) || !runDialog(&kImportPwd, emptyReadPwd, &nResult) ||
        nResult == kDlgResultCancelled)
        return 0;
    if (!takePassword(&kImportPwd, kDlgPwdReadOffset, kDlgPwdReadLenOffset, szRead, sizeof szRead))
        return 0;
    commitPassword(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd, szRead);
    return 1;
}

unsigned showGetExportPwdDlg(int bEncryptedOnly)
{
    const LauncherInfo *pl = bEncryptedOnly == 1 ? &kEncryptPwd : &kExportPwd;
    int nResult = 0;
    char szRead[sizeof tsl.m_szReadPwd], szWrite[sizeof tsl.m_szWritePwd], szAlter[sizeof tsl.m_szAlterPwd];
    if (!prepareDialog(pl, 0) || !runDialog(pl, emptyAllPwds, &nResult) || nResult == kDlgResultCancelled)
        return 0;
    szWrite[0] = szAlter[0] = '\0';
    if (!takePassword(pl, kDlgPwdReadOffset, kDlgPwdReadLenOffset, szRead, sizeof szRead))
        return 0;
    if (pl->nMode == eDlgMode_exportPwd &&
        (!takePassword(pl, kDlgPwdWriteOffset, kDlgPwdWriteLenOffset, szWrite, sizeof szWrite) ||
         !takePassword(pl, kDlgPwdAlterOffset, kDlgPwdAlterLenOffset, szAlter, sizeof szAlter)))
        return 0;
    commitPassword(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd, szRead);
    commitPassword(tsl.m_szWritePwd, sizeof tsl.m_szWritePwd, szWrite);
    commitPassword(tsl.m_szAlterPwd, sizeof tsl.m_szAlterPwd, szAlter);
    if (pl->nMode == eDlgMode_encryptPwd)
        tsl.m_bEncrypted = (unsigned)readRegionInt(tsl.m_pDlgData, kDlgPwdEncryptedOffset); // stored unchanged
    return 1;
}

// ---- Mode 119: libref and folder of a library ----

unsigned showDefineSASLibDlg(void)
{
    int nResult = 0;
    if (!prepareDialog(&kDefineLib, 1))
        return 0;
    putText(kDlgLibLibrefLenOffset, kDlgLibLibrefOffset, tsl.m_szLibname, (int)sizeof tsl.m_szLibname - 1);
    if (!runDialog(&kDefineLib, emptyLibPath, &nResult) || nResult == kDlgResultCancelled)
        return 0;
    char szLibref[sizeof tsl.m_szLibname], szFolder[sizeof tsl.m_szLibPath];
    int nLibref = readRegionInt(tsl.m_pDlgData, kDlgLibLibrefLenOffset);
    if (!takeText(&kDefineLib, kDlgLibLibrefOffset, nLibref, szLibref, sizeof szLibref))
        return 0;
    if (nLibref == 0) {
        alertError("Libname cannot be the empty string.");
        return 0;
    }
    if (!takeText(&kDefineLib, kDlgLibLibrefOffset + nLibref, nResult, szFolder, sizeof szFolder))
        return 0;
    memcpy(tsl.m_szLibname, szLibref, sizeof szLibref);
    memcpy(tsl.m_szLibPath, szFolder, sizeof szFolder);
    return 1;
}

// ---- Mode 118: the dialog program's alert ----

void showAlertDlg(int nType, const char *pszText)
{
    int nResult = 0;
    if (!prepareDialog(&kAlert, 0))
        return;
    writeRegionInt(tsl.m_pDlgData, kDlgAlertTypeOffset, nType);
    putText(kDlgAlertTextLenOffset, kDlgAlertTextOffset, pszText, kDlgDataSize);
    runDialog(&kAlert, nullptr, &nResult);
}
