// import/import.h -- tslImport: one SAS data set or JMP data table into the notebook.
#ifndef TESSEL_IMPORT_IMPORT_H
#define TESSEL_IMPORT_IMPORT_H

// tslImport[Libname | LibDotMember | Path, ApplyFormatToType, FormatLibs, FormatWidth, Protected,
// Encrypted, MMDataset, NumberRows, MaxRows]: writes exactly one answer (after a successful read
// the answer loop ends the packet).
void extImportSASDataSet(void);

// PROC IMPORT of the JMP table m_szLibPath + m_szFileName into WORK.<base name, blanks as "_">
// (task 102 under TSLSubmit). 1 = m_szLibDotMember names the work data set; 0 = failed (the task
// dispatch has answered, or a message of the program file's save is open; see import.cpp).
unsigned runProcImportForJMPDT(void);

#endif
