// exchange/reader.h -- the data exchange file read back as the import's answer, and the import task
// that fills it.
#ifndef TESSEL_EXCHANGE_READER_H
#define TESSEL_EXCHANGE_READER_H

#include "wstp.h"

// Reads the data exchange file through calyx.dll and writes to link one expression: List[table
// information, data]. 1: the whole answer is written, the caller ends the packet. 0: nothing of
// the answer reached link; the failure message has been written to stdlink as the head of
// CompoundExpression and the caller writes the result. *pNobs and *pNvars are set once the counts
// have passed their checks (at most 2147483647 observations, at least one variable).
unsigned readBlobToTesselDataList(WSLINK link, unsigned usePathForm, long long *pNobs, int *pNvars);

// Runs task 300 under function id fid (6 tslImport, 18 tslListMembers) and, with readBack, reads
// the exchange file back onto stdlink (usePathForm as for the reader). 1: the task ran and, with
// readBack, the answer expression is written, packet not ended; nothing is written without
// readBack. 0: failed; the whole answer has been written (result List[] for fid 6, else $Failed)
// and the packet ended.
unsigned runTaskForImport(int fid, unsigned readBack, unsigned usePathForm);

#endif
