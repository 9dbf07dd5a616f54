// link/hooks.cpp -- the start-up and shut-down hooks around the answer loop, and the final release.
//
// The start-up hook runs between installation and the first call packet: it finds the
// installation folder from the running copies of tessel.exe, checks the components, loads the
// companion library, makes the working folders under the user's Documents folder, builds the
// working paths and reads the preferences. The shut-down hook runs after the answer loop;
// shutdown() releases everything the program holds and runs once more when the link context is
// destroyed at process exit, so every release in it tests what it frees.
#include "link/link.h"

#include <windows.h>
#include <psapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "exchange/calyxLibrary.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "options/columns.h"
#include "options/options.h"
#include "prefs/preferences.h"
#include "session/session.h"
#include "channel/sharedMem.h"
#include "files/files.h"

LinkContext tsl;


static const char kInstallationText[] =
    "It appears that one or more components of Tessel are not properly installed.\r\n\r\n"
    "Please run the Uninstall function to unload Tessel and check your installation.";

LinkContext::~LinkContext()
{
    shutdown();
}

// ---- Finding the installation ----

const ProcessScanSyscalls g_processScanSyscallsReal = {EnumProcesses, GetModuleFileNameExA};
ProcessScanSyscalls g_processScanSyscalls = g_processScanSyscallsReal;

constexpr DWORD kFirstProcessEntries = 1024;  // the process list's first array
constexpr DWORD kMaxProcessEntries = 1u << 20; // the array grows no further (4 MB)

// One process of the scan: counts it when its module file name is a tessel.exe, keeping the
// folder of the first one counted. A name that cannot be split is passed over.
static void countTesselModule(const char *pszFileName, int *pnCount, char *pszInstallDir)
{
    char szDrive[3], szDir[1024], szBase[256], szExt[256];
    if (_splitpath_s(pszFileName, szDrive, sizeof szDrive, szDir, sizeof szDir, szBase, sizeof szBase, szExt,
                     sizeof szExt) != 0)
        return;
    if (_stricmp(szExt, ".exe") == 0 && _stricmp(szBase, "tessel") == 0) {
        if (*pnCount == 0)
            snprintf(pszInstallDir, kPathBufferSize, "%s%s", szDrive, szDir);
        (*pnCount)++;
    }
}

int checkForTesselProcess(int *pnCount, char *pszInstallDir)
{
    *pnCount = 0;
    // EnumProcesses does not tell how long the whole list is: a list that fills the array may
    // have been cut, so the array doubles until the list leaves room in it.
    DWORD *pProcesses = nullptr;
    DWORD nEntries = kFirstProcessEntries;
    DWORD cbNeeded = 0;
    for (;;) {
        DWORD *pGrown = static_cast<DWORD *>(realloc(pProcesses, nEntries * sizeof(DWORD)));
        if (pGrown == nullptr) {
            free(pProcesses);
            return 0;
        }
        pProcesses = pGrown;
        if (!g_processScanSyscalls.pfnEnumProcesses(pProcesses, nEntries * sizeof(DWORD), &cbNeeded)) {
            free(pProcesses);
            return 0;
        }
        if (cbNeeded < nEntries * sizeof(DWORD))
            break;
        if (nEntries >= kMaxProcessEntries) {
            free(pProcesses);
            return 0;
        }
        nEntries *= 2;
    }
    DWORD nProcesses = cbNeeded / sizeof(DWORD);
    for (DWORD i = 0; i < nProcesses; i++) {
        if (pProcesses[i] == 0)
            continue;
        HANDLE hProcess = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pProcesses[i]);
        if (hProcess == nullptr)
            continue;
        HMODULE hModule = nullptr;
        DWORD cbModules = 0;
        char szFileName[kPathBufferSize] = "";
        int bHaveName = EnumProcessModules(hProcess, &hModule, sizeof hModule, &cbModules)
            && g_processScanSyscalls.pfnGetModuleFileNameExA(hProcess, hModule, szFileName, sizeof szFileName) != 0;
        CloseHandle(hProcess);
        if (bHaveName)
            countTesselModule(szFileName, pnCount, pszInstallDir);
    }
    free(pProcesses);
    return 1;
}

