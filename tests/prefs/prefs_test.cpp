// tests/prefs/prefs_test.cpp -- the registry store, loadPreferences and the tslPreferences worker,
// driven through a loopback link as the kernel would call it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "link/LinkContext.h"
#include "linktext.h"
#include "prefs/preferences.h"

namespace {

void deletePrefsKey()
{
    RegDeleteKeyA(HKEY_CURRENT_USER, kPrefsKeyPath);
}

void storeDWORD(const char *name, DWORD value)
{
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &hKey, nullptr), ERROR_SUCCESS);
    RegSetValueExA(hKey, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value);
    RegCloseKey(hKey);
}

void storeString(const char *name, const char *value)
{
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &hKey, nullptr), ERROR_SUCCESS);
    RegSetValueExA(hKey, name, 0, REG_SZ, (const BYTE *)value, (DWORD)strlen(value));
    RegCloseKey(hKey);
}

// Sends tslPreferences' argument list as the kernel builds it (the rules given, then the pattern's
// remaining defaults), runs the worker as the dispatcher would and gives the answer as InputForm.
std::string callPreferences(const std::vector<std::string> &rules)
{
    const char *defaults[] = {"False", "True", "False", "{}", "True", "True", "0", "{}"};
    std::string list = "{";
    for (size_t i = 0; i < 8; i++) {
        if (i > 0)
            list += ", ";
        list += i < rules.size() ? rules[i] : defaults[i];
    }
    list += "}";
    LoopbackFixture lb;
    stdlink = lb.link;
    EXPECT_TRUE(putExpressionText(lb.link, list)) << list;
    int n = 0;
    EXPECT_TRUE(WSTestHead(lb.link, "List", &n));
    extPreferences();
    // The dispatcher's own end of the call.
    EXPECT_TRUE(WSEndPacket(lb.link));
    EXPECT_TRUE(WSNewPacket(lb.link));
    std::string answer = readExpressionText(lb.link);
    stdlink = nullptr;
    return answer;
}

std::string rowValue(const std::string &table, const std::string &label)
{
    size_t at = table.find("\"" + label + "\", \"");
    if (at == std::string::npos)
        return "<missing>";
    at += label.size() + 5;
    return table.substr(at, table.find('"', at) - at);
}

} // namespace

TEST(Preferences, FreshRegistryTable)
{
    deletePrefsKey();
    tsl.m_szSASexePath[0] = '\0';
    loadPreferences();
    std::string table = callPreferences({});
    EXPECT_EQ(table.rfind("TableForm[List[\"Path to SAS: (not set)\", List[", 0), 0u) << table;
    const char *expected[11] = {"no", "yes", "no", "yes", "yes", "yes", "yes", "yes",
                                "0 (Mathematica will determine)", "yes", "yes"};
    // The values in row order: every second string after the path line.
    size_t pos = table.find("List[", 10);
    for (int row = 0; row < 11; row++) {
        pos = table.find("List[\"", pos);
        ASSERT_NE(pos, std::string::npos) << row;
        size_t comma = table.find("\", \"", pos);
        size_t end = table.find("\"]", comma);
        EXPECT_EQ(table.substr(comma + 4, end - comma - 4), expected[row]) << "row " << row + 1;
        pos = end;
    }
}

TEST(Preferences, ChangesAnswerSuccessAndPersist)
{
    deletePrefsKey();
    loadPreferences();
    EXPECT_EQ(callPreferences({"ShowSplash -> False"}), "$Success");
    unsigned value = 7;
    ASSERT_TRUE(getRegDWORDPref(ePrefID_showSplash, &value));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(rowValue(callPreferences({}), "When start SAS: Show Splash"), "no");

    EXPECT_EQ(callPreferences({"LaunchOnInstall -> True", "ShowStatusWindow -> True"}), "$Success");
    std::string table = callPreferences({});
    EXPECT_EQ(rowValue(table, "When Install[] Tessel: Automatically start SAS"), "yes");
    EXPECT_EQ(rowValue(table, "When start SAS: Show Status Window"), "yes");

    // ApplyFormatToType alone changes nothing that lasts: the table.
    EXPECT_EQ(callPreferences({"ApplyFormatToType -> {\"None\"}"}).rfind("TableForm[", 0), 0u);
    // DbgPreserveTemp is kept in memory only.
    EXPECT_EQ(callPreferences({"DbgPreserveTemp -> True"}), "$Success");
    EXPECT_EQ(tsl.m_bDbgPreserveTemp, 1u);
    EXPECT_EQ(callPreferences({}).rfind("TableForm[", 0), 0u);
    EXPECT_EQ(tsl.m_bDbgPreserveTemp, 0u); // the next call resets it before parsing
}

