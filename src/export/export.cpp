// export/export.cpp -- tslExport, the place of the export.
//
// Until the export is built, the worker discards the rest of the call, says that the function is
// missing and answers $Failed, so that a notebook user sees why the call failed.
#include "export/export.h"

#include <cstdio>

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

