// tests/sas/sas7bdat_test.cpp -- the SAS7BDAT reader against real SAS files, damaged copies of
// them, and the store's lookup of "<member>.sas7bdat" files.
//
// The real files live next to the repository (../shared/realdata/sas7bdat/<source>/...), with the
// expected values their source projects publish: "<name>.csv" (values, some written through their
// formats), "<name>_meta.csv" (names, types, lengths, formats, labels) and for some date files
// "<name>.tsv" (one line per row). Tests that need them skip when the folder is absent.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/log.h"
#include "sas/program.h"
#include "sas/session.h"
#include "sas/sas7bdat.h"
#include "sas/text.h"
#include "realfiles.h"
#include "testFiles.h"

namespace {

using realfiles::listFiles;
using realfiles::rstrip;

const std::string kRoot = std::string(TESSEL_REALDATA_DIR) + "/sas7bdat";

bool haveRealData() { return sas::folderExists(kRoot); }

struct ReadResult {
  bool opened = false;
  std::string why;  // refusal or read error
  sas::DatasetInfo info;
  std::vector<std::vector<sas::Value>> rows;
};

ReadResult readAll(const std::string &path) {
  ReadResult r;
  std::unique_ptr<sas::DatasetReader> rd = sas::openSas7bdat(path, &r.why);
  if (!rd) return r;
  r.opened = true;
  r.info = rd->info();
  std::vector<sas::Value> row;
  while (rd->next(&row)) {
    r.rows.push_back(row);
    if (int64_t(r.rows.size()) > r.info.nobs) break;  // more rows than the count: reported below
  }
  r.why = rd->error();
  return r;
}

// Every real file: the damaged ones are refused (at open or while reading, with a reason); every
// other one reads to its last row without error, and equals the expected values beside it.
TEST(Sas7bdatRealFiles, EveryFileReadsOrIsRefused) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  std::vector<std::string> files;
  listFiles(kRoot, "", ".sas7bdat", &files);
  ASSERT_FALSE(files.empty());
  int withValues = 0, withMeta = 0, compared = 0, skipped = 0;
  for (const std::string &f : files) {
    SCOPED_TRACE(f);
    ReadResult r = readAll(kRoot + "/" + f);
    if (realfiles::isRefused(f)) {
      EXPECT_TRUE(!r.opened || !r.why.empty()) << f << " should be refused";
      EXPECT_FALSE(r.why.empty());
      continue;
    }
    ASSERT_TRUE(r.opened) << f << ": " << r.why;
    EXPECT_EQ(r.why, "") << f;
    EXPECT_EQ(int64_t(r.rows.size()), r.info.nobs) << f;
    for (const auto &row : r.rows) {
      ASSERT_EQ(row.size(), r.info.vars.size());
      for (size_t c = 0; c < row.size(); ++c)
        if (!r.info.vars[c].numeric) {
          ASSERT_EQ(row[c].str.size(), size_t(r.info.vars[c].length)) << f;
        }
    }
    std::string base = kRoot + "/" + f.substr(0, f.size() - 9);
    for (const std::string &csv : realfiles::expectedCsvs(kRoot, f)) {
      realfiles::compareWithCsv(f, r.info.vars, r.rows, csv, &compared, &skipped);
      ++withValues;
    }
    if (sas::fileExists(base + "_meta.csv")) {
      realfiles::compareWithMeta(f, r.info.vars, base + "_meta.csv", true);
      ++withMeta;
    }
    std::string tsv;
    if (sas::readWholeFile(base + ".tsv", &tsv)) {
      size_t lines = 0;
      for (size_t i = 0; i < tsv.size(); ++i)
        if (tsv[i] == '\n' && (i == 0 || tsv[i - 1] != '\n')) ++lines;
      if (!tsv.empty() && tsv.back() != '\n') ++lines;
      EXPECT_EQ(lines, r.rows.size()) << f << ": rows against its .tsv";
    }
  }
  EXPECT_GT(withValues, 0);
  EXPECT_GT(withMeta, 0);
  EXPECT_GT(compared, 0);
  std::printf("[ real files ] %zu files; %d value files and %d column files compared; %d cells equal, %d cells"
              " written in formats not compared here\n",
              files.size(), withValues, withMeta, compared, skipped);
}

