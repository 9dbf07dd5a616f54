// exchange/reader.h -- the data exchange file read back as the import's answer.
#ifndef TESSEL_EXCHANGE_READER_H
#define TESSEL_EXCHANGE_READER_H

#include "wstp.h"

// Reads the data exchange file through calyx.dll and writes to link one expression: List[table
// information, data]. 1: the whole answer is written, the caller ends the packet. 0: nothing of
// the answer reached link; the failure message has been written to stdlink as the head of
// CompoundExpression and the caller writes the result. *pNobs and *pNvars are set once the counts
// have passed their checks (at most 2147483647 observations, at least one variable).
unsigned readBlobToTesselDataList(WSLINK link, unsigned usePathForm, long long *pNobs, int *pNvars);


#endif
