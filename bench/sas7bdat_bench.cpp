// bench/sas7bdat_bench.cpp -- how fast the SAS stand-in's SAS7BDAT reader decodes rows: the largest
// real files next to the repository, and a 1,000,000-row file of 10 columns made from a real one.
//
//   sas7bdat_bench [realdata folder]
// The large file is the real pandas/productsales.sas7bdat (10 columns: 5 numeric, 5 character)
// with its first full data page repeated until the file holds 1,000,000 rows, and the row count
// and page count in its header and row size subheader set to match; every byte of every page is
// SAS's own. It is made in the temporary folder and deleted afterwards. Figures are values (rows
// times columns) per second through DatasetReader::next, the best of three passes.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/sas7bdat.h"
#include "sas/text.h"
#include "benchSupport.h"

namespace {

// Reads the file passes times; the best pass's values per second, or a negative number on error.
double valuesPerSecond(const std::string &path, int passes, long long *rowsOut, size_t *colsOut) {
  double best = -1;
  for (int p = 0; p < passes; ++p) {
    std::string why;
    double t0 = nowSeconds();
    std::unique_ptr<sas::DatasetReader> r = sas::openSas7bdat(path, &why);
    if (!r) {
      fprintf(stderr, "%s: %s\n", path.c_str(), why.c_str());
      return -1;
    }
    std::vector<sas::Value> row;
    long long rows = 0;
    double check = 0;  // keeps the decoding from being optimised away
    while (r->next(&row)) {
      ++rows;
      check += row.empty() ? 0 : row[0].num;
    }
    double secs = nowSeconds() - t0;
    if (!r->error().empty()) {
      fprintf(stderr, "%s: %s\n", path.c_str(), r->error().c_str());
      return -1;
    }
    *rowsOut = rows;
    *colsOut = r->info().vars.size();
    double vps = double(rows) * double(r->info().vars.size()) / (secs > 0 ? secs : 1e-9);
    if (vps > best) best = vps;
    if (check == 12345.678) printf(" ");
  }
  return best;
}

uint32_t get32(const std::string &b, size_t at) {
  uint32_t v;
  memcpy(&v, b.data() + at, 4);
  return v;
}
void put32(std::string *b, size_t at, uint32_t v) { memcpy(&(*b)[at], &v, 4); }

// The large file described above; "" when the source is not there or not of the expected shape
// (32-bit little-endian, a mix page then full data pages).
std::string makeLargeFile(const std::string &source, long long wantRows) {
  std::string b;
  if (!sas::readWholeFile(source, &b) || b.size() < 1024 || b[32] == 0x33 || b[37] != 1) return "";
  int a1 = b[35] == 0x33 ? 4 : 0;
  uint32_t headerLen = get32(b, 196 + a1), pageSize = get32(b, 200 + a1), pages = get32(b, 204 + a1);
  if (pages < 3 || headerLen + size_t(pages) * pageSize > b.size()) return "";
  auto pageType = [&](uint32_t p) { return uint16_t(get32(b, headerLen + p * pageSize + 16) & 0xFFFF); };
  auto blocks = [&](uint32_t p) { return uint16_t(get32(b, headerLen + p * pageSize + 18) & 0xFFFF); };
  if (pageType(0) != 0x200 || pageType(1) != 0x100) return "";
  // Rows on the mix page: its block count less its subheader count.
  size_t page0 = headerLen;
  uint16_t mixRows = uint16_t(blocks(0) - uint16_t(get32(b, page0 + 20) & 0xFFFF));
  uint16_t perPage = blocks(1);
  long long dataPages = (wantRows - mixRows + perPage - 1) / perPage;
  long long rows = mixRows + dataPages * perPage;
  // The row size subheader: the first pointer of page 0 (offset, length: 4 bytes each).
  uint32_t rsOff = get32(b, page0 + 24);
  if (get32(b, page0 + rsOff) != 0xF7F7F7F7) return "";
  std::string head = b.substr(0, headerLen + pageSize);
  put32(&head, 204 + a1, uint32_t(1 + dataPages));
  put32(&head, headerLen + rsOff + 6 * 4, uint32_t(rows));
  std::string page1 = b.substr(headerLen + pageSize, pageSize);

  char tmp[MAX_PATH];
  GetTempPathA(MAX_PATH, tmp);
  std::string path = std::string(tmp) + "sas7bdat_bench_" + std::to_string(GetCurrentProcessId()) + ".sas7bdat";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "";
  DWORD put = 0;
  bool ok = WriteFile(h, head.data(), DWORD(head.size()), &put, nullptr) && put == head.size();
  for (long long p = 0; ok && p < dataPages; ++p)
    ok = WriteFile(h, page1.data(), DWORD(page1.size()), &put, nullptr) && put == page1.size();
  CloseHandle(h);
  if (!ok) {
    DeleteFileA(path.c_str());
    return "";
  }
  return path;
}

}  // namespace

int main(int argc, char **argv) {
  std::string root = argc > 1 ? argv[1] : TESSEL_REALDATA_DIR;
  root += "/sas7bdat/";
  struct Real {
    const char *file;
    const char *layout;
  };
  const Real reals[] = {
      {"saslib/data_reikoch/barrows.sas7bdat", "RLE, 64-bit big-endian, 72 numeric"},
      {"pandas/load_log.sas7bdat", "uncompressed, 64-bit, 7 of 8 character"},
      {"pandas/productsales.sas7bdat", "uncompressed, 32-bit, 5 numeric 5 character"},
      {"saslib/data_AHS2013/ratiov.sas7bdat", "uncompressed, 64-bit, 9 character"},
      {"pandas/test_meta2_page.sas7bdat", "RDC, 32-bit, 28 numeric"},
  };
  printf("%-42s %-44s %9s %5s %14s\n", "file", "layout", "rows", "cols", "values/s");
  int failures = 0;
  for (const Real &r : reals) {
    long long rows = 0;
    size_t cols = 0;
    // Small files are read many times so that a pass takes long enough to time.
    double best = -1;
    for (int k = 0; k < 50; ++k) best = std::max(best, valuesPerSecond(root + r.file, 1, &rows, &cols));
    if (best < 0) {
      ++failures;
      continue;
    }
    printf("%-42s %-44s %9lld %5zu %14.0f\n", r.file, r.layout, rows, cols, best);
    printf("BENCH sas7bdat %s, %lld rows %.2f Mval/s\n", r.file, rows, best / 1e6);
  }
  std::string big = makeLargeFile(root + "pandas/productsales.sas7bdat", 1000000);
  if (big.empty()) {
    fprintf(stderr, "the large file could not be made from pandas/productsales.sas7bdat\n");
    return 1;
  }
  long long rows = 0;
  size_t cols = 0;
  double vps = valuesPerSecond(big, 3, &rows, &cols);
  if (vps < 0)
    ++failures;
  else
    printf("%-42s %-44s %9lld %5zu %14.0f\n", "productsales, data page repeated", "uncompressed, 32-bit, 5 numeric 5 character",
           rows, cols, vps);
  if (vps >= 0)
    printf("BENCH sas7bdat productsales, data page repeated, %lld rows %.2f Mval/s\n", rows, vps / 1e6);
  DeleteFileA(big.c_str());
  return failures ? 1 : 0;
}
