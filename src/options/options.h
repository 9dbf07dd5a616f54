// options/options.h -- the option parser shared by every external function, its option sets, and
// the export metadata parser of the Variables table attribute.
//
// The kernel sends a function's arguments as one list; the options in it are rules
// keyword -> value. An option set is a static table of descriptors, one per keyword. parseOptions
// matches each rule's upper-cased keyword against the table, reads the value by the descriptor's
// type, stores it in the LinkContext field the descriptor names and raises its given flag.
//
// Contract of every routine here that returns 0: the link error has been cleared, the rest of the
// incoming packet discarded, and the answer opened with
// CompoundExpression[Message[MessageName[symbol, "name"], args...], -- the caller writes exactly
// one more expression (its result, mostly $Failed) and ends the packet.
#ifndef TESSEL_OPTIONS_H
#define TESSEL_OPTIONS_H

#include "core/LinkContext.h"

// ---- Value types of a descriptor ----
enum eOptionType {
    OPT_STRING = 2,          // a string, into a fixed buffer (nMaxLen > 0) or a growable heap buffer
    OPT_BOOL = 3,            // a symbol from the enumeration: entry 1 stores 1, any later entry 0
    OPT_INTEGER = 4,         // an integer, unchecked
    OPT_INTEGER_PAIR = 5,    // a list of exactly two integers
    OPT_FORMAT_LIBS = 6,     // a list of "lib.member" strings, into the FormatLibs list
    OPT_FORMAT_WIDTHS = 7,   // a list of rules name -> width, into the FormatWidth arrays
    OPT_ENUM_LIST = 8,       // a list of enumeration values, each at most 23 characters; {} accepted
    OPT_SHORT_ENUM_LIST = 9, // as OPT_ENUM_LIST, each at most 9 characters
    OPT_VARIABLES = 10,      // the export's variable descriptors list
    OPT_MEMTYPE_LIST = 11    // as OPT_ENUM_LIST, each at most 8 characters; {} refused
};

// One entry of an option table. Tables are static; the parser never changes them.
struct OptionDescriptor {
    const char *szKeyword;       // the keyword in upper case
    unsigned valType;            // eOptionType
    int nMaxLen;                 // OPT_STRING: > 0 the buffer size with its NUL; <= 0 growable
    unsigned *pbGiven;           // given flag set to 1 when the option was parsed; may be null
    void *pValue;                // destination by type; null for FormatLibs, FormatWidth, Variables
    const char *const *pszEnum;  // enumeration: entry 0 describes the values, 1.. are accepted values
    int nEnum;                   // number of enumeration entries, the description included
    int *pnAlloc;                // growable OPT_STRING: size of the heap buffer; null otherwise
    int nReset = 0;              // OPT_BOOL, OPT_INTEGER: the value before a parse (others reset to empty)
    unsigned bKeep = 0;          // 1: a reset clears the given flag only; the value stays from the last call
};

// ---- Enumerations: the entry numbers are the indices of the selection flags ----
enum eBoolean { eBoolean_true = 1, eBoolean_false = 2 };
enum eApplyFormatToType {
    eApplyFormatToType_all = 1,
    eApplyFormatToType_none = 2,
    eApplyFormatToType_numeric = 3,
    eApplyFormatToType_dateTime = 4,
    eApplyFormatToType_numberOtherThanDateTime = 5,
    eApplyFormatToType_character = 6
};
enum eSASResults { eSASResults_all = 1, eSASResults_none = 2, eSASResults_SASOutput = 3, eSASResults_SASLog = 4 };
enum eMemType {
    eMemType_all = 1,
    eMemType_access = 2,
    eMemType_catalog = 3,
    eMemType_data = 4,
    eMemType_fdb = 5,
    eMemType_itemstor = 6,
    eMemType_mddb = 7,
    eMemType_program = 8,
    eMemType_view = 9
};

extern const char *const g_booleanEnum[3];
extern const char *const g_applyFormatToTypeEnum[kApplyFormatToTypeSelCount];
extern const char *const g_sasResultsEnum[kSASResultsSelCount];
extern const char *const g_memTypeEnum[kMemTypeSelCount];

// ---- The FormatLibs list ----
constexpr int kFormatLibTextSize = 322; // an element of at most 321 characters and its NUL
constexpr int kFormatLibsSpare = 10;    // a list that grows gets room for this many more elements

struct FormatLibEntry {
    char szLib[kFormatLibTextSize];         // the text before the first "."
    char szLibDotMember[kFormatLibTextSize]; // the whole element as given, case kept
};

// ---- Limits the parser applies ----
constexpr int kKeywordBufferSize = 128;   // keywords and boolean symbols: at most 127 characters
constexpr int kFormatWidthNameMax = 32;   // FormatWidth variable name: 1 to 32 characters
constexpr int kEnumElementMax = 23;       // OPT_ENUM_LIST element
constexpr int kShortEnumElementMax = 9;   // OPT_SHORT_ENUM_LIST element
constexpr int kMemTypeElementMax = 8;     // OPT_MEMTYPE_LIST element

