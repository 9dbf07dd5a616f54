// peers/sas/procs.cpp -- the table of procedures and the global statements that go with them.
#include <cstring>

#include "sas/program.h"
#include "sas/text.h"

namespace sas {

namespace {

bool runDisplay(Program &program, Step &step) { return program.procDisplay(step); }

const char *const kNoStatements[] = {nullptr};

const ProcEntry kProcs[] = {
    {"DISPLAY", kNoStatements, runDisplay},
};

}  // namespace

const ProcEntry *findProc(const std::string &name) {
  for (const ProcEntry &p : kProcs)
    if (name == p.name) return &p;
  return nullptr;
}

bool procGlobalStatement(Program &program, const std::vector<Token> &t) {
  (void)program;
  (void)t;
  return false;
}

}  // namespace sas
