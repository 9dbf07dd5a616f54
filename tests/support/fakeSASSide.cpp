// tests/support/fakeSASSide.cpp -- the in-process SAS side's task loop (see the header).
#include "fakeSASSide.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "memberListing.h"
#include "core/LinkContext.h"
#include "win32/win32.h"
#include "protocol/taskRegion.h"
#include "channel/sharedMem.h"

static FakeSASSide *s_pSide;

static BOOL WINAPI fakeRelease(HANDLE) { return TRUE; }
static void WINAPI fakeSleep(DWORD) {}
static DWORD s_dwTick;
static DWORD WINAPI fakeTick(void) { return ++s_dwTick; }

FakeSASSide::FakeSASSide()
{
    m_saved = g_win32Syscalls;
    s_pSide = this;
    startSharedMem();
    g_win32Syscalls.pfnWaitForSingleObject = wait;
    g_win32Syscalls.pfnReleaseMutex = fakeRelease;
    g_win32Syscalls.pfnSleep = fakeSleep;
    g_win32Syscalls.pfnGetTickCount = fakeTick;
    tsl.m_bSASIsRunning = 1;
    sasProcess = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

FakeSASSide::~FakeSASSide()
{
    CloseHandle(sasProcess);
    stopSharedMem();
    g_win32Syscalls = m_saved;
    tsl.m_bSASIsRunning = 0;
    s_pSide = nullptr;
}

void FakeSASSide::reset()
{
    tasks.clear();
    replies.clear();
    m_bClockJumped = false;
    ResetEvent(sasProcess);
}

void FakeSASSide::reply(int nTaskId, int nRC, const std::string &text, DWORD dwDelayMs)
{
    ScriptedReply r;
    r.nRC = nRC;
    r.text = text;
    r.dwDelayMs = dwDelayMs;
    replies[nTaskId] = r;
}

static std::string fileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

static void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

DWORD FakeSASSide::serve()
{
    TaskRequest req;
    if (tsl.m_pSharedMem == nullptr || !readTaskRequest(tsl.m_pSharedMem, kTaskRegionSize, &req))
        return WAIT_OBJECT_0; // no request waiting: the word holds the last reply (or the window's Cancel)
    ScriptedReply r;
    auto it = replies.find(req.nTaskId);
    if (it != replies.end())
        r = it->second;
    switch (r.nEnding) {
    case eFakeEnding_abandon:
        return WAIT_ABANDONED;
    case eFakeEnding_cancel:
        if (!m_bClockJumped) {
            s_dwTick += 5000; // past the channel's long wait: the progress window starts
            m_bClockJumped = true;
            m_dwJumpedAt = GetTickCount();
        }
        if (GetTickCount() - m_dwJumpedAt > 20000) {
            static const char kText[] = "never ended";
            writeTaskReply(tsl.m_pSharedMem, kTaskRegionSize, 1001, 0, kText, sizeof kText - 1);
            return WAIT_OBJECT_0;
        }
        Sleep(1); // the request stays; the scripted window's Cancel replaces it by 0
        return WAIT_OBJECT_0;
    case eFakeEnding_exit:
        SetEvent(sasProcess);
        return WAIT_OBJECT_0;
    default:
        break;
    }
    SeenTask t;
    t.nTaskId = req.nTaskId;
    for (int i = 0; i < 3; i++)
        if (req.pszString[i] != nullptr)
            t.s[i].assign(req.pszString[i], (size_t)req.nLength[i]);
    if (req.nTaskId >= eCalyxTaskID_submit && req.nTaskId <= eCalyxTaskID_submit_proc_datasets)
        t.program = fileText(t.s[0]);
    if (req.nTaskId == eCalyxTaskID_import) {
        t.importWords[0] = req.importWords[0];
        t.importWords[1] = req.importWords[1];
        if (t.s[0] == "work.memlist")
            writeMemberListing(calyxPath, t.s[1], members);
    }
    tasks.push_back(t);
    if (r.dwDelayMs > 0)
        Sleep(r.dwDelayMs);
    if (!printtoLog.empty() && req.nTaskId >= eCalyxTaskID_submit && req.nTaskId <= eCalyxTaskID_submit_proc_datasets)
        writeFile(tsl.m_szPrinttoLogPath, printtoLog);
    writeTaskReply(tsl.m_pSharedMem, kTaskRegionSize, r.nRC, 0, r.text.c_str(), r.text.size());
    if (req.nTaskId == eCalyxTaskID_terminate)
        SetEvent(sasProcess); // the task loop ends, and SAS with it
    return WAIT_OBJECT_0;
}

DWORD WINAPI FakeSASSide::wait(HANDLE h, DWORD ms)
{
    if (s_pSide == nullptr || h != tsl.m_hMutex)
        return WaitForSingleObject(h, ms);
    DWORD dwResult = s_pSide->serve();
    SetLastError(0);
    return dwResult;
}

std::vector<std::string> FakeSASSide::described() const
{
    std::vector<std::string> lines;
    for (const SeenTask &t : tasks) {
        std::string line = std::to_string(t.nTaskId) + " ";
        switch (t.nTaskId) {
        case eCalyxTaskID_submit_beginGenUserFmtsMetaData:
        case eCalyxTaskID_submit_contGenUserFmtsMetaData:
            line += "lib=" + t.s[1] + " catalog=" + t.s[2] + " program=" + t.program;
            break;
        case eCalyxTaskID_submit_proc_datasets:
            line += "lib=" + t.s[1] + " program=" + t.program;
            break;
        case eCalyxTaskID_assignLibname:
            line += "lib=" + t.s[1] + " folder=" + t.s[0];
            break;
        case eCalyxTaskID_import:
            line += t.s[0] + " formats=" + std::to_string(t.importWords[0]) + std::to_string(t.importWords[1]);
            if (!t.s[2].empty())
                line += " widths=" + t.s[2];
            break;
        default:
            line += t.program.empty() ? t.s[0] : "program=" + t.program;
            break;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string wlString(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string readerAnswer(bool bPathForm, const std::string &value)
{
    std::string v = value;
    if (bPathForm) {
        v.clear();
        for (char c : value) {
            v += c;
            if (c == '\\')
                v += '\\';
        }
    }
    return "List[List[Rule[" + std::string(bPathForm ? "\"Path\"" : "\"LibDotMember\"") + ", " + wlString(v)
           + "]], List[]]";
}
