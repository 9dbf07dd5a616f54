// peers/sas/procsCommon.h -- what the procedures share: their PROC-statement options, data set names
// and the store, variable lists, BY groups, and SAS's wording for their errors and notes.
#ifndef TESSEL_SAS_PROCSCOMMON_H
#define TESSEL_SAS_PROCSCOMMON_H

#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/formats.h"
#include "sas/program.h"
#include "sas/protect.h"
#include "sas/text.h"

namespace sas {

// One option of a PROC statement: NAME or NAME=value (the value's tokens, parentheses kept).
struct ProcOption {
  std::string name;  // upper case
  bool hasValue = false;
  std::vector<Token> value;
};

// The options of t from index k on. Names not in allowed (upper case) are SAS's ERROR 22-322 with
// the list expected; false then (the step fails).
bool parseOptions(Program &p, const std::vector<Token> &t, size_t k, const std::vector<std::string> &allowed,
                  std::vector<ProcOption> *out);
const ProcOption *findOption(const std::vector<ProcOption> &opts, const char *a, const char *b = nullptr);

// ERROR 22-322 listing what was expected, wrapped as SAS wraps it, then ERROR 202-322 (the option is
// ignored) or 76-322 (the statement is ignored).
void syntaxExpecting(Program &p, const std::vector<std::string> &expected, bool statementIgnored);

// A message wrapped at the log's width, its continuation lines indented under its text: head is
// "ERROR 22-322: ", "WARNING: " and the like. Raises nothing: the caller does.
void logWrapped(Program &p, const std::string &head, const std::string &text);

// A data set named in a step: libref (WORK when none) and member (upper case, or as written for a
// name literal that is no SAS name: memberOfToken), and its data set options in parentheses (OBS=,
// the passwords, ENCRYPT= and LABEL= are used here; others are passed over).
struct DsName {
  std::string lib, member;
  int64_t obs = -1;  // (OBS=n); -1: not given
  DsOptions options;  // passwords as given: never logged
  std::string text() const { return datasetText(lib, member); }  // "LIB.MEMBER", "LIB.'my data'n"
};
// The name at the start of v (a value of DATA=, OUT=, ...); false with an ERROR when it is not one.
bool parseDsName(Program &p, const std::vector<Token> &v, DsName *out);
// DATA= of opts, else the data set made last; false with SAS's ERROR when there is none.
bool inputName(Program &p, const std::vector<ProcOption> &opts, DsName *out);
// The folder of a libref; empty with "ERROR: Libref X is not assigned." when it is not assigned.
std::string libFolder(Program &p, const std::string &lib);
// Reads a whole data set, at most OBS= (system and data set option) rows; no rows in syntax-check
// mode. false with "ERROR: File WORK.X.DATA does not exist." and the like, and with SAS's ERROR for a
// READ password that is missing or wrong.
bool readInput(Program &p, const DsName &name, Dataset *out);
// "NOTE: There were 3 observations read from the data set WORK.A."
void noteRead(Program &p, int64_t n, const DsName &name);
// Writes a data set the step made, with "NOTE: The data set WORK.B has 3 observations and 2
// variables."; in syntax-check mode nothing is written, and NOREPLACE keeps an existing one. The
// name's options give the new data set its label and passwords; replacing one with an ALTER
// password takes that password.
bool writeOutput(Program &p, const DsName &name, const Dataset &ds);
// Whether the session is checking syntax only (OBS=0 and NOREPLACE after an ERROR).
bool syntaxCheckMode(const Program &p);

// Variable names of a statement (tokens from index k), with their indexes in info; an unknown one is
// "ERROR: Variable X not found." and false.
bool variableList(Program &p, const std::vector<Token> &t, size_t k, const DatasetInfo &info, std::vector<int> *out);

// A BY variable and its order.
struct ByVar {
  int index = -1;
  bool descending = false;
};
bool parseBy(Program &p, const std::vector<Token> &t, const DatasetInfo &info, std::vector<ByVar> *out);
// Three-way comparison of two values of a variable as SAS orders them: missing values first (. before
// .A to .Z, ._ first of all), character values by their bytes with trailing blanks ignored.
int compareValues(const Value &a, const Value &b, bool numeric);
// The rows of a BY group end where a BY value changes. false with SAS's ERROR when the rows are not
// in BY order.
bool checkByOrder(Program &p, const DsName &name, const Dataset &ds, const std::vector<ByVar> &by);
bool sameByGroup(const Dataset &ds, const std::vector<ByVar> &by, size_t a, size_t b);
// "x=1 name=Ann": the BY line's text for the group that starts at row r.
std::string byText(Program &p, const Dataset &ds, const std::vector<ByVar> &by, size_t r);

// The format of a variable as a procedure writes it: override (FORMAT statement) first, then the
// data set's; empty spec name and width 0 when it has none.
FormatSpec variableFormat(const Variable &v, const std::string &override);
// A value written for a listing: its format, or BEST12. (numeric) / the value (character) without
// one; trimmed at both ends.
std::string displayValue(Program &p, const Variable &var, const FormatSpec &spec, const Value &v);
// A format text in a statement starting at t[k] ("$", "DATE9", ".", "8.2", "COMMA12", ".2"): its
// text, and k moved past it; empty when none starts there.
std::string formatTokens(const std::vector<Token> &t, size_t *k);

// The NOTE after a step that printed: "NOTE: The PROCEDURE PRINT printed page 1."
void notePrinted(Program &p, const std::string &proc, const std::string &pages);

// Procedures (procsPrint.cpp, procsData.cpp, procsJmp.cpp).
bool procPrint(Program &p, Step &s);
bool procContents(Program &p, Step &s);
bool procDatasets(Program &p, Step &s);
bool procSort(Program &p, Step &s);
bool procMeans(Program &p, Step &s);
bool procFormat(Program &p, Step &s);
// PROC IMPORT and PROC EXPORT with DBMS=JMP (procsJmp.cpp).
bool procImport(Program &p, Step &s);
bool procExport(Program &p, Step &s);

}  // namespace sas

#endif
