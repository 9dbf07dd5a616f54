// tests/exchange/fakeCalyx.cpp -- a stand-in calyx.dll that exports the entry points and records
// one value, so that loading and resolution can be checked without the real library. Built twice:
// whole, and with FAKECALYX_PARTIAL only the first three entry points, to fail resolution.
//
// The stubs are declared by calyx.h (exported, as the real library's are), so each must match its
// prototype; the whole variant takes the address of every name of CALYX_ENTRY_POINTS, so a name
// added to the list without a stub here fails to link.
#define CALYX_BUILDING
#include "calyx.h"

#define FAKE extern "C" CALYX_API

FAKE int __cdecl setpathtoblob(const char *) { return 0; }
FAKE int __cdecl setreadwritemode(int) { return 0; }
FAKE const char *__cdecl getlibdotmemberfromblob(void) { return "fake.member"; }
#ifndef FAKECALYX_PARTIAL
static int s_nvars = 0; // what setnvarsinblob was given, answered by getnobsnvarsfromblob

FAKE const char *__cdecl getdslabelfromblob(void) { return nullptr; }
FAKE int __cdecl setreadblobphase(int) { return 0; }
FAKE int __cdecl getnobsnvarsfromblob(long long *nobs, int *nvars) { *nobs = 0; *nvars = s_nvars; return 0; }
FAKE int __cdecl gethasreadpwdfromblob(int *p, int *e) { *p = *e = 0; return 0; }
FAKE int __cdecl getvartypefromblob(int) { return 0; }
FAKE const char *__cdecl getvarnamefromblob(int) { return "v"; }
FAKE const char *__cdecl getvarlabelfromblob(int) { return nullptr; }
FAKE const char *__cdecl getvarfmtfromblob(int, int) { return ""; }
FAKE int __cdecl getvvallenfromblob(int) { return 8; }
FAKE const char *__cdecl getsvalfromblob(int) { return ""; }
FAKE double __cdecl getnvalfromblob(int) { return 0.0; }
FAKE int __cdecl getnvalismissfromblob(int) { return 0; }
FAKE const char *__cdecl getfmtnvalfromblob(int) { return ""; }
FAKE int __cdecl getformattedtypesinblob(int *f, int *c) { *f = *c = 0; return 0; }
FAKE int __cdecl getnbytesperobsinblob(void) { return -1; }
FAKE int __cdecl setlibdotmemberinblob(const char *) { return 0; }
FAKE int __cdecl setnvarsinblob(int n) { s_nvars = n; return 0; }
FAKE int __cdecl setnobsinblob(long long) { return 0; }
FAKE int __cdecl setdslabelinblob(const char *) { return 0; }
FAKE int __cdecl setvnameinblob(int, int, int, const char *, const char *, const char *, const char *) { return 0; }
FAKE int __cdecl setwriteblobphase(int) { return 0; }
FAKE int __cdecl setvvaln2missinblob(int) { return 0; }
FAKE int __cdecl setvvalninblob(int, double, const char *) { return 0; }
FAKE int __cdecl setvvalsinblob(int, const char *) { return 0; }

// Every listed name, by address: the link fails when one has no stub above.
#define FAKE_ADDRESS(name) reinterpret_cast<const void *>(&name),
extern "C" __declspec(dllexport) const void *const fakecalyx_entryPoints[] = {CALYX_ENTRY_POINTS(FAKE_ADDRESS)};
#undef FAKE_ADDRESS
#endif
