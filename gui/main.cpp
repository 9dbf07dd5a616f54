// gui/main.cpp -- tesselGUI.exe: entry, command line, the dialog region, inputs and outputs.
//
// Command lines (numbers decimal, the first always 1):
//   tesselGUI.exe 1 MODE "REGION"
//   tesselGUI.exe 1 106 "CALYX.DLL" "EXCHANGE FILE" "REGION"
//   tesselGUI.exe 1 100 TASKID "REGION"
// The environment variable TESSEL_GUI_ANSWERS, when it names an existing answers file by its full
// path, switches to scripted mode (README.md).
// Exit codes: 0 the dialog ran; 1 a bad command line; 2 the dialog region cannot be opened;
// 3 a scripted "exit".
#include "gui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/dialogData.h"
#include "taskRegion.h"

// Runs one dialog per process and exchanges its data with the link program through a named shared
// memory region. WinMain parses the command line into g_gui, maps the region, copies the mode's
// inputs out, runs the real or the scripted dialog and releases the region. For a real dialog
// writeDialogAnswer then stores the outputs, with the result word last. Inputs must be copied out
// before an answer is written, because in some modes both use the same offsets. Progress mode
// skips the input and answer steps and goes straight to its own window routine.
GuiContext g_gui;

// Doubles as the test for a valid mode: parseCommandLine refuses a mode for which this returns
// nullptr, so a new mode needs a case here. Modes may share a name.
const char *modeName(int nMode)
{
    switch (nMode) {
    case eDlgMode_progress: return "ShowProgress";
    case eDlgMode_openForImport:
    case eDlgMode_openSASexe:
    case eDlgMode_openSASProgram: return "File Open Dlg";
    case eDlgMode_chooseMember: return "Choose LibMember Dlg";
    case eDlgMode_saveAs: return "File Save As Dlg";
    case eDlgMode_query: return "Query Dlg";
    case eDlgMode_importPwd: return "Get Import Pwd Dlg";
    case eDlgMode_exportPwd:
    case eDlgMode_encryptPwd: return "Get Export Pwd Dlg";
    case eDlgMode_alert: return "Show Alert dlg";
    case eDlgMode_defineLib: return "Define SAS Lib Dlg";
    default: return nullptr;
    }
}

static int copyArg(char *pszDst, size_t cbDst, const char *pszSrc)
{
    // snprintf returns the length the full text needs, so a cut argument is reported as a failure
    // instead of being used. For the 80-byte region name, 79 characters pass and 80 do not.
    int n = snprintf(pszDst, cbDst, "%s", pszSrc);
    return n >= 0 && (size_t)n < cbDst;
}

int parseCommandLine(int argc, char **argv)
{
    // argc counts the program name, so the shortest form has 4 entries: program, 1, mode and
    // region. The value of argv[1] is not checked, and extra arguments are ignored.
    if (argc < 4)
        return 0;
    // atoi gives 0 for text that is not a number, which leaves the decision to modeName.
    g_gui.nMode = atoi(argv[2]);
    if (modeName(g_gui.nMode) == nullptr)
        return 0;
    if (g_gui.nMode == eDlgMode_progress) {
        if (argc < 5)
            return 0;
        g_gui.nTaskId = atoi(argv[3]);
        return copyArg(g_gui.szRegionName, sizeof g_gui.szRegionName, argv[4]);
    }
    if (g_gui.nMode == eDlgMode_chooseMember) {
        if (argc < 6)
            return 0;
        return copyArg(g_gui.szCalyxPath, sizeof g_gui.szCalyxPath, argv[3]) &&
               copyArg(g_gui.szBlobPath, sizeof g_gui.szBlobPath, argv[4]) &&
               copyArg(g_gui.szRegionName, sizeof g_gui.szRegionName, argv[5]);
    }
    return copyArg(g_gui.szRegionName, sizeof g_gui.szRegionName, argv[3]);
}

