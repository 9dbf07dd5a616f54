// tests/calyx/calyx_test.cpp -- calyx.dll: binding, round trip, phase order, corrupt files, CRC paths.
#include <windows.h>

#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "calyx.h"

namespace {

// A file in the temp folder, unique to this process; removed by the destructor.
struct TempFile {
  std::string path;
  explicit TempFile(const char *tag) {
    char dir[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof dir, dir);
    EXPECT_GT(n, 0u);
    char name[MAX_PATH + 64];
    snprintf(name, sizeof name, "%scalyx_test_%lu_%s.blob", dir, (unsigned long)GetCurrentProcessId(),
             tag);
    path = name;
    DeleteFileA(path.c_str());
  }
  ~TempFile() { DeleteFileA(path.c_str()); }
};

bool fileExists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when nobody holds the file open: an exclusive open succeeds.
bool fileIsClosed(const std::string &path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

std::vector<unsigned char> readBytes(const std::string &path) {
  std::vector<unsigned char> v;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return v;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) v.insert(v.end(), buf, buf + n);
  fclose(f);
  return v;
}

void writeBytes(const std::string &path, const unsigned char *p, size_t n) {
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f != NULL);
  if (n) {
    ASSERT_EQ(fwrite(p, 1, n, f), n);
  }
  fclose(f);
}

std::string orNull(const char *s) { return s ? std::string("\"") + s + "\"" : "NULL"; }

// ---- The binding: every entry point by its undecorated name ----

// The names a loaded module exports, read from its export directory.
std::vector<std::string> exportedNames(HMODULE h) {
  std::vector<std::string> names;
  const unsigned char *base = (const unsigned char *)h;
  const IMAGE_DOS_HEADER *dos = (const IMAGE_DOS_HEADER *)base;
  const IMAGE_NT_HEADERS *nt = (const IMAGE_NT_HEADERS *)(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (dir.VirtualAddress == 0) return names;
  const IMAGE_EXPORT_DIRECTORY *exp = (const IMAGE_EXPORT_DIRECTORY *)(base + dir.VirtualAddress);
  const DWORD *rvaNames = (const DWORD *)(base + exp->AddressOfNames);
  for (DWORD i = 0; i < exp->NumberOfNames; i++) names.push_back((const char *)(base + rvaNames[i]));
  return names;
}

TEST(CalyxBinding, EveryEntryPointResolvesByName) {
#define NAME(name) #name,
  static const char *const kNames[] = {CALYX_ALL_ENTRY_POINTS(NAME)};
#undef NAME
  HMODULE h = GetModuleHandleA("calyx.dll");
  ASSERT_TRUE(h != NULL);
  for (const char *name : kNames) {
    EXPECT_TRUE(GetProcAddress(h, name) != NULL) << name;
  }
  // And nothing else is exported: a function exported without its name in the lists (and so
  // without a PFN_ type and a place in the loaders) shows here.
  std::vector<std::string> want(std::begin(kNames), std::end(kNames));
  std::vector<std::string> got = exportedNames(h);
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);

  // Called through the pointer types, as the link program does after GetProcAddress.
  PFN_setpathtoblob pSetPath = (PFN_setpathtoblob)(void *)GetProcAddress(h, "setpathtoblob");
  PFN_setreadwritemode pSetMode = (PFN_setreadwritemode)(void *)GetProcAddress(h, "setreadwritemode");
  PFN_setreadblobphase pPhase = (PFN_setreadblobphase)(void *)GetProcAddress(h, "setreadblobphase");
  ASSERT_TRUE(pSetPath && pSetMode && pPhase);
  TempFile f("binding");
  EXPECT_EQ(pSetPath(f.path.c_str()), 0);
  EXPECT_EQ(pSetMode(1), 0);
  EXPECT_NE(pPhase(0), 0);  // no such file
}

// ---- Round trip ----

struct ColDef {
  int isChar;
  int width;
  const char *name;
  const char *label;     // NULL: none
  const char *format;    // NULL: none
  const char *informat;  // NULL: none
  int formatWidth;       // 0: none
};

// Every column kind: character of widths 1 and 256, plain numbers, dates, datetimes, a short
// numeric; labels present, absent and empty; formats, informats and format widths.
const ColDef kCols[] = {
    {1, 1, "Flag", "One byte", "$1.", NULL, 0},
    {1, 256, "Text", "", "$256.", "$CHAR256.", 40},
    {0, 8, "x", "A number", "BEST12.", "12.", 12},
    {0, 8, "birth", NULL, "DATE9.", "DATE9.", 9},
    {0, 8, "stamp", "When it happened", "DATETIME20.", NULL, 20},
    {0, 3, "_small_name_of_thirty_two_bytes_", NULL, NULL, NULL, 0},
};
const int kNCols = sizeof kCols / sizeof kCols[0];

// One value as written and as expected back.
struct Val {
  int miss;         // 0 = a number or a text; else the missing code written
  double num;
  std::string text;
  std::string fmt;  // "" = no formatted text
};

const double kSpecial[] = {0.0, -0.0, 1.5, -2.25e-300, 1e300, 4.9e-324, 123456789.125, -1.0};

// The value of row r, column c: a fixed pattern that covers the edge values of every kind.
Val makeVal(int r, int c) {
  Val v = {0, 0.0, "", ""};
  char buf[64];
  switch (c) {
    case 0:
      if (r % 3) v.text = std::string(1, (char)('a' + r % 26));
      if (r % 2 == 0) v.fmt = "F" + std::to_string(r);
      break;
    case 1:
      if (r % 7 == 0) {
        v.text = std::string(256, 'z');  // exactly the width
      } else {
        snprintf(buf, sizeof buf, "row %d \xe9\xff ", r);
        v.text = buf;
        while ((int)v.text.size() < r % 256) v.text += (char)('A' + v.text.size() % 26);
        if (v.text.size() > 256) v.text.resize(256);
      }
      if (r % 5 == 0) v.fmt = std::string(300 + r % 7, 'f');
      break;
    case 2:
      if (r % 9 == 4) v.miss = "AZ_."[r % 4];
      else v.num = kSpecial[r % 8];
      if (r % 4 == 1) v.fmt = "  " + std::to_string(r) + ".00";
      break;
    case 3:
      if (r % 11 == 0) v.miss = '.';
      else v.num = r - 1000;
      v.fmt = "D" + std::to_string(r);
      if (v.miss) v.fmt = ".";
      break;
    case 4:
      if (r % 6 == 5) v.miss = 'b';  // lower case is the same code as .B
      else v.num = r * 86400.5;
      break;
    case 5:
      if (r % 13 == 0) v.miss = '_';
      else v.num = r * 0.25;
      break;
  }
  return v;
}

// Ends whatever pass an earlier test left open, so that a failed test does not fail the next.
void endAnyPass() {
  setreadwritemode(1);
  setreadblobphase(2);
  setreadwritemode(1);
}

