// messages/alerts.cpp -- the modal in-process alert dialog (resource 140) and its four kinds.
//
// The dialog reads what to show from the link context (m_nAlertKind, m_pszAlertText), which is set
// only while the dialog is open; the dialog is modal on the program's one thread, so at most one
// alert is open at a time.
#include "messages/messages.h"

#include <cstdarg>
#include <cstdio>

#include "core/LinkContext.h"
#include "resources/resource.h"

struct AlertStyle {
    const char *pszCaption;
    int nBitmapControl;
};

static AlertStyle alertStyleForKind(int kind)
{
    switch (kind) {
    case eAlertKind_warning: return {"Tessel Warning", IDC_ALERT_WARNING};
    case eAlertKind_note: return {"Tessel Note", IDC_ALERT_NOTE};
    case eAlertKind_debug: return {"Tessel Debug", IDC_ALERT_DEBUG};
    default: return {"Tessel Error", IDC_ALERT_ERROR};
    }
}

INT_PTR CALLBACK AlertDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        AlertStyle style = alertStyleForKind(tsl.m_nAlertKind);
        ShowWindow(GetDlgItem(hDlg, style.nBitmapControl), SW_SHOW);
        SetWindowTextA(hDlg, style.pszCaption);
        SetDlgItemTextA(hDlg, IDC_ALERT_TEXT, tsl.m_pszAlertText != nullptr ? tsl.m_pszAlertText : "");
        RECT rc;
        GetWindowRect(hDlg, &rc);
        SetWindowPos(hDlg, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                     SWP_NOSIZE | SWP_SHOWWINDOW);
        return FALSE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(hDlg, wParam);
            return TRUE;
        }
        return FALSE;
    }
    case WM_CLOSE:
        EndDialog(hDlg, wParam);
        return TRUE;
    case WM_GETDLGCODE:
        MessageBeep(0xFFFFFFFF);
        return 16;
    default:
        return FALSE;
    }
}

INT_PTR showAlert(int kind, const char *text)
{
    tsl.m_pszAlertText = text;
    tsl.m_nAlertKind = kind;
    INT_PTR result = DialogBoxParamA(tsl.m_hInstance, MAKEINTRESOURCEA(IDD_ALERT), tsl.m_hIconWnd,
                                     AlertDlgProc, 0);
    tsl.m_nAlertKind = eAlertKind_none;
    tsl.m_pszAlertText = nullptr;
    return result;
}

INT_PTR alertError(const char *text)
{
    return showAlert(eAlertKind_error, text);
}

INT_PTR alertWarning(const char *text)
{
    return showAlert(eAlertKind_warning, text);
}

void alertDebug(const char *text)
{
    if (tsl.m_bVerboseDebugMode)
        showAlert(eAlertKind_debug, text);
}

void alertErrorCode(const char *format, ...)
{
    char szText[512];
    va_list args;
    va_start(args, format);
    vsnprintf(szText, sizeof szText, format, args);
    va_end(args);
    alertError(szText);
}

INT_PTR alertDebugAlways(const char *text)
{
    return showAlert(eAlertKind_debug, text);
}
