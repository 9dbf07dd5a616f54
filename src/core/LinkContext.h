// core/LinkContext.h -- the link context: the one record that holds the whole state of the program.
//
// A single process-wide instance, tsl, is constructed during static initialisation, before WinMain
// runs: every field starts at zero, null or the empty string, except m_bShowSASOutput and
// m_bShowSASLog, which start at 1. Its destruction at process exit runs shutdown(), which is safe
// to repeat. The record is split into sections by owning folder; only the owner writes a section's
// fields, the others read them. Handles use null as their one empty value.
#ifndef TESSEL_LINKCONTEXT_H
#define TESSEL_LINKCONTEXT_H

#include <windows.h>

#include "../../calyx/calyx.h"
#include "../protocol/taskRegion.h" // kTaskStatusTextKeep // the companion library's PFN_<name> entry-point types (import/)

constexpr int kPathBufferSize = 1025; // every path field: 1024 characters and the terminator

/* session/ : the error-check report */
constexpr int kReportLines = 6;      // lines of the error-check macro's report
constexpr int kReportLineSize = 128; // a report line is at most 127 characters

/* options/ : buffer widths of the option fields (each includes the terminator) */
constexpr int kOptionPathSize = 1024;        // Path options: at most 1023 characters
constexpr int kLibnameSize = 64;             // Libname: a libref of at most 63 characters
constexpr int kLibDotMemberSize = 711;       // LibDotMember: "lib.member" and its options clause, at most 710
constexpr int kDSLabelSize = 256;            // Label table attribute: at most 255 characters
constexpr int kMemTypesSize = 128;           // resolved MemType list: "ACCESS CATALOG ..." at most 127
constexpr int kApplyFormatToTypeSelCount = 7; // selection flags: the description's slot 0 and 6 values
constexpr int kSASResultsSelCount = 5;        // selection flags: slot 0 and 4 values
constexpr int kMemTypeSelCount = 10;          // selection flags: slot 0 and 9 values
struct FormatLibEntry;                        // one FormatLibs element; declared in options/options.h

