// tests/prefs/prefs_test.cpp -- the registry store, loadPreferences and the tslPreferences worker,
// driven through a loopback link as the kernel would call it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/LinkContext.h"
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

// Stores a value of any type with exactly the bytes given.
void storeRaw(const char *name, DWORD type, const std::string &bytes)
{
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &hKey, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(hKey, name, 0, type, (const BYTE *)bytes.data(), (DWORD)bytes.size()), ERROR_SUCCESS);
    RegCloseKey(hKey);
}

std::string dwordBytes(DWORD v)
{
    return std::string((const char *)&v, sizeof v);
}

// The stored REG_DWORD as a number, "absent" when there is none, or its type when it is another.
std::string storedDWORD(const char *name)
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPrefsKeyPath, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return "absent";
    DWORD type = 0, value = 0, cb = sizeof value;
    LONG rc = RegQueryValueExA(hKey, name, nullptr, &type, (LPBYTE)&value, &cb);
    RegCloseKey(hKey);
    if (rc == ERROR_FILE_NOT_FOUND)
        return "absent";
    if (rc != ERROR_SUCCESS || type != REG_DWORD)
        return "type " + std::to_string(type);
    return std::to_string(value);
}

const char *const kNoPathMessage = "CompoundExpression[Message[MessageName[tslPreferences, \"noCurrentPathToSASexe\"]], ";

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

    storeString("PathToSASExe", "C:\\SAS\\sas.exe"); // LaunchOnInstall -> True needs it
    EXPECT_EQ(callPreferences({"LaunchOnInstall -> True", "ShowStatusWindow -> True"}), "$Success");
    std::string table = callPreferences({});
    EXPECT_EQ(rowValue(table, "When Install[] Tessel: Automatically start SAS"), "yes");
    EXPECT_EQ(rowValue(table, "When start SAS: Show Status Window"), "yes");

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
        {"Bogus -> 1", "CompoundExpression[Message[MessageName[Tessel, \"optionKeywordIsNotRecognized\"]"},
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
        if (c.ok) {
            EXPECT_STREQ(path, c.stored);
        }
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

