// gui/members.cpp -- reads the library's member listing from the data exchange file for mode 106.
//
// The link program has had SAS write the listing (one observation per member, the member name in
// the column NAME) into the exchange file; the companion library named on the command line reads
// it. The listing is read once, before the dialog shows; a failure leaves an empty listing and the
// reason in g_gui.szMembersError.
#include "gui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "calyx.h"

// The entry points the listing needs, each a name of CALYX_ALL_ENTRY_POINTS (its PFN_ type is
// calyx.h's), in resolution order: the reader's fields and its resolve table are made from this.
#define MEMBERS_ENTRY_POINTS(X)                                                                   \
    X(setpathtoblob) X(setreadwritemode) X(setreadblobphase) X(getnobsnvarsfromblob)             \
    X(getvartypefromblob) X(getvarnamefromblob) X(getsvalfromblob) X(getlasterrorfromblob)

struct CalyxReader {
#define READER_FIELD(name) PFN_##name name;
    MEMBERS_ENTRY_POINTS(READER_FIELD)
#undef READER_FIELD
};

static int resolve(HMODULE hDll, const char *pszName, FARPROC *ppfn)
{
    *ppfn = GetProcAddress(hDll, pszName);
    if (*ppfn == nullptr) {
        snprintf(g_gui.szMembersError, sizeof g_gui.szMembersError, "%s not found in the companion library",
                 pszName);
        return 0;
    }
    return 1;
}

// Resolves every field in list order; 0 at the first name missing, with the reason noted.
static int resolveReader(HMODULE hDll, CalyxReader *r)
{
#define READER_RESOLVE(name) &&resolve(hDll, #name, reinterpret_cast<FARPROC *>(&r->name))
    return 1 MEMBERS_ENTRY_POINTS(READER_RESOLVE);
#undef READER_RESOLVE
}

static void noteCalyxError(const CalyxReader *r, const char *pszWhat)
{
    snprintf(g_gui.szMembersError, sizeof g_gui.szMembersError, "%s: %s", pszWhat, r->getlasterrorfromblob());
}

// The column holding member names: NAME in any case, else the first character column; 0 if none.
static int findNameColumn(const CalyxReader *r, int nVars)
{
    int nFirstChar = 0;
    for (int col = 1; col <= nVars; col++) {
        if (r->getvartypefromblob(col) != 1)
            continue;
        if (nFirstChar == 0)
            nFirstChar = col;
        if (_stricmp(r->getvarnamefromblob(col), "NAME") == 0)
            return col;
    }
    return nFirstChar;
}

int readMemberListing(void)
{
    g_gui.nMembers = 0;
    g_gui.szMembersError[0] = '\0';
    g_gui.members = static_cast<char(*)[kGuiMemberSize]>(calloc(kGuiMaxMembers, kGuiMemberSize));
    if (g_gui.members == nullptr) {
        snprintf(g_gui.szMembersError, sizeof g_gui.szMembersError, "out of memory");
        return 0;
    }
    HMODULE hDll = LoadLibraryA(g_gui.szCalyxPath);
    if (hDll == nullptr) {
        snprintf(g_gui.szMembersError, sizeof g_gui.szMembersError, "the companion library cannot be loaded (%lu)",
                 GetLastError());
        return 0;
    }
    CalyxReader r;
    int bOk = 0;
    long long nObs = 0;
    int nVars = 0, nCol = 0;
    if (!resolveReader(hDll, &r))
        goto cleanup;
    if (r.setpathtoblob(g_gui.szBlobPath) != 0 || r.setreadwritemode(1) != 0) {
        noteCalyxError(&r, "the exchange file cannot be named");
        goto cleanup;
    }
    if (r.setreadblobphase(0) != 0) {
        noteCalyxError(&r, "the exchange file cannot be opened");
        goto cleanup;
    }
    if (r.getnobsnvarsfromblob(&nObs, &nVars) != 0 || (nCol = findNameColumn(&r, nVars)) == 0) {
        noteCalyxError(&r, "the listing has no member names");
        r.setreadblobphase(2);
        goto cleanup;
    }
    for (long long i = 0; i < nObs && g_gui.nMembers < kGuiMaxMembers; i++) {
        if (r.setreadblobphase(1) != 0) {
            noteCalyxError(&r, "the listing cannot be read");
            break;
        }
        char *pszName = g_gui.members[g_gui.nMembers];
        snprintf(pszName, kGuiMemberSize, "%s", r.getsvalfromblob(nCol));
        size_t n = strlen(pszName);
        while (n > 0 && pszName[n - 1] == ' ') // character values come padded to the column width
            pszName[--n] = '\0';
        if (n > 0)
            g_gui.nMembers++;
    }
    r.setreadblobphase(2);
    bOk = g_gui.szMembersError[0] == '\0';

cleanup:
    FreeLibrary(hDll);
    return bOk;
}
