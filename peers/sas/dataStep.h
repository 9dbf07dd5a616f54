// peers/sas/dataStep.h -- the DATA step's compiled form: the program data vector's variables, the
// expressions and statements compiled from the step's text, and the notes they collect as they run.
//
// A DATA step is compiled statement by statement as the program reads it (dataStepCompile.cpp), so
// that errors are reported under the line that holds them; it runs when the step ends
// (dataStepRun.cpp). Types are decided at compile time, as SAS does: the first use of a variable
// decides its type and length.
#ifndef TESSEL_SAS_DATASTEP_H
#define TESSEL_SAS_DATASTEP_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sas/calendar.h"
#include "sas/dataset.h"
#include "sas/lexer.h"
#include "sas/program.h"
#include "sas/protect.h"

namespace sas {

// One variable of the program data vector.
struct PdvVar {
  std::string name;      // as first written
  bool numeric = true;
  bool typed = false;    // type and length decided
  int length = 8;
  std::string label, format, informat;
  bool retained = false;   // RETAIN, SET variables, sums: not reset to missing each iteration
  bool given = false;      // gets a value somewhere (assignment, INPUT, SET, RETAIN, DO): not uninitialized
  bool referenced = false; // read by an expression
  bool automatic = false;  // _N_, _ERROR_, END= variables: never written to an output
  Value init;              // RETAIN's initial value (missing when none)
};

// An expression node. Every node knows at compile time whether its value is character.
struct Expr {
  enum Kind { Num, Str, Var, Neg, Not, Bin, Call, In } kind = Num;
  bool ch = false;     // the value is character
  int len = 8;         // character: the length the value gets when it makes a new variable
  Value lit;           // Num / Str literal
  int var = -1;        // Var: the PDV index
  std::string op;      // Bin: + - * / ** || = ^= < <= > >= AND OR; Call: the function (upper case)
  std::vector<std::unique_ptr<Expr>> args;  // operands, arguments, the IN list after its first element
  Place at;            // where a missing value or conversion is reported
  int depth = 1;       // levels of the tree below and including this node
};

struct InputItem {
  int var = -1;
  bool character = false;
  bool colon = false;     // "name :informat." list input with an informat
  bool formatted = false; // "name informat." with a width: the field is that many columns
  std::string informat;   // empty: plain list input
  int width = 0;          // formatted input: the field's width in columns
  int column = 0;         // column input: the field's first column (from 1); 0: where the last ended
  int decimals = -1;
};

struct PutItem {
  enum Kind { Text, Plain, Named, All, NewLine } kind = Text;  // "text", x, x=, _ALL_, /
  std::string text;
  int var = -1;
  std::string format;  // empty: the variable's own format, or list output
};

struct DStmt {
  enum Kind { Assign, If, Subset, Do, DoIter, DoWhile, DoUntil, Output, Delete, Stop, Set, Input, Put } kind = Assign;
  int var = -1;                        // Assign target; DoIter index variable
  std::unique_ptr<Expr> e1, e2, e3;    // value / condition / from, to, by
  std::unique_ptr<DStmt> thenS, elseS; // If
  std::vector<std::unique_ptr<DStmt>> body;  // Do blocks
  std::vector<int> outputs;            // Output: output indices; empty = every output
  std::vector<InputItem> input;
  std::vector<PutItem> put;
  Place at;
};

// An input data set of SET, in concatenation order.
struct SetInput {
  std::string libref, member, display;  // display: "WORK.A"
  std::string folder;
  std::unique_ptr<DatasetReader> reader;
  std::vector<int> map;  // reader column -> PDV index (-1 when dropped)
  int64_t read = 0;
};

// An output data set of the DATA statement.
struct DataOutput {
  std::string libref, member, display;
  std::string folder;
  std::vector<std::string> keep, drop;             // KEEP= / DROP= data set options
  std::vector<std::pair<std::string, std::string>> rename;  // RENAME=(old=new)
  std::string label;                               // LABEL= : the data set label
  DsOptions protection;                            // READ= WRITE= ALTER= PW= ENCRYPT=
  std::vector<int> cols;                           // PDV indices written, in order
  std::unique_ptr<DatasetWriter> writer;           // null: not written (NOREPLACE, _NULL_)
  int64_t written = 0;
  std::vector<Variable> vars;                      // as stored
};

struct DataStepState {
  std::vector<PdvVar> vars;
  std::map<std::string, int> byName;  // upper-case name -> PDV index
  std::vector<DataOutput> outputs;
  bool nullOutput = false;            // DATA _NULL_
  std::vector<std::unique_ptr<DStmt>> statements;
  std::vector<std::vector<std::unique_ptr<DStmt>> *> blocks;  // open DO blocks; back() receives statements
  std::vector<DStmt *> blockIfs;      // per open block: the IF whose THEN it is, or null
  DStmt *lastIf = nullptr;            // the IF an ELSE may follow
  std::vector<SetInput> sets;
  int endVar = -1;                    // SET END= variable
  bool hasSet = false, hasInput = false, hasOutput = false;
  bool wantsDatalines = false;        // a DATALINES/CARDS statement was read
  bool datalines4 = false;            // ...4: the data end at a line ";;;;"
  std::vector<std::string> keepStmt, dropStmt;
  bool keepGiven = false;
  int nVar = -1, errVar = -1;         // _N_, _ERROR_
  // Notes collected while compiling and running.
  std::map<Place, int> charToNum, numToChar, missingOps;
  // INFILE DATALINES options.
  std::string delims = " \t";        // what separates list input fields (DLM=; DSD: a comma)
  bool dsd = false;                   // DSD: quoted fields, two delimiters in a row are a missing value
  bool missover = false;              // MISSOVER/TRUNCOVER: a short line leaves the rest missing
  bool newLineNote = false;           // INPUT went to a new line
  bool errorFlag = false;
};

// A function of the DATA step (dataExprFunctions.cpp): its name, minimum and maximum argument
// counts (-1: any), whether the result is character.
struct FunctionDef {
  const char *name;
  int minArgs, maxArgs;
  bool character;
};
// The function of that name (upper case); null when there is none.
const FunctionDef *findFunction(const std::string &name);

// The expressions: the parser (dataExprParse.cpp), the evaluator (dataExprEval.cpp) and the
// functions with the informats they read (dataExprFunctions.cpp).
class DataContext {
 public:
  DataContext(Program &program, DataStepState &st) : program_(program), st_(st) {}
  // The PDV index of name, made (numeric, untyped) when it is new.
  int variable(const std::string &name);
  // Parses an expression from t[*k]; null after an ERROR (already written).
  std::unique_ptr<Expr> parse(const std::vector<Token> &t, size_t *k);
  Value eval(const Expr &e, std::vector<Value> &pdv);
  double num(const Expr &e, std::vector<Value> &pdv, bool *missing);
  std::string str(const Expr &e, std::vector<Value> &pdv);
  // A value converted for storing into variable v (type conversion noted at place).
  Value convertFor(const PdvVar &v, const Value &x, bool xch, const Place &at);
  Program &program() { return program_; }
  DataStepState &state() { return st_; }
  // Reading a field with an informat (also INPUT()); false for invalid data.
  static bool readNumber(const std::string &field, const std::string &informat, int decimals, double *d);