// Every rule of a call is read and checked before anything is stored: more rules than the option
// set has keywords, an unknown keyword after good ones, and repeated keywords, the last winning.
TEST(Preferences, EveryRuleIsCheckedAndTheLastWins)
{
    const std::string splash5 = "ShowSplash -> False, ShowSplash -> False, ShowSplash -> False, "
                                "ShowSplash -> False, ShowSplash -> False";
    struct Case {
        std::vector<std::string> rules;
        std::string answer;
        std::vector<std::pair<const char *, const char *>> stored; // value name, storedDWORD
    } cases[] = {
        {{"ShowSplash -> False", "ShowSplash -> False", "ShowSplash -> False", "ShowSplash -> False",
          "ShowSplash -> False", "ShowStatusWindow -> True"},
         "$Success", {{"ShowSplash", "0"}, {"ShowStatusWindow", "1"}}},
        {{"ShowSplash -> False", "ShowSplash -> False", "ShowSplash -> False", "ShowSplash -> False",
          "ShowSplash -> False", "Bogus -> 1"},
         "CompoundExpression[Message[MessageName[Tessel, \"optionKeywordIsNotRecognized\"], \"BOGUS\"], $Failed]",
         {{"ShowSplash", "absent"}}},
        {{"ShowStatusWindow -> True", "MaxRows -> 5", "bogus -> 1"},
         "CompoundExpression[Message[MessageName[Tessel, \"optionKeywordIsNotRecognized\"], \"BOGUS\"], $Failed]",
         {{"ShowStatusWindow", "absent"}, {"MaxRowsDisplayedInMMDataset", "absent"}}},
        {{"ShowSplash -> False", "ShowSplash -> True"}, "$Success", {{"ShowSplash", "1"}}},
        {{"MaxRows -> 5", "MaxRows -> 7"}, "$Success", {{"MaxRowsDisplayedInMMDataset", "7"}}},
        {{"ApplyFormatToType -> {\"None\"}", "ApplyFormatToType -> {\"Character\"}"}, "$Success",
         {{"ApplyFormatToType", "absent"}, {"ApplySASDateTimeFormat", "0"}, {"ApplySASCharFormat", "1"},
          {"ApplySASNonDTNumFormat", "0"}}},
        {{"SASResults -> {\"SASLog\"}", "SASResults -> {\"SASOutput\"}"}, "$Success",
         {{"ShowSASOutput", "1"}, {"ShowSASLog", "0"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rules.back());
        deletePrefsKey();
        loadPreferences();
        EXPECT_EQ(callPreferences(c.rules), c.answer);
        for (const auto &v : c.stored)
            EXPECT_EQ(storedDWORD(v.first), v.second) << v.first;
    }
    deletePrefsKey();
}

// The import's and the submit's options are accepted and stored: the registry, the record that
// later calls read, and the table.
TEST(Preferences, ImportAndSubmitDefaultsAreStoredAndShown)
{
    struct Case {
        std::vector<std::string> rules;
        std::vector<std::pair<const char *, const char *>> stored; // value name, storedDWORD
        std::vector<std::pair<const char *, const char *>> shown;  // row label, value
    } cases[] = {
        {{"ApplyFormatToType -> {\"DateTime\", \"Character\"}"},
         {{"ApplySASDateTimeFormat", "1"}, {"ApplySASCharFormat", "1"}, {"ApplySASNonDTNumFormat", "0"}},
         {{"When import data: Apply SAS Formats to Date and Time", "yes"},
          {"When import data: Apply SAS Formats to Character", "yes"},
          {"When import data: Apply SAS Formats to Number other than Date and Time", "no"}}},
        {{"ApplyFormatToType -> {}"},
         {{"ApplySASDateTimeFormat", "0"}, {"ApplySASCharFormat", "0"}, {"ApplySASNonDTNumFormat", "0"}},
         {{"When import data: Apply SAS Formats to Character", "no"}}},
        {{"MMDataset -> False", "NumberRows -> False"},
         {{"ImportAsMMDataset", "0"}, {"NumberRowsInMMDataset", "0"}},
         {{"When import data: Import as Mathematica Dataset", "no"},
          {"When import data: Rows are Numbered in Mathematica Dataset", "no"}}},
        {{"MaxRows -> -3"}, {{"MaxRowsDisplayedInMMDataset", "4294967293"}},
         {{"When import data: Maximum Number of Rows Displayed in Mathematica Dataset", "-3"}}},
        {{"SASResults -> {\"None\"}"}, {{"ShowSASOutput", "0"}, {"ShowSASLog", "0"}},
         {{"When submit program: Show SAS Output", "no"}, {"When submit program: Show SAS Log", "no"}}},
        // Options[tslPreferences] passed back whole.
        {{"LaunchOnInstall -> False", "ShowSplash -> True", "ShowStatusWindow -> False",
          "ApplyFormatToType -> {\"All\"}", "MMDataset -> True", "NumberRows -> True", "MaxRows -> 0",
          "SASResults -> {\"All\"}"},
         {{"StartSASOnInstall", "0"}, {"ShowSplash", "1"}, {"ShowStatusWindow", "0"}, {"ApplySASDateTimeFormat", "1"},
          {"ApplySASCharFormat", "1"}, {"ApplySASNonDTNumFormat", "1"}, {"ImportAsMMDataset", "1"},
          {"NumberRowsInMMDataset", "1"}, {"MaxRowsDisplayedInMMDataset", "0"}, {"ShowSASOutput", "1"},
          {"ShowSASLog", "1"}},
         {{"When import data: Maximum Number of Rows Displayed in Mathematica Dataset", "0 (Mathematica will determine)"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rules.front());
        deletePrefsKey();
        loadPreferences();
        EXPECT_EQ(callPreferences(c.rules), "$Success");
        for (const auto &v : c.stored)
            EXPECT_EQ(storedDWORD(v.first), v.second) << v.first;
        std::string table = callPreferences({});
        for (const auto &r : c.shown)
            EXPECT_EQ(rowValue(table, r.first), r.second) << r.first;
        // What the next start-up reads back is what this session shows.
        loadPreferences();
        EXPECT_EQ(callPreferences({}), table);
    }
    EXPECT_EQ(tsl.m_bHaveFormatPrefs, 1u);
    deletePrefsKey();
}

// LaunchOnInstall -> True is stored only when a path to start SAS from is stored; otherwise the
// option is ignored, the message says so, and the call's other options still take effect.
TEST(Preferences, LaunchOnInstallNeedsAStoredPath)
{
    struct Case {
        const char *what;
        DWORD pathType; // REG_NONE: no path value
        std::string pathBytes;
        std::vector<std::string> rules;
        std::string answer;
        const char *startStored; // storedDWORD("StartSASOnInstall")
        const char *splashStored;
    } cases[] = {
        {"no path", REG_NONE, "", {"LaunchOnInstall -> True"}, std::string(kNoPathMessage) + "$Failed]", "absent", "absent"},
        {"no path, with another option", REG_NONE, "", {"LaunchOnInstall -> True", "ShowSplash -> False"},
         std::string(kNoPathMessage) + "$Success]", "absent", "0"},
        {"no path, False", REG_NONE, "", {"LaunchOnInstall -> False"}, "$Success", "0", "absent"},
        {"a path of \"~\"", REG_SZ, "~", {"LaunchOnInstall -> True"}, std::string(kNoPathMessage) + "$Failed]", "absent", "absent"},
        {"a path stored as a number", REG_DWORD, dwordBytes(5), {"LaunchOnInstall -> True"},
         std::string(kNoPathMessage) + "$Failed]", "absent", "absent"},
        {"a path", REG_SZ, "C:\\SAS\\sas.exe", {"LaunchOnInstall -> True"}, "$Success", "1", "absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        deletePrefsKey();
        if (c.pathType != REG_NONE)
            storeRaw("PathToSASExe", c.pathType, c.pathBytes);
        loadPreferences();
        EXPECT_EQ(callPreferences(c.rules), c.answer);
        EXPECT_EQ(storedDWORD("StartSASOnInstall"), c.startStored);
        EXPECT_EQ(storedDWORD("ShowSplash"), c.splashStored);
        std::string expectedRow = std::string(c.startStored) == "1" ? "yes" : "no";
        EXPECT_EQ(rowValue(callPreferences({}), "When Install[] Tessel: Automatically start SAS"), expectedRow);
    }
    deletePrefsKey();
}

// A stored value is read only when it has the type and size it is stored with; anything else
// reads as absent, never as its bytes reinterpreted. Numbers read signed or unsigned as stored.
TEST(Preferences, StoredValuesOfAnotherTypeReadAsAbsent)
{
    struct Case {
        const char *what;
        const char *name;
        DWORD type;
        std::string bytes;
        int ok;
        long long value; // the boolean, or the number of MaxRows
    } cases[] = {
        {"boolean 1", "ShowSplash", REG_DWORD, dwordBytes(1), 1, 1},
        {"boolean 2 reads as off", "ShowSplash", REG_DWORD, dwordBytes(2), 1, 0},
        {"boolean as the string 1", "ShowSplash", REG_SZ, std::string("1\0", 2), 0, 0},
        {"boolean as four binary bytes", "ShowSplash", REG_BINARY, dwordBytes(1), 0, 0},
        {"boolean of two bytes", "ShowSplash", REG_DWORD, std::string("\1\0", 2), 0, 0},
        {"boolean as a QWORD", "ShowSplash", REG_QWORD, dwordBytes(1) + dwordBytes(0), 0, 0},
        {"MaxRows 25", "MaxRowsDisplayedInMMDataset", REG_DWORD, dwordBytes(25), 1, 25},
        {"MaxRows 0xFFFFFFFF reads -1", "MaxRowsDisplayedInMMDataset", REG_DWORD, dwordBytes(0xFFFFFFFF), 1, -1},
        {"MaxRows 0x80000000", "MaxRowsDisplayedInMMDataset", REG_DWORD, dwordBytes(0x80000000), 1, -2147483647LL - 1},
        {"MaxRows as the string 5", "MaxRowsDisplayedInMMDataset", REG_SZ, std::string("5\0", 2), 0, 0},
        {"MaxRows as the string abc", "MaxRowsDisplayedInMMDataset", REG_SZ, std::string("abc\0", 4), 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        deletePrefsKey();
        storeRaw(c.name, c.type, c.bytes);
        if (strcmp(c.name, "ShowSplash") == 0) {
            unsigned value = 7;
            EXPECT_EQ(getRegDWORDPref(ePrefID_showSplash, &value), c.ok);
            if (c.ok) {
                EXPECT_EQ(value, (unsigned)c.value);
            }
            loadPreferences(); // absent: the default, on
            EXPECT_EQ(tsl.m_bHavePrefShowSplash, (unsigned)c.ok);
            EXPECT_EQ(tsl.m_prefShowSplash, c.ok ? (unsigned)c.value : 1u);
        } else {
            int value = 7;
            EXPECT_EQ(getRegMaxRowsPref(&value), c.ok);
            if (c.ok) {
                EXPECT_EQ(value, c.value);
            }
            loadPreferences(); // absent: 0, the notebook decides
            std::string row = rowValue(callPreferences({}),
                                       "When import data: Maximum Number of Rows Displayed in Mathematica Dataset");
            EXPECT_EQ(row, c.ok && c.value != 0 ? std::to_string(c.value) : "0 (Mathematica will determine)");
        }
    }

    char path[kSASExePathBufferSize];
    struct PathCase {
        const char *what;
        DWORD type;
        std::string bytes;
        int ok;
    } paths[] = {
        {"a number", REG_DWORD, dwordBytes(0x5C3A43), 0}, // the bytes of "C:\"
        {"an expandable string", REG_EXPAND_SZ, "C:\\SAS\\sas.exe", 0},
        {"binary", REG_BINARY, "C:\\SAS\\sas.exe", 0},
        {"a string with its terminator", REG_SZ, std::string("C:\\SAS\\sas.exe\0", 15), 1},
    };
    for (const PathCase &c : paths) {
        SCOPED_TRACE(c.what);
        deletePrefsKey();
        storeRaw("PathToSASExe", c.type, c.bytes);
        EXPECT_EQ(getPathToSASExeFromRegistry(path), c.ok);
        if (c.ok) {
            EXPECT_STREQ(path, "C:\\SAS\\sas.exe");
        }
    }
    deletePrefsKey();
}
