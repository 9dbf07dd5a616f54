// channel/channel.h -- the task channel: hands one task to the SAS side and returns its reply, and
// the operation lock that makes a user's call exclusive among the link programs of one desktop.
//
// The channel knows tasks, not functions: it writes no answer. It returns a reply record, and the
// function that the user called decides the answer from it (session/tasks.cpp holds the answers
// that every function gives to a channel that failed).
#ifndef TESSEL_CHANNEL_H
#define TESSEL_CHANNEL_H

#include "protocol/taskRegion.h"

// How a task ended, as far as the channel can tell.
enum eTaskOutcome {
    eTaskOutcome_reply = 0,        // the SAS side replied: nRC, nDetail and the status text hold it
    eTaskOutcome_broken = 1,       // the mutex protocol broke (or the channel was down): it is closed now
    eTaskOutcome_cancelled = 2,    // the user cancelled the wait in the progress window (or no window could
                                   // be shown to offer it); also the wait for another program's operation,
                                   // before anything was sent
    eTaskOutcome_notRunning = 3,   // the long wait found no session marked running
    eTaskOutcome_ended = 4,        // the session's SAS (or the program that owned it) ended without a reply
    eTaskOutcome_unrecognized = 5, // a reply word that is neither the task id nor a return code
    eTaskOutcome_caught = 6        // an exception left the dispatch (set by the guarded send only)
};

// What one task carries besides what the option fields hold (the libref, lib.member, folder and
// exchange file paths, which the channel reads from the record).
struct TaskArgs {
    int nTaskId;
    const char *pszProgram;            // program file of a submit-family task; null: none
    const char *pszFormatLib;          // tasks 103, 104: libref of the format library being loaded
    const char *pszFormatLibDotMember; // tasks 103, 104: its catalog as lib.member
};

// The reply record of one task.
struct TaskReply {
    int nOutcome;                           // eTaskOutcome
    int nRC;                                // the return code; 0 when no reply came
    int nDetail;                            // the detail word that came with it; 0 when none
    unsigned bHaveStatus;                   // 1: szStatus holds the reply's status text
    char szStatus[kTaskStatusTextKeep + 1]; // status text of a reply of 1000 or more, at most 255 bytes
};

// Hands the task to the SAS side on behalf of function nFunctionId (named in the traces only) and
// waits for the reply, showing the progress window when the wait is long. 1 when a reply came
// (outcome reply, whatever its code); 0 otherwise, with the outcome saying why. Writes no answer.
unsigned sendTask(int nFunctionId, const TaskArgs *pArgs, TaskReply *pReply);
const char *getTaskName(int nTaskId); // "terminate", "verifyReady", ...; "unknown" for any other id

// The whole of an operation (its tasks and the reading of their results) is exclusive among the
// link programs of one desktop. Nested acquisitions count; the lock is held only while an operation
// runs, never while a dialog waits for the user. A wait for another program's operation shows the
// progress window after the channel's long wait (about 4 s on the Win32 table's clock); its Cancel
// ends this program's wait, and only it. Whatever the result, releaseOperationLock ends the
// operation.
enum eOperationStart {
    eOperation_cancelled = 0, // the user cancelled the wait (or no window could offer it): nothing may be sent
    eOperation_locked = 1,    // held (also after an owner that died), or part of an operation that holds it
    eOperation_unlocked = 2   // runs without it: the lock could not be made, or its wait reached the bound
};
int acquireOperationLock(void); // eOperationStart
void releaseOperationLock(void);
void destroyOperationLock(void); // at shut-down; safe to repeat

#endif
