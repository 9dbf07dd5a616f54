// import/reader.h -- the data exchange file reader and the import task that feeds it.
//
// runTaskForImport sends task 300 "import" under fid (6 tslImport, 18 tslListMembers): the SAS side
// writes m_szLibDotMember into the data exchange file. With readBack the reader then writes the
// answer expression (table information and data); usePathForm starts the table information with
// Rule["Path", m_szPath] instead of Rule["LibDotMember", ...].
#ifndef TESSEL_IMPORT_READER_H
#define TESSEL_IMPORT_READER_H

#include <cstdint>

// 1 = the import task ran and, with readBack, the answer expression is written (packet not ended);
// 0 = failed: the whole answer is written and the packet ended.
uint32_t runTaskForImport(int32_t fid, uint32_t readBack, uint32_t usePathForm);

#endif
