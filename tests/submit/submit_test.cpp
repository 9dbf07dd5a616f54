// tests/submit/submit_test.cpp -- the conversion of escapes in Code text: a table of texts, and a
// text of many escapes that must shrink by exactly three bytes per tab escape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "submit/submit.h"

namespace {

std::string converted(const std::string &in)
{
    std::vector<char> buf(in.begin(), in.end());
    buf.push_back('\0');
    convertCodeEscapes(buf.data());
    return std::string(buf.data());
}

TEST(ConvertCodeEscapes, Table)
{
    struct Case {
        const char *pszName;
        std::string in;
        std::string out;
    } cases[] = {
        {"empty", "", ""},
        {"newline escape: line feed and three blanks", "a\\012b", "a\n   b"},
        {"tab escape: one blank, gap closed", "a\\011b", "a b"},
        {"newline escape at the very end", "x;\\012", "x;\n   "},
        {"tab escape alone", "\\011", " "},
        {"two tab escapes in a row", "\\011\\011", "  "},
        {"newline then tab", "\\012\\011x", "\n    x"},
        {"three characters do not fit an escape", "\\01", "\\01"},
        {"an escape cut by the end", "ab\\01", "ab\\01"},
        {"other octal escapes stay", "\\013\\010\\0122", "\\013\\010\n   2"},
        {"a doubled backslash: the second starts the escape", "\\\\012", "\\\n   "},
        {"digits left after a replacement start nothing", "\\011012", " 012"},
        {"no backslash", "data _null_; run;", "data _null_; run;"},
        {"upper and other letters are no escape", "\\O12\\0l2", "\\O12\\0l2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(converted(c.in), c.out) << c.pszName;
    convertCodeEscapes(nullptr);
}

TEST(ConvertCodeEscapes, ManyEscapes)
{
    // One tab escape and one newline escape per line, a million lines.
    std::string in, out;
    for (int i = 0; i < 1000000; i++) {
        in += "%put a\\011b;\\012";
        out += "%put a b;\n   ";
    }
    EXPECT_EQ(converted(in), out);
}

} // namespace