// Rows, columns and empty cells (missing numbers and blank texts) of every readable file, as the
// MANIFEST of the real files gives them (measured there with another reader, which keeps rows
// marked deleted: those files say what this reader delivers and do not count cells).
struct Shape {
  const char *file;
  int64_t rows;
  int cols, numeric, character;
  int64_t empty;  // -1: not counted
};
const Shape kShapes[] = {
    {"pandas/0x40controlbyte.sas7bdat", 1, 3, 0, 3, 0},
    {"pandas/airline.sas7bdat", 32, 6, 6, 0, 0},
    {"pandas/cars.sas7bdat", 392, 4, 4, 0, 0},
    {"pandas/dates_null.sas7bdat", 2, 2, 2, 0, 2},
    {"pandas/datetime.sas7bdat", 4, 5, 5, 0, 0},
    {"pandas/load_log.sas7bdat", 2088, 8, 1, 7, -1},  // 2097 stored, 9 marked deleted
    {"pandas/many_columns.sas7bdat", 3, 392, 386, 6, 555},
    {"pandas/max_sas_date.sas7bdat", 2, 5, 4, 1, 0},
    {"pandas/productsales.sas7bdat", 1440, 10, 5, 5, 0},
    {"pandas/test1.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test10.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test11.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test12.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test13.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test14.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test15.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test16.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test2.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test3.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test4.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test5.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test6.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test7.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test8.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test9.sas7bdat", 10, 100, 75, 25, 106},
    {"pandas/test_12659.sas7bdat", 36, 13, 13, 0, 0},
    {"pandas/test_meta2_page.sas7bdat", 1000, 28, 28, 0, 12393},
    {"pandas/via-SASLib.jl/datetime.sas7bdat", 5, 4, 3, 1, 4},
    {"pandas/zero_rows.sas7bdat", 0, 2, 1, 1, 0},
    {"pyreadstat/basic/date_test.sas7bdat", 20, 9, 9, 0, 0},
    {"pyreadstat/basic/dates.sas7bdat", 50, 3, 3, 0, 0},
    {"pyreadstat/basic/dates_xpt.sas7bdat", 19, 9, 5, 4, 6},
    {"pyreadstat/basic/sample.sas7bdat", 5, 7, 6, 1, 3},
    {"pyreadstat/basic/sample_bincompressed.sas7bdat", 5, 7, 6, 1, 3},
    {"pyreadstat/basic/test_file_label_linux.sas7bdat", 3, 3, 0, 3, 0},
    {"pyreadstat/basic/test_file_label_win.sas7bdat", 3, 3, 0, 3, 0},
    {"pyreadstat/missing_data/missing_test.sas7bdat", 1, 9, 9, 0, 8},
    {"haven/datetime.sas7bdat", 4, 5, 5, 0, 0},
    {"haven/hadley.sas7bdat", 8, 7, 6, 1, 2},
    {"haven/iris.sas7bdat", 150, 5, 4, 1, 0},
    {"haven/tagged-na.sas7bdat", 8, 1, 1, 0, 3},
    {"readstat-rs/all_dates.sas7bdat", 1, 128, 64, 64, 0},
    {"readstat-rs/all_datetimes.sas7bdat", 1, 76, 38, 38, 38},
    {"readstat-rs/all_times.sas7bdat", 1, 38, 19, 19, 0},
    {"readstat-rs/all_types.sas7bdat", 3, 10, 8, 2, 6},
    {"readstat-rs/cars.sas7bdat", 1081, 13, 11, 2, 10},
    {"readstat-rs/hasmissing.sas7bdat", 50, 9, 8, 1, 12},
    {"readstat-rs/intel.sas7bdat", 200, 6, 6, 0, 0},
    {"readstat-rs/malformed_utf8.sas7bdat", 2, 3, 0, 3, 0},
    {"readstat-rs/messydata.sas7bdat", 80, 15, 6, 9, 19},
    {"readstat-rs/scientific_notation.sas7bdat", 2, 2, 1, 1, 0},
    {"readstat-rs/somedata.sas7bdat", 50, 10, 8, 2, 0},
    {"readstat-rs/somemiss.sas7bdat", 200, 9, 2, 7, 204},
    {"parso/all_rand_normal.sas7bdat", 37, 8, 8, 0, 0},
    {"parso/all_rand_normal_with_deleted.sas7bdat", 36, 8, 8, 0, -1},  // 37 stored, 1 marked deleted
    {"parso/all_rand_normal_with_deleted2.sas7bdat", 32, 8, 8, 0, -1},  // 37 stored, 5 marked deleted
    {"parso/all_rand_uniform.sas7bdat", 37, 8, 8, 0, 0},
    {"parso/almost_rand.sas7bdat", 50, 30, 30, 0, 0},
    {"parso/bugs/54-cookie.sas7bdat", 54, 29, 28, 1, 0},
    {"parso/charset_big5.sas7bdat", 150, 5, 4, 1, 0},
    {"parso/charset_lat1.sas7bdat", 150, 5, 4, 1, 0},
    {"parso/charset_sjis.sas7bdat", 150, 5, 4, 1, 0},
    {"parso/charset_utf8.sas7bdat", 150, 5, 4, 1, 0},
    {"parso/charset_wcyr.sas7bdat", 150, 5, 4, 1, 0},
    {"parso/charset_wlt1.sas7bdat", 150, 5, 4, 1, 0},
    {"parso/chinese_column_fails.sas7bdat", 1, 1, 1, 0, 0},
    {"parso/chinese_column_works.sas7bdat", 1, 1, 1, 0, 0},
    {"parso/comp_deleted.sas7bdat", 3, 4, 4, 0, -1},  // from its _meta.csv and .csv
    {"parso/data_page_with_deleted.sas7bdat", 997, 3, 0, 3, -1},  // 998 stored, 1 marked deleted
    {"parso/date_formats.sas7bdat", 1, 67, 67, 0, 0},
    {"parso/dates/date_format_b8601da.sas7bdat", 19, 4, 4, 0, 4},
    {"parso/dates/date_format_b8601dn.sas7bdat", 95, 4, 4, 0, 8},
    {"parso/dates/date_format_date.sas7bdat", 19, 8, 8, 0, 8},
    {"parso/dates/date_format_datetime.sas7bdat", 97, 73, 73, 0, 219},
    {"parso/dates/date_format_day.sas7bdat", 19, 5, 5, 0, 5},
    {"parso/dates/date_format_ddmmyy.sas7bdat", 19, 68, 68, 0, 68},
    {"parso/dates/date_format_downame.sas7bdat", 19, 12, 12, 0, 12},
    {"parso/dates/date_format_dtdate.sas7bdat", 95, 6, 6, 0, 12},
    {"parso/dates/date_format_dtmonyy.sas7bdat", 95, 4, 4, 0, 8},
    {"parso/dates/date_format_dtyear.sas7bdat", 95, 4, 4, 0, 8},
    {"parso/dates/date_format_e8601da.sas7bdat", 19, 2, 2, 0, 2},
    {"parso/dates/date_format_e8601dn.sas7bdat", 95, 2, 2, 0, 4},
    {"parso/dates/date_format_e8601tm.sas7bdat", 93, 21, 21, 0, 42},
    {"parso/dates/date_format_hhmm.sas7bdat", 93, 30, 30, 0, 60},
    {"parso/dates/date_format_hour.sas7bdat", 95, 22, 22, 0, 44},
    {"parso/dates/date_format_julday.sas7bdat", 19, 4, 4, 0, 4},
    {"parso/dates/date_format_julian.sas7bdat", 19, 4, 4, 0, 4},
    {"parso/dates/date_format_mmddyy.sas7bdat", 19, 68, 68, 0, 68},
    {"parso/dates/date_format_mmss.sas7bdat", 93, 30, 30, 0, 60},
    {"parso/dates/date_format_mmyy.sas7bdat", 19, 43, 43, 0, 43},
    {"parso/dates/date_format_monname.sas7bdat", 19, 12, 12, 0, 12},
    {"parso/dates/date_format_month.sas7bdat", 19, 5, 5, 0, 5},
    {"parso/dates/date_format_monyy.sas7bdat", 19, 4, 4, 0, 4},
    {"parso/dates/date_format_qtrr.sas7bdat", 1, 1, 1, 0, 0},
    {"parso/dates/date_format_time.sas7bdat", 93, 42, 42, 0, 84},
    {"parso/dates/date_format_tod.sas7bdat", 139, 50, 50, 0, 250},
    {"parso/dates/date_format_weekdate.sas7bdat", 19, 32, 32, 0, 32},
    {"parso/dates/date_format_weekdatx.sas7bdat", 19, 32, 32, 0, 32},
    {"parso/dates/date_format_weekday.sas7bdat", 19, 5, 5, 0, 5},
    {"parso/dates/date_format_worddate.sas7bdat", 32, 19, 19, 0, 38},
    {"parso/dates/date_format_worddatx.sas7bdat", 32, 19, 19, 0, 38},
    {"parso/dates/date_format_year.sas7bdat", 19, 5, 5, 0, 5},
    {"parso/dates/date_format_yymm.sas7bdat", 19, 43, 43, 0, 43},
    {"parso/dates/date_format_yymmdd.sas7bdat", 19, 68, 68, 0, 68},
    {"parso/dates/date_format_yymon.sas7bdat", 19, 4, 4, 0, 4},
    {"parso/dates/date_leap_days.sas7bdat", 16, 2, 2, 0, 2},
    {"parso/doubles.sas7bdat", 25, 12, 12, 0, 0},
    {"parso/doubles2.sas7bdat", 50, 20, 20, 0, 0},
    {"parso/extend_no.sas7bdat", 729, 11, 11, 0, 0},
    {"parso/extend_yes.sas7bdat", 729, 11, 11, 0, 0},
    {"parso/file_with_label.sas7bdat", 2, 2, 2, 0, 0},
    {"parso/fileserrors.sas7bdat", 160, 3, 0, 3, 0},
    {"parso/int_only.sas7bdat", 52, 25, 25, 0, 0},
    {"parso/int_only_partmissing.sas7bdat", 52, 25, 25, 0, 25},
    {"parso/mix_and_missing.sas7bdat", 48, 5, 2, 3, 64},
    {"parso/mix_data_with_longchar.sas7bdat", 50, 47, 5, 42, 0},
    {"parso/mix_data_with_missing_char.sas7bdat", 96, 5, 2, 3, 96},
    {"parso/mix_data_with_partmissing_char.sas7bdat", 96, 5, 2, 3, 34},
    {"parso/mixed_data_one.sas7bdat", 24, 15, 14, 1, 0},
    {"parso/mixed_data_two.sas7bdat", 50, 21, 20, 1, 0},
    {"parso/only_datetime.sas7bdat", 24, 19, 19, 0, 0},
    {"parso/test-columnar.sas7bdat", 11, 8, 7, 1, 1},
    {"parso/time_formats.sas7bdat", 1, 7, 7, 0, 0},
    {"parso/tmp868_14.sas7bdat", 768, 14, 13, 1, 0},
    {"saslib/data_AHS2013/omov.sas7bdat", 2351, 8, 3, 5, 25},
    {"saslib/data_AHS2013/ratiov.sas7bdat", 3970, 9, 0, 9, 8},
    {"saslib/data_big5/cp950.sas7bdat", 1, 1, 0, 1, 0},
    {"saslib/data_big5/testbig5.sas7bdat", 1, 1, 0, 1, 0},
    {"saslib/data_misc/types.sas7bdat", 3, 6, 5, 1, 6},
    {"saslib/data_objectpool/pooltest255.sas7bdat", 255, 1, 0, 1, 0},
    {"saslib/data_reikoch/barrows.sas7bdat", 1000, 72, 72, 0, 0},
    {"saslib/data_reikoch/binary.sas7bdat", 100, 11, 10, 1, 0},
    {"saslib/data_reikoch/extr.sas7bdat", 56, 1, 0, 1, 0},
    {"saslib/data_reikoch/ietest2.sas7bdat", 1, 1, 0, 1, 0},
    {"sasunit/blood_pressure.sas7bdat", 240, 5, 5, 0, 0},
};

