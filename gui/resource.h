// gui/resource.h -- identifiers of the dialog program's dialogs and controls.
//
// Tests that drive the dialogs as a user would find the controls by these identifiers.
#ifndef TESSEL_GUI_RESOURCE_H
#define TESSEL_GUI_RESOURCE_H

#define IDI_GUI 100

#define IDD_FILEOPEN 200   // 104, 105, 107
#define IDD_MEMBER 201     // 106
#define IDD_SAVEAS 202     // 108
#define IDD_QUERY 203      // 109
#define IDD_IMPORTPWD 204  // 111
#define IDD_EXPORTPWD 205  // 112
#define IDD_ENCRYPTPWD 206 // 113
#define IDD_ALERT 207      // 118
#define IDD_DEFINELIB 208  // 119
#define IDD_PROGRESS 209   // 100

#define IDC_PROMPT 1001        // static: what the dialog asks
#define IDC_PATH 1002          // edit: a file path
#define IDC_BROWSE 1003        // button: opens the system's file or folder chooser
#define IDC_MEMBERS 1004       // list box: members of the library
#define IDC_LABEL 1005         // edit: data set label
#define IDC_ENCRYPTED 1006     // check box: encrypt the data set
#define IDC_TYPE_SAS 1007      // radio: SAS data set
#define IDC_TYPE_JMP 1008      // radio: JMP data table
#define IDC_LIBREF 1009        // edit: libref
#define IDC_FOLDER 1010        // edit: library folder
#define IDC_ALERT_ICON 1011    // static icon of the alert
#define IDC_ALERT_TEXT 1012    // read-only edit: the alert text
#define IDC_PROGRESS_TASK 1013 // static: what SAS is doing
#define IDC_PROGRESS_TIME 1014 // static: elapsed time or estimated time remaining
#define IDC_READPWD_LABEL 1100
#define IDC_READPWD 1101       // password edits (ES_PASSWORD)
#define IDC_WRITEPWD 1102
#define IDC_ALTERPWD 1103

#endif
