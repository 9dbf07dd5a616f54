// peers/sas/statements.cpp -- the statements a program may hold: the global statements (OPTIONS,
// LIBNAME, TITLE, RUN, QUIT), the start and end of steps, and PROC DISPLAY, with SAS's messages for
// what is not valid.
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "sas/catalog.h"
#include "sas/program.h"
#include "sas/text.h"

namespace sas {

namespace {

using Clock = std::chrono::steady_clock;

// Options that change nothing this program can show; accepted so that ordinary programs run.
const char *const kQuietFlags[] = {"NOTES", "SOURCE", "SOURCE2", "MPRINT", "MLOGIC", "SYMBOLGEN", "STIMER", "FULLSTIMER"};
const char *const kQuietValues[] = {"ERRORS"};

bool isWord(const Token &t, const char *w) { return t.kind == TokKind::Word && iequals(t.text, w); }

std::string joinPath(const std::string &folder, const std::string &name) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
  return folder + "\\" + name;
}

// The file in folder whose name equals name without regard to case; empty when there is none.
std::string findFileNoCase(const std::string &folder, const std::string &name) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(joinPath(folder, "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string found;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && iequals(fd.cFileName, name)) {
      found = joinPath(folder, fd.cFileName);
      break;
    }
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return found;
}

bool validLibref(const std::string &ref) {
  if (ref.empty() || ref.size() > 8 || !isNameStart(ref[0])) return false;
  for (char c : ref)
    if (!isNameChar(c)) return false;
  return true;
}

}  // namespace

Program::Program(Session &session, LogSink &log, LogSink *listing, Host *host)
    : session_(session), echo_(log), log_(echo_), listing_(listing), host_(host), macros_(session, echo_) {}

Program::~Program() = default;

void Program::statementNotValid() {
  // The marker goes under the statement's first token.
  errorMarker(markAt_, markWord_.empty() ? 1 : markWord_.size(), {180});
  log_.line("ERROR 180-322: Statement is not valid or it is used out of proper order.");
  log_.line("");
  session_.raiseSyscc(8);
  if (step_) step_->failed = true;
}

void Program::execute(const std::string &statement) {
  std::vector<Token> t;
  std::string why;
  if (!tokenize(statement, &t, &why)) {
    error(why);
    if (step_) step_->failed = true;
    return;
  }
  if (t.empty()) return;
  markAt_ = t[0].pos;
  markWord_ = t[0].text.empty() ? std::string(" ") : statement.substr(t[0].pos, t[0].end - t[0].pos);
  static const struct {
    const char *word;
    void (Program::*fn)(const std::vector<Token> &);
  } kGlobal[] = {{"OPTIONS", &Program::stOptions}, {"OPTION", &Program::stOptions}, {"LIBNAME", &Program::stLibname},
                 {"RUN", &Program::stRun},         {"QUIT", &Program::stRun},      {"PROC", &Program::stProc},
                 {"DATA", &Program::stData}};
  if (procGlobalStatement(*this, t)) return;
  if (t[0].kind == TokKind::Word) {
    for (const auto &g : kGlobal)
      if (iequals(t[0].text, g.word)) {
        (this->*g.fn)(t);
        return;
      }
    std::string w = upper(t[0].text);
    if (w.compare(0, 5, "TITLE") == 0 && w.find_first_not_of("0123456789", 5) == std::string::npos) {
      stTitle(t);
      return;
    }
  }
  if (step_ && step_->isData) {
    dataStatement(*this, *step_, t, statement);
    return;
  }
  if (step_ && step_->entry && step_->entry->statements && t[0].kind == TokKind::Word) {
    std::string w = upper(t[0].text);
    for (const char *const *s = step_->entry->statements; *s; ++s)
      if (w == *s) {
        step_->statements.push_back(t);
        return;
      }
  }
  if (step_ && !step_->entry && !step_->isData) return;  // the step of an unknown procedure: already an ERROR
  statementNotValid();
}

void Program::endStep() {
  echo_.flush();  // the statement that ends the step is in the log before the step runs
  if (!step_) return;
  std::unique_ptr<Step> step = std::move(step_);
  auto started = Clock::now();
  bool ok = !step->failed && (step->isData ? runDataStep(*this, *step) : step->entry && step->entry->run(*this, *step));
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  if (!ok) {
    session_.setSyserr(step->failed ? 3000 : 1012);
    note("The SAS System stopped processing this step because of errors.");
    if (session_.options.syntaxcheck) {
      session_.options.obs = 0;
      session_.options.replace = false;
      note("SAS set option OBS=0 and will continue to check statements. This might cause NOTE: No observations in "
           "a data set.");
    }
    if (step->isData) dataStepStopped(*this, *step);
  } else {
    session_.setSyserr(step->warned ? 4 : 0);
  }
  stepTimes(step->isData ? std::string("DATA statement") : "PROCEDURE " + step->proc, seconds);
  log_.line("");
}

