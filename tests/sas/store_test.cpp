// tests/sas/store_test.cpp -- the SAS stand-in's data set store: members written and read back
// with every kind of value and attribute, a writer that never commits, damaged and truncated files,
// and the members of a library.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "sas/dataset.h"
#include "sas/text.h"
#include "testFiles.h"

namespace {

sas::Variable var(const char *name, bool numeric, int length, const char *label = "", const char *format = "",
                  const char *informat = "") {
  sas::Variable v;
  v.name = name;
  v.numeric = numeric;
  v.length = length;
  v.label = label;
  v.format = format;
  v.informat = informat;
  return v;
}

// A data set with each kind of value: numbers (negative, fractional, huge), every kind of missing
// value, character values shorter than, as long as and empty for their variable.
sas::Dataset sample() {
  sas::Dataset ds;
  ds.info.label = "Sample data";
  ds.info.vars = {var("Id", true, 8, "Identifier", "BEST12.", "8."), var("name", false, 6, "", "$CHAR6.", "$6."),
                  var("when", true, 8, "Visit date", "DATE9.", "DATE9."), var("Note", false, 1)};
  using sas::Value;
  ds.rows = {
      {Value::number(1), Value::text("Ann"), Value::number(21974), Value::text("x")},
      {Value::number(-2.5), Value::text("Bartho"), Value::missingNumber('.'), Value::text("")},
      {Value::number(1e300), Value::text(""), Value::missingNumber('A'), Value::text(" ")},
      {Value::missingNumber('Z'), Value::text("a b"), Value::missingNumber('_'), Value::text("q")},
  };
  return ds;
}

std::string fileBytes(const std::string &path) {
  std::string s;
  sas::readWholeFile(path, &s);
  return s;
}

void writeBytes(const std::string &path, const std::string &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

TEST(SasStore, RoundTripKeepsValuesAndAttributes) {
  testfiles::TempFolder dir("sas_store_rt_");
  sas::Dataset in = sample();
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir.path(), "MyData", in, &why)) << why;
  // One file, named in lower case; found without regard to case.
  EXPECT_EQ(dir.files(), std::vector<std::string>{"mydata.sas7bdat"});
  EXPECT_TRUE(sas::datasetExists(dir.path(), "MYDATA"));
  EXPECT_TRUE(sas::datasetExists(dir.path(), "mydata"));
  EXPECT_FALSE(sas::datasetExists(dir.path(), "other"));

  sas::Dataset out;
  ASSERT_TRUE(sas::readDataset(dir.path(), "mYdAtA", &out, &why)) << why;
  EXPECT_EQ(out.info.label, in.info.label);
  EXPECT_EQ(out.info.nobs, 4);
  EXPECT_GT(out.info.created, 1700000000);
  EXPECT_GE(out.info.modified, out.info.created);
  ASSERT_EQ(out.info.vars.size(), in.info.vars.size());
  for (size_t i = 0; i < in.info.vars.size(); ++i) {
    const sas::Variable &a = in.info.vars[i], &b = out.info.vars[i];
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.numeric, a.numeric);
    EXPECT_EQ(b.length, a.length);
    EXPECT_EQ(b.label, a.label);
    EXPECT_EQ(b.format, a.format);
    EXPECT_EQ(b.informat, a.informat);
  }
  EXPECT_EQ(out.info.find("ID"), 0);
  EXPECT_EQ(out.info.find("note"), 3);
  EXPECT_EQ(out.info.find("nosuch"), -1);
  ASSERT_EQ(out.rows.size(), in.rows.size());
  for (size_t r = 0; r < in.rows.size(); ++r)
    for (size_t c = 0; c < in.info.vars.size(); ++c) {
      const sas::Value &a = in.rows[r][c], &b = out.rows[r][c];
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      if (in.info.vars[c].numeric) {
        EXPECT_EQ(b.missing, a.missing);
        if (!a.missing) {
          EXPECT_EQ(b.num, a.num);
        }
      } else {
        // Padded with blanks to the variable's length.
        std::string want = a.str;
        want.resize(size_t(in.info.vars[c].length), ' ');
        EXPECT_EQ(b.str, want);
      }
    }
}

