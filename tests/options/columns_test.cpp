// tests/options/columns_test.cpp -- the SAS format classes and the per-column arrays.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/LinkContext.h"
#include "options/columns.h"
#include "options/upperCase.h"

TEST(FormatClass, ByTheNameAtTheStart)
{
    const int D = eSASFormatClass_date, DT = eSASFormatClass_datetime, T = eSASFormatClass_time, O = eSASFormatClass_other;
    const std::string long127 = "DATE" + std::string(122, '9') + ".";
    const std::string long128 = "DATE" + std::string(123, '9') + ".";
    struct Case {
        std::string text;
        int expected;
    } cases[] = {
        {"DATE9.", D},        {"date9.", D},       {"DATETIME20.", DT}, {"DATEAMPM22.", DT}, {"TIME8.", T},
        {"TIMEAMPM11.", T},   {"HHMM.", T},        {"MMSS.", T},        {"HOUR4.", T},       {"MMDDYY10.", D},
        {"DDMMYYB10.", D},    {"YYMMDD.", D},      {"MONYY7.", D},      {"YEAR4.", D},       {"QTR.", D},
        {"DAY2.", D},         {"YYQ6.", D},        {"YYQC6.", D},       {"MONTH2.", D},      {"YYMON7.", D},
        {"MONYY.", D},        {"DTDATE9.", DT},    {"DTYEAR4.", DT},    {"DTMONYY7.", DT},   {"DTYYQC6.", DT},
        {"MDYAMPM25.", DT},   {"YMDDTTM19.", DT},  {"DTWKDATX.", O},    {"WEEKDATE.", O},    {"JULIAN.", O},
        {"MONNAME.", O},      {"DOWNAME.", O},     {"TOD8.", O},        {"E8601DA.", O},     {"BEST12.", O},
        {"DATE9", O},         {"D.", O},           {"", O},             {" DATE9.", O},      {"DAT.", O},
        {long127, D},         {long128, O},        {"mmddyy10.2", D},   {"$CHAR10.", O},     {"YYMM.", D},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(classifySASFormat(c.text.c_str()), c.expected) << "'" << c.text << "'";
    }
    EXPECT_EQ(classifySASFormat(nullptr), O);

    char szText[] = "datetime20.";
    EXPECT_EQ(classifySASFormat(szText), DT);
    EXPECT_STREQ(szText, "datetime20."); // not changed
}

TEST(UpperCase, OnlyAsciiLettersChange)
{
    char s[] = "abz_AZ09-\xe9\x80 ok";
    makeUpperCase(s);
    EXPECT_STREQ(s, "ABZ_AZ09-\xe9\x80 OK");
    makeUpperCase(nullptr); // ignored
}

TEST(ColumnArrays, AllocateReplaceAndFree)
{
    freeColumnArrays();
    freeColumnArrays(); // nothing made: nothing to do, any number of times
    EXPECT_EQ(tsl.m_nCols, 0);
    EXPECT_EQ(tsl.m_colName, nullptr);

    ASSERT_EQ(allocColumnArrays(5), 1u);
    EXPECT_EQ(tsl.m_nCols, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(tsl.m_colName[i], nullptr);
        EXPECT_EQ(tsl.m_colLabel[i], nullptr);
        EXPECT_EQ(tsl.m_colFmt[i], nullptr);
        EXPECT_EQ(tsl.m_colInFmt[i], nullptr);
        tsl.m_colName[i] = _strdup("name");
        tsl.m_colLabel[i] = _strdup("label");
        tsl.m_colFmt[i] = _strdup("DATE9.");
        tsl.m_colInFmt[i] = _strdup("DATE9.");
        tsl.m_colWidth[i] = 8;
    }

    // Arrays for 3 after arrays for 5: the five entries' strings are released first.
    ASSERT_EQ(allocColumnArrays(3), 1u);
    EXPECT_EQ(tsl.m_nCols, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(tsl.m_colName[i], nullptr);
        EXPECT_EQ(tsl.m_colLabel[i], nullptr);
        EXPECT_EQ(tsl.m_colFmt[i], nullptr);
        EXPECT_EQ(tsl.m_colInFmt[i], nullptr);
    }

    freeColumnArrays();
    EXPECT_EQ(tsl.m_nCols, 0);
    EXPECT_EQ(tsl.m_colName, nullptr);
    EXPECT_EQ(tsl.m_colType, nullptr);
    EXPECT_EQ(tsl.m_colLabel, nullptr);
    EXPECT_EQ(tsl.m_colFmt, nullptr);
    EXPECT_EQ(tsl.m_colFmtClass, nullptr);
    EXPECT_EQ(tsl.m_colInFmt, nullptr);
    EXPECT_EQ(tsl.m_colWidth, nullptr);
    freeColumnArrays();
}

// No columns is refused without leaving an array or a count behind.
TEST(ColumnArrays, RefusedCountLeavesNothing)
{
    ASSERT_EQ(allocColumnArrays(2), 1u);
    EXPECT_EQ(allocColumnArrays(0), 0u);
    EXPECT_EQ(tsl.m_nCols, 0);
    EXPECT_EQ(tsl.m_colName, nullptr);
    EXPECT_EQ(tsl.m_colWidth, nullptr);
}
