// session/sharedMem.h -- the named objects shared with the SAS side and the dialog program, and the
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
#ifndef TESSEL_SESSION_SHAREDMEM_H
#define TESSEL_SESSION_SHAREDMEM_H

#include <windows.h>

// ---- Names (session namespace) ----
#define kTaskMutexName "tesselMutex53xt19oi31"
#define kTaskFileMapName "tesselFileMapObj45ku84rs97"
#define kSASProcessMutexName "tslSASprocessMutex041931"
#define kDlgFileMapPrefix "tsldfmo"

constexpr DWORD kTaskRegionSize = 2048; // bytes, mapped whole
constexpr DWORD kDlgRegionSize = 2048;  // bytes, mapped whole

// ---- Task region: 32-bit little-endian words, single-byte texts ----
constexpr int kTaskWordOffset = 0;         // request: task id; reply: return code; 0 = cancelled by the user
constexpr int kTaskLength1Offset = 4;      // request: byte length L1 of the first string
constexpr int kTaskDetailWordOffset = 4;   // reply: detail word (a SAS status number)
constexpr int kTaskString1Offset = 8;      // request: first string, L1 bytes
constexpr int kTaskStatusLengthOffset = 8; // reply: status text length N
constexpr int kTaskStatusTextOffset = 12;  // reply: status text, N bytes, no terminator
constexpr int kTaskStatusTextKeep = 255;   // the link program keeps at most this many status bytes

// ---- Dialog region ----
constexpr int kDlgProgressStatusOffset = 0;  // -1 idle; 100 a new value posted at offset 8; 0 the user cancelled
constexpr int kDlgProgressCommandOffset = 4; // -1 stay; 3 finished; 4 failed or broken; 5 link program ending
constexpr int kDlgProgressValueOffset = 8;   // IEEE double: elapsed seconds (task 99) or estimated seconds remaining
constexpr int kDlgDataOffset = 16;           // the dialog data area: result word and per-mode fields
constexpr int kDlgDataSize = kDlgRegionSize - kDlgDataOffset; // 2032 bytes

constexpr int kProgressStatusIdle = -1;
constexpr int kProgressStatusPosted = 100;
constexpr int kProgressStatusCancelled = 0;
constexpr int kProgressCommandStay = -1;
constexpr int kProgressCommandFinished = 3;
constexpr int kProgressCommandFailed = 4;
constexpr int kProgressCommandShutdown = 5;

// Reads and writes of the little-endian words and doubles of both regions.
inline int readRegionInt(const BYTE *p, int offset)
{
    return *reinterpret_cast<const volatile int *>(p + offset);
}
inline void writeRegionInt(BYTE *p, int offset, int value)
{
    *reinterpret_cast<volatile int *>(p + offset) = value;
}
inline double readRegionDouble(const BYTE *p, int offset)
{
    return *reinterpret_cast<const volatile double *>(p + offset);
}
inline void writeRegionDouble(BYTE *p, int offset, double value)
{
    *reinterpret_cast<volatile double *>(p + offset) = value;
}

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

// Closes a handle that may be null or INVALID_HANDLE_VALUE and resets it to null, keeping the
// thread's last-error value, so that a failure being reported keeps its code.
void closeHandleSafely(HANDLE *phHandle);

#endif
