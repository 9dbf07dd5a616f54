// link/workers.h -- the workers the trampolines call, and the routines of theirs that the
// trampolines use directly. Each worker reads its arguments from stdlink and writes one answer.
#ifndef TESSEL_WORKERS_H
#define TESSEL_WORKERS_H

#include "submit/submit.h" // extSubmitSASProgram, showOutputAndLog

void extImportSASDataSet(void);
void extExportToSASDataSet(void);
void extStartSASSession(void);
void extCheckSAS(void);
void extResetSAS(void);
void extAssignLibname(void);
int extCheckIfDataSetExists(void); // 1 exists, 0 does not, -1 error; the trampoline writes it
void extListMembers(void);

int endSASSession(int bQuiet);                                  // writes the answer

#endif
