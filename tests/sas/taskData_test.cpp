// tests/sas/taskData_test.cpp -- the SAS stand-in's data tasks: assignLibname (200) and
// checkIfDataSetExists (201) replies; import (300) into the data exchange file, read back through
// calyx.dll's read API (counts, names, types, labels, formats, formatted texts, missing values,
// format widths, protection flags); passwords (wrong or missing is an ERROR, no password in the
// log, the region or any file); damaged data sets; the format-metadata programs (103, 104) and
// format catalogs; the JMP programs (102, 106) round trip; calyx.dll missing; export (400) from an
// exchange file written as the link program writes it, read back through import (300), its
// failures that leave the old member, and the passwords and encryption of the data sets it makes.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "calyx.h"
#include "sas/catalog.h"
#include "sas/dataset.h"
#include "sas/formats.h"
#include "sas/log.h"
#include "sas/program.h"
#include "sas/protect.h"
#include "sas/session.h"
#include "sas/taskLoop.h"
#include "sas/text.h"
#include "taskRegion.h"
#include "testFiles.h"

namespace {

// The link program's programs, as it writes them (the format library's entry and the search
// statement filled in by the test).
const char kFormatMetadataProgram[] =
    "proc format library=%s CNTLOUT=fmtxcntloutz;run; proc means data=fmtxcntloutz max;var default;by fmtname;"
    "output out=userfmtsmetadata max=max;run; %s";

std::string exeFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string p(path, n);
  return p.substr(0, p.find_last_of("\\/"));
}

using testfiles::readFile;
using testfiles::writeFile;

// Every file under folder (recursively), for the checks that no password is left anywhere.
void listFiles(const std::string &folder, std::vector<std::string> *out) {
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = fd.cFileName;
    if (name == "." || name == "..") continue;
    std::string p = folder + "\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) listFiles(p, out);
    else out->push_back(p);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
}

void removeTree(const std::string &folder) {
  std::vector<std::string> files;
  listFiles(folder, &files);
  for (const std::string &f : files) DeleteFileA(f.c_str());
  RemoveDirectoryA(folder.c_str());
}

bool containsNoCase(const std::string &hay, const std::string &needle) {
  return sas::upper(hay).find(sas::upper(needle)) != std::string::npos;
}

// One column and the values of a data exchange file, as calyx.dll's read API gives them back.
struct BlobColumn {
  std::string name, format, informat;
  bool character = false, hasLabel = false;
  std::string label;
  int width = 0, formatWidth = 0;
};
struct BlobCell {
  int missing = 0;  // getnvalismissfromblob
  double num = 0;
  std::string str, formatted;
};
struct Blob {
  long long nobs = -1;
  int nvars = 0, formatted = -1, formattedChar = -1, isProtected = -1, isEncrypted = -1;
  std::string libDotMember;
  bool hasLabel = false;
  std::string label;
  std::vector<BlobColumn> cols;
  std::vector<std::vector<BlobCell>> rows;
  const BlobColumn *col(const std::string &name, size_t *index = nullptr) const {
    for (size_t i = 0; i < cols.size(); ++i)
      if (sas::iequals(cols[i].name, name)) {
        if (index) *index = i;
        return &cols[i];
      }
    return nullptr;
  }
};

// Reads the whole exchange file in one pass, as the link program's reader does; false with the
// library's error.
bool readBlob(const std::string &path, Blob *b, std::string *why) {
  setpathtoblob(path.c_str());
  setreadwritemode(1);
  if (setreadblobphase(0)) {
    *why = getlasterrorfromblob();
    return false;
  }
  b->libDotMember = getlibdotmemberfromblob();
  const char *label = getdslabelfromblob();
  b->hasLabel = label != nullptr;
  if (label) b->label = label;
  getnobsnvarsfromblob(&b->nobs, &b->nvars);
  getformattedtypesinblob(&b->formatted, &b->formattedChar);
  gethasreadpwdfromblob(&b->isProtected, &b->isEncrypted);
  for (int k = 1; k <= b->nvars; ++k) {
    BlobColumn c;
    c.character = getvartypefromblob(k) != 0;
    c.name = getvarnamefromblob(k);
    const char *l = getvarlabelfromblob(k);
    c.hasLabel = l != nullptr;
    if (l) c.label = l;
    c.width = getvvallenfromblob(k);
    c.formatWidth = getvvallenfromblob(-k);
    c.format = getvarfmtfromblob(k, 0);
    c.informat = getvarfmtfromblob(k, 1);
    b->cols.push_back(c);
  }
  for (long long r = 0; r < b->nobs; ++r) {
    if (setreadblobphase(1)) {
      *why = getlasterrorfromblob();
      return false;
    }
    std::vector<BlobCell> row;
    for (int k = 1; k <= b->nvars; ++k) {
      BlobCell cell;
      if (b->cols[size_t(k - 1)].character) {
        cell.str = getsvalfromblob(k);
      } else {
        cell.missing = getnvalismissfromblob(k);
        if (!cell.missing) cell.num = getnvalfromblob(k);
      }
      cell.formatted = getfmtnvalfromblob(k);
      row.push_back(cell);
    }
    b->rows.push_back(row);
  }
  if (setreadblobphase(2)) {
    *why = getlasterrorfromblob();
    return false;
  }
  return true;
}

sas::Variable num(const char *name, const char *format = "", const char *label = "", const char *informat = "") {
  return {name, true, 8, label, format, informat};
}
sas::Variable chr(const char *name, int len, const char *format = "", const char *label = "") {
  return {name, false, len, label, format, ""};
}
sas::Value n(double v) { return sas::Value::number(v); }
sas::Value t(const char *v) { return sas::Value::text(v); }

// A session, a task loop on it (run from the test or on a thread), a library folder and the
// print-to files; requests are built from strings the fixture keeps.
class DataTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    static int k = 0;
    char tmp[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    tag_ = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++k);
    dir_ = std::string(tmp) + "sasdata" + tag_;
    CreateDirectoryA(dir_.c_str(), nullptr);
    lib_ = dir_ + "\\lib";
    CreateDirectoryA(lib_.c_str(), nullptr);
    blob_ = dir_ + "\\exchange.blob";
    makeLoop({exeFolder()});
  }
  void TearDown() override {
    stopThread();
    loop_.reset();
    removeTree(dir_);
  }
  void makeLoop(std::vector<std::string> folders) {
    cfg_ = sas::TaskLoopConfig();
    cfg_.mutexName = "sasDataTestMutex" + tag_;
    cfg_.regionName = "sasDataTestRegion" + tag_;
    cfg_.printtoLog = dir_ + "\\p.log";
    cfg_.printtoLst = dir_ + "\\p.lst";
    cfg_.installFolders = std::move(folders);
    loop_.reset(new sas::TaskLoop(cfg_, session_));
  }

  sas::TaskReply request(int id, const std::string &s1, const std::string &s2 = "", const std::string &s3 = "",
                         int fmt = 1, int charFmt = 1) {
    keep_[0] = s1, keep_[1] = s2, keep_[2] = s3;
    TaskRequest req;
    req.nTaskId = id;
    for (int i = 0; i < 3; ++i) {
      req.pszString[i] = keep_[i].c_str();
      req.nLength[i] = (int)keep_[i].size();
    }
    int32_t words[kTaskImportWords] = {fmt, charFmt, 1, -1, (int32_t)s3.size()};
    std::memcpy(req.importWords, words, sizeof words);
    return loop_->process(req);
  }
  sas::TaskReply import(const std::string &ldm, const std::string &widths = "", int fmt = 1, int charFmt = 1) {
    return request(eCalyxTaskID_import, ldm, blob_, widths, fmt, charFmt);
  }
  sas::TaskReply program(int id, const std::string &text, const std::string &s2 = "", const std::string &s3 = "") {
    std::string path = dir_ + "\\program.sas";
    writeFile(path, text);
    return request(id, path, s2, s3);
  }
  // A data set's label and variables, all a case gives of its DatasetInfo.
  struct Table {
    std::string label;
    std::vector<sas::Variable> vars;
  };
  void make(const std::string &folder, const char *member, Table table, std::vector<std::vector<sas::Value>> rows) {
    sas::Dataset d;
    d.info.label = std::move(table.label);
    d.info.vars = std::move(table.vars);
    d.rows = std::move(rows);
    std::string why;
    ASSERT_TRUE(sas::writeDataset(folder, member, d, &why)) << why;
  }
  std::string printtoLog() { return readFile(cfg_.printtoLog); }
  Blob readBack() {
    Blob b;
    std::string why;
    EXPECT_TRUE(readBlob(blob_, &b, &why)) << why;
    return b;
  }
  void stopThread() {
    if (thread_.joinable()) {
      loop_->requestStop();
      thread_.join();
    }
  }

  std::string tag_, dir_, lib_, blob_;
  std::string keep_[3];
  sas::Session session_;
  sas::TaskLoopConfig cfg_;
  std::unique_ptr<sas::TaskLoop> loop_;
  std::thread thread_;
};

// ---- 200 and 201 ----

