// library/names.h -- SAS librefs, data set names, data set paths and the data set options clause.
//
// None of these routines talks to the kernel; their callers word every refusal.
#ifndef TESSEL_NAMES_H
#define TESSEL_NAMES_H

#include <cstddef>

// Modes of getPathComponents.
enum ePathMode {
    ePathMode_import = 0,    // a data set or program file to import: its extension must be known
    ePathMode_exportSAS = 2, // target of an export to a SAS data set
    ePathMode_exportJMP = 4  // target of an export to a JMP table
};

// Modes of createLibDotMemberFromPath and addDSOptionsClauseToLibDotMember.
enum eDSMode {
    eDSMode_read = 1,  // the data set will be read (import)
    eDSMode_write = 2, // it will be written (export)
    eDSMode_jmp = 4    // a JMP table (refused by createLibDotMemberFromPath)
};

// What getPathComponents found, for the caller's message on a refusal.
enum ePathKind {
    ePathKind_notSplit = 0, // the path was refused before it was split
    ePathKind_hasExt = 1,   // it has an extension
    ePathKind_noExt = 2     // it has none
};

// 1 when s, compared without regard to case, is WORK, USER, SASCAT, SASMSG, SASUSER, SASHELP or
// LIBRARY; 0 otherwise, also for null and "".
unsigned isReservedLibname(const char *s);
// 1 when s is, without regard to case, _NULL_, _DATA_ or _LAST_; else 0.
unsigned isReservedDSName(const char *s);

// Splits path into m_szLibPath (drive and folder, with its trailing backslash), m_szFileBaseName,
// m_szFileExt (upper case) and m_szFileName (base name and the extension chosen for the mode).
// *pKind (may be null) says what was found. 1 = split and accepted, 0 = refused.
unsigned getPathComponents(const char *path, int mode, unsigned *pKind);

// Member names under SAS's extended rules (VALIDMEMNAME=EXTEND), which is how a file whose base name
// is no SAS name is opened as a member of "tessel": 1 to 32 bytes, not starting with a blank or a
// dot, and none of / \ * ? " < > | : in it. Every SAS name is one.
unsigned isExtendedMemberName(const char *s);

// The member that names the file with base name pszBaseName inside its folder's library: the base
// name as it is when it is a SAS name, else its name literal 'name'n (a single quote inside doubled;
// single quotes, so that SAS's macro processor never sees an & or % of the name). 1 = written into
// pszMember; 0 = no member can have that name (not an extended member name, or it does not fit in
// cbMember), and pszMember is empty.
unsigned memberNameForPath(const char *pszBaseName, char *pszMember, size_t cbMember);

// After a split: m_szLibname = "tessel" and m_szLibDotMember = "tessel.<member>", the member as
// memberNameForPath writes it, then the options clause. 1 = done, 0 = refused: a JMP table, an
// export file whose extension is not .sas7bdat, a base name that no member name can hold. For a
// written data set (eDSMode_write) the length is not checked here: a base name of more than 32
// bytes is left to the export's data set name check, which words it for the user.
unsigned createLibDotMemberFromPath(int mode);

// Appends the data set options clause (passwords, encryption, label) to m_szLibDotMember.
// Nonzero = done or nothing to append; 0 = refused, and m_szLibDotMember is left as it was: an
// empty name, a password that is not a SAS name, a label SAS would not take literally (a double
// quote, or an & or % that starts a macro reference), a clause that does not fit in 710 bytes.
unsigned addDSOptionsClauseToLibDotMember(int mode);

// Empties the three passwords and forgets the clause, before a call that may add one.
void clearDataSetClause(void);
// m_szLibDotMember holds a bare lib.member: its length is where a clause would start.
void markLibDotMemberName(void);
// The read-password clause after m_szLibDotMember when there is a read password (see
// addDSOptionsClauseToLibDotMember); remembered, so that scrubDataSetSecrets clears it. 0 = refused.
unsigned addReadPasswordClause(void);
// Clears the read password and, when a clause was added, the clause after the name; safe to repeat.
void scrubDataSetSecrets(void);
// Copies a "lib.member(...)" text with the values of read=, write=, alter= and pw= replaced by
// "***", for traces. Always terminates dst (cbDst >= 1).
void maskDSPasswords(const char *src, char *dst, size_t cbDst);

#endif
