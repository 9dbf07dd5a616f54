// link/workers.h -- the workers the trampolines call, and the routines of theirs that the
// trampolines use directly. Each worker reads its arguments from stdlink and writes one answer;
// each is declared by its own function folder.
#ifndef TESSEL_WORKERS_H
#define TESSEL_WORKERS_H

#include "export/export.h"         // extExportToSASDataSet
#include "import/import.h"         // extImportSASDataSet
#include "library/libFunctions.h"  // extAssignLibname, extListMembers, extCheckIfDataSetExists
#include "session/session.h"       // extStartSASSession, extCheckSAS, extResetSAS, endSASSession
#include "submit/submit.h"         // extSubmitSASProgram, showOutputAndLog

#endif
