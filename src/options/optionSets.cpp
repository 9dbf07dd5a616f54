// options/optionSets.cpp -- the option table of every external function, its reset values, and the
// resolution of the enumerated selections into the flags the workers read.
//
// Within a table the first matching keyword wins and no keyword repeats. A reset puts every field
// of a table back to its value before a parse, so that nothing given to one call leaks into the
// next call of the same function; the Libname of tslImport and the Code buffer are the exceptions.
// After the parse, an option of tslImport or tslSubmit that the call did not give takes its stored
// preference, where the preference record has one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "options/options.h"

// Describes which keywords each call accepts and where their values land, then turns the parsed
// selections into plain flags and texts. The tables and the readers meet in the global tsl:
// parseOptions finds a keyword's row, writes through the row's pointers and raises its given flag.
// Several tables point at the same fields, so a reset must run before the parse, or a flag raised
// by another function's call would still stand. Resolution comes last, and only for an option that
// was given. Some functions do all three steps here; the other tables are exported with a count
// and a reset.
#define ENUM_OF(e) (e), static_cast<int>(sizeof(e) / sizeof((e)[0]))

// {keyword, type, nMaxLen, given flag, value, enumeration, nEnum, heap size}
const OptionDescriptor g_startSASOptions[] = {
    {"PATH", OPT_STRING, kOptionPathSize, &tsl.m_bSASexePathGiven, tsl.m_szSASexePath, nullptr, 0, nullptr},
};
// Written by hand because the header declares the table without a bound, so its users cannot take
// sizeof. Keep it equal to the number of rows: too small hides the last keywords, too large lets
// the keyword search read past the table.
const int g_nStartSASOptions = 1;

const OptionDescriptor g_checkSASOptions[] = {
    {"SHOWFULLREPORT", OPT_BOOL, 0, &tsl.m_bShowFullReportGiven, &tsl.m_bShowFullReport, ENUM_OF(g_booleanEnum), nullptr},
};
const int g_nCheckSASOptions = 1;

// PATH lands in m_szLibPath here, not in m_szPath as in the data set tables, yet all of them raise
// the same m_bPathGiven.
const OptionDescriptor g_assignLibnameOptions[] = {
    {"PATH", OPT_STRING, kOptionPathSize, &tsl.m_bPathGiven, tsl.m_szLibPath, nullptr, 0, nullptr},
    {"LIBNAME", OPT_STRING, kLibnameSize, &tsl.m_bLibnameGiven, tsl.m_szLibname, nullptr, 0, nullptr},
};
const int g_nAssignLibnameOptions = 2;

const OptionDescriptor g_dataSetExistsOptions[] = {
    {"PATH", OPT_STRING, kOptionPathSize, &tsl.m_bPathGiven, tsl.m_szPath, nullptr, 0, nullptr},
    {"LIBDOTMEMBER", OPT_STRING, kLibDotMemberSize, &tsl.m_bLibDotMemberGiven, tsl.m_szLibDotMember, nullptr, 0, nullptr},
};
const int g_nDataSetExistsOptions = 2;

// VARIABLES has no destination: its reader calls parseVariableDescriptorsList, which fills the
// column arrays itself.
const OptionDescriptor g_exportOptions[] = {
    {"NOBS", OPT_INTEGER, 0, &tsl.m_bNObsGiven, &tsl.m_nObs, nullptr, 0, nullptr},
    {"NVARS", OPT_INTEGER, 0, &tsl.m_bNVarsGiven, &tsl.m_nVars, nullptr, 0, nullptr},
    {"PATH", OPT_STRING, kOptionPathSize, &tsl.m_bPathGiven, tsl.m_szPath, nullptr, 0, nullptr},
    {"LIBDOTMEMBER", OPT_STRING, kLibDotMemberSize, &tsl.m_bLibDotMemberGiven, tsl.m_szLibDotMember, nullptr, 0, nullptr},
    {"LABEL", OPT_STRING, kDSLabelSize, &tsl.m_bLabelGiven, tsl.m_szLabel, nullptr, 0, nullptr},
    {"ENCRYPTED", OPT_BOOL, 0, &tsl.m_bEncryptedGiven, &tsl.m_bEncrypted, ENUM_OF(g_booleanEnum), nullptr},
    {"PROTECTED", OPT_BOOL, 0, &tsl.m_bProtectedGiven, &tsl.m_bProtected, ENUM_OF(g_booleanEnum), nullptr},
    {"VARIABLES", OPT_VARIABLES, 0, &tsl.m_bVariablesGiven, nullptr, nullptr, 0, nullptr},
};
const int g_nExportOptions = 8;

