// gui/realDialogs.cpp -- the dialogs a person sees: one resource dialog per mode, run modally.
//
// Each dialog procedure fills the DialogAnswer passed as its parameter when the user accepts; the
// caller writes it to the dialog region. Texts are limited in the edits to what the link program's
// fields hold, so an accepted answer always fits.
#include "gui.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "dialogs/dialogData.h"
#include "resource.h"

static DialogAnswer *answerOf(HWND hDlg)
{
    return reinterpret_cast<DialogAnswer *>(GetWindowLongPtrA(hDlg, DWLP_USER));
}

static void limitText(HWND hDlg, int nId, int nMax)
{
    SendDlgItemMessageA(hDlg, nId, EM_LIMITTEXT, (WPARAM)nMax, 0);
}

static void getText(HWND hDlg, int nId, char *pszDst, int cbDst)
{
    pszDst[0] = '\0';
    GetDlgItemTextA(hDlg, nId, pszDst, cbDst);
}

static void startDialog(HWND hDlg, LPARAM lParam)
{
    SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
    SetForegroundWindow(hDlg);
    for (int nId : {IDC_READPWD, IDC_WRITEPWD, IDC_ALTERPWD})
        limitText(hDlg, nId, kDlgPwdMax);
    limitText(hDlg, IDC_PATH, kGuiPathSize - 1);
    limitText(hDlg, IDC_FOLDER, kGuiPathSize - 1);
    limitText(hDlg, IDC_LABEL, kGuiLabelSize - 1);
    limitText(hDlg, IDC_LIBREF, kGuiLibrefSize - 1);
}

// The system's file chooser; the chosen path goes into the path edit.
static void browseForFile(HWND hDlg, int bSave)
{
    char szFile[kGuiPathSize];
    getText(hDlg, IDC_PATH, szFile, sizeof szFile);
    const char *pszFilter = "All files (*.*)\0*.*\0";
    const char *pszExt = nullptr;
    switch (g_gui.nMode) {
    case eDlgMode_openForImport:
        pszFilter = "SAS data sets and JMP tables\0*.sas7bdat;*.jmp\0SAS data sets (*.sas7bdat)\0*.sas7bdat\0"
                    "JMP data tables (*.jmp)\0*.jmp\0All files (*.*)\0*.*\0";
        break;
    case eDlgMode_openSASexe:
        pszFilter = "SAS (sas.exe)\0sas.exe\0Programs (*.exe)\0*.exe\0";
        break;
    case eDlgMode_openSASProgram:
        pszFilter = "SAS programs (*.sas)\0*.sas\0All files (*.*)\0*.*\0";
        break;
    case eDlgMode_saveAs:
        if (IsDlgButtonChecked(hDlg, IDC_TYPE_JMP) == BST_CHECKED) {
            pszFilter = "JMP data tables (*.jmp)\0*.jmp\0";
            pszExt = "jmp";
        } else {
            pszFilter = "SAS data sets (*.sas7bdat)\0*.sas7bdat\0";
            pszExt = "sas7bdat";
        }
        break;
    default:
        break;
    }
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hDlg;
    ofn.lpstrFilter = pszFilter;
    ofn.lpstrFile = szFile;
    ofn.nMaxFile = sizeof szFile;
    ofn.lpstrDefExt = pszExt;
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | (bSave ? 0 : OFN_FILEMUSTEXIST);
    // The common dialogs' library is loaded when a file is browsed for, not at every start of the
    // dialog program: most starts (the scripted answers, the progress window) never need it.
    typedef BOOL(WINAPI * PFN_FILENAME)(LPOPENFILENAMEA);
    HMODULE hComDlg = LoadLibraryA("comdlg32.dll");
    PFN_FILENAME pfn = hComDlg == nullptr ? nullptr
                                          : reinterpret_cast<PFN_FILENAME>(reinterpret_cast<void (*)(void)>(
                                                GetProcAddress(hComDlg, bSave ? "GetSaveFileNameA" : "GetOpenFileNameA")));
    BOOL bChosen = pfn != nullptr && pfn(&ofn);
    if (bChosen)
        SetDlgItemTextA(hDlg, IDC_PATH, szFile);
}

// A procedure of a library loaded when it is first needed (see browseForFile), or null.
static void (*procOf(const char *pszLibrary, const char *pszName))(void)
{
    HMODULE h = LoadLibraryA(pszLibrary);
    return h == nullptr ? nullptr : reinterpret_cast<void (*)(void)>(GetProcAddress(h, pszName));
}