TEST_F(DataTasks, AssignLibnameRepliesAndLogs) {
  struct {
    const char *ref;
    bool folderThere;
    int code;
    const char *inText;  // in the status text
  } kCases[] = {
      {"mylib", true, kTaskRCDoneWithStatus, "Libref MYLIB was successfully assigned"},
      {"tessel", true, kTaskRCDoneWithStatus, "Libref TESSEL was successfully assigned"},
      {"toolongref", true, kTaskRCFailed, "ERROR: Libref TOOLONGREF exceeds 8 characters."},
      {"1abc", true, kTaskRCFailed, "ERROR: Libref 1ABC is not valid."},
      {"", true, kTaskRCFailed, "is not valid"},
      {"work", true, kTaskRCFailed, "WORK"},
      {"gone", false, kTaskRCFailed, "Library GONE does not exist"},
  };
  for (const auto &c : kCases) {
    std::string folder = c.folderThere ? lib_ : dir_ + "\\nothere";
    sas::TaskReply r = request(eCalyxTaskID_assignLibname, folder, c.ref);
    EXPECT_EQ(r.code, c.code) << c.ref;
    EXPECT_NE(r.text.find(c.inText), std::string::npos) << c.ref << ": " << r.text;
    std::string log = printtoLog();
    if (c.code == kTaskRCDoneWithStatus) {
      EXPECT_EQ(session_.librefFolder(c.ref), folder) << c.ref;
      EXPECT_NE(log.find("      Physical Name: " + folder), std::string::npos) << log;
    } else if (std::string(c.ref) != "work") {
      EXPECT_EQ(session_.librefFolder(c.ref), "") << c.ref;
    }
  }
  EXPECT_EQ(session_.librefFolder("WORK"), session_.workFolder());
}

TEST_F(DataTasks, CheckIfDataSetExistsAnswers1000Or1001) {
  make(session_.workFolder(), "a", {"", {num("x")}}, {{n(1)}});
  session_.assignLibref("mylib", lib_);
  make(lib_, "b", {"", {num("x")}}, {{n(1)}});
  struct {
    const char *ldm;
    int code;
  } kCases[] = {{"work.a", kTaskRCDoneWithStatus},      {"a", kTaskRCDoneWithStatus},
                {"WORK.A", kTaskRCDoneWithStatus},      {"mylib.b", kTaskRCDoneWithStatus},
                {"work.a(read=anyword)", kTaskRCDoneWithStatus}, {"work.nope", kTaskRCFailed},
                {"mylib.a", kTaskRCFailed},             {"nolib.a", kTaskRCFailed},
                {"work.", kTaskRCFailed}};
  for (const auto &c : kCases) EXPECT_EQ(request(eCalyxTaskID_checkIfDataSetExists, c.ldm).code, c.code) << c.ldm;
}

// ---- 300 ----

TEST_F(DataTasks, ImportWritesAttributesColumnsAndFormattedTexts) {
  // One numeric column per format; the texts are what SAS writes, left-aligned.
  struct {
    const char *format;
    double value;
    const char *text;
  } kFormats[] = {{"DATE9.", 0, "01JAN1960"},         {"COMMA12.2", 1234567.891, "1,234,567.89"},
                  {"DOLLAR10.2", -1234.5, "-$1,234.50"}, {"PERCENT8.2", 0.1234, "12.34%"},
                  {"BEST12.", 1.0 / 3, "0.3333333333"}, {"8.2", 2.675, "2.68"},
                  {"E10.", 12345, "1.235E+04"},         {"DATETIME20.", 86399, "01JAN1960:23:59:59"},
                  {"TIME8.", 3661, "1:01:01"},          {"MMDDYY10.", 0, "01/01/1960"},
                  {"DDMMYY10.", -1, "31/12/1959"},      {"YYMMDD10.", 0, "1960-01-01"},
                  {"MONYY7.", 0, "JAN1960"},            {"YEAR4.", 20000, "2014"}};
  Table info;
  info.label = "Formats of every kind";
  std::vector<sas::Value> row, missingRow;
  int k = 0;
  for (const auto &f : kFormats) {
    ++k;
    info.vars.push_back(num(("v" + std::to_string(k)).c_str(), f.format, ("label " + std::to_string(k)).c_str()));
    row.push_back(n(f.value));
    missingRow.push_back(sas::Value::missingNumber(k % 2 ? '.' : 'Z'));
  }
  info.vars.push_back(chr("name", 10, "", "Pupil's name"));
  info.vars.push_back(num("plain", "", "", "DATE9."));
  row.push_back(t("Ann"));
  row.push_back(n(42));
  missingRow.push_back(t(""));
  missingRow.push_back(sas::Value::missingNumber('_'));
  make(session_.workFolder(), "every", info, {row, missingRow});

  sas::TaskReply r = import("work.every");
  ASSERT_EQ(r.code, kTaskRCDone) << r.text;
  Blob b = readBack();
  EXPECT_EQ(b.libDotMember, "work.every");
  EXPECT_EQ(b.nobs, 2);
  EXPECT_EQ(b.nvars, (int)info.vars.size());
  EXPECT_TRUE(b.hasLabel);
  EXPECT_EQ(b.label, info.label);
  EXPECT_EQ(b.formatted, 1);
  EXPECT_EQ(b.isProtected, 0);
  EXPECT_EQ(b.isEncrypted, 0);
  ASSERT_EQ(b.rows.size(), 2u);
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    const BlobColumn &c = b.cols[i];
    EXPECT_EQ(c.name, info.vars[i].name);
    EXPECT_FALSE(c.character);
    EXPECT_EQ(c.width, 8);
    EXPECT_EQ(c.format, kFormats[i].format);
    EXPECT_EQ(c.label, info.vars[i].label);
    EXPECT_EQ(c.formatWidth, 0);
    EXPECT_EQ(b.rows[0][i].missing, 0);
    EXPECT_EQ(b.rows[0][i].num, kFormats[i].value) << kFormats[i].format;
    EXPECT_EQ(b.rows[0][i].formatted, kFormats[i].text) << kFormats[i].format;
    EXPECT_EQ(b.rows[1][i].missing, i % 2 ? 'Z' : '.') << i;
  }
  size_t ni = 0, pi = 0;
  ASSERT_TRUE(b.col("name", &ni) && b.col("plain", &pi));
  EXPECT_TRUE(b.cols[ni].character);
  EXPECT_EQ(b.cols[ni].width, 10);
  EXPECT_EQ(b.cols[ni].label, "Pupil's name");
  EXPECT_EQ(b.rows[0][ni].str, "Ann");
  EXPECT_EQ(b.rows[1][ni].str, "");
  EXPECT_FALSE(b.cols[pi].hasLabel);
  EXPECT_EQ(b.cols[pi].format, "");
  EXPECT_EQ(b.cols[pi].informat, "DATE9.");
  EXPECT_EQ(b.rows[0][pi].formatted, "");  // no format: no text
  EXPECT_EQ(b.rows[1][pi].missing, '_');
  EXPECT_NE(printtoLog().find("NOTE: There were 2 observations read from the data set WORK.EVERY."), std::string::npos);
}

TEST_F(DataTasks, ImportFormatFlagsWidthsAndObsOption) {
  make(session_.workFolder(), "d",
       {"", {num("born", "DATE9."), chr("code", 4, "$CHAR4."), num("amount", "COMMA10.2")}},
       {{n(0), t("ab"), n(1234.5)}, {n(20000), t("xy"), n(7)}, {n(-1), t("z"), n(0)}});
  // No flags: no texts, the flag says so.
  ASSERT_EQ(import("work.d", "", 0, 0).code, kTaskRCDone);
  Blob plain = readBack();
  EXPECT_EQ(plain.formatted, 0);
  EXPECT_EQ(plain.formattedChar, 0);
  for (const auto &row : plain.rows)
    for (const BlobCell &c : row) EXPECT_EQ(c.formatted, "");
  // FormatWidth rules: BORN at 7 writes DATE7. texts; names match without regard to case.
  std::string widths;
  auto word = [&](int32_t v) { widths.append((const char *)&v, 4); };
  word(2);
  word(4), widths += "BORN", word(7);
  word(6), widths += "AMOUNT", word(12);
  std::string widthPath = dir_ + "\\tessel.format.width";
  writeFile(widthPath, widths);
  ASSERT_EQ(import("work.d(obs=2)", widthPath).code, kTaskRCDone);
  Blob b = readBack();
  EXPECT_EQ(b.nobs, 2);
  EXPECT_EQ(b.libDotMember, "work.d");  // without its options clause
  EXPECT_EQ(b.cols[0].formatWidth, 7);
  EXPECT_EQ(b.cols[1].formatWidth, 0);
  EXPECT_EQ(b.cols[2].formatWidth, 12);
  EXPECT_EQ(b.rows[0][0].formatted, "01JAN60");
  EXPECT_EQ(b.rows[1][0].formatted, "04OCT14");
  EXPECT_EQ(b.rows[0][1].formatted, "ab");
  EXPECT_EQ(b.rows[0][2].formatted, "1,234.50");
  // A format-width file that is damaged is an error, not a guess.
  struct {
    const char *what;
    std::string bytes;
  } kBad[] = {{"short", widths.substr(0, widths.size() - 1)},
              {"extra", widths + "x"},
              {"negative count", std::string("\xff\xff\xff\xff", 4)},
              {"zero width", std::string("\x01\0\0\0\x01\0\0\0X\0\0\0\0", 13)}};
  for (const auto &c : kBad) {
    writeFile(widthPath, c.bytes);
    sas::TaskReply r = import("work.d", widthPath);
    EXPECT_EQ(r.code, kTaskRCFailed) << c.what;
    EXPECT_NE(r.text.find("format-width file"), std::string::npos) << r.text;
  }
}

