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
  bool fmterr = true;        // FMTERR: a FORMAT or ATTRIB statement naming an unknown format is an ERROR
  bool replace = true;
  int64_t obs = kObsMax;
  std::vector<std::string> fmtsearch{"WORK", "LIBRARY"};
  int linesize = 132;  // LS=, the listing's line width (64 to 256)
  int pagesize = 60;   // PS=, lines per listing page (15 to 32767)
  bool date = true;    // DATE: the date on each listing page's title line
  bool number = true;  // NUMBER: the page number there
  bool center = true;  // CENTER: titles and tables centred in the line
  bool validmemnameExtend = false;  // VALIDMEMNAME=EXTEND: member names may be name literals ('my data'n)
};

// A format PROC FORMAT VALUE made: its ranges in the order written, searched first to last.
struct UserFormatRange {
  bool other = false;      // OTHER=: every value no other range takes
  bool lowInf = false;     // LOW: no lower bound
  bool highInf = false;    // HIGH: no upper bound
  bool lowExcl = false;    // "<" after the lower bound (low<-high)
  bool highExcl = false;   // "<" before the upper bound (low-<high)
  double low = 0, high = 0;      // numeric bounds; equal for one value
  char missing = 0;              // a range of one missing value: its kind ('.', 'A'..'Z', '_')
  std::string lowText, highText; // character bounds
  std::string label;       // the text written for a value in the range
};
struct UserFormat {
  std::string name;  // upper case, "$" first for a character format
  bool character = false;
  std::vector<UserFormatRange> ranges;
  int defaultWidth = 1;  // the longest label, the width when none is asked for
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

  // ---- User formats, kept per library (WORK, LIBRARY or any libref) ----
  // Adds or replaces a format of library lib (upper case).
  void storeFormat(const std::string &lib, const UserFormat &f);
  bool hasFormat(const std::string &lib, const std::string &name) const;
  // The format named name (upper case, "$" first for a character one) as FMTSEARCH finds it: WORK
  // and LIBRARY first unless the list places them, then the list in its order; null when none has it.
  const UserFormat *findFormat(const std::string &name) const;
  const std::map<std::string, UserFormat> *formatsOf(const std::string &lib) const;

  Options options;
  std::map<int, std::string> titles;  // TITLEn texts by n
  int nextPage = 1;                   // the listing's next page number; pages run on through the session
  int64_t started = 0;  // local time the session began, seconds since 1970 as on a local clock; listings date their pages by it
  bool clockStands = false;  // a fixed clock (tests): steps report 0.00 seconds whatever they took
  std::map<std::string, std::string> odsOutput;  // ODS OUTPUT: table name (upper case) -> "LIB.MEMBER", until a step makes it
  bool odsListing = true;                        // ODS LISTING open: procedures print to the listing
  std::string lastDataset;            // the data set made last as datasetText names it (_LAST_); empty: none
  int nextLineNumber = 1;             // the number the next echoed source line gets

 private:
  std::string work_;  // the WORK folder; empty when it could not be made
  std::map<std::string, std::string> librefs_;
  std::map<std::string, std::string> vars_;  // upper-case name -> value (with macro quoting marks)
  std::map<std::string, MacroDef> macros_;
  std::map<std::string, std::map<std::string, UserFormat>> formats_;  // library -> name -> format
  int64_t syscc_ = 0;
  int64_t syserr_ = 0;
};

}  // namespace sas

#endif
