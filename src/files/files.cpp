// files/files.cpp -- the program files SAS runs, the format-width file, the print-to log and
// listing, and the existence test with its in-place normalisation.
#include "files/files.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/LinkContext.h"
#include "win32/win32.h"
#include "messages/messages.h"
#include "wstp.h"

constexpr int kLogOpenAttempts = 4;   // a file held open by SAS is tried this often, a second apart
constexpr DWORD kLogRetryMs = 1000;
constexpr int kMinContentsAlloc = 32; // the smallest buffer a read makes

constexpr int kDeleteAttempts = 20;   // a print-to file held open elsewhere is tried this often,
constexpr DWORD kDeleteRetryMs = 50;  // this far apart: about a second in all

const FileSyscalls g_fileSyscallsReal = {CreateFileA, WriteFile, GetFileSizeEx, DeleteFileA};
FileSyscalls g_fileSyscalls = g_fileSyscallsReal;

static void normalisePath(char *pszPath)
{
    size_t n = strlen(pszPath);
    size_t i = 1;
    while (i < n) {
        if (pszPath[i] == '\\' && pszPath[i - 1] == '\\') {
            memmove(pszPath + i, pszPath + i + 1, n - i); // moves the terminator too
            n--;
        }
        i++; // the scan goes on at the next position, so a run of three keeps two
    }
    // Departs from the documented normalisation, which cuts every trailing backslash: a drive root
    // keeps its own, since "C:" names the drive's current folder, not its root (and under _stat64
    // no folder at all), so that a library can be assigned to the root of a drive.
    int bDriveRoot = n == 3 && pszPath[1] == ':' && pszPath[2] == '\\';
    if (n > 0 && pszPath[n - 1] == '\\' && !bDriveRoot)
        pszPath[--n] = '\0';
}

int fileExists(char *pszPath)
{
    if (pszPath == nullptr || pszPath[0] == '\0')
        return 0;
    normalisePath(pszPath);
    struct _stat64 st;
    return _stat64(pszPath, &st) == 0;
}

int quoteSASLiteral(const char *pszText, char *pszOut, size_t cbOut)
{
    if (cbOut == 0)
        return 0;
    size_t n = 0;
    int bFits = cbOut >= 3; // the two quotes and the terminator
    if (bFits)
        pszOut[n++] = '\'';
    for (const char *p = pszText; bFits && *p != '\0'; p++) {
        size_t nNeed = *p == '\'' ? 2 : 1;
        if (n + nNeed + 2 > cbOut) { // room for this character, the closing quote and the terminator
            bFits = 0;
            break;
        }
        pszOut[n++] = *p;
        if (*p == '\'')
            pszOut[n++] = '\'';
    }
    if (!bFits) {
        pszOut[0] = '\0';
        return 0;
    }
    pszOut[n++] = '\'';
    pszOut[n] = '\0';
    return 1;
}

int buildProgramFileName(char *pszPath, const char *pszPrefix)
{
    SYSTEMTIME st;
    g_win32Syscalls.pfnGetSystemTime(&st);
    pszPath[0] = '\0';
    int n = snprintf(pszPath, kPathBufferSize - 1, "%s%s%d%d%d%d%d%d_%lu.sas", tsl.m_szTempDir, pszPrefix,
                     st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                     (unsigned long)GetCurrentProcessId());
    if (n < 0 || n >= kPathBufferSize - 1) {
        pszPath[0] = '\0';
        return 0;
    }
    return 1;
}

// buildProgramFileName for a program file; a name that does not fit opens the answer as a file that
// cannot be created, with the error CreateFileA gives for a name too long.
static int buildProgramFileNameOrAnswer(char *pszPath, const char *pszPrefix)
{
    if (buildProgramFileName(pszPath, pszPrefix))
        return 1;
    abandonIncoming();
    putMessageStrInt(eFunctionID_default, eMessageCode_unableToOpenFile, "SAS program file",
                     (int)ERROR_FILENAME_EXCED_RANGE);
    return 0;
}

