// tests/sas/sas7bdatWrite_test.cpp -- the SAS7BDAT writer: every sample written and read back
// through the stand-in's reader with the same attributes and values (bit for bit), through the
// store as members, the layout facts other readers rely on, and the data sets it refuses.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/sas7bdat.h"
#include "sas/text.h"
#include "sas7bdatSamples.h"
#include "testFiles.h"

namespace {

bool writeFile(const std::string &path, const sas::Dataset &ds, const std::string &name, std::string *why) {
  std::unique_ptr<sas::Sas7bdatWriter> w = sas::createSas7bdat(path, name, ds.info, why);
  if (!w) return false;
  for (const auto &row : ds.rows)
    if (!w->add(row)) return false;
  return w->finish(why);
}

// Every attribute and value of got equals want: numbers bit for bit, missing values by kind,
// character values padded to their variable's length.
void expectSame(const sas::Dataset &want, const sas::DatasetInfo &gotInfo, const std::vector<std::vector<sas::Value>> &got,
                const std::string &what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(gotInfo.label, want.info.label);
  EXPECT_EQ(gotInfo.nobs, int64_t(want.rows.size()));
  EXPECT_EQ(gotInfo.compression, "NO");
  EXPECT_EQ(gotInfo.encoding, "WINDOWS-1252");
  ASSERT_EQ(gotInfo.vars.size(), want.info.vars.size());
  for (size_t i = 0; i < want.info.vars.size(); ++i) {
    const sas::Variable &a = want.info.vars[i], &b = gotInfo.vars[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.numeric, a.numeric);
    EXPECT_EQ(b.length, a.length);
    EXPECT_EQ(b.label, a.label);
    EXPECT_EQ(b.format, a.format);
    EXPECT_EQ(b.informat, a.informat);
  }
  ASSERT_EQ(got.size(), want.rows.size());
  for (size_t r = 0; r < got.size(); ++r)
    for (size_t i = 0; i < want.info.vars.size(); ++i) {
      const sas::Value &a = want.rows[r][i], &b = got[r][i];
      if (want.info.vars[i].numeric) {
        ASSERT_EQ(b.missing, a.missing) << "row " << r + 1 << " column " << i + 1;
        if (!a.missing) {
          ASSERT_EQ(std::memcmp(&a.num, &b.num, 8), 0)
              << "row " << r + 1 << " column " << i + 1 << ": " << a.num << " read as " << b.num;
        }
      } else {
        std::string padded = a.str;
        padded.resize(size_t(want.info.vars[i].length), ' ');
        ASSERT_EQ(b.str, padded) << "row " << r + 1 << " column " << i + 1;
      }
    }
}

TEST(Sas7bdatWrite, EverySampleReadsBackThroughTheReader) {
  testfiles::TempFolder dir("s7write");
  for (const samples::Sample &s : samples::writerSamples()) {
    std::string why, path = dir.file(s.member + ".sas7bdat");
    ASSERT_TRUE(writeFile(path, s.ds, s.member, &why)) << s.member << ": " << why;
    std::unique_ptr<sas::DatasetReader> r = sas::openSas7bdat(path, &why);
    ASSERT_TRUE(r) << s.member << ": " << why;
    std::vector<std::vector<sas::Value>> rows;
    std::vector<sas::Value> row;
    while (r->next(&row)) rows.push_back(row);
    EXPECT_EQ(r->error(), "") << s.member;
    expectSame(s.ds, r->info(), rows, s.member);
  }
}

// The facts of the layout that other readers depend on: the header's fixed fields, a page size
// that holds every row, every page's type, and counts that add up to the file's length.
TEST(Sas7bdatWrite, LayoutOfTheFile) {
  testfiles::TempFolder dir("s7write");
  for (const samples::Sample &s : samples::writerSamples()) {
    SCOPED_TRACE(s.member);
    std::string why, path = dir.file(s.member + ".sas7bdat");
    ASSERT_TRUE(writeFile(path, s.ds, s.member, &why)) << why;
    std::string f = testfiles::readFile(path);
    ASSERT_GE(f.size(), 8192u);
    auto u32 = [&](size_t at) {
      uint32_t v;
      std::memcpy(&v, f.data() + at, 4);
      return v;
    };
    auto u16 = [&](size_t at) { return unsigned(uint8_t(f[at])) | unsigned(uint8_t(f[at + 1])) << 8; };
    EXPECT_EQ(f.substr(32, 8), std::string("\x33\x22\x00\x33\x33\x01\x02\x32", 8));  // 64-bit, little-endian
    EXPECT_EQ(uint8_t(f[70]), 62);                                                    // WINDOWS-1252
    EXPECT_EQ(f.substr(84, 8), "SAS FILE");
    EXPECT_EQ(f.substr(92, s.member.size()), sas::upper(s.member));
    EXPECT_EQ(f.substr(156, 8), "DATA    ");
    uint32_t header = u32(200), page = u32(204);
    uint64_t pages;
    std::memcpy(&pages, f.data() + 208, 8);
    EXPECT_EQ(header, 8192u);
    EXPECT_EQ(f.size(), header + pages * page);
    // Meta pages first, then data pages holding every row.
    bool data = false;
    uint64_t rows = 0;
    for (uint64_t p = 0; p < pages; ++p) {
      size_t at = header + p * page;
      unsigned type = u16(at + 32), blocks = u16(at + 34), subs = u16(at + 36);
      if (type == 0x0100) {
        data = true;
        EXPECT_EQ(subs, 0u);
        rows += blocks;
      } else {
        EXPECT_EQ(type, 0u) << "page " << p + 1;
        EXPECT_FALSE(data) << "a meta page after a data page: page " << p + 1;
        EXPECT_EQ(blocks, subs);
      }
    }
    EXPECT_EQ(rows, s.ds.rows.size());
  }
}

// A member written through the store is a SAS7BDAT file, read back through the store; a writer
// that never commits leaves the member it would have replaced as it was.
TEST(Sas7bdatWrite, StoreWritesSas7bdatMembers) {
  testfiles::TempFolder dir("s7write");
  samples::Sample s = samples::writerSamples()[0];
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir.path(), "Numbers", s.ds, &why)) << why;
  std::string bytes = testfiles::readFile(dir.file("numbers.sas7bdat"));
  ASSERT_FALSE(bytes.empty());
  std::unique_ptr<sas::DatasetReader> direct = sas::openSas7bdat(dir.file("numbers.sas7bdat"), &why);
  ASSERT_TRUE(direct) << why;
  sas::Dataset back;
  ASSERT_TRUE(sas::readDataset(dir.path(), "NUMBERS", &back, &why)) << why;
  expectSame(s.ds, back.info, back.rows, "through the store");
  {
    std::unique_ptr<sas::DatasetWriter> w = sas::createDataset(dir.path(), "numbers", s.ds.info, &why);
    ASSERT_TRUE(w) << why;
    for (int i = 0; i < 5000; ++i) ASSERT_TRUE(w->add(s.ds.rows[0]));
  }  // no commit
  EXPECT_EQ(testfiles::readFile(dir.file("numbers.sas7bdat")), bytes);
  std::vector<sas::MemberInfo> members = sas::listMembers(dir.path(), "DATA");
  ASSERT_EQ(members.size(), 1u);  // no temporary file is a member
  EXPECT_EQ(members[0].name, "NUMBERS");
}

