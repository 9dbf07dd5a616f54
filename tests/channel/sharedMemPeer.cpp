// tests/channel/sharedMemPeer.cpp -- a second link program for the shared-memory tests.
//
//   sharedMemPeer second MARKER   opens the task objects and asks whether a SAS session is owned
//                                 elsewhere; exits with 100 + the answer, or 1..4 for what failed
//                                 (1 task objects, 2 the task region does not hold MARKER at
//                                 offset 12, 3 the SAS-process mutex, 4 an alert was shown)
//   sharedMemPeer die             takes the SAS-process mutex and dies holding it (exit 100)
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "channel/sharedMem.h"

int main(int argc, char **argv)
{
    if (argc < 2)
        return 9;
    AlertWatcher watcher;
    if (strcmp(argv[1], "die") == 0) {
        unsigned bAnswer = 9;
        if (createSASProcessMutex() != 0)
            return 3;
        checkForPreExistingSASProcess(&bAnswer);
        // Ends at once, without releasing the mutex and without any exit-time release.
        TerminateProcess(GetCurrentProcess(), 100 + bAnswer);
        return 9;
    }
    if (strcmp(argv[1], "second") == 0 && argc >= 3) {
        if (startSharedMem() != 0)
            return 1;
        if (memcmp(tsl.m_pSharedMem + 12, argv[2], strlen(argv[2])) != 0)
            return 2;
        if (createSASProcessMutex() != 0)
            return 3;
        unsigned bAnswer = 9;
        checkForPreExistingSASProcess(&bAnswer);
        if (!watcher.seen().empty())
            return 4;
        destroySASProcessMutex();
        stopSharedMem();
        return 100 + (int)bAnswer;
    }
    return 9;
}
