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

void extExportToSASDataSet(void) { answerUnavailable("tslExport"); }