static const OptionDescriptor s_importOptions[] = {
    // The libref is kept from the last call: only its given flag is reset.
    {"LIBNAME", OPT_STRING, kLibnameSize, &tsl.m_bLibnameGiven, tsl.m_szLibname, nullptr, 0, nullptr, 0, 1},
    {"PATH", OPT_STRING, kOptionPathSize, &tsl.m_bPathGiven, tsl.m_szPath, nullptr, 0, nullptr},
    {"LIBDOTMEMBER", OPT_STRING, kLibDotMemberSize, &tsl.m_bLibDotMemberGiven, tsl.m_szLibDotMember, nullptr, 0, nullptr},
    {"APPLYFORMATTOTYPE", OPT_ENUM_LIST, 0, &tsl.m_bApplyFormatToTypeGiven, tsl.m_applyFormatToTypeSel, ENUM_OF(g_applyFormatToTypeEnum), nullptr},
    {"FORMATLIBS", OPT_FORMAT_LIBS, 0, &tsl.m_bFormatLibsGiven, nullptr, nullptr, 0, nullptr},
    {"FORMATWIDTH", OPT_FORMAT_WIDTHS, 0, &tsl.m_bFormatWidthGiven, nullptr, nullptr, 0, nullptr},
    {"PROTECTED", OPT_BOOL, 0, &tsl.m_bProtectedGiven, &tsl.m_bProtected, ENUM_OF(g_booleanEnum), nullptr},
    {"ENCRYPTED", OPT_BOOL, 0, &tsl.m_bEncryptedGiven, &tsl.m_bEncrypted, ENUM_OF(g_booleanEnum), nullptr},
    {"MMDATASET", OPT_BOOL, 0, &tsl.m_bMMDatasetGiven, &tsl.m_bMMDataset, ENUM_OF(g_booleanEnum), nullptr, 1},
    {"NUMBERROWS", OPT_BOOL, 0, &tsl.m_bNumberRowsGiven, &tsl.m_bNumberRows, ENUM_OF(g_booleanEnum), nullptr, 1},
    {"MAXROWS", OPT_INTEGER, 0, &tsl.m_bMaxRowsGiven, &tsl.m_nMaxRows, nullptr, 0, nullptr},
};

static const OptionDescriptor s_submitOptions[] = {
    {"PATH", OPT_STRING, kOptionPathSize, &tsl.m_bPathGiven, tsl.m_szProgramPath, nullptr, 0, nullptr},
    // The buffer is kept and overwritten only when Code is given.
    {"CODE", OPT_STRING, 0, &tsl.m_bCodeGiven, &tsl.m_szCode, nullptr, 0, &tsl.m_nCodeAlloc, 0, 1},
    {"SASRESULTS", OPT_SHORT_ENUM_LIST, 0, &tsl.m_bSASResultsGiven, tsl.m_sasResultsSel, ENUM_OF(g_sasResultsEnum), nullptr},
    {"SASOUTPUTSIZE", OPT_INTEGER_PAIR, 0, &tsl.m_bSASOutputSizeGiven, tsl.m_sasOutputSize, nullptr, 0, nullptr},
    {"SASLOGSIZE", OPT_INTEGER_PAIR, 0, &tsl.m_bSASLogSizeGiven, tsl.m_sasLogSize, nullptr, 0, nullptr},
};

// MEMTYPE has its own list type because it refuses {} and allows 8 characters per element, just
// enough for ITEMSTOR.
static const OptionDescriptor s_listMembersOptions[] = {
    {"LIBNAME", OPT_STRING, kLibnameSize, &tsl.m_bLibnameGiven, tsl.m_szLibname, nullptr, 0, nullptr},
    {"MEMTYPE", OPT_MEMTYPE_LIST, 0, &tsl.m_bMemTypeGiven, tsl.m_memTypeSel, ENUM_OF(g_memTypeEnum), nullptr},
};

// Works only where the whole array is visible, as for the static tables above; a row added to one
// of them needs no count changed.
#define COUNT_OF(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// ---- Resets ----

