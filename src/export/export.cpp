// export/export.cpp -- tslExport: reduces the argument through the kernel, parses the metadata,
// writes the observations into the data exchange file and hands over to the target's tasks.
//
// The order of a call: the argument {m, ds} goes to the kernel as
// EvaluatePacket[Tessel`TSLReduceXDataset[xds]] (a Dataset becomes a plain list of observations)
// and the kernel's ReturnPacket is then read as if it were the call's argument: m by the option
// parser in counted mode, ds peeked at and left in place for the writer. The target is settled
// (target.cpp) before anything is written, so that a refused target or a cancelled dialog costs
// no pass over the observations. Every path writes exactly one answer.
//
// Passwords reach SAS only through the options clause in m_szLibDotMember, which task 400 carries
// in the task region (zeroed by the SAS side after the task); the exchange file gets the bare
// lib.member. When the call ends, the passwords, the clause and the dialog region's password slot
// are scrubbed, whichever way it ended.
#include "export/export.h"

#include <cstdio>
#include <cstring>

#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "library/names.h"
#include "messages/messages.h"
#include "options/columns.h"
#include "options/options.h"
#include "wstp.h"

static const char kReduceFunction[] = "Tessel`TSLReduceXDataset";

// ---- Answers ----

// The result completes the answer: alone, or after a message a callee opened; the packet ends.
static void answerResult(const char *pszResult)
{
    abandonIncoming();
    putResult(pszResult);
    endAnswer();
}

// ---- The reduce through the kernel ----

// Drains what is left on the loopback link and closes it.
static void closeLoopback(WSLINK loop)
{
    if (loop == nullptr)
        return;
    WSClearError(loop);
    WSNewPacket(loop);
    WSClose(loop);
}

// The kernel ends its answer to the request with a ReturnPacket, whatever it sent first (the
// TextPacket of a Print, the MessagePacket and text of a message): the packets up to and including
// it are read off, so that the next packet read is the kernel's next call rather than the rest of
// this answer. A packet the link does not know is skipped too; any other failure (a dead link, a
// wait backed out of because the program is ending) stops the skipping.
static void skipToKernelReturn(int nPacket)
{
    while (nPacket != RETURNPKT) {
        if (nPacket == ILLEGALPKT && WSError(stdlink) != WSEUNKNOWNPACKET)
            break;
        WSClearError(stdlink);
        WSNewPacket(stdlink);
        nPacket = WSNextPacket(stdlink);
    }
    abandonIncoming();
}

// Step 3: xds goes to the kernel and comes back reduced. 1: stdlink stands inside the kernel's
// ReturnPacket at the first element of m, whose length is in *pnMetadata; 0: answered.
static unsigned reduceThroughKernel(int *pnMetadata)
{
    *pnMetadata = 0;
    int err = 0;
    WSLINK loop = stdenv != nullptr ? WSLoopbackOpen(stdenv, &err) : nullptr;
    if (loop == nullptr || err != 0) {
        closeLoopback(loop);
        abandonIncoming();
        alertDebugAlways("extExportToSASDataSet: WSLoopbackOpen: failed");
        answerInternal("WSLoopbackOpen failed.", kStatusFailed);
        return 0;
    }
    if (!WSTransferExpression(loop, stdlink)) {
        WSClearError(stdlink);
        closeLoopback(loop);
        abandonIncoming();
        alertDebugAlways("extExportToSASDataSet: WSTransferExpression: stdlink->loopbacklink failed");
        answerInternal("WSTransferExpression: stdlink->loopbacklink failed.", kStatusFailed);
        return 0;
    }
    abandonIncoming();
    WSPutFunction(stdlink, "EvaluatePacket", 1);
    WSPutFunction(stdlink, kReduceFunction, 1);
    if (!WSTransferExpression(stdlink, loop)) {
        WSClearError(stdlink);
        closeLoopback(loop);
        // The link drops a refused expression whole: nothing of the request has gone out, and this
        // end has nothing left to end.
        WSEndPacket(stdlink);
        abandonIncoming();
        alertDebugAlways("extExportToSASDataSet: WSTransferExpression: loopbacklink->stdlink failed");
        answerInternal("WSTransferExpression: loopbacklink->stdlink failed.", kStatusFailed);
        return 0;
    }
    WSEndPacket(stdlink);
    WSFlush(stdlink);
    closeLoopback(loop);

    int nPacket = WSNextPacket(stdlink);
    if (nPacket != RETURNPKT) {
        skipToKernelReturn(nPacket);
        alertError("extExportToSASDataSet: WSCheckFunction \"ReturnPacket\" failed.");
        answerResult(kStatusFailed);
        return 0;
    }
    int nElements = 0;
    if (!WSTestHead(stdlink, "List", &nElements)) {
        abandonIncoming();
        alertDebugAlways("extExportToSASDataSet: WSCheckFunction \"List\" failed.");
        answerMessage(eFunctionID_default, eMessageCode_unableToObtainNElementsInList, nullptr, nullptr, kStatusFailed);
        return 0;
    }
    if (nElements != 2) {
        answerMessage(eFunctionID_default, eMessageCode_dataSetListIsIllFormed, nullptr, nullptr, kStatusFailed);
        return 0;
    }
    int nMetadata = 0;
    if (!WSTestHead(stdlink, "List", &nMetadata)) {
        abandonIncoming();
        alertDebugAlways("extExportToSASDataSet: WSCheckFunction:List for nMetadataElts failed.");
        // Sent under TSLExport; their texts are installed under Tessel and given under TSLExport by
        // the package.
        answerMessage(eFunctionID_export, eMessageCode_unableToObtainNMetadataElements, nullptr, nullptr,
                      kStatusFailed);
        return 0;
    }
    if (nMetadata == 0) {
        abandonIncoming();
        alertDebugAlways("extExportToSASDataSet: nMetadataElts==0.");
        answerMessage(eFunctionID_export, eMessageCode_metadataListCannotBeEmpty, nullptr, nullptr, kStatusFailed);
        return 0;
    }
    *pnMetadata = nMetadata;
    return 1;
}

