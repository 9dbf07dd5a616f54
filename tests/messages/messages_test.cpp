// tests/messages/messages_test.cpp -- the lookups and the emitters, written to a loopback link.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "linktext.h"
#include "messages/messages.h"

TEST(Lookups, MessageNamesCoverExactlyTheNamedCodes)
{
    int nNamed = 0;
    for (int code = -2; code <= 160; code++)
        if (getMessageName(code) != nullptr)
            nNamed++;
    EXPECT_EQ(nNamed, 148);

    struct Case {
        int code;
        const char *name; // null: no name
    } cases[] = {
        {0, nullptr}, {1, "submitCodeCompleted"}, {13, "version"}, {14, nullptr}, {20, nullptr},
        {57, "internalError"}, {127, nullptr}, {135, nullptr}, {145, "optionValueExceedsAllowedLen"},
        {154, "unableToWriteObservations"}, {155, nullptr}, {-1, nullptr},
    };
    for (const Case &c : cases) {
        const char *got = getMessageName(c.code);
        if (c.name == nullptr)
            EXPECT_EQ(got, nullptr) << "code " << c.code;
        else
            EXPECT_STREQ(got, c.name) << "code " << c.code;
    }
}

TEST(Lookups, FunctionSymbols)
{
    struct Case {
        int id;
        const char *symbol;
    } cases[] = {
        {0, "Tessel"}, {1, "Tessel"}, {3, "TSLStartSAS"}, {5, "TSLSubmit"}, {7, "TSLExport"},
        {8, "TesselShowOutputAndLog"}, {13, "Tessel"}, {14, "TSLReportProbem"}, {18, "ViewLib"},
        {19, "Tessel"}, {-5, "Tessel"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(getFunctionSymbol(c.id), c.symbol) << "id " << c.id;
}

// Each case runs one emitter, then writes the caller's result $Failed; the whole expression read
// back shows what the emitter wrote.
TEST(Emitters, WriteTheOpenAnswerOrNothing)
{
    struct Case {
        const char *what;
        std::function<int()> emit;
        int written;
        const char *expected;
    } cases[] = {
        {"putMessage no strings", [] { return putMessage(5, 1, nullptr, nullptr, nullptr); }, 1,
         "CompoundExpression[Message[MessageName[TSLSubmit, \"submitCodeCompleted\"]], $Failed]"},
        {"putMessage unnamed code 20", [] { return putMessage(0, 20, "x", nullptr, nullptr); }, 0,
         "$Failed"},
        {"putMessage code above 154", [] { return putMessage(0, 155, "x", nullptr, nullptr); }, 0,
         "$Failed"},
        {"putMessage null second string ends the list",
         [] { return putMessage(0, 57, "a", nullptr, "c"); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"a\"], $Failed]"},
        {"putMessage three strings", [] { return putMessage(6, 5, "a", "b", "c"); }, 1,
         "CompoundExpression[Message[MessageName[TSLImport, \"importCompleted\"], \"a\", \"b\", \"c\"], $Failed]"},
        {"putMessageInt", [] { return putMessageInt(7, 122, 3); }, 1,
         "CompoundExpression[Message[MessageName[TSLExport, \"unableToDetermineVarType\"], 3], $Failed]"},
        {"putMessageIntInt", [] { return putMessageIntInt(0, 99, -1, 2); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"optionVal1MustBeLTEoptionVal2\"], -1, 2], $Failed]"},
        {"putMessageIntIntInt always TSLExport", [] { return putMessageIntIntInt(62, 4, 5, 6); }, 1,
         "CompoundExpression[Message[MessageName[TSLExport, \"nRulesFoundNEQnRulesParsed\"], 4, 5, 6], $Failed]"},
        {"putMessageIntIntInt unnamed", [] { return putMessageIntIntInt(127, 4, 5, 6); }, 0, "$Failed"},
        {"putMessageStrInt", [] { return putMessageStrInt(0, 44, "f.txt", 5); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"unableToWriteToFile\"], \"f.txt\", 5], $Failed]"},
        {"putMessageStrInt null string", [] { return putMessageStrInt(0, 44, nullptr, 5); }, 0,
         "$Failed"},
        {"putMessageBatchStatusFull",
         [] { return putMessageBatchStatusFull("1", "2", "3", "4", "5", "6"); }, 1,
         "CompoundExpression[Message[MessageName[TSLSubmit, \"SASSystemBatchStatusFull\"], \"1\", \"2\", \"3\", \"4\", \"5\", \"6\"], $Failed]"},
        {"putMessageBatchStatusFull null string",
         [] { return putMessageBatchStatusFull("1", "2", nullptr, "4", "5", "6"); }, 0, "$Failed"},
        {"putMessageOptionTooLong", [] { return putMessageOptionTooLong("abc", 8, "Libname"); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"optionValueExceedsAllowedLen\"], \"abc\", 8, \"Libname\"], $Failed]"},
        {"putMessageOptionTooLong null first", [] { return putMessageOptionTooLong(nullptr, 8, "x"); },
         0, "$Failed"},
        {"putMessageOptionTooLong null second", [] { return putMessageOptionTooLong("x", 8, nullptr); },
         0, "$Failed"},
        {"answerInternalError", [] { return answerInternalError("unable to seek"); }, 1,
         "CompoundExpression[Message[MessageName[Tessel, \"internalError\"], \"unable to seek\"], $Failed]"},
    };
    for (const Case &c : cases) {
        LoopbackFixture lb;
        ASSERT_NE(lb.link, nullptr);
        stdlink = lb.link;
        int written = c.emit();
        bool isAnswer = std::string(c.what) == "answerInternalError";
        if (!isAnswer) {
            ASSERT_TRUE(putStatus(kStatusFailed)) << c.what;
        }
        WSEndPacket(lb.link);
        EXPECT_EQ(written, c.written) << c.what;
        EXPECT_EQ(readExpressionText(lb.link), c.expected) << c.what;
        stdlink = nullptr;
    }
}

TEST(Emitters, WriteNothingWhileStdlinkIsNull)
{
    stdlink = nullptr;
    EXPECT_EQ(putMessage(5, 1, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(putMessageInt(0, 57, 1), 0);
    EXPECT_EQ(putMessageBatchStatusFull("1", "2", "3", "4", "5", "6"), 0);
    EXPECT_EQ(putStatus(kStatusFailed), 0);
    EXPECT_EQ(answerInternalError("x"), 0);
}