// Writes the whole data set; every call's result must be 0.
void writeDataSet(const std::string &path, int nObs, const char *dsLabel) {
  endAnyPass();
  ASSERT_EQ(setpathtoblob(path.c_str()), 0);
  ASSERT_EQ(setnvarsinblob(kNCols), 0);
  for (int c = 0; c < kNCols; c++) {
    const ColDef &d = kCols[c];
    ASSERT_EQ(setvnameinblob(c + 1, d.isChar, d.width, d.name, d.label, d.format, d.informat), 0)
        << c;
    ASSERT_EQ(setvfmtleninblob(c + 1, d.formatWidth), 0);
  }
  ASSERT_EQ(setlibdotmemberinblob("mylib.members(read=secret label=\"x\")"), 0);
  ASSERT_EQ(setdslabelinblob(dsLabel), 0);
  ASSERT_EQ(setformattedtypesinblob(1, 1), 0);
  ASSERT_EQ(sethasreadpwdinblob(2, 1), 0);
  ASSERT_EQ(setnobsinblob(nObs), 0);
  ASSERT_EQ(setreadwritemode(4), 0);
  ASSERT_EQ(setwriteblobphase(0), 0) << getlasterrorfromblob();
  for (int r = 0; r < nObs; r++) {
    for (int c = 0; c < kNCols; c++) {
      Val v = makeVal(r, c);
      const char *fmt = v.fmt.empty() ? NULL : v.fmt.c_str();
      int rc;
      if (kCols[c].isChar) rc = fmt ? setvvalsfmtinblob(c + 1, v.text.c_str(), fmt)
                                    : setvvalsinblob(c + 1, v.text.c_str());
      else if (v.miss == '.' && !fmt) rc = setvvaln2missinblob(c + 1);
      else if (v.miss) rc = setvvalnmissinblob(c + 1, v.miss, fmt);
      else rc = setvvalninblob(c + 1, v.num, fmt);
      ASSERT_EQ(rc, 0) << "row " << r << " col " << c << ": " << getlasterrorfromblob();
    }
    ASSERT_EQ(setwriteblobphase(1), 0) << getlasterrorfromblob();
  }
  ASSERT_EQ(setwriteblobphase(2), 0) << getlasterrorfromblob();
}

// Reads the data set back and compares every attribute and value.
void checkDataSet(const std::string &path, int nObs, const char *dsLabel) {
  ASSERT_EQ(setpathtoblob(path.c_str()), 0);
  ASSERT_EQ(setreadwritemode(1), 0);
  ASSERT_EQ(setreadblobphase(0), 0) << getlasterrorfromblob();
  long long nobs = -1;
  int nvars = -1;
  ASSERT_EQ(getnobsnvarsfromblob(&nobs, &nvars), 0);
  EXPECT_EQ(nobs, nObs);
  ASSERT_EQ(nvars, kNCols);
  const char *ldm = getlibdotmemberfromblob();
  EXPECT_STREQ(ldm, "mylib.members(read=secret label=\"x\")");
  EXPECT_EQ(orNull(getdslabelfromblob()), orNull(dsLabel));
  int formatted = -1, formattedChar = -1, prot = -1, enc = -1;
  EXPECT_EQ(getformattedtypesinblob(&formatted, &formattedChar), 0);
  EXPECT_EQ(formatted, 1);
  EXPECT_EQ(formattedChar, 1);
  EXPECT_EQ(gethasreadpwdfromblob(&prot, &enc), 0);
  EXPECT_EQ(prot, 2);  // passed on as written
  EXPECT_EQ(enc, 1);
  for (int c = 0; c < kNCols; c++) {
    const ColDef &d = kCols[c];
    EXPECT_EQ(getvartypefromblob(c + 1), d.isChar) << c;
    const char *name = getvarnamefromblob(c + 1);
    EXPECT_EQ(orNull(getvarlabelfromblob(c + 1)), orNull(d.label)) << c;
    // The format and the informat are held together, as a reader keeps both of a column.
    const char *fmt = getvarfmtfromblob(c + 1, 0);
    const char *infmt = getvarfmtfromblob(c + 1, 1);
    EXPECT_STREQ(fmt, d.format ? d.format : "") << c;
    EXPECT_STREQ(infmt, d.informat ? d.informat : "") << c;
    EXPECT_EQ(getvvallenfromblob(c + 1), d.width) << c;
    EXPECT_EQ(getvvallenfromblob(-(c + 1)), d.formatWidth) << c;
    // The name's storage outlives the other getters' calls.
    EXPECT_STREQ(name, d.name) << c;
  }
  EXPECT_STREQ(ldm, "mylib.members(read=secret label=\"x\")");
  EXPECT_EQ(getnbytesperobsinblob(), -1);  // none loaded yet

  for (int r = 0; r < nObs; r++) {
    ASSERT_EQ(setreadblobphase(1), 0) << "row " << r << ": " << getlasterrorfromblob();
    EXPECT_GT(getnbytesperobsinblob(), 0);
    for (int c = 0; c < kNCols; c++) {
      Val v = makeVal(r, c);
      if (kCols[c].isChar) {
        ASSERT_EQ(std::string(getsvalfromblob(c + 1)), v.text) << r << "," << c;
      } else {
        int miss = getnvalismissfromblob(c + 1);
        int want = v.miss >= 'a' && v.miss <= 'z' ? v.miss - 'a' + 'A' : v.miss;
        ASSERT_EQ(miss, want) << r << "," << c;
        double got = getnvalfromblob(c + 1);
        double expect = v.miss ? 0.0 : v.num;  // a missing value reads as 0.0
        ASSERT_EQ(memcmp(&got, &expect, 8), 0) << r << "," << c << " " << got;
      }
      ASSERT_EQ(std::string(getfmtnvalfromblob(c + 1)), v.fmt) << r << "," << c;
    }
  }
  EXPECT_NE(setreadblobphase(1), 0);  // past the last observation
  EXPECT_NE(setreadblobphase(2), 0);  // that error ended the pass, and phase 2 reports it
  EXPECT_TRUE(fileIsClosed(path));
}

TEST(CalyxRoundTrip, EveryColumnKindValueForValue) {
  // 3000 observations span several blocks; one and zero exercise the edges.
  struct Case {
    int nObs;
    const char *dsLabel;
  };
  const Case kCases[] = {{3000, "Data set label"}, {1, ""}, {0, NULL}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.nObs);
    TempFile f("roundtrip");
    writeDataSet(f.path, k.nObs, k.dsLabel);
    EXPECT_TRUE(fileIsClosed(f.path));
    checkDataSet(f.path, k.nObs, k.dsLabel);
  }
}

