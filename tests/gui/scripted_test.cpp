// tests/gui/scripted_test.cpp -- the dialog program's scripted mode as its readers meet it: the
// moment a dialog's answer shows in the regions, its log line is already complete, so that a
// reader that folds the log in when it has the answer never misses the line.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "dialogs/dialogData.h"
#include "scriptedGui.h"
#include "channel/sharedMem.h"

namespace {

const char kRegionName[] = "tsldfmo20991231235958";

// A named paging-file region of 2048 bytes, mapped whole.
struct Region {
    explicit Region(const char *pszName)
    {
        h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kDlgRegionSize, pszName);
        p = h != nullptr ? static_cast<BYTE *>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, kDlgRegionSize)) : nullptr;
    }
    ~Region()
    {
        if (p != nullptr)
            UnmapViewOfFile(p);
        if (h != nullptr)
            CloseHandle(h);
    }
    HANDLE h = nullptr;
    BYTE *p = nullptr;
};

} // namespace

TEST(ScriptedGui, LogLineIsCompleteWhenTheAnswerShows)
{
    ScriptedGui gui;
    Region dlg(kRegionName);
    Region task(kTaskFileMapName);
    ASSERT_NE(dlg.p, nullptr);
    ASSERT_NE(task.p, nullptr);

    struct Case {
        const char *args;    // after "1": mode (and task id)
        const char *answer;
        BYTE *pWatched;      // the word the reader waits on
        int nOffset;
        const char *line;    // the log line it must find then
    } cases[] = {
        {"111", "111 read=abc", dlg.p, kDlgDataOffset + kDlgResultOffset, "111 => read.len=3"},
        {"109", "cancel", dlg.p, kDlgDataOffset + kDlgResultOffset, "109 title=\"\" question=\"\" => cancel"},
        {"100 100", "100 cancel", task.p, kTaskWordOffset, "100 task=100 => cancel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args);
        const int kUnanswered = 77;
        writeRegionInt(dlg.p, kDlgDataOffset + kDlgResultOffset, kUnanswered);
        writeRegionInt(dlg.p, kDlgDataOffset + kDlgQueryTitleLenOffset, 0);
        writeRegionInt(dlg.p, kDlgDataOffset + kDlgQueryTitleOffset, 0);
        writeRegionInt(dlg.p, kDlgProgressStatusOffset, kProgressStatusIdle);
        writeRegionInt(dlg.p, kDlgProgressCommandOffset, kProgressCommandStay);
        writeRegionInt(task.p, kTaskWordOffset, kUnanswered);
        gui.answers({c.answer});
        gui.clearLog();

        std::string exe = installDir() + "tesselGUI.exe";
        std::string cmd = "\"" + exe + "\" 1 " + c.args + " \"" + kRegionName + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        ASSERT_TRUE(CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        CloseHandle(pi.hThread);

        // Watch the word as closely as a reader can, and read the log the moment it changes.
        DWORD dwStart = GetTickCount();
        while (readRegionInt(c.pWatched, c.nOffset) == kUnanswered && GetTickCount() - dwStart < 15000)
            YieldProcessor();
        std::vector<std::string> log = gui.log();
        EXPECT_NE(readRegionInt(c.pWatched, c.nOffset), kUnanswered) << "no answer";
        EXPECT_EQ(log, std::vector<std::string>{c.line});

        if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 9);
        CloseHandle(pi.hProcess);
    }
}
