// peers/kernel/linkput.h -- an expression onto a link as tokens the kernel encodes itself.
#ifndef TESSEL_KERNEL_LINKPUT_H
#define TESSEL_KERNEL_LINKPUT_H

#include "kernel/expression.h"
#include "wstp.h"

namespace kernel {

// Puts e (not ending the packet), the same bytes on the link as putExpr, its tokens encoded here
// into a buffer and handed to the link a buffer at a time (WSPutTokens), so that an answer of
// millions of values costs a few hundred link calls rather than one per token. Without that
// extension of the link library it is putExpr. 0 when a put fails or a head is not a symbol.
int putExprEncoded(WSLINK link, const Expr &e);

}  // namespace kernel

#endif