TEST(CalyxRoundTrip, CleanPassEndsWithZeroAndGettersKeepTheirStorage) {
  TempFile f("clean");
  writeDataSet(f.path, 20, "L");
  ASSERT_EQ(setreadwritemode(1), 0);
  ASSERT_EQ(setreadblobphase(0), 0);
  ASSERT_EQ(setreadblobphase(1), 0);
  const char *s1 = getsvalfromblob(2);
  std::string first = s1;
  ASSERT_EQ(setreadblobphase(1), 0);  // the next observation does not touch the getter's text
  EXPECT_EQ(std::string(s1), first);
  for (int r = 2; r < 20; r++) ASSERT_EQ(setreadblobphase(1), 0);
  EXPECT_EQ(setreadblobphase(2), 0) << getlasterrorfromblob();
  EXPECT_TRUE(fileIsClosed(f.path));
  EXPECT_EQ(std::string(s1), first);
}

TEST(CalyxRoundTrip, PassLeftOpenStartsAfreshAtPhaseZero) {
  TempFile f("afresh");
  writeDataSet(f.path, 5, "L");
  ASSERT_EQ(setreadwritemode(1), 0);
  ASSERT_EQ(setreadblobphase(0), 0);
  ASSERT_EQ(setreadblobphase(1), 0);
  ASSERT_EQ(setreadblobphase(1), 0);
  // No phase 2: the next phase 0 reads from the start again.
  ASSERT_EQ(setreadblobphase(0), 0);
  for (int r = 0; r < 5; r++) {
    ASSERT_EQ(setreadblobphase(1), 0);
    EXPECT_EQ(std::string(getsvalfromblob(2)), makeVal(r, 1).text);
  }
  EXPECT_EQ(setreadblobphase(2), 0);

  // A write pass restarted by phase 0 rewrites the file from the same definition.
  ASSERT_EQ(setnvarsinblob(1), 0);
  ASSERT_EQ(setvnameinblob(1, 0, 8, "n", NULL, NULL, NULL), 0);
  ASSERT_EQ(setreadwritemode(4), 0);
  ASSERT_EQ(setwriteblobphase(0), 0);
  ASSERT_EQ(setvvalninblob(1, 1.0, NULL), 0);
  ASSERT_EQ(setwriteblobphase(1), 0);
  ASSERT_EQ(setwriteblobphase(0), 0) << getlasterrorfromblob();
  ASSERT_EQ(setvvalninblob(1, 2.0, NULL), 0);
  ASSERT_EQ(setwriteblobphase(1), 0);
  ASSERT_EQ(setwriteblobphase(2), 0);
  ASSERT_EQ(setreadwritemode(1), 0);
  ASSERT_EQ(setreadblobphase(0), 0);
  long long nobs = 0;
  int nvars = 0;
  ASSERT_EQ(getnobsnvarsfromblob(&nobs, &nvars), 0);
  EXPECT_EQ(nobs, 1);
  ASSERT_EQ(setreadblobphase(1), 0);
  EXPECT_EQ(getnvalfromblob(1), 2.0);
  EXPECT_EQ(setreadblobphase(2), 0);
}

TEST(CalyxRoundTrip, TextLongerThanItsColumnIsCutAndReported) {
  TempFile f("cut");
  ASSERT_EQ(setpathtoblob(f.path.c_str()), 0);
  ASSERT_EQ(setnvarsinblob(2), 0);
  ASSERT_EQ(setvnameinblob(1, 1, 3, "a", NULL, NULL, NULL), 0);
  ASSERT_EQ(setvnameinblob(2, 1, 3, "b", NULL, NULL, NULL), 0);
  ASSERT_EQ(setreadwritemode(4), 0);
  ASSERT_EQ(setwriteblobphase(0), 0);
  EXPECT_NE(setvvalsinblob(1, "abcdef"), 0);  // reported ...
  EXPECT_EQ(setvvalsinblob(2, "xyz"), 0);     // ... and the pass goes on
  ASSERT_EQ(setwriteblobphase(1), 0);
  ASSERT_EQ(setwriteblobphase(2), 0);
  ASSERT_EQ(setreadwritemode(1), 0);
  ASSERT_EQ(setreadblobphase(0), 0);
  ASSERT_EQ(setreadblobphase(1), 0);
  EXPECT_STREQ(getsvalfromblob(1), "abc");
  EXPECT_STREQ(getsvalfromblob(2), "xyz");
  EXPECT_EQ(setreadblobphase(2), 0);
}

// ---- Definition limits ----

TEST(CalyxDefinition, LimitsAreRefused) {
  const std::string n33(33, 'n'), n32(32, 'n'), l257(257, 'l'), f50(50, 'f');
  struct Case {
    const char *what;
    int col, isChar, width;
    const char *name, *label, *fmt, *infmt;
    int want;  // 0 accepted, 1 refused
  };
  const Case kCases[] = {
      {"column 0", 0, 0, 8, "a", NULL, NULL, NULL, 1},
      {"column past nvars", 3, 0, 8, "a", NULL, NULL, NULL, 1},
      {"character width 1", 1, 1, 1, "a", NULL, NULL, NULL, 0},
      {"character width 32767", 1, 1, 32767, "a", NULL, NULL, NULL, 0},
      {"character width 0", 1, 1, 0, "a", NULL, NULL, NULL, 1},
      {"character width 32768", 1, 1, 32768, "a", NULL, NULL, NULL, 1},
      {"numeric width 8", 1, 0, 8, "a", NULL, NULL, NULL, 0},
      {"numeric width 9", 1, 0, 9, "a", NULL, NULL, NULL, 1},
      {"name of 32", 1, 0, 8, n32.c_str(), NULL, NULL, NULL, 0},
      {"name of 33", 1, 0, 8, n33.c_str(), NULL, NULL, NULL, 1},
      {"empty name", 1, 0, 8, "", NULL, NULL, NULL, 1},
      {"NULL name", 1, 0, 8, NULL, NULL, NULL, NULL, 1},
      {"label of 257", 1, 0, 8, "a", l257.c_str(), NULL, NULL, 1},
      {"format of 50", 1, 0, 8, "a", NULL, f50.c_str(), NULL, 1},
      {"informat of 50", 1, 0, 8, "a", NULL, NULL, f50.c_str(), 1},
  };
  for (const Case &k : kCases) {
    ASSERT_EQ(setnvarsinblob(2), 0);
    EXPECT_EQ(setvnameinblob(k.col, k.isChar, k.width, k.name, k.label, k.fmt, k.infmt) != 0,
              k.want != 0)
        << k.what;
  }
  EXPECT_NE(setnvarsinblob(0), 0);
  EXPECT_NE(setnvarsinblob(32768), 0);
  EXPECT_EQ(setnvarsinblob(32767), 0);
  EXPECT_NE(setnobsinblob(-1), 0);
  EXPECT_NE(setlibdotmemberinblob(std::string(2049, 'x').c_str()), 0);
  EXPECT_NE(setdslabelinblob(l257.c_str()), 0);
  EXPECT_NE(setpathtoblob(std::string(1025, 'p').c_str()), 0);
  EXPECT_NE(setpathtoblob(""), 0);
  EXPECT_NE(setreadwritemode(2), 0);
}

