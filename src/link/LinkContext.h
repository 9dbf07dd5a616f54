// link/LinkContext.h -- the link context: the one record that holds the whole state of the program.
//
// A single process-wide instance, tsl, is constructed during static initialisation, before WinMain
// runs: every field starts at zero, null or the empty string, except m_bShowSASOutput and
// m_bShowSASLog, which start at 1. Its destruction at process exit runs shutdown(), which is safe
// to repeat. The record is split into sections by owning folder; only the owner writes a section's
// fields, the others read them. Handles use null as their one empty value.
#ifndef TESSEL_LINKCONTEXT_H
#define TESSEL_LINKCONTEXT_H

#include <windows.h>

constexpr int kPathBufferSize = 1025; // every path field: 1024 characters and the terminator

struct LinkContext {
    LinkContext() = default;
    ~LinkContext();
    LinkContext(const LinkContext &) = delete;
    LinkContext &operator=(const LinkContext &) = delete;

    /* link/ : program entry, installation, dispatch, start-up and shut-down */
    HINSTANCE m_hInstance = nullptr;                // the program's instance; passed to every dialog call
    HWND m_hIconWnd = nullptr;                      // the icon window; owner of every in-process alert
    char m_szInstallDir[kPathBufferSize] = {};      // folder of the running tessel.exe, ending with a backslash
    char m_szWLPath[kPathBufferSize] = {};          // m_szInstallDir + "Tessel.wl"
    char m_szGUIExePath[kPathBufferSize] = {};      // m_szInstallDir + "tesselGUI.exe" (the dialog program)
    char m_szCalyxDLLPath[kPathBufferSize] = {};    // m_szInstallDir + "calyx.dll" (the companion library)
    char m_szUserDir[kPathBufferSize] = {};         // Documents folder + "Tessel\"
    char m_szTempDir[kPathBufferSize] = {};         // m_szUserDir + "temp\"
    char m_szDefaultLogPath[kPathBufferSize] = {};  // m_szTempDir + "tessel.default.log" (SAS's own log)
    char m_szPrinttoLogPath[kPathBufferSize] = {};  // m_szTempDir + "tessel.printto.log" (log of a submitted program)
    char m_szDefaultLstPath[kPathBufferSize] = {};  // m_szTempDir + "tessel.default.lst" (SAS's own listing)
    char m_szPrinttoLstPath[kPathBufferSize] = {};  // m_szTempDir + "tessel.printto.lst" (output of a submitted program)
    char m_szFormatWidthPath[kPathBufferSize] = {}; // m_szTempDir + "tessel.format.width"
    char m_szBlobPath[kPathBufferSize] = {};        // m_szTempDir + "tessel_data.blob" (the data exchange file)

    /* messages/ : alerts */
    int m_nAlertKind = 0;                 // kind of the alert being shown: 0 none, 1 Error, 2 Warning, 3 Note, 4 Debug
    const char *m_pszAlertText = nullptr; // text being shown; not owned; null when no alert is open
    unsigned m_bVerboseDebugMode = 0;     // 1: Debug alerts are shown (preference VerboseDebugMode)

    /* prefs/ : the preference record, read at start-up, changed by tslPreferences */
    unsigned m_bHavePrefStartSASOnInstall = 0;   // 1: StartSASOnInstall was read or set
    unsigned m_prefStartSASOnInstall = 0;        // 1: start SAS right after installation
    unsigned m_bHavePrefShowSplash = 0;          // 1: ShowSplash was read or set
    unsigned m_prefShowSplash = 0;               // 1: show the SAS splash screen (default 1 when unread)
    unsigned m_bHavePrefShowStatusWindow = 0;    // 1: ShowStatusWindow was read or set
    unsigned m_prefShowStatusWindow = 0;         // 1: show the SAS status window
    unsigned m_bHavePrefSASResults = 0;          // 1: ShowSASOutput or ShowSASLog was read
    unsigned m_prefShowSASOutput = 0;            // ShowSASOutput (shown by tslPreferences[] only)
    unsigned m_prefShowSASLog = 0;               // ShowSASLog (shown by tslPreferences[] only)
    unsigned m_bHavePrefImportAsMMDataset = 0;   // 1: ImportAsMMDataset was read
    unsigned m_prefImportAsMMDataset = 0;        // shown by tslPreferences[] only
    unsigned m_bHavePrefNumberRowsInMMDataset = 0; // 1: NumberRowsInMMDataset was read
    unsigned m_prefNumberRowsInMMDataset = 0;    // shown by tslPreferences[] only
    unsigned m_bHavePrefMaxRowsDisplayedInMMDataset = 0; // 1: MaxRowsDisplayedInMMDataset was read
    int m_prefMaxRowsDisplayedInMMDataset = 0;   // rows shown in a Dataset; 0: the notebook decides
    unsigned m_bHaveFormatPrefs = 0;             // 1: at least one of the three format values was read
    unsigned m_prefApplySASDateTimeFormat = 0;   // import default: format date, time and datetime values
    unsigned m_prefApplySASCharFormat = 0;       // import default: format character values
    unsigned m_prefApplySASNonDTNumFormat = 0;   // import default: format other numeric values

    /* session/ : shared memory and mutexes */
    char m_szMutexName[64] = {};            // task mutex name, filled by startSharedMem
    char m_szFileMapName[64] = {};          // task region name, filled by startSharedMem
    HANDLE m_hMutex = nullptr;              // task mutex; null when the channel is down
    HANDLE m_hFileMap = nullptr;            // task region mapping; null when the channel is down
    BYTE *m_pSharedMem = nullptr;           // view of the 2048-byte task region; null: the channel is down
    unsigned m_bOwnMutex = 0;               // 1: this process owns the task mutex now
    HANDLE m_hSASProcessMutex = nullptr;    // SAS-process mutex, marks the link program owning the session
    unsigned m_bOwnSASProcessMutex = 0;     // 1: this process owns the SAS-process mutex
    unsigned m_bSASProcessMutexDestroyed = 0; // 1: destroySASProcessMutex has run
    HANDLE m_hDlgFileMap = nullptr;         // dialog region mapping; null until the first dialog
    char m_szDlgFileMapName[65] = {};       // dialog region name, made once per process ("tsldfmo" + time)
    BYTE *m_pDlgSharedMem = nullptr;        // view of the 2048-byte dialog region; null when not mapped
    BYTE *m_pDlgData = nullptr;             // m_pDlgSharedMem + 16: the dialog data area
    unsigned m_bSASIsRunning = 0;           // 1: a SAS session is usable (ours or a pre-existing one); set by the session start and end
    DWORD m_dwSASStartTick = 0;             // GetTickCount() just before SAS was started (ms)

    /* session/ : session status */
    int m_bErrorCheckMacroDefined = 0; // 1: the error-check macro is defined in this SAS session
    int m_bSASReset = 0;               // 1: SAS was reset since the session started

    /* options/ : what a submit shows (preference SASResults) */
    int m_bShowSASOutput = 1; // 1: show the output of a submitted program
    int m_bShowSASLog = 1;    // 1: show the log of a submitted program

    /* dialogs/ : the progress window */
    DWORD m_dwShowProgressProcessID = 0;    // process id of the progress window now up; 0 = none
    HANDLE m_hShowProgressProcess = nullptr; // its process handle; null = none
    HWND m_hProgressWnd = nullptr;          // its top-level window, when found; null otherwise
};

extern LinkContext tsl;

#endif
