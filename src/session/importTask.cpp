// session/importTask.cpp -- task 300, whose result is read back from the exchange file onto the
// call's link: the import's read and the member listing's.
#include "session/session.h"

#include "core/LinkContext.h"
#include "exchange/reader.h"
#include "messages/messages.h"
#include "wstp.h"

unsigned runTaskForImport(int fid, unsigned readBack, unsigned usePathForm)
{
    // The result after a failure's message: List[] for tslImport, $Failed for the others; ended.
    auto endWithFailureResult = [fid]() {
        if (fid == eFunctionID_import)
            WSPutFunction(stdlink, "List", 0);
        else
            WSPutSymbol(stdlink, kStatusFailed);
        WSEndPacket(stdlink);
    };
    WSClearError(stdlink);
    TaskArgs args = {eCalyxTaskID_import, nullptr, nullptr, nullptr};
    TaskReply reply;
    unsigned bOk = sendTaskGuarded(fid, &args, &reply, nullptr);
    if (!bOk || reply.nRC > kTaskRCDoneWithStatus) {
        if (!answerTaskFailure(fid, args.nTaskId, &reply, 1)) {
            WSClearError(stdlink); // an unrecognised return code: the message is written, the result is ours
            endWithFailureResult();
        }
        return 0;
    }
    if (!readBack)
        return 1;
    WSClearError(stdlink);
    long long nobs = 0;
    int nvars = 0;
    if (readBlobToTesselDataList(stdlink, usePathForm, &nobs, &nvars))
        return 1;
    WSClearError(stdlink);
    alertDebugAlways("runTaskForImport: readBlobToTesselDataList failed");
    endWithFailureResult();
    return 0;
}