int openDialogRegion(void)
{
    // Only opens a mapping that already exists, so the region must be created before this program
    // starts and must stay open until then. Mapping the view fails if the region is smaller than
    // kDlgRegionSize.
    HANDLE hMap = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, g_gui.szRegionName);
    if (hMap == nullptr)
        return 0;
    BYTE *pView = static_cast<BYTE *>(MapViewOfFile(hMap, FILE_MAP_ALL_ACCESS, 0, 0, kDlgRegionSize));
    if (pView == nullptr) {
        CloseHandle(hMap);
        return 0;
    }
    g_gui.hRegion = hMap;
    g_gui.pRegion = pView;
    // The dialog offsets used in this file count from here, not from the start of the region.
    g_gui.pData = pView + kDlgDataOffset;
    return 1;
}

// Copies a text sized by the length word at nLenOffset from nTextOffset into pszDst, bounded by
// the destination and by the data area whatever the length word says.
static void readText(int nLenOffset, int nTextOffset, char *pszDst, size_t cbDst)
{
    int n = readRegionInt(g_gui.pData, nLenOffset);
    int nRoom = kDlgDataSize - nTextOffset;
    // A negative length, or a text offset at or past the end of the data area, gives an empty
    // text.
    if (n < 0 || nRoom <= 0)
        n = 0;
    if (n > nRoom)
        n = nRoom;
    // Leaves room for the terminator: a length word of 200 for the 64-byte libref buffer copies at
    // most 63 bytes.
    if ((size_t)n > cbDst - 1)
        n = (int)(cbDst - 1);
    memcpy(pszDst, g_gui.pData + nTextOffset, (size_t)n);
    pszDst[n] = '\0';
}

// Fields a mode does not use keep the zeros g_gui starts with, so their texts read as empty.
void readDialogInputs(void)
{
    switch (g_gui.nMode) {
    case eDlgMode_chooseMember:
        readText(kDlgMemberLibrefLenOffset, kDlgMemberLibrefOffset, g_gui.szInLibref, sizeof g_gui.szInLibref);
        break;
    case eDlgMode_defineLib:
        readText(kDlgLibLibrefLenOffset, kDlgLibLibrefOffset, g_gui.szInLibref, sizeof g_gui.szInLibref);
        break;
    case eDlgMode_saveAs:
        g_gui.bInEncrypted = readRegionInt(g_gui.pData, kDlgSaveEncryptedOffset) == 1;
        readText(kDlgSaveLabelLenOffset, kDlgSaveLabelOffset, g_gui.szInLabel, sizeof g_gui.szInLabel);
        break;
    case eDlgMode_query: {
        readText(kDlgQueryTitleLenOffset, kDlgQueryTitleOffset, g_gui.szTitle, sizeof g_gui.szTitle);
        // The question follows the title at its full length, while szTitle may hold a shortened
        // copy, so the length word is read again. A 5-byte title puts the question's length word
        // at 13 and its text at 17.
        int nTitle = readRegionInt(g_gui.pData, kDlgQueryTitleLenOffset);
        // The 12 bytes set aside keep a large title length from pushing the question's length word
        // past the data area.
        if (nTitle < 0 || nTitle > kDlgDataSize - 12 - kDlgQueryTitleOffset)
            nTitle = 0;
        readText(8 + nTitle, 12 + nTitle, g_gui.szQuestion, sizeof g_gui.szQuestion);
        break;
    }
    case eDlgMode_alert:
        g_gui.nAlertType = readRegionInt(g_gui.pData, kDlgAlertTypeOffset);
        readText(kDlgAlertTextLenOffset, kDlgAlertTextOffset, g_gui.szAlertText, sizeof g_gui.szAlertText);
        break;
    default:
        break;
    }
}

// Writes a text at nOffset, cut to nMax bytes and to the data area; returns the bytes written.
static int putText(int nOffset, const char *pszText, int nMax)
{
    // No terminator is written, so the caller must pass the returned count on, as a length word or
    // as the offset of the next text.
    int n = (int)strlen(pszText);
    if (n > nMax)
        n = nMax;
    if (n > kDlgDataSize - nOffset)
        n = kDlgDataSize - nOffset;
    // An offset beyond the data area makes the remaining room negative; nothing is copied then.
    if (n < 0)
        n = 0;
    memcpy(g_gui.pData + nOffset, pszText, (size_t)n);
    return n;
}

