// link/glue.cpp -- the link glue: icon window, main routine, installation, answer loop, handlers.
//
// This is the standard shape of an installable program's glue with the program's own changes:
// the icon window and instance are recorded in the link context, a start-up hook runs after
// installation and a shut-down hook after the answer loop, and the start-up hook replaces the
// default message handler by myMathematicaMessageHandler.
#include "link/link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "definitions/definitions.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "session/session.h"

// Deliberately outside the record: these are the names the link library's headers declare and the
// install glue's conventions use (stdlink, stdenv, WSAbort, WSDone, the icon window), and the glue's
// own one-time flag and handlers, which nothing outside this file touches.
WSLINK stdlink = nullptr;
WSENV stdenv = nullptr;
int WSAbort = 0;
int WSDone = 0;
HINSTANCE WSInstance = nullptr;
HWND WSIconWindow = nullptr;
int g_bUnexpectedLinkMessageShown = 0;

static WSYieldFunctionObject s_pfnYielder = nullptr;   // defaults to WSDefaultYielder
static WSMessageHandlerObject s_pfnHandler = nullptr;  // defaults to WSDefaultHandler

static const char kIconClassName[] = "mprepIcon";
static const int kIconResource = 107;

// ---- Icon window ----

static LRESULT CALLBACK IconProcedure(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_CLOSE:
        // Closing the icon ends the answer loop after the current wait; exit code 0.
        WSDone = 1;
        WSAbort = 1;
        break;
    case WM_QUERYOPEN:
        return 0; // the icon cannot be restored
    default:
        break;
    }
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

// The program file's base name: folder and extension removed.
static void getProgramBaseName(char *pszBase, size_t cbBase)
{
    char szPath[MAX_PATH] = "";
    DWORD n = GetModuleFileNameA(nullptr, szPath, sizeof szPath);
    if (n == 0 || n >= sizeof szPath)
        szPath[0] = '\0';
    const char *pszStart = szPath;
    for (const char *p = szPath; *p; p++)
        if (*p == '\\' || *p == '/' || *p == ':')
            pszStart = p + 1;
    snprintf(pszBase, cbBase, "%s", pszStart);
    char *pszDot = strrchr(pszBase, '.');
    if (pszDot != nullptr)
        *pszDot = '\0';
}

int createIconWindow(HINSTANCE hInstance, int nCmdShow)
{
    WSInstance = hInstance;
    if (nCmdShow == 0)
        return 0; // no window at all, and the program does nothing else

    WNDCLASSA wc = {};
    wc.lpfnWndProc = IconProcedure;
    wc.hInstance = hInstance;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = kIconClassName;
    HMODULE hLinkLibrary = GetModuleHandleA("wstp32i4");
    if (hLinkLibrary != nullptr)
        wc.hIcon = LoadIconA(hLinkLibrary, "WSIcon");
    else
        wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(kIconResource));
    if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return 0;

    char szTitle[kIconTitleMax + 1];
    getProgramBaseName(szTitle, sizeof szTitle);
    HWND hWnd = CreateWindowA(kIconClassName, szTitle, WS_OVERLAPPEDWINDOW | WS_MINIMIZE,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr,
                              nullptr, hInstance, nullptr);
    if (hWnd == nullptr)
        return 0;
    ShowWindow(hWnd, SW_MINIMIZE);
    UpdateWindow(hWnd);
    WSIconWindow = hWnd;
    return 1;
}

void buildIconTitle(char *pszTitle, size_t cbTitle, const char *pszBase, const char *pszLinkName)
{
    // "<base>(<link name>)", cut at the cap; a cut title loses its closing parenthesis, as the
    // name itself does not fit.
    size_t cbCap = cbTitle < (size_t)kIconTitleMax + 1 ? cbTitle : (size_t)kIconTitleMax + 1;
    snprintf(pszTitle, cbCap, "%s(%s)", pszBase, pszLinkName);
}

// ---- Yield function and message handlers ----

int WSAPI WSDefaultYielder(WSLINK link, WSYieldParameters params)
{
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return WSDone;
}

void WSAPI WSDefaultHandler(WSLINK link, int message, int param)
{
    switch (message) {
    case WSTerminateMessage:
        WSDone = 1;
        WSAbort = 1;
        break;
    case WSInterruptMessage:
    case WSAbortMessage:
        WSAbort = 1;
        break;
    default:
        break;
    }
}

void WSAPI myMathematicaMessageHandler(WSLINK link, int message, int n)
{
    // Sets neither flag: a running worker is not aborted by the kernel.
    switch (message) {
    case WSTerminateMessage:
        alertError("myMathematicaMessageHandler WSTerminateMessage");
        break;
    case WSInterruptMessage:
    case WSAbortMessage:
        alertError("myMathematicaMessageHandler WSInterruptMessage");
        break;
    default:
        if (!g_bUnexpectedLinkMessageShown) {
            g_bUnexpectedLinkMessageShown = 1;
            alertError("myMathematicaMessageHandler I was called!");
        }
        break;
    }
}

// ---- Installation ----