// ---- Small helpers ----

// The folder of this program's own file (drive and folder, ending with a backslash); 1 on success.
static int getOwnFolder(char *pszFolder)
{
    char szFileName[kPathBufferSize] = "";
    DWORD n = GetModuleFileNameA(nullptr, szFileName, sizeof szFileName);
    if (n == 0 || n >= sizeof szFileName)
        return 0;
    char szDrive[3], szDir[1024], szBase[256], szExt[256];
    if (_splitpath_s(szFileName, szDrive, sizeof szDrive, szDir, sizeof szDir, szBase, sizeof szBase, szExt,
                     sizeof szExt) != 0)
        return 0;
    snprintf(pszFolder, kPathBufferSize, "%s%s", szDrive, szDir);
    return 1;
}

static void ensureTrailingBackslash(char *pszPath)
{
    size_t n = strlen(pszPath);
    if ((n == 0 || pszPath[n - 1] != '\\') && n + 1 < (size_t)kPathBufferSize) {
        pszPath[n] = '\\';
        pszPath[n + 1] = '\0';
    }
}

// Creates a folder unless it is there already; 1 when it exists afterwards. A file of that name
// is no folder: the name is taken and the folder cannot be made.
static int createFolder(const char *pszPath)
{
    if (CreateDirectoryA(pszPath, nullptr))
        return 1;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    DWORD dwAttributes = GetFileAttributesA(pszPath);
    return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The user's Documents folder through SHGetFolderPathA, loaded at run time from Shell32.dll.
// On failure the dialog program's alert has been shown.
static int getDocumentsFolder(char *pszFolder)
{
    typedef HRESULT(WINAPI * PFN_SHGetFolderPathA)(HWND, int, HANDLE, DWORD, LPSTR);
    HMODULE hShell = LoadLibraryA("Shell32.dll");
    if (hShell == nullptr) {
        showAlertDlg(eAlertKind_error, "Failed to load Shell32.dll.");
        return 0;
    }
    PFN_SHGetFolderPathA pfn = (PFN_SHGetFolderPathA)(void *)GetProcAddress(hShell, "SHGetFolderPathA");
    if (pfn == nullptr) {
        FreeLibrary(hShell);
        showAlertDlg(eAlertKind_error, "Failed in call to GetProcAddress for SHGetFolderPath.");
        return 0;
    }
    char szFolder[MAX_PATH] = "";
    HRESULT hr = pfn(nullptr, CSIDL_PERSONAL, nullptr, 0, szFolder);
    FreeLibrary(hShell);
    if (hr < 0) {
        showAlertDlg(eAlertKind_error, "Failed in call to SHGetFolderPath.");
        return 0;
    }
    snprintf(pszFolder, kPathBufferSize, "%s", szFolder);
    return 1;
}


// Deletes the files (not the folders) directly inside pszDir, which ends with a backslash. The
// program lists and deletes them itself: a command interpreter given a path from the environment
// could be made to run something else by a folder name with shell metacharacters in it.
static void emptyTempFolder(const char *pszDir)
{
    char szPattern[kPathBufferSize + 4];
    if (snprintf(szPattern, sizeof szPattern, "%s*.*", pszDir) >= (int)sizeof szPattern)
        return;
    WIN32_FIND_DATAA fd;
    HANDLE hFind = FindFirstFileA(szPattern, &fd);
    if (hFind == INVALID_HANDLE_VALUE)
        return;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        char szFile[kPathBufferSize + MAX_PATH];
        if (snprintf(szFile, sizeof szFile, "%s%s", pszDir, fd.cFileName) < (int)sizeof szFile)
            DeleteFileA(szFile); // a file in use stays, as with a quiet delete
    } while (FindNextFileA(hFind, &fd));
    FindClose(hFind);
}

// ---- The start-up hook ----