void Program::stRun(const std::vector<Token> &t) {
  if (t.size() > 1 && !(t.size() == 2 && isWord(t[1], "CANCEL"))) {
    log_.line("ERROR 22-322: Syntax error, expecting one of the following: ;, CANCEL.");
    session_.raiseSyscc(8);
    if (step_) step_->failed = true;
  }
  if (t.size() == 2 && isWord(t[1], "CANCEL") && step_) {
    step_.reset();
    return;
  }
  endStep();
}

void Program::stOptions(const std::vector<Token> &t) {
  Options &o = session_.options;
  size_t k = 1;
  while (k < t.size()) {
    if (t[k].kind != TokKind::Word) {
      log_.line("ERROR 13-12: Unrecognized SAS option name, " + t[k].text + ".");
      session_.raiseSyscc(8);
      ++k;
      continue;
    }
    std::string name = upper(t[k].text);
    bool hasValue = isSym(t, k + 1, "=");
    if (hasValue && (name == "OBS")) {
      if (k + 2 < t.size() && isWord(t[k + 2], "MAX")) {
        o.obs = kObsMax;
      } else {
        int64_t v = 0;
        if (k + 2 >= t.size() || t[k + 2].kind != TokKind::Number || !parseInteger(t[k + 2].text, &v) || v < 0) {
          log_.line("ERROR 18-12: Option value for SAS option OBS must be greater than or equal to 0.");
          session_.raiseSyscc(8);
        } else {
          o.obs = v;
        }
      }
      k += 3;
      continue;
    }
    if (hasValue && name == "FMTSEARCH") {
      std::vector<std::string> list;
      size_t j = k + 2;
      if (isSym(t, j, "(")) {
        ++j;
        while (j < t.size() && !isSym(t, j, ")")) {
          std::string item = upper(t[j].text);
          while (isSym(t, j + 1, ".") && j + 2 < t.size()) {
            item += "." + upper(t[j + 2].text);
            j += 2;
          }
          list.push_back(item);
          ++j;
        }
        ++j;
      } else if (j < t.size()) {
        list.push_back(upper(t[j].text));
        ++j;
      }
      o.fmtsearch = list;
      loadSearchedCatalogs(session_);  // formats an earlier session left in those libraries' catalogs
      k = j;
      continue;
    }
    if (hasValue && name == "VALIDMEMNAME") {
      std::string v = k + 2 < t.size() && t[k + 2].kind == TokKind::Word ? upper(t[k + 2].text) : "";
      if (v == "EXTEND" || v == "COMPATIBLE" || v == "COMPAT") {
        o.validmemnameExtend = v == "EXTEND";
      } else {
        log_.line("ERROR 18-12: Option value for SAS option VALIDMEMNAME must be COMPATIBLE or EXTEND.");
        session_.raiseSyscc(8);
      }
      k += 3;
      continue;
    }
    if (hasValue && (name == "LS" || name == "LINESIZE" || name == "PS" || name == "PAGESIZE")) {
      bool ls = name[0] == 'L';
      int64_t v = 0;
      int64_t lo = ls ? 64 : 15, hi = ls ? 256 : 32767;
      if (k + 2 >= t.size() || !parseInteger(t[k + 2].text, &v) || v < lo || v > hi) {
        log_.line("ERROR 18-12: Option value for SAS option " + std::string(ls ? "LINESIZE" : "PAGESIZE") +
                  " must be between " + std::to_string(lo) + " and " + std::to_string(hi) + ".");
        session_.raiseSyscc(8);
      } else {
        (ls ? o.linesize : o.pagesize) = int(v);
      }
      k += 3;
      continue;
    }
    bool quietValue = false;
    for (const char *q : kQuietValues) quietValue = quietValue || (hasValue && name == q);
    if (quietValue) {
      k += 3;
      continue;
    }
    bool neg = name.compare(0, 2, "NO") == 0;
    std::string base = neg ? name.substr(2) : name;
    bool *flag = base == "SYNTAXCHECK" ? &o.syntaxcheck
                 : base == "DMSSYNCHK" ? &o.dmssynchk
                 : base == "FMTERR"    ? &o.fmterr
                 : base == "REPLACE"   ? &o.replace
                 : base == "DATE"      ? &o.date
                 : base == "NUMBER"    ? &o.number
                 : base == "CENTER"    ? &o.center
                                       : nullptr;
    bool quietFlag = false;
    for (const char *q : kQuietFlags) quietFlag = quietFlag || base == q;
    if (flag && !hasValue) {
      *flag = !neg;
    } else if (!quietFlag || hasValue) {
      log_.line("ERROR 13-12: Unrecognized SAS option name, " + name + ".");
      session_.raiseSyscc(8);
      if (hasValue) k += 2;
    }
    ++k;
  }
}