TEST(Sas7bdatRealFiles, ShapesAgreeWithTheManifest) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  for (const Shape &sh : kShapes) {
    SCOPED_TRACE(sh.file);
    ReadResult r = readAll(kRoot + "/" + sh.file);
    ASSERT_TRUE(r.opened) << r.why;
    EXPECT_EQ(r.why, "");
    EXPECT_EQ(int64_t(r.rows.size()), sh.rows);
    EXPECT_EQ(r.info.nobs, sh.rows);
    ASSERT_EQ(int(r.info.vars.size()), sh.cols);
    int numeric = 0;
    for (const sas::Variable &v : r.info.vars) numeric += v.numeric;
    EXPECT_EQ(numeric, sh.numeric);
    EXPECT_EQ(int(r.info.vars.size()) - numeric, sh.character);
    if (sh.empty < 0) continue;
    int64_t empty = 0;
    for (const auto &row : r.rows)
      for (size_t c = 0; c < row.size(); ++c) empty += r.info.vars[c].numeric ? row[c].missing != 0 : rstrip(row[c].str).empty();
    EXPECT_EQ(empty, sh.empty);
  }
}

// Facts about particular files that the CSVs do not carry: special missing values, labels, the
// data set label, compression, encoding and byte order.
TEST(Sas7bdatRealFiles, KnownContents) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  struct Case {
    const char *file;
    int row;          // 0-based
    const char *var;  // "" for facts of the whole file
    const char *want; // numbers as %.17g, missing as ".A", texts as they are; for var "": see below
  };
  const Case cases[] = {
      // var1=.A var2=.B var3=.C var4=.X var5=.Y var6=.Z var7=._ var8=. var9=1
      {"pyreadstat/missing_data/missing_test.sas7bdat", 0, "var1", ".A"},
      {"pyreadstat/missing_data/missing_test.sas7bdat", 0, "var3", ".C"},
      {"pyreadstat/missing_data/missing_test.sas7bdat", 0, "var4", ".X"},
      {"pyreadstat/missing_data/missing_test.sas7bdat", 0, "var6", ".Z"},
      {"pyreadstat/missing_data/missing_test.sas7bdat", 0, "var7", "._"},
      {"pyreadstat/missing_data/missing_test.sas7bdat", 0, "var8", ".."},
      {"pyreadstat/missing_data/missing_test.sas7bdat", 0, "var9", "1"},
      {"haven/tagged-na.sas7bdat", 4, "x", "5"},
      {"haven/tagged-na.sas7bdat", 5, "x", ".A"},
      {"haven/tagged-na.sas7bdat", 6, "x", ".H"},
      {"haven/tagged-na.sas7bdat", 7, "x", ".Z"},
      // 2015-02-02 14:42:12 as seconds since 1960, the same day, and 52932 seconds
      {"haven/datetime.sas7bdat", 0, "VAR1", "1738507332"},
      {"haven/datetime.sas7bdat", 0, "VAR2", "20121"},
      {"haven/datetime.sas7bdat", 0, "VAR5", "52932"},
      // a file of another program whose mix page rows start right after the pointers
      {"saslib/data_misc/types.sas7bdat", 0, "vdouble", "3.14"},
      {"haven/hadley.sas7bdat", -1, "q1", "label=The instructor was well prepared"},
      {"haven/hadley.sas7bdat", -1, "gender", "label="},
      // labels whose text lies in a column text block on a later page than the columns' own
      {"saslib/data_AHS2013/ratiov.sas7bdat", -1, "ROTHE", "label=Receive other assistance making ends meet"},
      {"saslib/data_AHS2013/ratiov.sas7bdat", -1, "CONTROL", "label=Control number"},
      {"saslib/data_AHS2013/omov.sas7bdat", -1, "DBUGROUP", "label=Out-mover group number"},
      {"saslib/data_AHS2013/omov.sas7bdat", -1, "DBOUTREAS", "label=Reason out-mover left home"},
      {"parso/file_with_label.sas7bdat", -1, "", "label=test"},
      {"pyreadstat/basic/test_file_label_linux.sas7bdat", -1, "", "label=mytest label"},
      {"pyreadstat/basic/dates_xpt.sas7bdat", -1, "", "label=dataset label for the dates test dataset"},
      {"pandas/productsales.sas7bdat", -1, "", "label=Furniture sales data"},
      // 2019-05-03 20:01:17 and 20:13:19 Moscow time, as its _meta.csv says
      {"parso/data_page_with_deleted.sas7bdat", -1, "", "created=1556902877"},
      {"parso/data_page_with_deleted.sas7bdat", -1, "", "modified=1556903599"},
      {"pandas/test2.sas7bdat", -1, "", "compression=CHAR"},
      {"pandas/test11.sas7bdat", -1, "", "compression=BINARY"},
      {"pandas/test13.sas7bdat", -1, "", "compression=NO"},
      {"parso/charset_sjis.sas7bdat", -1, "", "encoding=CP932"},
      {"pyreadstat/basic/dates.sas7bdat", -1, "", "encoding=UTF-8"},
      // informats where the file has them (PROC IMPORT writes them)
      {"pyreadstat/basic/dates.sas7bdat", -1, "dtime", "informat=ANYDTDTM40."},
      {"pyreadstat/basic/dates.sas7bdat", -1, "time", "format=TIME20.3"},
      // every row of a Latin-1 file and of a big-endian 64-bit RLE file of many pages
      {"parso/charset_lat1.sas7bdat", -1, "", "rows=150"},
      {"saslib/data_reikoch/barrows.sas7bdat", -1, "", "rows=1000"},
  };
  std::map<std::string, ReadResult> cache;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.var + " " + c.want);
    if (!cache.count(c.file)) cache[c.file] = readAll(kRoot + "/" + c.file);
    const ReadResult &r = cache[c.file];
    ASSERT_TRUE(r.opened) << r.why;
    std::string want = c.want;
    size_t eq = want.find('=');
    if (c.row < 0) {
      std::string key = want.substr(0, eq), value = want.substr(eq + 1);
      if (*c.var) {
        int i = r.info.find(c.var);
        ASSERT_GE(i, 0);
        const sas::Variable &v = r.info.vars[size_t(i)];
        EXPECT_EQ(key == "label" ? v.label : key == "format" ? v.format : v.informat, value);
      } else if (key == "label") {
        EXPECT_EQ(r.info.label, value);
      } else if (key == "compression") {
        EXPECT_EQ(r.info.compression, value);
      } else if (key == "encoding") {
        EXPECT_EQ(r.info.encoding, value);
      } else if (key == "created" || key == "modified") {
        EXPECT_EQ(std::to_string(key == "created" ? r.info.created : r.info.modified), value);
      } else {
        EXPECT_EQ(std::to_string(r.rows.size()), value);
      }
      continue;
    }
    int i = r.info.find(c.var);
    ASSERT_GE(i, 0);
    ASSERT_LT(size_t(c.row), r.rows.size());
    const sas::Value &v = r.rows[size_t(c.row)][size_t(i)];
    if (want[0] == '.') {
      EXPECT_EQ(v.missing, want[1]);
    } else {
      EXPECT_EQ(v.missing, 0);
      EXPECT_DOUBLE_EQ(v.num, std::atof(c.want));
    }
  }
}

