// tests/gui/realDialogs_test.cpp -- the dialog program's real dialogs, driven as a person would:
// find the window of the started process, type into its controls, press its buttons (Browse
// included: the system's chooser opens and is answered), and read what it wrote into the dialog
// region.
#include <gtest/gtest.h>

#include <windows.h>

#include <dlgs.h>

#include <cstring>
#include <string>

#include "common/processWindows.h"
#include "dialogs/dialogData.h"
#include "resource.h"
#include "scriptedGui.h"
#include "channel/sharedMem.h"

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
        if (!CreateProcessA(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            why = "CreateProcessA failed, error " + std::to_string(GetLastError());
            return nullptr;
        }
        CloseHandle(pi.hThread);
        HWND hDlg = waitForDialog(nullptr);
        why = hDlg == nullptr ? "no visible dialog of the process" : "";
        return hDlg;
    }
    // Waits for a visible dialog of the started process other than hExcept (a chooser it opened).
    HWND waitForDialog(HWND hExcept)
    {
        for (int i = 0; i < 200; i++) {
            for (const ProcessWindow &w : findProcessWindows({pi.dwProcessId}, "#32770", true))
                if (w.hwnd != hExcept)
                    return w.hwnd;
            Sleep(50);
        }
        return nullptr;
    }
    // Presses Browse without waiting for it (the chooser it opens is modal) and answers the chooser
    // that opens: with pszChosen typed into its name field and OK, or with Cancel when null. True
    // when a chooser opened and closed.
    bool browse(HWND hDlg, const char *pszChosen)
    {
        PostMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_BROWSE, BN_CLICKED), (LPARAM)GetDlgItem(hDlg, IDC_BROWSE));
        HWND hChooser = waitForDialog(hDlg);
        if (hChooser == nullptr)
            return false;
        if (pszChosen != nullptr) {
            HWND hName = GetDlgItem(hChooser, cmb13) != nullptr ? GetDlgItem(hChooser, cmb13) : GetDlgItem(hChooser, edt1);
            SetWindowTextA(hName, pszChosen);
            SendMessageA(hChooser, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(hChooser, IDOK));
        } else {
            SendMessageA(hChooser, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(hChooser, IDCANCEL));
        }
        for (int i = 0; i < 100 && IsWindow(hChooser); i++)
            Sleep(50);
        return !IsWindow(hChooser);
    }
    bool exited(DWORD ms = 5000) { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
    // Polls up to ms for the keyboard focus of the dialog's thread to be on control nId: a dialog
    // that refuses OK puts it into the field still to be filled (pressing OK took it to the
    // button), so the refusal is seen as it happens instead of waited out.
    static bool waitForFocus(HWND hDlg, int nId, DWORD ms)
    {
        DWORD dwThread = GetWindowThreadProcessId(hDlg, nullptr);
        for (DWORD t = 0;; t += 50) {
            GUITHREADINFO gti = {};
            gti.cbSize = sizeof gti;
            if (GetGUIThreadInfo(dwThread, &gti) && gti.hwndFocus == GetDlgItem(hDlg, nId))
                return true;
            if (t >= ms)
                return false;
            Sleep(50);
        }
    }
    // Polls up to ms for a control's text to be one of the wanted ones; the text last seen.
    static std::string waitForText(HWND hDlg, int nId, const char *pszOne, const char *pszOther, DWORD ms)
    {
        std::string shown;
        for (DWORD t = 0;; t += 50) {
            shown = text(hDlg, nId);
            if (shown == pszOne || shown == pszOther || t >= ms)
                return shown;
            Sleep(50);
        }
    }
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

    HANDLE hRegion = nullptr;
    BYTE *pRegion = nullptr;
    BYTE *pData = nullptr;
    PROCESS_INFORMATION pi = {};
    std::string why; // why start() found no dialog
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
        ASSERT_NE(hDlg, nullptr) << why;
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
        ASSERT_NE(hDlg, nullptr) << why;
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
    ASSERT_NE(hDlg, nullptr) << why;
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hDlg, IDC_READPWD)));
    EXPECT_TRUE(isPasswordEdit(hDlg, IDC_READPWD));
    press(hDlg, IDOK); // no path yet: the dialog refuses and stays
    EXPECT_TRUE(waitForFocus(hDlg, IDC_PATH, 5000)) << "the refusal puts the focus into the path field";
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(IsWindowVisible(hDlg));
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
    ASSERT_NE(hWnd, nullptr) << why;
    EXPECT_EQ(GetWindow(hWnd, GW_OWNER), nullptr);
    EXPECT_EQ(text(hWnd, IDC_PROGRESS_TIME).rfind("Elapsed time:", 0), 0u) << text(hWnd, IDC_PROGRESS_TIME);

    writeRegionDouble(pRegion, kDlgProgressValueOffset, 125.0);
    writeRegionInt(pRegion, kDlgProgressStatusOffset, 100);
    for (int i = 0; i < 60 && readRegionInt(pRegion, kDlgProgressStatusOffset) != -1; i++)
        Sleep(50);
    EXPECT_EQ(readRegionInt(pRegion, kDlgProgressStatusOffset), -1) << "the window took the estimate";
    // The window shows the estimate on its next tick.
    std::string shown = waitForText(hWnd, IDC_PROGRESS_TIME, "Estimated time remaining: 2:05",
                                    "Estimated time remaining: 2:04", 5000);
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
    ASSERT_NE(hWnd, nullptr) << why;
    writeRegionInt(pRegion, kDlgProgressCommandOffset, 4);
    ASSERT_TRUE(exited());
    EXPECT_EQ(readRegionInt(pRegion, kDlgProgressStatusOffset), -1) << "closing is no cancel";
}

