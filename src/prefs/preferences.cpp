// prefs/preferences.cpp -- reads and writes the preferences under HKEY_CURRENT_USER and answers
// tslPreferences with either $Success (something changed) or the table of current settings;
// a LaunchOnInstall it cannot honour is answered with its message before the result.
//
// Booleans are stored as REG_DWORD 0 or 1 and read as on only when exactly 1;
// MaxRowsDisplayedInMMDataset is a REG_DWORD read as a signed 32-bit number. PathToSASExe is
// REG_SZ without a terminating zero; empty or beginning with "~" counts as not set. A value of
// another registry type or size (a string where a number belongs, a number where the path
// belongs) reads as absent, so its default applies: its bytes are never reinterpreted.
#include "prefs/preferences.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "core/LinkContext.h"
#include "messages/messages.h"
#include "options/options.h"
#include "wstp.h"

static const char *const s_regValueNames[] = {
    "PathToSASExe",            // 0
    "StartSASOnInstall",       // 1
    "ShowSplash",              // 2
    "ShowStatusWindow",        // 3
    "ShowSASOutput",           // 4
    "ShowSASLog",              // 5
    "ApplySASDateTimeFormat",  // 6
    "ApplySASCharFormat",      // 7
    "ApplySASNonDTNumFormat",  // 8
    "ImportAsMMDataset",       // 9
    "NumberRowsInMMDataset",   // 10
    "MaxRowsDisplayedInMMDataset", // 11
    "Unused12",                // 12 to 14: ids the program neither reads nor writes
    "Unused13",
    "Unused14",
    "VerboseDebugMode",        // 15
};

int getRegValueName(int id, char *pszName)
{
    if (id < 0 || id > ePrefID_verboseDebugMode) {
        alertError("getRegValueName: unrecognized key");
        return 0;
    }
    snprintf(pszName, kRegValueNameSize, "%s", s_regValueNames[id]);
    return 1;
}

// Reads a REG_DWORD value of exactly four bytes; any other type or size fails as if absent.
static int readRegDWORD(int id, DWORD *pdwStored)
{
    char szName[kRegValueNameSize];
    if (!getRegValueName(id, szName))
        return 0;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return 0;
    DWORD dwType = REG_NONE;
    DWORD dwValue = 0;
    DWORD cbValue = sizeof dwValue;
    LONG rc = RegQueryValueExA(hKey, szName, nullptr, &dwType, (LPBYTE)&dwValue, &cbValue);
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS || dwType != REG_DWORD || cbValue != sizeof dwValue)
        return 0;
    *pdwStored = dwValue;
    return 1;
}

static int writeRegDWORD(int id, DWORD dwValue)
{
    char szName[kRegValueNameSize];
    if (!getRegValueName(id, szName))
        return 0;
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, (LPSTR) "", REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return 0;
    LONG rc = RegSetValueExA(hKey, szName, 0, REG_DWORD, (const BYTE *)&dwValue, sizeof dwValue);
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS;
}

int getRegDWORDPref(int id, unsigned *pValue)
{
    DWORD dwStored = 0;
    if (!readRegDWORD(id, &dwStored))
        return 0;
    *pValue = dwStored == 1;
    return 1;
}

int getRegMaxRowsPref(int *pValue)
{
    DWORD dwStored = 0;
    if (!readRegDWORD(ePrefID_maxRowsDisplayedInMMDataset, &dwStored))
        return 0;
    *pValue = (int)(INT32)dwStored; // the two's-complement reading: 0xFFFFFFFF is -1
    return 1;
}

int setRegDWORDPref(int id, unsigned value)
{
    return writeRegDWORD(id, value != 0);
}

int setRegMaxRowsPref(int value)
{
    return writeRegDWORD(ePrefID_maxRowsDisplayedInMMDataset, (DWORD)value);
}

int getPathToSASExeFromRegistry(char *pszBuffer)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return 0;
    // At most 1024 bytes of data; the terminator goes after the bytes read, inside the buffer, so
    // a value of exactly 1024 bytes loses its last byte rather than overrunning.
    DWORD dwType = REG_NONE;
    DWORD cbData = kSASExePathBufferSize;
    LONG rc = RegQueryValueExA(hKey, s_regValueNames[ePrefID_pathToSASExe], nullptr, &dwType,
                               (LPBYTE)pszBuffer, &cbData);
    RegCloseKey(hKey);
    if (rc != ERROR_SUCCESS || dwType != REG_SZ || cbData == 0) {
        pszBuffer[0] = '\0'; // a value of another type may have left its bytes here
        return 0;
    }
    DWORD nEnd = cbData < (DWORD)kSASExePathBufferSize ? cbData : kSASExePathBufferSize - 1;
    pszBuffer[nEnd] = '\0';
    if (pszBuffer[0] == '\0' || pszBuffer[0] == '~')
        return 0;
    return 1;
}

