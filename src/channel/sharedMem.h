// channel/sharedMem.h -- the named objects shared with the SAS side and the dialog program, and the
// byte layouts of the task region and the dialog region.
//
// Three objects are shared with the SAS side or other link programs: the task mutex and task region
// (requests and replies of the task channel), and the SAS-process mutex (held by the link program
// that owns the SAS session). The fourth, the dialog region, is shared with the dialog program; its
// name is made once per process and passed on every dialog command line.
//
// Return convention of this file: startSharedMem, startDlgSharedMem and createSASProcessMutex return
// 0 when the object is ready and 1 on failure (already reported by an Error alert; the caller sends
// the kernel message). checkForPreExistingSASProcess always returns 1 and answers through its
// argument.
#ifndef TESSEL_CHANNEL_SHAREDMEM_H
#define TESSEL_CHANNEL_SHAREDMEM_H

#include <windows.h>

#include "protocol/taskRegion.h" // names, sizes and offsets of the regions, shared with the peers

// ---- The Win32 calls whose failure paths matter, reachable through a table ----
// Tests swap entries to inject faults; the product never changes them.
struct SharedMemSyscalls {
    HANDLE(WINAPI *pfnCreateMutexA)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
    HANDLE(WINAPI *pfnCreateFileMappingA)(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCSTR);
    LPVOID(WINAPI *pfnMapViewOfFile)(HANDLE, DWORD, DWORD, DWORD, SIZE_T);
    void(WINAPI *pfnGetSystemTime)(LPSYSTEMTIME);
};
extern SharedMemSyscalls g_sharedMemSyscalls;
extern const SharedMemSyscalls g_sharedMemSyscallsReal; // the real calls, to restore the table

// ---- Task mutex and task region ----
unsigned startSharedMem(void); // 0 ready (or already up), 1 failure (alerted)
void stopSharedMem(void);      // unmaps and closes what is open; safe to repeat

// ---- Dialog region ----
// Writes "tsldfmo" and the UTC time's year, month, day, hour, minute and second in decimal without
// leading zeros into pszName (cbName bytes, cleared first); 1 when it fit.
int buildDlgFileMapName(char *pszName, size_t cbName, const SYSTEMTIME *pUtc);
unsigned startDlgSharedMem(void); // 0 ready (or already up), 1 failure (alerted)
// Tells an open progress window to close (command word 5), unmaps and closes the dialog region;
// the name is kept. Safe to repeat; run at shut-down.
void stopDlgSharedMem(void);

// ---- SAS-process mutex ----
unsigned createSASProcessMutex(void);                  // 0 m_hSASProcessMutex set, 1 failure (alerted)
unsigned checkForPreExistingSASProcess(unsigned *pbAnswer); // always 1; *pbAnswer 1: another link program owns the session
void releaseSASProcessMutex(void);                     // releases ownership when held
void destroySASProcessMutex(void);                     // releases, closes, marks destroyed; safe to repeat

// closeHandleSafely, used throughout this file, lives in link/win32.h.
#include "win32/win32.h"

#endif