TEST_F(DataTasks, ImportErrorsAreErrorsAndTheNextTaskIsAnswered) {
  make(session_.workFolder(), "good", {"", {num("x")}}, {{n(1)}, {n(2)}});
  make(session_.workFolder(), "broken", {"", {num("x"), chr("s", 20)}}, {{n(1), t("a")}, {n(2), t("b")}, {n(3), t("c")}});
  // The last page holds one row fewer than the three the data set counts. The member's file is
  // whichever the store made for it.
  std::vector<std::string> files;
  listFiles(session_.workFolder(), &files);
  std::string file;
  for (const std::string &f : files)
    if (sas::lower(f).find("\\broken.") != std::string::npos) file = f;
  ASSERT_FALSE(file.empty());
  std::string bytes = readFile(file);
  uint32_t pageSize;
  std::memcpy(&pageSize, bytes.data() + 204, 4);
  ASSERT_LT(pageSize, bytes.size());
  --bytes[bytes.size() - pageSize + 34];
  writeFile(file, bytes);
  struct {
    const char *ldm;
    const char *inText;
  } kCases[] = {{"work.nothere", "ERROR: File WORK.NOTHERE.DATA does not exist."},
                {"nolib.good", "ERROR: Libref NOLIB is not assigned."},
                {"work.broken", "ERROR: File WORK.BROKEN.DATA is damaged"},
                {"work.good(where=x)", "ERROR: Invalid option name WHERE."},
                {"work.good(read=x", "not closed"}};
  for (const auto &c : kCases) {
    sas::TaskReply r = import(c.ldm);
    EXPECT_GT(r.code, kTaskRCDoneWithStatus) << c.ldm;
    EXPECT_NE(r.text.find(c.inText), std::string::npos) << c.ldm << ": " << r.text;
    EXPECT_NE(printtoLog().find(r.text), std::string::npos) << c.ldm;
    // No half-written exchange file stays behind to be read.
    EXPECT_FALSE(sas::fileExists(blob_)) << c.ldm;
    ASSERT_EQ(import("work.good").code, kTaskRCDone) << "after " << c.ldm;
    EXPECT_EQ(readBack().nobs, 2);
    DeleteFileA(blob_.c_str());
  }
}

TEST_F(DataTasks, CalyxMissingIsAClearErrorReply) {
  make(session_.workFolder(), "a", {"", {num("x")}}, {{n(1)}});
  std::string empty = dir_ + "\\noinstall";
  CreateDirectoryA(empty.c_str(), nullptr);
  struct {
    std::vector<std::string> folders;
    const char *inText;
  } kCases[] = {{{empty}, "calyx.dll was not found in the -path folder"}, {{}, "no -path folder"}};
  for (const auto &c : kCases) {
    makeLoop(c.folders);
    sas::TaskReply r = import("work.a");
    EXPECT_EQ(r.code, kTaskRCFailed);
    EXPECT_NE(r.text.find(c.inText), std::string::npos) << r.text;
    EXPECT_FALSE(sas::fileExists(blob_));
  }
  // A file named calyx.dll that is no library.
  writeFile(empty + "\\calyx.dll", "not a library");
  makeLoop({empty});
  sas::TaskReply r = import("work.a");
  EXPECT_EQ(r.code, kTaskRCFailed);
  EXPECT_NE(r.text.find("LoadLibrary"), std::string::npos) << r.text;
}

TEST_F(DataTasks, MemberListingReadsBackThroughImport) {
  // tslListMembers: task 110 lists the library into WORK.MEMLIST, task 300 writes that listing.
  session_.assignLibref("mylib", lib_);
  make(lib_, "first", {"", {num("x")}}, {{n(1)}});
  make(lib_, "second", {"", {num("x")}}, {{n(1)}, {n(2)}});
  sas::TaskReply r = program(eCalyxTaskID_submit_proc_datasets,
                             "ods output Members=memlist; proc datasets library=mylib memtype=(ALL); run; quit;", "mylib");
  ASSERT_EQ(r.code, kTaskRCDone) << r.text << printtoLog();
  ASSERT_EQ(import("work.memlist").code, kTaskRCDone);
  Blob b = readBack();
  EXPECT_EQ(b.nobs, 2);
  const char *kColumns[] = {"Num", "Name", "MemType", "FileSize", "LastModified"};
  ASSERT_EQ(b.cols.size(), std::size(kColumns));
  for (size_t i = 0; i < b.cols.size(); ++i) EXPECT_EQ(b.cols[i].name, kColumns[i]);
  size_t name = 0, when = 0;
  ASSERT_TRUE(b.col("Name", &name) && b.col("LastModified", &when));
  EXPECT_EQ(b.rows[0][name].str, "FIRST");
  EXPECT_EQ(b.rows[1][name].str, "SECOND");
  // The modification time as SAS writes it: a DATETIME16. text of the value itself.
  sas::FormatSpec spec;
  ASSERT_TRUE(sas::parseFormatSpec(b.cols[when].format, &spec));
  EXPECT_EQ(b.rows[0][when].formatted, sas::trim(sas::formatValue(n(b.rows[0][when].num), true, spec, &session_)));
  EXPECT_EQ(b.rows[0][when].formatted.size(), 16u);
  // A library that is not assigned fails the task with its ERROR.
  r = program(eCalyxTaskID_submit_proc_datasets,
              "ods output Members=memlist; proc datasets library=nolib memtype=(DATA); run; quit;", "nolib");
  EXPECT_EQ(r.code, kTaskRCFailed);
  EXPECT_EQ(r.text.compare(0, 6, "ERROR:"), 0) << r.text;
}

// ---- Passwords ----

TEST_F(DataTasks, PasswordsAreCheckedAndNeverLeftInTheClear) {
  const std::string secret = "Zq7sEcr";
  make(session_.workFolder(), "src", {"Secret data", {num("x", "8.1"), chr("s", 3)}}, {{n(1), t("a")}, {n(2), t("b")}});
  // A protected, encrypted data set made by a submitted program; the program file carries the
  // password and is gone after the task.
  std::string prog = "proc sort data=src out=work.sec(read=" + secret + " encrypt=yes label='Protected'); by x; run;";
  sas::TaskReply made = program(eCalyxTaskID_submit, prog);
  EXPECT_EQ(made.code, kTaskRCDone) << printtoLog();
  EXPECT_FALSE(sas::fileExists(dir_ + "\\program.sas"));
  std::string log = printtoLog();
  EXPECT_NE(log.find("out=work.sec(read=XXXXXXXX encrypt=yes"), std::string::npos) << log;
  EXPECT_TRUE(sas::fileExists(session_.workFolder() + "\\sec.pwd")) << log;
  sas::Protection prot = sas::protectionOf(session_.workFolder(), "sec");
  EXPECT_TRUE(prot.read && prot.encrypted && !prot.alter);

  struct {
    std::string ldm;
    int code;
  } kCases[] = {{"work.sec", kTaskRCFailed},
                {"work.sec(read=wrongpw)", kTaskRCFailed},
                {"work.sec(write=" + secret + ")", kTaskRCFailed},
                {"work.sec(read=" + sas::upper(secret) + ")", kTaskRCDone},  // SAS names: case does not matter
                {"work.sec(pw=" + secret + ")", kTaskRCDone}};
  for (const auto &c : kCases) {
    sas::TaskReply r = import(c.ldm);
    EXPECT_EQ(r.code, c.code) << c.ldm;
    if (c.code == kTaskRCFailed) {
      EXPECT_EQ(r.text, "ERROR: Invalid or missing READ password on member WORK.SEC.DATA.");
      EXPECT_NE(printtoLog().find("ERROR: Invalid or missing READ password on member WORK.SEC.DATA."), std::string::npos);
    } else {
      Blob b = readBack();
      EXPECT_EQ(b.isProtected, 1);
      EXPECT_EQ(b.isEncrypted, 1);
      EXPECT_EQ(b.label, "Protected");
      EXPECT_EQ(b.libDotMember, "work.sec");
      ASSERT_EQ(b.rows.size(), 2u);
      EXPECT_EQ(b.rows[1][0].formatted, "2.0");
    }
    EXPECT_FALSE(containsNoCase(printtoLog(), secret)) << c.ldm;
  }
  // Nothing anywhere keeps the password: not the WORK folder (side file included), not the test
  // folder (exchange file, print-to files).
  std::vector<std::string> files;
  listFiles(session_.workFolder(), &files);
  listFiles(dir_, &files);
  ASSERT_FALSE(files.empty());
  for (const std::string &f : files) EXPECT_FALSE(containsNoCase(readFile(f), secret)) << f;
  // Replacing the data set without its ALTER password is refused once it has one.
  program(eCalyxTaskID_submit, "proc sort data=src out=work.alt(alter=" + secret + "); by x; run;");
  program(eCalyxTaskID_submit, "proc sort data=src out=work.alt; by x; run;");
  EXPECT_NE(printtoLog().find("ERROR: Invalid or missing ALTER password on member WORK.ALT.DATA."), std::string::npos);
  session_.options.obs = sas::kObsMax;  // out of syntax-check mode again
  session_.options.replace = true;
  program(eCalyxTaskID_submit, "proc sort data=src out=work.alt(alter=" + secret + "); by descending x; run;");
  EXPECT_EQ(printtoLog().find("ERROR"), std::string::npos) << printtoLog();
  sas::Dataset alt;
  std::string why;
  ASSERT_TRUE(sas::readDataset(session_.workFolder(), "alt", &alt, &why)) << why;
  EXPECT_EQ(alt.rows[0][0].num, 2);  // replaced: sorted the other way
  // A side file that is not ours refuses access rather than opening the data set.
  writeFile(session_.workFolder() + "\\src.pwd", "garbage");
  EXPECT_EQ(import("work.src").code, kTaskRCFailed);
}

