// peers/kernel/parser.h -- reads the kernel's input language: a subset of InputForm.
//
// Supported: integers, reals (1.5, 2.*^10), strings with the escapes \" \\ \n \t \r, symbols with
// contexts (KernelTest`WaitForExit), {...}, f[...], <|...|>, (...), ->, :>, =, :=, ;, ::, |, <>,
// ===, /@, & and the slots # and #n, unary minus, (* nested comments *), and the pattern forms
// x_, x_Head, _Head, x_Head:default. Input nested more than kMaxDepth levels deep is refused (TooDeep).
#ifndef TESSEL_KERNEL_PARSER_H
#define TESSEL_KERNEL_PARSER_H

#include <string>

#include "kernel/expression.h"

namespace kernel {

struct ParseResult {
  enum Status {
    Ok,          // expr holds the expression
    Empty,       // only blanks and comments
    Incomplete,  // the text ends inside an expression, a string or a comment: more input may follow
    Error,       // a syntax error; error says where
    TooDeep      // nested more than kMaxDepth levels deep; error says where
  };
  Status status = Empty;
  Expr expr;
  std::string error;    // the text from the offending token on, cut to a few characters
  size_t errorPos = 0;  // byte offset of the offending token
};

// Parses one whole input. `a;` gives CompoundExpression[a, Null].
ParseResult parseInput(const std::string &text);

// Parses text that must hold exactly one expression; on failure returns null and sets *why.
Expr parseExpression(const std::string &text, std::string *why = nullptr);

}  // namespace kernel

#endif
