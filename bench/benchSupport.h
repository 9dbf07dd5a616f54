// bench/benchSupport.h -- what every benchmark program measures with: the clock, the process's
// committed memory, MiB, and the folder of the running program.
#ifndef TESSEL_BENCH_SUPPORT_H
#define TESSEL_BENCH_SUPPORT_H

#include <windows.h>

#include <psapi.h>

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

// The running program's folder, ending with a backslash.
inline std::string exeDir()
{
    char sz[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, sz, sizeof sz);
    std::string s(sz);
    return s.substr(0, s.find_last_of('\\') + 1);
}

#endif
