// tests/gui/realDialogs_test.cpp -- the dialog program's real dialogs, driven as a person would:
// find the window of the started process, type into its controls, press its buttons, and read
// what it wrote into the dialog region.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "dialogs/dialogData.h"
#include "resource.h"
#include "scriptedGui.h"
#include "session/sharedMem.h"

namespace {

const char kRegionName[] = "tsldfmo20991231235959";

class RealDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", nullptr); // real dialogs, not scripted ones
        hRegion = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kDlgRegionSize, kRegionName);
        ASSERT_NE(hRegion, nullptr);
        pRegion = static_cast<BYTE *>(MapViewOfFile(hRegion, FILE_MAP_ALL_ACCESS, 0, 0, kDlgRegionSize));
        ASSERT_NE(pRegion, nullptr);
        pData = pRegion + kDlgDataOffset;
    }
    void TearDown() override
    {
        if (pi.hProcess != nullptr) {
            if (WaitForSingleObject(pi.hProcess, 3000) != WAIT_OBJECT_0)
                TerminateProcess(pi.hProcess, 9);
            CloseHandle(pi.hProcess);
        }
        UnmapViewOfFile(pRegion);
        CloseHandle(hRegion);
    }

    // Starts the dialog program as the launchers do and waits for its visible dialog.
    HWND start(const std::string &args)
    {
        std::string exe = installDir() + "tesselGUI.exe";
        std::string cmd = "\"" + exe + "\" 1 " + args + " \"" + kRegionName + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return nullptr;
        CloseHandle(pi.hThread);
        for (int i = 0; i < 200; i++) {
            Search s = {pi.dwProcessId, nullptr};
            EnumWindows(visit, reinterpret_cast<LPARAM>(&s));
            if (s.hFound != nullptr)
                return s.hFound;
            Sleep(50);
        }
        return nullptr;
    }
    bool exited(DWORD ms = 5000) { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
    static void press(HWND hDlg, int nId) { SendMessageA(GetDlgItem(hDlg, nId), BM_CLICK, 0, 0); }
    static std::string text(HWND hDlg, int nId)
    {
        char buf[1024] = "";
        GetDlgItemTextA(hDlg, nId, buf, sizeof buf);
        return buf;
    }
    static bool isPasswordEdit(HWND hDlg, int nId)
    {
        return (GetWindowLongA(GetDlgItem(hDlg, nId), GWL_STYLE) & ES_PASSWORD) != 0;
    }
    std::string dataText(int offset, int len) { return std::string(reinterpret_cast<char *>(pData + offset), len); }
    void putText(int lenOffset, int offset, const std::string &s)
    {
        writeRegionInt(pData, lenOffset, (int)s.size());
        memcpy(pData + offset, s.data(), s.size());
    }

    struct Search {
        DWORD pid;
        HWND hFound;
    };
    static BOOL CALLBACK visit(HWND hWnd, LPARAM lParam)
    {
        auto *s = reinterpret_cast<Search *>(lParam);
        DWORD pid = 0;
        GetWindowThreadProcessId(hWnd, &pid);
        char cls[32] = "";
        GetClassNameA(hWnd, cls, sizeof cls);
        if (pid == s->pid && strcmp(cls, "#32770") == 0 && IsWindowVisible(hWnd)) {
            s->hFound = hWnd;
            return FALSE;
        }
        return TRUE;
    }

    HANDLE hRegion = nullptr;
    BYTE *pRegion = nullptr;
    BYTE *pData = nullptr;
    PROCESS_INFORMATION pi = {};
};

} // namespace

TEST_F(RealDialogs, ImportPasswordTypedAndAccepted)
{
    struct Case {
        const char *typed;
        int button;
        int result;
    } cases[] = {{"s3cret", IDOK, 1}, {"never sent", IDCANCEL, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        writeRegionInt(pData, kDlgResultOffset, kDlgResultPending);
        writeRegionInt(pData, kDlgPwdReadLenOffset, 0);
        HWND hDlg = start("111");
        ASSERT_NE(hDlg, nullptr);
        EXPECT_TRUE(isPasswordEdit(hDlg, IDC_READPWD));
        SetDlgItemTextA(hDlg, IDC_READPWD, c.typed);
        press(hDlg, c.button);
        ASSERT_TRUE(exited());
        EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), c.result);
        if (c.result == 1) {
            EXPECT_EQ(readRegionInt(pData, kDlgPwdReadLenOffset), 6);
            EXPECT_EQ(dataText(kDlgPwdReadOffset, 6), "s3cret");
        } else {
            EXPECT_EQ(readRegionInt(pData, kDlgPwdReadLenOffset), 0) << "nothing written on Cancel";
        }
        CloseHandle(pi.hProcess);
        pi = {};
    }
}

