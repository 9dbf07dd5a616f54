// bench/writer_bench.cpp -- the export's writer-and-link phase: a list of observations of 10
// columns (8 numeric, 2 of them dates and 1 a datetime, and 2 character) put on a loopback link as
// the kernel sends it, and written by writeTesselDataListToBlob through calyx.dll into an exchange
// file; prints values per second and the process's memory.
//
//   writer_bench                 runs each case in a child process of its own, so that every peak
//                                is the case's own: 250,000 and 1,000,000 observations with the
//                                dates as numbers (absolute times), 1,000,000 with them as
//                                DateObjects
//   writer_bench ROWS SHAPE      one case (SHAPE numbers or dateobjects), its figures on one line
//
// The clock runs from the writer's first read to its return: the link's decoding of the list it
// holds (done at the first get), the reading of every value and the library's writing, with the
// progress window up. "decode" is the part of that time the link spends decoding at the first
// get, timed once more in a separate pass over a copy. "held" is the committed memory the list
// takes on the link before the call, "peak" the most committed memory seen during the call,
// sampled every millisecond by a second thread, over the memory before the list was put.
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/LinkContext.h"
#include "dialogs/dialogs.h"
#include "exchange/calyxLibrary.h"
#include "export/export.h"
#include "options/columns.h"
#include "wstp.h"
#include "benchSupport.h"

