// tests/library/names_test.cpp -- reserved names, path splitting and the data set options clause.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alertWatcher.h"
#include "library/names.h"
#include "core/LinkContext.h"

namespace {

void setText(char *buf, size_t cb, const std::string &s)
{
    snprintf(buf, cb, "%s", s.c_str());
}

// The clause inputs of one case; every field not named is empty.
struct ClauseInputs {
    std::string name = "", read = "", write = "", alter = "", label = "";
    unsigned encrypted = 0;
};

void applyInputs(const ClauseInputs &in)
{
    setText(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, in.name);
    setText(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd, in.read);
    setText(tsl.m_szWritePwd, sizeof tsl.m_szWritePwd, in.write);
    setText(tsl.m_szAlterPwd, sizeof tsl.m_szAlterPwd, in.alter);
    setText(tsl.m_szLabel, sizeof tsl.m_szLabel, in.label);
    tsl.m_bEncrypted = in.encrypted;
}

} // namespace

TEST(ReservedNames, Librefs)
{
    struct Case {
        const char *name;
        unsigned reserved;
    } cases[] = {
        {"work", 1},  {"Work", 1},     {"WORK", 1},     {"user", 1},     {"SASCAT", 1},   {"sasmsg", 1},
        {"SasUser", 1}, {"SASHELP", 1}, {"library", 1}, {"WORKS", 0},    {"SASUSER1", 0}, {"WRK", 0},
        {"", 0},      {"mylib", 0},    {"SASHELQ", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isReservedLibname(c.name), c.reserved) << c.name;
    EXPECT_EQ(isReservedLibname(nullptr), 0u);
}

TEST(ReservedNames, DataSetNames)
{
    struct Case {
        const char *name;
        unsigned reserved;
    } cases[] = {
        {"_null_", 1}, {"_NULL_", 1}, {"_Data_", 1}, {"_last_", 1}, {"_NULL", 0}, {"_NULL_X", 0}, {"", 0}, {"cars", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isReservedDSName(c.name), c.reserved) << c.name;
    EXPECT_EQ(isReservedDSName(nullptr), 0u);
}

TEST(PathComponents, SplitByMode)
{
    struct Case {
        std::string path;
        int mode;
        unsigned ok, kind;
        const char *folder, *base, *ext, *fileName; // fileName checked only when ok
    } cases[] = {
        {"C:\\data\\cars.sas7bdat", ePathMode_import, 1, ePathKind_hasExt, "C:\\data\\", "cars", ".SAS7BDAT", "cars.sas7bdat"},
        {"C:\\data\\cars", ePathMode_import, 0, ePathKind_noExt, "C:\\data\\", "cars", "", ""},
        {"C:\\data\\cars.csv", ePathMode_import, 0, ePathKind_hasExt, "C:\\data\\", "cars", ".CSV", ""},
        {"C:\\p\\prog.SAS", ePathMode_import, 1, ePathKind_hasExt, "C:\\p\\", "prog", ".SAS", "prog.sas"},
        {"D:\\t\\Table.Jmp", ePathMode_import, 1, ePathKind_hasExt, "D:\\t\\", "Table", ".JMP", "Table.jmp"},
        {"C:\\data\\cars", ePathMode_exportSAS, 1, ePathKind_noExt, "C:\\data\\", "cars", "", "cars.sas7bdat"},
        {"C:\\data\\Cars.Jmp", ePathMode_exportJMP, 1, ePathKind_hasExt, "C:\\data\\", "Cars", ".JMP", "Cars.JMP"},
        {"C:\\data\\cars", ePathMode_exportJMP, 1, ePathKind_noExt, "C:\\data\\", "cars", "", "cars.jmp"},
        {"C:\\data\\sales.dat", ePathMode_exportSAS, 1, ePathKind_hasExt, "C:\\data\\", "sales", ".DAT", "sales.DAT"},
        {"cars.sas7bdat", ePathMode_import, 1, ePathKind_hasExt, "", "cars", ".SAS7BDAT", "cars.sas7bdat"},
        {"\\\\server\\share\\x.sas7bdat", ePathMode_import, 1, ePathKind_hasExt, "\\\\server\\share\\", "x", ".SAS7BDAT",
         "x.sas7bdat"},
        {"C:/fwd/slash.sas", ePathMode_import, 1, ePathKind_hasExt, "C:/fwd/", "slash", ".SAS", "slash.sas"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path + " mode " + std::to_string(c.mode));
        unsigned kind = 99;
        EXPECT_EQ(getPathComponents(c.path.c_str(), c.mode, &kind), c.ok);
        EXPECT_EQ(kind, c.kind);
        EXPECT_STREQ(tsl.m_szLibPath, c.folder);
        EXPECT_STREQ(tsl.m_szFileBaseName, c.base);
        EXPECT_STREQ(tsl.m_szFileExt, c.ext);
        if (c.ok) {
            EXPECT_STREQ(tsl.m_szFileName, c.fileName);
        }
    }
    unsigned kind = 99;
    EXPECT_EQ(getPathComponents("", ePathMode_import, &kind), 0u);
    EXPECT_EQ(kind, ePathKind_notSplit);
    EXPECT_EQ(getPathComponents(nullptr, ePathMode_import, nullptr), 0u);
    EXPECT_EQ(getPathComponents("C:\\a.sas", ePathMode_import, nullptr), 1u); // no kind wanted
}

TEST(PathComponents, Limits)
{
    const std::string folder = "C:\\" + std::string(1006, 'd') + "\\"; // 1010 characters
    struct Case {
        const char *what;
        std::string path;
        int mode;
        unsigned ok, kind;
    } cases[] = {
        {"1023 characters are split", folder + "abcd.sas7bdat", ePathMode_import, 1, ePathKind_hasExt},
        {"1024 characters are refused", folder + "abcde.sas7bdat", ePathMode_import, 0, ePathKind_notSplit},
        {"a base name of 523 is split, but no extension fits beside it", "C:\\" + std::string(523, 'b'),
         ePathMode_exportJMP, 0, ePathKind_noExt},
        {"a base name of 519 and .jmp make 523", "C:\\" + std::string(519, 'b'), ePathMode_exportJMP, 1, ePathKind_noExt},
        {"a base name of 524 does not", "C:\\" + std::string(524, 'b') + ".sas", ePathMode_import, 0, ePathKind_notSplit},
        {"an extension of 256 fits", "C:\\b." + std::string(255, 'e'), ePathMode_exportSAS, 1, ePathKind_hasExt},
        {"an extension of 257 does not", "C:\\b." + std::string(256, 'e'), ePathMode_exportSAS, 0, ePathKind_notSplit},
        {"base name and extension that do not fit together", "C:\\" + std::string(520, 'b') + ".sas7bdat",
         ePathMode_import, 0, ePathKind_hasExt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned kind = 99;
        EXPECT_EQ(getPathComponents(c.path.c_str(), c.mode, &kind), c.ok) << c.path.size();
        EXPECT_EQ(kind, c.kind);
        if (c.ok) {
            std::string joined = std::string(tsl.m_szLibPath) + tsl.m_szFileBaseName + tsl.m_szFileExt;
            EXPECT_EQ(_stricmp(joined.c_str(), c.path.c_str()), 0); // the extension is upper-cased
        }
    }
    EXPECT_EQ(std::string(tsl.m_szFileName), ""); // the last case: no file name half-made
}

TEST(LibDotMember, FromASplitPath)
{
    AlertWatcher watcher;
    applyInputs({});
    ASSERT_EQ(getPathComponents("D:\\x\\sales.sas7bdat", ePathMode_exportSAS, nullptr), 1u);
    EXPECT_EQ(createLibDotMemberFromPath(eDSMode_write), 1u);
    EXPECT_STREQ(tsl.m_szLibname, "tessel");
    EXPECT_STREQ(tsl.m_szLibDotMember, "tessel.sales");

    ASSERT_EQ(getPathComponents("D:\\x\\sales", ePathMode_exportSAS, nullptr), 1u);
    EXPECT_EQ(createLibDotMemberFromPath(eDSMode_write), 1u);
    EXPECT_STREQ(tsl.m_szLibDotMember, "tessel.sales");

    applyInputs({"unchanged"});
    ASSERT_EQ(getPathComponents("D:\\x\\sales.dat", ePathMode_exportSAS, nullptr), 1u);
    EXPECT_EQ(createLibDotMemberFromPath(eDSMode_write), 0u);
    EXPECT_STREQ(tsl.m_szLibDotMember, "unchanged");
    EXPECT_TRUE(watcher.texts().empty()); // refused without a message

    EXPECT_EQ(createLibDotMemberFromPath(eDSMode_jmp), 0u);
    EXPECT_EQ(watcher.texts(), std::vector<std::string>{"createLibDotMemberFromPath was called for JMP data table"});

    // Reading: the read password follows.
    applyInputs({"", "rpw"});
    ASSERT_EQ(getPathComponents("D:\\x\\cars.sas7bdat", ePathMode_import, nullptr), 1u);
    EXPECT_EQ(createLibDotMemberFromPath(eDSMode_read), 1u);
    EXPECT_STREQ(tsl.m_szLibDotMember, "tessel.cars(read=rpw)");
    EXPECT_EQ(tsl.m_nLibDotMemberLen, 11);
}

TEST(LibDotMember, MemberNameOfABaseName)
{
    const std::string s32(32, 'x'), s33(33, 'x');
    struct Case {
        const char *what;
        std::string base;
        unsigned ok;
        std::string member; // what SAS is given after "tessel."
    } cases[] = {
        {"a SAS name stays as it is", "Cars_2", 1, "Cars_2"},
        {"a SAS name of 32 bytes", s32, 1, s32},
        {"a SAS name of 33 bytes is no member", s33, 0, ""},
        {"a leading digit and a dash", "54-cookie", 1, "'54-cookie'n"},
        {"blanks inside", "my data", 1, "'my data'n"},
        {"a single quote is doubled", "it's", 1, "'it''s'n"},
        {"quotes only", "''", 1, "''''''n"},
        {"& and % stay inside single quotes", "a&b%c", 1, "'a&b%c'n"},
        {"a macro reference is not resolved in single quotes", "&sysdate", 1, "'&sysdate'n"},
        {"an extended name of 32 bytes", "-" + std::string(31, 'y'), 1, "'-" + std::string(31, 'y') + "'n"},
        {"an extended name of 33 bytes", "-" + std::string(32, 'y'), 0, ""},
        {"32 bytes of quotes become 64 in the literal", std::string(32, '\''), 1,
         "'" + std::string(64, '\'') + "'n"},
        {"dots inside", "a.b.c", 1, "'a.b.c'n"},
        {"a leading blank", " lead", 0, ""},
        {"a leading dot", ".hidden", 0, ""},
        {"a colon", "a:b", 0, ""},
        {"a backslash", "a\\b", 0, ""},
        {"a slash", "a/b", 0, ""},
        {"an asterisk", "a*b", 0, ""},
        {"a question mark", "a?b", 0, ""},
        {"a double quote", "a\"b", 0, ""},
        {"angle brackets", "a<b>", 0, ""},
        {"a bar", "a|b", 0, ""},
        {"empty", "", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        char szMember[kLibDotMemberSize] = "stale";
        EXPECT_EQ(memberNameForPath(c.base.c_str(), szMember, sizeof szMember), c.ok) << c.base;
        EXPECT_EQ(std::string(szMember), c.member);
        EXPECT_EQ(isExtendedMemberName(c.base.c_str()), c.ok) << c.base;
    }
    EXPECT_EQ(isExtendedMemberName(nullptr), 0u);

    // The literal must fit whole in the buffer given: exact fit, then one byte short.
    char szSmall[13];
    EXPECT_EQ(memberNameForPath("54-cookie", szSmall, sizeof szSmall), 1u); // '54-cookie'n is 12
    EXPECT_STREQ(szSmall, "'54-cookie'n");
    EXPECT_EQ(memberNameForPath("54-cookie", szSmall, sizeof szSmall - 1), 0u);
    EXPECT_STREQ(szSmall, "");
    EXPECT_EQ(memberNameForPath("Cars", szSmall, 5), 1u);
    EXPECT_EQ(memberNameForPath("Cars", szSmall, 4), 0u);
    EXPECT_STREQ(szSmall, "");
}

TEST(LibDotMember, LiteralsFromASplitPath)
{
    AlertWatcher watcher;
    const std::string s33(33, 'z');
    struct Case {
        const char *what;
        std::string path;
        int mode;
        ClauseInputs in;
        unsigned ok;
        std::string libDotMember; // "unchanged" when refused
    } cases[] = {
        {"a plain name", "D:\\x\\sales.sas7bdat", eDSMode_write, {"unchanged"}, 1, "tessel.sales"},
        {"a name literal", "D:\\x\\54-cookie.sas7bdat", eDSMode_write, {"unchanged"}, 1, "tessel.'54-cookie'n"},
        {"the clause follows the literal", "D:\\x\\54-cookie.sas7bdat", eDSMode_read, {"unchanged", "x"}, 1,
         "tessel.'54-cookie'n(read=x)"},
        {"a write clause after a literal with a quote", "D:\\x\\o'brien", eDSMode_write,
         {"unchanged", "", "w"}, 1, "tessel.'o''brien'n(write=w )"},
        {"a written member of 33 bytes is left to the export's name check", "D:\\x\\" + s33 + ".sas7bdat",
         eDSMode_write, {"unchanged"}, 1, "tessel." + s33},
        {"an extended one of 33 too", "D:\\x\\-" + s33.substr(1), eDSMode_write, {"unchanged"}, 1,
         "tessel.'-" + s33.substr(1) + "'n"},
        {"a read member of 33 bytes is refused", "D:\\x\\" + s33 + ".sas7bdat", eDSMode_read, {"unchanged"}, 0,
         "unchanged"},
        {"a leading dot is refused", "D:\\x\\.hidden.sas7bdat", eDSMode_write, {"unchanged"}, 0, "unchanged"},
        {"a leading blank is refused", "D:\\x\\ lead.sas7bdat", eDSMode_read, {"unchanged"}, 0, "unchanged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        applyInputs(c.in);
        int pathMode = c.mode == eDSMode_read ? ePathMode_import : ePathMode_exportSAS;
        ASSERT_EQ(getPathComponents(c.path.c_str(), pathMode, nullptr), 1u);
        EXPECT_EQ(createLibDotMemberFromPath(c.mode), c.ok);
        EXPECT_EQ(std::string(tsl.m_szLibDotMember), c.libDotMember);
    }
    EXPECT_TRUE(watcher.texts().empty()); // refused without a message
}

TEST(OptionsClause, Built)
{
    struct Case {
        const char *what;
        int mode;
        ClauseInputs in;
        const char *expected;
    } cases[] = {
        {"read, no password", eDSMode_read, {"lib.cars"}, "lib.cars"},
        {"read, password", eDSMode_read, {"lib.cars", "Secret1"}, "lib.cars(read=Secret1)"},
        {"read ignores the others", eDSMode_read, {"lib.cars", "r", "w", "a", "label"}, "lib.cars(read=r)"},
        {"write, nothing", eDSMode_write, {"lib.cars"}, "lib.cars"},
        {"write, label only", eDSMode_write, {"lib.cars", "", "", "", "My cars"}, "lib.cars(label=\"My cars\")"},
        {"write, write password only", eDSMode_write, {"lib.cars", "", "wpw"}, "lib.cars(write=wpw )"},
        {"write, everything", eDSMode_write, {"lib.cars", "r", "w", "a", "Bob's cars", 1},
         "lib.cars(read=r write=w alter=a encrypt=yes label=\"Bob's cars\")"},
        {"encryption needs a read password", eDSMode_write, {"lib.cars", "", "w", "", "", 1}, "lib.cars(write=w )"},
        {"a label with a lone % and &", eDSMode_write, {"l.m", "", "", "", "50% & more"}, "l.m(label=\"50% & more\")"},
        {"another mode does nothing", 3, {"lib.cars", "r"}, "lib.cars"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        applyInputs(c.in);
        EXPECT_NE(addDSOptionsClauseToLibDotMember(c.mode), 0u);
        EXPECT_STREQ(tsl.m_szLibDotMember, c.expected);
        EXPECT_EQ(tsl.m_nLibDotMemberLen, static_cast<int>(c.in.name.size()));
    }
}

// Refusals leave the name exactly as it was. Faults of the program are told by the in-process
// alert, checked here; what the user can correct goes to the dialog program's alert (alert null),
// which this test does not run.
TEST(OptionsClause, Refused)
{
    const std::string name700 = "lib." + std::string(696, 'm');
    struct Case {
        const char *what;
        int mode;
        ClauseInputs in;
        const char *alert;
    } cases[] = {
        {"empty name", eDSMode_read, {"", "r"},
         "addDSOptionsClauseToLibDotMember: tsl.m_szLibDotMember cannot be the empty string."},
        {"label with a double quote", eDSMode_write, {"lib.cars", "", "", "", "say \"hi\""},
         nullptr},
        {"label with a macro call", eDSMode_write, {"lib.cars", "", "", "", "%sysexec(del x)"},
         nullptr},
        {"label with a macro variable", eDSMode_write, {"lib.cars", "", "", "", "R&D"},
         nullptr},
        {"password that closes the clause", eDSMode_read, {"lib.cars", "x) ; endsas; ("},
         nullptr},
        {"password with a blank", eDSMode_write, {"lib.cars", "", "a b"},
         nullptr},
        {"password starting with a digit", eDSMode_write, {"lib.cars", "", "", "1abc"},
         nullptr},
        {"clause one byte too long", eDSMode_read, {name700, "abcd"}, // 700 + 12 = 712 > 710
         "addDSOptionsClauseToLibDotMember: the data set options do not fit beside the data set name."},
    };
    AlertWatcher watcher;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        applyInputs(c.in);
        EXPECT_EQ(addDSOptionsClauseToLibDotMember(c.mode), 0u);
        EXPECT_EQ(std::string(tsl.m_szLibDotMember), c.in.name);
        std::vector<SeenAlert> seen = watcher.take();
        if (c.alert != nullptr) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].text, c.alert);
        }
    }

    // The exact fit: 700 + "(read=abc)" = 710 characters.
    applyInputs({name700, "abc"});
    EXPECT_EQ(addDSOptionsClauseToLibDotMember(eDSMode_read), 1u);
    EXPECT_EQ(std::string(tsl.m_szLibDotMember), name700 + "(read=abc)");
}

TEST(OptionsClause, TracesMaskPasswords)
{
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"lib.cars(read=r write=Wpw alter=a encrypt=yes label=\"read=x\")",
         "lib.cars(read=*** write=*** alter=*** encrypt=yes label=\"read=x\")"},
        {"lib.cars(read=Secret1)", "lib.cars(read=***)"},
        {"lib.cars", "lib.cars"},
        {"lib.thread=1", "lib.thread=1"},
        {"l.m(PW=abc)", "l.m(PW=***)"},
    };
    for (const Case &c : cases) {
        char out[128];
        maskDSPasswords(c.in, out, sizeof out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    char tiny[6];
    maskDSPasswords("lib.cars(read=abc)", tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "lib.c");

    // In verbose debug mode the clause is traced, masked.
    tsl.m_hInstance = GetModuleHandleA(nullptr);
    AlertWatcher watcher;
    tsl.m_bVerboseDebugMode = 1;
    applyInputs({"lib.cars", "topsecret"});
    EXPECT_EQ(addDSOptionsClauseToLibDotMember(eDSMode_read), 1u);
    tsl.m_bVerboseDebugMode = 0;
    EXPECT_EQ(watcher.texts(), std::vector<std::string>{"addDSOptionsClauseToLibDotMember: lib.cars(read=***)"});
}

// The passwords and the clause of one call never reach the next: the clause added for a read
// password is cleared after the name, and a new call starts with no password at all.
TEST(DataSetClause, SecretsAreClearedAndForgotten)
{
    snprintf(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, "%s", "lib.mem");
    clearDataSetClause();
    snprintf(tsl.m_szReadPwd, sizeof tsl.m_szReadPwd, "%s", "secret");
    EXPECT_EQ(addReadPasswordClause(), 1u);
    EXPECT_STREQ(tsl.m_szLibDotMember, "lib.mem(read=secret)");
    scrubDataSetSecrets();
    EXPECT_STREQ(tsl.m_szLibDotMember, "lib.mem");
    EXPECT_STREQ(tsl.m_szReadPwd, "");
    snprintf(tsl.m_szAlterPwd, sizeof tsl.m_szAlterPwd, "%s", "other");
    clearDataSetClause();
    EXPECT_STREQ(tsl.m_szAlterPwd, "");
    EXPECT_EQ(tsl.m_nLibDotMemberLen, 0);
}