// The DATA step's own password options: an output made with READ=, ALTER= or PW= is protected
// (its echoed line masked), a SET of a protected data set needs the READ password, replacing one
// with an ALTER password needs it, ENCRYPT=YES needs a READ password, and a value that is no
// password is refused without being repeated.
TEST_F(DataTasks, DataStepOutputsAndInputsTakePasswords) {
  make(session_.workFolder(), "src", {"", {num("x")}}, {{n(1)}, {n(2)}});
  struct {
    const char *program;  // a DATA step run as a submit
    const char *error;    // the ERROR its log holds; "" none
    const char *member;   // then imported by task 300 ...
    const char *readPw;   // ... needing this READ password ("" none)
  } kSteps[] = {
      {"data work.d(read=pw1 label='Made'); set src; run;", "", "d", "pw1"},
      {"data work.e; set work.d; run;", "ERROR: Invalid or missing READ password on member WORK.D.DATA.", "", ""},
      {"data work.e; set work.d(read=PW1); run;", "", "e", ""},
      {"data work.f(alter=a1); set src; run;", "", "f", ""},
      {"data work.f; set src; run;", "ERROR: Invalid or missing ALTER password on member WORK.F.DATA.", "", ""},
      {"data work.f(pw=a1); set src; run;", "", "f", "a1"},
      {"data work.g(encrypt=yes); set src; run;", "ERROR: ENCRYPT=YES requires a READ= or PW= password for WORK.G.", "", ""},
      {"data work.h(read=toolongpw9); set src; run;", "is not a valid password", "", ""},
  };
  for (const auto &c : kSteps) {
    SCOPED_TRACE(c.program);
    session_.options.obs = sas::kObsMax;  // each step out of syntax-check mode
    session_.options.replace = true;
    program(eCalyxTaskID_submit, c.program);
    std::string log = printtoLog();
    if (*c.error) {
      EXPECT_NE(log.find(c.error), std::string::npos) << log;
    } else {
      EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
    for (const char *pw : {"pw1", "a1", "toolongpw9"}) EXPECT_FALSE(containsNoCase(log, pw)) << log;
    if (!*c.member) continue;
    std::string ldm = std::string("work.") + c.member;
    if (*c.readPw) {
      EXPECT_EQ(import(ldm).code, kTaskRCFailed);
      ldm += std::string("(read=") + c.readPw + ")";
    }
    sas::TaskReply r = import(ldm);
    ASSERT_EQ(r.code, kTaskRCDone) << r.text;
    EXPECT_EQ(readBack().isProtected, *c.readPw ? 1 : 0);
  }
  sas::Dataset d;
  std::string why;
  ASSERT_TRUE(sas::readDataset(session_.workFolder(), "d", &d, &why)) << why;
  EXPECT_EQ(d.info.label, "Made");
  EXPECT_EQ(d.rows.size(), 2u);
}

TEST_F(DataTasks, DatasetsModifyChangesPasswordsAndLabel) {
  make(session_.workFolder(), "m", {"Old label", {num("x")}}, {{n(1)}});
  struct {
    const char *program;  // a PROC DATASETS step run as a submit
    bool error;           // an ERROR in its log
    const char *readPw;   // the READ password task 300 then needs; "" none
    const char *label;
  } kSteps[] = {
      {"modify m(read=r1);", false, "r1", "Old label"},
      {"modify m(alter=a1 label='New label');", false, "r1", "New label"},  // the READ password stays
      {"modify m(read=r2);", true, "r1", "New label"},                      // no ALTER password given
      {"modify m(read=r2 alter=wrong);", true, "r1", "New label"},
      {"modify m(read=r2 alter=a1);", false, "r2", "New label"},
      {"modify m(alter=a1 encrypt=yes);", true, "r2", "New label"},
      {"modify nothere(read=r1);", true, "r2", "New label"},
  };
  for (const auto &c : kSteps) {
    session_.options.obs = sas::kObsMax;  // each step out of syntax-check mode
    session_.options.replace = true;
    program(eCalyxTaskID_submit, std::string("proc datasets library=work nolist; ") + c.program + " run; quit;");
    std::string log = printtoLog();
    EXPECT_EQ(log.find("ERROR") != std::string::npos, c.error) << c.program << log;
    for (const char *pw : {"r1", "r2", "a1"}) EXPECT_EQ(log.find(std::string("=") + pw), std::string::npos) << log;
    if (*c.readPw) {
      EXPECT_EQ(import("work.m").code, kTaskRCFailed) << c.program;
    }
    sas::TaskReply r = import(std::string("work.m(read=") + (*c.readPw ? c.readPw : "any") + ")");
    ASSERT_EQ(r.code, kTaskRCDone) << c.program << r.text;
    EXPECT_EQ(readBack().label, c.label) << c.program;
  }
}

TEST_F(DataTasks, TheRegionKeepsNoPasswordAndTheLoopGoesOn) {
  make(session_.workFolder(), "a", {"", {num("x")}}, {{n(1)}});
  HANDLE mutex = CreateMutexA(nullptr, FALSE, cfg_.mutexName.c_str());
  HANDLE map = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTaskRegionSize, cfg_.regionName.c_str());
  unsigned char *view = (unsigned char *)MapViewOfFile(map, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize);
  ASSERT_TRUE(mutex && map && view);
  thread_ = std::thread([this] { loop_->run(); });
  auto send = [&](int id, const std::string &s1, const std::string &s2) {
    EXPECT_EQ(WaitForSingleObject(mutex, 5000), WAIT_OBJECT_0);
    TaskRequest req;
    req.nTaskId = id;
    req.pszString[0] = s1.c_str(), req.nLength[0] = (int)s1.size();
    req.pszString[1] = s2.c_str(), req.nLength[1] = (int)s2.size();
    EXPECT_EQ(writeTaskRequest(view, kTaskRegionSize, req), 1);
    ReleaseMutex(mutex);
    for (int k = 0; k < 4000; ++k) {
      if (WaitForSingleObject(mutex, 100) != WAIT_OBJECT_0) continue;
      int word = readRegionInt(view, kTaskWordOffset);
      std::string region((const char *)view, kTaskRegionSize);
      ReleaseMutex(mutex);
      if (word != id) return std::make_pair(word, region);
      Sleep(2);
    }
    return std::make_pair(-1, std::string());
  };
  auto r = send(eCalyxTaskID_import, "work.a(read=Pw9dont)", blob_);
  EXPECT_EQ(r.first, kTaskRCDone);
  EXPECT_FALSE(containsNoCase(r.second, "Pw9dont"));
  r = send(eCalyxTaskID_import, "work.nothere(read=Pw9dont)", blob_);
  EXPECT_EQ(r.first, kTaskRCFailed);
  EXPECT_FALSE(containsNoCase(r.second, "Pw9dont"));
  r = send(eCalyxTaskID_checkIfDataSetExists, "work.a", "");
  EXPECT_EQ(r.first, kTaskRCDoneWithStatus);
  stopThread();
  UnmapViewOfFile(view);
  CloseHandle(map);
  CloseHandle(mutex);
}