 private:
  std::unique_ptr<Expr> parseOr(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> parseAnd(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> parseNot(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> parseCompare(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> parseConcat(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> parseArith(const std::vector<Token> &t, size_t *k, bool additive);
  std::unique_ptr<Expr> parseUnary(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> parsePow(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> parsePrimary(const std::vector<Token> &t, size_t *k);
  std::unique_ptr<Expr> call(const std::vector<Token> &t, size_t *k, const std::string &name);
  // The node l op r at place at; null when it makes the tree too deep (the ERROR written).
  std::unique_ptr<Expr> binary(const std::string &op, const Place &at, std::unique_ptr<Expr> l,
                               std::unique_ptr<Expr> r);
  void wantNumber(Expr &e);
  bool deeper(const std::vector<Token> &t, size_t k);
  bool fits(Expr &e);
  static constexpr int kMaxDepth = 200;  // nesting of an expression (parentheses, prefix operators)
  static constexpr int kMaxTree = 500;   // levels of operations in one expression
  int depth_ = 0;
  bool treeTooDeep_ = false;
  Value callFunction(const Expr &e, std::vector<Value> &pdv);
  // The number a character value stands for (blanks around it ignored); false for a blank text,
  // "." or a text that is no number, the last with SAS's note at place at.
  bool textNumber(const std::string &text, const Place &at, double *d);
  Program &program_;
  DataStepState &st_;
};

// Days since 1960-01-01 and back (SAS dates).
// A date text as DATE9. reads it ("01JAN2020", "1jan20"); false when it is not one.
bool parseDateText(const std::string &text, double *days);
// The text of a numeric value in list output: BEST12. without its leading blanks.
std::string listNumber(const Value &v);

}  // namespace sas

#endif
