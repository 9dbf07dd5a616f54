// bench/reader_bench.cpp -- the import's reader-and-link phase: an exchange file of 10 columns (8
// numeric, 2 of them dates, and 2 character) written with calyx.dll's write API, read back by
// readBlobToTesselDataList as a list and as a Dataset, onto a loopback link and onto a TCP link to
// a peer process that takes the answer in; prints values per second and the process's memory.
//
//   reader_bench                  runs each case in a child process of its own, so that every peak
//                                 is the case's own: 250,000, 500,000 and 1,000,000 rows, list and
//                                 Dataset, loopback; 1,000,000 rows over TCP
//   reader_bench ROWS SHAPE LINK  one case (SHAPE list or dataset, LINK loopback or tcp), its
//                                 figures on one line; over TCP the time includes the sending
//   reader_bench peer PORT        the TCP peer: reads expressions and drops them until the link ends
//
// The answer is held encoded until it is whole, so the memory that grows with the rows is that
// answer; the rest (the library's block, the column arrays) stays flat. "held" is the growth of
// committed memory across the call (over TCP the answer has been sent and freed by then), "peak"
// the most committed memory seen during the call, sampled every millisecond by a second thread
// (the system's own peak figure is not kept up to date under Wine), and "peak - held" what the
// pass needs besides the answer (over TCP: the answer as well, which it sends).
#include <windows.h>
#include <psapi.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "dialogs/dialogs.h"
#include "exchange/calyxLibrary.h"
#include "exchange/reader.h"
#include "core/LinkContext.h"
#include "channel/sharedMem.h"
#include "wstp.h"
#include "benchSupport.h"

namespace {

const int kNVars = 10;
struct BenchColumn {
    int isChar;
    int width;
    const char *name;
    const char *format;
};
// Names of a usual length: a million-row Dataset answer with them is some 300 MiB, more than one
// record could carry before records travelled in chunks.
const BenchColumn kColumns[kNVars] = {
    {0, 8, "unit_price", "BEST12."}, {0, 8, "quantity", nullptr},     {1, 8, "customer", nullptr},
    {0, 8, "order_date", "DATE9."},  {0, 8, "discount", nullptr},     {0, 8, "net_amount", "COMMA10.2"},
    {0, 8, "ship_time", "DATETIME20."}, {1, 8, "region", "$8."},      {0, 8, "weight_kg", nullptr},
    {0, 8, "score", nullptr}};
const char *const kTexts[] = {"", "a", "Smith", "Wu", "2024-06", "x", "Johnson", "Z"};
const int kNTexts = sizeof kTexts / sizeof kTexts[0];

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

const char kLinkKey[] = "5eed0f00ba5eba11c0ffee00d15ea5e0"; // a one-time key for the bench's own link

// The TCP peer: takes every expression in and drops it.
int runPeer(const char *pszPort)
{
    WSENV env = WSInitialize(nullptr);
    char a0[] = "-linkmode", a1[] = "connect", a2[] = "-linkname", a4[] = "-linkprotocol", a5[] = "TCPIP",
         a6[] = "-linkkey";
    std::string port = pszPort, key = kLinkKey;
    char *argv[] = {a0, a1, a2, &port[0], a4, a5, a6, &key[0]};
    int err = 0;
    WSLINK l = WSOpenArgcArgv(env, 8, argv, &err);
    if (l == nullptr || !WSConnect(l))
        return 5;
    while (WSTransferExpression(nullptr, l))
        WSNewPacket(l);
    WSClose(l);
    WSDeinitialize(env);
    return 0;
}

// Starts this program as the TCP peer of the listening link; its process handle.
HANDLE startPeer(WSLINK listener)
{
    char szSelf[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, szSelf, sizeof szSelf);
    char szCmd[2 * MAX_PATH];
    snprintf(szCmd, sizeof szCmd, "\"%s\" peer %s", szSelf, WSName(listener));
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, szCmd, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return nullptr;
    CloseHandle(pi.hThread);
    return pi.hProcess;
}

// One case in this process: 0 on success.
int runCase(long long nRows, bool bDataset, bool bTcp)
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
    WSLINK dst = nullptr;
    HANDLE hPeer = nullptr;
    if (bTcp) {
        char a0[] = "-linkmode", a1[] = "listen", a2[] = "-linkkey";
        std::string key = kLinkKey;
        char *argv[] = {a0, a1, a2, &key[0]};
        dst = WSOpenArgcArgv(stdenv, 4, argv, &err);
        hPeer = dst != nullptr ? startPeer(dst) : nullptr;
        if (hPeer == nullptr || !WSActivate(dst)) {
            fprintf(stderr, "reader_bench: no TCP peer\n");
            return 5;
        }
    } else {
        dst = WSLoopbackOpen(stdenv, &err);
    }
    stdlink = dst; // failure messages, if any, land here too
    tsl.m_bMMDataset = bDataset;
    tsl.m_bNumberRows = 0;