// The same table in the UTF-8, Latin-1 and WINDOWS-1252 files gives the same session text.
TEST(Sas7bdatRealFiles, EncodingsMeetInTheSessionEncoding) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  ReadResult base = readAll(kRoot + "/parso/charset_wlt1.sas7bdat");
  ASSERT_TRUE(base.opened) << base.why;
  for (const char *f : {"parso/charset_utf8.sas7bdat", "parso/charset_lat1.sas7bdat"}) {
    SCOPED_TRACE(f);
    ReadResult r = readAll(kRoot + "/" + f);
    ASSERT_TRUE(r.opened) << r.why;
    ASSERT_EQ(r.rows.size(), base.rows.size());
    for (size_t i = 0; i < r.rows.size(); ++i)
      for (size_t c = 0; c < r.info.vars.size(); ++c)
        if (!r.info.vars[c].numeric) {
          EXPECT_EQ(rstrip(r.rows[i][c].str), rstrip(base.rows[i][c].str)) << "row " << i + 1;
        }
  }
  // Text the session encoding cannot hold becomes '?', one per character.
  EXPECT_EQ(sas::toSessionEncoding("caf\xC3\xA9 \xE6\xB5\x8B", CP_UTF8), "caf\xE9 ?");
  EXPECT_EQ(sas::toSessionEncoding("\xE9", 28591), "\xE9");
  EXPECT_EQ(sas::toSessionEncoding("\xC0", 1251), "?");  // Cyrillic A
}