// ---- Phase order ----

// The steps of a phase-order case: each a call and whether it must report an error.
enum Op {
  opDefine1,     // setnvarsinblob(2), numeric column 1, character column 2 (results not checked)
  opModeRead,    // setreadwritemode(1)
  opModeWrite,   // setreadwritemode(4)
  opWPhase0, opWPhase1, opWPhase2,
  opRPhase0, opRPhase1, opRPhase2,
  opNum1,        // setvvalninblob(1, 1.0, NULL)
  opNum2,        // setvvalninblob(2, ...): wrong type
  opStr2,        // setvvalsinblob(2, "s")
  opStr1,        // setvvalsinblob(1, ...): wrong type
  opMiss1,       // setvvaln2missinblob(1)
  opBadCode1,    // setvvalnmissinblob(1, '#', NULL)
  opNobs1,       // setnobsinblob(1)
  opNobs3,       // setnobsinblob(3)
  opSetLabel,    // setdslabelinblob("x")
  opGetNobs,     // getnobsnvarsfromblob
  opGetType3,    // getvartypefromblob(3): no such column
  opGetNum1,     // getnvalfromblob(1) (reports through the value: not checked)
  opGetSval1,    // getsvalfromblob(1): wrong type
  opGetName1,    // getvarnamefromblob(1): "" when no pass is open
};

struct Step {
  Op op;
  int wantError;  // 1: must report an error; 0: must succeed; -1: not checked
};

// Runs one step; returns 1 when it reported an error.
int runStep(Op op) {
  switch (op) {
    case opDefine1:
      setnvarsinblob(2);
      setvnameinblob(1, 0, 8, "n", NULL, NULL, NULL);
      setvnameinblob(2, 1, 4, "s", NULL, NULL, NULL);
      return 0;
    case opModeRead: return setreadwritemode(1) != 0;
    case opModeWrite: return setreadwritemode(4) != 0;
    case opWPhase0: return setwriteblobphase(0) != 0;
    case opWPhase1: return setwriteblobphase(1) != 0;
    case opWPhase2: return setwriteblobphase(2) != 0;
    case opRPhase0: return setreadblobphase(0) != 0;
    case opRPhase1: return setreadblobphase(1) != 0;
    case opRPhase2: return setreadblobphase(2) != 0;
    case opNum1: return setvvalninblob(1, 1.0, NULL) != 0;
    case opNum2: return setvvalninblob(2, 1.0, NULL) != 0;
    case opStr2: return setvvalsinblob(2, "s") != 0;
    case opStr1: return setvvalsinblob(1, "s") != 0;
    case opMiss1: return setvvaln2missinblob(1) != 0;
    case opBadCode1: return setvvalnmissinblob(1, '#', NULL) != 0;
    case opNobs1: return setnobsinblob(1) != 0;
    case opNobs3: return setnobsinblob(3) != 0;
    case opSetLabel: return setdslabelinblob("x") != 0;
    case opGetNobs: {
      long long n;
      int v;
      return getnobsnvarsfromblob(&n, &v) != 0;
    }
    case opGetType3: return getvartypefromblob(3) == -1;
    case opGetNum1: getnvalfromblob(1); return 0;
    case opGetSval1: return getsvalfromblob(1)[0] == 0;
    case opGetName1: return getvarnamefromblob(1)[0] == 0;
  }
  return 1;
}

TEST(CalyxPhaseOrder, ErrorsAreReportedAndEndThePass) {
  struct Case {
    const char *what;
    bool writeFileFirst;       // a valid file of one observation exists before the steps
    std::vector<Step> steps;
    int fileAfter;             // 1 must exist, 0 must not, -1 not checked
  };
  const Case kCases[] = {
      {"read phase 1 before phase 0", true, {{opModeRead, 0}, {opRPhase1, 1}, {opRPhase2, 1}}, 1},
      {"read phase 2 before phase 0", true, {{opModeRead, 0}, {opRPhase2, 1}}, 1},
      {"read phases in write mode", true, {{opModeWrite, 0}, {opRPhase0, 1}}, 1},
      {"read of a missing file", false, {{opModeRead, 0}, {opRPhase0, 1}, {opRPhase1, 1}}, 0},
      {"reading after close", true,
       {{opModeRead, 0}, {opRPhase0, 0}, {opRPhase2, 0}, {opRPhase1, 1}, {opGetNobs, 1},
        {opGetName1, 1}},
       1},
      {"value getter before the first observation", true,
       {{opModeRead, 0}, {opRPhase0, 0}, {opGetNum1, -1}, {opRPhase1, 1}, {opRPhase2, 1}}, 1},
      {"getter for a column that does not exist", true,
       {{opModeRead, 0}, {opRPhase0, 0}, {opGetType3, 1}, {opRPhase1, 1}, {opRPhase2, 1},
        {opRPhase0, 0}, {opRPhase1, 0}},
       1},
      {"getter of the wrong type", true,
       {{opModeRead, 0}, {opRPhase0, 0}, {opRPhase1, 0}, {opGetSval1, 1}, {opRPhase1, 1}}, 1},
      {"mode change while reading", true,
       {{opModeRead, 0}, {opRPhase0, 0}, {opModeWrite, 1}, {opModeRead, 0}, {opRPhase1, 1}}, 1},
      {"value setter before write phase 0", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opNum1, 1}, {opWPhase0, 0}, {opNum1, 0},
        {opStr2, 0}, {opWPhase1, 0}, {opWPhase2, 0}},
       1},
      {"value setter after write phase 2", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opWPhase2, 0}, {opNum1, 1},
        {opWPhase1, 1}},
       1},
      {"value setter out of column order", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opStr2, 1}, {opNum1, 1},
        {opWPhase1, 1}, {opWPhase2, 1}},
       0},
      {"value setter of the wrong type", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opStr1, 1}, {opWPhase2, 1}}, 0},
      {"numeric setter for a character column", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opMiss1, 0}, {opNum2, 1},
        {opWPhase2, 1}},
       0},
      {"missing value code that does not exist", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opBadCode1, 1}, {opWPhase2, 1}}, 0},
      {"observation with a value too few", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opNum1, 0}, {opWPhase1, 1},
        {opWPhase2, 1}},
       0},
      {"observation with a value too many", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opNum1, 0}, {opStr2, 0},
        {opNum1, 1}, {opWPhase2, 1}},
       0},
      {"fewer observations than declared", false,
       {{opDefine1, -1}, {opNobs3, 0}, {opModeWrite, 0}, {opWPhase0, 0}, {opNum1, 0},
        {opStr2, 0}, {opWPhase1, 0}, {opWPhase2, 1}},
       0},
      {"as many observations as declared", false,
       {{opDefine1, -1}, {opNobs1, 0}, {opModeWrite, 0}, {opWPhase0, 0}, {opNum1, 0},
        {opStr2, 0}, {opWPhase1, 0}, {opWPhase2, 0}},
       1},
      {"definition change while writing", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opSetLabel, 1}, {opNum1, 1},
        {opWPhase2, 1}},
       0},
      // The definition served one pass; a failed phase 0 also removes the file it would replace.
      {"write phase 0 without a definition", false,
       {{opDefine1, -1}, {opModeWrite, 0}, {opWPhase0, 0}, {opWPhase2, 0}, {opWPhase0, 1}}, 0},
      {"write phases in read mode", false, {{opDefine1, -1}, {opModeRead, 0}, {opWPhase0, 1}}, 0},
      // An import that stopped without phase 2 (cancelled, out of memory) leaves its pass open;
      // the export that follows switches the mode and writes its file.
      {"export after a read pass left open", true,
       {{opModeRead, 0}, {opRPhase0, 0}, {opRPhase1, 0}, {opDefine1, -1}, {opNobs1, 0},
        {opModeWrite, -1}, {opWPhase0, 0}, {opNum1, 0}, {opStr2, 0}, {opWPhase1, 0},
        {opWPhase2, 0}},
       1},
      {"import after a read pass left open in write mode", true,
       {{opModeRead, 0}, {opRPhase0, 0}, {opModeWrite, -1}, {opModeRead, 0}, {opRPhase0, 0},
        {opRPhase1, 0}, {opRPhase2, 0}},
       1},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    TempFile f("order");
    setreadwritemode(1);
    setreadblobphase(2);  // whatever the last case left, end it
    if (k.writeFileFirst) {
      ASSERT_EQ(setpathtoblob(f.path.c_str()), 0);
      ASSERT_EQ(setnvarsinblob(1), 0);
      ASSERT_EQ(setvnameinblob(1, 0, 8, "n", NULL, NULL, NULL), 0);
      ASSERT_EQ(setreadwritemode(4), 0);
      ASSERT_EQ(setwriteblobphase(0), 0);
      ASSERT_EQ(setvvalninblob(1, 7.0, NULL), 0);
      ASSERT_EQ(setwriteblobphase(1), 0);
      ASSERT_EQ(setwriteblobphase(2), 0);
    }
    ASSERT_EQ(setpathtoblob(f.path.c_str()), 0);
    for (size_t i = 0; i < k.steps.size(); i++) {
      int got = runStep(k.steps[i].op);
      if (k.steps[i].wantError >= 0) {
        EXPECT_EQ(got, k.steps[i].wantError) << "step " << i;
      }
    }
    if (k.fileAfter >= 0) {
      EXPECT_EQ(fileExists(f.path), k.fileAfter == 1);
    }
    // End whatever is still open; then no handle is left.
    setreadwritemode(1);
    setreadblobphase(2);
    if (fileExists(f.path)) {
      EXPECT_TRUE(fileIsClosed(f.path));
    }
  }
}

