// peers/sas/cmdline.h -- SAS's command line as the link program writes it:
//   "sas.exe" -path ("<dir>") -print "<lst>" -log "<log>" -SPLASH ON|OFF [-ICON] -sysin "<program>"
// Option names without regard to case; values quoted ("...", taken literally, so that a folder
// may end in a backslash) or bare words; -path takes one value or a list in parentheses.
#ifndef TESSEL_SAS_CMDLINE_H
#define TESSEL_SAS_CMDLINE_H

#include <string>
#include <vector>

namespace sas {

struct CommandLine {
  std::string program;            // the first word: the path of sas.exe
  std::vector<std::string> path;  // -path folders, in order
  std::string print;              // -print: the default listing; empty when not given
  std::string log;                // -log: the default log; empty when not given
  std::string sysin;              // -sysin: the program to run; empty when not given
  bool splash = true;             // -SPLASH [ON] / -SPLASH OFF / -NOSPLASH
  bool icon = false;              // -ICON / -NOICON
};

// false with SAS's kind of ERROR text (without "ERROR: ") for what SAS would refuse: an unknown
// option, an option without its value, an unclosed quote or parenthesis, no -sysin. What is
// parsed before the fault is left in *cl (so that the log can still be opened).
bool parseCommandLine(const std::string &text, CommandLine *cl, std::string *why);

}  // namespace sas

#endif
