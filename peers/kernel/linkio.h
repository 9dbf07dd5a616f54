// peers/kernel/linkio.h -- expressions onto and off a link, through the link library's API only.
#ifndef TESSEL_KERNEL_LINKIO_H
#define TESSEL_KERNEL_LINKIO_H

#include <string>

#include "kernel/expression.h"
#include "wstp.h"

namespace kernel {

// Puts e (not ending the packet). 0 when a put fails or a head is not a symbol.
int putExpr(WSLINK link, const Expr &e);

// A string as a program puts it, in the kernel's strings (bytes of the system's ANSI code page):
// the link's escape for a character, a backslash, a colon and four hex digits of its code point
// ("\:00e9"), becomes that character's bytes. An escape whose character the code page lacks, and
// every other backslash, stays as written: the programs' texts carry single backslashes in paths,
// which a reader that also undoubled "\\" would change.
std::string resolveCharacterEscapes(const std::string &s);

// Reads the next complete expression from where the link stands (the next top-level expression
// when the current one has been read whole). 0 on a link error or an unknown token; 2 when the
// expression is nested more than kMaxDepth levels deep: it was read whole and dropped (*out is
// unchanged), so the link stands at the next expression.
int getExpr(WSLINK link, Expr *out);

}  // namespace kernel

#endif
