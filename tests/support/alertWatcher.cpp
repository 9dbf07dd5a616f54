// tests/support/alertWatcher.cpp -- records and dismisses this process's alert dialogs.
#include "alertWatcher.h"

#include <algorithm>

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

BOOL CALLBACK AlertWatcher::visit(HWND hWnd, LPARAM lParam)
{
    auto *self = reinterpret_cast<AlertWatcher *>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    char cls[64] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    if (pid != GetCurrentProcessId() || std::string(cls) != "#32770" || !IsWindowVisible(hWnd))
        return TRUE;
    HWND hText = GetDlgItem(hWnd, IDC_ALERT_TEXT);
    if (hText == nullptr)
        return TRUE;
    EnterCriticalSection(&self->m_lock);
    bool bKnown = std::find(self->m_pressed.begin(), self->m_pressed.end(), hWnd) != self->m_pressed.end();
    LeaveCriticalSection(&self->m_lock);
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
        EnterCriticalSection(&self->m_lock);
        self->m_seen.push_back(a);
        self->m_pressed.push_back(hWnd);
        if (self->m_pressed.size() > 64)
            self->m_pressed.erase(self->m_pressed.begin());
        LeaveCriticalSection(&self->m_lock);
    }
    PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(hWnd, IDOK));
    return TRUE;
}

void AlertWatcher::run()
{
    while (!m_stop) {
        EnumWindows(visit, reinterpret_cast<LPARAM>(this));
        Sleep(20);
    }
}
