// tests/support/fakeReader.cpp -- a test double of the import task and reader, runTaskForImport,
// compiled into the tests of its callers.
//
// It keeps the reader's contract: task 300 is sent under fid (the fake SAS side records it); on a
// failed task the dispatch's answer stands, completed with List[] (fid 6) or $Failed where the
// dispatch left the result open; without readBack nothing is written; with it a small answer
// expression is written and the packet is left open, as the reader leaves it.
#include <cstring>
#include <string>
#include <vector>

#include "fakeSASSide.h"
#include "exchange/reader.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "session/session.h"
#include "wstp.h"

std::vector<ReaderCall> g_readerCalls;

uint32_t runTaskForImport(int32_t fid, uint32_t readBack, uint32_t usePathForm)
{
    g_readerCalls.push_back({fid, readBack, usePathForm, tsl.m_szLibDotMember});
    if (stdlink != nullptr)
        WSClearError(stdlink);
    TaskArgs args = {eCalyxTaskID_import, nullptr, nullptr, nullptr};
    TaskReply reply;
    if (!sendTaskGuarded(fid, &args, &reply, nullptr) || reply.nRC > kTaskRCDoneWithStatus) {
        if (!answerTaskFailure(fid, args.nTaskId, &reply, 1) && stdlink != nullptr) {
            WSClearError(stdlink);
            if (fid == eFunctionID_import)
                WSPutFunction(stdlink, "List", 0);
            else
                WSPutSymbol(stdlink, kStatusFailed);
            WSEndPacket(stdlink);
            WSFlush(stdlink);
        }
        return 0;
    }
    if (!readBack)
        return 1;
    std::string value;
    if (usePathForm) {
        value = tsl.m_szPath;
    } else {
        value = tsl.m_szLibDotMember;
        value = value.substr(0, value.find('('));
    }
    std::string doubled;
    for (char c : value) {
        doubled += c;
        if (usePathForm && c == '\\')
            doubled += '\\';
    }
    WSPutFunction(stdlink, "List", 2);
    WSPutFunction(stdlink, "List", 1);
    WSPutFunction(stdlink, "Rule", 2);
    WSPutString(stdlink, usePathForm ? "Path" : "LibDotMember");
    WSPutString(stdlink, doubled.c_str());
    WSPutFunction(stdlink, "List", 0);
    return 1;
}
