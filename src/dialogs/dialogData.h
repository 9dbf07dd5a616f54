// dialogs/dialogData.h -- the dialog program's modes and the byte layout of the dialog data area,
// shared by the launchers and the dialog program.
//
// Offsets count from the start of the dialog data area, 16 bytes into the dialog region. Numbers
// are 32-bit little-endian words; texts carry no terminator and are sized by their length words.
// The first word is the result word: -1 while the dialog is up; the dialog program writes every
// output first and the result word last.
#ifndef TESSEL_DIALOGS_DIALOGDATA_H
#define TESSEL_DIALOGS_DIALOGDATA_H

// ---- Modes (second number on the dialog program's command line) ----
enum eDlgMode {
    eDlgMode_progress = 100,       // "ShowProgress"
    eDlgMode_openForImport = 104,  // "File Open Dlg": data set or JMP file, read password
    eDlgMode_openSASexe = 105,     // "File Open Dlg": sas.exe
    eDlgMode_chooseMember = 106,   // "Choose LibMember Dlg"
    eDlgMode_openSASProgram = 107, // "File Open Dlg": a SAS program file
    eDlgMode_saveAs = 108,         // "File Save As Dlg"
    eDlgMode_query = 109,          // "Query Dlg"
    eDlgMode_importPwd = 111,      // "Get Import Pwd Dlg"
    eDlgMode_exportPwd = 112,      // "Get Export Pwd Dlg": read, write, alter
    eDlgMode_encryptPwd = 113,     // "Get Export Pwd Dlg": read and Encrypted
    eDlgMode_alert = 118,          // "Show Alert dlg"
    eDlgMode_defineLib = 119       // "Define SAS Lib Dlg"
};

constexpr int kDlgResultPending = -1; // the result word while the dialog is up
constexpr int kDlgResultCancelled = 0;
constexpr int kDlgQueryYes = 1;       // mode 109: Yes; any other accepted value is No
constexpr int kDlgQueryNo = 2;

constexpr int kDlgPwdSlotSize = 68;   // bytes of a password slot; its length word follows it
constexpr int kDlgPwdMax = 64;        // characters a password may have

constexpr int kDlgResultOffset = 0;

// 104, 106: result = path length P; read password; the path (106: the member name)
constexpr int kDlgOpenReadPwdOffset = 4;
constexpr int kDlgOpenReadPwdLenOffset = 72;
constexpr int kDlgOpenPathOffset = 76;
// 106 inputs
constexpr int kDlgMemberLibrefLenOffset = 4;
constexpr int kDlgMemberLibrefOffset = 8;

// 105, 107: result = path length P; the path
constexpr int kDlgFilePathOffset = 4;

// 108: inputs Encrypted, label length, label; outputs all of these
constexpr int kDlgSaveJMPOffset = 4;
constexpr int kDlgSaveReadPwdOffset = 8;
constexpr int kDlgSaveReadPwdLenOffset = 76;
constexpr int kDlgSaveWritePwdOffset = 80;
constexpr int kDlgSaveWritePwdLenOffset = 148;
constexpr int kDlgSaveAlterPwdOffset = 152;
constexpr int kDlgSaveAlterPwdLenOffset = 220;
constexpr int kDlgSaveEncryptedOffset = 224;
constexpr int kDlgSaveLabelLenOffset = 228;
constexpr int kDlgSaveLabelOffset = 232; // the path follows the label: at 232 + L (232 when L <= 0)

// 109 inputs: title length T, title, question length Q at 8+T, question at 12+T
constexpr int kDlgQueryTitleLenOffset = 4;
constexpr int kDlgQueryTitleOffset = 8;

// 111, 112, 113 outputs
constexpr int kDlgPwdReadOffset = 4;
constexpr int kDlgPwdReadLenOffset = 72;
constexpr int kDlgPwdWriteOffset = 76;      // 112
constexpr int kDlgPwdWriteLenOffset = 144;  // 112
constexpr int kDlgPwdAlterOffset = 148;     // 112
constexpr int kDlgPwdAlterLenOffset = 216;  // 112
constexpr int kDlgPwdEncryptedOffset = 76;  // 113

// 118 inputs: alert type, text length N, text
constexpr int kDlgAlertTypeOffset = 4;
constexpr int kDlgAlertTextLenOffset = 8;
constexpr int kDlgAlertTextOffset = 12;

// 119: input libref length and libref; outputs libref length n, libref, then the folder at 8+n;
// result = folder length P
constexpr int kDlgLibLibrefLenOffset = 4;
constexpr int kDlgLibLibrefOffset = 8;

#endif
