// library/names.cpp -- reserved SAS names, the splitting of data set paths, and the options clause
// that carries passwords, encryption and label to the SAS side.
//
// A file is a member of the library "tessel" (its folder) under its base name: as it is when that is
// a SAS name, else as a name literal 'base name'n, which SAS takes under VALIDMEMNAME=EXTEND.
//
// The options clause becomes part of SAS code ("lib.member(read=... label="...")"), so what goes
// into it is checked first: passwords must be SAS names (letters, digits, underscores, not starting
// with a digit), which also keeps them from closing the clause early; a label travels in double
// quotes, inside which SAS would resolve & and % macro references, so a label holding one is
// refused like a label holding a double quote. The clause is built in a local buffer and copied
// only when it fits whole, so a refusal leaves the name as it was. What the user can correct is
// shown through the dialog program's alert; faults of the program through the in-process alert.
#include "library/names.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogs/dialogs.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "options/upperCase.h"

unsigned isReservedLibname(const char *s)
{
    if (s == nullptr)
        return 0;
    size_t n = strlen(s);
    if (n != 4 && n != 6 && n != 7)
        return 0;
    char szUpper[8];
    memcpy(szUpper, s, n + 1); // n <= 7
    makeUpperCase(szUpper);
    static const char *const reserved[] = {"WORK", "USER", "SASCAT", "SASMSG", "SASUSER", "SASHELP", "LIBRARY"};
    for (const char *r : reserved)
        if (strcmp(szUpper, r) == 0)
            return 1;
    return 0;
}

unsigned isReservedDSName(const char *s)
{
    if (s == nullptr || strlen(s) != 6)
        return 0;
    char szUpper[7];
    memcpy(szUpper, s, 7);
    makeUpperCase(szUpper);
    return strcmp(szUpper, "_NULL_") == 0 || strcmp(szUpper, "_DATA_") == 0 || strcmp(szUpper, "_LAST_") == 0;
}

// The runtime's check of a bad argument must not end the process: a part that does not fit is an
// ordinary refusal here, so the handler in force during the split only returns.
static void __cdecl ignoreInvalidParameter(const wchar_t *, const wchar_t *, const wchar_t *, unsigned, uintptr_t)
{
}

unsigned getPathComponents(const char *path, int mode, unsigned *pKind)
{
    if (pKind != nullptr)
        *pKind = ePathKind_notSplit;
    if (path == nullptr || path[0] == '\0' || strlen(path) >= static_cast<size_t>(kOptionPathSize))
        return 0;
    tsl.m_szLibPath[0] = '\0';
    tsl.m_szFileBaseName[0] = '\0';
    tsl.m_szFileExt[0] = '\0';

    char szDrive[3];
    char szDir[kOptionPathSize];
    _invalid_parameter_handler previous = _set_invalid_parameter_handler(ignoreInvalidParameter);
    errno_t rc = _splitpath_s(path, szDrive, sizeof szDrive, szDir, sizeof szDir, tsl.m_szFileBaseName,
                              sizeof tsl.m_szFileBaseName, tsl.m_szFileExt, sizeof tsl.m_szFileExt);
    _set_invalid_parameter_handler(previous);
    if (rc != 0) {
        tsl.m_szFileBaseName[0] = '\0';
        tsl.m_szFileExt[0] = '\0';
        return 0;
    }
    // Drive (at most 2) and folder (at most 1023 - 2: they come from one path of at most 1023).
    snprintf(tsl.m_szLibPath, sizeof tsl.m_szLibPath, "%s%s", szDrive, szDir);

    if (pKind != nullptr)
        *pKind = tsl.m_szFileExt[0] != '\0' ? ePathKind_hasExt : ePathKind_noExt;
    makeUpperCase(tsl.m_szFileExt);

    const char *pszExt = tsl.m_szFileExt;
    if (mode == ePathMode_import) {
        if (strcmp(pszExt, ".SAS") == 0)
            pszExt = ".sas";
        else if (strcmp(pszExt, ".JMP") == 0)
            pszExt = ".jmp";
        else if (strcmp(pszExt, ".SAS7BDAT") == 0)
            pszExt = ".sas7bdat";
        else
            return 0; // none, or not one of the three
    } else if (pszExt[0] == '\0') {
        pszExt = mode == ePathMode_exportJMP ? ".jmp" : ".sas7bdat";
    }
    int n = snprintf(tsl.m_szFileName, sizeof tsl.m_szFileName, "%s%s", tsl.m_szFileBaseName, pszExt);
    if (n < 0 || n >= static_cast<int>(sizeof tsl.m_szFileName)) {
        tsl.m_szFileName[0] = '\0'; // a base name and extension that together do not fit
        return 0;
    }
    return 1;
}