void Program::stLibname(const std::vector<Token> &t) {
  if (t.size() < 2 || t[1].kind != TokKind::Word) {
    log_.line("ERROR 22-7: Invalid option name.");
    session_.raiseSyscc(8);
    return;
  }
  std::string ref = upper(t[1].text);
  if (t.size() == 2 || (t.size() == 3 && isWord(t[2], "CLEAR"))) {
    if (ref == "_ALL_") {
      note("All librefs have been deassigned.");
      return;
    }
    if (session_.clearLibref(ref)) note("Libref " + ref + " has been deassigned.");
    else warning("Libref " + ref + " is not assigned.");
    return;
  }
  if (!validLibref(ref)) {
    error(ref.size() > 8 ? "Libref " + ref + " exceeds 8 characters." : "Libref " + ref + " is not valid.");
    return;
  }
  size_t k = 2;
  if (k < t.size() && t[k].kind == TokKind::Word) ++k;  // an engine name (V9, BASE): one engine here
  if (k >= t.size() || t[k].kind != TokKind::String || k + 1 != t.size()) {
    log_.line("ERROR 22-7: Invalid option name " + (k < t.size() ? t[k].text : std::string()) + ".");
    session_.raiseSyscc(8);
    return;
  }
  std::string folder = t[k].text;
  session_.assignLibref(ref, folder);
  if (!folderExists(folder)) {
    note("Library " + ref + " does not exist.");
    return;
  }
  note("Libref " + ref + " was successfully assigned as follows: ");
  log_.line("      Engine:        V9");
  log_.line("      Physical Name: " + folder);
}

void Program::stTitle(const std::vector<Token> &t) {
  std::string w = upper(t[0].text);
  int n = w.size() > 5 ? std::atoi(w.c_str() + 5) : 1;
  if (n < 1 || n > 10) {
    statementNotValid();
    return;
  }
  for (auto it = session_.titles.lower_bound(n); it != session_.titles.end();) it = session_.titles.erase(it);
  if (t.size() >= 2 && t[1].kind == TokKind::String) session_.titles[n] = t[1].text;
}

void Program::stProc(const std::vector<Token> &t) {
  endStep();
  step_.reset(new Step);
  if (t.size() < 2 || t[1].kind != TokKind::Word) {
    statementNotValid();
    step_->proc = "";
    return;
  }
  step_->proc = upper(t[1].text);
  step_->header = t;
  step_->entry = findProc(step_->proc);
  if (!step_->entry) {
    error("Procedure " + step_->proc + " not found.");
    step_->failed = true;
  }
}

void Program::stData(const std::vector<Token> &t) {
  endStep();
  step_.reset(new Step);
  step_->proc = "DATA";
  step_->isData = true;
  step_->header = t;
  dataStatement(*this, *step_, t, "");
}

// PROC DISPLAY C=<libref>.<catalog>.<entry>.<type>: the task loop's entry runs the task loop,
// through the host, when the catalog file is in the library's folder.
bool Program::procDisplay(Step &step) {
  const std::vector<Token> &t = step.header;
  size_t k = 2;
  std::vector<std::string> parts;
  if (k < t.size() && (isWord(t[k], "C") || isWord(t[k], "CAT") || isWord(t[k], "CATALOG")) && isSym(t, k + 1, "=")) {
    k += 2;
    while (k < t.size() && t[k].kind == TokKind::Word) {
      parts.push_back(upper(t[k].text));
      if (!isSym(t, k + 1, ".")) break;
      k += 2;
    }
  }
  if (parts.size() != 4) {
    error("A catalog entry name of the form libref.catalog.entry.type is required.");
    return false;
  }
  DisplayEntry e;
  e.libref = parts[0];
  e.catalog = parts[1];
  e.entry = parts[2];
  e.type = parts[3];
  e.folder = session_.librefFolder(e.libref);
  if (e.folder.empty()) {
    error("Libref " + e.libref + " is not assigned.");
    return false;
  }
  if (findFileNoCase(e.folder, lower(e.catalog) + ".sas7bcat").empty()) {
    error("Catalog " + e.libref + "." + e.catalog + " does not exist.");
    return false;
  }
  if (e.entry != "LOOPER" || e.type != "SCL") {
    error("Entry " + e.entry + "." + e.type + " not found in catalog " + e.libref + "." + e.catalog + ".");
    return false;
  }
  std::string why;
  if (!host_) {
    error("Entry " + e.entry + "." + e.type + " cannot run here: no task loop.");
    return false;
  }
  if (!host_->display(e, *this, &why)) {
    error(why);
    return false;
  }
  return true;
}

}  // namespace sas