TEST(SasProtect, MaskingOptionsAndHashes) {
  struct {
    const char *line, *masked;
  } kMasks[] = {{"set a(read=secret);", "set a(read=XXXXXXXX);"},
                {"x(READ = Sec1 write=w2 alter=\"a3\")", "x(READ = XXXXXXXX write=XXXXXXXX alter=XXXXXXXX)"},
                {"data b(pw=abc encrypt=yes);", "data b(pw=XXXXXXXX encrypt=yes);"},
                {"thread=5; reader=2; alter;", "thread=5; reader=2; alter;"},
                {"data a(encryptkey=k9);", "data a(encryptkey=XXXXXXXX);"}};
  for (const auto &c : kMasks) {
    EXPECT_EQ(sas::maskPasswords(c.line), c.masked);
    EXPECT_EQ(sas::hasPasswordOption(c.line), std::string(c.line) != c.masked);
  }
  // SHA-256 test vectors (FIPS 180-4), the second one across two blocks.
  auto hex = [](const std::string &b) {
    std::string o;
    char x[3];
    for (unsigned char c : b) std::snprintf(x, sizeof x, "%02x", c), o += x;
    return o;
  };
  EXPECT_EQ(hex(sas::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex(sas::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(sas::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  struct {
    const char *text;
    bool ok;
    const char *lib, *member;
    bool hasRead;
    int64_t obs;
  } kNames[] = {{"work.a", true, "WORK", "A", false, -1},
                {" Lib.Mem (read=x1 obs=5) ", true, "LIB", "MEM", true, 5},
                {"mem", true, "WORK", "MEM", false, -1},
                {"lib.mem(label='a (b)')", true, "LIB", "MEM", false, -1},
                {"toolonglib.m", false, "", "", false, -1},
                {"lib.m(read=1bad)", false, "", "", false, -1},
                {"lib.m(read=toolongpw)", false, "", "", false, -1},
                {"lib.m(obs=-1)", false, "", "", false, -1},
                {"lib.m(bogus=1)", false, "", "", false, -1},
                // Name literals: taken as if VALIDMEMNAME=EXTEND held; the name kept as written.
                {"tessel.'54-cookie'n", true, "TESSEL", "54-cookie", false, -1},
                {"tessel.'54-cookie'N(read=pw obs=2)", true, "TESSEL", "54-cookie", true, 2},
                {"tessel.'o''brien (a.b)'n(read=pw)", true, "TESSEL", "o'brien (a.b)", true, -1},
                {"lib.\"it's\"n", true, "LIB", "it's", false, -1},
                {"'my data'n", true, "WORK", "my data", false, -1},
                {"lib.'cars'n", true, "LIB", "CARS", false, -1},  // a SAS name: as a word would be
                {"lib.'a&b%c'n", true, "LIB", "a&b%c", false, -1},
                {"lib.'-2345678901234567890123456789012'n", true, "LIB", "-2345678901234567890123456789012", false, -1},
                {"lib.'-23456789012345678901234567890123'n", false, "", "", false, -1},  // 33 bytes
                {"lib.'54-cookie'", false, "", "", false, -1},  // a string, no name literal
                {"lib.'a:b'n", false, "", "", false, -1},
                {"lib.' lead'n", false, "", "", false, -1},
                {"lib.'.dot'n", false, "", "", false, -1},
                {"lib.''n", false, "", "", false, -1},
                {"lib.'54-cookie'nx", false, "", "", false, -1},
                {"lib.'54-cookie'n(read=pw", false, "", "", false, -1}};
  for (const auto &c : kNames) {
    sas::LibMember lm;
    std::string why;
    EXPECT_EQ(sas::parseLibMember(c.text, &lm, &why), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(why.find("toolongpw"), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(lm.lib, c.lib);
    EXPECT_EQ(lm.member, c.member);
    EXPECT_EQ(lm.options.hasRead, c.hasRead);
    EXPECT_EQ(lm.options.obs, c.obs);
  }
}

// ---- 103/104 and format catalogs ----

TEST_F(DataTasks, FormatCatalogRoundTripKeepsEveryKindOfRange) {
  sas::MemoryLog log;
  {
    sas::Program p(session_, log, nullptr, nullptr);
    session_.assignLibref("fmts", lib_);
    session_.options.fmtsearch = {"FMTS.FORMATS"};
    p.run("proc format library=fmts; value band low-<0='neg' 0='zero' 0<-10='small' 10-high='big' .A='absent' "
          "other='?'; value $sex 'F'='Female' 'M'='Male' other='Unknown'; run;");
  }
  ASSERT_TRUE(sas::catalogExists(lib_, "formats")) << log.text();
  std::map<std::string, sas::UserFormat> back;
  std::string why;
  ASSERT_TRUE(sas::readFormatCatalog(lib_, "FORMATS", &back, &why)) << why;
  ASSERT_EQ(back.size(), 2u);
  // A later session finds them through FMTSEARCH and writes the same texts.
  sas::Session later;
  later.assignLibref("fmts", lib_);
  later.options.fmtsearch = {"FMTS.FORMATS"};
  sas::loadSearchedCatalogs(later);
  struct {
    const char *format;
    sas::Value v;
    bool numeric;
  } kValues[] = {{"BAND.", n(-5), true}, {"BAND.", n(0), true},    {"BAND.", n(0.5), true},
                 {"BAND.", n(10), true}, {"BAND.", n(1e9), true},  {"BAND.", sas::Value::missingNumber('A'), true},
                 {"BAND.", sas::Value::missingNumber(), true},     {"$SEX.", t("F"), false},
                 {"$SEX.", t("M"), false}, {"$SEX.", t("X"), false}};
  for (const auto &c : kValues) {
    sas::FormatSpec spec;
    ASSERT_TRUE(sas::parseFormatSpec(c.format, &spec));
    bool k1 = false, k2 = false;
    std::string first = sas::formatValue(c.v, c.numeric, spec, &session_, &k1);
    EXPECT_EQ(sas::formatValue(c.v, c.numeric, spec, &later, &k2), first) << c.format;
    EXPECT_TRUE(k1 && k2) << c.format;
  }
  // An OPTIONS FMTSEARCH= statement of a later session's program finds them too.
  sas::Session third;
  {
    sas::MemoryLog log3;
    sas::Program p(third, log3, nullptr, nullptr);
    p.run("libname fmts \"" + lib_ + "\"; options fmtsearch=(fmts);");
  }
  EXPECT_NE(third.findFormat("BAND"), nullptr);
  EXPECT_NE(third.findFormat("$SEX"), nullptr);
  // A catalog file of another kind, or damaged, is reported and not taken.
  struct {
    const char *what;
    std::string bytes;
  } kBad[] = {{"foreign", std::string("\0\0\0\0SAS catalog", 15)},
              {"cut", readFile(sas::catalogPath(lib_, "formats")).substr(0, 60)},
              {"bad count", "TESSEL-FORMAT-CATALOG 1\nEND\t3\n"}};
  for (const auto &c : kBad) {
    writeFile(sas::catalogPath(lib_, "bad"), c.bytes);
    EXPECT_FALSE(sas::readFormatCatalog(lib_, "bad", &back, &why)) << c.what;
    EXPECT_NE(why.find("catalog file"), std::string::npos) << why;
  }
}

TEST_F(DataTasks, FormatMetadataProgramsLoadTheLibraryForImport) {
  // An earlier session left a format library; this session assigns it (task 200) and runs the two
  // metadata programs as the link program sends them, then imports a data set that uses them.
  std::string fmt2 = dir_ + "\\fmt2";
  CreateDirectoryA(fmt2.c_str(), nullptr);
  {
    sas::Session earlier;
    earlier.assignLibref("lib1", lib_);
    earlier.assignLibref("lib2", fmt2);
    sas::MemoryLog log;
    sas::Program p(earlier, log, nullptr, nullptr);
    p.run("proc format library=lib1; value $sex 'F'='Female' 'M'='Male'; value agegrp low-<13='Child' "
          "13-high='Teenager'; run; proc format library=lib2.mycat; value yn 0='No' 1='Yes'; run;");
    ASSERT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
  }
  ASSERT_EQ(request(eCalyxTaskID_assignLibname, lib_, "lib1").code, kTaskRCDoneWithStatus);
  ASSERT_EQ(request(eCalyxTaskID_assignLibname, fmt2, "lib2").code, kTaskRCDoneWithStatus);
  char text[1024];
  std::snprintf(text, sizeof text, kFormatMetadataProgram, "lib1.formats", " ");
  sas::TaskReply r = program(eCalyxTaskID_submit_beginGenUserFmtsMetaData, text, "lib1", "lib1.formats");
  EXPECT_EQ(r.code, kTaskRCDone) << r.text << printtoLog();
  sas::Dataset meta;
  std::string why;
  ASSERT_TRUE(sas::readDataset(session_.workFolder(), "userfmtsmetadata", &meta, &why)) << why << printtoLog();
  // One row per format, its longest label as MAX.
  std::map<std::string, double> maxByName;
  int iName = meta.info.find("FMTNAME"), iMax = meta.info.find("max");
  ASSERT_TRUE(iName >= 0 && iMax >= 0);
  for (const auto &row : meta.rows) maxByName[sas::trim(row[size_t(iName)].str)] = row[size_t(iMax)].num;
  EXPECT_EQ(maxByName, (std::map<std::string, double>{{"AGEGRP", 8}, {"SEX", 6}}));
  std::snprintf(text, sizeof text, kFormatMetadataProgram, "lib2.mycat",
                "options  fmtsearch=(lib1.formats lib2.mycat );");
  r = program(eCalyxTaskID_submit_contGenUserFmtsMetaData, text, "lib2", "lib2.mycat");
  EXPECT_EQ(r.code, kTaskRCDone) << r.text << printtoLog();

  make(session_.workFolder(), "class", {"", {chr("sex", 1, "$SEX."), num("age", "AGEGRP."), num("ok", "YN.")}},
       {{t("F"), n(12), n(1)}, {t("M"), n(15), n(0)}});
  ASSERT_EQ(import("work.class").code, kTaskRCDone);
  Blob b = readBack();
  ASSERT_EQ(b.rows.size(), 2u);
  const char *kWant[2][3] = {{"Female", "Child", "Yes"}, {"Male", "Teenager", "No"}};
  for (size_t i = 0; i < 2; ++i)
    for (size_t k = 0; k < 3; ++k) EXPECT_EQ(b.rows[i][k].formatted, kWant[i][k]) << i << " " << k;

  // A format library without a catalog fails the task with the ERROR as its status text.
  std::snprintf(text, sizeof text, kFormatMetadataProgram, "lib2.nocat", " ");
  r = program(eCalyxTaskID_submit_contGenUserFmtsMetaData, text, "lib2", "lib2.nocat");
  EXPECT_EQ(r.code, kTaskRCFailed);
  EXPECT_EQ(r.text, "ERROR: Catalog LIB2.NOCAT does not exist.");
}

// SAS's own catalog files are not read here: they are reported, and never written over.
TEST_F(DataTasks, RealSasCatalogsAreReportedAndLeftAlone) {
  const char *kCatalogs[] = {"sas7bdat/haven/formats.sas7bcat", "sas7bdat/haven/tagged-na.sas7bcat",
                             "sas7bdat/pyreadstat/missing_data/missing_formats.sas7bcat",
                             "sas7bdat/pyreadstat/sas_catalog/test_formats_win.sas7bcat",
                             "sas7bdat/pyreadstat/sas_catalog/test_formats_linux.sas7bcat"};
  session_.assignLibref("real", lib_);
  int found = 0;
  for (const char *rel : kCatalogs) {
    std::string original = readFile(std::string(TESSEL_REALDATA_DIR) + "/" + rel);
    if (original.empty()) continue;
    ++found;
    std::string copy = sas::catalogPath(lib_, "formats");  // a copy in the test's own folder
    writeFile(copy, original);
    session_.options.obs = sas::kObsMax;
    session_.options.replace = true;
    program(eCalyxTaskID_submit, "proc format library=real; value yn 0='No' 1='Yes'; run;");
    EXPECT_NE(printtoLog().find("ERROR: Catalog REAL.FORMATS cannot be read: the catalog file"), std::string::npos)
        << rel << printtoLog();
    EXPECT_EQ(readFile(copy), original) << rel;
    char text[512];
    std::snprintf(text, sizeof text, kFormatMetadataProgram, "real.formats", " ");
    sas::TaskReply r = program(eCalyxTaskID_submit_beginGenUserFmtsMetaData, text, "real", "real.formats");
    EXPECT_EQ(r.code, kTaskRCFailed) << rel;
    EXPECT_NE(r.text.find("is not a format catalog of this SAS stand-in"), std::string::npos) << r.text;
  }
  if (!found) GTEST_SKIP() << "real SAS catalogs not found next to the repository";
}

// ---- 102/106 ----

TEST_F(DataTasks, JmpExportThenImportRoundTrip) {
  make(session_.workFolder(), "tsljmpdtextmp_0R08k0S104U5oq31",
       {"A table", {chr("name", 12, "", "Who"), num("when", "DATE9.", "Day"), num("v")}},
       {{t("Ann"), n(20000), n(1.0 / 3)}, {t("tab\there"), sas::Value::missingNumber(), n(-2.5e-300)},
        {t(""), n(-1), sas::Value::missingNumber('Q')}});
  // The export program doubles the backslashes of the path.
  std::string path = dir_ + "\\my table.jmp", doubled;
  for (char c : path) doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
  sas::TaskReply r = program(eCalyxTaskID_submit_proc_export_jmp, "PROC EXPORT DATA = WORK.tsljmpdtextmp_0R08k0S104U5oq31 "
                                                                   "DBMS=JMP OUTFILE = \"" + doubled + "\" REPLACE; RUN;");
  ASSERT_EQ(r.code, kTaskRCDone) << r.text << printtoLog();
  ASSERT_TRUE(sas::fileExists(path));
  EXPECT_EQ(readFile(path).compare(0, 18, "TESSEL-JMP-TABLE 1"), 0);
  // The import program as the link program writes it: the folder with its trailing backslash.
  r = program(eCalyxTaskID_submit_proc_import_jmp,
              "%let jmpdir = " + dir_ + "\\; PROC IMPORT OUT=WORK.my_table FILE=\"&jmpdir.my table.jmp\" DBMS=JMP REPLACE; RUN;");
  ASSERT_EQ(r.code, kTaskRCDone) << r.text << printtoLog();
  sas::Dataset a, b;
  std::string why;
  ASSERT_TRUE(sas::readDataset(session_.workFolder(), "tsljmpdtextmp_0R08k0S104U5oq31", &a, &why));
  ASSERT_TRUE(sas::readDataset(session_.workFolder(), "my_table", &b, &why)) << why;
  EXPECT_EQ(b.info.label, a.info.label);
  ASSERT_EQ(b.info.vars.size(), a.info.vars.size());
  for (size_t i = 0; i < a.info.vars.size(); ++i) {
    const sas::Variable &x = a.info.vars[i], &y = b.info.vars[i];
    EXPECT_TRUE(x.name == y.name && x.numeric == y.numeric && x.length == y.length && x.label == y.label &&
                x.format == y.format && x.informat == y.informat)
        << x.name;
  }
  ASSERT_EQ(b.rows.size(), a.rows.size());
  for (size_t r2 = 0; r2 < a.rows.size(); ++r2)
    for (size_t i = 0; i < a.info.vars.size(); ++i) {
      const sas::Value &x = a.rows[r2][i], &y = b.rows[r2][i];
      if (a.info.vars[i].numeric) EXPECT_TRUE(x.missing == y.missing && (x.missing || x.num == y.num)) << r2 << " " << i;
      else EXPECT_EQ(sas::trim(y.str), sas::trim(x.str)) << r2 << " " << i;
    }
  // The imported table is there for task 300 as work.<name>.
  ASSERT_EQ(import("work.my_table").code, kTaskRCDone);
  EXPECT_EQ(readBack().nobs, 3);

  // Failures: the task fails with the program's first ERROR as its status text.
  writeFile(dir_ + "\\bad.jmp", "TESSEL-JMP-TABLE 1\nCOLUMN\tx\tN\t8\t\t\t\nROWS\n1\nnot a number\nEND\t2\n");
  struct {
    int id;
    std::string program;
    const char *inText;
  } kFail[] = {{eCalyxTaskID_submit_proc_import_jmp,
                "PROC IMPORT OUT=WORK.x FILE=\"" + dir_ + "\\nothere.jmp\" DBMS=JMP REPLACE; RUN;",
                "ERROR: Physical file does not exist"},
               {eCalyxTaskID_submit_proc_import_jmp,
                "PROC IMPORT OUT=WORK.x FILE=\"" + dir_ + "\\bad.jmp\" DBMS=JMP REPLACE; RUN;", "is damaged (line 5)"},
               {eCalyxTaskID_submit_proc_import_jmp,
                "PROC IMPORT OUT=WORK.x FILE=\"" + path + "\" DBMS=CSV REPLACE; RUN;", "DBMS type CSV not valid"},
               {eCalyxTaskID_submit_proc_export_jmp,
                "PROC EXPORT DATA=WORK.nothere DBMS=JMP OUTFILE=\"" + dir_ + "\\x.jmp\" REPLACE; RUN;",
                "ERROR: File WORK.NOTHERE.DATA does not exist."}};
  for (const auto &c : kFail) {
    sas::TaskReply f = program(c.id, c.program);
    EXPECT_EQ(f.code, kTaskRCFailed) << c.program;
    EXPECT_NE(f.text.find(c.inText), std::string::npos) << f.text;
  }
  // Without REPLACE an existing table stays as it was.
  program(eCalyxTaskID_submit_proc_import_jmp, "PROC IMPORT OUT=WORK.my_table FILE=\"" + dir_ + "\\bad.jmp\" DBMS=JMP; RUN;");
  EXPECT_NE(printtoLog().find("Import cancelled."), std::string::npos);
}


// ---- 400 ----

// What the link program's export puts into the exchange file: the columns, the lib.member text
// (its options clause included, as the link program sends it), the data set label (null: none)
// and the rows, through calyx.dll's write API. false with the library's error.
bool writeBlob(const std::string &path, const std::string &ldm, const char *label, const std::vector<sas::Variable> &vars,
               const std::vector<std::vector<sas::Value>> &rows, std::string *why) {
  auto opt = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
  bool ok = setpathtoblob(path.c_str()) == 0 && setnvarsinblob((int)vars.size()) == 0;
  for (size_t i = 0; ok && i < vars.size(); ++i) {
    const sas::Variable &v = vars[i];
    ok = setvnameinblob((int)i + 1, v.numeric ? 0 : 1, v.length, v.name.c_str(), opt(v.label), opt(v.format),
                        opt(v.informat)) == 0;
  }
  ok = ok && setlibdotmemberinblob(ldm.c_str()) == 0 && setdslabelinblob(label) == 0 &&
       setnobsinblob((long long)rows.size()) == 0 && setreadwritemode(4) == 0 && setwriteblobphase(0) == 0;
  for (size_t r = 0; ok && r < rows.size(); ++r) {
    for (size_t i = 0; ok && i < vars.size(); ++i) {
      const sas::Value &v = rows[r][i];
      int col = (int)i + 1;
      if (!vars[i].numeric) ok = setvvalsinblob(col, v.str.c_str()) == 0;
      else if (v.missing) ok = setvvalnmissinblob(col, v.missing, nullptr) == 0;
      else ok = setvvalninblob(col, v.num, nullptr) == 0;
    }
    ok = ok && setwriteblobphase(1) == 0;
  }
  ok = ok && setwriteblobphase(2) == 0;
  if (!ok) {
    *why = getlasterrorfromblob();
    setwriteblobphase(2);
  }
  return ok;
}

// A table with every attribute a column can carry, every kind of missing value, a number cut to 4
// bytes, character values with blanks inside and at the end and at their full width.
std::vector<sas::Variable> exportVars() {
  return {num("price", "DOLLAR10.2", "Price in $", "COMMA10."),
          chr("Model", 12, "$12.", "Model name"),
          num("made", "DATE9.", "", "DATE9."),
          {"short", true, 4, "", "", ""},
          chr("note", 1)};
}
std::vector<std::vector<sas::Value>> exportRows() {
  using sas::Value;
  return {{n(21999.5), t("Golf GTI"), n(21915), n(12345), t("a")},
          {Value::missingNumber(), t("Model   T  "), Value::missingNumber('A'), Value::missingNumber('_'), t("")},
          {n(-1e-300), t("twelve chars"), Value::missingNumber('Z'), n(-7), t(" ")}};
}

// Export then import: what the data set holds is what the exchange file held, attribute for
// attribute and value for value; the reply, the log and the library folder are SAS's.
TEST_F(DataTasks, ExportCreatesTheDataSetThatImportReadsBack) {
  session_.assignLibref("mylib", lib_);
  const std::vector<sas::Variable> vars = exportVars();
  const std::vector<std::vector<sas::Value>> rows = exportRows();
  struct {
    std::string ldm;   // the task's lib.member text
    const char *blobLabel;
    bool hasLabel;     // what import reads back
    const char *label;
    const char *note;  // the reply's status text
  } kCases[] = {
      {"mylib.cars", "Cars of 2020", true, "Cars of 2020", "NOTE: The data set MYLIB.CARS has 3 observations and 5 variables."},
      {"MyLib.Cars2(label=\"From the clause\")", "Cars of 2020", true, "From the clause",
       "NOTE: The data set MYLIB.CARS2 has 3 observations and 5 variables."},
      {"cars3", nullptr, false, "", "NOTE: The data set WORK.CARS3 has 3 observations and 5 variables."},
  };
  for (const auto &c : kCases) {
    std::string why;
    ASSERT_TRUE(writeBlob(blob_, c.ldm, c.blobLabel, vars, rows, &why)) << why;
    sas::TaskReply r = request(eCalyxTaskID_export, c.ldm, blob_);
    ASSERT_EQ(r.code, kTaskRCDoneWithStatus) << c.ldm << ": " << r.text << printtoLog();
    EXPECT_EQ(r.text, c.note);
    EXPECT_NE(printtoLog().find(c.note), std::string::npos) << printtoLog();
    sas::LibMember lm;
    ASSERT_TRUE(sas::parseLibMember(c.ldm, &lm, &why));
    ASSERT_EQ(import(lm.name(), "", 0, 0).code, kTaskRCDone) << printtoLog();
    Blob b = readBack();
    EXPECT_EQ(b.hasLabel, c.hasLabel) << c.ldm;
    EXPECT_EQ(b.label, c.label) << c.ldm;
    EXPECT_EQ(b.isProtected, 0);
    EXPECT_EQ(b.isEncrypted, 0);
    ASSERT_EQ(b.nobs, (long long)rows.size());
    ASSERT_EQ(b.cols.size(), vars.size());
    for (size_t i = 0; i < vars.size(); ++i) {
      const sas::Variable &v = vars[i];
      const BlobColumn &k = b.cols[i];
      EXPECT_TRUE(k.name == v.name && k.character == !v.numeric && k.width == v.length && k.hasLabel == !v.label.empty() &&
                  k.label == v.label && k.format == v.format && k.informat == v.informat)
          << c.ldm << ": column " << v.name << " came back as " << k.name << " " << k.width << " '" << k.label << "' "
          << k.format << " " << k.informat;
    }
    for (size_t row = 0; row < rows.size(); ++row)
      for (size_t i = 0; i < vars.size(); ++i) {
        const sas::Value &want = rows[row][i];
        const BlobCell &got = b.rows[row][i];
        if (vars[i].numeric) {
          EXPECT_EQ(got.missing, want.missing) << row << " " << vars[i].name;
          if (!want.missing) {
            EXPECT_EQ(got.num, want.num) << row << " " << vars[i].name;
          }
        } else {
          EXPECT_EQ(got.str, sas::rtrim(want.str)) << row << " " << vars[i].name;
        }
      }
  }
  // The members are SAS7BDAT files of their own, in lower case; no temporary file is left.
  std::vector<std::string> files;
  listFiles(lib_, &files);
  std::vector<std::string> names;
  for (const std::string &f : files) names.push_back(f.substr(lib_.size() + 1));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"cars.sas7bdat", "cars2.sas7bdat"}));
  // The exchange file's own lib.member does not matter: the task's text names the data set.
  std::string why;
  ASSERT_TRUE(writeBlob(blob_, "work.elsewhere", "x", vars, rows, &why)) << why;
  EXPECT_EQ(request(eCalyxTaskID_export, "mylib.named", blob_).code, kTaskRCDoneWithStatus) << printtoLog();
  EXPECT_TRUE(sas::datasetExists(lib_, "named"));
  EXPECT_FALSE(sas::datasetExists(session_.workFolder(), "elsewhere"));
}

// Every failure is an ERROR (or SAS's WARNING for a step it does not run) in the log and the
// reply, and leaves an existing member exactly as it was: the new rows go to a temporary file that
// is removed.
TEST_F(DataTasks, FailedExportsLeaveTheOldMember) {
  session_.assignLibref("mylib", lib_);
  make(lib_, "cars", {"Old", {num("x")}}, {{n(1)}, {n(2)}});
  const std::string oldBytes = readFile(lib_ + "\\cars.sas7bdat");
  std::string why;
  ASSERT_TRUE(writeBlob(blob_, "mylib.cars", "New", exportVars(), exportRows(), &why)) << why;
  const std::string good = readFile(blob_);
  // A byte of the last block's rows changed: the block's check fails once the rows are being
  // written, after the temporary file was begun.
  std::string flipped = good;
  flipped[flipped.size() - 40] ^= 0x20;
  std::string cut = good.substr(0, good.size() - 7);
  // Two columns whose names differ only in case: SAS has one variable of that name.
  ASSERT_TRUE(writeBlob(blob_, "mylib.cars", nullptr, {num("x"), chr("X", 2)}, {{n(1), t("a")}}, &why)) << why;
  const std::string twice = readFile(blob_);
  enum Setup { Good, Flipped, Cut, NoBlob, Twice, SyntaxCheck, NoReplace };
  struct {
    Setup setup;
    std::string ldm;
    const char *inText;
  } kCases[] = {
      {Flipped, "mylib.cars", "ERROR: The data exchange file"},
      {Cut, "mylib.cars", "ERROR: The data exchange file"},
      {NoBlob, "mylib.cars", "ERROR: The data exchange file"},
      {Twice, "mylib.cars", "ERROR: Variable X appears twice in the data exchange file for MYLIB.CARS."},
      {Good, "nolib.cars", "ERROR: Libref NOLIB is not assigned."},
      {Good, "mylib.1cars", "ERROR: Invalid data set name mylib.1cars."},
      {Good, "mylib.cars(where=(x>1))", "ERROR: Invalid option name WHERE."},
      {Good, "mylib.cars(encrypt=yes)", "ERROR: ENCRYPT=YES requires a READ= or PW= password for MYLIB.CARS."},
      {SyntaxCheck, "mylib.cars", "WARNING: Data set MYLIB.CARS was not replaced because this step was stopped."},
      {NoReplace, "mylib.cars", "WARNING: Data set MYLIB.CARS was not replaced because of NOREPLACE option."},
  };
  for (const auto &c : kCases) {
    writeFile(blob_, c.setup == Flipped ? flipped : c.setup == Cut ? cut : c.setup == Twice ? twice : good);
    if (c.setup == NoBlob) DeleteFileA(blob_.c_str());
    session_.options.obs = c.setup == SyntaxCheck ? 0 : sas::kObsMax;
    session_.options.replace = c.setup != SyntaxCheck && c.setup != NoReplace;
    sas::TaskReply r = request(eCalyxTaskID_export, c.ldm, blob_);
    EXPECT_EQ(r.code, kTaskRCFailed) << c.ldm;
    EXPECT_EQ(r.text.find(c.inText), 0u) << c.ldm << ": " << r.text;
    EXPECT_NE(printtoLog().find(r.text), std::string::npos) << c.ldm << printtoLog();
    EXPECT_EQ(readFile(lib_ + "\\cars.sas7bdat"), oldBytes) << c.ldm;
    std::vector<std::string> files;
    listFiles(lib_, &files);
    EXPECT_EQ(files, std::vector<std::string>{lib_ + "\\cars.sas7bdat"}) << c.ldm;
  }
  // NOREPLACE keeps permanent data sets only: a WORK member is replaced all the same.
  session_.options.obs = sas::kObsMax;
  session_.options.replace = false;
  writeFile(blob_, good);
  make(session_.workFolder(), "cars", {"Old", {num("x")}}, {{n(1)}});
  EXPECT_EQ(request(eCalyxTaskID_export, "work.cars", blob_).code, kTaskRCDoneWithStatus) << printtoLog();
  // And after all the failures the same exchange file replaces the member once it may.
  session_.options.replace = true;
  ASSERT_EQ(request(eCalyxTaskID_export, "mylib.cars", blob_).code, kTaskRCDoneWithStatus) << printtoLog();
  sas::Dataset now;
  ASSERT_TRUE(sas::readDataset(lib_, "cars", &now, &why)) << why;
  EXPECT_EQ(now.info.label, "New");
  EXPECT_EQ(now.rows.size(), 3u);
}

// A data set made with passwords takes them as SAS does on every later access: reading it (task
// 300, PROC PRINT, SET) needs READ, replacing it needs ALTER; ENCRYPT=YES shows in the exchange
// file's flags. No password is in any file the stand-in leaves, nor in its log or replies.
TEST_F(DataTasks, ExportedPasswordsAreCheckedAndNeverKeptInTheClear) {
  const std::string readPw = "Rd7pw", writePw = "Wr7pw", alterPw = "Al7pw";
  session_.assignLibref("mylib", lib_);
  std::string why;
  // The clause as the link program builds it: each item followed by a blank, the label last.
  std::string made = "mylib.sec(read=" + readPw + " write=" + writePw + " alter=" + alterPw +
                     " encrypt=yes label=\"Secret cars\")";
  ASSERT_TRUE(writeBlob(blob_, made, nullptr, exportVars(), exportRows(), &why)) << why;
  const std::string blobBytes = readFile(blob_);
  ASSERT_EQ(request(eCalyxTaskID_export, made, blob_).code, kTaskRCDoneWithStatus) << printtoLog();
  sas::Protection prot = sas::protectionOf(lib_, "sec");
  EXPECT_TRUE(prot.read && prot.write && prot.alter && prot.encrypted);
  // Protected only: the encrypted flag stays 0. Without a label the link program's clause ends in
  // a blank.
  writeFile(blob_, blobBytes);
  ASSERT_EQ(request(eCalyxTaskID_export, "mylib.plain(read=" + readPw + " )", blob_).code, kTaskRCDoneWithStatus)
      << printtoLog();

  struct {
    std::string ldm;
    int code;
    int isProtected, isEncrypted;
  } kReads[] = {{"mylib.sec", kTaskRCFailed, 0, 0},
                {"mylib.sec(read=wrong1)", kTaskRCFailed, 0, 0},
                {"mylib.sec(read=" + alterPw + ")", kTaskRCFailed, 0, 0},
                {"mylib.sec(read=" + sas::lower(readPw) + ")", kTaskRCDone, 1, 1},
                {"mylib.plain", kTaskRCFailed, 0, 0},
                {"mylib.plain(read=" + readPw + ")", kTaskRCDone, 1, 0}};
  for (const auto &c : kReads) {
    sas::TaskReply r = import(c.ldm);
    EXPECT_EQ(r.code, c.code) << c.ldm;
    if (c.code == kTaskRCFailed) {
      EXPECT_NE(r.text.find("ERROR: Invalid or missing READ password on member MYLIB."), std::string::npos) << r.text;
      continue;
    }
    Blob b = readBack();
    EXPECT_EQ(b.isProtected, c.isProtected) << c.ldm;
    EXPECT_EQ(b.isEncrypted, c.isEncrypted) << c.ldm;
    EXPECT_EQ(b.libDotMember, c.ldm.substr(0, c.ldm.find('('))) << c.ldm;
    EXPECT_EQ(b.nobs, 3);
  }
  // The procedures and the DATA step ask for the READ password too.
  program(eCalyxTaskID_submit, "proc print data=mylib.sec; run; data b; set mylib.sec; run;");
  std::string log = printtoLog();
  EXPECT_NE(log.find("ERROR: Invalid or missing READ password on member MYLIB.SEC.DATA."), std::string::npos) << log;
  session_.options.obs = sas::kObsMax;  // out of syntax-check mode again
  session_.options.replace = true;
  program(eCalyxTaskID_submit, "proc print data=mylib.sec(read=" + readPw + "); run;");
  EXPECT_EQ(printtoLog().find("ERROR"), std::string::npos) << printtoLog();

  // Replacing the protected data set: the ALTER password, and no other, lets it be replaced.
  struct {
    std::string ldm;
    int code;
  } kReplaces[] = {{"mylib.sec", kTaskRCFailed},
                   {"mylib.sec(alter=wrong1)", kTaskRCFailed},
                   {"mylib.sec(read=" + readPw + " write=" + writePw + ")", kTaskRCFailed},
                   {"mylib.sec(alter=" + sas::upper(alterPw) + ")", kTaskRCDoneWithStatus}};
  for (const auto &c : kReplaces) {
    writeFile(blob_, blobBytes);
    sas::TaskReply r = request(eCalyxTaskID_export, c.ldm, blob_);
    EXPECT_EQ(r.code, c.code) << c.ldm << ": " << r.text;
    if (c.code == kTaskRCFailed) {
      EXPECT_EQ(r.text, "ERROR: Invalid or missing ALTER password on member MYLIB.SEC.DATA.");
    }
  }
  // Made again, it has the passwords of that clause only: ALTER, so reading needs none.
  prot = sas::protectionOf(lib_, "sec");
  EXPECT_TRUE(!prot.read && !prot.write && prot.alter && !prot.encrypted);
  ASSERT_EQ(import("mylib.sec").code, kTaskRCDone) << printtoLog();
  Blob again = readBack();
  EXPECT_EQ(again.isProtected, 0);
  EXPECT_EQ(again.isEncrypted, 0);

  // The exchange file is the link program's, written with the clause it sent; every other file
  // (the data sets and side files, the print-to files, the WORK folder) holds no password.
  DeleteFileA(blob_.c_str());
  std::vector<std::string> files;
  listFiles(lib_, &files);
  listFiles(dir_, &files);
  listFiles(session_.workFolder(), &files);
  for (const char *f : {"\\sec.sas7bdat", "\\sec.pwd", "\\plain.pwd", "\\p.log"})
    EXPECT_TRUE(std::find(files.begin(), files.end(), (std::string(f) == "\\p.log" ? dir_ : lib_) + f) != files.end()) << f;
  for (const std::string &f : files)
    for (const std::string &pw : {readPw, writePw, alterPw}) EXPECT_FALSE(containsNoCase(readFile(f), pw)) << f;

  // Deleting it needs the ALTER password too: PROC DATASETS' DELETE and KILL keep it without.
  struct {
    std::string program;
    bool stays;
  } kDeletes[] = {{"proc datasets lib=mylib nolist; delete sec; run;", true},
                  {"proc datasets lib=mylib nolist kill; run;", true},
                  {"proc datasets lib=mylib nolist; delete sec(alter=wrong1); run;", true},
                  {"proc datasets lib=mylib nolist; delete sec(alter=" + alterPw + "); run;", false}};
  for (const auto &c : kDeletes) {
    session_.options.obs = sas::kObsMax;
    session_.options.replace = true;
    program(eCalyxTaskID_submit, c.program);
    std::string log = printtoLog();
    EXPECT_EQ(sas::datasetExists(lib_, "sec"), c.stays) << c.program << log;
    EXPECT_EQ(sas::fileExists(lib_ + "\\sec.pwd"), c.stays) << c.program;
    EXPECT_EQ(log.find("ERROR: Invalid or missing ALTER password on member MYLIB.SEC.DATA.") != std::string::npos, c.stays)
        << c.program << log;
    EXPECT_FALSE(containsNoCase(log, alterPw)) << log;
  }
  // KILL took PLAIN (a READ password, no ALTER one) with its side file.
  EXPECT_FALSE(sas::datasetExists(lib_, "plain"));
  EXPECT_FALSE(sas::fileExists(lib_ + "\\plain.pwd"));
}


// The path of PROC EXPORT's OUTFILE= and PROC IMPORT's DATAFILE= in each form a program may give
// it: a single-quoted literal with single backslashes (no macro reference resolves inside it, so
// "R&D" stays though D is a macro variable), a double-quoted one with the backslashes doubled, a
// quote doubled inside the literal. A table with dates, datetimes, times, labels, formats, informats and a table label
// comes back from the JMP table as it went.
TEST_F(DataTasks, JmpPathsInEveryLiteralFormRoundTrip) {
  make(session_.workFolder(), "dated",
       {"Dates and more",
        {num("day", "DATE9.", "The day", "DATE9."), num("stamp", "DATETIME20.", "When", "DATETIME20."),
         num("clock", "TIME8.", "", "TIME8."), num("price", "DOLLAR12.2", "Price", "COMMA12."),
         chr("who", 10, "$10.", "Who it was")}},
       {{n(21915), n(1893456000.5), n(45296), n(1234.5), t("Ann")},
        {sas::Value::missingNumber(), sas::Value::missingNumber('B'), n(0), n(-0.25), t("")},
        {n(-3653), n(0), sas::Value::missingNumber('_'), sas::Value::missingNumber(), t("R&D team")}});
  auto doubled = [](const std::string &p) {
    std::string out;
    for (char c : p) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return out;
  };
  auto singleQuoted = [](const std::string &p) {
    std::string out = "'";
    for (char c : p) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  };
  struct {
    const char *folder;  // under the test folder
    bool doubledForm;    // "..." with doubled backslashes, else '...' with single ones
  } kCases[] = {{"R&D", false}, {"it's here", false}, {"plain", true}, {"two words", true}};
  for (const auto &c : kCases) {
    std::string folder = dir_ + "\\" + c.folder;
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "\\t.jmp";
    DeleteFileA(path.c_str());
    std::string literal = c.doubledForm ? "\"" + doubled(path) + "\"" : singleQuoted(path);
    sas::TaskReply r =
        program(eCalyxTaskID_submit_proc_export_jmp, "%let d = elsewhere; PROC EXPORT DATA=WORK.dated DBMS=JMP OUTFILE=" + literal + " REPLACE; RUN;");
    ASSERT_EQ(r.code, kTaskRCDone) << literal << ": " << r.text << printtoLog();
    ASSERT_TRUE(sas::fileExists(path)) << literal << printtoLog();
    EXPECT_NE(printtoLog().find("\"" + path + "\" file was successfully created."), std::string::npos) << printtoLog();
    r = program(eCalyxTaskID_submit_proc_import_jmp, "%let d = elsewhere; PROC IMPORT OUT=WORK.back DATAFILE=" + literal + " DBMS=JMP REPLACE; RUN;");
    ASSERT_EQ(r.code, kTaskRCDone) << literal << ": " << r.text << printtoLog();
    sas::Dataset a, b;
    std::string why;
    ASSERT_TRUE(sas::readDataset(session_.workFolder(), "dated", &a, &why)) << why;
    ASSERT_TRUE(sas::readDataset(session_.workFolder(), "back", &b, &why)) << why;
    EXPECT_EQ(b.info.label, a.info.label) << literal;
    ASSERT_EQ(b.info.vars.size(), a.info.vars.size());
    for (size_t i = 0; i < a.info.vars.size(); ++i) {
      const sas::Variable &x = a.info.vars[i], &y = b.info.vars[i];
      EXPECT_TRUE(x.name == y.name && x.numeric == y.numeric && x.length == y.length && x.label == y.label &&
                  x.format == y.format && x.informat == y.informat)
          << literal << ": " << x.name;
    }
    ASSERT_EQ(b.rows.size(), a.rows.size());
    for (size_t row = 0; row < a.rows.size(); ++row)
      for (size_t i = 0; i < a.info.vars.size(); ++i) {
        const sas::Value &x = a.rows[row][i], &y = b.rows[row][i];
        if (a.info.vars[i].numeric) {
          EXPECT_TRUE(x.missing == y.missing && (x.missing || x.num == y.num)) << literal << " " << row << " " << i;
        } else {
          EXPECT_EQ(sas::rtrim(y.str), sas::rtrim(x.str)) << literal << " " << row << " " << i;
        }
      }
  }
}

}  // namespace
