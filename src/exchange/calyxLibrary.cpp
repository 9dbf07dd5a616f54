// exchange/calyxLibrary.cpp -- loads calyx.dll and resolves its entry points into the link context.
//
// The entry points are resolved into locals first and committed to tsl only when every one of
// them was found, so that a half-resolved library is never visible to the readers and writers.
#include "exchange/calyxLibrary.h"

#include <cstdio>

#include "core/LinkContext.h"
#include "messages/messages.h"

// One entry point: its exported name and the routine that stores an address (or null) into its
// field with the field's own PFN_ type.
struct CalyxEntryPoint {
    const char *pszName;
    void (*pfnStore)(FARPROC p);
};

// One row per name of CALYX_ENTRY_POINTS (calyx/calyx.h), in its order, which is the resolution
// order. GetProcAddress answers a generic function pointer; the cast passes through void (*)(void),
// the type that stands for "any function".
typedef void (*GenericFunction)(void);
#define ENTRY(name) \
    {#name, [](FARPROC p) { tsl.m_##name = reinterpret_cast<PFN_##name>(reinterpret_cast<GenericFunction>(p)); }},
static const CalyxEntryPoint s_entryPoints[] = {CALYX_ENTRY_POINTS(ENTRY)};
#undef ENTRY
constexpr int kCalyxEntryPoints = static_cast<int>(sizeof s_entryPoints / sizeof s_entryPoints[0]);

int InitInstance(void)
{
    HMODULE hDLL = LoadLibraryA(tsl.m_szCalyxDLLPath);
    if (hDLL == nullptr) {
        DWORD dwError = GetLastError();
        char szAlert[96];
        snprintf(szAlert, sizeof szAlert, "LoadLibrary for calyx.dll failed. GetLastError=%d", static_cast<int>(dwError));
        alertError(szAlert);
        return 0;
    }
    FARPROC resolved[kCalyxEntryPoints];
    for (int i = 0; i < kCalyxEntryPoints; i++) {
        resolved[i] = GetProcAddress(hDLL, s_entryPoints[i].pszName);
        if (resolved[i] == nullptr) {
            DWORD dwError = GetLastError();
            FreeLibrary(hDLL);
            char szAlert[128];
            snprintf(szAlert, sizeof szAlert, "InitInstance: GetProcAddress failed for %s. GetLastError=%d",
                     s_entryPoints[i].pszName, static_cast<int>(dwError));
            alertError(szAlert);
            return 0;
        }
    }
    releaseCalyxLibrary(); // a library loaded before is given up for the new one
    tsl.m_hCalyxDLL = hDLL;
    for (int i = 0; i < kCalyxEntryPoints; i++)
        s_entryPoints[i].pfnStore(resolved[i]);
    return 1;
}

void releaseCalyxLibrary(void)
{
    // The entry points go first: nothing may call into the library once it is being freed.
    for (int i = 0; i < kCalyxEntryPoints; i++)
        s_entryPoints[i].pfnStore(nullptr);
    if (tsl.m_hCalyxDLL != nullptr) {
        FreeLibrary(tsl.m_hCalyxDLL);
        tsl.m_hCalyxDLL = nullptr;
    }
}
