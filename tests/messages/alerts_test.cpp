// tests/messages/alerts_test.cpp -- the in-process alert dialog, found and dismissed as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "alertWatcher.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "resources/resource.h"

TEST(Alerts, KindsPickCaptionAndBitmap)
{
    tsl.m_hInstance = GetModuleHandleA(nullptr);
    struct Case {
        int kind;
        const char *caption;
        int bitmap;
    } cases[] = {
        {1, "Tessel Error", IDC_ALERT_ERROR},   {2, "Tessel Warning", IDC_ALERT_WARNING},
        {3, "Tessel Note", IDC_ALERT_NOTE},     {4, "Tessel Debug", IDC_ALERT_DEBUG},
        {7, "Tessel Error", IDC_ALERT_ERROR},   {0, "Tessel Error", IDC_ALERT_ERROR},
    };
    AlertWatcher watcher;
    for (const Case &c : cases) {
        std::string text = "kind " + std::to_string(c.kind) + "\r\nsecond line";
        INT_PTR r = showAlert(c.kind, text.c_str());
        EXPECT_EQ(LOWORD(r), IDOK) << "kind " << c.kind;
        EXPECT_EQ(tsl.m_nAlertKind, 0);
        EXPECT_EQ(tsl.m_pszAlertText, nullptr);
    }
    std::vector<SeenAlert> seen = watcher.seen();
    ASSERT_EQ(seen.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < seen.size(); i++) {
        EXPECT_EQ(seen[i].caption, cases[i].caption) << "kind " << cases[i].kind;
        EXPECT_EQ(seen[i].nVisibleBitmap, cases[i].bitmap) << "kind " << cases[i].kind;
        EXPECT_EQ(seen[i].text, "kind " + std::to_string(cases[i].kind) + "\r\nsecond line");
    }
}

TEST(Alerts, DebugAlertsFollowVerboseMode)
{
    tsl.m_hInstance = GetModuleHandleA(nullptr);
    AlertWatcher watcher;
    tsl.m_bVerboseDebugMode = 0;
    alertDebug("hidden");
    EXPECT_TRUE(watcher.seen().empty());
    alertDebugAlways("always");
    tsl.m_bVerboseDebugMode = 1;
    alertDebug("shown");
    tsl.m_bVerboseDebugMode = 0;
    std::vector<SeenAlert> seen = watcher.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, "always");
    EXPECT_EQ(seen[1].text, "shown");
    EXPECT_EQ(seen[1].caption, "Tessel Debug");
}