TEST(CalyxPhaseOrder, NoHandleStaysOpenAfterAnError) {
  TempFile f("handle");
  writeDataSet(f.path, 3, NULL);
  ASSERT_EQ(setreadwritemode(1), 0);
  ASSERT_EQ(setreadblobphase(0), 0);
  EXPECT_FALSE(fileIsClosed(f.path));  // the check itself sees an open handle
  EXPECT_EQ(getvartypefromblob(99), -1);
  EXPECT_TRUE(fileIsClosed(f.path));
  EXPECT_NE(setreadblobphase(1), 0);
  EXPECT_NE(getlasterrorfromblob()[0], 0);
}

// A read pass that ends without phase 2 (an import cancelled part-way) keeps its handle until the
// next pass; meanwhile the SAS side must still be able to write the next data set into the file.
TEST(CalyxPhaseOrder, ReadPassLeftOpenDoesNotLockTheFile) {
  const int kLoaded[] = {0, 1, 3};  // observations loaded before the pass is left open
  TempFile next("next");
  writeDataSet(next.path, 2, "again");
  const std::vector<unsigned char> nextBytes = readBytes(next.path);
  for (int nLoaded : kLoaded) {
    SCOPED_TRACE(nLoaded);
    TempFile f("leftopen");
    writeDataSet(f.path, 3, NULL);
    ASSERT_EQ(setreadwritemode(1), 0);
    ASSERT_EQ(setreadblobphase(0), 0);
    for (int i = 0; i < nLoaded; i++) ASSERT_EQ(setreadblobphase(1), 0);
    // The other process replaces the file as the library's writer creates it.
    HANDLE h = CreateFileA(f.path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, NULL);
    ASSERT_TRUE(h != INVALID_HANDLE_VALUE) << "sharing refused: " << GetLastError();
    DWORD dwDone = 0;
    EXPECT_TRUE(WriteFile(h, nextBytes.data(), (DWORD)nextBytes.size(), &dwDone, NULL));
    CloseHandle(h);
    // The next pass starts afresh and reads what is there now.
    ASSERT_EQ(setreadblobphase(0), 0) << getlasterrorfromblob();
    ASSERT_EQ(setreadblobphase(2), 0);
    checkDataSet(f.path, 2, "again");
  }
}

// A column number that is 0, negative or past the last column is refused by every column getter
// with its error value, and ends the pass; it never reaches the column arrays.
TEST(CalyxPhaseOrder, ColumnOutsideTheTableIsRefused) {
  typedef bool (*Getter)(int col);  // true: the getter answered with its error value
  struct Case {
    const char *what;
    Getter get;
  };
  const Case kGetters[] = {
      {"getvartypefromblob", [](int c) { return getvartypefromblob(c) == -1; }},
      {"getvarnamefromblob", [](int c) { return getvarnamefromblob(c)[0] == 0; }},
      {"getvarlabelfromblob", [](int c) { return getvarlabelfromblob(c) == NULL; }},
      {"getvarfmtfromblob 0", [](int c) { return getvarfmtfromblob(c, 0)[0] == 0; }},
      {"getvarfmtfromblob 1", [](int c) { return getvarfmtfromblob(c, 1)[0] == 0; }},
      {"getvvallenfromblob", [](int c) { return getvvallenfromblob(c) == -1; }},
      {"getsvalfromblob", [](int c) { return getsvalfromblob(c)[0] == 0; }},
      {"getnvalfromblob", [](int c) { return getnvalfromblob(c) == 0.0; }},
      {"getnvalismissfromblob", [](int c) { return getnvalismissfromblob(c) == 0; }},
      {"getfmtnvalfromblob", [](int c) { return getfmtnvalfromblob(c)[0] == 0; }},
  };
  const int kBadCols[] = {0, kNCols + 1, -(kNCols + 1), INT_MIN, INT_MIN + 1, INT_MAX, -INT_MAX};
  TempFile f("columns");
  writeDataSet(f.path, 1, NULL);
  ASSERT_EQ(setreadwritemode(1), 0);
  for (const Case &g : kGetters) {
    for (int col : kBadCols) {
      SCOPED_TRACE(std::string(g.what) + " " + std::to_string(col));
      ASSERT_EQ(setreadblobphase(0), 0);
      ASSERT_EQ(setreadblobphase(1), 0);
      EXPECT_TRUE(g.get(col));
      EXPECT_NE(setreadblobphase(2), 0);  // the refusal ended the pass
      EXPECT_TRUE(fileIsClosed(f.path));
    }
  }
}

