// session/tasks.cpp -- a call's operation under the operation lock, a function's task: sent through
// the channel, the session forgotten when its SAS ended, and the answers that every function gives
// to a task without a usable reply.
#include "session/session.h"

#include "channel/sharedMem.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "wstp.h"

int beginOperation(const char *pszFunction, const char *pszResult)
{
    if (acquireOperationLock() != eOperation_cancelled)
        return 1;
    releaseOperationLock();
    // A progress window that could not be started has opened the answer with its message; this
    // completes it.
    answerMessage(eFunctionID_default, eMessageCode_userCancelledProcess, pszFunction, nullptr, pszResult);
    return 0;
}

void endOperation(void)
{
    releaseOperationLock();
}

unsigned sendTaskGuarded(int nFunctionId, const TaskArgs *pArgs, TaskReply *pReply, const char *pszCaughtAlert)
{
    int nLockDepth = tsl.m_nOperationLockDepth;
    unsigned bOk = 0;
    try {
        bOk = sendTask(nFunctionId, pArgs, pReply);
    } catch (...) {
        if (pszCaughtAlert == nullptr)
            throw;
        alertError(pszCaughtAlert);
        *pReply = TaskReply{};
        pReply->nOutcome = eTaskOutcome_caught;
        // The dispatch did not get to release its own hold on the lock.
        while (tsl.m_nOperationLockDepth > nLockDepth)
            releaseOperationLock();
        return 0;
    }
    // No reply can come from a session that is gone: it is forgotten, so that tslStartSAS can
    // start a new one. A broken channel of a joined session whose owner has gone tells the same,
    // though the answer stays that of the broken channel (departs from answering commLinkBroken
    // until tslExitSAS: that session has nobody left to end it).
    if (pReply->nOutcome == eTaskOutcome_ended
        || (pReply->nOutcome == eTaskOutcome_broken && tsl.m_bSASSessionPreExists && sasProcessOwnerHasGone()))
        forgetEndedSASProcess();
    return bOk;
}

// The whole answer: Tessel message nCode (no arguments), then $Failed; ended.
static void answerChannelFailure(int nCode, int bFlush)
{
    answerMessage(eFunctionID_default, nCode, nullptr, nullptr, kStatusFailed, bFlush);
}

int answerTaskFailure(int nFunctionId, int nTaskId, const TaskReply *pReply, int bEmptyList)
{
    switch (pReply->nOutcome) {
    case eTaskOutcome_broken:
        answerChannelFailure(eMessageCode_commLinkBroken, 1);
        return 1;
    case eTaskOutcome_cancelled:
        if (nFunctionId == eFunctionID_exitSAS)
            return 0; // tslExitSAS answers a cancelled terminate itself
        answerChannelFailure(eMessageCode_commLinkBroken, 0);
        return 1;
    case eTaskOutcome_notRunning:
        answerChannelFailure(eMessageCode_unableToDetermineIfSASIsRunning, 1);
        return 1;
    case eTaskOutcome_ended:
        answerMessage(eFunctionID_default, eMessageCode_unexpectedTerminationProcess, "SAS", nullptr, kStatusFailed);
        return 1;
    case eTaskOutcome_unrecognized:
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_internalError, "unrecognized return code from calyx", nullptr,
                   nullptr);
        if (nTaskId == eCalyxTaskID_import)
            return 0; // the message is open; the import writes its result
        putStatus(kStatusFailed);
        endAnswer(1);
        return 1;
    case eTaskOutcome_caught:
        return 0;
    default:
        break;
    }
    // A reply: the general failure, with SAS's status text when it sent one.
    const char *pszResult = bEmptyList ? nullptr : kStatusFailed;
    if (pReply->bHaveStatus)
        answerMessage(eFunctionID_default, eMessageCode_SASReportedAnErrorWithStatus, pReply->szStatus, nullptr, pszResult);
    else
        answerMessage(eFunctionID_default, eMessageCode_SASReportedAnError, nullptr, nullptr, pszResult);
    return 1;
}
