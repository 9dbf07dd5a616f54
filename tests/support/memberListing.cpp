// tests/support/memberListing.cpp -- the SAS side's member listing, written for tests.
#include "memberListing.h"

#include <windows.h>

#include "calyx.h"

template <typename T> static T entryPoint(HMODULE h, const char *pszName)
{
    return reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(h, pszName)));
}
// The companion library's entry point name, typed PFN_name: the name is written once.
#define CALYX_ENTRY(h, name) entryPoint<PFN_##name>(h, #name)

bool writeMemberListing(const std::string &dll, const std::string &blob, const std::vector<std::string> &names)
{
    HMODULE h = LoadLibraryA(dll.c_str());
    if (h == nullptr)
        return false;
    auto setpath = CALYX_ENTRY(h, setpathtoblob);
    auto setnvars = CALYX_ENTRY(h, setnvarsinblob);
    auto setvname = CALYX_ENTRY(h, setvnameinblob);
    auto setldm = CALYX_ENTRY(h, setlibdotmemberinblob);
    auto setnobs = CALYX_ENTRY(h, setnobsinblob);
    auto setmode = CALYX_ENTRY(h, setreadwritemode);
    auto phase = CALYX_ENTRY(h, setwriteblobphase);
    auto sval = CALYX_ENTRY(h, setvvalsinblob);
    auto nval = CALYX_ENTRY(h, setvvalninblob);
    bool ok = setpath && setnvars && setvname && setldm && setnobs && setmode && phase && sval && nval;
    ok = ok && setpath(blob.c_str()) == 0 && setnvars(2) == 0
         && setvname(1, 1, 32, "Name", nullptr, nullptr, nullptr) == 0
         && setvname(2, 0, 8, "FileSize", nullptr, nullptr, nullptr) == 0 && setldm("work.memlist") == 0;
    if (ok) {
        setnobs((long long)names.size());
        ok = setmode(4) == 0 && phase(0) == 0;
    }
    if (ok) {
        for (const std::string &n : names) {
            std::string padded = n + std::string(32 - n.size(), ' ');
            sval(1, padded.c_str());
            nval(2, 131072.0, nullptr);
            phase(1);
        }
        ok = phase(2) == 0;
    }
    FreeLibrary(h);
    return ok;
}