static int lengthWord(const DialogAnswer *pAnswer, int nIndex, int nTrue)
{
    // An override changes only the word that is announced. The text itself, and the position of
    // any text behind it, still follow the true length.
    return pAnswer->bOverride[nIndex] ? pAnswer->nOverride[nIndex] : nTrue;
}

static void putPassword(const DialogAnswer *pAnswer, int nIndex, int nOffset, int nLenOffset, const char *pszPwd)
{
    int n = putText(nOffset, pszPwd, kDlgPwdMax);
    writeRegionInt(g_gui.pData, nLenOffset, lengthWord(pAnswer, nIndex, n));
}

void writeDialogAnswer(const DialogAnswer *pAnswer)
{
    BYTE *p = g_gui.pData;
    // A cancelled dialog touches nothing but the result word, so the rest of the data area still
    // holds what was there before.
    if (!pAnswer->bAccepted) {
        writeRegionInt(p, kDlgResultOffset,
                       lengthWord(pAnswer, eAnswerLength_result, kDlgResultCancelled));
        return;
    }
    // 1 stands for plain acceptance and remains the result in the password and alert modes. Modes
    // that answer a path replace it with the path's length in bytes, which is how the reader
    // learns where the unterminated path ends.
    int nResult = 1;
    switch (g_gui.nMode) {
    case eDlgMode_openForImport:
    case eDlgMode_chooseMember:
        putPassword(pAnswer, eAnswerLength_read, kDlgOpenReadPwdOffset, kDlgOpenReadPwdLenOffset, pAnswer->szReadPwd);
        nResult = putText(kDlgOpenPathOffset, pAnswer->szPath, kGuiPathSize - 1);
        break;
    case eDlgMode_openSASexe:
    case eDlgMode_openSASProgram:
        nResult = putText(kDlgFilePathOffset, pAnswer->szPath, kGuiPathSize - 1);
        break;
    case eDlgMode_saveAs: {
        writeRegionInt(p, kDlgSaveJMPOffset, pAnswer->bJMP ? 1 : 0);
        putPassword(pAnswer, eAnswerLength_read, kDlgSaveReadPwdOffset, kDlgSaveReadPwdLenOffset, pAnswer->szReadPwd);
        putPassword(pAnswer, eAnswerLength_write, kDlgSaveWritePwdOffset, kDlgSaveWritePwdLenOffset,
                    pAnswer->szWritePwd);
        putPassword(pAnswer, eAnswerLength_alter, kDlgSaveAlterPwdOffset, kDlgSaveAlterPwdLenOffset,
                    pAnswer->szAlterPwd);
        // This word also carried the input flag, which readDialogInputs must already have copied
        // to bInEncrypted.
        writeRegionInt(p, kDlgSaveEncryptedOffset, pAnswer->bEncrypted ? 1 : 0);
        int nLabel = putText(kDlgSaveLabelOffset, pAnswer->szLabel, kGuiLabelSize - 1);
        writeRegionInt(p, kDlgSaveLabelLenOffset, lengthWord(pAnswer, eAnswerLength_label, nLabel));
        // The path starts directly behind the label without a gap: with the label "Sales" it
        // begins 5 bytes after kDlgSaveLabelOffset. The label's length word is needed to find it.
        nResult = putText(kDlgSaveLabelOffset + nLabel, pAnswer->szPath, kGuiPathSize - 1);
        break;
    }
    case eDlgMode_query:
        // Any value other than yes is written as no, including an answer left at 0.
        nResult = pAnswer->nQueryResult == kDlgQueryYes ? kDlgQueryYes : kDlgQueryNo;
        break;
    case eDlgMode_importPwd:
        putPassword(pAnswer, eAnswerLength_read, kDlgPwdReadOffset, kDlgPwdReadLenOffset, pAnswer->szReadPwd);
        break;
    case eDlgMode_exportPwd:
        putPassword(pAnswer, eAnswerLength_read, kDlgPwdReadOffset, kDlgPwdReadLenOffset, pAnswer->szReadPwd);
        putPassword(pAnswer, eAnswerLength_write, kDlgPwdWriteOffset, kDlgPwdWriteLenOffset, pAnswer->szWritePwd);
        putPassword(pAnswer, eAnswerLength_alter, kDlgPwdAlterOffset, kDlgPwdAlterLenOffset, pAnswer->szAlterPwd);
        break;
    case eDlgMode_encryptPwd:
        putPassword(pAnswer, eAnswerLength_read, kDlgPwdReadOffset, kDlgPwdReadLenOffset, pAnswer->szReadPwd);
        writeRegionInt(p, kDlgPwdEncryptedOffset, pAnswer->bEncrypted ? 1 : 0);
        break;
    case eDlgMode_defineLib: {
        int nLibref = putText(kDlgLibLibrefOffset, pAnswer->szLibref, kGuiLibrefSize - 1);
        writeRegionInt(p, kDlgLibLibrefLenOffset, lengthWord(pAnswer, eAnswerLength_libref, nLibref));
        // Packed like the save dialog's label and path: the folder begins where the libref ends.
        nResult = putText(kDlgLibLibrefOffset + nLibref, pAnswer->szPath, kGuiPathSize - 1);
        break;
    }
    default: // 118: dismissed
        break;
    }
    // The outputs are in place before the result word changes: the link program reads them only
    // after it has seen the change.
    MemoryBarrier();
    writeRegionInt(p, kDlgResultOffset, lengthWord(pAnswer, eAnswerLength_result, nResult));
}

