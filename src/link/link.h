// link/link.h -- the link glue: entry, installation, answer loop, message handlers, hooks.
#ifndef TESSEL_LINK_H
#define TESSEL_LINK_H

#include <windows.h>

#include "wstp.h"

// ---- Glue globals (stdlink, stdenv, WSAbort, WSDone are declared by wstp.h) ----
extern HINSTANCE WSInstance;              // set by the icon-window code; handlers are installed only when set
extern HWND WSIconWindow;                 // the icon window
extern int g_bUnexpectedLinkMessageShown; // one-time flag of myMathematicaMessageHandler

constexpr int kIconTitleMax = 63;         // the icon window's title never exceeds this many characters

// ---- Function table ----
enum eArgCountMode {
    eArgCountMode_exactly = 0,
    eArgCountMode_atLeast = 1
};

typedef int (*Trampoline)(WSLINK link);

struct FunctionTableEntry {
    int nArgs;            // argument count (0 in every entry)
    int nCountMode;       // eArgCountMode
    Trampoline pfn;       // called with the link; 1 when the worker was called
    const char *pszName;  // the worker's name
};

extern const FunctionTableEntry g_functionTable[];
extern const int g_nFunctionTable;

// ---- Entry and the main routine ----
int createIconWindow(HINSTANCE hInstance, int nCmdShow); // 1 when the window exists
int WSMain(int argc, char **argv);                       // exit code
int WSInstall(WSLINK link);                              // 1 when installed
int WSDoCallPacket(WSLINK link);                         // 1 when the answer went out
wsapi_packet WSAnswer(WSLINK link);                      // type of the last packet read, 0 on failure
int refuseToBeAFrontEnd(WSLINK link);                    // 1 when the link shows no error afterwards
void WSAPI WSDefaultHandler(WSLINK link, int message, int param);
int WSAPI WSDefaultYielder(WSLINK link, WSYieldParameters params);
void WSAPI myMathematicaMessageHandler(WSLINK link, int message, int n);
void buildIconTitle(char *pszTitle, size_t cbTitle, const char *pszBase, const char *pszLinkName);

// ---- Hooks into start-up and shut-down ----
void myAfterWSInstallCallback(WSLINK link);
void myAfterWSMainCallback(WSLINK link);
void shutdown(void); // releases everything; safe to repeat and on an all-zero record
// Counts the running copies of tessel.exe; the folder of the first (drive and folder, ending
// with a backslash) goes into pszInstallDir (kPathBufferSize bytes). 1 when the process list was
// read whole (it grows to 1048576 entries); a process whose module name cannot be read or split is
// passed over.
int checkForTesselProcess(int *pnCount, char *pszInstallDir);
// The process list and the module names of the scan, reachable through a table: tests give a list
// longer than the first array or a name that cannot be split; the product never changes them.
struct ProcessScanSyscalls {
    BOOL(WINAPI *pfnEnumProcesses)(DWORD *, DWORD, LPDWORD);
    DWORD(WINAPI *pfnGetModuleFileNameExA)(HANDLE, HMODULE, LPSTR, DWORD);
};
extern ProcessScanSyscalls g_processScanSyscalls;
extern const ProcessScanSyscalls g_processScanSyscallsReal; // the real calls, to restore the table

#endif