// Texts converted from another encoding hold only characters of the session's code page: none of
// the five bytes Windows-1252 leaves undefined, which another reader of a Windows-1252 file refuses.
TEST(Sas7bdatRealFiles, ConvertedTextsHoldNoByteTheSessionCodePageLacks) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  std::vector<std::string> files;
  listFiles(kRoot, "", ".sas7bdat", &files);
  auto undefined = [](const std::string &s) {
    for (char c : s) {
      uint8_t b = uint8_t(c);
      if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) return true;
    }
    return false;
  };
  int converted = 0;
  for (const std::string &f : files) {
    if (realfiles::isRefused(f)) continue;
    ReadResult r = readAll(kRoot + "/" + f);
    if (!r.opened || r.info.encoding == "WINDOWS-1252") continue;  // the file's own bytes pass as they are
    ++converted;
    EXPECT_FALSE(undefined(r.info.label)) << f;
    for (const sas::Variable &v : r.info.vars) EXPECT_FALSE(undefined(v.name) || undefined(v.label)) << f << " " << v.name;
    for (size_t i = 0; i < r.rows.size(); ++i)
      for (size_t c = 0; c < r.rows[i].size(); ++c)
        if (!r.info.vars[c].numeric) {
          ASSERT_FALSE(undefined(r.rows[i][c].str)) << f << " row " << i + 1 << " " << r.info.vars[c].name;
        }
  }
  EXPECT_GT(converted, 0);
}

// ---- Damaged copies ----

std::string tempFolder(const char *tag) {
  char base[MAX_PATH];
  GetTempPathA(MAX_PATH, base);
  std::string dir = std::string(base) + "tessel_sas7bdat_" + tag + "_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir;
}

using testfiles::writeFile;

// A damaged file is refused, or reads rows that fit its own description: never more than it
// counts, every row complete, every text exactly its variable's length. Returns the row count.
int64_t readDamaged(const std::string &path, const std::string &what) {
  std::string why;
  std::unique_ptr<sas::DatasetReader> r = sas::openSas7bdat(path, &why);
  if (!r) {
    EXPECT_FALSE(why.empty()) << what;
    return -1;
  }
  const sas::DatasetInfo &info = r->info();
  std::vector<sas::Value> row;
  int64_t n = 0;
  while (r->next(&row)) {
    ++n;
    EXPECT_LE(n, info.nobs) << what;
    if (n > info.nobs) break;
    EXPECT_EQ(row.size(), info.vars.size()) << what;
    for (size_t c = 0; c < row.size() && c < info.vars.size(); ++c)
      if (!info.vars[c].numeric) {
        EXPECT_EQ(row[c].str.size(), size_t(info.vars[c].length)) << what;
      }
  }
  EXPECT_FALSE(r->next(&row)) << what << ": a row after the end";
  if (n < info.nobs) {
    EXPECT_FALSE(r->error().empty()) << what << ": fewer rows than counted, and no error";
  }
  return n;
}

struct DamageSource {
  const char *file;
  const char *layout;
};