void myAfterWSInstallCallback(WSLINK link)
{
    // The preferences first: they live in the user's registry, not in the installation or the
    // working folders, so tslPreferences tells the truth even when a step below stops the start-up.
    loadPreferences();

    // 1. The running copies of tessel.exe. The installation folder is this program's own: with
    // several copies running, the first one found may be another installation.
    int nCount = 0;
    char szFirstFound[kPathBufferSize] = "";
    if (!checkForTesselProcess(&nCount, szFirstFound)) {
        alertError("checkForTesselProcess: Unable to obtain process information for tessel.exe");
        shutdown();
        return;
    }
    if (nCount == 0) {
        alertError("checkForTesselProcess: no tessel.exe processes found.");
        shutdown();
        return;
    }
    if (nCount > 1)
        alertWarning("Multiple tessel.exe processes were found.");
    if (!getOwnFolder(tsl.m_szInstallDir)) {
        alertError("checkForTesselProcess: Unable to obtain process information for tessel.exe");
        shutdown();
        return;
    }

    // 2. From now on kernel messages raise alerts instead of aborting the running call.
    if (!WSSetMessageHandler(link, myMathematicaMessageHandler))
        alertError("myAfterWSInstallCallback: call to WSSetMessageHandler failed");

    // 3, 4. The components beside the program.
    ensureTrailingBackslash(tsl.m_szInstallDir);
    snprintf(tsl.m_szWLPath, kPathBufferSize, "%s%s", tsl.m_szInstallDir, "Tessel.wl");
    snprintf(tsl.m_szGUIExePath, kPathBufferSize, "%s%s", tsl.m_szInstallDir, "tesselGUI.exe");
    if (!fileExists(tsl.m_szWLPath) || !fileExists(tsl.m_szGUIExePath)) {
        alertError(kInstallationText);
        shutdown();
        return;
    }
    tsl.m_szTempDir[0] = '\0';
    snprintf(tsl.m_szTempDir, kPathBufferSize, "%s%s", tsl.m_szInstallDir, "tessel.sas7bcat");
    int bHaveCatalog = fileExists(tsl.m_szTempDir);
    tsl.m_szTempDir[0] = '\0';
    snprintf(tsl.m_szCalyxDLLPath, kPathBufferSize, "%s%s", tsl.m_szInstallDir, "calyx.dll");
    if (!bHaveCatalog || !fileExists(tsl.m_szCalyxDLLPath)) {
        showAlertDlg(eAlertKind_error, kInstallationText);
        shutdown();
        return;
    }

    // 5. The companion data library; it shows its own alert on failure.
    if (!InitInstance())
        return;

    // 6 to 9. The working folders under the user's Documents folder.
    char szDocuments[kPathBufferSize];
    if (!getDocumentsFolder(szDocuments)) {
        shutdown();
        return;
    }
    ensureTrailingBackslash(szDocuments);
    snprintf(tsl.m_szUserDir, kPathBufferSize, "%s%s", szDocuments, "Tessel");
    if (!createFolder(tsl.m_szUserDir)) {
        alertError("Unable to create Tessel subdirectory in User Documents directory.");
        return;
    }
    ensureTrailingBackslash(tsl.m_szUserDir);
    char szFolder[kPathBufferSize];
    snprintf(szFolder, sizeof szFolder, "%s%s", tsl.m_szUserDir, "LogAlertStrings");
    if (!createFolder(szFolder)) {
        alertError("Unable to create LogAlertStrings subdirectory in User Documents/Tessel directory.");
        return;
    }
    snprintf(tsl.m_szTempDir, kPathBufferSize, "%s%s", tsl.m_szUserDir, "temp");
    if (!createFolder(tsl.m_szTempDir)) {
        tsl.m_szTempDir[0] = '\0';
        alertError("Unable to create temp subdirectory in User Documents/Tessel directory.");
        return;
    }
    ensureTrailingBackslash(tsl.m_szTempDir);
    snprintf(tsl.m_szBuiltTempDir, sizeof tsl.m_szBuiltTempDir, "%s", tsl.m_szTempDir);

    // 10, 11. The working files, and the exchange file's path for the companion library.
    snprintf(tsl.m_szDefaultLogPath, kPathBufferSize, "%s%s", tsl.m_szTempDir, "tessel.default.log");
    snprintf(tsl.m_szPrinttoLogPath, kPathBufferSize, "%s%s", tsl.m_szTempDir, "tessel.printto.log");
    snprintf(tsl.m_szDefaultLstPath, kPathBufferSize, "%s%s", tsl.m_szTempDir, "tessel.default.lst");
    snprintf(tsl.m_szPrinttoLstPath, kPathBufferSize, "%s%s", tsl.m_szTempDir, "tessel.printto.lst");
    // The exchange file and the format-width file belong to this program alone and carry its
    // process id, so that link programs sharing the temp folder never write each other's; the print-to
    // and default files are written by the SAS session for all of them and keep their names.
    unsigned long nPid = (unsigned long)GetCurrentProcessId();
    snprintf(tsl.m_szFormatWidthPath, kPathBufferSize, "%stessel_%lu.format.width", tsl.m_szTempDir, nPid);
    snprintf(tsl.m_szBlobPath, kPathBufferSize, "%stessel_data_%lu.blob", tsl.m_szTempDir, nPid);
    tsl.m_setpathtoblob(tsl.m_szBlobPath);

    // 13. The automatic start of SAS: asked for, and Shift not held down.
    if (!tsl.m_bHavePrefStartSASOnInstall || (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0
        || !tsl.m_prefStartSASOnInstall)
        return;
    char szSASExePath[kSASExePathBufferSize];
    if (!getPathToSASExeFromRegistry(szSASExePath)) {
        alertDebug("myAfterWSInstallCallback: getPathToSASExeFromRegistry returned FALSE ");
        return;
    }
    startSASSession(szSASExePath, 1);
}

// ---- The shut-down hook and the final release ----

void myAfterWSMainCallback(WSLINK link)
{
    alertDebug("myAfterWSMainCallback was invoked");
    WSClearError(stdlink);
    // A session this program started ends with it; a joined session belongs to the program that
    // started it and is left running, its print-to files included.
    if (tsl.m_bSASIsRunning && tsl.m_hStartSASProcess != nullptr)
        endSASSession(1);
    shutdown();
}

void shutdown(void)
{
    // 1. An open progress window closes when it sees the command word 5, which the release of the
    // dialog region writes before it unmaps; nothing below needs the region.
    stopDlgSharedMem();
    releaseProgressWin();

    // 2. Once per process, unless asked to keep them: this program's own working files, and the
    // leftovers of the temp folder only when no other tessel.exe runs, since the others use it too.
    // Only ever in the folder the start-up built.
    if (!tsl.m_bTempFilesDeleted) {
        if (!tsl.m_bDbgPreserveTemp && tsl.m_szBuiltTempDir[0] != '\0'
            && strcmp(tsl.m_szTempDir, tsl.m_szBuiltTempDir) == 0) {
            deleteOwnWorkingFiles();
            int nCount = 0;
            char szFirst[kPathBufferSize];
            if (checkForTesselProcess(&nCount, szFirst) && nCount <= 1)
                emptyTempFolder(tsl.m_szTempDir);
        }
        tsl.m_bTempFilesDeleted = 1;
    }

    // 3. The temporary program file, whatever was kept.
    if (fileExists(tsl.m_szTempProgramPath) && !DeleteFileA(tsl.m_szTempProgramPath)) {
        char szText[kPathBufferSize + 64];
        snprintf(szText, sizeof szText, "shutdown: unable to delete: %s\r\nGetLastError=%d", tsl.m_szTempProgramPath,
                 (int)GetLastError());
        alertError(szText);
    }

    // 4. The companion library.
    releaseCalyxLibrary();

    // 5, 6. The task region and the mutexes.
    stopSharedMem();
    destroySASProcessMutex();
    destroyOperationLock();

    // 7, 8. The heap buffers of the column arrays and the options.
    freeColumnArrays();
    releaseOptionBuffers();
    releaseResultBuffers();
}