void resetOptions(const OptionDescriptor *option, int nOptions)
{
    for (int i = 0; i < nOptions; i++) {
        const OptionDescriptor &d = option[i];
        if (d.pbGiven != nullptr)
            *d.pbGiven = 0;
        if (d.bKeep)
            continue;
        switch (d.valType) {
        case OPT_STRING:
            if (d.nMaxLen > 0)
                static_cast<char *>(d.pValue)[0] = '\0';
            break;
        case OPT_BOOL:
            *static_cast<unsigned *>(d.pValue) = (unsigned)d.nReset;
            break;
        case OPT_INTEGER:
            *static_cast<int *>(d.pValue) = d.nReset;
            break;
        case OPT_INTEGER_PAIR:
            static_cast<int *>(d.pValue)[0] = static_cast<int *>(d.pValue)[1] = 0;
            break;
        case OPT_FORMAT_LIBS:
            tsl.m_nFormatLibs = 0; // the list's memory is kept for the next call
            break;
        case OPT_FORMAT_WIDTHS:
            releaseFormatWidths();
            break;
        case OPT_ENUM_LIST:
        case OPT_SHORT_ENUM_LIST:
        case OPT_MEMTYPE_LIST:
            memset(d.pValue, 0, sizeof(unsigned) * (size_t)d.nEnum);
            break;
        case OPT_VARIABLES:
            tsl.m_nVarDescriptors = 0;
            break;
        default:
            break;
        }
    }
}

void resetStartSASOptions(void)
{
    resetOptions(g_startSASOptions, g_nStartSASOptions);
}

void resetCheckSASOptions(void)
{
    resetOptions(g_checkSASOptions, g_nCheckSASOptions);
}

void resetAssignLibnameOptions(void)
{
    resetOptions(g_assignLibnameOptions, g_nAssignLibnameOptions);
}

void resetDataSetExistsOptions(void)
{
    resetOptions(g_dataSetExistsOptions, g_nDataSetExistsOptions);
}

void resetExportOptions(void)
{
    resetOptions(g_exportOptions, g_nExportOptions);
}

// The flags resolved from ApplyFormatToType, before a parse: everything formatted.
static void resetAppliedFormats(void)
{
    tsl.m_bApplyDateTimeFormat = 1;
    tsl.m_bApplyCharFormat = 1;
    tsl.m_bApplyNonDTNumFormat = 1;
}

void dropPathOption(void)
{
    tsl.m_bPathGiven = 0;
    tsl.m_szPath[0] = '\0';
}

void dropLibDotMemberAndPathOptions(void)
{
    tsl.m_bLibDotMemberGiven = 0;
    tsl.m_szLibDotMember[0] = '\0';
    dropPathOption();
}

// ---- Resolution of the enumerated selections ----

// ApplyFormatToType's selection into the three apply flags.
static void resolveFormatSelection(const unsigned *sel, unsigned *pDateTime, unsigned *pChar, unsigned *pNonDT)
{
    if (sel[eApplyFormatToType_all]) {
        *pDateTime = *pChar = *pNonDT = 1;
    } else if (sel[eApplyFormatToType_none]) {
        *pDateTime = *pChar = *pNonDT = 0;
    } else {
        *pDateTime = sel[eApplyFormatToType_numeric] || sel[eApplyFormatToType_dateTime];
        *pNonDT = sel[eApplyFormatToType_numeric] || sel[eApplyFormatToType_numberOtherThanDateTime];
        *pChar = sel[eApplyFormatToType_character] ? 1 : 0;
    }
}

// SASResults' selection into the two show flags.
static void resolveResultsSelection(const unsigned *sel, int *pOutput, int *pLog)
{
    if (sel[eSASResults_all]) {
        *pOutput = *pLog = 1;
    } else if (sel[eSASResults_none]) {
        *pOutput = *pLog = 0;
    } else {
        *pOutput = sel[eSASResults_SASOutput] ? 1 : 0;
        *pLog = sel[eSASResults_SASLog] ? 1 : 0;
    }
}

void resolveApplyFormatToType(void)
{
    resolveFormatSelection(tsl.m_applyFormatToTypeSel, &tsl.m_bApplyDateTimeFormat, &tsl.m_bApplyCharFormat,
                           &tsl.m_bApplyNonDTNumFormat);
}

void resolveSASResults(void)
{
    resolveResultsSelection(tsl.m_sasResultsSel, &tsl.m_bShowSASOutput, &tsl.m_bShowSASLog);
}

