// export/export.h -- tslExport: a list or Dataset into a SAS data set or a JMP data table.
#ifndef TESSEL_EXPORT_EXPORT_H
#define TESSEL_EXPORT_EXPORT_H

// tslExport[...]: writes exactly one answer. This version does not provide the export yet: the
// answer says so (Tessel::internalError "tslExport is not available in this version", $Failed).
void extExportToSASDataSet(void);

// ---- The observation writer (writer.cpp) ----
// Reads the observations list from stdlink, one observation of m_nVarDescriptors values per
// element, and writes it through calyx.dll into the exchange file whose columns the metadata
// parse declared: mode 4, phase 0, the values and phase 1 per observation, phase 2 at the end.
// *pnObs gets the list's length (0 until its head was read). From 100 observations the progress
// window shows: Cancel is seen at every observation, an estimate posted every 10, and the window
// looked for every 10 once a quarter of a second has passed (a window gone also cancels).
// 1 on success. 0 after the answer was opened with CompoundExpression[Message[...], and the rest
// of the call discarded; the caller writes the result. Phase 2 is then not called: the library's
// unfinished file is abandoned with the export.
int writeTesselDataListToBlob(int *pnObs);

#endif
