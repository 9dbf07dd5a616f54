// channel/sharedMem.h -- the named objects shared with the SAS side: the task mutex and task region
// (requests and replies of the task channel), and the SAS-process mutex (held by the link program
// that owns the SAS session). The dialog region, shared with the dialog program, is dialogs/'.
//
// Return convention of this file: startSharedMem and createSASProcessMutex return
// 0 when the object is ready and 1 on failure (already reported by an Error alert; the caller sends
// the kernel message). checkForPreExistingSASProcess always returns 1 and answers through its
// argument.
#ifndef TESSEL_CHANNEL_SHAREDMEM_H
#define TESSEL_CHANNEL_SHAREDMEM_H

#include <windows.h>

#include "protocol/taskRegion.h" // names, sizes and offsets of the regions, shared with the peers
#include "win32/win32.h"

// ---- Task mutex and task region ----
unsigned startSharedMem(void); // 0 ready (or already up), 1 failure (alerted)
void stopSharedMem(void);      // unmaps and closes what is open; safe to repeat
// Takes the task mutex before sas.exe starts, so that its task loop finds the region only once the
// start is complete: two waits of a second. 1 owned, or held elsewhere (the start goes on without
// it); 0 after an abandoned or failed wait, alerted, with the channel closed.
int takeTaskMutexForStart(void);
void releaseTaskMutex(void); // releases the task mutex when this program owns it
// Empties the task region (every byte 0, as a region newly made is), so that the request or reply
// an ended session left is not taken up by the next session's task loop. Only under the task
// mutex: owned already, or obtained at once; a mutex held elsewhere leaves the region as it is.
// Departs from leaving the task word as the last reply or cancellation left it until the next
// request: a task loop that starts takes up whatever request it finds there first.
void clearTaskRegion(void);

// ---- SAS-process mutex ----
unsigned createSASProcessMutex(void);                  // 0 m_hSASProcessMutex set, 1 failure (alerted)
unsigned checkForPreExistingSASProcess(unsigned *pbAnswer); // always 1; *pbAnswer 1: another link program owns the session
void releaseSASProcessMutex(void);                     // releases ownership when held
void closeSASProcessMutex(void);                       // releases and closes; a later start makes it again
// For a session this program joined: 1 when the link program that owned it has let go of the
// SAS-process mutex, released when it ended the session or abandoned when it died. This program
// holds no ownership afterwards. 0 while the owner holds it (and when this program owns it).
int sasProcessOwnerHasGone(void);
// The same test, telling how the owner let go: eSASOwner_there (held, or this program owns it),
// eSASOwner_ended (released: the owner ended the session) or eSASOwner_died (abandoned). An
// abandonment is reported once: a later test of the same mutex finds it released.
enum eSASOwnerState { eSASOwner_there = 0, eSASOwner_ended = 1, eSASOwner_died = 2 };
int sasProcessOwnerState(void);
void destroySASProcessMutex(void);                     // releases, closes, marks destroyed; safe to repeat

#endif
