// peers/sas/knobs.cpp -- parsing the fault knobs, all in one place.
#include "sas/knobs.h"

#include <cstdio>
#include <cstring>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "sas/calendar.h"
#include "sas/text.h"

namespace sas {

namespace {

bool parseInt(const std::string &s, int *v) {
  int64_t x = 0;
  if (!parseInteger(s, &x) || x < INT32_MIN || x > INT32_MAX) return false;
  *v = (int)x;
  return true;
}

bool parseTask(const std::string &s, int *task) { return parseInt(s, task) && *task > 0; }

}  // namespace

bool parseKnobs(const std::function<const char *(const char *)> &getenv, Knobs *knobs, std::string *why) {
  Knobs k;
  auto bad = [why](const char *name, const std::string &value, const char *form) {
    *why = std::string(name) + "=" + value + ": expected " + form;
    return false;
  };
  if (const char *v = getenv("TESSEL_SAS_EXIT_DURING")) {
    std::string s = v;
    size_t c = s.find(':');
    std::string mode = c == std::string::npos ? "" : lower(s.substr(c + 1));
    if (c == std::string::npos || !parseTask(s.substr(0, c), &k.exitDuringTask) || (mode != "hold" && mode != "release"))
      return bad("TESSEL_SAS_EXIT_DURING", s, "<task>:hold or <task>:release");
    k.exitHolding = mode == "hold";
  }
  if (const char *v = getenv("TESSEL_SAS_NEVER_TAKE")) {
    if (!parseTask(v, &k.neverTakeTask)) return bad("TESSEL_SAS_NEVER_TAKE", v, "<task>");
  }
  const struct {
    const char *name;
    int *task;
    double *seconds;
  } timed[] = {{"TESSEL_SAS_HOLD_MUTEX", &k.holdTask, &k.holdSeconds}, {"TESSEL_SAS_DELAY", &k.delayTask, &k.delaySeconds}};
  for (const auto &t : timed) {
    if (const char *v = getenv(t.name)) {
      std::string s = v;
      size_t c = s.find(':');
      if (c == std::string::npos || !parseTask(s.substr(0, c), t.task) || !parseSeconds(s.substr(c + 1), t.seconds))
        return bad(t.name, s, "<task>:<seconds> (0 to 86400, a fraction allowed)");
    }
  }
  if (const char *v = getenv("TESSEL_SAS_ANSWER")) {
    std::string s = v;
    size_t c1 = s.find(':');
    size_t c2 = c1 == std::string::npos ? c1 : s.find(':', c1 + 1);
    size_t c3 = c2 == std::string::npos ? c2 : s.find(':', c2 + 1);
    if (c3 == std::string::npos || !parseTask(s.substr(0, c1), &k.answerTask) ||
        !parseInt(s.substr(c1 + 1, c2 - c1 - 1), &k.answerCode) ||
        !parseInt(s.substr(c2 + 1, c3 - c2 - 1), &k.answerDetail))
      return bad("TESSEL_SAS_ANSWER", s, "<task>:<code>:<detail>:<text>");
    k.answerText = s.substr(c3 + 1);
  }
  if (const char *v = getenv("TESSEL_SAS_LET")) {
    std::string s = v;
    size_t c = s.find(':');
    size_t eq = c == std::string::npos ? c : s.find('=', c + 1);
    std::string name = eq == std::string::npos ? "" : s.substr(c + 1, eq - c - 1);
    bool valid = !name.empty() && isNameStart(name[0]);
    for (char ch : name) valid = valid && isNameChar(ch);
    if (eq == std::string::npos || !parseTask(s.substr(0, c), &k.letTask) || !valid)
      return bad("TESSEL_SAS_LET", s, "<task>:<name>=<value>");
    k.letName = name;
    k.letValue = s.substr(eq + 1);
  }
  if (const char *v = getenv("TESSEL_SAS_EXIT_AT_START")) {
    if (!parseInt(v, &k.exitAtStartCode)) return bad("TESSEL_SAS_EXIT_AT_START", v, "<exit code>");
    k.exitAtStart = true;
  }
  if (const char *v = getenv("TESSEL_SAS_TEAR_EXCHANGE")) {
    std::string s = v;
    size_t c = s.find(':');
    int bytes = -1;
    if (c == std::string::npos || !parseTask(s.substr(0, c), &k.tearTask) || !parseInt(s.substr(c + 1), &bytes) ||
        bytes < 0)
      return bad("TESSEL_SAS_TEAR_EXCHANGE", s, "<task>:<bytes> (0 or more)");
    k.tearBytes = bytes;
  }
  if (const char *v = getenv("TESSEL_SAS_EXIT_IDLE")) {
    if (!parseSeconds(v, &k.exitIdleSeconds) || k.exitIdleSeconds <= 0)
      return bad("TESSEL_SAS_EXIT_IDLE", v, "<seconds> (above 0 up to 86400, a fraction allowed)");
  }
  if (const char *v = getenv("TESSEL_SAS_CLOCK")) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    char t = 0, extra = 0;
    if (std::sscanf(v, "%4d-%2d-%2d%c%2d:%2d%c", &y, &mo, &d, &t, &h, &mi, &extra) != 6 || t != 'T' || y < 1970 ||
        mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59)
      return bad("TESSEL_SAS_CLOCK", v, "<yyyy-mm-dd>T<hh:mm>");
    long long days = sasDate(y, mo, d) - kSasDaysAt1970;
    k.sessionStart = days * 86400 + h * 3600 + mi * 60;
  }
  if (const char *v = getenv("TESSEL_SAS_RECORD_TIMES")) k.recordTimes = *v != 0 && std::strcmp(v, "0") != 0;
  *knobs = k;
  return true;
}

bool knobsFromEnvironment(Knobs *knobs, std::string *why) {
  std::vector<std::string> held;  // keeps the values alive while they are parsed
  held.reserve(16);
  auto get = [&held](const char *name) -> const char * {
    char buf[4096];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return nullptr;
    held.emplace_back(buf, n);
    return held.back().c_str();
  };
  return parseKnobs(get, knobs, why);
}

}  // namespace sas