// A member bigger than the writer's buffer: its counts are patched into the file, not the buffer.
TEST(SasStore, BigMemberRoundTrip) {
  testfiles::TempFolder dir("sas_store_big_");
  sas::Dataset in;
  in.info.vars = {var("i", true, 8), var("s", false, 20)};
  for (int i = 0; i < 20000; ++i) in.rows.push_back({sas::Value::number(i), sas::Value::text(std::to_string(i * 7))});
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir.path(), "big", in, &why)) << why;
  sas::Dataset out;
  ASSERT_TRUE(sas::readDataset(dir.path(), "big", &out, &why)) << why;
  EXPECT_EQ(out.info.nobs, 20000);
  EXPECT_GT(out.info.created, 1700000000);
  ASSERT_EQ(out.rows.size(), 20000u);
  for (int i : {0, 1, 9999, 19999}) {
    EXPECT_EQ(out.rows[size_t(i)][0].num, double(i));
    EXPECT_EQ(out.rows[size_t(i)][1].str.substr(0, std::to_string(i * 7).size()), std::to_string(i * 7));
  }
}

TEST(SasStore, WriterWithoutCommitLeavesTheOldMember) {
  testfiles::TempFolder dir("sas_store_nc_");
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir.path(), "a", sample(), &why)) << why;
  std::string before = fileBytes(dir.file("a.sas7bdat"));
  {
    sas::DatasetInfo info;
    info.vars = {var("other", true, 8)};
    std::unique_ptr<sas::DatasetWriter> w = sas::createDataset(dir.path(), "A", info, &why);
    ASSERT_TRUE(w) << why;
    ASSERT_TRUE(w->add({sas::Value::number(7)}));
  }  // destroyed without commit
  EXPECT_EQ(fileBytes(dir.file("a.sas7bdat")), before);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"a.sas7bdat"});  // no temporary file left

  // A reader open while a writer commits still reads the old rows to their end.
  std::unique_ptr<sas::DatasetReader> r = sas::openDataset(dir.path(), "a", &why);
  ASSERT_TRUE(r) << why;
  sas::Dataset replacement;
  replacement.info.vars = {var("x", true, 8)};
  replacement.rows = {{sas::Value::number(1)}};
  ASSERT_TRUE(sas::writeDataset(dir.path(), "a", replacement, &why)) << why;
  std::vector<sas::Value> row;
  int n = 0;
  while (r->next(&row)) ++n;
  EXPECT_EQ(n, 4);
  EXPECT_EQ(r->error(), "");
  r.reset();
  sas::Dataset now;
  ASSERT_TRUE(sas::readDataset(dir.path(), "a", &now, &why)) << why;
  EXPECT_EQ(now.info.nobs, 1);

  EXPECT_TRUE(sas::deleteDataset(dir.path(), "A"));
  EXPECT_FALSE(sas::datasetExists(dir.path(), "a"));
  EXPECT_FALSE(sas::deleteDataset(dir.path(), "a"));
}