int WSInstall(WSLINK link)
{
    if (!WSConnect(link))
        return 0;
    for (int i = 0; i < g_nInstallItems; i++) {
        const InstallItem &item = g_installItems[i];
        int ok;
        if (item.nKind == eInstallItem_evaluate) {
            ok = WSPutString(link, item.pszText) && WSEndPacket(link);
        } else {
            if (item.nEntry < 0 || item.nEntry >= kExternalFunctionCount)
                return 0;
            const ExternalDefinition &def = g_externalDefinitions[item.nEntry];
            ok = WSPutFunction(link, "DefineExternal", 3) && WSPutString(link, def.pszPattern)
                && WSPutString(link, def.pszArgumentList) && WSPutInteger(link, item.nEntry)
                && WSEndPacket(link);
        }
        if (!ok)
            return 0;
    }
    if (!(WSPutString(link, upperCaseMessageTexts()) && WSEndPacket(link)))
        return 0;
    return WSPutSymbol(link, "End") && WSEndPacket(link) && WSFlush(link);
}

// ---- Answer loop ----

int WSDoCallPacket(WSLINK link)
{
    int nIndex = -1;
    int nLen = 0;
    int nResult = 0;
    if (WSGetInteger(link, &nIndex) && nIndex >= 0 && nIndex < g_nFunctionTable
        && WSTestHead(link, "List", &nLen)) {
        const FunctionTableEntry &entry = g_functionTable[nIndex];
        int bCountOk = entry.nCountMode == eArgCountMode_exactly ? nLen == entry.nArgs
                                                                  : nLen >= entry.nArgs;
        if (bCountOk) {
            stdlink = link;
            noticeSessionEndedByOwner();
            nResult = entry.pfn(link);
        }
    }
    int ok = 1;
    if (nResult == 0) {
        WSClearError(link);
        ok = WSPutSymbol(link, kStatusFailed);
    }
    return ok && WSEndPacket(link) && WSNewPacket(link);
}

wsapi_packet WSAnswer(WSLINK link)
{
    wsapi_packet pkt = 0;
    while (!WSDone && !WSError(link) && WSWaitForLinkActivity(link) == WSWAITSUCCESS
           && (pkt = WSNextPacket(link)) == CALLPKT) {
        WSAbort = 0;
        if (!WSDoCallPacket(link))
            pkt = 0;
    }
    WSAbort = 0;
    return pkt;
}

int refuseToBeAFrontEnd(WSLINK link)
{
    // EvaluatePacket[Module[{me = $ParentLink}, $ParentLink = <pending>;
    //                       Message[$ParentLink::notfe, me]; me]]
    WSPutFunction(link, "EvaluatePacket", 1);
    WSPutFunction(link, "Module", 2);
    WSPutFunction(link, "List", 1);
    WSPutFunction(link, "Set", 2);
    WSPutSymbol(link, "me");
    WSPutSymbol(link, "$ParentLink");
    WSPutFunction(link, "CompoundExpression", 3);
    WSPutFunction(link, "Set", 2);
    WSPutSymbol(link, "$ParentLink");
    WSTransferExpression(link, link);
    WSPutFunction(link, "Message", 2);
    WSPutFunction(link, "MessageName", 2);
    WSPutSymbol(link, "$ParentLink");
    WSPutString(link, "notfe");
    WSPutSymbol(link, "me");
    WSPutSymbol(link, "me");
    WSEndPacket(link);

    int pkt;
    while ((pkt = WSNextPacket(link)) != 0 && pkt != SUSPENDPKT)
        WSNewPacket(link);
    WSNewPacket(link);
    return WSError(link) == WSEOK;
}

// ---- Main routine ----

int WSMain(int argc, char **argv)
{
    if (stdenv == nullptr) {
        stdenv = WSInitialize(nullptr);
        if (stdenv == nullptr)
            return !WSDone;
    }
    if (s_pfnYielder == nullptr)
        s_pfnYielder = WSDefaultYielder;
    if (s_pfnHandler == nullptr)
        s_pfnHandler = WSDefaultHandler;

    int err = WSEOK;
    WSLINK link = WSOpenArgcArgv(stdenv, argc, argv, &err);
    if (link == nullptr) {
        WSAlert(stdenv, WSErrorString(stdenv, err));
        WSDeinitialize(stdenv);
        stdenv = nullptr;
        return !WSDone;
    }

    if (WSIconWindow != nullptr) {
        const char *pszName = WSName(link);
        char *pszNameCopy = pszName != nullptr ? _strdup(pszName) : nullptr;
        if (pszNameCopy == nullptr) {
            WSClose(link);
            WSDeinitialize(stdenv);
            stdenv = nullptr;
            return !WSDone;
        }
        char szBase[kIconTitleMax + 1];
        GetWindowTextA(WSIconWindow, szBase, sizeof szBase);
        char szTitle[kIconTitleMax + 1];
        buildIconTitle(szTitle, sizeof szTitle, szBase, pszNameCopy);
        SetWindowTextA(WSIconWindow, szTitle);
        free(pszNameCopy);
    }

    if (WSInstance != nullptr) {
        WSSetYieldFunction(link, s_pfnYielder);
        WSSetMessageHandler(link, s_pfnHandler);
    }

    if (WSInstall(link)) {
        myAfterWSInstallCallback(link);
        while (WSAnswer(link) == RESUMEPKT) {
            if (!refuseToBeAFrontEnd(link))
                break;
        }
    }
    myAfterWSMainCallback(link);

    WSClose(link);
    WSDeinitialize(stdenv);
    stdenv = nullptr;
    return !WSDone;
}
