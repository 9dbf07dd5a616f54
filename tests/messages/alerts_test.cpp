// tests/messages/alerts_test.cpp -- the in-process alert dialog, found and dismissed as a user would.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "link/LinkContext.h"
#include "messages/messages.h"
#include "resources/resource.h"

namespace {

struct SeenAlert {
    std::string caption;
    std::string text;
    int visibleBitmap = 0; // the one bitmap control shown, 0 if none or several
};

// Watches this process's top-level dialogs, records each and presses OK.
class AlertWatcher {
public:
    AlertWatcher() : m_thread([this] { run(); }) {}
    ~AlertWatcher()
    {
        m_stop = true;
        m_thread.join();
    }
    std::vector<SeenAlert> seen()
    {
        std::vector<SeenAlert> copy;
        EnterCriticalSection(&m_lock);
        copy = m_seen;
        LeaveCriticalSection(&m_lock);
        return copy;
    }

private:
    static BOOL CALLBACK visit(HWND hWnd, LPARAM lParam)
    {
        auto *self = reinterpret_cast<AlertWatcher *>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        char cls[64] = "";
        GetClassNameA(hWnd, cls, sizeof cls);
        if (pid != GetCurrentProcessId() || std::string(cls) != "#32770" || !IsWindowVisible(hWnd))
            return TRUE;
        SeenAlert a;
        char buf[1024] = "";
        GetWindowTextA(hWnd, buf, sizeof buf);
        a.caption = buf;
        GetDlgItemTextA(hWnd, IDC_ALERT_TEXT, buf, sizeof buf);
        a.text = buf;
        int nVisible = 0;
        for (int id = IDC_ALERT_ERROR; id <= IDC_ALERT_NOTE; id++) {
            if (IsWindowVisible(GetDlgItem(hWnd, id))) {
                a.visibleBitmap = id;
                nVisible++;
            }
        }
        if (nVisible != 1)
            a.visibleBitmap = 0;
        EnterCriticalSection(&self->m_lock);
        self->m_seen.push_back(a);
        LeaveCriticalSection(&self->m_lock);
        SendMessageA(GetDlgItem(hWnd, IDOK), BM_CLICK, 0, 0);
        return TRUE;
    }
    void run()
    {
        while (!m_stop) {
            EnumWindows(visit, reinterpret_cast<LPARAM>(this));
            Sleep(20);
        }
    }
    CRITICAL_SECTION m_lock = initLock();
    static CRITICAL_SECTION initLock()
    {
        CRITICAL_SECTION cs;
        InitializeCriticalSection(&cs);
        return cs;
    }
    std::vector<SeenAlert> m_seen;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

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
        EXPECT_EQ(seen[i].visibleBitmap, cases[i].bitmap) << "kind " << cases[i].kind;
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