TEST(SasStore, TruncatedAndDamagedFilesGiveAnErrorNotACrash) {
  testfiles::TempFolder dir("sas_store_bad_");
  std::string why;
  ASSERT_TRUE(sas::writeDataset(dir.path(), "good", sample(), &why)) << why;
  const std::string good = fileBytes(dir.file("good.sas7bdat"));
  ASSERT_GT(good.size(), 100u);
  // Shorter lengths: the open or a row read fails with a reason. Every length through the file
  // header and the first page's subheaders, where each cut lands in another structure; past them a
  // cut only shortens the page count the header promises, so a prime stride (every alignment, each
  // page) and the last bytes are enough, and the walk takes seconds instead of minutes under Wine.
  const size_t walkWhole = std::min<size_t>(good.size(), 8192 + 8192);
  std::vector<size_t> lengths;
  for (size_t len = 0; len < walkWhole; ++len) lengths.push_back(len);
  for (size_t len = walkWhole; len < good.size(); len += 61) lengths.push_back(len);
  for (size_t back = 1; back <= 64 && back <= good.size(); ++back) lengths.push_back(good.size() - back);
  for (size_t len : lengths) {
    writeBytes(dir.file("cut.sas7bdat"), good.substr(0, len));
    sas::Dataset ds;
    std::string reason;
    EXPECT_FALSE(sas::readDataset(dir.path(), "cut", &ds, &reason)) << "length " << len;
    EXPECT_NE(reason.find("damaged"), std::string::npos) << "length " << len << ": " << reason;
  }
  // Seeded byte flips anywhere: whatever is read, reading ends.
  std::mt19937 rng(20261218);
  for (int round = 0; round < 300; ++round) {
    std::string bad = good;
    int flips = 1 + int(rng() % 4);
    for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= char(1 + rng() % 255);
    writeBytes(dir.file("flip.sas7bdat"), bad);
    sas::Dataset ds;
    std::string reason;
    if (!sas::readDataset(dir.path(), "flip", &ds, &reason)) EXPECT_FALSE(reason.empty()) << "round " << round;
    else EXPECT_LE(ds.rows.size(), ds.info.nobs >= 0 ? size_t(ds.info.nobs) : 0u);
  }
  // Not a data set of this store at all.
  writeBytes(dir.file("text.sas7bdat"), "hello, world\n");
  EXPECT_FALSE(sas::openDataset(dir.path(), "text", &why));
  EXPECT_NE(why.find("damaged"), std::string::npos) << why;
  EXPECT_FALSE(sas::openDataset(dir.path(), "missing", &why));
  EXPECT_FALSE(why.empty());
}

TEST(SasStore, ListMembersByNameAndKind) {
  testfiles::TempFolder dir("sas_store_list_");
  std::string why;
  for (const char *m : {"zeta", "Alpha", "mid"}) ASSERT_TRUE(sas::writeDataset(dir.path(), m, sample(), &why)) << why;
  writeBytes(dir.file("Formats.sas7bcat"), "catalog");
  writeBytes(dir.file("notes.txt"), "not a member");
  writeBytes(dir.file("noext"), "not a member");
  CreateDirectoryA(dir.file("sub.sas7bdat").c_str(), nullptr);  // a folder is no member, whatever its name

  const struct {
    const char *memtype;
    std::vector<std::string> names;
    std::vector<std::string> types;
  } cases[] = {
      {"", {"ALPHA", "FORMATS", "MID", "ZETA"}, {"DATA", "CATALOG", "DATA", "DATA"}},
      {"all", {"ALPHA", "FORMATS", "MID", "ZETA"}, {"DATA", "CATALOG", "DATA", "DATA"}},
      {"DATA", {"ALPHA", "MID", "ZETA"}, {"DATA", "DATA", "DATA"}},
      {"catalog", {"FORMATS"}, {"CATALOG"}},
      {"VIEW", {}, {}},
  };
  for (const auto &c : cases) {
    std::vector<sas::MemberInfo> m = sas::listMembers(dir.path(), c.memtype);
    std::vector<std::string> names, types;
    for (const sas::MemberInfo &x : m) {
      names.push_back(x.name);
      types.push_back(x.memtype);
      EXPECT_GT(x.fileSize, 0) << x.name;
      EXPECT_GT(x.modified, 1700000000) << x.name;
    }
    EXPECT_EQ(names, c.names) << c.memtype;
    EXPECT_EQ(types, c.types) << c.memtype;
  }
  RemoveDirectoryA(dir.file("sub.sas7bdat").c_str());
  EXPECT_TRUE(sas::listMembers(dir.file("nosuchfolder"), "").empty());
}

}  // namespace