// The length of m_szLibDotMember without its options clause: the name as it was before the clause
// was appended, and for a lib.member given in m no further than its first "(" (the user's own
// clause).
static size_t bareLibDotMemberLength(void)
{
    size_t n = (size_t)tsl.m_nLibDotMemberLen;
    if (n == 0 || n >= sizeof tsl.m_szLibDotMember)
        n = strlen(tsl.m_szLibDotMember);
    if (tsl.m_bLibDotMemberGiven) {
        size_t nName = strcspn(tsl.m_szLibDotMember, "(");
        if (nName < n)
            n = nName;
    }
    return n;
}

// ---- The observations ----

// Step 5: ds must be a list with at least one observation; the link is left where it was, for the
// writer. 1: so; 0: answered.
static unsigned peekObservations(void)
{
    WSMARK mark = WSCreateMark(stdlink);
    if (mark == nullptr) {
        abandonIncoming();
        answerInternal("unable to create mark for data set list in stdlink stream", kStatusFailed);
        return 0;
    }
    int nObs = 0;
    int bList = WSTestHead(stdlink, "List", &nObs);
    if (!bList || nObs == 0) {
        WSClearError(stdlink);
        WSDestroyMark(stdlink, mark);
        abandonIncoming();
        if (!bList) {
            alertDebugAlways("extExportToSASDataSet: WSCheckFunction for nObs failed.");
            answerMessage(eFunctionID_default, eMessageCode_unableToObtainNObs, nullptr, nullptr, kStatusFailed);
        } else {
            alertDebugAlways("extExportToSASDataSet: WSCheckFunction for nObs: nObs==0");
            answerResult(kStatusFailed);
        }
        return 0;
    }
    WSMARK back = WSSeekToMark(stdlink, mark, 0);
    WSDestroyMark(stdlink, mark);
    if (back == nullptr) {
        abandonIncoming();
        alertDebugAlways("extExportToSASDataSet: WSSeekToMark failed: unable to seek to mark in stdlink stream");
        answerInternal("unable to seek to mark in stdlink stream", kStatusFailed);
        return 0;
    }
    return 1;
}

// Steps 10 and 11: the table attributes to the library, then the observations. 1: the exchange
// file is complete; 0: answered.
static unsigned writeExchangeFile(void)
{
    if (tsl.m_bLibDotMemberGiven) {
        // The library gets the lib.member without any options clause: a clause holds passwords,
        // which must not be written in clear into the exchange file; SAS gets the clause with
        // task 400. The clause may be the user's own (LibDotMember -> "lib.x(alter=...)") as
        // well as the one appended from the dialogs, so the name ends at the first "(": a given
        // lib.member is plain SAS names up to its clause.
        char szBare[kLibDotMemberSize];
        snprintf(szBare, sizeof szBare, "%.*s", (int)bareLibDotMemberLength(), tsl.m_szLibDotMember);
        tsl.m_setlibdotmemberinblob(szBare);
    }
    // A label typed in the File Save As dialog counts as much as one given in m.
    if (tsl.m_bLabelGiven || tsl.m_szLabel[0] != '\0')
        tsl.m_setdslabelinblob(tsl.m_szLabel);
    WSClearError(stdlink);
    int nObs = 0;
    if (!writeTesselDataListToBlob(&nObs)) {
        // An unfinished pass: phase 2 refuses its count and the library removes the file.
        tsl.m_setwriteblobphase(2);
        answerResult(kStatusFailed);
        return 0;
    }
    return 1;
}

// The passwords, and the options clause after the lib.member that carried them, are cleared; the
// bare lib.member stays.
static void scrubExportSecrets(void)
{
    size_t n = bareLibDotMemberLength();
    if (n > 0 && n < sizeof tsl.m_szLibDotMember)
        SecureZeroMemory(tsl.m_szLibDotMember + n, sizeof tsl.m_szLibDotMember - n);
    clearDataSetClause();
}

// ---- tslExport ----

static void exportDataSet(void)
{
    WSClearError(stdlink);
    tsl.m_bExportToJMP = 0;
    if (!tsl.m_bSASIsRunning) {
        abandonIncoming();
        answerSASNotRunning(kStatusFailed);
        return;
    }
    resetExportOptions();
    clearDataSetClause(); // no password or clause of an earlier call reaches this one

    int nMetadata = 0;
    if (!reduceThroughKernel(&nMetadata))
        return;

    freeColumnArrays();
    resetExportOptions();
    if (!parseOptions(g_exportOptions, g_nExportOptions, nMetadata)) {
        alertError("parseExportMetadataOptions returned FALSE");
        answerResult(kStatusFailed);
        return;
    }
    if (!peekObservations())
        return;
    if (!settleExportTarget())
        return;
    if (!writeExchangeFile())
        return;
    runExportTasks();
}

void extExportToSASDataSet(void)
{
    if (stdlink == nullptr)
        return;
    exportDataSet();
    scrubExportSecrets();
    scrubDialogPasswordSlot();
}
