// peers/kernel/messages.cpp -- fills message texts' slots.
#include "kernel/messages.h"

#include <cctype>

#include "kernel/printer.h"

namespace kernel {

std::string formatMessage(const std::string &symbol, const std::string &tag,
                          const std::string *text, const std::vector<Expr> &args) {
  std::string out = symbol + "::" + tag + ": ";
  if (!text) {
    out += "-- Message text not found --";
    for (const Expr &a : args) out += " (" + outputText(a) + ")";
    return out;
  }
  const std::string &t = *text;
  for (size_t i = 0; i < t.size();) {
    if (t[i] == '`') {
      size_t j = i + 1;
      while (j < t.size() && std::isdigit((unsigned char)t[j])) ++j;
      if (j > i + 1 && j < t.size() && t[j] == '`' && j - i - 1 <= 6) {
        size_t n = std::stoul(t.substr(i + 1, j - i - 1));
        if (n >= 1 && n <= args.size()) {
          out += outputText(args[n - 1]);
          i = j + 1;
          continue;
        }
      }
    }
    out += t[i++];
  }
  return out;
}

}  // namespace kernel
