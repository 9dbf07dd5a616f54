// tests/support/fakeSASSide.h -- the SAS side's task loop played in-process, for tests of workers
// that send tasks: every request is recorded (with the text of the program file it names) and
// answered at once, through the task channel's faked mutex waits (g_win32Syscalls), so that no
// case waits out real seconds.
//
// Every task succeeds with 1000 unless a reply is scripted for its id. Task 300 for work.memlist
// writes a member listing (NAME, FILESIZE) into the exchange file it names, as the SAS side does
// before the member chooser reads it.
#ifndef TESSEL_TEST_FAKESASSIDE_H
#define TESSEL_TEST_FAKESASSIDE_H

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "session/session.h"
#include "win32/win32.h"

struct SeenTask {
    int nTaskId = 0;
    std::string s[3];       // the request's strings (task 300: s[2] the format-width file, "" when absent)
    std::string program;    // tasks 100 to 110: the program file's text when the request came
    int importWords[2] = {0, 0}; // task 300: the format flag and the character format flag
};

// How a scripted task ends when it does not reply.
enum eFakeEnding {
    eFakeEnding_reply = 0,   // it replies nRC
    eFakeEnding_abandon = 1, // the wait for its reply finds the task mutex abandoned (a SAS that died holding it)
    eFakeEnding_cancel = 2,  // never taken up; the clock jumps past the long wait, so that the progress
                             // window starts, and the test's scripted window presses Cancel. A wait
                             // that nothing ends gets, after 20 real seconds, the reply 1001 "never
                             // ended", so that a test of it fails instead of hanging
    eFakeEnding_exit = 3     // never taken up; the SAS process ends (sasProcess is signalled)
};

struct ScriptedReply {
    int nRC = 1000;
    std::string text;       // status text of a reply of 1000 or more
    DWORD dwDelayMs = 0;    // real time the SAS side takes before it answers
    int nEnding = eFakeEnding_reply;
};

class FakeSASSide {
public:
    FakeSASSide();  // the task region and the faked waits; SAS marked running
    ~FakeSASSide(); // both undone
    FakeSASSide(const FakeSASSide &) = delete;
    FakeSASSide &operator=(const FakeSASSide &) = delete;

    void reset(); // no tasks seen, no scripted replies
    void reply(int nTaskId, int nRC, const std::string &text = "", DWORD dwDelayMs = 0);

    // Each task seen as one line: "<id> <what it carried>", programs byte for byte (see the file).
    std::vector<std::string> described() const;

    std::vector<SeenTask> tasks;
    std::map<int, ScriptedReply> replies;
    std::vector<std::string> members = {"CLASS", "CARS"}; // the listing task 300 writes for work.memlist
    std::string calyxPath;  // the companion library the listing is written with
    // Written as the print-to log (tsl.m_szPrinttoLogPath) before each reply to a task 100 to 110,
    // as the SAS side's run of the program makes it; empty: the log is left alone.
    std::string printtoLog;
    // Stands for the SAS process: a manual-reset event, not signalled while "SAS runs". A test puts a
    // duplicate of it into tsl.m_hStartSASProcess; it is signalled once task 50 (terminate) has
    // been answered, or by the ending eFakeEnding_exit.
    HANDLE sasProcess = nullptr;

private:
    static DWORD WINAPI wait(HANDLE h, DWORD ms);
    DWORD serve(); // what the wait on the task mutex returns
    Win32Syscalls m_saved;
    bool m_bClockJumped = false;
    DWORD m_dwJumpedAt = 0; // GetTickCount() when the clock jumped
};

// One recorded call of the reader's test double (fakeReader.cpp).
struct ReaderCall {
    int fid;
    unsigned readBack;
    unsigned usePathForm;
    std::string libDotMember; // m_szLibDotMember when it was called
};
extern std::vector<ReaderCall> g_readerCalls;

// The answer the test double writes on a successful read: the table information's first rule and
// no data. "Path" with every backslash of the path doubled, or "LibDotMember" with the name as the
// SAS side writes it into the exchange file (without its options clause).
std::string readerAnswer(bool bPathForm, const std::string &value);

// A string as readExpressionText prints it: quoted, backslashes and quotes escaped.
std::string wlString(const std::string &s);

#endif
