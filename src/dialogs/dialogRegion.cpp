// dialogs/dialogRegion.cpp -- the dialog region shared with the dialog program: made once per
// process under a name of its own, passed on every dialog command line, closed at shut-down.
//
// Its name belongs to this process alone, so a region that already exists under a freshly made
// name belongs to someone else and a new name is made a second later. The region is built into
// locals and committed to tsl only when it is mapped.
#include "dialogs/dialogs.h"

#include "dialogs/dialogData.h"

#include <cstdio>
#include <cstring>

#include "core/LinkContext.h"
#include "messages/messages.h"
#include "protocol/taskRegion.h"
#include "win32/win32.h"

constexpr int kDlgNameAttempts = 3; // fresh names tried when a made name is already taken

int buildDlgFileMapName(char *pszName, size_t cbName, const SYSTEMTIME *pUtc)
{
    memset(pszName, 0, cbName);
    int n = snprintf(pszName, cbName, "%s%d%d%d%d%d%d", kDlgFileMapPrefix, pUtc->wYear, pUtc->wMonth,
                     pUtc->wDay, pUtc->wHour, pUtc->wMinute, pUtc->wSecond);
    return n > 0 && (size_t)n < cbName;
}

unsigned startDlgSharedMem(void)
{
    if (tsl.m_pDlgSharedMem != nullptr)
        return 0;

    char szName[sizeof tsl.m_szDlgFileMapName];
    HANDLE hFileMap = nullptr;
    BYTE *pView = nullptr;
    DWORD dwError = 0;

    // The name is made from the time to the second, so two link programs (or two times whose
    // undelimited digits read alike) can make the same one. A region that already exists under the
    // new name is someone else's: it is left alone and a new name is made once the second has passed.
    for (int nAttempt = 0; nAttempt < kDlgNameAttempts; nAttempt++) {
        if (nAttempt > 0)
            g_win32Syscalls.pfnSleep(1000);
        SYSTEMTIME st;
        g_sharedMemSyscalls.pfnGetSystemTime(&st);
        buildDlgFileMapName(szName, sizeof szName, &st);
        hFileMap = g_sharedMemSyscalls.pfnCreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                             kDlgRegionSize, szName);
        dwError = GetLastError();
        if (hFileMap == nullptr || dwError != ERROR_ALREADY_EXISTS)
            break;
        closeHandleSafely(&hFileMap);
    }
    if (hFileMap == nullptr) {
        alertErrorCode("CreateFileMapping (for dlg) failed. GetLastError=%d", (int)dwError);
        return 1;
    }

    pView = static_cast<BYTE *>(
        g_sharedMemSyscalls.pfnMapViewOfFile(hFileMap, FILE_MAP_ALL_ACCESS, 0, 0, kDlgRegionSize));
    dwError = GetLastError();
    if (pView == nullptr) {
        alertErrorCode("MapViewOfFile (for dlg) failed. GetLastError=%d", (int)dwError);
        closeHandleSafely(&hFileMap);
        tsl.m_pDlgSharedMem = nullptr;
        return 1;
    }

    memcpy(tsl.m_szDlgFileMapName, szName, sizeof tsl.m_szDlgFileMapName);
    tsl.m_hDlgFileMap = hFileMap;
    tsl.m_pDlgSharedMem = pView;
    tsl.m_pDlgData = pView + kDlgDataOffset;
    return 0;
}

void stopDlgSharedMem(void)
{
    if (tsl.m_pDlgSharedMem != nullptr) {
        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, kProgressCommandShutdown);
        UnmapViewOfFile(tsl.m_pDlgSharedMem);
        tsl.m_pDlgSharedMem = nullptr;
    }
    tsl.m_pDlgData = nullptr;
    closeHandleSafely(&tsl.m_hDlgFileMap);
}

void scrubDialogPasswordSlot(void)
{
    // From the first password slot to the end of the last one the Save As dialog (108) uses: the
    // read, write and alter slots of modes 104, 106, 108, 111, 112 and 113 all lie in this span.
    if (tsl.m_pDlgData != nullptr)
        SecureZeroMemory(tsl.m_pDlgData + kDlgPwdReadOffset, kDlgSaveAlterPwdLenOffset + 4 - kDlgPwdReadOffset);
}

int progressWinIsUp(void)
{
    if (tsl.m_dwShowProgressProcessID == 0)
        return 0;
    if (findProcessWindow(tsl.m_dwShowProgressProcessID) != nullptr)
        return 1;
    tsl.m_dwShowProgressProcessID = 0;
    return 0;
}

void forgetProgressWin(void)
{
    tsl.m_dwShowProgressProcessID = 0;
}

void setProgressCommand(int bProgress, int nCommand)
{
    if (bProgress && tsl.m_pDlgSharedMem != nullptr)
        writeRegionInt(tsl.m_pDlgSharedMem, kDlgProgressCommandOffset, nCommand);
}
