// peers/kernel/printer.h -- InputForm text of expressions, as a text-mode kernel prints results.
#ifndef TESSEL_KERNEL_PRINTER_H
#define TESSEL_KERNEL_PRINTER_H

#include <string>

#include "kernel/expression.h"

namespace kernel {

// {a, b}, a -> b, a :> b, f[x, y], sym::tag, "quoted \"strings\"\n", <|a -> 1|>, -1, 1.5,
// 1893369600., 2.*^10.
std::string inputForm(const Expr &e);

// FullForm: every normal expression as head[args] (`Rule[a, 1]`, `MessageName[f, "t"]`), strings
// quoted as inputForm quotes them, numbers as inputForm writes them.
std::string fullForm(const Expr &e);

// A machine real with the fewest digits that read back to the same value: positional notation
// for magnitudes from 1*^-5 up to (not including) 1*^10, always with a point; m.mmm*^e outside.
std::string formatReal(double v);

// A string literal: quotes around, and \" \\ \n \t \r escaped.
std::string quoteString(const std::string &s);

// Text as Print and message slots show it: strings without quotes, everything else InputForm.
std::string outputText(const Expr &e);

// A line as the transcript writes it: the kernel's strings, its input and what programs send are
// bytes of the system's ANSI code page; the transcript is UTF-8, so that a character beyond ASCII
// reads as itself wherever the transcript is shown. An all-ASCII line is returned as it is.
std::string transcriptText(const std::string &ansi);

}  // namespace kernel

#endif
