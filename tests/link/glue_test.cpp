// tests/link/glue_test.cpp -- pieces of the link glue that need no kernel: the icon title and the
// function table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "core/LinkContext.h"
#include "link/link.h"

TEST(IconTitle, NeverExceeds63Characters)
{
    std::string base = "tessel";
    struct Case {
        std::string linkName;
        std::string expected;
    } cases[] = {
        {"50123", "tessel(50123)"},
        {"", "tessel()"},
        // exact fit: 6 + 1 + 55 + 1 = 63
        {std::string(55, 'a'), "tessel(" + std::string(55, 'a') + ")"},
        // one over: the closing parenthesis is cut
        {std::string(56, 'a'), "tessel(" + std::string(56, 'a')},
        {std::string(400, 'b'), "tessel(" + std::string(56, 'b')},
    };
    for (const Case &c : cases) {
        char title[kIconTitleMax + 1];
        buildIconTitle(title, sizeof title, base.c_str(), c.linkName.c_str());
        EXPECT_EQ(std::string(title), c.expected) << c.linkName.size();
        EXPECT_LE(strlen(title), 63u);
    }
}

TEST(FunctionTable, TwelveEntriesWithTheirCountModes)
{
    ASSERT_EQ(g_nFunctionTable, 12);
    for (int i = 0; i < g_nFunctionTable; i++) {
        bool exactly = i == 3 || i == 5 || i == 7;
        EXPECT_EQ(g_functionTable[i].nCountMode, exactly ? eArgCountMode_exactly : eArgCountMode_atLeast) << i;
        EXPECT_EQ(g_functionTable[i].nArgs, 0) << i;
        EXPECT_NE(g_functionTable[i].pfn, nullptr) << i;
    }
}

TEST(LinkContext, StartsEmptyButForTheTwoShowFlagsAndReleasesTwice)
{
    // Nothing in this test program has touched tsl: it is as static initialisation left it.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&tsl);
    size_t offOutput = offsetof(LinkContext, m_bShowSASOutput);
    size_t offLog = offsetof(LinkContext, m_bShowSASLog);
    EXPECT_EQ(tsl.m_bShowSASOutput, 1);
    EXPECT_EQ(tsl.m_bShowSASLog, 1);
    size_t nNonZero = 0;
    for (size_t i = 0; i < sizeof(LinkContext); i++) {
        bool inShowFlags = (i >= offOutput && i < offOutput + sizeof(int)) || (i >= offLog && i < offLog + sizeof(int));
        if (!inShowFlags && p[i] != 0) {
            ADD_FAILURE() << "byte " << i << " of the link context starts non-zero";
            if (++nNonZero > 5)
                break;
        }
    }
    // The release is safe on an all-empty record and when repeated.
    shutdown();
    shutdown();
    EXPECT_EQ(tsl.m_pSharedMem, nullptr);
    EXPECT_EQ(tsl.m_hCalyxDLL, nullptr);
}
