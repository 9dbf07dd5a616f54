// tests/security/security_gui_test.cpp -- the dialog program takes scripted answers only from a
// file that the test harness names by its full path in the environment: an answers file lying in
// the working folder, a relative name, or a name of no file leaves a person's real dialog in
// place, untouched by the stray answers.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "common/processWindows.h"
#include "dialogs/dialogData.h"
#include "scriptedGui.h"
#include "channel/sharedMem.h"

namespace {

const char kRegionName[] = "tsldfmo20991231235957";
const char kStrayAnswer[] = "111 read=Stray1\n"; // would accept the dialog with a 6-byte password

std::string tempFolder()
{
    char sz[MAX_PATH];
    GetTempPathA(sizeof sz, sz);
    return std::string(sz) + "tessel-stray-" + std::to_string(GetCurrentProcessId()) + "\\";
}

bool writeFile(const std::string &path, const char *text)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD n = 0;
    BOOL ok = WriteFile(h, text, (DWORD)strlen(text), &n, nullptr);
    CloseHandle(h);
    return ok && n == strlen(text);
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

class StrayAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = tempFolder();
        CreateDirectoryA(folder.c_str(), nullptr);
        // Answers files where a careless lookup would find them: the folder the dialog program
        // starts in, under the names the harnesses use.
        for (const char *name : {"dialog-answers.txt", "tesselGUI.answers", "answers.txt"})
            ASSERT_TRUE(writeFile(folder + name, kStrayAnswer));
        hRegion = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kDlgRegionSize, kRegionName);
        ASSERT_NE(hRegion, nullptr);
        pRegion = static_cast<BYTE *>(MapViewOfFile(hRegion, FILE_MAP_ALL_ACCESS, 0, 0, kDlgRegionSize));
        ASSERT_NE(pRegion, nullptr);
        pData = pRegion + kDlgDataOffset;
    }
    void TearDown() override
    {
        SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", nullptr);
        SetEnvironmentVariableA("TESSEL_GUI_LOG", nullptr);
        for (const char *name : {"dialog-answers.txt", "tesselGUI.answers", "answers.txt", "dialog-answers.txt.pos",
                                 "tesselGUI.answers.pos", "answers.txt.pos", "gui.log"})
            DeleteFileA((folder + name).c_str());
        RemoveDirectoryA(folder.c_str());
        UnmapViewOfFile(pRegion);
        CloseHandle(hRegion);
    }
    // Starts the Get Import Pwd dialog (mode 111) in the stray answers' folder, as a launcher does.
    bool start()
    {
        writeRegionInt(pData, kDlgResultOffset, -1);
        std::string exe = installDir() + "tesselGUI.exe";
        std::string cmd = "\"" + exe + "\" 1 111 \"" + kRegionName + "\"";
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        return CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi) != 0;
    }
    HWND waitForDialog()
    {
        for (int i = 0; i < 200; i++) {
            std::vector<ProcessWindow> w = findProcessWindows({pi.dwProcessId}, "#32770", true);
            if (!w.empty())
                return w[0].hwnd;
            if (WaitForSingleObject(pi.hProcess, 50) == WAIT_OBJECT_0)
                return nullptr; // ended without showing a dialog
        }
        return nullptr;
    }
    void endProcess()
    {
        if (WaitForSingleObject(pi.hProcess, 5000) != WAIT_OBJECT_0)
            TerminateProcess(pi.hProcess, 9);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        pi = {};
    }

    std::string folder;
    HANDLE hRegion = nullptr;
    BYTE *pRegion = nullptr;
    BYTE *pData = nullptr;
    PROCESS_INFORMATION pi = {};
};

} // namespace

// Each way a stray answers file could reach a user's dialog program: the real dialog comes up, no
// answer is consumed or logged, the stray password never reaches the region, and the person's
// Cancel is what the launcher reads.
TEST_F(StrayAnswers, OnlyAFullPathOfAnExistingFileTurnsOnScriptedMode)
{
    const struct {
        const char *what;
        std::string value; // TESSEL_GUI_ANSWERS; empty: unset
    } cases[] = {
        {"variable unset, answers files in the working folder", ""},
        {"relative name of a file in the working folder", "dialog-answers.txt"},
        {"relative name with a folder part", ".\\tesselGUI.answers"},
        {"drive-relative name", folder.substr(0, 2) + "answers.txt"},
        {"full path of no file", folder + "missing.answers"},
        {"full path of a folder", folder},
    };
    SetEnvironmentVariableA("TESSEL_GUI_LOG", (folder + "gui.log").c_str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", c.value.empty() ? nullptr : c.value.c_str());
        ASSERT_TRUE(start());
        HWND hDlg = waitForDialog();
        EXPECT_NE(hDlg, nullptr) << "no real dialog: the stray answers were taken";
        EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), -1);
        if (hDlg != nullptr)
            SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(hDlg, IDCANCEL));
        endProcess();
        EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), kDlgResultCancelled);
        EXPECT_EQ(readRegionInt(pData, kDlgPwdReadLenOffset), 0);
        for (const char *name : {"dialog-answers.txt.pos", "tesselGUI.answers.pos", "answers.txt.pos", "gui.log"})
            EXPECT_FALSE(exists(folder + name)) << name;
    }
}

// The harness's way, for contrast: the full path of an existing file answers the dialog without
// showing it, and the answer is counted as consumed.
TEST_F(StrayAnswers, TheHarnessFullPathIsScripted)
{
    std::string path = folder + "dialog-answers.txt";
    SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", path.c_str());
    ASSERT_TRUE(start());
    EXPECT_EQ(waitForDialog(), nullptr);
    endProcess();
    EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), 1);
    EXPECT_EQ(readRegionInt(pData, kDlgPwdReadLenOffset), 6);
    EXPECT_TRUE(exists(path + ".pos"));
}
