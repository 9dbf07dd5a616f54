// prefs/preferences.h -- the registry-backed preference store and tslPreferences.
#ifndef TESSEL_PREFERENCES_H
#define TESSEL_PREFERENCES_H

#include <cstddef>

// HKEY_CURRENT_USER\<kPrefsKeyPath>
#define kPrefsKeyPath "Software\\Brindlemoor\\tessel\\3.0\\Options"

enum ePrefID {
    ePrefID_pathToSASExe = 0,
    ePrefID_startSASOnInstall = 1,
    ePrefID_showSplash = 2,
    ePrefID_showStatusWindow = 3,
    ePrefID_showSASOutput = 4,
    ePrefID_showSASLog = 5,
    ePrefID_applySASDateTimeFormat = 6,
    ePrefID_applySASCharFormat = 7,
    ePrefID_applySASNonDTNumFormat = 8,
    ePrefID_importAsMMDataset = 9,
    ePrefID_numberRowsInMMDataset = 10,
    ePrefID_maxRowsDisplayedInMMDataset = 11,
    ePrefID_verboseDebugMode = 15
};

constexpr int kRegValueNameSize = 64;   // value-name buffer
constexpr int kSASExePathBufferSize = 1024; // getPathToSASExeFromRegistry's buffer

// Registry access: 1 on success, 0 on failure; no messages except getRegValueName's alert.
int getRegValueName(int id, char *pszName);            // pszName: kRegValueNameSize bytes
// A value of another registry type or size than the one it is written with fails as absent.
int getRegDWORDPref(int id, unsigned *pValue);         // *pValue = (stored == 1)
int getRegMaxRowsPref(int *pValue);                    // the stored DWORD as a signed number
int setRegDWORDPref(int id, unsigned value);           // writes (value != 0)
int setRegMaxRowsPref(int value);
int getPathToSASExeFromRegistry(char *pszBuffer);      // pszBuffer: kSASExePathBufferSize bytes
int setPathToSASExeInRegistry(const char *pszPath);

void loadPreferences(void); // once, first thing at start-up, whatever stops the start-up later
void extPreferences(void);  // the tslPreferences worker; writes the answer

#endif