// Scripted mode is for the test harness, which names its answers file by its full path in the
// environment of the programs it starts. A name that is relative (it would be looked for in
// whatever folder the dialog program happens to start in) or names no existing file leaves the
// real dialogs in place, so that a stray variable cannot answer or cancel a person's dialogs.
// No answers file is ever looked for in a default place.
int isAnswersFile(const char *pszPath)
{
    int bDrive = ((pszPath[0] >= 'A' && pszPath[0] <= 'Z') || (pszPath[0] >= 'a' && pszPath[0] <= 'z'))
                 && pszPath[1] == ':' && (pszPath[2] == '\\' || pszPath[2] == '/');
    int bUNC = (pszPath[0] == '\\' || pszPath[0] == '/') && (pszPath[1] == '\\' || pszPath[1] == '/');
    if (!bDrive && !bUNC)
        return 0;
    DWORD dwAttrs = GetFileAttributesA(pszPath);
    return dwAttrs != INVALID_FILE_ATTRIBUTES && (dwAttrs & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    g_gui.hInstance = hInstance;
    if (!parseCommandLine(__argc, __argv))
        return 1;
    if (!openDialogRegion())
        return 2;
    DWORD n = GetEnvironmentVariableA("TESSEL_GUI_ANSWERS", g_gui.szAnswersPath, sizeof g_gui.szAnswersPath);
    if (n == 0 || n >= sizeof g_gui.szAnswersPath || !isAnswersFile(g_gui.szAnswersPath))
        g_gui.szAnswersPath[0] = '\0';
    n = GetEnvironmentVariableA("TESSEL_GUI_LOG", g_gui.szLogPath, sizeof g_gui.szLogPath);
    if (n == 0 || n >= sizeof g_gui.szLogPath)
        g_gui.szLogPath[0] = '\0';
    int bScripted = g_gui.szAnswersPath[0] != '\0';

    int nExit = 0;
    if (g_gui.nMode == eDlgMode_progress) {
        nExit = bScripted ? runScriptedProgress() : runProgressWindow(0, -1.0);
    } else {
        readDialogInputs();
        if (g_gui.nMode == eDlgMode_chooseMember)
            readMemberListing();
        if (bScripted) {
            nExit = runScriptedDialog();
        } else {
            static DialogAnswer answer;
            runRealDialog(&answer);
            writeDialogAnswer(&answer);
        }
    }
    UnmapViewOfFile(g_gui.pRegion);
    CloseHandle(g_gui.hRegion);
    return nExit;
}
