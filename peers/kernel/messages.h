// peers/kernel/messages.h -- message lines as a text-mode kernel prints them.
#ifndef TESSEL_KERNEL_MESSAGES_H
#define TESSEL_KERNEL_MESSAGES_H

#include <string>
#include <vector>

#include "kernel/expression.h"

namespace kernel {

// `sym::tag: text` with the slots `1`, `2`, ... filled with the arguments (strings without
// quotes, everything else in InputForm). A slot without an argument stays as written. Without a
// text (null): `sym::tag: -- Message text not found --` and ` (arg)` for each argument.
std::string formatMessage(const std::string &symbol, const std::string &tag,
                          const std::string *text, const std::vector<Expr> &args);

}  // namespace kernel

#endif