// ---- The stored preferences as defaults ----
// Applied by the option-set functions after a successful parse, to the options the call did not
// give: the stored value when the preference record has one (read at start-up, or stored by
// tslPreferences in this process), else the value the table's reset left, which is the value a
// fresh installation stores. Parts of the record a call does not use are left alone.

static void applyImportPreferences(void)
{
    if (!tsl.m_bMMDatasetGiven && tsl.m_bHavePrefImportAsMMDataset)
        tsl.m_bMMDataset = tsl.m_prefImportAsMMDataset ? 1 : 0;
    if (!tsl.m_bNumberRowsGiven && tsl.m_bHavePrefNumberRowsInMMDataset)
        tsl.m_bNumberRows = tsl.m_prefNumberRowsInMMDataset ? 1 : 0;
    if (!tsl.m_bMaxRowsGiven && tsl.m_bHavePrefMaxRowsDisplayedInMMDataset) {
        // The reader bounds a Dataset's rows only for a MaxRows marked as given: a stored one
        // applies as if given.
        tsl.m_nMaxRows = tsl.m_prefMaxRowsDisplayedInMMDataset;
        tsl.m_bMaxRowsGiven = 1;
    }
    if (tsl.m_bApplyFormatToTypeGiven)
        return;
    if (tsl.m_bHaveFormatPrefs) {
        tsl.m_bApplyDateTimeFormat = tsl.m_prefApplySASDateTimeFormat ? 1 : 0;
        tsl.m_bApplyCharFormat = tsl.m_prefApplySASCharFormat ? 1 : 0;
        tsl.m_bApplyNonDTNumFormat = tsl.m_prefApplySASNonDTNumFormat ? 1 : 0;
    } else {
        tsl.m_bApplyDateTimeFormat = tsl.m_bApplyCharFormat = tsl.m_bApplyNonDTNumFormat = 1;
    }
}

static void applySubmitPreferences(void)
{
    if (tsl.m_bSASResultsGiven || !tsl.m_bHavePrefSASResults)
        return;
    tsl.m_bShowSASOutput = tsl.m_prefShowSASOutput ? 1 : 0;
    tsl.m_bShowSASLog = tsl.m_prefShowSASLog ? 1 : 0;
}

void resolveMemType(void)
{
    // The default is stored first, so both early returns below leave a valid text and count.
    snprintf(tsl.m_szMemTypes, sizeof tsl.m_szMemTypes, "%s", "ALL");
    tsl.m_nMemTypes = 1;
    if (tsl.m_memTypeSel[eMemType_all])
        return;
    // The enumeration's order, not the order given: ACCESS CATALOG DATA ... VIEW. All eight with
    // their blanks take 46 bytes, well inside the buffer.
    char szTypes[kMemTypesSize] = "";
    int nTypes = 0;
    // Starts at 2, past the description in entry 0 and "ALL" in entry 1.
    for (int k = eMemType_access; k < kMemTypeSelCount; k++) {
        if (!tsl.m_memTypeSel[k])
            continue;
        size_t used = strlen(szTypes);
        // The blank goes before every name but the first, so none trails. {"VIEW", "DATA"} becomes
        // "DATA VIEW" with a count of 2; a type named twice sets one flag and counts once.
        snprintf(szTypes + used, sizeof szTypes - used, "%s%s", nTypes > 0 ? " " : "", g_memTypeEnum[k]);
        nTypes++;
    }
    if (nTypes == 0)
        return;
    // Text and count are replaced together, so the count always equals the number of names in the
    // text.
    snprintf(tsl.m_szMemTypes, sizeof tsl.m_szMemTypes, "%s", szTypes);
    tsl.m_nMemTypes = nTypes;
}

// ---- Option-set functions ----

