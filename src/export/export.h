// export/export.h -- tslExport: a list or Dataset into a SAS data set or a JMP data table.
#ifndef TESSEL_EXPORT_EXPORT_H
#define TESSEL_EXPORT_EXPORT_H

// tslExport[...]: writes exactly one answer. This version does not provide the export yet: the
// answer says so (Tessel::internalError "tslExport is not available in this version", $Failed).
void extExportToSASDataSet(void);

#endif
