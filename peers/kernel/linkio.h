// peers/kernel/linkio.h -- expressions onto and off a link, through the link library's API only.
#ifndef TESSEL_KERNEL_LINKIO_H
#define TESSEL_KERNEL_LINKIO_H

#include "kernel/expression.h"
#include "wstp.h"

namespace kernel {

// Puts e (not ending the packet). 0 when a put fails or a head is not a symbol.
int putExpr(WSLINK link, const Expr &e);

// Reads the next complete expression from where the link stands (the next top-level expression
// when the current one has been read whole). 0 on a link error or an unknown token; 2 when the
// expression is nested more than kMaxDepth levels deep: it was read whole and dropped (*out is
// unchanged), so the link stands at the next expression.
int getExpr(WSLINK link, Expr *out);

}  // namespace kernel

#endif