// ---- Corrupt and truncated files ----

// Reads a whole file through every getter, as a reader would; true when anything reported an
// error. Must never crash, whatever the bytes.
bool readPassFails(const std::string &path) {
  bool bad = false;
  if (setpathtoblob(path.c_str()) != 0 || setreadwritemode(1) != 0) return true;
  if (setreadblobphase(0) != 0) {
    // Getters on a failed pass still answer with their error values.
    getlibdotmemberfromblob();
    getvarnamefromblob(1);
    getsvalfromblob(1);
    setreadblobphase(2);
    return true;
  }
  long long nobs = 0;
  int nvars = 0;
  if (getnobsnvarsfromblob(&nobs, &nvars) != 0) bad = true;
  getlibdotmemberfromblob();
  getdslabelfromblob();
  int a, b;
  gethasreadpwdfromblob(&a, &b);
  getformattedtypesinblob(&a, &b);
  for (int c = 1; c <= nvars; c++) {
    getvarnamefromblob(c);
    getvarlabelfromblob(c);
    getvarfmtfromblob(c, 0);
    getvarfmtfromblob(c, 1);
    getvvallenfromblob(c);
    getvvallenfromblob(-c);
  }
  for (long long r = 0; r < nobs && r < 100000; r++) {
    if (setreadblobphase(1) != 0) {
      bad = true;
      break;
    }
    for (int c = 1; c <= nvars; c++) {
      if (getvartypefromblob(c)) {
        getsvalfromblob(c);
      } else if (!getnvalismissfromblob(c)) {
        getnvalfromblob(c);
      }
      getfmtnvalfromblob(c);
    }
  }
  if (setreadblobphase(2) != 0) bad = true;
  return bad;
}

// A small file of every value kind: three columns, four observations, formatted texts.
void writeSmallFile(const std::string &path) {
  endAnyPass();
  ASSERT_EQ(setpathtoblob(path.c_str()), 0);
  ASSERT_EQ(setnvarsinblob(3), 0);
  ASSERT_EQ(setvnameinblob(1, 1, 5, "s", "lab", "$5.", NULL), 0);
  ASSERT_EQ(setvnameinblob(2, 0, 8, "n", NULL, "DATE9.", "DATE9."), 0);
  ASSERT_EQ(setvnameinblob(3, 0, 8, "m", NULL, NULL, NULL), 0);
  ASSERT_EQ(setvfmtleninblob(2, 9), 0);
  ASSERT_EQ(setlibdotmemberinblob("work.small"), 0);
  ASSERT_EQ(setdslabelinblob("small"), 0);
  ASSERT_EQ(setnobsinblob(4), 0);
  ASSERT_EQ(setreadwritemode(4), 0);
  ASSERT_EQ(setwriteblobphase(0), 0);
  const char *texts[] = {"abc", "", "12345", "x"};
  for (int r = 0; r < 4; r++) {
    ASSERT_EQ(setvvalsfmtinblob(1, texts[r], r % 2 ? "F" : NULL), 0);
    int rc2 = r == 2 ? setvvalnmissinblob(2, 'C', "C") : setvvalninblob(2, r * 365.0, "01JAN1960");
    ASSERT_EQ(rc2, 0);
    int rc3 = r == 1 ? setvvaln2missinblob(3) : setvvalninblob(3, -r * 1.5, NULL);
    ASSERT_EQ(rc3, 0);
    ASSERT_EQ(setwriteblobphase(1), 0);
  }
  ASSERT_EQ(setwriteblobphase(2), 0);
}

TEST(CalyxCorruption, TruncationAtEveryOffsetIsAnError) {
  TempFile good("small"), bad("truncated");
  writeSmallFile(good.path);
  std::vector<unsigned char> bytes = readBytes(good.path);
  ASSERT_GT(bytes.size(), 100u);
  ASSERT_FALSE(readPassFails(good.path)) << getlasterrorfromblob();
  for (size_t n = 0; n < bytes.size(); n++) {
    writeBytes(bad.path, bytes.data(), n);
    EXPECT_TRUE(readPassFails(bad.path)) << "cut at " << n;
    EXPECT_TRUE(fileIsClosed(bad.path)) << "cut at " << n;
  }
  // Bytes appended after the trailer are an error too (the trailer is no longer at the end).
  std::vector<unsigned char> longer = bytes;
  longer.push_back(0);
  writeBytes(bad.path, longer.data(), longer.size());
  EXPECT_TRUE(readPassFails(bad.path));
}

TEST(CalyxCorruption, FlippedBytesAreAnError) {
  TempFile good("small"), bad("flipped");
  writeSmallFile(good.path);
  std::vector<unsigned char> bytes = readBytes(good.path);
  ASSERT_FALSE(bytes.empty());
  std::mt19937 rng(20240611u);  // fixed seed: the same cases on every run
  std::uniform_int_distribution<size_t> pos(0, bytes.size() - 1);
  std::uniform_int_distribution<int> mask(1, 255), count(1, 4);
  for (int i = 0; i < 3000; i++) {
    std::vector<unsigned char> v = bytes;
    int k = count(rng);
    for (int j = 0; j < k; j++) v[pos(rng)] ^= (unsigned char)mask(rng);
    if (v == bytes) continue;  // two flips of one byte can cancel out
    writeBytes(bad.path, v.data(), v.size());
    EXPECT_TRUE(readPassFails(bad.path)) << "case " << i;
  }
  EXPECT_TRUE(fileIsClosed(bad.path));
}

// ---- The bytes follow calyx/FORMAT.md ----