TEST_F(RealDialogs, QueryShowsTitleAndQuestionAndAnswersYesOrNo)
{
    struct Case {
        int button;
        int result;
    } cases[] = {{IDYES, kDlgQueryYes}, {IDNO, kDlgQueryNo}};
    const std::string title = "Overwrite File?";
    const std::string question = "A file with the name you provided already exists.\r\nOverwrite it?";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        writeRegionInt(pData, kDlgResultOffset, kDlgResultPending);
        putText(kDlgQueryTitleLenOffset, kDlgQueryTitleOffset, title);
        putText(8 + (int)title.size(), 12 + (int)title.size(), question);
        HWND hDlg = start("109");
        ASSERT_NE(hDlg, nullptr);
        char caption[64] = "";
        GetWindowTextA(hDlg, caption, sizeof caption);
        EXPECT_EQ(std::string(caption), title);
        EXPECT_EQ(text(hDlg, IDC_PROMPT), question);
        press(hDlg, c.button);
        ASSERT_TRUE(exited());
        EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), c.result);
        CloseHandle(pi.hProcess);
        pi = {};
    }
}

TEST_F(RealDialogs, FileOpenForImportTakesTypedPathAndPassword)
{
    writeRegionInt(pData, kDlgResultOffset, kDlgResultPending);
    HWND hDlg = start("104");
    ASSERT_NE(hDlg, nullptr);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hDlg, IDC_READPWD)));
    EXPECT_TRUE(isPasswordEdit(hDlg, IDC_READPWD));
    press(hDlg, IDOK); // no path yet: the dialog stays
    Sleep(300);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), (DWORD)WAIT_TIMEOUT);
    SetDlgItemTextA(hDlg, IDC_PATH, "C:\\data\\class.sas7bdat");
    SetDlgItemTextA(hDlg, IDC_READPWD, "pw");
    press(hDlg, IDOK);
    ASSERT_TRUE(exited());
    EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), 22);
    EXPECT_EQ(dataText(kDlgOpenPathOffset, 22), "C:\\data\\class.sas7bdat");
    EXPECT_EQ(readRegionInt(pData, kDlgOpenReadPwdLenOffset), 2);
    EXPECT_EQ(dataText(kDlgOpenReadPwdOffset, 2), "pw");
}

TEST_F(RealDialogs, ProgressWindowShowsEstimateAndCancels)
{
    HANDLE hTask = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kTaskRegionSize, kTaskFileMapName);
    ASSERT_NE(hTask, nullptr);
    BYTE *pTask = static_cast<BYTE *>(MapViewOfFile(hTask, FILE_MAP_ALL_ACCESS, 0, 0, kTaskRegionSize));
    writeRegionInt(pTask, kTaskWordOffset, 300);
    writeRegionInt(pRegion, kDlgProgressStatusOffset, -1);
    writeRegionInt(pRegion, kDlgProgressCommandOffset, -1);

    HWND hWnd = start("100 300");
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(GetWindow(hWnd, GW_OWNER), nullptr);
    EXPECT_EQ(text(hWnd, IDC_PROGRESS_TIME).rfind("Elapsed time:", 0), 0u) << text(hWnd, IDC_PROGRESS_TIME);

    writeRegionDouble(pRegion, kDlgProgressValueOffset, 125.0);
    writeRegionInt(pRegion, kDlgProgressStatusOffset, 100);
    for (int i = 0; i < 60 && readRegionInt(pRegion, kDlgProgressStatusOffset) != -1; i++)
        Sleep(50);
    EXPECT_EQ(readRegionInt(pRegion, kDlgProgressStatusOffset), -1) << "the window took the estimate";
    Sleep(300);
    std::string shown = text(hWnd, IDC_PROGRESS_TIME);
    EXPECT_TRUE(shown == "Estimated time remaining: 2:05" || shown == "Estimated time remaining: 2:04") << shown;

    press(hWnd, IDCANCEL);
    ASSERT_TRUE(exited());
    EXPECT_EQ(readRegionInt(pRegion, kDlgProgressStatusOffset), 0);
    EXPECT_EQ(readRegionInt(pTask, kTaskWordOffset), 0);
    UnmapViewOfFile(pTask);
    CloseHandle(hTask);
}

TEST_F(RealDialogs, ProgressWindowClosesOnCommandWord)
{
    writeRegionInt(pRegion, kDlgProgressStatusOffset, -1);
    writeRegionInt(pRegion, kDlgProgressCommandOffset, -1);
    HWND hWnd = start("100 100");
    ASSERT_NE(hWnd, nullptr);
    writeRegionInt(pRegion, kDlgProgressCommandOffset, 4);
    ASSERT_TRUE(exited());
    EXPECT_EQ(readRegionInt(pRegion, kDlgProgressStatusOffset), -1) << "closing is no cancel";
}
