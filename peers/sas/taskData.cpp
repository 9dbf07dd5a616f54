// peers/sas/taskData.cpp -- the data tasks of the task loop: assign a libref (200), does a data set
// exist (201), write a data set into the data exchange file through calyx.dll (300), create a data
// set from the data exchange file (400), and run the format-metadata programs with the format
// library's formats loaded (103, 104).
//
// Tasks 200, 300 and 400 log what they do in the print-to log, made afresh for the task as for a submit:
// NOTEs when they succeed, an ERROR in SAS's words when they fail; the same text goes back as the
// status text of the reply above 1000. Their failures leave SYSCC alone: the reply reports them.
#include <windows.h>

#include <cstring>
#include <map>
#include <set>

#include "sas/calyxLink.h"
#include "sas/catalog.h"
#include "sas/dataset.h"
#include "sas/formats.h"
#include "sas/log.h"
#include "sas/protect.h"
#include "sas/taskLoop.h"
#include "sas/text.h"

namespace sas {

namespace {

std::string requestString(const TaskRequest &req, int i) {
  return req.pszString[i] && req.nLength[i] > 0 ? std::string(req.pszString[i], (size_t)req.nLength[i]) : std::string();
}

bool validLibrefName(const std::string &ref) {
  if (ref.empty() || ref.size() > 8 || !isNameStart(ref[0])) return false;
  for (char c : ref)
    if (!isNameChar(c)) return false;
  return true;
}

// A task's log: the print-to log made afresh, and the failure that goes both there and into the
// reply.
struct TaskLog {
  FileLog file;
  bool open = false;
  explicit TaskLog(const std::string &path) {
    std::string why;
    open = !path.empty() && file.open(path, false, &why);
  }
  ~TaskLog() {
    if (open) {
      file.line("");
      file.close();
    }
  }
  void line(const std::string &text) {
    if (open) file.line(text);
  }
  TaskReply fail(const std::string &text) {
    line("ERROR: " + text);
    TaskReply r;
    r.code = kTaskRCFailed;
    r.text = "ERROR: " + text;
    return r;
  }
};

// The format-width file the link program writes: a count, then per rule the name's length, the
// name (upper case) and the width, all 32-bit little-endian. false with the reason when it cannot
// be read or is not of that shape.
bool readFormatWidths(const std::string &path, std::map<std::string, int> *widths, std::string *why) {
  std::string data;
  if (!readWholeFile(path, &data)) {
    *why = "The format-width file " + path + " cannot be opened.";
    return false;
  }
  size_t at = 0;
  auto word = [&](int32_t *v) {
    if (at + 4 > data.size()) return false;
    std::memcpy(v, data.data() + at, 4);
    at += 4;
    return true;
  };
  int32_t count = 0;
  bool ok = word(&count) && count >= 0 && count <= 32767;
  for (int32_t i = 0; ok && i < count; ++i) {
    int32_t len = 0, width = 0;
    ok = word(&len) && len >= 1 && len <= 32 && at + (size_t)len <= data.size();
    if (!ok) break;
    std::string name = upper(data.substr(at, (size_t)len));
    at += (size_t)len;
    ok = word(&width) && width >= 1;
    if (ok) (*widths)[name] = width;
  }
  if (!ok || at != data.size()) {
    *why = "The format-width file " + path + " is damaged.";
    return false;
  }
  return true;
}

// The text in buf without blanks, tabs, CR and LF at either end (buf keeps its leading ones); null
// when nothing is left.
const char *trimmedText(std::string *buf) {
  size_t e = buf->size();
  while (e > 0 && isBlank((*buf)[e - 1])) --e;
  buf->resize(e);
  size_t b = 0;
  while (b < e && isBlank((*buf)[b])) ++b;
  return b < e ? buf->c_str() + b : nullptr;
}

}  // namespace

// Task 200: the libref (second string) for the folder (first string), with the LIBNAME
// statement's rules and NOTEs. 1000 on success.
TaskReply TaskLoop::taskAssignLibname(const TaskRequest &req) {
  std::string folder = trim(requestString(req, 0)), ref = upper(trim(requestString(req, 1)));
  TaskLog log(cfg_.printtoLog);
  if (!validLibrefName(ref))
    return log.fail(ref.size() > 8 ? "Libref " + ref + " exceeds 8 characters." : "Libref " + ref + " is not valid.");
  if (ref == "WORK") return log.fail("Libref WORK cannot be assigned again: it is the session's own library.");
  if (folder.empty() || !folderExists(folder)) {
    // SAS would assign a libref to a folder that is not there; the link program asks for a library.
    log.line("NOTE: Library " + ref + " does not exist.");
    TaskReply r;
    r.code = kTaskRCFailed;
    r.text = "Library " + ref + " does not exist: " + folder;
    return r;
  }
  session_.assignLibref(ref, folder);
  log.line("NOTE: Libref " + ref + " was successfully assigned as follows: ");
  log.line("      Engine:        V9");
  log.line("      Physical Name: " + folder);
  TaskReply r;
  r.code = kTaskRCDoneWithStatus;
  r.text = "Libref " + ref + " was successfully assigned.";
  return r;
}

// Task 201: 1000 when the data set exists, 1001 when it does not (or the libref is not assigned).
// Existence needs no password, as in SAS.
TaskReply TaskLoop::taskDatasetExists(const TaskRequest &req) {
  TaskReply r;
  LibMember lm;
  std::string why;
  if (!parseLibMember(requestString(req, 0), &lm, &why)) {
    r.code = kTaskRCFailed;
    r.text = why;
    return r;
  }
  std::string folder = session_.librefFolder(lm.lib);
  if (!folder.empty() && datasetExists(folder, lm.member)) {
    r.code = kTaskRCDoneWithStatus;
    r.text = lm.name() + " exists.";
  } else {
    r.code = kTaskRCFailed;
    r.text = folder.empty() ? "Libref " + lm.lib + " is not assigned." : lm.name() + " does not exist.";
  }
  return r;
}

// Tasks 103 and 104: the program that writes the format library's metadata (PROC FORMAT CNTLOUT=,
// PROC MEANS, the FMTSEARCH statement), with the formats of that library's catalog (the third
// string, "lib.catalog"; the second is its libref) loaded into the session first, so that task 300
// writes their texts.
TaskReply TaskLoop::taskFormatMetadata(const TaskRequest &req) {
  std::string lib = upper(trim(requestString(req, 1))), libDotMember = trim(requestString(req, 2));
  size_t dot = libDotMember.find('.');
  std::string cat = dot == std::string::npos ? std::string("FORMATS") : upper(trim(libDotMember.substr(dot + 1)));
  if (lib.empty() && dot != std::string::npos) lib = upper(trim(libDotMember.substr(0, dot)));
  std::string why;
  if (!lib.empty() && !loadCatalogFormats(session_, lib, cat, &why)) {
    TaskReply r;
    r.code = kTaskRCFailed;
    r.text = "ERROR: Catalog " + lib + "." + cat + " cannot be read: " + why + ".";
    return r;
  }
  return taskSubmit(req);
}

// Task 300: the data set of the first string (with its data set options) into the exchange file of
// the second, through calyx.dll: its attributes, its columns, the format widths of the format-width
// file (third string, when given), the protection flags, and its rows one by one, with formatted
// texts when the format flags (the first two of the five words) ask for them.
TaskReply TaskLoop::taskImport(const TaskRequest &req) {
  TaskLog log(cfg_.printtoLog);
  std::string text = requestString(req, 0), blob = trim(requestString(req, 1)), widthPath = trim(requestString(req, 2));
  bool numFormatted = req.importWords[0] != 0, charFormatted = req.importWords[1] != 0;
  LibMember lm;
  std::string why;
  if (!parseLibMember(text, &lm, &why)) return log.fail(why);
  std::string folder = session_.librefFolder(lm.lib);
  if (folder.empty()) return log.fail("Libref " + lm.lib + " is not assigned.");
  if (!datasetExists(folder, lm.member)) return log.fail("File " + lm.name() + ".DATA does not exist.");
  if (!checkAccess(folder, lm.member, lm.name(), Access::Read, lm.options, &why)) return log.fail(why);
  if (blob.empty()) blob = cfg_.dataFile;  // no path in the payload: the loop's own data file
  if (blob.empty()) return log.fail("No data exchange file was named for " + lm.name() + ".");
  std::map<std::string, int> widths;
  if (!widthPath.empty() && !readFormatWidths(widthPath, &widths, &why)) return log.fail(why);
  if (!calyx_->load(cfg_.installFolders, &why)) return log.fail(why + ".");
  std::unique_ptr<DatasetReader> reader = openDataset(folder, lm.member, &why);
  if (!reader) return log.fail("File " + lm.name() + ".DATA cannot be opened: " + why);
  const DatasetInfo &info = reader->info();
  if (info.vars.empty()) return log.fail("File " + lm.name() + ".DATA has no variables.");
  if (numFormatted || charFormatted) loadSearchedCatalogs(session_);
  Protection prot = protectionOf(folder, lm.member);
  int64_t nobs = info.nobs;
  if (lm.options.obs >= 0 && lm.options.obs < nobs) nobs = lm.options.obs;

  const CalyxApi &api = calyx_->api();
  auto calyxFail = [&](const char *what) {
    std::string detail = api.getlasterrorfromblob();
    api.setreadwritemode(1);  // abandons a write pass still open: its file is removed
    return log.fail(std::string("calyx.dll ") + what + " failed" + (detail.empty() ? "" : ": " + detail) + ".");
  };
  if (api.setpathtoblob(blob.c_str())) return calyxFail("setpathtoblob");
  if (api.setnvarsinblob((int)info.vars.size())) return calyxFail("setnvarsinblob");
  // Per column, decided once: whether its values carry formatted texts, and the format's writer.
  std::vector<ValueFormatter> formatters(info.vars.size());
  std::vector<char> formatted(info.vars.size(), 0);
  for (size_t i = 0; i < info.vars.size(); ++i) {
    const Variable &v = info.vars[i];
    int col = (int)i + 1;
    if (api.setvnameinblob(col, v.numeric ? 0 : 1, v.length, v.name.c_str(), v.label.empty() ? nullptr : v.label.c_str(),
                           v.format.empty() ? nullptr : v.format.c_str(),
                           v.informat.empty() ? nullptr : v.informat.c_str()))
      return calyxFail("setvnameinblob");
    auto w = widths.find(upper(v.name));
    if (w != widths.end() && api.setvfmtleninblob(col, w->second)) return calyxFail("setvfmtleninblob");
    FormatSpec spec;
    if (!v.format.empty() && parseFormatSpec(v.format, &spec) && (v.numeric ? numFormatted : charFormatted)) {
      formatted[i] = 1;
      // A FormatWidth rule writes the variable's texts at that width.
      if (w != widths.end()) spec.width = w->second;
      formatters[i] = ValueFormatter(spec, v.numeric, &session_);
    }
  }
  // The name as given, without its options clause: no password reaches the exchange file.
  std::string shown = trim(text.substr(0, text.find('(')));
  if (api.setlibdotmemberinblob(shown.c_str())) return calyxFail("setlibdotmemberinblob");
  if (api.setdslabelinblob(info.label.empty() ? nullptr : info.label.c_str())) return calyxFail("setdslabelinblob");
  if (api.setnobsinblob(nobs)) return calyxFail("setnobsinblob");
  if (api.setformattedtypesinblob(numFormatted ? 1 : 0, charFormatted ? 1 : 0)) return calyxFail("setformattedtypesinblob");
  if (api.sethasreadpwdinblob(prot.read ? 1 : 0, prot.encrypted ? 1 : 0)) return calyxFail("sethasreadpwdinblob");
  if (api.setreadwritemode(4)) return calyxFail("setreadwritemode(4)");
  if (api.setwriteblobphase(0)) return calyxFail("setwriteblobphase(0)");
  // The rows stream through: one row, one text and one formatted text are held at a time, each in
  // a buffer that is reused, so that a row costs no allocation once the buffers have grown.
  std::vector<Value> row;
  std::string textBuf, fmtBuf;
  const size_t nvars = info.vars.size();
  int64_t n = 0;
  for (; n < nobs && reader->next(&row); ++n) {
    for (size_t i = 0; i < nvars; ++i) {
      const Value &val = row[i];
      int col = (int)i + 1;
      const char *f = nullptr;
      if (info.vars[i].numeric) {
        if (val.missing) {
          if (api.setvvalnmissinblob(col, val.missing, nullptr)) return calyxFail("setvvalnmissinblob");
          continue;
        }
        if (formatted[i]) {
          formatters[i].format(val, &fmtBuf);
          f = trimmedText(&fmtBuf);
        }
        if (api.setvvalninblob(col, val.num, f)) return calyxFail("setvvalninblob");
      } else {
        // The value without its trailing blanks.
        size_t len = val.str.find_last_not_of(' ');
        textBuf.assign(val.str, 0, len == std::string::npos ? 0 : len + 1);
        if (formatted[i]) {
          formatters[i].format(val, &fmtBuf);
          size_t end = fmtBuf.find_last_not_of(' ');
          fmtBuf.resize(end == std::string::npos ? 0 : end + 1);
          if (!fmtBuf.empty()) f = fmtBuf.c_str();
        }
        if (api.setvvalsfmtinblob(col, textBuf.c_str(), f)) return calyxFail("setvvalsfmtinblob");
      }
    }
    if (api.setwriteblobphase(1)) return calyxFail("setwriteblobphase(1)");
  }
  if (n < nobs) {
    std::string detail = reader->error().empty() ? "it ends before its last observation" : reader->error();
    api.setreadwritemode(1);
    return log.fail("File " + lm.name() + ".DATA is damaged: " + detail);
  }
  if (api.setwriteblobphase(2)) return calyxFail("setwriteblobphase(2)");
  log.line("NOTE: There were " + std::to_string(n) + " observations read from the data set " + lm.name() + ".");
  TaskReply r;
  r.code = kTaskRCDone;
  return r;
}

// Task 400: the data set named by the first string (with its data set options: passwords,
// ENCRYPT=, LABEL=) made from the exchange file of the second, read through calyx.dll: the columns'
// names, types, lengths, labels, formats and informats, the data set label (LABEL= of the options
// clause first, else the exchange file's), and the rows one by one. The rows go into the store's
// temporary file, which replaces the member only when the whole exchange file has been read, so a
// failure leaves an existing member as it was. 1000 with the data set NOTE on success.
TaskReply TaskLoop::taskExport(const TaskRequest &req) {
  TaskLog log(cfg_.printtoLog);
  std::string text = requestString(req, 0), blob = trim(requestString(req, 1));
  LibMember lm;
  std::string why;
  if (!parseLibMember(text, &lm, &why)) return log.fail(why);
  const std::string name = lm.name();
  std::string folder = session_.librefFolder(lm.lib);
  if (folder.empty()) return log.fail("Libref " + lm.lib + " is not assigned.");
  if (blob.empty()) blob = cfg_.dataFile;  // no path in the payload: the loop's own data file
  if (blob.empty()) return log.fail("No data exchange file was named for " + name + ".");
  if (lm.options.encrypt && !lm.options.hasRead)
    return log.fail("ENCRYPT=YES requires a READ= or PW= password for " + name + ".");
  bool exists = datasetExists(folder, lm.member);
  // A step that writes nothing: SAS's WARNING in the log and as the failure's status text.
  auto notReplaced = [&](const char *because) {
    TaskReply r;
    r.code = kTaskRCFailed;
    r.text = "WARNING: Data set " + name + " was not replaced because " + because + ".";
    log.line(r.text);
    return r;
  };
  // After an ERROR batch SAS checks syntax only (OBS=0 NOREPLACE): the step makes nothing.
  if (session_.options.obs == 0 && !session_.options.replace) {
    log.line("NOTE: The SAS System stopped processing this step because of errors.");
    return notReplaced("this step was stopped");
  }
  // NOREPLACE keeps an existing permanent data set; WORK members are replaced all the same.
  if (exists && !session_.options.replace && lm.lib != "WORK") {
    return notReplaced("of NOREPLACE option");
  }
  if (exists && !checkAccess(folder, lm.member, name, Access::Replace, lm.options, &why)) return log.fail(why);
  if (!calyx_->load(cfg_.installFolders, &why)) return log.fail(why + ".");

  const CalyxApi &api = calyx_->api();
  // Whichever way the task ends before the read pass is closed, the pass is abandoned (a change of
  // mode does that), so that the library lets go of the file and the next pass starts afresh.
  struct ReadPass {
    const CalyxApi &api;
    bool closed = false;
    ~ReadPass() {
      if (!closed) api.setreadwritemode(4);
    }
  } pass{api};
  auto calyxFail = [&](const char *what) {
    std::string detail = api.getlasterrorfromblob();
    return log.fail("The data exchange file " + blob + " cannot be read: calyx.dll " + what + " failed" +
                    (detail.empty() ? "" : ": " + detail) + ".");
  };
  if (api.setpathtoblob(blob.c_str())) return calyxFail("setpathtoblob");
  if (api.setreadwritemode(1)) return calyxFail("setreadwritemode(1)");
  if (api.setreadblobphase(0)) return calyxFail("setreadblobphase(0)");
  long long nobs = 0;
  int nvars = 0;
  if (api.getnobsnvarsfromblob(&nobs, &nvars)) return calyxFail("getnobsnvarsfromblob");
  if (nvars < 1) return log.fail("The data exchange file " + blob + " has no variables for " + name + ".");

  DatasetInfo info;
  if (lm.options.hasLabel) {
    info.label = lm.options.label;
  } else if (const char *label = api.getdslabelfromblob()) {
    info.label = label;
  }
  std::set<std::string> seen;
  for (int col = 1; col <= nvars; ++col) {
    Variable v;
    int type = api.getvartypefromblob(col);
    if (type < 0) return calyxFail("getvartypefromblob");
    v.numeric = type == 0;
    v.name = api.getvarnamefromblob(col);
    if (v.name.empty()) return calyxFail("getvarnamefromblob");
    if (!seen.insert(upper(v.name)).second)
      return log.fail("Variable " + upper(v.name) + " appears twice in the data exchange file for " + name + ".");
    int width = api.getvvallenfromblob(col);
    if (width < 1) return calyxFail("getvvallenfromblob");
    // Numbers are kept in 3 to 8 bytes, as SAS keeps them on Windows.
    v.length = v.numeric ? (width < 3 ? 3 : width > 8 ? 8 : width) : width;
    if (const char *label = api.getvarlabelfromblob(col)) v.label = label;
    v.format = api.getvarfmtfromblob(col, 0);
    v.informat = api.getvarfmtfromblob(col, 1);
    info.vars.push_back(v);
  }
  std::unique_ptr<DatasetWriter> writer = createDataset(folder, lm.member, info, &why);
  if (!writer) return log.fail("The data set " + name + " cannot be created: " + why);
  // The rows stream through: one row is held at a time, its buffers reused.
  std::vector<Value> row(info.vars.size());
  for (long long n = 0; n < nobs; ++n) {
    if (api.setreadblobphase(1)) return calyxFail("setreadblobphase(1)");
    for (size_t i = 0; i < info.vars.size(); ++i) {
      int col = (int)i + 1;
      Value &val = row[i];
      if (info.vars[i].numeric) {
        int kind = api.getnvalismissfromblob(col);
        val.missing = (char)kind;
        val.num = kind ? 0 : api.getnvalfromblob(col);
      } else {
        val.str = api.getsvalfromblob(col);
      }
    }
    if (!writer->add(row)) return log.fail("The data set " + name + " cannot be written.");
  }
  // A getter that failed has ended the pass: the close reports it, before anything is replaced.
  if (api.setreadblobphase(2)) return calyxFail("setreadblobphase(2)");
  pass.closed = true;
  if (!writer->commit(&why)) return log.fail("The data set " + name + " cannot be written: " + why);
  // The new data set has the passwords its options give and no others (an old side file goes).
  // Should they fail to be stored the data set goes too: it must not stand there unprotected.
  if (!storeProtection(folder, lm.member, lm.options, &why)) {
    deleteDataset(folder, lm.member);
    dropProtection(folder, lm.member);
    return log.fail("The passwords of " + name + " cannot be stored: " + why);
  }
  std::string note = "NOTE: The data set " + name + " has " + std::to_string(nobs) + " observations and " +
                     std::to_string(info.vars.size()) + " variables.";
  log.line("NOTE: There were " + std::to_string(nobs) + " observations read from the data exchange file.");
  log.line(note);
  session_.lastDataset = name;
  TaskReply r;
  r.code = kTaskRCDoneWithStatus;
  r.text = note;
  return r;
}

}  // namespace sas
