// gui/gui.h -- the dialog program: its one record, the answer a dialog gives, and its routines.
//
// One instance per dialog. The command line names the mode and the dialog region; the dialog
// reads its inputs from the region, shows itself (or, in scripted mode, takes a scripted answer),
// writes its outputs and then, last, the result word. Routines return 1 on success and 0 on failure.
#ifndef TESSEL_GUI_H
#define TESSEL_GUI_H

#include <windows.h>

#include <cstddef>

constexpr int kGuiPathSize = 1024;     // a path: at most 1023 characters
constexpr int kGuiLibrefSize = 64;     // a libref: at most 63 characters
constexpr int kGuiLabelSize = 256;     // a data set label: at most 255 characters
constexpr int kGuiPwdSize = 65;        // a password: at most 64 characters
constexpr int kGuiTextSize = 2048;     // a title, question or alert text
constexpr int kGuiMaxMembers = 4096;   // members listed by the member chooser
constexpr int kGuiMemberSize = 33;     // a member name: at most 32 characters

// What a dialog hands back. The outputs are written only when bAccepted is set.
struct DialogAnswer {
    int bAccepted;                 // 0: cancelled (result word 0)
    int nQueryResult;              // 109: kDlgQueryYes or kDlgQueryNo
    char szPath[kGuiPathSize];     // file path, member name (106) or library folder (119)
    char szLibref[kGuiLibrefSize]; // 119
    char szLabel[kGuiLabelSize];   // 108
    char szReadPwd[kGuiPwdSize];
    char szWritePwd[kGuiPwdSize];
    char szAlterPwd[kGuiPwdSize];
    int bEncrypted;                // 108, 113
    int bJMP;                      // 108: 1 for a JMP data table
    // Scripted overrides for testing the link program's limits: when set, the word written in
    // place of the true one. Index by eAnswerLength.
    int bOverride[6];
    int nOverride[6];
};

enum eAnswerLength {
    eAnswerLength_result = 0, // the result word (the path length in the modes that answer one)
    eAnswerLength_read = 1,
    eAnswerLength_write = 2,
    eAnswerLength_alter = 3,
    eAnswerLength_label = 4,
    eAnswerLength_libref = 5
};

// The program's record: the command line, the region and the mode's inputs.
struct GuiContext {
    HINSTANCE hInstance;
    int nMode;
    int nTaskId;                         // mode 100
    char szRegionName[80];
    char szCalyxPath[kGuiPathSize];      // mode 106
    char szBlobPath[kGuiPathSize];       // mode 106
    HANDLE hRegion;
    BYTE *pRegion;                       // the whole dialog region
    BYTE *pData;                         // the dialog data area (region + 16)
    // Inputs
    char szInLibref[kGuiLibrefSize];     // 106, 119
    char szInLabel[kGuiLabelSize];       // 108
    int bInEncrypted;                    // 108
    char szTitle[kGuiTextSize];          // 109
    char szQuestion[kGuiTextSize];       // 109
    int nAlertType;                      // 118
    char szAlertText[kGuiTextSize];      // 118
    // The member listing of mode 106
    char (*members)[kGuiMemberSize];     // heap, kGuiMaxMembers entries
    int nMembers;
    char szMembersError[256];            // why the listing could not be read; "" when it was
    // Scripted mode
    char szAnswersPath[MAX_PATH];        // TESSEL_GUI_ANSWERS; "" = real dialogs
    char szLogPath[MAX_PATH];            // TESSEL_GUI_LOG; "" = no log
};

extern GuiContext g_gui;

// main.cpp
int parseCommandLine(int argc, char **argv);
int openDialogRegion(void);
int isAnswersFile(const char *pszPath); // 1: a full path of an existing file, so scripted mode
void readDialogInputs(void);
void writeDialogAnswer(const DialogAnswer *pAnswer);
const char *modeName(int nMode);

// members.cpp
int readMemberListing(void);

// realDialogs.cpp
void runRealDialog(DialogAnswer *pAnswer);

// progress.cpp
int runProgressWindow(int bScripted, double dCancelAfter); // the exit code
void describeProgressEnd(char *pszDst, size_t cbDst);       // how the window ended, for the log

// scripted.cpp
int runScriptedDialog(void);  // the exit code
int runScriptedProgress(void);
// Logs how the scripted progress window ended; once, at the moment it ends, before a Cancel
// writes its words, so that the line is in the log by the time the link program sees the Cancel.
void logScriptedProgressEnd(void);

#endif
