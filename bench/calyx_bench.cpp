// bench/calyx_bench.cpp -- writes and reads an exchange file of 1,000,000 observations of 10
// columns through calyx.dll and prints values per second each way and the file's size.
//
//   calyx_bench [observations] [file]
// The reader asks the library what the link program asks per value: the column's type, then the
// text, or the missing test and the number. Every value read is compared with the one written, so
// that the timing is of a correct pass.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "calyx.h"
#include "benchSupport.h"

namespace {

const int kNVars = 10;
// Six numeric and four character columns, interleaved.
const int kIsChar[kNVars] = {0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
const int kWidth[kNVars] = {8, 8, 8, 8, 32, 8, 16, 8, 8, 1};

// The texts of the character columns: a few patterns of different lengths. Their lengths are
// known up front, so that the harness spends its time in the library rather than in strlen.
const char *const kTexts[] = {"", "a", "Smith", "Johnson-Wu", "a longer text of 24 bytes",
                              "x", "2024-06-11", "Z"};
const int kNTexts = sizeof kTexts / sizeof kTexts[0];
int g_textLen[kNTexts];
// The text of row r, column c: one of kTexts that fits the column ("a" when none does).
int g_textFor[kNVars][kNTexts];

void prepareTexts() {
  for (int t = 0; t < kNTexts; t++) g_textLen[t] = (int)strlen(kTexts[t]);
  for (int c = 0; c < kNVars; c++)
    for (int k = 0; k < kNTexts; k++) {
      int t = (k + c) % kNTexts;
      g_textFor[c][k] = g_textLen[t] <= kWidth[c] ? t : 1;
    }
}

inline int textFor(long long r, int c) { return g_textFor[c][r % kNTexts]; }

// Compares a text read back with the one written, terminator included.
inline bool sameText(const char *got, int t) {
  const char *want = kTexts[t];
  for (int i = 0; i <= g_textLen[t]; i++)
    if (got[i] != want[i]) return false;
  return true;
}

double numberFor(long long r, int c) { return (double)r * 0.5 + c; }

// Column 2 has a missing value in every 20th observation, .A in every 97th.
int missFor(long long r, int c) {
  if (c != 2) return 0;
  if (r % 97 == 0) return 'A';
  if (r % 20 == 0) return '.';
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  long long nObs = argc > 1 ? atoll(argv[1]) : 1000000;
  char path[MAX_PATH + 1];
  if (argc > 2) {
    snprintf(path, sizeof path, "%s", argv[2]);
  } else {
    char dir[MAX_PATH + 1];
    if (!GetTempPathA(sizeof dir, dir)) return 2;
    snprintf(path, sizeof path, "%scalyx_bench.blob", dir);
  }
  prepareTexts();
  if (setpathtoblob(path) != 0 || setnvarsinblob(kNVars) != 0) {
    fprintf(stderr, "calyx_bench: cannot set up: %s\n", getlasterrorfromblob());
    return 1;
  }
  for (int c = 0; c < kNVars; c++) {
    char name[16];
    snprintf(name, sizeof name, "v%d", c + 1);
    if (setvnameinblob(c + 1, kIsChar[c], kWidth[c], name, NULL, NULL, NULL) != 0) return 1;
  }
  setlibdotmemberinblob("work.bench");
  setnobsinblob(nObs);
  setreadwritemode(4);

  // ---- Write ----
  double t0 = nowSeconds();
  if (setwriteblobphase(0) != 0) {
    fprintf(stderr, "calyx_bench: write phase 0: %s\n", getlasterrorfromblob());
    return 1;
  }
  int bad = 0;
  for (long long r = 0; r < nObs; r++) {
    for (int c = 0; c < kNVars; c++) {
      if (kIsChar[c]) bad |= setvvalsinblob(c + 1, kTexts[textFor(r, c)]);
      else if (int m = missFor(r, c)) bad |= setvvalnmissinblob(c + 1, m, NULL);
      else bad |= setvvalninblob(c + 1, numberFor(r, c), NULL);
    }
    bad |= setwriteblobphase(1);
  }
  bad |= setwriteblobphase(2);
  double tWrite = nowSeconds() - t0;
  if (bad) {
    fprintf(stderr, "calyx_bench: writing failed: %s\n", getlasterrorfromblob());
    return 1;
  }

  WIN32_FILE_ATTRIBUTE_DATA fa;
  unsigned long long cbFile = 0;
  if (GetFileAttributesExA(path, GetFileExInfoStandard, &fa))
    cbFile = ((unsigned long long)fa.nFileSizeHigh << 32) | fa.nFileSizeLow;

  // ---- Read ----
  setreadwritemode(1);
  t0 = nowSeconds();
  long long nRead = 0;
  int nVars = 0;
  if (setreadblobphase(0) != 0 || getnobsnvarsfromblob(&nRead, &nVars) != 0 || nRead != nObs ||
      nVars != kNVars) {
    fprintf(stderr, "calyx_bench: read phase 0: %s\n", getlasterrorfromblob());
    return 1;
  }
  long long nMismatch = 0;
  for (long long r = 0; r < nRead; r++) {
    if (setreadblobphase(1) != 0) {
      fprintf(stderr, "calyx_bench: read phase 1: %s\n", getlasterrorfromblob());
      return 1;
    }
    for (int c = 1; c <= nVars; c++) {
      if (getvartypefromblob(c)) {
        if (!sameText(getsvalfromblob(c), textFor(r, c - 1))) nMismatch++;
      } else {
        int m = getnvalismissfromblob(c);
        if (m != missFor(r, c - 1)) nMismatch++;
        else if (!m && getnvalfromblob(c) != numberFor(r, c - 1)) nMismatch++;
      }
    }
  }
  if (setreadblobphase(2) != 0) {
    fprintf(stderr, "calyx_bench: read phase 2: %s\n", getlasterrorfromblob());
    return 1;
  }
  double tRead = nowSeconds() - t0;
  DeleteFileA(path);
  if (nMismatch) {
    fprintf(stderr, "calyx_bench: %lld values read back wrong\n", nMismatch);
    return 1;
  }

  double nValues = (double)nObs * kNVars;
  printf("observations: %lld, columns: %d, values: %.0f\n", nObs, kNVars, nValues);
  printf("file size:    %llu bytes (%.1f bytes per value)\n", cbFile, cbFile / nValues);
  printf("write:        %.3f s, %.1f million values per second\n", tWrite, nValues / tWrite / 1e6);
  printf("read:         %.3f s, %.1f million values per second\n", tRead, nValues / tRead / 1e6);
  printf("BENCH exchange write, %lld obs of %d columns %.2f Mval/s\n", nObs, kNVars, nValues / tWrite / 1e6);
  printf("BENCH exchange read, %lld obs of %d columns %.2f Mval/s\n", nObs, kNVars, nValues / tRead / 1e6);
  printf("BENCH exchange file size, %lld obs of %d columns %.1f B/value\n", nObs, kNVars, cbFile / nValues);
  return 0;
}
