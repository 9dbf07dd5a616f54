// tests/support/alertWatcher.cpp -- records and dismisses this process's alert dialogs.
#include "alertWatcher.h"

#include <algorithm>

#include "common/processWindows.h"
#include "resources/resource.h"

AlertWatcher::AlertWatcher()
{
    InitializeCriticalSection(&m_lock);
    m_thread = std::thread([this] { run(); });
}

AlertWatcher::~AlertWatcher()
{
    m_stop = true;
    m_thread.join();
    DeleteCriticalSection(&m_lock);
}

std::vector<SeenAlert> AlertWatcher::seen()
{
    EnterCriticalSection(&m_lock);
    std::vector<SeenAlert> copy = m_seen;
    LeaveCriticalSection(&m_lock);
    return copy;
}

std::vector<SeenAlert> AlertWatcher::take()
{
    EnterCriticalSection(&m_lock);
    std::vector<SeenAlert> copy;
    copy.swap(m_seen);
    LeaveCriticalSection(&m_lock);
    return copy;
}

std::vector<std::string> AlertWatcher::takeTexts()
{
    std::vector<std::string> out;
    for (const SeenAlert &a : take())
        out.push_back(a.text);
    return out;
}

std::vector<std::string> AlertWatcher::texts()
{
    std::vector<std::string> out;
    for (const SeenAlert &a : seen())
        out.push_back(a.text);
    return out;
}

bool AlertWatcher::sawText(const std::string &text)
{
    std::vector<std::string> all = texts();
    return std::find(all.begin(), all.end(), text) != all.end();
}

void AlertWatcher::visit(HWND hWnd)
{
    HWND hText = GetDlgItem(hWnd, IDC_ALERT_TEXT);
    if (hText == nullptr)
        return;
    EnterCriticalSection(&m_lock);
    bool bKnown = std::find(m_pressed.begin(), m_pressed.end(), hWnd) != m_pressed.end();
    LeaveCriticalSection(&m_lock);
    if (!bKnown) {
        SeenAlert a;
        char buf[2048] = "";
        GetWindowTextA(hWnd, buf, sizeof buf);
        a.caption = buf;
        GetWindowTextA(hText, buf, sizeof buf);
        a.text = buf;
        int nVisible = 0;
        for (int id = IDC_ALERT_ERROR; id <= IDC_ALERT_NOTE; id++) {
            if (IsWindowVisible(GetDlgItem(hWnd, id))) {
                a.nVisibleBitmap = id;
                nVisible++;
            }
        }
        if (nVisible != 1)
            a.nVisibleBitmap = 0;
        EnterCriticalSection(&m_lock);
        m_seen.push_back(a);
        m_pressed.push_back(hWnd);
        if (m_pressed.size() > 64)
            m_pressed.erase(m_pressed.begin());
        LeaveCriticalSection(&m_lock);
    }
    PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(hWnd, IDOK));
}

void AlertWatcher::run()
{
    while (!m_stop) {
        for (const ProcessWindow &w : findProcessWindows({GetCurrentProcessId()}, "#32770", true))
            visit(w.hwnd);
        Sleep(20);
    }
}
