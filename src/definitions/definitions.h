// definitions/definitions.h -- the installation sequence: evaluation strings and DefineExternal triples.
#ifndef TESSEL_DEFINITIONS_H
#define TESSEL_DEFINITIONS_H

constexpr int kExternalFunctionCount = 12; // entries of the function table

// Kernel-side definition of one external function: the pattern and the argument list, both sent
// as strings inside DefineExternal[pattern, argumentList, index].
struct ExternalDefinition {
    const char *pszPattern;
    const char *pszArgumentList;
};

enum eInstallItem {
    eInstallItem_evaluate = 1, // one evaluation string, sent as one string token
    eInstallItem_define = 2    // DefineExternal of function-table entry nEntry
};

struct InstallItem {
    int nKind;             // eInstallItem
    int nEntry;            // function-table index, for eInstallItem_define
    const char *pszText;   // the evaluation string, for eInstallItem_evaluate
};

extern const ExternalDefinition g_externalDefinitions[kExternalFunctionCount];
extern const InstallItem g_installItems[];
extern const int g_nInstallItems; // 215: 203 strings and 12 definitions

// One more evaluation string, sent after the items and before End: it gives every message text
// installed on a function symbol (tslSubmit::name) to the upper-case symbol under which the
// program emits the message (TSLSubmit::name), so that the user reads the text, not "Message text
// not found"; and it gives the few texts the program also sends under another head (Tessel::name,
// TSLSubmit::name) a copy from the head the sequence installs them on. Built once from the items.
const char *upperCaseMessageTexts();

#endif
