// options/columns.cpp -- allocates and frees the per-column arrays and classifies SAS formats.
//
// SAS keeps dates, times and datetimes as plain numbers; only the format (or informat) tells which
// a number is. The class is decided by the format name at the start of the text, longest names
// first, so that DATETIME20. is a datetime although it begins with DATE.
#include "options/columns.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/LinkContext.h"

struct FormatPrefix {
    const char *pszName;
    int nClass;
};

struct FormatPrefixGroup {
    int nLen; // every name of the group has this many characters
    const FormatPrefix *pNames;
    int nNames;
};

static const FormatPrefix s_prefix8[] = {
    {"DATETIME", eSASFormatClass_datetime}, {"DATEAMPM", eSASFormatClass_datetime}};
static const FormatPrefix s_prefix7[] = {
    {"DTMONYY", eSASFormatClass_datetime}, {"MDYAMPM", eSASFormatClass_datetime}, {"YMDDTTM", eSASFormatClass_datetime}};
static const FormatPrefix s_prefix6[] = {
    {"DDMMYY", eSASFormatClass_date},     {"MMDDYY", eSASFormatClass_date},     {"YYMMDD", eSASFormatClass_date},
    {"DTDATE", eSASFormatClass_datetime}, {"DTYEAR", eSASFormatClass_datetime}, {"DTYYQC", eSASFormatClass_datetime}};
static const FormatPrefix s_prefix5[] = {
    {"MONTH", eSASFormatClass_date}, {"MONYY", eSASFormatClass_date}, {"YYMON", eSASFormatClass_date}};
static const FormatPrefix s_prefix4[] = {
    {"MONY", eSASFormatClass_date}, {"DATE", eSASFormatClass_date}, {"YEAR", eSASFormatClass_date},
    {"YYMM", eSASFormatClass_date}, {"MMYY", eSASFormatClass_date}, {"YYQC", eSASFormatClass_date},
    {"TIME", eSASFormatClass_time}, {"HHMM", eSASFormatClass_time}, {"HOUR", eSASFormatClass_time},
    {"MMSS", eSASFormatClass_time}};
static const FormatPrefix s_prefix3[] = {
    {"DAY", eSASFormatClass_date}, {"YYQ", eSASFormatClass_date}, {"QTR", eSASFormatClass_date}};

#define GROUP(len, a) {len, a, static_cast<int>(sizeof(a) / sizeof((a)[0]))}
static const FormatPrefixGroup s_prefixGroups[] = {
    GROUP(8, s_prefix8), GROUP(7, s_prefix7), GROUP(6, s_prefix6),
    GROUP(5, s_prefix5), GROUP(4, s_prefix4), GROUP(3, s_prefix3)};

int classifySASFormat(const char *szFormat)
{
    if (szFormat == nullptr)
        return eSASFormatClass_other;
    size_t n = strlen(szFormat);
    if (n < 3 || n >= kFormatClassBufferSize || szFormat[0] == ' ' || strchr(szFormat, '.') == nullptr)
        return eSASFormatClass_other;
    char szUpper[kFormatClassBufferSize];
    for (size_t i = 0; i <= n; i++) // n < 128: the text and its NUL fit
        szUpper[i] = static_cast<char>(toupper(static_cast<unsigned char>(szFormat[i])));
    if (strchr("DMYTHQ", szUpper[0]) == nullptr) // n >= 3: the first character is no NUL
        return eSASFormatClass_other;
    for (const FormatPrefixGroup &g : s_prefixGroups) {
        if (n < static_cast<size_t>(g.nLen))
            continue;
        for (int i = 0; i < g.nNames; i++)
            if (strncmp(szUpper, g.pNames[i].pszName, static_cast<size_t>(g.nLen)) == 0)
                return g.pNames[i].nClass;
    }
    return eSASFormatClass_other;
}

static void freeTextArray(char **&pp, int n)
{
    if (pp == nullptr)
        return;
    for (int i = 0; i < n; i++)
        free(pp[i]);
    free(pp);
    pp = nullptr;
}

void freeColumnArrays(void)
{
    int n = tsl.m_nCols;
    freeTextArray(tsl.m_colName, n);
    freeTextArray(tsl.m_colLabel, n);
    freeTextArray(tsl.m_colFmt, n);
    freeTextArray(tsl.m_colInFmt, n);
    free(tsl.m_colType);
    free(tsl.m_colFmtClass);
    free(tsl.m_colWidth);
    tsl.m_colType = nullptr;
    tsl.m_colFmtClass = nullptr;
    tsl.m_colWidth = nullptr;
    tsl.m_nCols = 0;
}

unsigned allocColumnArrays(int n)
{
    if (tsl.m_nCols > 0)
        freeColumnArrays();
    if (n < 1)
        return 0;
    size_t cn = static_cast<size_t>(n);
    // Built into locals and committed together, so that a failure leaves no array behind.
    char **ppName = static_cast<char **>(calloc(cn, sizeof(char *)));
    char **ppLabel = static_cast<char **>(calloc(cn, sizeof(char *)));
    char **ppFmt = static_cast<char **>(calloc(cn, sizeof(char *)));
    char **ppInFmt = static_cast<char **>(calloc(cn, sizeof(char *)));
    int *pType = static_cast<int *>(calloc(cn, sizeof(int)));
    int *pClass = static_cast<int *>(calloc(cn, sizeof(int)));
    int *pWidth = static_cast<int *>(calloc(cn, sizeof(int)));
    if (!ppName || !ppLabel || !ppFmt || !ppInFmt || !pType || !pClass || !pWidth) {
        free(ppName);
        free(ppLabel);
        free(ppFmt);
        free(ppInFmt);
        free(pType);
        free(pClass);
        free(pWidth);
        return 0;
    }
    tsl.m_colName = ppName;
    tsl.m_colLabel = ppLabel;
    tsl.m_colFmt = ppFmt;
    tsl.m_colInFmt = ppInFmt;
    tsl.m_colType = pType;
    tsl.m_colFmtClass = pClass;
    tsl.m_colWidth = pWidth;
    tsl.m_nCols = n;
    return 1;
}
