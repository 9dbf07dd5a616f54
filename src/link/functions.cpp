// link/functions.cpp -- the function table and the twelve trampolines that call the workers.
//
// A trampoline is called with stdlink positioned after the argument list's head. It returns 1 when
// it called its worker (which wrote the answer) and 0 when the link is null, in which case the
// answer loop answers $Failed.
#include "link/link.h"

#include "core/LinkContext.h"
#include "link/workers.h"
#include "messages/messages.h"
#include "prefs/preferences.h"

static int trampolineImport(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extImportSASDataSet();
    return 1;
}

static int trampolineExport(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extExportToSASDataSet();
    return 1;
}

static int trampolineSubmit(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extSubmitSASProgram();
    return 1;
}

static int trampolineReportLastRun(WSLINK link)
{
    if (link == nullptr || !WSNewPacket(link))
        return 0;
    WSClearError(stdlink);
    WSNewPacket(stdlink);
    showOutputAndLog(0, 1);
    WSEndPacket(stdlink);
    WSFlush(stdlink);
    return 1;
}

static int trampolineStartSAS(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extStartSASSession();
    return 1;
}

static int trampolineExitSAS(WSLINK link)
{
    if (link == nullptr || !WSNewPacket(link))
        return 0;
    alertDebug("extExitSAS starting...");
    endSASSession(0);
    forgetSessionPreparation();
    return 1;
}

static int trampolineCheckSAS(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extCheckSAS();
    return 1;
}

static int trampolineResetSAS(WSLINK link)
{
    if (link == nullptr || !WSNewPacket(link))
        return 0;
    extResetSAS();
    return 1;
}

static int trampolineAssignLibname(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extAssignLibname();
    return 1;
}

static int trampolinePreferences(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extPreferences();
    return 1;
}

static int trampolineDataSetExistsQ(WSLINK link)
{
    if (link == nullptr)
        return 0;
    int nExists = extCheckIfDataSetExists();
    if (WSAbort)
        return WSPutFunction(stdlink, "Abort", 0);
    return WSPutInteger(stdlink, nExists);
}

static int trampolineListMembers(WSLINK link)
{
    if (link == nullptr)
        return 0;
    extListMembers();
    return 1;
}

const FunctionTableEntry g_functionTable[] = {
    {0, eArgCountMode_atLeast, trampolineImport, "extImportSASDataSet"},
    {0, eArgCountMode_atLeast, trampolineExport, "extExportToSASDataSet"},
    {0, eArgCountMode_atLeast, trampolineSubmit, "extSubmitSASProgram"},
    {0, eArgCountMode_exactly, trampolineReportLastRun, "extReportLastRun"},
    {0, eArgCountMode_atLeast, trampolineStartSAS, "extStartSASSession"},
    {0, eArgCountMode_exactly, trampolineExitSAS, "extExitSAS"},
    {0, eArgCountMode_atLeast, trampolineCheckSAS, "extCheckSAS"},
    {0, eArgCountMode_exactly, trampolineResetSAS, "extResetSAS"},
    {0, eArgCountMode_atLeast, trampolineAssignLibname, "extAssignLibname"},
    {0, eArgCountMode_atLeast, trampolinePreferences, "extTSLPreferences"},
    {0, eArgCountMode_atLeast, trampolineDataSetExistsQ, "extCheckIfDataSetExists"},
    {0, eArgCountMode_atLeast, trampolineListMembers, "extListMembers"},
};
const int g_nFunctionTable = (int)(sizeof g_functionTable / sizeof g_functionTable[0]);
