// export/export.h -- tslExport: a list or Dataset into a SAS data set or a JMP data table.
#ifndef TESSEL_EXPORT_EXPORT_H
#define TESSEL_EXPORT_EXPORT_H

// tslExport[{m, ds}]: has the kernel reduce the argument to plain lists, parses the metadata,
// settles the target (a lib.member, a SAS data set file, a JMP table, or one chosen in the File
// Save As dialog), writes the observations into the exchange file and has SAS create the data set
// (and, for a JMP table, export it). Writes exactly one answer, whichever way it ends; the
// passwords and the options clause that carried them are scrubbed when it returns.
void extExportToSASDataSet(void);

// ---- The target and the tasks (target.cpp) ----
// Settles the target once the metadata is parsed and the observations are known to be there:
// LibDotMember over Path, the password and overwrite dialogs, the split of the path, the options
// clause, the data set name check. 1: m_szLibDotMember names the SAS data set task 400 creates
// (its bare length in m_nLibDotMemberLen), the link still at the observations; 0: the whole answer
// has been written.
unsigned settleExportTarget(void);
// Runs the tasks that make the data set from the written exchange file, as one operation: the
// temporary libref of a SAS data set file (task 200), the data set (task 400) and, for a JMP
// target, PROC EXPORT (task 106). Always writes the whole answer: the completion message and
// $Success when every task succeeded, else the first failure's answer, once (PROC EXPORT failed
// by SAS: SAS's message, then Tessel::internalError "unable to run PROC EXPORT for JMP data table"
// and $Failed).
void runExportTasks(void);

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