TEST_F(RealDialogs, DefineLibraryShowsLibrefBrowsesAndAnswers)
{
    writeRegionInt(pData, kDlgResultOffset, kDlgResultPending);
    putText(kDlgLibLibrefLenOffset, kDlgLibLibrefOffset, "OLDLIB");
    HWND hDlg = start("119");
    ASSERT_NE(hDlg, nullptr) << why;
    EXPECT_EQ(text(hDlg, IDC_LIBREF), "OLDLIB");
    EXPECT_TRUE(browse(hDlg, nullptr)) << "Browse opens the system's folder chooser";
    EXPECT_EQ(text(hDlg, IDC_FOLDER), "") << "a cancelled chooser changes nothing";
    press(hDlg, IDOK); // no folder yet: the dialog refuses and stays
    EXPECT_TRUE(waitForFocus(hDlg, IDC_FOLDER, 5000)) << "the refusal puts the focus into the folder field";
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(IsWindowVisible(hDlg));
    SetDlgItemTextA(hDlg, IDC_LIBREF, "MYLIB");
    SetDlgItemTextA(hDlg, IDC_FOLDER, "C:\\libs\\mine");
    press(hDlg, IDOK);
    ASSERT_TRUE(exited());
    EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), 12) << "the folder's length";
    EXPECT_EQ(readRegionInt(pData, kDlgLibLibrefLenOffset), 5);
    EXPECT_EQ(dataText(kDlgLibLibrefOffset, 5), "MYLIB");
    EXPECT_EQ(dataText(kDlgLibLibrefOffset + 5, 12), "C:\\libs\\mine");
}

TEST_F(RealDialogs, SaveAsTakesChosenPathLabelPasswordsAndType)
{
    char szTemp[MAX_PATH];
    GetTempPathA(sizeof szTemp, szTemp);
    const std::string chosen = std::string(szTemp) + "class.sas7bdat";
    struct Case {
        const char *name;
        bool bJMP;      // the JMP radio pressed: no passwords, no encryption
        int nReadLen, nWriteLen, nAlterLen, nEncrypted;
    } cases[] = {{"SAS data set", false, 2, 3, 4, 1}, {"JMP data table", true, 0, 0, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeRegionInt(pData, kDlgResultOffset, kDlgResultPending);
        writeRegionInt(pData, kDlgSaveEncryptedOffset, 1);
        putText(kDlgSaveLabelLenOffset, kDlgSaveLabelOffset, "old label");
        HWND hDlg = start("108");
        ASSERT_NE(hDlg, nullptr) << why;
        EXPECT_EQ(text(hDlg, IDC_LABEL), "old label");
        EXPECT_EQ(IsDlgButtonChecked(hDlg, IDC_ENCRYPTED), (UINT)BST_CHECKED);
        for (int nId : {IDC_READPWD, IDC_WRITEPWD, IDC_ALTERPWD})
            EXPECT_TRUE(isPasswordEdit(hDlg, nId)) << nId;
        ASSERT_TRUE(browse(hDlg, chosen.c_str())) << "Browse opens the system's save chooser";
        EXPECT_EQ(text(hDlg, IDC_PATH), chosen);
        SetDlgItemTextA(hDlg, IDC_LABEL, "Class");
        SetDlgItemTextA(hDlg, IDC_READPWD, "r1");
        SetDlgItemTextA(hDlg, IDC_WRITEPWD, "w22");
        SetDlgItemTextA(hDlg, IDC_ALTERPWD, "a333");
        if (c.bJMP) {
            press(hDlg, IDC_TYPE_JMP);
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(hDlg, IDC_READPWD)));
        }
        press(hDlg, IDOK);
        ASSERT_TRUE(exited());
        int nPath = (int)chosen.size();
        EXPECT_EQ(readRegionInt(pData, kDlgResultOffset), nPath);
        EXPECT_EQ(readRegionInt(pData, kDlgSaveJMPOffset), c.bJMP ? 1 : 0);
        EXPECT_EQ(readRegionInt(pData, kDlgSaveReadPwdLenOffset), c.nReadLen);
        EXPECT_EQ(readRegionInt(pData, kDlgSaveWritePwdLenOffset), c.nWriteLen);
        EXPECT_EQ(readRegionInt(pData, kDlgSaveAlterPwdLenOffset), c.nAlterLen);
        if (!c.bJMP) {
            EXPECT_EQ(dataText(kDlgSaveReadPwdOffset, 2), "r1");
            EXPECT_EQ(dataText(kDlgSaveWritePwdOffset, 3), "w22");
            EXPECT_EQ(dataText(kDlgSaveAlterPwdOffset, 4), "a333");
        }
        EXPECT_EQ(readRegionInt(pData, kDlgSaveEncryptedOffset), c.nEncrypted);
        EXPECT_EQ(readRegionInt(pData, kDlgSaveLabelLenOffset), 5);
        EXPECT_EQ(dataText(kDlgSaveLabelOffset, 5), "Class");
        EXPECT_EQ(dataText(kDlgSaveLabelOffset + 5, nPath), chosen) << "the path follows the label";
        CloseHandle(pi.hProcess);
        pi = {};
    }
}
