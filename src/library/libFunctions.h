// library/libFunctions.h -- tslAssignLibname, tslListMembers and tslDataSetExistsQ, the PROC
// DATASETS listing that tslListMembers and tslImport's library browsing share, and the checks that
// keep names from the user from changing the SAS programs they are written into.
#ifndef TESSEL_LIBRARY_LIBFUNCTIONS_H
#define TESSEL_LIBRARY_LIBFUNCTIONS_H

#include <cstddef>

// ---- Workers (each writes exactly one answer; see link/workers.h) ----
void extAssignLibname(void);
void extListMembers(void);
int extCheckIfDataSetExists(void); // 1 exists, 0 does not, -1 error; the trampoline writes it

// Writes and runs "ods output Members=memlist; proc datasets library=<m_szLibname> ..." (task 110
// under fid: 6 tslImport, which lists only data set members with their name and size; 18
// tslListMembers, which lists m_szMemTypes). 1 = the listing ran, nothing written; 0 = failed and
// the whole answer written and ended (List[] for fid 6, $Failed otherwise).
unsigned runTaskForProcDatasets(int fid);

// ---- SAS names as the programs take them ----
// 1 when s is a SAS name of 1 to nMax characters: a letter or "_", then letters, digits and "_".
// Nothing else can follow "library=" or "work." in a program without changing the statement.
unsigned isSASName(const char *s, size_t nMax);
// 1 when s is "member" or "libref.member" (libref at most 8, member at most 32 characters, both
// SAS names), optionally followed by a data set options clause "(...)" that ends the text and
// holds no semicolon.
unsigned isSASLibDotMember(const char *s);

#endif