// CRC-32C bit by bit, independent of the library's table and instruction paths.
uint32_t crc32c(const unsigned char *p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

uint32_t le32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t le64(const unsigned char *p) { return le32(p) | (uint64_t)le32(p + 4) << 32; }

TEST(CalyxFormat, BytesFollowTheDescription) {
  ASSERT_EQ(crc32c((const unsigned char *)"123456789", 9), 0xE3069283u);
  TempFile f("format");
  writeSmallFile(f.path);
  std::vector<unsigned char> b = readBytes(f.path);
  ASSERT_GE(b.size(), 52u);
  const unsigned char magic[8] = {'C', 'A', 'L', 'Y', 'X', 'D', 'X', 0x1A};
  EXPECT_EQ(memcmp(b.data(), magic, 8), 0);
  EXPECT_EQ(le32(&b[8]), 0x00010000u);
  uint32_t metaLen = le32(&b[12]);
  ASSERT_LE(16 + metaLen + 4 + 32, b.size());
  EXPECT_EQ(crc32c(b.data(), 16 + metaLen), le32(&b[16 + metaLen]));
  const unsigned char *m = &b[16];
  EXPECT_EQ((long long)le64(m), 4);  // declared observations
  EXPECT_EQ(le32(m + 8), 3u);        // columns

  size_t blk = 16 + metaLen + 4;
  uint32_t payloadLen = le32(&b[blk]);
  EXPECT_EQ(le32(&b[blk + 4]), 4u);  // all four observations in one block
  ASSERT_LE(blk + 12 + payloadLen + 32, b.size());
  std::vector<unsigned char> covered(b.begin() + blk, b.begin() + blk + 8);
  covered.insert(covered.end(), b.begin() + blk + 12, b.begin() + blk + 12 + payloadLen);
  EXPECT_EQ(crc32c(covered.data(), covered.size()), le32(&b[blk + 8]));
  // First observation: "abc" (tag 0x02, length 3), then 0.0 with its formatted text (0x80|0x00).
  const unsigned char *v = &b[blk + 12];
  const unsigned char first[] = {0x02, 3, 0, 'a', 'b', 'c', 0x80};
  EXPECT_EQ(memcmp(v, first, sizeof first), 0);

  const unsigned char *t = &b[b.size() - 32];
  EXPECT_EQ(memcmp(t, "CALYXEND", 8), 0);
  EXPECT_EQ(le64(t + 8), 4u);
  EXPECT_EQ(le64(t + 16), 12u + payloadLen);
  EXPECT_EQ(le32(t + 24), 1u);
  EXPECT_EQ(crc32c(t, 28), le32(t + 28));
  EXPECT_EQ(blk + 12 + payloadLen + 32, b.size());
}

void put32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)(v >> (8 * i));
}
void put64(unsigned char *p, uint64_t v) {
  put32(p, (uint32_t)v);
  put32(p + 4, (uint32_t)(v >> 32));
}

// Crafted counts and lengths, each with its checksums made right again so that only the bounds
// checks stand between the value and the reader: huge counts, lengths that wrap an offset or a
// 32-bit sum, counts that disagree with the data. All are refused, most when the file is opened.
TEST(CalyxCorruption, CraftedCountsAndLengthsAreRefused) {
  TempFile good("small"), bad("crafted");
  writeSmallFile(good.path);
  const std::vector<unsigned char> bytes = readBytes(good.path);
  ASSERT_GT(bytes.size(), 100u);
  const size_t kMeta = 16, kNVarsAt = kMeta + 8, kLdmAt = kMeta + 28;
  const size_t metaLen = le32(&bytes[12]);
  const size_t kBlk = kMeta + metaLen + 4;
  const size_t kTr = bytes.size() - 32;
  const size_t kCol1 = kLdmAt + 2 + 10 + 2 + 5;  // after "work.small" and the label "small"
  enum Fix { fixNone = 0, fixMeta = 1, fixBlock = 2, fixTrailer = 4 };
  struct Case {
    const char *what;
    size_t at;    // offset of the field
    int size;     // 4 or 8 bytes
    uint64_t value;
    int fix;      // checksums to recompute
    bool atOpen;  // refused by phase 0 already
  };
  const Case kCases[] = {
      {"metadata length 0xFFFFFFFF", 12, 4, 0xFFFFFFFFu, fixNone, true},
      {"metadata length that wraps past the trailer", 12, 4, 0xFFFFFFFFu - 51, fixNone, true},
      {"metadata length one past the file", 12, 4, bytes.size() - 52 + 1, fixNone, true},
      {"declared observations 2^63-1", kMeta, 8, 0x7FFFFFFFFFFFFFFFull, fixMeta, true},
      {"declared observations -2", kMeta, 8, (uint64_t)-2, fixMeta, true},
      {"32767 columns in a short header", kNVarsAt, 4, 32767, fixMeta, true},
      {"column count 2^31+1", kNVarsAt, 4, 0x80000001u, fixMeta, true},
      {"column count 0xFFFFFFFF", kNVarsAt, 4, 0xFFFFFFFFu, fixMeta, true},
      {"lib.member length 0xFFFE", kLdmAt, 4, 0x0005FFFEu, fixMeta, true},
      {"column width 0x7FFFFFFF", kCol1 + 1, 4, 0x7FFFFFFFu, fixMeta, true},
      {"column width -1", kCol1 + 1, 4, 0xFFFFFFFFu, fixMeta, true},
      {"format width -1", kCol1 + 5, 4, 0xFFFFFFFFu, fixMeta, true},
      {"trailer observations 2^64-1", kTr + 8, 8, ~0ull, fixTrailer, true},
      {"trailer observations 2^63", kTr + 8, 8, 1ull << 63, fixTrailer, true},
      {"trailer data bytes 2^64-1", kTr + 16, 8, ~0ull, fixTrailer, true},
      {"trailer blocks 0xFFFFFFFF", kTr + 24, 4, 0xFFFFFFFFu, fixTrailer, true},
      {"trailer blocks 0x15555556 (x12 wraps 32 bits)", kTr + 24, 4, 0x15555556u, fixTrailer, true},
      {"block payload 0xFFFFFFFF", kBlk, 4, 0xFFFFFFFFu, fixBlock, false},
      {"block payload 0xFFFFFFF4 (+12 wraps 32 bits)", kBlk, 4, 0xFFFFFFF4u, fixBlock, false},
      {"block payload one past the trailer", kBlk, 4, kTr - kBlk - 12 + 1, fixBlock, false},
      {"block observations 0xFFFFFFFF", kBlk + 4, 4, 0xFFFFFFFFu, fixBlock, false},
      {"block observations 5 of 4", kBlk + 4, 4, 5, fixBlock, false},
  };
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.what);
    std::vector<unsigned char> v = bytes;
    if (k.size == 8) put64(&v[k.at], k.value);
    else put32(&v[k.at], (uint32_t)k.value);
    if (k.fix & fixMeta) put32(&v[kMeta + metaLen], crc32c(v.data(), kMeta + metaLen));
    if (k.fix & fixBlock) {
      // Over the original payload: a crafted length is refused before the checksum is looked at.
      size_t payloadLen = le32(&bytes[kBlk]);
      std::vector<unsigned char> covered(v.begin() + kBlk, v.begin() + kBlk + 8);
      covered.insert(covered.end(), v.begin() + kBlk + 12, v.begin() + kBlk + 12 + payloadLen);
      put32(&v[kBlk + 8], crc32c(covered.data(), covered.size()));
    }
    if (k.fix & fixTrailer) put32(&v[kTr + 28], crc32c(&v[kTr], 28));
    writeBytes(bad.path, v.data(), v.size());
    if (k.atOpen) {
      ASSERT_EQ(setpathtoblob(bad.path.c_str()), 0);
      ASSERT_EQ(setreadwritemode(1), 0);
      EXPECT_NE(setreadblobphase(0), 0);
      EXPECT_NE(getlasterrorfromblob()[0], 0);
    }
    EXPECT_TRUE(readPassFails(bad.path));
    EXPECT_TRUE(fileIsClosed(bad.path));
  }

  // A file that says it has no observations and no blocks, with block bytes between its header
  // and its trailer: the trailer no longer describes the data, and the file is refused when it
  // is opened, before its header is handed out.
  std::vector<unsigned char> v = bytes;
  put64(&v[kMeta], (uint64_t)-1);  // no declared count to contradict
  put32(&v[kMeta + metaLen], crc32c(v.data(), kMeta + metaLen));
  put64(&v[kTr + 8], 0);
  put32(&v[kTr + 24], 0);
  put32(&v[kTr + 28], crc32c(&v[kTr], 28));
  writeBytes(bad.path, v.data(), v.size());
  ASSERT_EQ(setpathtoblob(bad.path.c_str()), 0);
  ASSERT_EQ(setreadwritemode(1), 0);
  EXPECT_NE(setreadblobphase(0), 0);
  EXPECT_TRUE(fileIsClosed(bad.path));
}

