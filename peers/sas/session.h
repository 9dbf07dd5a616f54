// peers/sas/session.h -- the state of one SAS session, kept for the life of the process: librefs
// (WORK in a folder of its own under the system's temporary folder, removed with the session),
// system options, global macro variables (SYSERR and SYSCC among them), defined macros, titles and
// the running number of source lines in the log.
//
// Not thread-safe by itself: one program runs at a time. The task loop guards it for callers on
// other threads.
#ifndef TESSEL_SAS_SESSION_H
#define TESSEL_SAS_SESSION_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sas {

constexpr int64_t kObsMax = INT64_MAX;  // OBS=MAX

// A macro as %MACRO defined it: its parameters (positional first, then keyword ones with their
// defaults) and its body, kept as written.
struct MacroDef {
  std::string name;  // upper case
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> keyword;
  std::string body;
};

struct Options {
  bool syntaxcheck = true;   // batch SAS checks syntax after an error in a step
  bool dmssynchk = false;
  bool replace = true;
  int64_t obs = kObsMax;
  std::vector<std::string> fmtsearch{"WORK", "LIBRARY"};
  int linesize = 132;  // LS=, the listing's line width (64 to 256)
  int pagesize = 60;   // PS=, lines per listing page (15 to 32767)
  bool date = true;    // DATE: the date on each listing page's title line
  bool number = true;  // NUMBER: the page number there
  bool center = true;  // CENTER: titles and tables centred in the line
};

class Session {
 public:
  // Makes the WORK folder; workFolder() is empty (and the session still usable) when that fails.
  Session();
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // ---- Librefs: names upper case, folders as given ----
  bool assignLibref(const std::string &ref, const std::string &folder);
  bool clearLibref(const std::string &ref);  // false when it was not assigned
  // The library's folder, or empty when the libref is not assigned.
  std::string librefFolder(const std::string &ref) const;
  const std::string &workFolder() const { return work_; }

  // ---- Macro variables (global scope), names without regard to case ----
  // SYSCC and SYSERR are numbers: setting them takes the integer value of the text (0 if none).
  void setMacroVar(const std::string &name, const std::string &value);
  bool getMacroVar(const std::string &name, std::string *value) const;
  bool hasMacroVar(const std::string &name) const;
  int64_t syscc() const { return syscc_; }
  int64_t syserr() const { return syserr_; }
  void setSyscc(int64_t v) { syscc_ = v; }
  void setSyserr(int64_t v) { syserr_ = v; }
  // An ERROR (8) or WARNING (4) raises SYSCC to at least that level.
  void raiseSyscc(int64_t level) {
    if (syscc_ < level) syscc_ = level;
  }

  // ---- Macros ----
  void defineMacro(const MacroDef &def);
  const MacroDef *findMacro(const std::string &name) const;

  Options options;
  std::map<int, std::string> titles;  // TITLEn texts by n
  int nextLineNumber = 1;             // the number the next echoed source line gets

 private:
  std::string work_;  // the WORK folder; empty when it could not be made
  std::map<std::string, std::string> librefs_;
  std::map<std::string, std::string> vars_;  // upper-case name -> value (with macro quoting marks)
  std::map<std::string, MacroDef> macros_;
  int64_t syscc_ = 0;
  int64_t syserr_ = 0;
};

}  // namespace sas

#endif
