// import/readerPending.cpp -- the import task and reader's place while import/reader.cpp is not
// part of this version.
//
// It answers the call as the reader does when it fails: the whole answer, ended, result List[] for
// tslImport and $Failed for tslListMembers, so that a notebook user sees why nothing was read. With
// import/reader.cpp present this file compiles to nothing.
#if !__has_include("reader.cpp")

#include "import/reader.h"

#include "messages/messages.h"
#include "wstp.h"

uint32_t runTaskForImport(int32_t fid, uint32_t readBack, uint32_t usePathForm)
{
    (void)readBack;
    (void)usePathForm;
    abandonIncoming();
    putMessage(eFunctionID_default, eMessageCode_internalError, "reading data sets is not available in this version",
               nullptr, nullptr);
    if (stdlink != nullptr) {
        if (fid == eFunctionID_import)
            WSPutFunction(stdlink, "List", 0);
        else
            putStatus(kStatusFailed);
        WSEndPacket(stdlink);
        WSFlush(stdlink);
    }
    return 0;
}

#endif