int parsePreferences(PreferenceOptions *pGiven)
{
    // The import's and the submit's options are read into *pGiven, whose descriptors are made
    // for this call; tslPreferences stores them as preferences, and the fields of tslImport,
    // tslSubmit and tslListMembers keep what their last call left. Departs from the documented
    // reset of the apply and show flags before this parse: with it, even a tslPreferences[] that
    // only shows the table changed how the next member listing is formatted.
    PreferenceOptions &g = *pGiven;
    const OptionDescriptor options[] = {
        {"LAUNCHONINSTALL", OPT_BOOL, 0, &tsl.m_bLaunchOnInstallGiven, &tsl.m_bLaunchOnInstall, ENUM_OF(g_booleanEnum), nullptr, 1},
        {"SHOWSPLASH", OPT_BOOL, 0, &tsl.m_bShowSplashGiven, &tsl.m_bShowSplash, ENUM_OF(g_booleanEnum), nullptr, 1},
        {"SHOWSTATUSWINDOW", OPT_BOOL, 0, &tsl.m_bShowStatusWindowGiven, &tsl.m_bShowStatusWindow, ENUM_OF(g_booleanEnum), nullptr},
        {"APPLYFORMATTOTYPE", OPT_ENUM_LIST, 0, &g.bApplyFormatToTypeGiven, g.applyFormatToTypeSel, ENUM_OF(g_applyFormatToTypeEnum), nullptr},
        {"DBGPRESERVETEMP", OPT_BOOL, 0, &tsl.m_bDbgPreserveTempGiven, &tsl.m_bDbgPreserveTemp, ENUM_OF(g_booleanEnum), nullptr},
        {"MMDATASET", OPT_BOOL, 0, &g.bMMDatasetGiven, &g.bMMDataset, ENUM_OF(g_booleanEnum), nullptr, 1},
        {"NUMBERROWS", OPT_BOOL, 0, &g.bNumberRowsGiven, &g.bNumberRows, ENUM_OF(g_booleanEnum), nullptr, 1},
        {"MAXROWS", OPT_INTEGER, 0, &g.bMaxRowsGiven, &g.nMaxRows, nullptr, 0, nullptr},
        {"SASRESULTS", OPT_SHORT_ENUM_LIST, 0, &g.bSASResultsGiven, g.sasResultsSel, ENUM_OF(g_sasResultsEnum), nullptr},
    };
    resetOptions(options, COUNT_OF(options));
    g.bApplyDateTimeFormat = g.bApplyCharFormat = g.bApplyNonDTNumFormat = 1;
    g.bShowSASOutput = g.bShowSASLog = 1;
    int result = parseOptions(options, COUNT_OF(options), 0);
    if (result && g.bApplyFormatToTypeGiven)
        resolveFormatSelection(g.applyFormatToTypeSel, &g.bApplyDateTimeFormat, &g.bApplyCharFormat,
                               &g.bApplyNonDTNumFormat);
    if (result && g.bSASResultsGiven)
        resolveResultsSelection(g.sasResultsSel, &g.bShowSASOutput, &g.bShowSASLog);
    return result;
}

int parseImportOptions(void)
{
    resetOptions(s_importOptions, COUNT_OF(s_importOptions));
    resetAppliedFormats();
    int result = parseOptions(s_importOptions, COUNT_OF(s_importOptions), 0);
    if (result && tsl.m_bApplyFormatToTypeGiven)
        resolveApplyFormatToType();
    if (result)
        applyImportPreferences();
    return result;
}

int parseSubmitOptions(void)
{
    resetOptions(s_submitOptions, COUNT_OF(s_submitOptions));
    tsl.m_bShowSASOutput = 1; // both shown unless SASResults says otherwise
    tsl.m_bShowSASLog = 1;
    int result = parseOptions(s_submitOptions, COUNT_OF(s_submitOptions), 0);
    if (result && tsl.m_bSASResultsGiven)
        resolveSASResults();
    if (result)
        applySubmitPreferences();
    return result;
}

int parseListMembersOptions(void)
{
    resetOptions(s_listMembersOptions, COUNT_OF(s_listMembersOptions));
    snprintf(tsl.m_szMemTypes, sizeof tsl.m_szMemTypes, "%s", "ALL");
    tsl.m_nMemTypes = 1;
    tsl.m_szLibPath[0] = '\0';
    int result = parseOptions(s_listMembersOptions, COUNT_OF(s_listMembersOptions), 0);
    if (result && tsl.m_bMemTypeGiven)
        resolveMemType();
    return result;
}

void releaseOptionBuffers(void)
{
    // The pointer and its size are cleared together, so the next Code value allocates a new
    // buffer.
    free(tsl.m_szCode);
    tsl.m_szCode = nullptr;
    tsl.m_nCodeAlloc = 0;
    tsl.m_bCodeGiven = 0;
    free(tsl.m_formatLibList);
    tsl.m_formatLibList = nullptr;
    tsl.m_nFormatLibs = 0;
    // The capacity must drop to 0 with the pointer: the parser allocates only when a list exceeds
    // it, and a stale capacity would make it write through null.
    tsl.m_nFormatLibsAlloc = 0;
    releaseFormatWidths();
}
