// bench/reader_bench.cpp -- the import's reader-and-link phase: an exchange file of 10 columns (8
// numeric, 2 of them dates, and 2 character) written with calyx.dll's write API, read back by
// readBlobToTesselDataList onto a loopback link as a list and as a Dataset; prints values per
// second and the process's memory.
//
//   reader_bench              runs each case in a child process of its own, so that every peak is
//                             the case's own: 250,000, 500,000 and 1,000,000 rows, list and Dataset
//   reader_bench ROWS SHAPE   one case (SHAPE list or dataset), its figures on one line
//
// The answer is held encoded until it is whole, so the memory that grows with the rows is that
// answer; the rest (the library's block, the column arrays) stays flat. "held" is the growth of
// private memory across the call, "peak" the process's peak private memory, "peak - held" what
// the pass needs besides the answer.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "import/calyxLibrary.h"
#include "import/reader.h"
#include "link/LinkContext.h"
#include "wstp.h"

namespace {

const int kNVars = 10;
struct BenchColumn {
    int isChar;
    int width;
    const char *name;
    const char *format;
};
// Short names keep the largest Dataset answer of a million rows within the link's record limit.
const BenchColumn kColumns[kNVars] = {
    {0, 8, "n1", "BEST12."}, {0, 8, "n2", nullptr}, {1, 8, "c1", nullptr}, {0, 8, "d1", "DATE9."},
    {0, 8, "n3", nullptr},   {0, 8, "n4", "COMMA10.2"}, {0, 8, "t1", "DATETIME20."}, {1, 8, "c2", "$8."},
    {0, 8, "n5", nullptr},   {0, 8, "n6", nullptr}};
const char *const kTexts[] = {"", "a", "Smith", "Wu", "2024-06", "x", "Johnson", "Z"};
const int kNTexts = sizeof kTexts / sizeof kTexts[0];

double nowSeconds()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)freq.QuadPart;
}

PROCESS_MEMORY_COUNTERS_EX memory()
{
    PROCESS_MEMORY_COUNTERS_EX m = {};
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&m), sizeof m);
    return m;
}

double mib(SIZE_T n) { return (double)n / (1024.0 * 1024.0); }

std::string exeDir()
{
    char sz[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, sz, sizeof sz);
    std::string s(sz);
    return s.substr(0, s.find_last_of('\\') + 1);
}

bool writeFile(long long nRows)
{
    bool ok = tsl.m_setnvarsinblob(kNVars) == 0;
    for (int k = 1; k <= kNVars; ++k) {
        const BenchColumn &c = kColumns[k - 1];
        ok = ok && tsl.m_setvnameinblob(k, c.isChar, c.width, c.name, nullptr, c.format, nullptr) == 0;
    }
    ok = ok && tsl.m_setlibdotmemberinblob("WORK.BENCH") == 0 && tsl.m_setnobsinblob(nRows) == 0;
    tsl.m_setreadwritemode(4);
    ok = ok && tsl.m_setwriteblobphase(0) == 0;
    for (long long r = 0; ok && r < nRows; ++r) {
        for (int k = 1; ok && k <= kNVars; ++k) {
            const BenchColumn &c = kColumns[k - 1];
            if (c.isChar)
                ok = tsl.m_setvvalsinblob(k, kTexts[(r + k) % kNTexts]) == 0;
            else if (r % 97 == k)
                ok = tsl.m_setvvaln2missinblob(k) == 0;
            else
                ok = tsl.m_setvvalninblob(k, (double)(r % 20000) * 0.5 + k, nullptr) == 0;
        }
        ok = ok && tsl.m_setwriteblobphase(1) == 0;
    }
    return tsl.m_setwriteblobphase(2) == 0 && ok;
}

// One case in this process: 0 on success.
int runCase(long long nRows, bool bDataset)
{
    snprintf(tsl.m_szCalyxDLLPath, sizeof tsl.m_szCalyxDLLPath, "%scalyx.dll", exeDir().c_str());
    if (!InitInstance())
        return 2;
    char szTemp[MAX_PATH + 1];
    GetTempPathA(sizeof szTemp, szTemp);
    char szBlob[MAX_PATH + 64];
    snprintf(szBlob, sizeof szBlob, "%sreader_bench_%lu.blob", szTemp, (unsigned long)GetCurrentProcessId());
    tsl.m_setpathtoblob(szBlob);
    if (!writeFile(nRows)) {
        fprintf(stderr, "reader_bench: writing the exchange file failed\n");
        return 3;
    }

    stdenv = WSInitialize(nullptr);
    int err = 0;
    WSLINK dst = WSLoopbackOpen(stdenv, &err);
    stdlink = dst; // failure messages, if any, land here too
    tsl.m_bMMDataset = bDataset;
    tsl.m_bNumberRows = 0;

    PROCESS_MEMORY_COUNTERS_EX before = memory();
    long long nobs = 0;
    int nvars = 0;
    double t0 = nowSeconds();
    unsigned ok = readBlobToTesselDataList(dst, 0, &nobs, &nvars);
    double t1 = nowSeconds();
    PROCESS_MEMORY_COUNTERS_EX after = memory();
    if (!ok || nobs != nRows) {
        fprintf(stderr, "reader_bench: the reader failed\n");
        return 4;
    }
    double dValues = (double)nRows * kNVars;
    SIZE_T held = after.PagefileUsage > before.PagefileUsage ? after.PagefileUsage - before.PagefileUsage : 0;
    printf("%9lld rows, %-7s %6.2f M values/s (%.3f s)   held %7.1f MiB   peak %7.1f MiB   peak - held %6.1f MiB\n",
           nRows, bDataset ? "Dataset" : "list", dValues / (t1 - t0) / 1e6, t1 - t0, mib(held),
           mib(after.PeakPagefileUsage), mib(after.PeakPagefileUsage - held));
    WSClose(dst);
    WSDeinitialize(stdenv);
    stdenv = nullptr;
    stdlink = nullptr;
    releaseCalyxLibrary();
    DeleteFileA(szBlob);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3)
        return runCase(atoll(argv[1]), strcmp(argv[2], "dataset") == 0);
    char szSelf[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, szSelf, sizeof szSelf);
    printf("readBlobToTesselDataList onto a loopback link, 10 columns (8 numeric, 2 dates, 2 character)\n");
    fflush(stdout);
    int rc = 0;
    for (const char *shape : {"list", "dataset"}) {
        for (long long nRows : {250000LL, 500000LL, 1000000LL}) {
            char szCmd[2 * MAX_PATH];
            snprintf(szCmd, sizeof szCmd, "\"%s\" %lld %s", szSelf, nRows, shape);
            STARTUPINFOA si = {};
            si.cb = sizeof si;
            PROCESS_INFORMATION pi = {};
            if (!CreateProcessA(nullptr, szCmd, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
                fprintf(stderr, "reader_bench: cannot start a case\n");
                return 1;
            }
            WaitForSingleObject(pi.hProcess, INFINITE);
            DWORD dwExit = 1;
            GetExitCodeProcess(pi.hProcess, &dwExit);
            CloseHandle(pi.hProcess);
            CloseHandle(pi.hThread);
            if (dwExit != 0)
                rc = 1;
        }
    }
    return rc;
}