// One uncompressed, one RLE and one RDC file, of both bitnesses and byte orders.
const DamageSource kDamageSources[] = {
    {"parso/comp_deleted.sas7bdat", "RLE, deleted rows, 32-bit"},
    {"pandas/test3.sas7bdat", "RDC, 32-bit"},
    {"pandas/test15.sas7bdat", "RLE, 64-bit big-endian"},
    {"haven/datetime.sas7bdat", "uncompressed, 32-bit"},
    {"parso/data_page_with_deleted.sas7bdat", "data pages, deleted rows"},
};

TEST(Sas7bdatDamage, TruncatedCopiesAreRefusedOrShort) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  std::string dir = tempFolder("cut");
  for (const DamageSource &src : kDamageSources) {
    std::string bytes;
    ASSERT_TRUE(sas::readWholeFile(kRoot + "/" + src.file, &bytes));
    std::string path = dir + "\\cut.sas7bdat";
    // Every cut in the header, then every 509 bytes, and one byte short of whole.
    std::vector<size_t> cuts = {0, bytes.size() - 1};
    for (size_t k = 1; k < 1100 && k < bytes.size(); k += 37) cuts.push_back(k);
    for (size_t k = 1100; k < bytes.size(); k += 509) cuts.push_back(k);
    for (size_t cut : cuts) {
      ASSERT_TRUE(writeFile(path, bytes.substr(0, cut)));
      int64_t n = readDamaged(path, std::string(src.file) + " cut to " + std::to_string(cut));
      if (cut < 1024) {
        EXPECT_EQ(n, -1) << src.file << " cut to " << cut << " bytes was not refused";
      }
    }
    DeleteFileA(path.c_str());
  }
  RemoveDirectoryA(dir.c_str());
}

TEST(Sas7bdatDamage, FlippedBitsGiveAnErrorOrConsistentRows) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  std::string dir = tempFolder("flip");
  uint32_t seed = 12345;  // fixed: the same flips on every run
  auto rnd = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const DamageSource &src : kDamageSources) {
    std::string bytes;
    ASSERT_TRUE(sas::readWholeFile(kRoot + "/" + src.file, &bytes));
    std::string path = dir + "\\flip.sas7bdat";
    ReadResult whole = readAll(kRoot + "/" + src.file);
    ASSERT_TRUE(whole.opened);
    // Flips where the structure is: the header and the first page's page header, pointers and
    // subheaders (its last 4 KB), and anywhere at all.
    for (int k = 0; k < 160; ++k) {
      std::string copy = bytes;
      size_t at;
      switch (k % 4) {
        case 0: at = rnd() % 1024; break;
        case 1: at = 1024 + rnd() % 1024; break;
        case 2: at = std::min(bytes.size(), size_t(65536)) - 1 - rnd() % 4096; break;
        default: at = rnd() % bytes.size(); break;
      }
      at = std::min(at, bytes.size() - 1);
      copy[at] = char(copy[at] ^ (1 << (rnd() % 8)));
      ASSERT_TRUE(writeFile(path, copy));
      readDamaged(path, std::string(src.file) + " bit flipped at " + std::to_string(at));
    }
    DeleteFileA(path.c_str());
  }
  RemoveDirectoryA(dir.c_str());
}

// Every byte of a header, each with one bit flipped (a different bit from byte to byte).
TEST(Sas7bdatDamage, EveryHeaderByteFlipped) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  std::string dir = tempFolder("hdr");
  for (const char *file : {"parso/comp_deleted.sas7bdat", "pandas/via-SASLib.jl/datetime.sas7bdat"}) {
    std::string bytes;
    ASSERT_TRUE(sas::readWholeFile(kRoot + "/" + file, &bytes));
    std::string path = dir + "\\hdr.sas7bdat";
    for (size_t at = 0; at < 1024; ++at) {
      std::string copy = bytes;
      copy[at] = char(copy[at] ^ (1 << (at % 8)));
      ASSERT_TRUE(writeFile(path, copy));
      readDamaged(path, std::string(file) + " bit " + std::to_string(at % 8) + " of byte " + std::to_string(at));
    }
    DeleteFileA(path.c_str());
  }
  RemoveDirectoryA(dir.c_str());
}

TEST(Sas7bdatDamage, NotASasFile) {
  std::string dir = tempFolder("junk");
  struct Case {
    const char *what;
    std::string bytes;
  };
  const Case cases[] = {
      {"zero-length", ""},
      {"text", std::string(4096, 'x')},
      {"the signature alone", std::string("\0\0\0\0\0\0\0\0\0\0\0\0\xC2\xEA\x81\x60\xB3\x14\x11\xCF\xBD\x92\x08\x00\x09\xC7\x31\x8C\x18\x1F\x10\x11", 32)},
  };
  for (const Case &c : cases) {
    std::string path = dir + "\\junk.sas7bdat", why;
    ASSERT_TRUE(writeFile(path, c.bytes));
    EXPECT_EQ(sas::openSas7bdat(path, &why), nullptr) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    DeleteFileA(path.c_str());
  }
  std::string why;
  EXPECT_EQ(sas::openSas7bdat(dir + "\\absent.sas7bdat", &why), nullptr);
  EXPECT_FALSE(why.empty());
  RemoveDirectoryA(dir.c_str());
}

// ---- Copies changed on purpose ----

// Where things are in a real file's first page, to change them.
struct Layout {
  bool u64 = false, little = true;
  size_t intLen = 4, headerLen = 0;
};

uint64_t getWord(const std::string &b, size_t at, size_t n, bool little) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | uint8_t(b[little ? at + n - 1 - i : at + i]);
  return v;
}

void putWord(std::string *b, size_t at, size_t n, uint64_t v, bool little) {
  for (size_t i = 0; i < n; ++i) (*b)[little ? at + i : at + n - 1 - i] = char((v >> (8 * i)) & 0xFF);
}

