// peers/sas/knobs.h -- the fault knobs: environment variables, read only by the stand-in, that make
// it fail the way a test of the link program needs (exit during a task, never take a task up, hold
// the mutex, delay a reply, answer with a given code, set a macro variable, exit at start, tear the
// exchange file, exit idle while holding the mutex).
// Each knob names one task; a task id of 0 means the knob is not set.
#ifndef TESSEL_SAS_KNOBS_H
#define TESSEL_SAS_KNOBS_H

#include <functional>
#include <string>

namespace sas {

struct Knobs {
  int exitDuringTask = 0;   // TESSEL_SAS_EXIT_DURING=<task>:hold|release
  bool exitHolding = false; // hold: exit still owning the task mutex; release: after releasing it
  int neverTakeTask = 0;    // TESSEL_SAS_NEVER_TAKE=<task>
  int holdTask = 0;         // TESSEL_SAS_HOLD_MUTEX=<task>:<seconds>
  double holdSeconds = 0;
  int delayTask = 0;        // TESSEL_SAS_DELAY=<task>:<seconds>
  double delaySeconds = 0;
  int answerTask = 0;       // TESSEL_SAS_ANSWER=<task>:<code>:<detail>:<text>
  int answerCode = 0;
  int answerDetail = 0;
  std::string answerText;   // everything after the third colon; may be empty, may hold colons
  int letTask = 0;          // TESSEL_SAS_LET=<task>:<name>=<value>
  std::string letName;
  std::string letValue;
  bool exitAtStart = false; // TESSEL_SAS_EXIT_AT_START=<code>
  int exitAtStartCode = 0;
  int tearTask = 0;         // TESSEL_SAS_TEAR_EXCHANGE=<task>:<bytes>: after a 999 reply's pass the
  long long tearBytes = 0;  // exchange file is cut to that many bytes (more than it has: left whole)
  // TESSEL_SAS_EXIT_IDLE=<seconds>: the first poll at least that long after the loop started ends
  // the process (code 3) while it owns the task mutex between tasks, so that the link program's
  // next task finds the mutex abandoned before it has written anything. 0: not set.
  double exitIdleSeconds = 0;
  // TESSEL_SAS_CLOCK=<yyyy-mm-dd>T<hh:mm>: the session's start on the local clock, so that listing
  // pages carry a fixed date and time in tests. 0: the real start.
  long long sessionStart = 0;  // seconds since 1970 on the local clock
  // TESSEL_SAS_RECORD_TIMES=1: the task record also gets "time <task> <taken> <replied>" after
  // each task, in milliseconds of the performance counter (the kernel stand-in's Clock[]), for
  // the benchmarks.
  bool recordTimes = false;
};

// Reads every knob through getenv (null for an unset variable). false with the variable and the
// reason when a value is malformed.
bool parseKnobs(const std::function<const char *(const char *)> &getenv, Knobs *knobs, std::string *why);
// The same from the process environment.
bool knobsFromEnvironment(Knobs *knobs, std::string *why);

}  // namespace sas

#endif
