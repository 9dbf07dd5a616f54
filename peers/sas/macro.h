// peers/sas/macro.h -- the macro processor: &name references (with && and a trailing period),
// macro functions (%STR, %NRSTR, %QUOTE, %NRQUOTE, %BQUOTE, %NRBQUOTE, %SUPERQ, %EVAL, %SYSFUNC,
// %QSYSFUNC, %UPCASE, %LENGTH), the macro statements %LET, %PUT, %GLOBAL, %LOCAL, %IF-%THEN-%ELSE,
// %DO-%END and %MACRO-%MEND, and calls of defined macros with positional and keyword parameters.
//
// Resolved text keeps macro quoting marks (lexer.h) around quoted parts, so that %EVAL and %IF
// treat them as plain text; whoever sends text on to a log or a statement strips them.
#ifndef TESSEL_SAS_MACRO_H
#define TESSEL_SAS_MACRO_H

#include <map>
#include <string>
#include <vector>

#include "sas/log.h"
#include "sas/session.h"

namespace sas {

// The lower-case words that start a macro statement (not text, not a call).
bool isMacroStatementWord(const std::string &lowerWord);
// The macro word at text[pos] ('%' then a name): its length past the '%', 0 when none.
size_t macroWordLength(const std::string &text, size_t pos);
// For a %MACRO statement whose body starts at bodyStart: where the body ends (the '%' of its
// %MEND) and the index past the %MEND statement's ';'. npos when there is no %MEND.
size_t findMacroEnd(const std::string &text, size_t bodyStart, size_t *bodyEnd);

class MacroProcessor {
 public:
  MacroProcessor(Session &session, LogSink &log) : session_(session), log_(log) {}

  // Resolves references, macro functions and macro calls in text. Single-quoted strings are left as
  // written. An unresolved &name stays as written, with SAS's WARNING.
  std::string resolve(const std::string &text);
  // Runs macro text (a macro's body): executes its macro statements, returns the text it generates.
  std::string runText(const std::string &text);

  // The statements, each given the text after its keyword up to (not including) its ';'.
  void let(const std::string &rest);
  void put(const std::string &rest);
  void global(const std::string &rest);
  // %MACRO header (name, parameters, options) and body; false (with an ERROR) when the header is bad.
  bool define(const std::string &header, const std::string &body);

  // A call of a defined macro at text[pos] ('%'): the index past the call (past its argument list
  // when the macro has parameters and one follows) and the text it generates, blanks at both ends
  // removed.
  size_t callAt(const std::string &text, size_t pos, const MacroDef &def, std::string *generated);

  // %EVAL of resolved text: integer arithmetic, comparisons (numeric when both sides are integers,
  // else as text), AND, OR, NOT. false with SAS's reason when an operand is not what the operator
  // needs.
  bool evaluate(const std::string &expr, std::string *value, std::string *why);

  // SAS messages; ERROR raises SYSCC to 8, WARNING to 4.
  void error(const std::string &text);
  void warning(const std::string &text);
  void note(const std::string &text);

  // A macro variable as a program sees it: the innermost local scope first, then the global one.
  bool lookup(const std::string &name, std::string *value) const;

 private:
  std::string resolvePass(const std::string &text, bool *rescan);
  std::string macroFunction(const std::string &lw, const std::string &arg);
  std::string sysfunc(const std::string &call, bool quote);
  std::string call(const MacroDef &def, const std::string &argText, bool hasArgs);
  void assign(const std::string &name, const std::string &value);
  size_t runIf(const std::string &text, size_t pos, std::string *out);
  // %EVAL of resolved text for %EVAL or %IF (macroEval.cpp): false after SAS's ERROR for it.
  bool evaluateReported(const std::string &expr, std::string *value);
  // SAS's ERROR for a character operand where the condition needs a number.
  void characterOperand(const std::string &expr);

  Session &session_;
  LogSink &log_;
  std::vector<std::map<std::string, std::string>> scopes_;  // local scopes of running macros
  std::vector<std::string> running_;                        // names of the running macros
  int functionDepth_ = 0;          // macro functions being resolved within each other
  bool functionTooDeep_ = false;   // their nest went past the bound (reported once)
  bool stop_ = false;                                       // the running macro stops (after an ERROR)
};

}  // namespace sas

#endif