static void browseForFolder(HWND hDlg)
{
    typedef HRESULT(WINAPI * PFN_COINIT)(LPVOID, DWORD);
    typedef void(WINAPI * PFN_COUNINIT)(void);
    typedef void(WINAPI * PFN_COFREE)(LPVOID);
    typedef LPITEMIDLIST(WINAPI * PFN_BROWSE)(LPBROWSEINFOA);
    typedef BOOL(WINAPI * PFN_PATH)(LPCITEMIDLIST, LPSTR);
    auto pfnInit = reinterpret_cast<PFN_COINIT>(procOf("ole32.dll", "CoInitializeEx"));
    auto pfnUninit = reinterpret_cast<PFN_COUNINIT>(procOf("ole32.dll", "CoUninitialize"));
    auto pfnFree = reinterpret_cast<PFN_COFREE>(procOf("ole32.dll", "CoTaskMemFree"));
    auto pfnBrowse = reinterpret_cast<PFN_BROWSE>(procOf("shell32.dll", "SHBrowseForFolderA"));
    auto pfnPath = reinterpret_cast<PFN_PATH>(procOf("shell32.dll", "SHGetPathFromIDListA"));
    if (pfnInit == nullptr || pfnUninit == nullptr || pfnFree == nullptr || pfnBrowse == nullptr || pfnPath == nullptr)
        return;
    HRESULT hr = pfnInit(nullptr, COINIT_APARTMENTTHREADED);
    char szFolder[MAX_PATH] = "";
    BROWSEINFOA bi = {};
    bi.hwndOwner = hDlg;
    bi.pszDisplayName = szFolder;
    bi.lpszTitle = "Choose the folder of the library";
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    LPITEMIDLIST pidl = pfnBrowse(&bi);
    if (pidl != nullptr) {
        if (pfnPath(pidl, szFolder))
            SetDlgItemTextA(hDlg, IDC_FOLDER, szFolder);
        pfnFree(pidl);
    }
    if (SUCCEEDED(hr))
        pfnUninit();
}

// An accepted dialog needs its one required text; otherwise the user is sent back to it.
static int requireText(HWND hDlg, int nId)
{
    if (GetWindowTextLengthA(GetDlgItem(hDlg, nId)) > 0)
        return 1;
    MessageBeep(MB_ICONWARNING);
    SetFocus(GetDlgItem(hDlg, nId));
    return 0;
}

static void endCancelled(HWND hDlg)
{
    answerOf(hDlg)->bAccepted = 0;
    EndDialog(hDlg, IDCANCEL);
}