int setPathToSASExeInRegistry(const char *pszPath)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, (LPSTR) "", REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return 0;
    LONG rc = RegSetValueExA(hKey, s_regValueNames[ePrefID_pathToSASExe], 0, REG_SZ,
                             (const BYTE *)pszPath, (DWORD)strlen(pszPath));
    RegCloseKey(hKey);
    return rc == ERROR_SUCCESS;
}

// A boolean preference: the value read, else the default; returns whether it was read.
static unsigned loadBool(int id, unsigned *pValue, unsigned uDefault)
{
    if (getRegDWORDPref(id, pValue))
        return 1;
    *pValue = uDefault;
    return 0;
}

void loadPreferences(void)
{
    tsl.m_bHavePrefShowSplash = loadBool(ePrefID_showSplash, &tsl.m_prefShowSplash, 1);
    tsl.m_bHavePrefShowStatusWindow = loadBool(ePrefID_showStatusWindow, &tsl.m_prefShowStatusWindow, 0);

    unsigned bDateTime = loadBool(ePrefID_applySASDateTimeFormat, &tsl.m_prefApplySASDateTimeFormat, 1);
    unsigned bChar = loadBool(ePrefID_applySASCharFormat, &tsl.m_prefApplySASCharFormat, 1);
    unsigned bNonDT = loadBool(ePrefID_applySASNonDTNumFormat, &tsl.m_prefApplySASNonDTNumFormat, 1);
    tsl.m_bHaveFormatPrefs = bDateTime || bChar || bNonDT;

    unsigned bOutput = loadBool(ePrefID_showSASOutput, &tsl.m_prefShowSASOutput, 1);
    unsigned bLog = loadBool(ePrefID_showSASLog, &tsl.m_prefShowSASLog, 1);
    tsl.m_bHavePrefSASResults = bOutput || bLog;
    tsl.m_bHavePrefImportAsMMDataset =
        loadBool(ePrefID_importAsMMDataset, &tsl.m_prefImportAsMMDataset, 1);
    tsl.m_bHavePrefNumberRowsInMMDataset =
        loadBool(ePrefID_numberRowsInMMDataset, &tsl.m_prefNumberRowsInMMDataset, 1);

    if (getRegMaxRowsPref(&tsl.m_prefMaxRowsDisplayedInMMDataset)) {
        tsl.m_bHavePrefMaxRowsDisplayedInMMDataset = 1;
    } else {
        tsl.m_bHavePrefMaxRowsDisplayedInMMDataset = 0;
        tsl.m_prefMaxRowsDisplayedInMMDataset = 0;
    }

    loadBool(ePrefID_verboseDebugMode, &tsl.m_bVerboseDebugMode, 0);

    unsigned uStart = 0;
    tsl.m_bHavePrefStartSASOnInstall = getRegDWORDPref(ePrefID_startSASOnInstall, &uStart);
    tsl.m_prefStartSASOnInstall = tsl.m_bHavePrefStartSASOnInstall ? uStart : 0;
}

// ---- tslPreferences ----

enum ePrefDisplayType {
    ePrefDisplayType_integer = 1,
    ePrefDisplayType_path = 2,
    ePrefDisplayType_yesNo = 3
};

struct PrefDisplayRow {
    const char *szLabel;
    const void *pValue; // unsigned for yes/no, int for integer, char[] for a path
    int nType;          // ePrefDisplayType
};

static const PrefDisplayRow s_prefLableAndVal[] = {
    {"When Install[] Tessel: Automatically start SAS", &tsl.m_prefStartSASOnInstall, ePrefDisplayType_yesNo},
    {"When start SAS: Show Splash", &tsl.m_prefShowSplash, ePrefDisplayType_yesNo},
    {"When start SAS: Show Status Window", &tsl.m_prefShowStatusWindow, ePrefDisplayType_yesNo},
    {"When import data: Apply SAS Formats to Date and Time", &tsl.m_prefApplySASDateTimeFormat, ePrefDisplayType_yesNo},
    {"When import data: Apply SAS Formats to Character", &tsl.m_prefApplySASCharFormat, ePrefDisplayType_yesNo},
    {"When import data: Apply SAS Formats to Number other than Date and Time", &tsl.m_prefApplySASNonDTNumFormat, ePrefDisplayType_yesNo},
    {"When import data: Import as Mathematica Dataset", &tsl.m_prefImportAsMMDataset, ePrefDisplayType_yesNo},
    {"When import data: Rows are Numbered in Mathematica Dataset", &tsl.m_prefNumberRowsInMMDataset, ePrefDisplayType_yesNo},
    {"When import data: Maximum Number of Rows Displayed in Mathematica Dataset", &tsl.m_prefMaxRowsDisplayedInMMDataset, ePrefDisplayType_integer},
    {"When submit program: Show SAS Output", &tsl.m_prefShowSASOutput, ePrefDisplayType_yesNo},
    {"When submit program: Show SAS Log", &tsl.m_prefShowSASLog, ePrefDisplayType_yesNo},
};
constexpr int kPrefRows = (int)(sizeof s_prefLableAndVal / sizeof s_prefLableAndVal[0]);

