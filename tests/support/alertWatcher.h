// tests/support/alertWatcher.h -- a thread that plays the user at the screen for in-process alerts.
//
// In-process alerts are modal dialogs on the thread under test; the watcher finds each visible
// dialog of this process, records its caption and text and presses OK, so that the code under test
// goes on. Dialogs of other processes (the dialog program) are left alone.
#ifndef TESSEL_TEST_ALERTWATCHER_H
#define TESSEL_TEST_ALERTWATCHER_H

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

struct SeenAlert {
    std::string caption;
    std::string text;
    int nVisibleBitmap = 0; // the one alert bitmap control shown; 0 when none or several are
};

class AlertWatcher {
public:
    AlertWatcher();
    ~AlertWatcher();
    AlertWatcher(const AlertWatcher &) = delete;
    AlertWatcher &operator=(const AlertWatcher &) = delete;

    std::vector<SeenAlert> seen();                      // every alert so far, in order
    std::vector<std::string> texts();                   // their texts
    std::vector<SeenAlert> take();                      // every alert so far, and forget them
    std::vector<std::string> takeTexts();               // their texts, and forget them
    bool sawText(const std::string &text);              // an alert with exactly this text was seen

private:
    void visit(HWND hWnd); // one visible dialog of this process: records an alert, presses its OK
    void run();

    CRITICAL_SECTION m_lock;
    std::vector<SeenAlert> m_seen;
    std::vector<HWND> m_pressed; // dialogs already recorded, pressed again until they close
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

#endif