static INT_PTR CALLBACK FileDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        startDialog(hDlg, lParam);
        const char *pszCaption = "Tessel: Open a Data Set or JMP Table";
        const char *pszPrompt = "SAS data set (*.sas7bdat) or JMP data table (*.jmp):";
        int bPassword = g_gui.nMode == eDlgMode_openForImport;
        if (g_gui.nMode == eDlgMode_openSASexe) {
            pszCaption = "Tessel: Where Is SAS?";
            pszPrompt = "The SAS program (sas.exe):";
        } else if (g_gui.nMode == eDlgMode_openSASProgram) {
            pszCaption = "Tessel: Open a SAS Program";
            pszPrompt = "SAS program file (*.sas):";
        }
        SetWindowTextA(hDlg, pszCaption);
        SetDlgItemTextA(hDlg, IDC_PROMPT, pszPrompt);
        ShowWindow(GetDlgItem(hDlg, IDC_READPWD_LABEL), bPassword ? SW_SHOW : SW_HIDE);
        ShowWindow(GetDlgItem(hDlg, IDC_READPWD), bPassword ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    case WM_COMMAND: {
        switch (LOWORD(wParam)) {
        case IDC_BROWSE:
            browseForFile(hDlg, 0);
            return TRUE;
        case IDOK: {
            if (!requireText(hDlg, IDC_PATH))
                return TRUE;
            DialogAnswer *a = answerOf(hDlg);
            getText(hDlg, IDC_PATH, a->szPath, sizeof a->szPath);
            getText(hDlg, IDC_READPWD, a->szReadPwd, sizeof a->szReadPwd);
            a->bAccepted = 1;
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            endCancelled(hDlg);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

static INT_PTR CALLBACK MemberDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        startDialog(hDlg, lParam);
        char szPrompt[256];
        if (g_gui.szMembersError[0] != '\0')
            snprintf(szPrompt, sizeof szPrompt, "The members cannot be listed: %s", g_gui.szMembersError);
        else
            snprintf(szPrompt, sizeof szPrompt, "Data sets in library %s:", g_gui.szInLibref);
        SetDlgItemTextA(hDlg, IDC_PROMPT, szPrompt);
        for (int i = 0; i < g_gui.nMembers; i++)
            SendDlgItemMessageA(hDlg, IDC_MEMBERS, LB_ADDSTRING, 0, (LPARAM)g_gui.members[i]);
        if (g_gui.nMembers > 0)
            SendDlgItemMessageA(hDlg, IDC_MEMBERS, LB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND: {
        int nId = LOWORD(wParam);
        if (nId == IDOK || (nId == IDC_MEMBERS && HIWORD(wParam) == LBN_DBLCLK)) {
            LRESULT nSel = SendDlgItemMessageA(hDlg, IDC_MEMBERS, LB_GETCURSEL, 0, 0);
            if (nSel == LB_ERR) {
                MessageBeep(MB_ICONWARNING);
                return TRUE;
            }
            DialogAnswer *a = answerOf(hDlg);
            char szItem[kGuiMemberSize + 8] = "";
            if (SendDlgItemMessageA(hDlg, IDC_MEMBERS, LB_GETTEXTLEN, (WPARAM)nSel, 0) < (LRESULT)sizeof szItem)
                SendDlgItemMessageA(hDlg, IDC_MEMBERS, LB_GETTEXT, (WPARAM)nSel, (LPARAM)szItem);
            snprintf(a->szPath, sizeof a->szPath, "%s", szItem);
            getText(hDlg, IDC_READPWD, a->szReadPwd, sizeof a->szReadPwd);
            a->bAccepted = 1;
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        if (nId == IDCANCEL) {
            endCancelled(hDlg);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

static INT_PTR CALLBACK SaveAsDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        startDialog(hDlg, lParam);
        CheckRadioButton(hDlg, IDC_TYPE_SAS, IDC_TYPE_JMP, IDC_TYPE_SAS);
        SetDlgItemTextA(hDlg, IDC_LABEL, g_gui.szInLabel);
        CheckDlgButton(hDlg, IDC_ENCRYPTED, g_gui.bInEncrypted ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND: {
        switch (LOWORD(wParam)) {
        case IDC_BROWSE:
            browseForFile(hDlg, 1);
            return TRUE;
        case IDC_TYPE_SAS:
        case IDC_TYPE_JMP: {
            // A JMP table has no SAS passwords, encryption or label.
            BOOL bSAS = IsDlgButtonChecked(hDlg, IDC_TYPE_SAS) == BST_CHECKED;
            for (int nId : {IDC_READPWD, IDC_WRITEPWD, IDC_ALTERPWD, IDC_ENCRYPTED})
                EnableWindow(GetDlgItem(hDlg, nId), bSAS);
            return TRUE;
        }
        case IDOK: {
            if (!requireText(hDlg, IDC_PATH))
                return TRUE;
            DialogAnswer *a = answerOf(hDlg);
            a->bJMP = IsDlgButtonChecked(hDlg, IDC_TYPE_JMP) == BST_CHECKED;
            getText(hDlg, IDC_PATH, a->szPath, sizeof a->szPath);
            getText(hDlg, IDC_LABEL, a->szLabel, sizeof a->szLabel);
            if (!a->bJMP) {
                getText(hDlg, IDC_READPWD, a->szReadPwd, sizeof a->szReadPwd);
                getText(hDlg, IDC_WRITEPWD, a->szWritePwd, sizeof a->szWritePwd);
                getText(hDlg, IDC_ALTERPWD, a->szAlterPwd, sizeof a->szAlterPwd);
                a->bEncrypted = IsDlgButtonChecked(hDlg, IDC_ENCRYPTED) == BST_CHECKED;
            }
            a->bAccepted = 1;
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            endCancelled(hDlg);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

static INT_PTR CALLBACK QueryDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        startDialog(hDlg, lParam);
        SetWindowTextA(hDlg, g_gui.szTitle[0] != '\0' ? g_gui.szTitle : "Tessel");
        SetDlgItemTextA(hDlg, IDC_PROMPT, g_gui.szQuestion);
        return TRUE;
    }
    case WM_COMMAND: {
        DialogAnswer *a = answerOf(hDlg);
        switch (LOWORD(wParam)) {
        case IDYES:
        case IDNO:
            a->bAccepted = 1;
            a->nQueryResult = LOWORD(wParam) == IDYES ? kDlgQueryYes : kDlgQueryNo;
            EndDialog(hDlg, LOWORD(wParam));
            return TRUE;
        case IDCANCEL:
            endCancelled(hDlg);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

// Modes 111, 112 and 113: passwords, and for 113 the Encrypted flag.
static INT_PTR CALLBACK PasswordDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        startDialog(hDlg, lParam);
        if (g_gui.nMode == eDlgMode_encryptPwd)
            CheckDlgButton(hDlg, IDC_ENCRYPTED, BST_CHECKED);
        return TRUE;
    }
    case WM_COMMAND: {
        DialogAnswer *a = answerOf(hDlg);
        switch (LOWORD(wParam)) {
        case IDOK:
            getText(hDlg, IDC_READPWD, a->szReadPwd, sizeof a->szReadPwd);
            if (g_gui.nMode == eDlgMode_exportPwd) {
                getText(hDlg, IDC_WRITEPWD, a->szWritePwd, sizeof a->szWritePwd);
                getText(hDlg, IDC_ALTERPWD, a->szAlterPwd, sizeof a->szAlterPwd);
            }
            if (g_gui.nMode == eDlgMode_encryptPwd)
                a->bEncrypted = IsDlgButtonChecked(hDlg, IDC_ENCRYPTED) == BST_CHECKED;
            a->bAccepted = 1;
            EndDialog(hDlg, IDOK);
            return TRUE;
        case IDCANCEL:
            endCancelled(hDlg);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

static INT_PTR CALLBACK AlertDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        startDialog(hDlg, lParam);
        const char *pszCaption = "Tessel Error";
        LPCSTR pszIcon = IDI_ERROR;
        switch (g_gui.nAlertType) {
        case 2: pszCaption = "Tessel Warning"; pszIcon = IDI_WARNING; break;
        case 3: pszCaption = "Tessel Note"; pszIcon = IDI_INFORMATION; break;
        case 4: pszCaption = "Tessel Debug"; pszIcon = IDI_APPLICATION; break;
        default: break;
        }
        SetWindowTextA(hDlg, pszCaption);
        SendDlgItemMessageA(hDlg, IDC_ALERT_ICON, STM_SETICON, (WPARAM)LoadIconA(nullptr, pszIcon), 0);
        // An edit control breaks lines only at CR LF: a bare LF becomes one.
        static char szShown[2 * kGuiTextSize];
        size_t j = 0;
        for (size_t i = 0; g_gui.szAlertText[i] != '\0' && j + 2 < sizeof szShown; i++) {
            if (g_gui.szAlertText[i] == '\n' && (i == 0 || g_gui.szAlertText[i - 1] != '\r'))
                szShown[j++] = '\r';
            szShown[j++] = g_gui.szAlertText[i];
        }
        szShown[j] = '\0';
        SetDlgItemTextA(hDlg, IDC_ALERT_TEXT, szShown);
        SetFocus(GetDlgItem(hDlg, IDOK));
        return FALSE;
    }
    case WM_COMMAND: {
        int nId = LOWORD(wParam);
        if (nId == IDOK || nId == IDCANCEL) {
            answerOf(hDlg)->bAccepted = 1; // dismissed, however
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

static INT_PTR CALLBACK DefineLibDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        startDialog(hDlg, lParam);
        SetDlgItemTextA(hDlg, IDC_LIBREF, g_gui.szInLibref);
        return TRUE;
    }
    case WM_COMMAND: {
        switch (LOWORD(wParam)) {
        case IDC_BROWSE:
            browseForFolder(hDlg);
            return TRUE;
        case IDOK: {
            if (!requireText(hDlg, IDC_FOLDER))
                return TRUE;
            DialogAnswer *a = answerOf(hDlg);
            getText(hDlg, IDC_LIBREF, a->szLibref, sizeof a->szLibref);
            getText(hDlg, IDC_FOLDER, a->szPath, sizeof a->szPath);
            a->bAccepted = 1;
            EndDialog(hDlg, IDOK);
            return TRUE;
        }
        case IDCANCEL:
            endCancelled(hDlg);
            return TRUE;
        }
        return FALSE;
    }
    default:
        return FALSE;
    }
}

void runRealDialog(DialogAnswer *pAnswer)
{
    memset(pAnswer, 0, sizeof *pAnswer);
    int nTemplate = 0;
    DLGPROC pfnProc = nullptr;
    switch (g_gui.nMode) {
    case eDlgMode_openForImport:
    case eDlgMode_openSASexe:
    case eDlgMode_openSASProgram: nTemplate = IDD_FILEOPEN; pfnProc = FileDlgProc; break;
    case eDlgMode_chooseMember: nTemplate = IDD_MEMBER; pfnProc = MemberDlgProc; break;
    case eDlgMode_saveAs: nTemplate = IDD_SAVEAS; pfnProc = SaveAsDlgProc; break;
    case eDlgMode_query: nTemplate = IDD_QUERY; pfnProc = QueryDlgProc; break;
    case eDlgMode_importPwd: nTemplate = IDD_IMPORTPWD; pfnProc = PasswordDlgProc; break;
    case eDlgMode_exportPwd: nTemplate = IDD_EXPORTPWD; pfnProc = PasswordDlgProc; break;
    case eDlgMode_encryptPwd: nTemplate = IDD_ENCRYPTPWD; pfnProc = PasswordDlgProc; break;
    case eDlgMode_alert: nTemplate = IDD_ALERT; pfnProc = AlertDlgProc; break;
    case eDlgMode_defineLib: nTemplate = IDD_DEFINELIB; pfnProc = DefineLibDlgProc; break;
    default: return;
    }
    DialogBoxParamA(g_gui.hInstance, MAKEINTRESOURCEA(nTemplate), nullptr, pfnProc, (LPARAM)pAnswer);
}