namespace {

const int kNVars = 10;
struct BenchColumn {
    int isChar;
    int nClass;
    const char *name;
};
const BenchColumn kColumns[kNVars] = {
    {0, eSASFormatClass_other, "unit_price"}, {0, eSASFormatClass_other, "quantity"},
    {1, eSASFormatClass_other, "customer"},   {0, eSASFormatClass_date, "order_date"},
    {0, eSASFormatClass_other, "discount"},   {0, eSASFormatClass_other, "net_amount"},
    {0, eSASFormatClass_datetime, "ship_time"}, {1, eSASFormatClass_other, "region"},
    {0, eSASFormatClass_date, "due_date"},    {0, eSASFormatClass_other, "score"}};
const char *const kTexts[] = {"", "a", "Smith", "Wu", "2024-06", "x", "Johnson", "Z"};
const int kNTexts = sizeof kTexts / sizeof kTexts[0];

// The columns, declared as the metadata parse declares them.
bool declareColumns()
{
    if (!allocColumnArrays(kNVars))
        return false;
    tsl.m_nVarDescriptors = kNVars;
    bool ok = tsl.m_setnvarsinblob(kNVars) == 0;
    for (int k = 1; k <= kNVars; ++k) {
        const BenchColumn &c = kColumns[k - 1];
        tsl.m_colType[k - 1] = c.isChar;
        tsl.m_colFmtClass[k - 1] = c.nClass;
        ok = ok && tsl.m_setvnameinblob(k, c.isChar, c.isChar ? 8 : 8, c.name, nullptr, nullptr, nullptr) == 0;
    }
    return ok && tsl.m_setlibdotmemberinblob("WORK.BENCH") == 0;
}

// One date value: an absolute time, or a DateObject with the day (date columns) or the instant.
bool putDate(WSLINK l, long long r, int nClass, bool bDateObjects)
{
    long long day = 21915 + r % 3000; // days since 1960, from 2020 on
    if (!bDateObjects)
        return WSPutDouble(l, 1893369600.0 + day * 86400.0 + (nClass == eSASFormatClass_datetime ? r % 86400 : 0));
    // The civil date of day (since 1 January 1960): whole years, then months.
    long long y = 1960, d = day;
    for (;;) {
        int n = (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
        if (d < n)
            break;
        d -= n;
        ++y;
    }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int m = 0;
    for (;; ++m) {
        int n = kDays[m] + (m == 1 && (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 1 : 0);
        if (d < n)
            break;
        d -= n;
    }
    bool bInstant = nClass == eSASFormatClass_datetime;
    bool ok = WSPutFunction(l, "DateObject", 4) && WSPutFunction(l, "List", bInstant ? 6 : 3) &&
              WSPutInteger(l, (int)y) && WSPutInteger(l, m + 1) && WSPutInteger(l, (int)d + 1);
    if (bInstant)
        ok = ok && WSPutInteger(l, (int)(r % 24)) && WSPutInteger(l, (int)(r % 60)) && WSPutDouble(l, (double)(r % 60));
    return ok && WSPutString(l, bInstant ? "Instant" : "Day") && WSPutString(l, "Gregorian") && WSPutDouble(l, 0.0);
}

// The call's argument list holding the observations, as the export finds it: List[{obs...}].
bool putObservations(WSLINK l, long long nRows, bool bDateObjects)
{
    bool ok = WSPutFunction(l, "List", 1) && WSPutFunction(l, "List", (int)nRows);
    for (long long r = 0; ok && r < nRows; ++r) {
        ok = WSPutFunction(l, "List", kNVars);
        for (int k = 1; ok && k <= kNVars; ++k) {
            const BenchColumn &c = kColumns[k - 1];
            if (c.isChar)
                ok = WSPutString(l, kTexts[(r + k) % kNTexts]);
            else if (r % 97 == k)
                ok = WSPutFunction(l, "Missing", 0);
            else if (c.nClass != eSASFormatClass_other)
                ok = putDate(l, r, c.nClass, bDateObjects);
            else
                ok = WSPutDouble(l, (double)(r % 20000) * 0.5 + k);
        }
    }
    return ok && WSEndPacket(l);
}

// One case in this process: 0 on success.
int runCase(long long nRows, bool bDateObjects)
{
    snprintf(tsl.m_szCalyxDLLPath, sizeof tsl.m_szCalyxDLLPath, "%scalyx.dll", exeDir().c_str());
    if (!InitInstance())
        return 2;
    char szTemp[MAX_PATH + 1];
    GetTempPathA(sizeof szTemp, szTemp);
    char szBlob[MAX_PATH + 64];
    snprintf(szBlob, sizeof szBlob, "%swriter_bench_%lu.blob", szTemp, (unsigned long)GetCurrentProcessId());
    tsl.m_setpathtoblob(szBlob);
    if (!declareColumns()) {
        fprintf(stderr, "writer_bench: declaring the columns failed\n");
        return 3;
    }
    stdenv = WSInitialize(nullptr);
    int err = 0;

    // The link's decoding alone, on a copy of the list: the time of the first get.
    WSLINK probe = WSLoopbackOpen(stdenv, &err);
    if (probe == nullptr || !putObservations(probe, nRows, bDateObjects)) {
        fprintf(stderr, "writer_bench: putting the list failed\n");
        return 5;
    }
    int n = 0;
    double d0 = nowSeconds();
    WSTestHead(probe, "List", &n);
    double dDecode = nowSeconds() - d0;
    WSClose(probe);

    size_t nBase = committed();
    WSLINK l = WSLoopbackOpen(stdenv, &err);
    if (l == nullptr || !putObservations(l, nRows, bDateObjects)) {
        fprintf(stderr, "writer_bench: putting the list failed\n");
        return 5;
    }
    stdlink = l;
    size_t nHeld = committed() - nBase;

    // The progress window of the installation, started before the clock runs: the pass finds it
    // up and shows it again, and pays its checks and estimates but not the window's start.
    snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%s..\\install\\tesselGUI.exe", exeDir().c_str());
    if (!showProgressWin(401)) {
        fprintf(stderr, "writer_bench: no progress window\n");
        return 6;
    }
    for (int t = 0; t < 10000 && findProcessWindow(tsl.m_dwShowProgressProcessID) == nullptr; t += 50)
        Sleep(50);
    Sleep(1000); // a starting window keeps the system busy for a while; let it settle

    std::atomic<bool> bDone(false);
    std::atomic<size_t> peak(committed());
    std::thread sampler([&] {
        while (!bDone) {
            size_t now = committed();
            if (now > peak)
                peak = now;
            Sleep(1);
        }
    });
    int nObs = 0;
    double t0 = nowSeconds();
    bool ok = WSTestHead(l, "List", &n) && writeTesselDataListToBlob(&nObs) == 1;
    double t1 = nowSeconds();
    bDone = true;
    sampler.join();
    if (!ok || nObs != nRows) {
        fprintf(stderr, "writer_bench: the writer failed\n");
        return 4;
    }
    WIN32_FILE_ATTRIBUTE_DATA fa = {};
    GetFileAttributesExA(szBlob, GetFileExInfoStandard, &fa);
    double dValues = (double)nRows * kNVars;
    printf("%9lld obs, dates as %-11s %6.2f M values/s (%.3f s; decode %.3f s, the rest %6.2f M values/s)   "
           "held %6.1f MiB   peak %6.1f MiB   file %6.1f MiB\n",
           nRows, bDateObjects ? "DateObjects" : "numbers", dValues / (t1 - t0) / 1e6, t1 - t0, dDecode,
           dValues / (t1 - t0 - dDecode) / 1e6, mib(nHeld), mib(peak - nBase),
           mib(((size_t)fa.nFileSizeHigh << 32) | fa.nFileSizeLow));
    printf("BENCH export writer and link, %lld obs, dates as %s %.2f Mval/s\n", nRows,
           bDateObjects ? "DateObjects" : "numbers", dValues / (t1 - t0) / 1e6);
    printf("BENCH export writer and link after the decoding, %lld obs, dates as %s %.2f Mval/s\n", nRows,
           bDateObjects ? "DateObjects" : "numbers", dValues / (t1 - t0 - dDecode) / 1e6);
    printf("BENCH memory writer_bench peak, %lld obs, dates as %s %.1f MiB\n", nRows,
           bDateObjects ? "DateObjects" : "numbers", mib(peak - nBase));
    if (tsl.m_hShowProgressProcess != nullptr) // told to close by the pass
        WaitForSingleObject(tsl.m_hShowProgressProcess, 10000);
    releaseProgressWin();
    stopDlgSharedMem();
    WSClose(l);
    WSDeinitialize(stdenv);
    stdenv = nullptr;
    stdlink = nullptr;
    freeColumnArrays();
    releaseCalyxLibrary();
    DeleteFileA(szBlob);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3)
        return runCase(atoll(argv[1]), strcmp(argv[2], "dateobjects") == 0);
    printf("writeTesselDataListToBlob, 10 columns (8 numeric, 3 of them dates or datetimes, 2 character)\n");
    fflush(stdout);
    struct Run {
        long long nRows;
        const char *shape;
    } runs[] = {{250000, "numbers"}, {1000000, "numbers"}, {1000000, "dateobjects"}};
    int rc = 0;
    for (const Run &run : runs) {
        char szArgs[64];
        snprintf(szArgs, sizeof szArgs, "%lld %s", run.nRows, run.shape);
        long nExit = runSelfCase("writer_bench", szArgs);
        if (nExit < 0)
            return 1;
        if (nExit != 0)
            rc = 1;
    }
    return rc;
}