constexpr size_t kMemberNameMax = 32; // bytes of a member name, SAS name or extended

// The characters of an extended member name, whatever its length: not empty, no blank or dot first,
// none of the bytes that SAS keeps out of member names (they are also what a Windows file name
// cannot hold, or the folder separators).
static int hasExtendedNameChars(const char *s)
{
    if (s == nullptr || s[0] == '\0' || s[0] == ' ' || s[0] == '.')
        return 0;
    return strpbrk(s, "/\\*?\"<>|:") == nullptr;
}

// Spelled as a SAS name, whatever its length: a letter or underscore, then letters, digits and
// underscores.
static int isSASNameSpelling(const char *s)
{
    if (!((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z') || s[0] == '_'))
        return 0;
    for (const char *p = s + 1; *p != '\0'; p++) {
        char c = *p;
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return 0;
    }
    return 1;
}

unsigned isExtendedMemberName(const char *s)
{
    return hasExtendedNameChars(s) && strlen(s) <= kMemberNameMax;
}

// The member text of a name with extended characters: as it is, or as 'name'n. 0 when it does not
// fit in cbMember (pszMember is then empty).
static unsigned writeMemberText(const char *pszName, char *pszMember, size_t cbMember)
{
    if (isSASNameSpelling(pszName)) {
        int n = snprintf(pszMember, cbMember, "%s", pszName);
        if (n < 0 || static_cast<size_t>(n) >= cbMember) {
            pszMember[0] = '\0';
            return 0;
        }
        return 1;
    }
    size_t used = 0;
    if (cbMember < 4) { // ''n and the terminator at the least
        pszMember[0] = '\0';
        return 0;
    }
    pszMember[used++] = '\'';
    for (const char *p = pszName; *p != '\0'; p++) {
        size_t need = *p == '\'' ? 2 : 1;
        if (used + need + 3 > cbMember) { // the closing quote, the n and the terminator still to come
            pszMember[0] = '\0';
            return 0;
        }
        pszMember[used++] = *p;
        if (*p == '\'')
            pszMember[used++] = '\'';
    }
    pszMember[used++] = '\'';
    pszMember[used++] = 'n';
    pszMember[used] = '\0';
    return 1;
}

unsigned memberNameForPath(const char *pszBaseName, char *pszMember, size_t cbMember)
{
    if (pszMember == nullptr || cbMember == 0)
        return 0;
    pszMember[0] = '\0';
    if (!isExtendedMemberName(pszBaseName))
        return 0;
    return writeMemberText(pszBaseName, pszMember, cbMember);
}

unsigned createLibDotMemberFromPath(int mode)
{
    if (mode == eDSMode_jmp) {
        alertError("createLibDotMemberFromPath was called for JMP data table");
        return 0;
    }
    if (mode == eDSMode_write && tsl.m_szFileExt[0] != '\0' && strcmp(tsl.m_szFileExt, ".SAS7BDAT") != 0)
        return 0;
    // A member that is written may still be too long here: the export's name check refuses it with
    // its own message. A member that is read must be a whole member name now.
    char szMember[kLibDotMemberSize];
    unsigned bMember = mode == eDSMode_write
                           ? hasExtendedNameChars(tsl.m_szFileBaseName)
                                 && writeMemberText(tsl.m_szFileBaseName, szMember, sizeof szMember)
                           : memberNameForPath(tsl.m_szFileBaseName, szMember, sizeof szMember);
    if (!bMember)
        return 0;
    char szLibDotMember[kLibDotMemberSize];
    int n = snprintf(szLibDotMember, sizeof szLibDotMember, "%s.%s", "tessel", szMember);
    if (n < 0 || n >= static_cast<int>(sizeof szLibDotMember))
        return 0; // a base name of more than 703 characters cannot be a member name
    snprintf(tsl.m_szLibname, sizeof tsl.m_szLibname, "%s", "tessel");
    memcpy(tsl.m_szLibDotMember, szLibDotMember, static_cast<size_t>(n) + 1);
    return addDSOptionsClauseToLibDotMember(mode);
}

// Spelled as a SAS name: a letter or underscore, then letters, digits or underscores. The length
// is left to SAS, which reports a password that is too long.
static int isSASPassword(const char *s)
{
    size_t n = strlen(s);
    if (n < 1)
        return 0;
    for (size_t i = 0; i < n; i++) {
        char c = s[i];
        int bLetter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!bLetter && !(i > 0 && c >= '0' && c <= '9'))
            return 0;
    }
    return 1;
}

// 1 when the label can stand literally between double quotes in SAS code.
static int isLiteralLabel(const char *s)
{
    for (const char *p = s; *p != '\0'; p++) {
        if (*p == '"')
            return 0;
        if (*p == '&' || *p == '%') {
            char c = p[1];
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')
                return 0; // &name and %name are macro references inside double quotes
        }
    }
    return 1;
}

// Appends the formatted text to the clause; 0 when it does not fit.
static int appendClause(char *buf, size_t cb, size_t *pUsed, const char *fmt, ...) TSL_PRINTF_FORMAT(4, 5);
static int appendClause(char *buf, size_t cb, size_t *pUsed, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(buf + *pUsed, cb - *pUsed, fmt, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= cb - *pUsed)
        return 0;
    *pUsed += static_cast<size_t>(n);
    return 1;
}

static void traceClause(const char *pszLibDotMember)
{
    if (!tsl.m_bVerboseDebugMode)
        return;
    char szMasked[kLibDotMemberSize];
    maskDSPasswords(pszLibDotMember, szMasked, sizeof szMasked);
    char szNote[kLibDotMemberSize + 64];
    snprintf(szNote, sizeof szNote, "addDSOptionsClauseToLibDotMember: %s", szMasked);
    alertDebug(szNote);
}

unsigned addDSOptionsClauseToLibDotMember(int mode)
{
    size_t nName = strlen(tsl.m_szLibDotMember);
    tsl.m_nLibDotMemberLen = static_cast<int>(nName);
    int bRead = tsl.m_szReadPwd[0] != '\0';
    int bWrite = tsl.m_szWritePwd[0] != '\0';
    int bAlter = tsl.m_szAlterPwd[0] != '\0';
    int bLabel = tsl.m_szLabel[0] != '\0';
    if (mode == eDSMode_read && !bRead)
        return 1;
    if (mode == eDSMode_write && !bRead && !bWrite && !bAlter && !bLabel)
        return 1;
    if (mode != eDSMode_read && mode != eDSMode_write)
        return 1;
    if (nName == 0) {
        alertError("addDSOptionsClauseToLibDotMember: tsl.m_szLibDotMember cannot be the empty string.");
        return 0;
    }
    if ((bRead && !isSASPassword(tsl.m_szReadPwd)) || (mode == eDSMode_write && bWrite && !isSASPassword(tsl.m_szWritePwd))
        || (mode == eDSMode_write && bAlter && !isSASPassword(tsl.m_szAlterPwd))) {
        showAlertDlg(eAlertKind_error, "Data set password must be a SAS name: letters, digits and underscores, not starting with a digit.");
        return 0;
    }

    char szClause[kLibDotMemberSize];
    memcpy(szClause, tsl.m_szLibDotMember, nName + 1); // the name came from the same buffer size
    size_t used = nName;
    int bFits = 1;
    if (mode == eDSMode_read) {
        bFits = appendClause(szClause, sizeof szClause, &used, "(read=%s)", tsl.m_szReadPwd);
    } else {
        bFits = appendClause(szClause, sizeof szClause, &used, "%s", "(");
        if (bFits && bRead)
            bFits = appendClause(szClause, sizeof szClause, &used, "read=%s ", tsl.m_szReadPwd);
        if (bFits && bWrite)
            bFits = appendClause(szClause, sizeof szClause, &used, "write=%s ", tsl.m_szWritePwd);
        if (bFits && bAlter)
            bFits = appendClause(szClause, sizeof szClause, &used, "alter=%s ", tsl.m_szAlterPwd);
        if (bFits && tsl.m_bEncrypted && bRead)
            bFits = appendClause(szClause, sizeof szClause, &used, "%s", "encrypt=yes ");
        if (bFits && bLabel) {
            if (strchr(tsl.m_szLabel, '"') != nullptr) {
                showAlertDlg(eAlertKind_error, "Data set label cannot contain a double-quote.");
                SecureZeroMemory(szClause, sizeof szClause);
                return 0;
            }
            if (!isLiteralLabel(tsl.m_szLabel)) {
                showAlertDlg(eAlertKind_error, "Data set label cannot contain a macro reference (& or % followed by a name).");
                SecureZeroMemory(szClause, sizeof szClause);
                return 0;
            }
            bFits = appendClause(szClause, sizeof szClause, &used, "label=\"%s\"", tsl.m_szLabel);
        }
        if (bFits)
            bFits = appendClause(szClause, sizeof szClause, &used, "%s", ")");
    }
    if (!bFits) {
        SecureZeroMemory(szClause, sizeof szClause);
        alertError("addDSOptionsClauseToLibDotMember: the data set options do not fit beside the data set name.");
        return 0;
    }
    memcpy(tsl.m_szLibDotMember, szClause, used + 1);
    SecureZeroMemory(szClause, sizeof szClause);
    traceClause(tsl.m_szLibDotMember);
    return 1;
}

void clearDataSetClause(void)
{
    SecureZeroMemory(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd);
    SecureZeroMemory(tsl.m_szWritePwd, sizeof tsl.m_szWritePwd);
    SecureZeroMemory(tsl.m_szAlterPwd, sizeof tsl.m_szAlterPwd);
    tsl.m_nLibDotMemberLen = 0;
    tsl.m_bReadPwdClauseAppended = 0;
}

void markLibDotMemberName(void)
{
    tsl.m_nLibDotMemberLen = (int)strlen(tsl.m_szLibDotMember);
}

unsigned addReadPasswordClause(void)
{
    int bHavePwd = tsl.m_szReadPwd[0] != '\0';
    unsigned bOk = addDSOptionsClauseToLibDotMember(eDSMode_read);
    tsl.m_bReadPwdClauseAppended = bOk && bHavePwd;
    return bOk;
}

void scrubDataSetSecrets(void)
{
    SecureZeroMemory(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd);
    if (tsl.m_bReadPwdClauseAppended) {
        // The name stays; the clause after it holds the password.
        size_t n = (size_t)tsl.m_nLibDotMemberLen;
        if (n < sizeof tsl.m_szLibDotMember)
            SecureZeroMemory(tsl.m_szLibDotMember + n, sizeof tsl.m_szLibDotMember - n);
        tsl.m_bReadPwdClauseAppended = 0;
    }
}

void maskDSPasswords(const char *src, char *dst, size_t cbDst)
{
    if (dst == nullptr || cbDst == 0)
        return;
    dst[0] = '\0';
    if (src == nullptr)
        return;
    static const char *const keys[] = {"read=", "write=", "alter=", "pw="};
    size_t used = 0;
    const char *p = src;
    while (*p != '\0' && used + 1 < cbDst) {
        const char *pKey = nullptr;
        for (const char *k : keys) {
            size_t nk = strlen(k);
            // A key starts the clause or follows a blank: "(read=" or " write=".
            if ((p == src || p[-1] == '(' || p[-1] == ' ') && _strnicmp(p, k, nk) == 0) {
                pKey = k;
                break;
            }
        }
        if (pKey == nullptr) {
            dst[used++] = *p++;
            continue;
        }
        size_t nk = strlen(pKey);
        int n = snprintf(dst + used, cbDst - used, "%.*s***", static_cast<int>(nk), p);
        if (n < 0 || static_cast<size_t>(n) >= cbDst - used) {
            used = cbDst - 1;
            break;
        }
        used += static_cast<size_t>(n);
        p += nk;
        while (*p != '\0' && *p != ' ' && *p != ')')
            p++; // the password itself is dropped
    }
    dst[used < cbDst ? used : cbDst - 1] = '\0';
}