/* library/ : buffer widths of the name and path fields (each includes the terminator) */
constexpr int kFileBaseNameSize = 524; // base name of a split path: at most 523 characters
constexpr int kFileExtSize = 257;      // extension with its dot: at most 256 characters
constexpr int kFileNameSize = 524;     // base name and extension: at most 523 characters
constexpr int kPasswordSize = 65;      // a data set password: at most 64 characters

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
    char m_szBuiltTempDir[kPathBufferSize] = {};    // the temp folder the start-up built; shutdown empties only this one
    unsigned m_bTempFilesDeleted = 0;               // 1: shutdown has emptied (or kept) the temp folder; once per process

    /* messages/ : alerts */
    int m_nAlertKind = 0;                 // kind of the alert being shown: 0 none, 1 Error, 2 Warning, 3 Note, 4 Debug
    const char *m_pszAlertText = nullptr; // text being shown; not owned; null when no alert is open

    /* prefs/ : the preference record, read at start-up, changed by tslPreferences */
    unsigned m_bVerboseDebugMode = 0;            // 1: Debug alerts are shown (preference VerboseDebugMode; messages/ reads it)
    unsigned m_bHavePrefStartSASOnInstall = 0;   // 1: StartSASOnInstall was read or set
    unsigned m_prefStartSASOnInstall = 0;        // 1: start SAS right after installation
    unsigned m_bHavePrefShowSplash = 0;          // 1: ShowSplash was read or set
    unsigned m_prefShowSplash = 0;               // 1: show the SAS splash screen (default 1 when unread)
    unsigned m_bHavePrefShowStatusWindow = 0;    // 1: ShowStatusWindow was read or set
    unsigned m_prefShowStatusWindow = 0;         // 1: show the SAS status window
    unsigned m_bHavePrefSASResults = 0;          // 1: ShowSASOutput or ShowSASLog was read
    unsigned m_prefShowSASOutput = 0;            // ShowSASOutput: a submit's default for showing the output
    unsigned m_prefShowSASLog = 0;               // ShowSASLog: a submit's default for showing the log
    unsigned m_bHavePrefImportAsMMDataset = 0;   // 1: ImportAsMMDataset was read
    unsigned m_prefImportAsMMDataset = 0;        // an import's default for MMDataset
    unsigned m_bHavePrefNumberRowsInMMDataset = 0; // 1: NumberRowsInMMDataset was read
    unsigned m_prefNumberRowsInMMDataset = 0;    // an import's default for NumberRows
    unsigned m_bHavePrefMaxRowsDisplayedInMMDataset = 0; // 1: MaxRowsDisplayedInMMDataset was read
    int m_prefMaxRowsDisplayedInMMDataset = 0;   // an import's default for MaxRows; 0: the notebook decides
    unsigned m_bHaveFormatPrefs = 0;             // 1: at least one of the three format values was read
    unsigned m_prefApplySASDateTimeFormat = 0;   // import default: format date, time and datetime values
    unsigned m_prefApplySASCharFormat = 0;       // import default: format character values
    unsigned m_prefApplySASNonDTNumFormat = 0;   // import default: format other numeric values

    /* channel/ : the task mutex and region, the SAS-process mutex, the operation lock */
    char m_szMutexName[64] = {};            // task mutex name, filled by startSharedMem
    char m_szFileMapName[64] = {};          // task region name, filled by startSharedMem
    HANDLE m_hMutex = nullptr;              // task mutex; null when the channel is down
    HANDLE m_hFileMap = nullptr;            // task region mapping; null when the channel is down
    BYTE *m_pSharedMem = nullptr;           // view of the 2048-byte task region; null: the channel is down
    unsigned m_bOwnMutex = 0;               // 1: this process owns the task mutex now
    HANDLE m_hSASProcessMutex = nullptr;    // SAS-process mutex, marks the link program owning the session
    unsigned m_bOwnSASProcessMutex = 0;     // 1: this process owns the SAS-process mutex
    unsigned m_bSASProcessMutexDestroyed = 0; // 1: destroySASProcessMutex has run
    HANDLE m_hOperationMutex = nullptr;     // lock that makes an operation exclusive among link programs; null: not made
    int m_nOperationLockDepth = 0;          // nested operations of this program now running; 0: none
    unsigned m_bOwnOperationMutex = 0;      // 1: this program holds that lock (an operation may run without it)

    /* dialogs/ : the dialog region */
    HANDLE m_hDlgFileMap = nullptr;         // dialog region mapping; null until the first dialog
    char m_szDlgFileMapName[65] = {};       // dialog region name, made once per process ("tsldfmo" + time)
    BYTE *m_pDlgSharedMem = nullptr;        // view of the 2048-byte dialog region; null when not mapped
    BYTE *m_pDlgData = nullptr;             // m_pDlgSharedMem + 16: the dialog data area

    /* session/ : the SAS process and session */
    unsigned m_bSASIsRunning = 0;           // 1: a SAS session is usable (ours or a pre-existing one); set by the session start and end
    DWORD m_dwSASStartTick = 0;             // GetTickCount() just before SAS was started (ms)
    unsigned m_bSASSessionPreExists = 0;          // 1: the last start found a session another link program runs
    HANDLE m_hStartSASProcess = nullptr;          // the sas.exe this program started; null: none (or a joined session)
    DWORD m_dwSASProcessID = 0;                   // its process id (recorded only)
    int m_nTimesCalledToAutoLaunchAfterInstall = 0; // automatic starts after installation
    unsigned m_bStartSASSessionRunning = 0;       // 1: tslStartSAS is running (re-entrancy guard)
    unsigned m_bWLWasRead = 0;                    // 1: Tessel.wl answered the loaded check once; not asked again

    /* session/ : session status */
    char m_errorCheckReportLines[kReportLines][kReportLineSize] = {}; // the last check's report, one line each
    int m_bErrorCheckMacroDefined = 0; // 1: the error-check macro is defined in this SAS session
    int m_bSASReset = 0;               // 1: SAS was reset since the session started

    /* files/ : program and result files */
    char m_szTempProgramPath[kPathBufferSize] = {};    // program file of any function but tslStartSAS; "" until first needed
    char m_szStartupProgramPath[kPathBufferSize] = {}; // the start-up program SAS runs; written once, then kept
    HANDLE m_hFile = nullptr;            // the file being written; null after a successful close
    char *m_logContents = nullptr;       // the log file's text, terminated; one heap buffer reused; null: none yet
    int m_nLogContentsAlloc = 0;         // bytes of that buffer
    char *m_lstContents = nullptr;       // the listing file's text, terminated; one heap buffer reused; null: none yet
    int m_nLstContentsAlloc = 0;         // bytes of that buffer

    /* options/ : what a submit shows (preference SASResults) */
    int m_bShowSASOutput = 1; // 1: show the output of a submitted program
    int m_bShowSASLog = 1;    // 1: show the log of a submitted program

    /* options/ : option values of the external functions; written by the option parser, reset by
       each function before its parse. Given flags: 1 = the option was parsed in this call. */
    unsigned m_bPathGiven = 0;                     // Path given (import, export, exists, submit, assign libname)
    // also written by dialogs/, import/ and library/: the data set a call names: the option as given, then what the user chose in a dialog, then what the function resolved from it (a split path, a chosen member, the listing's work data set)
    char m_szPath[kOptionPathSize] = {};           // Path of a data set or JMP file; "" = none
    // also written by dialogs/ and library/: the data set a call names: the option as given, then what the user chose in a dialog, then what the function resolved from it (a split path, a chosen member, the listing's work data set)
    char m_szLibPath[kOptionPathSize] = {};        // folder of a library (assign libname; also a split path's folder)
    char m_szProgramPath[kOptionPathSize] = {};    // Path of a SAS program file (submit); "" = none
    unsigned m_bSASexePathGiven = 0;               // Path given to tslStartSAS
    // also written by dialogs/ and session/: the executable as given, chosen in the File Open dialog, or the one the start used, which is stored back as the preference
    char m_szSASexePath[kOptionPathSize] = {};     // the SAS executable given to tslStartSAS; "" = none
    unsigned m_bLibnameGiven = 0;                  // Libname given
    // also written by dialogs/, import/ and library/: the data set a call names: the option as given, then what the user chose in a dialog, then what the function resolved from it (a split path, a chosen member, the listing's work data set)
    char m_szLibname[kLibnameSize] = {};           // a libref; "" = none
    unsigned m_bLibDotMemberGiven = 0;             // LibDotMember given
    // also written by import/, library/ and export/: the data set a call names: the option as given, then what the user chose in a dialog, then what the function resolved from it (a split path, a chosen member, the listing's work data set, the export's work data set of a JMP table), and the options clause added to it, which the export scrubs when it ends
    char m_szLibDotMember[kLibDotMemberSize] = {}; // "lib.member", later with its options clause; "" = none
    unsigned m_bLabelGiven = 0;                    // Label table attribute given (export)
    // also written by dialogs/: the label as given, or typed in the File Save As dialog
    char m_szLabel[kDSLabelSize] = {};             // data set label; "" = none
    unsigned m_bNObsGiven = 0;                     // NObs table attribute given (export)
    int m_nObs = 0;                                // NObs as given; any integer
    unsigned m_bNVarsGiven = 0;                    // NVars table attribute given (export)
    int m_nVars = 0;                               // NVars as given; any integer
    unsigned m_bProtectedGiven = 0;                // Protected given
    unsigned m_bProtected = 0;                     // 1: the data set has (or gets) passwords
    unsigned m_bEncryptedGiven = 0;                // Encrypted given
    // also written by dialogs/ and library/: as given, as chosen in a password dialog, or dropped when the clause cannot take it
    unsigned m_bEncrypted = 0;                     // 1: the exported data set is encrypted
    unsigned m_bVariablesGiven = 0;                // Variables table attribute parsed (export)
    unsigned m_bMMDatasetGiven = 0;                // MMDataset given (import)
    unsigned m_bMMDataset = 0;                     // 1: import answers a Dataset
    unsigned m_bNumberRowsGiven = 0;               // NumberRows given (import)
    unsigned m_bNumberRows = 0;                    // 1: number the rows of an imported Dataset
    unsigned m_bMaxRowsGiven = 0;                  // MaxRows given (import)
    int m_nMaxRows = 0;                            // rows a Dataset shows; 0 = the notebook decides
    unsigned m_bApplyFormatToTypeGiven = 0;        // ApplyFormatToType given
    unsigned m_applyFormatToTypeSel[kApplyFormatToTypeSelCount] = {}; // 1 per named value (eApplyFormatToType)
    unsigned m_bApplyDateTimeFormat = 0;           // resolved: format date, time and datetime variables
    unsigned m_bApplyCharFormat = 0;               // resolved: format character variables
    unsigned m_bApplyNonDTNumFormat = 0;           // resolved: format other numeric variables
    unsigned m_bFormatLibsGiven = 0;               // FormatLibs given with at least one element
    FormatLibEntry *m_formatLibList = nullptr;     // heap list of m_nFormatLibsAlloc entries; null = none
    int m_nFormatLibs = 0;                         // valid entries of m_formatLibList
    int m_nFormatLibsAlloc = 0;                    // capacity of m_formatLibList; 0 = no list
    unsigned m_bFormatWidthGiven = 0;              // FormatWidth given with at least one element
    char **m_varNameWithFormat = nullptr;          // heap array of m_nFormatWidths heap names (upper case, 1..32)
    int *m_formatWidthForVarName = nullptr;        // heap array of m_nFormatWidths widths, each at least 1
    int m_nFormatWidths = 0;                       // entries of both FormatWidth arrays; 0 = none
    unsigned m_bCodeGiven = 0;                     // Code given (submit)
    char *m_szCode = nullptr;                      // heap text of the Code option; null = never given
    int m_nCodeAlloc = 0;                          // bytes of m_szCode; 0 = no buffer
    unsigned m_bSASResultsGiven = 0;               // SASResults given (submit)
    unsigned m_sasResultsSel[kSASResultsSelCount] = {}; // 1 per named value (eSASResults)
    unsigned m_bSASOutputSizeGiven = 0;            // SASOutputSize given
    int m_sasOutputSize[2] = {};                   // SASOutputSize {w, h}, unchecked integers
    unsigned m_bSASLogSizeGiven = 0;               // SASLogSize given
    int m_sasLogSize[2] = {};                      // SASLogSize {w, h}, unchecked integers
    unsigned m_bShowFullReportGiven = 0;           // ShowFullReport given (check SAS)
    unsigned m_bShowFullReport = 0;                // 1: the full error report
    unsigned m_bLaunchOnInstallGiven = 0;          // LaunchOnInstall given (preferences)
    unsigned m_bLaunchOnInstall = 0;               // 1: start SAS right after installation
    unsigned m_bShowSplashGiven = 0;               // ShowSplash given (preferences)
    unsigned m_bShowSplash = 0;                    // 1: show SAS's splash screen
    unsigned m_bShowStatusWindowGiven = 0;         // ShowStatusWindow given (preferences)
    unsigned m_bShowStatusWindow = 0;              // 1: show SAS's status window
    unsigned m_bDbgPreserveTempGiven = 0;          // DbgPreserveTemp given (preferences)
    unsigned m_bDbgPreserveTemp = 0;               // 1: keep the temporary files at shut-down
    unsigned m_bMemTypeGiven = 0;                  // MemType given (list members)
    unsigned m_memTypeSel[kMemTypeSelCount] = {};  // 1 per named value (eMemType)
    char m_szMemTypes[kMemTypesSize] = {};         // resolved: member types to list, blank-separated
    int m_nMemTypes = 0;                           // resolved: number of types in m_szMemTypes

    /* options/ : the export's variable descriptors */
    int m_nVarDescriptors = 0; // length of the current export's Variables list; 0 = none

    /* options/ : per-column arrays, one entry per column of the data set being read or written
       (entry k-1 is the companion library's column k); all null and m_nCols 0 when none are made;
       also written by exchange/: options/ makes and frees them, the reader fills them in its pass */
    char **m_colName = nullptr;    // heap names; an entry is null until filled
    int *m_colType = nullptr;      // 0 numeric, nonzero character
    char **m_colLabel = nullptr;   // heap labels; null entry: no label
    char **m_colFmt = nullptr;     // heap format texts; null entry: no format
    int *m_colFmtClass = nullptr;  // eSASFormatClass of the format, else of the informat; 0 for character
    char **m_colInFmt = nullptr;   // heap informat texts (numeric only); null entry: none
    int *m_colWidth = nullptr;     // value width in bytes
    int m_nCols = 0;               // entries the arrays were made for; 0 = none made

    /* library/ : the parts of the last split path, and the data set options clause */
    char m_szFileBaseName[kFileBaseNameSize] = {}; // file name of the last split path, no folder or extension
    char m_szFileExt[kFileExtSize] = {};           // extension of the last split path, with its dot, upper case
    // also written by import/: the split path's name, or the JMP table's work data set name
    char m_szFileName[kFileNameSize] = {};         // base name and the extension chosen for it
    int m_nLibDotMemberLen = 0;                    // length of m_szLibDotMember before its options clause
    // also written by dialogs/: the password dialogs store what the user typed
    char m_szReadPwd[kPasswordSize] = {};          // read password; "" = none (never shown in the clear)
    // also written by dialogs/: the password dialogs store what the user typed
    char m_szWritePwd[kPasswordSize] = {};         // write password; "" = none (never shown in the clear)
    // also written by dialogs/: the password dialogs store what the user typed
    char m_szAlterPwd[kPasswordSize] = {};         // alter password; "" = none (never shown in the clear)
    // also written by dialogs/ and export/: the File Save As dialog's choice of a JMP table; the export clears it at its start and sets it for a Path ending in .jmp
    unsigned m_bExportToJMP = 0;                   // 1: the export target is a JMP data table
    unsigned m_bReadPwdClauseAppended = 0;         // 1: m_szLibDotMember ends in a read-password clause addReadPasswordClause added

    /* exchange/ : the companion library calyx.dll and its entry points, one field per name of
       CALYX_ENTRY_POINTS (calyx/calyx.h), resolved in that order by InitInstance; all null until
       it succeeds and again after releaseCalyxLibrary */
    HMODULE m_hCalyxDLL = nullptr; // the loaded calyx.dll; null: not loaded
#define TESSEL_CALYX_FIELD(name) PFN_##name m_##name = nullptr;
    CALYX_ENTRY_POINTS(TESSEL_CALYX_FIELD)
#undef TESSEL_CALYX_FIELD

    /* import/ : tslImport */
    int m_iFormatLib = 0; // FormatLibs entry (from 0) whose metadata program runs; tasks 103 and 104 send it

    /* dialogs/ : the progress window */
    DWORD m_dwShowProgressProcessID = 0;    // process id of the progress window now up; 0 = none
    HANDLE m_hShowProgressProcess = nullptr; // its process handle; null = none
    HWND m_hProgressWnd = nullptr;          // its top-level window, when found; null otherwise
    DWORD m_dwProgressStartTick = 0;        // clock (ms) when the current data pass with a progress window began; 0 before the first
    int m_nProgressBlocks = 0;              // blocks of rows (1000 for a read, 10 for a write) the current pass has passed; 0 at its start
};

extern LinkContext tsl;

#endif
