// peers/sas/dataStep.cpp -- the DATA step.
#include "sas/program.h"

namespace sas {

void dataStatement(Program &program, Step &step, const std::vector<Token> &t, const std::string &text) {
  (void)step;
  (void)t;
  if (!text.empty()) program.statementNotValid();
}

bool runDataStep(Program &program, Step &step) {
  (void)step;
  program.error("The DATA step is not available in this version of the stand-in.");
  return false;
}

}  // namespace sas