// ---- The two CRC paths: SSE 4.2 and the software tables ----

const int kSoftwareCrc = 1;
const int kHardwareCrc = 2;

// Puts the library on one CRC path for the life of the object (nTaken: the path it answers it
// took), and back on the CPU's path afterwards.
struct CrcPath {
  int nTaken;
  explicit CrcPath(int nPath) { nTaken = calyxtest_forcesoftwarecrc(nPath == kSoftwareCrc); }
  ~CrcPath() { calyxtest_forcesoftwarecrc(0); }
};

bool cpuHasCrcInstruction() {
  int n = calyxtest_forcesoftwarecrc(0);
  EXPECT_TRUE(n == kSoftwareCrc || n == kHardwareCrc) << n;
  return n == kHardwareCrc;
}

// The paths to test on this machine: software always, SSE 4.2 where the CPU has it.
std::vector<int> crcPaths() {
  std::vector<int> v = {kSoftwareCrc};
  if (cpuHasCrcInstruction()) v.push_back(kHardwareCrc);
  return v;
}

TEST(CalyxCrc, BothPathsGiveTheCheckValues) {
  std::vector<unsigned char> zeros(32, 0x00), ones(32, 0xFF), up(32), down(32);
  for (int i = 0; i < 32; i++) {
    up[i] = (unsigned char)i;
    down[i] = (unsigned char)(31 - i);
  }
  struct Case {
    const char *what;
    std::vector<unsigned char> bytes;
    uint32_t crc;
  };
  auto text = [](const char *t) { return std::vector<unsigned char>(t, t + strlen(t)); };
  const Case kCases[] = {
      {"empty", {}, 0x00000000u},
      {"123456789", text("123456789"), 0xE3069283u},
      {"a", text("a"), 0xC1D04330u},
      {"32 zero bytes", zeros, 0x8A9136AAu},
      {"32 0xFF bytes", ones, 0x62A8AB43u},
      {"32 bytes 0 to 31", up, 0x46DD794Eu},
      {"32 bytes 31 to 0", down, 0x113FDB5Cu},
  };
  std::vector<int> paths = crcPaths();
  if (paths.size() < 2) printf("note: this CPU has no SSE 4.2; only the software path is tested\n");
  for (int nPath : paths) {
    CrcPath path(nPath);
    ASSERT_EQ(path.nTaken, nPath);
    for (const Case &k : kCases) {
      SCOPED_TRACE(std::string(k.what) + (nPath == kSoftwareCrc ? ", software" : ", SSE 4.2"));
      EXPECT_EQ(crc32c(k.bytes.data(), k.bytes.size()), k.crc);  // the test's own reference
      EXPECT_EQ(calyxtest_crc32c(0, k.bytes.data(), k.bytes.size()), k.crc);
    }
  }
}

TEST(CalyxCrc, SoftwareMatchesHardwareAtEveryLengthAlignmentAndSplit) {
  if (!cpuHasCrcInstruction()) GTEST_SKIP() << "this CPU has no SSE 4.2";
  // Lengths around the 8-byte steps of both paths, at every alignment, and every split of one
  // buffer into two calls (blocks are checksummed as their header, then their payload).
  std::mt19937 rng(32768u);
  std::vector<unsigned char> buf(300 + 8);
  for (unsigned char &b : buf) b = (unsigned char)rng();
  for (size_t off = 0; off < 8; off++) {
    for (size_t n = 0; n <= 300; n++) {
      const unsigned char *p = buf.data() + off;
      uint32_t want = crc32c(p, n);
      uint32_t soft, hard;
      {
        CrcPath path(kSoftwareCrc);
        soft = calyxtest_crc32c(0, p, n);
      }
      {
        CrcPath path(kHardwareCrc);
        hard = calyxtest_crc32c(0, p, n);
      }
      ASSERT_EQ(soft, want) << "software, offset " << off << ", length " << n;
      ASSERT_EQ(hard, want) << "SSE 4.2, offset " << off << ", length " << n;
    }
  }
  const unsigned char *p = buf.data() + 3;
  const size_t n = 77;
  for (int nPath : crcPaths()) {
    CrcPath path(nPath);
    for (size_t k = 0; k <= n; k++)
      ASSERT_EQ(calyxtest_crc32c(calyxtest_crc32c(0, p, k), p + k, n - k), crc32c(p, n))
          << (nPath == kSoftwareCrc ? "software" : "SSE 4.2") << ", split at " << k;
  }
}

TEST(CalyxCrc, AFileWrittenOnOnePathIsReadOnTheOther) {
  if (!cpuHasCrcInstruction()) GTEST_SKIP() << "this CPU has no SSE 4.2";
  struct Case {
    int nWrite, nRead;
  };
  const Case kCases[] = {{kSoftwareCrc, kHardwareCrc}, {kHardwareCrc, kSoftwareCrc}};
  for (const Case &k : kCases) {
    SCOPED_TRACE(k.nWrite == kSoftwareCrc ? "written in software" : "written with SSE 4.2");
    TempFile f("crcpaths");
    {
      CrcPath path(k.nWrite);
      writeDataSet(f.path, 3000, "Data set label");  // several blocks
    }
    std::vector<unsigned char> bytes = readBytes(f.path);
    {
      CrcPath path(k.nRead);
      checkDataSet(f.path, 3000, "Data set label");
      // The reading path checks too: a byte flipped in the header, in a block and in the trailer
      // is caught.
      TempFile bad("crcflip");
      for (size_t at : {(size_t)20, bytes.size() / 2, bytes.size() - 8}) {
        std::vector<unsigned char> v = bytes;
        v[at] ^= 0x10;
        writeBytes(bad.path, v.data(), v.size());
        EXPECT_TRUE(readPassFails(bad.path)) << "flipped at " << at;
      }
    }
  }
}

}  // namespace
