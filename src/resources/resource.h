// resources/resource.h -- identifiers of the program's resources and of the alert dialog's controls.
#ifndef TESSEL_RESOURCE_H
#define TESSEL_RESOURCE_H

#define IDI_TESSEL 107          // the program icon
#define IDD_ALERT 140           // "Alert Dialog"
#define IDB_ALERT_ERROR 142     // a cross
#define IDB_ALERT_WARNING 143   // an exclamation mark
#define IDB_ALERT_DEBUG 144     // a beetle
#define IDB_ALERT_NOTE 145      // a small letter i
#define IDC_ALERT_ERROR 1012    // bitmap statics, one per kind, created hidden
#define IDC_ALERT_WARNING 1013
#define IDC_ALERT_DEBUG 1014
#define IDC_ALERT_NOTE 1015
#define IDC_ALERT_TEXT 1017     // read-only multi-line edit with the text

#endif