    // The progress window of the installation, started before the clock runs: the pass finds it
    // up and shows it again, as on a second import, and pays its checks and estimates but not the
    // window's start. (Were it not to start, its failure message would open the answer.)
    snprintf(tsl.m_szGUIExePath, sizeof tsl.m_szGUIExePath, "%s..\\install\\tesselGUI.exe", exeDir().c_str());
    if (!showProgressWin(301)) {
        fprintf(stderr, "reader_bench: no progress window\n");
        return 6;
    }
    for (int t = 0; t < 10000 && findProcessWindow(tsl.m_dwShowProgressProcessID) == nullptr; t += 50)
        Sleep(50);
    Sleep(1000); // a starting window keeps the system busy for a while; let it settle

    PROCESS_MEMORY_COUNTERS_EX before = processMemory();
    std::atomic<bool> bDone(false);
    std::atomic<size_t> peak(before.PagefileUsage);
    std::thread sampler([&] {
        while (!bDone) {
            size_t now = processMemory().PagefileUsage;
            if (now > peak)
                peak = now;
            Sleep(1);
        }
    });
    long long nobs = 0;
    int nvars = 0;
    double t0 = nowSeconds();
    unsigned ok = readBlobToTesselDataList(dst, 0, &nobs, &nvars);
    if (ok && bTcp)
        ok = WSEndPacket(dst) && WSFlush(dst); // the whole answer handed to the socket
    double t1 = nowSeconds();
    PROCESS_MEMORY_COUNTERS_EX after = processMemory();
    bDone = true;
    sampler.join();
    size_t nPeak = peak > after.PagefileUsage ? (size_t)peak : after.PagefileUsage;
    if (!ok || nobs != nRows) {
        fprintf(stderr, "reader_bench: the reader failed\n");
        return 4;
    }
    double dValues = (double)nRows * kNVars;
    SIZE_T held = after.PagefileUsage > before.PagefileUsage ? after.PagefileUsage - before.PagefileUsage : 0;
    printf("%9lld rows, %-7s %-8s %6.2f M values/s (%.3f s)   held %7.1f MiB   peak %7.1f MiB   peak - held %6.1f MiB\n",
           nRows, bDataset ? "Dataset" : "list", bTcp ? "TCP" : "loopback", dValues / (t1 - t0) / 1e6, t1 - t0, mib(held),
           mib(nPeak), mib(nPeak - held));
    printf("BENCH reader readBlobToTesselDataList, %lld rows, %s, %s %.2f Mval/s\n", nRows, bDataset ? "Dataset" : "list",
           bTcp ? "TCP" : "loopback", dValues / (t1 - t0) / 1e6);
    printf("BENCH memory reader_bench peak, %lld rows, %s, %s %.1f MiB\n", nRows, bDataset ? "Dataset" : "list",
           bTcp ? "TCP" : "loopback", mib(nPeak));
    if (tsl.m_hShowProgressProcess != nullptr) // told to close by the pass
        WaitForSingleObject(tsl.m_hShowProgressProcess, 10000);
    releaseProgressWin();
    stopDlgSharedMem();
    WSClose(dst);
    if (hPeer != nullptr) {
        WaitForSingleObject(hPeer, 60000);
        CloseHandle(hPeer);
    }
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
    if (argc >= 3 && strcmp(argv[1], "peer") == 0)
        return runPeer(argv[2]);
    if (argc >= 4)
        return runCase(atoll(argv[1]), strcmp(argv[2], "dataset") == 0, strcmp(argv[3], "tcp") == 0);
    printf("readBlobToTesselDataList, 10 columns (8 numeric, 2 dates, 2 character)\n");
    fflush(stdout);
    struct Run {
        long long nRows;
        const char *shape, *link;
    } runs[] = {{250000, "list", "loopback"},    {500000, "list", "loopback"},    {1000000, "list", "loopback"},
                {250000, "dataset", "loopback"}, {500000, "dataset", "loopback"}, {1000000, "dataset", "loopback"},
                {1000000, "list", "tcp"},        {1000000, "dataset", "tcp"}};
    int rc = 0;
    for (const Run &run : runs) {
        char szArgs[64];
        snprintf(szArgs, sizeof szArgs, "%lld %s %s", run.nRows, run.shape, run.link);
        long nExit = runSelfCase("reader_bench", szArgs);
        if (nExit < 0)
            return 1;
        if (nExit != 0)
            rc = 1;
    }
    return rc;
}
