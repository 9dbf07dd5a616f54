// bench/benchSupport.h -- what every benchmark program measures with: the clock, the process's
// committed memory, MiB, and the folder of the running program.
#ifndef TESSEL_BENCH_SUPPORT_H
#define TESSEL_BENCH_SUPPORT_H

#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

// Seconds on the performance counter.
inline double nowSeconds()
{
    static LARGE_INTEGER freq;
    if (!freq.QuadPart)
        QueryPerformanceFrequency(&freq);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return (double)t.QuadPart / (double)freq.QuadPart;
}

// The process's memory counters now (PagefileUsage: committed bytes; Peak...: the highest so far).
inline PROCESS_MEMORY_COUNTERS_EX processMemory()
{
    PROCESS_MEMORY_COUNTERS_EX m = {};
    m.cb = sizeof m;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&m), sizeof m);
    return m;
}

inline size_t committed() { return processMemory().PagefileUsage; }

inline double mib(double n) { return n / (1024.0 * 1024.0); }

// Runs this program again with pszArgs and waits for it: each case of a benchmark in a process of
// its own, so that its peak memory is its own. The case's exit code; -1 when it could not be
// started (said on stderr under pszBench).
inline long runSelfCase(const char *pszBench, const char *pszArgs)
{
    char szSelf[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, szSelf, sizeof szSelf);
    std::string cmd = std::string("\"") + szSelf + "\" " + pszArgs;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        fprintf(stderr, "%s: cannot start a case (error %lu)\n", pszBench, (unsigned long)GetLastError());
        return -1;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD dwExit = 1;
    GetExitCodeProcess(pi.hProcess, &dwExit);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return (long)dwExit;
}

// The running program's folder, ending with a backslash.
inline std::string exeDir()
{
    char sz[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, sz, sizeof sz);
    std::string s(sz);
    return s.substr(0, s.find_last_of('\\') + 1);
}

#endif