Layout layoutOf(const std::string &b) {
  Layout l;
  l.u64 = uint8_t(b[32]) == 0x33;
  l.little = b[37] == 1;
  l.intLen = l.u64 ? 8 : 4;
  size_t a1 = uint8_t(b[35]) == 0x33 ? 4 : 0;
  l.headerLen = size_t(getWord(b, 196 + a1, 4, l.little));
  return l;
}

// The file offset of the first subheader of page 1 with signature sig; 0 when there is none.
size_t findSubheader(const std::string &b, const Layout &l, uint32_t sig) {
  size_t page = l.headerLen, bit = l.u64 ? 32 : 16, ptr = l.u64 ? 24 : 12;
  size_t count = size_t(getWord(b, page + bit + 4, 2, l.little));
  for (size_t i = 0; i < count; ++i) {
    size_t off = size_t(getWord(b, page + bit + 8 + i * ptr, l.intLen, l.little));
    uint32_t first = uint32_t(getWord(b, page + off, 4, l.little));
    uint32_t got = l.u64 && !l.little && first != 0xF7F7F7F7 ? uint32_t(getWord(b, page + off + 4, 4, l.little)) : first;
    if (got == sig) return page + off;
  }
  return 0;
}

// Numbers stored in fewer bytes: the first numeric column of real files is narrowed to w bytes
// (its w most significant ones, where the byte order puts them), and must read as the original
// value cut to w bytes, missing values staying missing.
TEST(Sas7bdatCrafted, NumbersOfThreeToEightBytes) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  const char *const files[] = {"pyreadstat/basic/sample.sas7bdat", "pandas/test13.sas7bdat", "pandas/test10.sas7bdat",
                               "haven/datetime.sas7bdat"};
  std::string dir = tempFolder("width");
  for (const char *file : files) {
    std::string bytes;
    ASSERT_TRUE(sas::readWholeFile(kRoot + "/" + file, &bytes));
    ReadResult orig = readAll(kRoot + "/" + file);
    ASSERT_TRUE(orig.opened) << orig.why;
    Layout l = layoutOf(bytes);
    size_t attrs = findSubheader(bytes, l, 0xFFFFFFFC);
    ASSERT_NE(attrs, 0u) << file;
    size_t col = 0;
    while (col < orig.info.vars.size() && !(orig.info.vars[col].numeric && orig.info.vars[col].length == 8)) ++col;
    ASSERT_LT(col, orig.info.vars.size()) << file;
    size_t entry = attrs + l.intLen + 8 + col * (l.intLen + 8);
    uint64_t offset = getWord(bytes, entry, l.intLen, l.little);
    for (int w = 3; w <= 8; ++w) {
      SCOPED_TRACE(std::string(file) + " width " + std::to_string(w));
      std::string copy = bytes;
      putWord(&copy, entry, l.intLen, l.little ? offset + 8 - w : offset, l.little);
      putWord(&copy, entry + l.intLen, 4, uint64_t(w), l.little);
      std::string path = dir + "\\narrow.sas7bdat";
      ASSERT_TRUE(writeFile(path, copy));
      ReadResult r = readAll(path);
      ASSERT_TRUE(r.opened) << r.why;
      ASSERT_EQ(r.why, "");
      ASSERT_EQ(r.info.vars[col].length, w);
      ASSERT_EQ(r.rows.size(), orig.rows.size());
      for (size_t i = 0; i < r.rows.size(); ++i) {
        const sas::Value &a = orig.rows[i][col], &b = r.rows[i][col];
        EXPECT_EQ(b.missing, a.missing) << "row " << i + 1;
        if (a.missing) continue;
        uint64_t bits;
        std::memcpy(&bits, &a.num, 8);
        bits &= ~uint64_t(0) << (8 * (8 - w));
        double want;
        std::memcpy(&want, &bits, 8);
        EXPECT_EQ(b.num, want) << "row " << i + 1;
      }
      DeleteFileA(path.c_str());
    }
  }
  RemoveDirectoryA(dir.c_str());
}

// A compressed file whose row size subheader does not point at the compression name: the name is
// still found in the first column text block, and the rows read as before.
TEST(Sas7bdatCrafted, CompressionNamedOnlyInTheColumnText) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  struct Case {
    const char *file, *compression;
  };
  const Case cases[] = {{"pandas/test2.sas7bdat", "CHAR"}, {"pandas/test15.sas7bdat", "CHAR"}, {"pandas/test8.sas7bdat", "BINARY"}};
  std::string dir = tempFolder("compr");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes;
    ASSERT_TRUE(sas::readWholeFile(kRoot + "/" + c.file, &bytes));
    Layout l = layoutOf(bytes);
    size_t rowSize = findSubheader(bytes, l, 0xF7F7F7F7);
    ASSERT_NE(rowSize, 0u);
    for (size_t k = 0; k < 6; ++k) bytes[rowSize + (l.u64 ? 690 : 362) + k] = 0;
    std::string path = dir + "\\noref.sas7bdat";
    ASSERT_TRUE(writeFile(path, bytes));
    ReadResult r = readAll(path), orig = readAll(kRoot + "/" + c.file);
    ASSERT_TRUE(r.opened) << r.why;
    EXPECT_EQ(r.why, "");
    EXPECT_EQ(r.info.compression, c.compression);
    ASSERT_EQ(r.rows.size(), orig.rows.size());
    for (size_t i = 0; i < r.rows.size(); ++i)
      for (size_t j = 0; j < r.rows[i].size(); ++j) {
        EXPECT_EQ(r.rows[i][j].str, orig.rows[i][j].str);
        EXPECT_EQ(r.rows[i][j].missing, orig.rows[i][j].missing);
        if (!r.rows[i][j].missing) {
          EXPECT_EQ(r.rows[i][j].num, orig.rows[i][j].num);
        }
      }
    DeleteFileA(path.c_str());
  }
  RemoveDirectoryA(dir.c_str());
}