static void formatPrefValue(const PrefDisplayRow &row, char *pszValue, size_t cbValue)
{
    switch (row.nType) {
    case ePrefDisplayType_yesNo:
        snprintf(pszValue, cbValue, "%s", *(const unsigned *)row.pValue == 1 ? "yes" : "no");
        break;
    case ePrefDisplayType_integer: {
        int n = *(const int *)row.pValue;
        if (n == 0)
            snprintf(pszValue, cbValue, "0 (Mathematica will determine)");
        else
            snprintf(pszValue, cbValue, "%d", n);
        break;
    }
    case ePrefDisplayType_path: {
        const char *psz = (const char *)row.pValue;
        snprintf(pszValue, cbValue, "%s", psz[0] != '\0' ? psz : "(not set)");
        break;
    }
    default:
        alertDebug("extPreferences: preftype not handled");
        snprintf(pszValue, cbValue, "(pref value unknown)");
        break;
    }
}

// Writes TableForm[{pathLine, {label, value}, ...}]; on a failed put, $Failed where it stopped.
static void putPreferenceTable(void)
{
    if (!WSPutFunction(stdlink, "TableForm", 1)) {
        alertDebug("extPreferences: failed: WSPutFunction(stdlink,\"TableForm\",1)");
        WSClearError(stdlink);
        WSPutSymbol(stdlink, kStatusFailed);
        return;
    }
    int nListElements = kPrefRows + 1;
    if (!WSPutFunction(stdlink, "List", nListElements)) {
        alertDebug("extPreferences: failed: WSPutFunction(stdlink,\"List\",nListElements)");
        WSClearError(stdlink);
        WSPutSymbol(stdlink, kStatusFailed);
        return;
    }
    char szPathLine[32 + kPathBufferSize];
    snprintf(szPathLine, sizeof szPathLine, "Path to SAS: %s",
             tsl.m_szSASexePath[0] != '\0' ? tsl.m_szSASexePath : "(not set)");
    if (!WSPutString(stdlink, szPathLine)) {
        alertDebug("extPreferences: failed: WSPutString(stdlink,<path to sas.exe>");
        WSClearError(stdlink);
        WSPutSymbol(stdlink, kStatusFailed);
        return;
    }
    for (int i = 0; i < kPrefRows; i++) {
        const PrefDisplayRow &row = s_prefLableAndVal[i];
        char szPrefValue[64];
        formatPrefValue(row, szPrefValue, sizeof szPrefValue);
        const char *pszFailure = nullptr;
        if (!WSPutFunction(stdlink, "List", 2))
            pszFailure = "extPreferences: failed: WSPutFunction(stdlink,\"List\",2)";
        else if (!WSPutString(stdlink, row.szLabel))
            pszFailure = "extPreferences: failed: WSPutString(stdlink,prefLableAndVal[i].szLabel)";
        else if (!WSPutString(stdlink, szPrefValue))
            pszFailure = "extPreferences: failed: WSPutString(stdlink,szPrefValue)";
        if (pszFailure != nullptr) {
            alertDebug(pszFailure);
            WSClearError(stdlink);
            WSPutSymbol(stdlink, kStatusFailed);
            return;
        }
    }
}

// Opens the answer with tslPreferences::noCurrentPathToSASexe. The installed text hangs on the
// function's own symbol, tslPreferences, so the message is written here rather than under the
// function-id symbol that putMessage would choose.
static int putNoCurrentPathMessage(void)
{
    return WSPutFunction(stdlink, "CompoundExpression", 2) && WSPutFunction(stdlink, "Message", 1)
        && WSPutFunction(stdlink, "MessageName", 2) && WSPutSymbol(stdlink, "tslPreferences")
        && WSPutString(stdlink, "noCurrentPathToSASexe");
}

// A boolean preference given in this call: written to the registry and set in the record, the
// record even when the write fails.
static void storeBool(int id, unsigned uValue, unsigned *pbHave, unsigned *pValue)
{
    setRegDWORDPref(id, uValue);
    *pbHave = 1;
    *pValue = uValue != 0;
}