// Data sets the format cannot hold are refused with the reason, and no file is left; a data set
// without variables keeps its count of observations.
TEST(Sas7bdatWrite, LimitsOfTheFormat) {
  testfiles::TempFolder dir("s7write");
  sas::DatasetInfo huge;
  for (int i = 0; i < 520; ++i) {
    sas::Variable v;
    v.name = "c" + std::to_string(i);
    v.numeric = false;
    v.length = 32767;
    huge.vars.push_back(v);
  }
  std::string why;
  EXPECT_FALSE(sas::createSas7bdat(dir.file("huge.sas7bdat"), "huge", huge, &why));
  EXPECT_NE(why.find("longer than a SAS7BDAT page"), std::string::npos) << why;
  EXPECT_EQ(testfiles::readFile(dir.file("huge.sas7bdat")), "");

  sas::Dataset none;
  none.rows.assign(3, {});
  ASSERT_TRUE(writeFile(dir.file("none.sas7bdat"), none, "none", &why)) << why;
  std::unique_ptr<sas::DatasetReader> r = sas::openSas7bdat(dir.file("none.sas7bdat"), &why);
  ASSERT_TRUE(r) << why;
  EXPECT_EQ(r->info().nobs, 3);
  std::vector<sas::Value> row;
  int n = 0;
  while (r->next(&row)) ++n;
  EXPECT_EQ(n, 3);
  EXPECT_EQ(r->error(), "");
}

}  // namespace
