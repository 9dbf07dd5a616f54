// link/unbuilt.cpp -- workers of functions this version does not provide yet.
//
// Each one discards the rest of the call, says which function is missing and answers $Failed,
// so that a notebook user sees why the call failed. A subsystem that provides a worker removes it
// from this file.
#include <cstdio>

#include "link/workers.h"
#include "messages/messages.h"
#include "wstp.h"

static void answerUnavailable(const char *pszFunction)
{
    WSNewPacket(stdlink);
    WSClearError(stdlink);
    char szPhrase[128];
    snprintf(szPhrase, sizeof szPhrase, "%s is not available in this version", pszFunction);
    answerInternalError(szPhrase);
}

void extImportSASDataSet(void) { answerUnavailable("tslImport"); }
void extExportToSASDataSet(void) { answerUnavailable("tslExport"); }
void extAssignLibname(void) { answerUnavailable("tslAssignLibname"); }
void extListMembers(void) { answerUnavailable("tslListMembers"); }

int extCheckIfDataSetExists(void)
{
    WSNewPacket(stdlink);
    WSClearError(stdlink);
    return -1; // the function's documented answer for an error
}