// ---- Values quoted in messages ----
// A message quotes at most the first kMessageExcerptMax bytes of a value the caller sent, then
// "...", so that a refusal of a value of many megabytes stays one readable line.
constexpr int kMessageExcerptMax = 64;
constexpr int kMessageExcerptSize = kMessageExcerptMax + 4; // the excerpt, "..." and the NUL

// Copies s, or its first kMessageExcerptMax bytes and "...", into buf; bUpper upper-cases the copy
// (keywords are quoted upper-cased, as they are matched). Returns buf.
const char *messageExcerpt(const char *s, int bUpper, char (&buf)[kMessageExcerptSize]);

// ---- The parser ----
// nRules 0: open mode, reads every rule up to the first element that is not a rule (left
// unread); a keyword may repeat, the last value wins. nRules > 0: counted mode, reads exactly nRules rules. 1 on success, the link
// standing after the last rule read; 0 on failure, the answer opened (see the file comment).
int parseOptions(const OptionDescriptor *option, int nOptions, int nRules);

// What a tslPreferences call gave for the options of tslImport and tslSubmit whose defaults the
// preferences store. The preference parse fills this record, not the fields of those functions,
// so that a call of tslPreferences leaves every later call of another function as it was.
struct PreferenceOptions {
    unsigned bApplyFormatToTypeGiven;                         // ApplyFormatToType given
    unsigned applyFormatToTypeSel[kApplyFormatToTypeSelCount]; // 1 per named value (eApplyFormatToType)
    unsigned bApplyDateTimeFormat, bApplyCharFormat, bApplyNonDTNumFormat; // resolved when given
    unsigned bMMDatasetGiven, bMMDataset;                     // MMDataset given, its value
    unsigned bNumberRowsGiven, bNumberRows;                   // NumberRows given, its value
    unsigned bMaxRowsGiven;                                   // MaxRows given
    int nMaxRows;                                             // its value; 0 = the notebook decides
    unsigned bSASResultsGiven;                                // SASResults given
    unsigned sasResultsSel[kSASResultsSelCount];              // 1 per named value (eSASResults)
    int bShowSASOutput, bShowSASLog;                          // resolved when given
};

// ---- Option sets whose function resets, parses and resolves (each returns parseOptions' result) ----
// tslPreferences: LaunchOnInstall, ShowSplash, ShowStatusWindow and DbgPreserveTemp into their
// fields, the import's and the submit's options into *pGiven; resolves ApplyFormatToType and
// SASResults there.
int parsePreferences(PreferenceOptions *pGiven);
// tslImport and tslSubmit: an option the call does not give takes its stored preference (read at
// start-up or stored by tslPreferences), else the table's reset, which is what a fresh installation
// stores.
int parseImportOptions(void);      // tslImport
int parseSubmitOptions(void);      // tslSubmit
int parseListMembersOptions(void); // tslListMembers; also empties m_szLibPath

// ---- Option sets whose worker resets and calls parseOptions itself (open mode; export counted) ----
extern const OptionDescriptor g_startSASOptions[];       // PATH
extern const int g_nStartSASOptions;
extern const OptionDescriptor g_checkSASOptions[];       // SHOWFULLREPORT
extern const int g_nCheckSASOptions;
extern const OptionDescriptor g_assignLibnameOptions[];  // PATH, LIBNAME
extern const int g_nAssignLibnameOptions;
extern const OptionDescriptor g_dataSetExistsOptions[];  // PATH, LIBDOTMEMBER
extern const int g_nDataSetExistsOptions;
extern const OptionDescriptor g_exportOptions[];         // NOBS ... VARIABLES
extern const int g_nExportOptions;

// Puts every option of a table back to its value before a parse: the given flag cleared, the value
// the descriptor's reset (a number, or the empty text, list or selection), unless it keeps it.
void resetOptions(const OptionDescriptor *option, int nOptions);

// The reset values of those tables.
void resetStartSASOptions(void);
void resetCheckSASOptions(void);
void resetAssignLibnameOptions(void);
void resetDataSetExistsOptions(void);
void resetExportOptions(void);

// The enumerated selections turned into plain flags and texts; the option-set functions call them
// after a successful parse, and only when the option was given.
void resolveApplyFormatToType(void);
void resolveSASResults(void);
void resolveMemType(void);
// Forgets an option the call ignores because another takes priority: Path (tslImport's data set,
// tslDataSetExistsQ's file), or LibDotMember and Path when Libname takes priority.
void dropPathOption(void);
void dropLibDotMemberAndPathOptions(void);

// Frees the Code buffer, the FormatLibs list and the FormatWidth arrays; safe to repeat.
void releaseOptionBuffers(void);
void releaseFormatWidths(void);

// ---- The export's variable descriptors ----
// Reads the value of the Variables rule: validates every descriptor, fills the column arrays and
// declares the columns to the companion library. *pnDescriptors gets the list's length. 1 on
// success; 0 on failure with the answer opened. Conditions that are reported and skipped (an
// empty or overlong keyword, label, format or informat) each open one more CompoundExpression
// level, which the export's one result closes.
int parseVariableDescriptorsList(int *pnDescriptors);

#endif