// Creates a file for writing into m_hFile. On failure opens the answer with unableToOpenFile.
static int createFileForWrite(const char *pszPath, const char *pszShortName)
{
    tsl.m_hFile = g_fileSyscalls.pfnCreateFileA(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD dwError = GetLastError();
    if (tsl.m_hFile == INVALID_HANDLE_VALUE) {
        tsl.m_hFile = nullptr;
        abandonIncoming();
        putMessageStrInt(eFunctionID_default, eMessageCode_unableToOpenFile, pszShortName, (int)dwError);
        return 0;
    }
    return 1;
}

// One WriteFile into m_hFile. A failed or short write opens the answer with unableToWriteToFile
// and closes the file.
static int writeAll(const void *pData, DWORD cbData, const char *pszShortName, const char *pszShortWriteName)
{
    DWORD cbWritten = 0;
    if (!g_fileSyscalls.pfnWriteFile(tsl.m_hFile, pData, cbData, &cbWritten, nullptr)) {
        DWORD dwError = GetLastError();
        abandonIncoming();
        putMessageStrInt(eFunctionID_default, eMessageCode_unableToWriteToFile, pszShortName, (int)dwError);
        closeHandleSafely(&tsl.m_hFile);
        return 0;
    }
    if (cbWritten != cbData) {
        DWORD dwError = GetLastError();
        abandonIncoming();
        putMessageStrInt(eFunctionID_default, eMessageCode_unableToWriteToFile, pszShortWriteName, (int)dwError);
        closeHandleSafely(&tsl.m_hFile);
        return 0;
    }
    return 1;
}

int saveSASProgramToTempFile(int nFunctionId, const char *pszText)
{
    char *pszPath;
    if (nFunctionId == eFunctionID_startSAS) {
        if (fileExists(tsl.m_szStartupProgramPath))
            return 1;
        if (!buildProgramFileNameOrAnswer(tsl.m_szStartupProgramPath, "tslspg"))
            return 0;
        pszPath = tsl.m_szStartupProgramPath;
    } else {
        if (fileExists(tsl.m_szTempProgramPath)) {
            if (!DeleteFileA(tsl.m_szTempProgramPath)) {
                alertError("Unable to delete current temp file for user code.");
                return 0;
            }
        } else {
            tsl.m_szTempProgramPath[0] = '\0';
            if (!buildProgramFileNameOrAnswer(tsl.m_szTempProgramPath, "tslupg"))
                return 0;
        }
        pszPath = tsl.m_szTempProgramPath;
    }
    if (!createFileForWrite(pszPath, "SAS program file"))
        return 0;
    if (!writeAll(pszText, (DWORD)strlen(pszText), "SAS program file",
                  "SAS program file (dwBytesWritten != dwBytesToWrite).")) {
        // A cut program must not stay: the start-up program would be kept as it is by every later
        // start. The file goes, and so does its name, so that the next call builds the name and
        // writes the whole program even if the delete failed. The answer is already open.
        DeleteFileA(pszPath);
        pszPath[0] = '\0';
        return 0;
    }
    closeHandleSafely(&tsl.m_hFile);
    return 1;
}

int wipeTempProgramFile(void)
{
    if (tsl.m_szTempProgramPath[0] == '\0' || !fileExists(tsl.m_szTempProgramPath))
        return 1;
    HANDLE hFile = g_fileSyscalls.pfnCreateFileA(tsl.m_szTempProgramPath, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    int bOverwritten = 0;
    if (hFile != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size = {};
        bOverwritten = g_fileSyscalls.pfnGetFileSizeEx(hFile, &size) ? 1 : 0;
        static const char kZeros[4096] = {};
        LONGLONG nLeft = size.QuadPart;
        while (bOverwritten && nLeft > 0) {
            DWORD cbChunk = nLeft < (LONGLONG)sizeof kZeros ? (DWORD)nLeft : (DWORD)sizeof kZeros;
            DWORD cbWritten = 0;
            if (!g_fileSyscalls.pfnWriteFile(hFile, kZeros, cbChunk, &cbWritten, nullptr) || cbWritten != cbChunk)
                bOverwritten = 0;
            nLeft -= cbChunk;
        }
        // The zeros must reach the disk before the name goes, or the delete may drop them unwritten.
        if (bOverwritten && !FlushFileBuffers(hFile))
            bOverwritten = 0;
        CloseHandle(hFile);
    }
    // Deleted even when the overwrite failed: a file gone is still better than one left behind.
    int bDeleted = g_fileSyscalls.pfnDeleteFileA(tsl.m_szTempProgramPath) ? 1 : 0;
    if (!bOverwritten || !bDeleted)
        alertDebug("wipeTempProgramFile: the temporary program file could not be overwritten and deleted");
    return bOverwritten && bDeleted;
}

int writeFormatWidthFile(void)
{
    if (tsl.m_nFormatWidths < 1)
        return 1;
    static const char kName[] = "tessel.fmtwidth";
    static const char kShort[] = "tessel.fmtwidth (dwBytesWritten != dwBytesToWrite).";
    if (!createFileForWrite(tsl.m_szFormatWidthPath, kName))
        return 0;
    int nCount = tsl.m_nFormatWidths;
    if (!writeAll(&nCount, 4, kName, kShort))
        return 0;
    for (int i = 0; i < tsl.m_nFormatWidths; i++) {
        const char *pszName = tsl.m_varNameWithFormat[i];
        int nLen = (int)strlen(pszName);
        int nWidth = tsl.m_formatWidthForVarName[i];
        if (!writeAll(&nLen, 4, kName, kShort) || !writeAll(pszName, (DWORD)nLen, kName, kShort)
            || !writeAll(&nWidth, 4, kName, kShort))
            return 0;
    }
    closeHandleSafely(&tsl.m_hFile);
    return 1;
}

// Deletes a print-to file, which another process may hold open for a moment: a link program that
// shares the SAS session reads its own run's log and listing from the same paths, and SAS closes
// them as it replies. Departs from the documented single attempt, whose failure is an alert: a
// sharing violation is tried again, and a file that has gone meanwhile (the other program deleted
// it) counts as deleted, so that one program's alert is never caused by the other's run. 1 when
// the file is gone.
static int deletePrinttoFile(const char *pszPath)
{
    for (int nAttempt = 1;; nAttempt++) {
        if (g_fileSyscalls.pfnDeleteFileA(pszPath))
            return 1;
        DWORD dwError = GetLastError();
        if (dwError == ERROR_FILE_NOT_FOUND)
            return 1;
        if (dwError != ERROR_SHARING_VIOLATION || nAttempt == kDeleteAttempts)
            return 0;
        g_win32Syscalls.pfnSleep(kDeleteRetryMs);
    }
}

void deletePrinttoFiles(int bQuiet)
{
    struct Target {
        char *pszPath;
        const char *pszAlert;
    };
    Target targets[2] = {{tsl.m_szPrinttoLogPath, "Unable to delete Printto Log file."},
                         {tsl.m_szPrinttoLstPath, "Unable to delete Printto Lst file."}};
    for (Target &t : targets) {
        if (t.pszPath[0] == '\0')
            continue;
        if (fileExists(t.pszPath) && !deletePrinttoFile(t.pszPath) && !bQuiet)
            alertError(t.pszAlert);
    }
}

// Reads a whole file into one reused heap buffer; pszWord names it in the messages.
static int readWholeFile(const char *pszPath, char **ppBuffer, int *pnAlloc, const char *pszWord)
{
    HANDLE hFile = INVALID_HANDLE_VALUE;
    DWORD dwError = 0;
    // SAS may still hold the file open for a moment after its reply: a sharing violation is tried
    // again, a second apart, four attempts in all.
    for (int nAttempt = 1;; nAttempt++) {
        hFile = g_fileSyscalls.pfnCreateFileA(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
        dwError = GetLastError();
        if (hFile != INVALID_HANDLE_VALUE)
            break;
        if (dwError != ERROR_SHARING_VIOLATION || nAttempt == kLogOpenAttempts) {
            abandonIncoming();
            putMessageStrInt(eFunctionID_default, eMessageCode_unableToOpenFile, pszWord, (int)dwError);
            return 0;
        }
        g_win32Syscalls.pfnSleep(kLogRetryMs);
    }
    char szWord[64];
    LARGE_INTEGER liSize;
    if (!g_fileSyscalls.pfnGetFileSizeEx(hFile, &liSize)) {
        dwError = GetLastError();
        abandonIncoming();
        putMessageStrInt(eFunctionID_default, eMessageCode_unableToGetFileSize, pszWord, (int)dwError);
        closeHandleSafely(&hFile);
        return 0;
    }
    // The size is known; what the buffer cannot take (its length is an int, the terminator
    // included) is refused as memory the program cannot have, the message an allocation that fails
    // gives, not as a size that could not be got. The whole 64-bit size counts: a file of 4 GiB and
    // a few bytes is not a file of a few bytes.
    long long nNeed = liSize.QuadPart + 1;
    if (nNeed > 0x7fffffffLL) {
        abandonIncoming();
        putMessage(eFunctionID_default, eMessageCode_outOfMem, nullptr, nullptr, nullptr);
        closeHandleSafely(&hFile);
        return 0;
    }
    if (nNeed < kMinContentsAlloc)
        nNeed = kMinContentsAlloc;
    DWORD dwSize = (DWORD)liSize.QuadPart; // below 0x7fffffff here
    if (*ppBuffer == nullptr || *pnAlloc < nNeed) {
        free(*ppBuffer);
        *ppBuffer = static_cast<char *>(malloc((size_t)nNeed));
        *pnAlloc = *ppBuffer != nullptr ? (int)nNeed : 0;
        if (*ppBuffer == nullptr) {
            abandonIncoming();
            putMessage(eFunctionID_default, eMessageCode_outOfMem, nullptr, nullptr, nullptr);
            closeHandleSafely(&hFile);
            return 0;
        }
    }
    if (dwSize == 0) {
        (*ppBuffer)[0] = '\0';
        closeHandleSafely(&hFile);
        return 1;
    }
    DWORD cbRead = 0;
    if (!ReadFile(hFile, *ppBuffer, dwSize, &cbRead, nullptr)) {
        dwError = GetLastError();
        abandonIncoming();
        putMessageStrInt(eFunctionID_default, eMessageCode_unableToReadFile, pszWord, (int)dwError);
        closeHandleSafely(&hFile);
        (*ppBuffer)[0] = '\0';
        return 0;
    }
    if (cbRead != dwSize) {
        snprintf(szWord, sizeof szWord, "%s (dwBytesThatWereRead != dwBytesToRead)", pszWord);
        abandonIncoming();
        putMessageStrInt(eFunctionID_default, eMessageCode_unableToReadFile, szWord, (int)GetLastError());
        closeHandleSafely(&hFile);
        (*ppBuffer)[0] = '\0';
        return 0;
    }
    (*ppBuffer)[cbRead] = '\0';
    closeHandleSafely(&hFile);
    return 1;
}

int readLogFile(const char *pszPath)
{
    return readWholeFile(pszPath, &tsl.m_logContents, &tsl.m_nLogContentsAlloc, "log");
}

int readLstFile(const char *pszPath)
{
    return readWholeFile(pszPath, &tsl.m_lstContents, &tsl.m_nLstContentsAlloc, "lst");
}

void deleteOwnWorkingFiles(void)
{
    char *own[] = {tsl.m_szTempProgramPath, tsl.m_szStartupProgramPath, tsl.m_szBlobPath, tsl.m_szFormatWidthPath};
    for (char *pszPath : own)
        if (pszPath[0] != '\0' && fileExists(pszPath))
            DeleteFileA(pszPath);
}

void releaseResultBuffers(void)
{
    free(tsl.m_logContents);
    tsl.m_logContents = nullptr;
    tsl.m_nLogContentsAlloc = 0;
    free(tsl.m_lstContents);
    tsl.m_lstContents = nullptr;
    tsl.m_nLstContentsAlloc = 0;
}