TEST(Preferences, RefusedOptions)
{
    deletePrefsKey();
    loadPreferences();
    struct Case {
        const char *rules;
        const char *expectedStart;
    } cases[] = {
        {"MMDataset -> False", "CompoundExpression[Message[MessageName[Tessel, \"optionKeywordIsNotRecognized\"]"},
        {"ShowSplash -> \"True\"", "CompoundExpression[Message[MessageName[Tessel, "},
    };
    for (const Case &c : cases) {
        std::string answer = callPreferences({c.rules});
        EXPECT_EQ(answer.rfind(c.expectedStart, 0), 0u) << c.rules << ": " << answer;
        EXPECT_EQ(answer.substr(answer.size() - 10), ", $Failed]") << answer;
    }
    unsigned value = 0;
    EXPECT_FALSE(getRegDWORDPref(ePrefID_showSplash, &value)); // nothing was stored
}

TEST(Preferences, StoredValues)
{
    deletePrefsKey();
    storeDWORD("ShowSplash", 2);  // not exactly 1: off
    storeDWORD("ShowStatusWindow", 1);
    storeDWORD("MaxRowsDisplayedInMMDataset", 25);
    storeDWORD("VerboseDebugMode", 0);
    loadPreferences();
    EXPECT_EQ(tsl.m_bHavePrefShowSplash, 1u);
    EXPECT_EQ(tsl.m_prefShowSplash, 0u);
    EXPECT_EQ(tsl.m_prefShowStatusWindow, 1u);
    EXPECT_EQ(tsl.m_prefMaxRowsDisplayedInMMDataset, 25);
    EXPECT_EQ(tsl.m_bHaveFormatPrefs, 0u);
    EXPECT_EQ(tsl.m_prefApplySASCharFormat, 1u);
    EXPECT_EQ(tsl.m_bHavePrefStartSASOnInstall, 0u);
    EXPECT_EQ(rowValue(callPreferences({}),
                       "When import data: Maximum Number of Rows Displayed in Mathematica Dataset"), "25");

    char path[kSASExePathBufferSize];
    struct Case {
        const char *stored; // null: value absent
        int ok;
    } cases[] = {{nullptr, 0}, {"~", 0}, {"~C:\\sas.exe", 0}, {"", 0}, {"C:\\SAS\\sas.exe", 1}};
    for (const Case &c : cases) {
        if (c.stored == nullptr)
            deletePrefsKey();
        else
            storeString("PathToSASExe", c.stored);
        EXPECT_EQ(getPathToSASExeFromRegistry(path), c.ok) << (c.stored ? c.stored : "(absent)");
        if (c.ok)
            EXPECT_STREQ(path, c.stored);
    }
    ASSERT_TRUE(setPathToSASExeInRegistry("D:\\x\\sas.exe"));
    ASSERT_TRUE(getPathToSASExeFromRegistry(path));
    EXPECT_STREQ(path, "D:\\x\\sas.exe");
    // The longest value the buffer takes keeps its terminator inside the buffer.
    std::string longPath(1023, 'p');
    storeString("PathToSASExe", longPath.c_str());
    ASSERT_TRUE(getPathToSASExeFromRegistry(path));
    EXPECT_EQ(strlen(path), 1023u);

    char name[kRegValueNameSize];
    EXPECT_TRUE(getRegValueName(15, name));
    EXPECT_STREQ(name, "VerboseDebugMode");
    deletePrefsKey();
}