// ---- The store ----

TEST(Sas7bdatStore, MembersFoundWithoutRegardToCase) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  std::string dir = tempFolder("store"), bytes;
  ASSERT_TRUE(sas::readWholeFile(kRoot + "/pyreadstat/basic/test_file_label_linux.sas7bdat", &bytes));
  ASSERT_TRUE(writeFile(dir + "\\Test_File_Label_Linux.SAS7BDAT", bytes));
  ASSERT_TRUE(writeFile(dir + "\\not-a-sas-name.sas7bdat", bytes));
  ASSERT_TRUE(writeFile(dir + "\\a_name_that_is_much_longer_than_32_chars.sas7bdat", bytes));

  struct Lookup {
    const char *member;
    bool listed;
  };
  const Lookup lookups[] = {
      {"test_file_label_linux", true},
      {"TEST_FILE_LABEL_LINUX", true},
      {"not-a-sas-name", false},  // opened by its file name; no member of the listing
      {"a_name_that_is_much_longer_than_32_chars", false},
  };
  std::vector<sas::MemberInfo> members = sas::listMembers(dir, "DATA");
  for (const Lookup &l : lookups) {
    SCOPED_TRACE(l.member);
    EXPECT_TRUE(sas::datasetExists(dir, l.member));
    sas::Dataset ds;
    std::string why;
    ASSERT_TRUE(sas::readDataset(dir, l.member, &ds, &why)) << why;
    EXPECT_EQ(ds.info.label, "mytest label");
    EXPECT_EQ(ds.rows.size(), 3u);
    bool found = false;
    for (const sas::MemberInfo &m : members) found = found || m.name == sas::upper(l.member);
    EXPECT_EQ(found, l.listed);
  }
  EXPECT_FALSE(sas::datasetExists(dir, "test_file_label"));

  // A member the store writes under the same name replaces that file (whatever the case of its
  // name) and is the one read and listed from then on.
  sas::Dataset mine;
  mine.info.vars.push_back(sas::Variable{"x", true, 8, "", "", ""});
  mine.rows.push_back({sas::Value::number(42)});
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir, "test_file_label_linux", mine, &why)) << why;
  sas::Dataset back;
  ASSERT_TRUE(sas::readDataset(dir, "TEST_FILE_LABEL_LINUX", &back, &why)) << why;
  ASSERT_EQ(back.rows.size(), 1u);
  EXPECT_EQ(back.rows[0][0].num, 42);
  int listed = 0;
  for (const sas::MemberInfo &m : sas::listMembers(dir, "ALL")) listed += m.name == "TEST_FILE_LABEL_LINUX";
  EXPECT_EQ(listed, 1);
  // Deleting the member takes its file; the oddly named ones stay until deleted by their names.
  EXPECT_TRUE(sas::deleteDataset(dir, "Test_File_Label_Linux"));
  EXPECT_FALSE(sas::datasetExists(dir, "test_file_label_linux"));
  EXPECT_FALSE(sas::deleteDataset(dir, "test_file_label_linux"));
  EXPECT_TRUE(sas::datasetExists(dir, "not-a-sas-name"));
  EXPECT_TRUE(sas::deleteDataset(dir, "not-a-sas-name"));
  EXPECT_FALSE(sas::datasetExists(dir, "not-a-sas-name"));

  for (const char *f : {"Test_File_Label_Linux.SAS7BDAT", "not-a-sas-name.sas7bdat",
                        "a_name_that_is_much_longer_than_32_chars.sas7bdat"})
    DeleteFileA((dir + "\\" + f).c_str());
  RemoveDirectoryA(dir.c_str());
}

// Programs read a real data set through a libref on its folder: PRINT, MEANS and DATASETS.
TEST(Sas7bdatStore, ProceduresReadARealDataSet) {
  if (!haveRealData()) GTEST_SKIP() << "real SAS files not found next to the repository";
  std::string dir = tempFolder("procs"), bytes;
  ASSERT_TRUE(sas::readWholeFile(kRoot + "/haven/iris.sas7bdat", &bytes));
  ASSERT_TRUE(writeFile(dir + "\\iris.sas7bdat", bytes));
  sas::Session s;
  sas::MemoryLog log, lst;
  sas::Program p(s, log, &lst, nullptr);
  p.run("libname rd \"" + dir + "\"; proc print data=rd.iris(obs=2); run; proc means data=rd.iris; run;"
        " proc datasets lib=rd; run;");
  auto has = [](const std::vector<std::string> &lines, const std::string &part) {
    for (const std::string &l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has(log.lines, "NOTE: There were 2 observations read from the data set RD.IRIS."));
  EXPECT_TRUE(has(log.lines, "NOTE: There were 150 observations read from the data set RD.IRIS."));
  EXPECT_FALSE(has(log.lines, "ERROR"));
  EXPECT_TRUE(has(lst.lines, "setosa"));
  EXPECT_TRUE(has(lst.lines, "5.8433333"));  // the mean sepal length of the 150 flowers
  EXPECT_TRUE(has(lst.lines, "IRIS  DATA"));  // the Members table, with the file's size
  EXPECT_TRUE(has(lst.lines, std::to_string(bytes.size())));
  DeleteFileA((dir + "\\iris.sas7bdat").c_str());
  RemoveDirectoryA(dir.c_str());
}

}  // namespace