void extPreferences(void)
{
    WSClearError(stdlink);
    PreferenceOptions given = {};
    if (!parsePreferences(&given)) {
        // The parser has opened the answer with its message; $Failed completes it.
        WSNewPacket(stdlink);
        alertDebug("TSLPreferences: parsePreferences failed");
        WSClearError(stdlink);
        WSPutSymbol(stdlink, kStatusFailed);
        WSEndPacket(stdlink);
        WSFlush(stdlink);
        return;
    }
    WSClearError(stdlink);

    // LaunchOnInstall -> True needs a stored path to start SAS from at the next installation;
    // without one the option is ignored and the message says so. False is always stored.
    unsigned bLaunchIgnored = 0;
    if (tsl.m_bLaunchOnInstallGiven && tsl.m_bLaunchOnInstall) {
        char szStoredPath[kSASExePathBufferSize];
        bLaunchIgnored = !getPathToSASExeFromRegistry(szStoredPath);
    }

    // Every rule was checked before anything is stored, so a refused call changes nothing. A
    // failed registry write changes nothing in the answer: the in-memory value is set anyway.
    unsigned bChanged = 0;
    if (tsl.m_bShowSplashGiven) {
        storeBool(ePrefID_showSplash, tsl.m_bShowSplash, &tsl.m_bHavePrefShowSplash, &tsl.m_prefShowSplash);
        bChanged = 1;
    }
    if (tsl.m_bShowStatusWindowGiven) {
        storeBool(ePrefID_showStatusWindow, tsl.m_bShowStatusWindow, &tsl.m_bHavePrefShowStatusWindow,
                  &tsl.m_prefShowStatusWindow);
        bChanged = 1;
    }
    if (tsl.m_bLaunchOnInstallGiven && !bLaunchIgnored) {
        storeBool(ePrefID_startSASOnInstall, tsl.m_bLaunchOnInstall, &tsl.m_bHavePrefStartSASOnInstall,
                  &tsl.m_prefStartSASOnInstall);
        bChanged = 1;
    }
    // The import's and the submit's defaults: accepted and stored, so that the options listed for
    // tslPreferences can be passed back to it. tslImport and tslSubmit take them as the defaults of
    // the options a call does not give (options/optionSets.cpp).
    if (given.bApplyFormatToTypeGiven) {
        unsigned bHave = 0;
        storeBool(ePrefID_applySASDateTimeFormat, given.bApplyDateTimeFormat, &bHave, &tsl.m_prefApplySASDateTimeFormat);
        storeBool(ePrefID_applySASCharFormat, given.bApplyCharFormat, &bHave, &tsl.m_prefApplySASCharFormat);
        storeBool(ePrefID_applySASNonDTNumFormat, given.bApplyNonDTNumFormat, &bHave, &tsl.m_prefApplySASNonDTNumFormat);
        tsl.m_bHaveFormatPrefs = 1;
        bChanged = 1;
    }
    if (given.bMMDatasetGiven) {
        storeBool(ePrefID_importAsMMDataset, given.bMMDataset, &tsl.m_bHavePrefImportAsMMDataset,
                  &tsl.m_prefImportAsMMDataset);
        bChanged = 1;
    }
    if (given.bNumberRowsGiven) {
        storeBool(ePrefID_numberRowsInMMDataset, given.bNumberRows, &tsl.m_bHavePrefNumberRowsInMMDataset,
                  &tsl.m_prefNumberRowsInMMDataset);
        bChanged = 1;
    }
    if (given.bMaxRowsGiven) {
        setRegMaxRowsPref(given.nMaxRows);
        tsl.m_bHavePrefMaxRowsDisplayedInMMDataset = 1;
        tsl.m_prefMaxRowsDisplayedInMMDataset = given.nMaxRows;
        bChanged = 1;
    }
    if (given.bSASResultsGiven) {
        unsigned bHave = 0;
        storeBool(ePrefID_showSASOutput, (unsigned)given.bShowSASOutput, &bHave, &tsl.m_prefShowSASOutput);
        storeBool(ePrefID_showSASLog, (unsigned)given.bShowSASLog, &bHave, &tsl.m_prefShowSASLog);
        tsl.m_bHavePrefSASResults = 1;
        bChanged = 1;
    }
    if (tsl.m_bDbgPreserveTempGiven)
        bChanged = 1; // kept in memory only, for the shut-down

    if (bLaunchIgnored) {
        // The message, then $Success when the call's other options were stored, else $Failed:
        // nothing the call asked for was done.
        WSNewPacket(stdlink);
        putNoCurrentPathMessage();
        WSPutSymbol(stdlink, bChanged ? kStatusSuccess : kStatusFailed);
        return;
    }
    if (bChanged) {
        WSNewPacket(stdlink);
        WSPutSymbol(stdlink, kStatusSuccess);
        return;
    }
    putPreferenceTable();
    WSEndPacket(stdlink);
    WSFlush(stdlink);
}
