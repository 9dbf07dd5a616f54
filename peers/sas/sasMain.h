// peers/sas/sasMain.h -- sas.exe as a whole: the command line, the default log with its banner,
// the start-up program, and the task loop that its PROC DISPLAY starts.
#ifndef TESSEL_SAS_SASMAIN_H
#define TESSEL_SAS_SASMAIN_H

#include <string>

namespace sas {

// Runs the stand-in for the whole command-line text and returns the process's exit code: 0 when
// the task loop ran and ended with a terminate task, or the program ran clean; 1 after warnings;
// 2 after an ERROR, or when the command line, the knobs or the -sysin file are refused.
int runSas(const std::string &commandLine);

}  // namespace sas

#endif
