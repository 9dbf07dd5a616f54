// tests/security/security_sas_test.cpp -- the SAS stand-in treats macro triggers in string
// literals as SAS does: inside double quotes "&name" and "%name" are resolved, inside single
// quotes nothing is, in every statement that takes a string the link program's programs use
// (LIBNAME paths, PROC IMPORT FILE=, PROC EXPORT OUTFILE=, data set and variable labels, titles).
// So a path such as C:\R&D\100%sure\ reaches SAS literally only when the program quotes it with
// single quotes, as the link program does; the scenario security_paths shows that it does.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sas/log.h"
#include "sas/program.h"
#include "sas/session.h"
#include "testFiles.h"

namespace {

std::string runLog(sas::Session &s, const std::string &text)
{
    sas::MemoryLog log;
    sas::Program p(s, log, nullptr, nullptr);
    p.run(text);
    return log.text();
}

std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    for (size_t k = s.find(from); k != std::string::npos; k = s.find(from, k + to.size()))
        s.replace(k, from.size(), to);
    return s;
}

} // namespace

// Each statement once with the text in double quotes and once in single quotes ("Q" stands for
// the quote). The text holds an & reference (D, never defined) and a % invocation (SURE, never
// defined): resolved, each gives SAS's warning; left alone, neither does.
TEST(SecuritySasQuoting, MacroTriggersResolveInDoubleQuotesOnly)
{
    testfiles::TempFolder dir("secq");
    const std::string folder = dir.path() + "\\";
    const struct {
        const char *what;
        std::string program;
    } cases[] = {
        {"LIBNAME path", "libname a QC:\\R&D\\100%sure\\Q;"},
        {"PROC IMPORT FILE=", "proc import out=work.t file=Q" + folder + "R&D 100%sure.jmp" + "Q dbms=jmp replace; run;"},
        {"PROC EXPORT OUTFILE=", "data t; x=1; run; proc export data=work.t outfile=Q" + folder + "R&D 100%sure.jmp"
                                     + "Q dbms=jmp replace; run;"},
        {"data set LABEL=", "data t(label=QR&D 100%sureQ); x=1; run;"},
        {"LABEL statement", "data t; x=1; label x=QR&D 100%sureQ; run;"},
        {"TITLE", "title QR&D 100%sureQ;"},
        {"%LET value taken as a literal", "%let p=QC:\\R&D\\100%sure\\Q;"},
    };
    for (const auto &c : cases) {
        for (const char *q : {"\"", "'"}) {
            SCOPED_TRACE(std::string(c.what) + " in " + q);
            sas::Session s;
            std::string log = runLog(s, replaceAll(c.program, "Q", q));
            bool bResolved = q[0] == '"';
            EXPECT_EQ(log.find("Apparent symbolic reference D not resolved.") != std::string::npos, bResolved) << log;
            EXPECT_EQ(log.find("Apparent invocation of macro SURE not resolved.") != std::string::npos, bResolved)
                << log;
        }
    }
}

// What resolution does to a path: with D defined, a double-quoted LIBNAME path names another
// folder than the one written; the single-quoted one names the folder as written, & and % kept.
TEST(SecuritySasQuoting, ADoubleQuotedPathNamesAnotherFolder)
{
    testfiles::TempFolder dir("secp");
    const std::string literal = dir.path() + "\\R&D 100%sure";
    const std::string resolved = dir.path() + "\\Rxyz 100%sure";
    ASSERT_TRUE(CreateDirectoryA(literal.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(resolved.c_str(), nullptr));
    sas::Session s;
    std::string log = runLog(s, "%let D=xyz; libname dq \"" + literal + "\"; libname sq '" + literal + "';");
    std::string dq = log.substr(0, log.find("Libref SQ"));
    std::string sq = log.substr(log.find("Libref SQ"));
    EXPECT_NE(dq.find("Rxyz 100%sure"), std::string::npos) << log;
    EXPECT_NE(sq.find("R&D 100%sure"), std::string::npos) << log;
    EXPECT_EQ(sq.find("Rxyz"), std::string::npos) << log;
}
