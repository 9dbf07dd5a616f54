// protocol/taskRegion.h -- the wire protocol between the link program, the SAS side's task loop and
// the dialog program: object names, region sizes and offsets, task ids, return codes, and the
// writers and readers of every request payload and of the reply, over a byte span.
//
// Header-only and free of the link program's state, so that tessel.exe, tesselGUI.exe and the SAS
// stand-in read and write the regions through one definition. Numbers are 32-bit signed
// little-endian words; texts are single-byte, without a code-page conversion, sized by their
// length words.
//
// Request layout: task word at 0, then the task's strings, each preceded by its 4-byte length word
// that follows the previous string's last byte directly; where the task's layout says so, one zero
// byte follows the last string. Task 300 puts five words between its second and third string; the
// fifth is the third string's length. Reply layout: return code at 0, detail word at 4, status text
// length at 8, status text at 12.
#ifndef TESSEL_PROTOCOL_TASKREGION_H
#define TESSEL_PROTOCOL_TASKREGION_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Named objects (session namespace) ----
#define kTaskMutexName "tesselMutex53xt19oi31"
#define kTaskFileMapName "tesselFileMapObj45ku84rs97"
#define kSASProcessMutexName "tslSASprocessMutex041931"
#define kDlgFileMapPrefix "tsldfmo"

constexpr unsigned kTaskRegionSize = 2048; // bytes, mapped whole
constexpr unsigned kDlgRegionSize = 2048;  // bytes, mapped whole

// ---- Task region ----
constexpr int kTaskWordOffset = 0;         // request: task id; reply: return code; 0 = cancelled by the user
constexpr int kTaskLength1Offset = 4;      // request: byte length L1 of the first string
constexpr int kTaskDetailWordOffset = 4;   // reply: detail word (a SAS status number)
constexpr int kTaskString1Offset = 8;      // request: first string, L1 bytes
constexpr int kTaskStatusLengthOffset = 8; // reply: status text length N
constexpr int kTaskStatusTextOffset = 12;  // reply: status text, N bytes, no terminator
constexpr int kTaskStatusTextKeep = 255;   // the link program keeps at most this many status bytes
constexpr int kTaskImportWords = 5;        // task 300: words between the second and the third string

// ---- Dialog region ----
constexpr int kDlgProgressStatusOffset = 0;  // -1 idle; 100 a new value posted at offset 8; 0 the user cancelled
constexpr int kDlgProgressCommandOffset = 4; // -1 stay; 3 finished; 4 failed or broken; 5 link program ending
constexpr int kDlgProgressValueOffset = 8;   // IEEE double: elapsed seconds (task 99) or estimated seconds remaining
constexpr int kDlgDataOffset = 16;           // the dialog data area: result word and per-mode fields
constexpr int kDlgDataSize = (int)kDlgRegionSize - kDlgDataOffset; // 2032 bytes

constexpr int kProgressStatusIdle = -1;
constexpr int kProgressStatusPosted = 100;
constexpr int kProgressStatusCancelled = 0;
constexpr int kProgressCommandStay = -1;
constexpr int kProgressCommandFinished = 3;
constexpr int kProgressCommandFailed = 4;
constexpr int kProgressCommandShutdown = 5;

// ---- Task ids ----
enum eCalyxTaskID {
    eCalyxTaskID_terminate = 50,
    eCalyxTaskID_handleInternalError = 51,
    eCalyxTaskID_verifyReady = 99,
    eCalyxTaskID_submit = 100,
    eCalyxTaskID_submit_proc_import_jmp = 102,
    eCalyxTaskID_submit_beginGenUserFmtsMetaData = 103,
    eCalyxTaskID_submit_contGenUserFmtsMetaData = 104,
    eCalyxTaskID_submit_data_step_before_import = 105,
    eCalyxTaskID_submit_proc_export_jmp = 106,
    eCalyxTaskID_submit_checkSASBatchStatus = 107,
    eCalyxTaskID_submit_resetSASBatchStatus = 108,
    eCalyxTaskID_submit_defineErrorCheckMacro = 109,
    eCalyxTaskID_submit_proc_datasets = 110,
    eCalyxTaskID_assignLibname = 200,
    eCalyxTaskID_checkIfDataSetExists = 201,
    eCalyxTaskID_import = 300,
    eCalyxTaskID_import_readListFromBlob = 301,
    eCalyxTaskID_export = 400,
    eCalyxTaskID_export_writeListToBlob = 401,
    eCalyxTaskID_fillListViewCtrl = 500,
    eCalyxTaskID_customWithMsg = 600,
    // Progress window only: this link program waits for another one's operation on the session.
    // Its Cancel ends this program's wait and leaves the task word, which is the other's, alone.
    eCalyxTaskID_waitForOperation = 601
};

// ---- Return codes in the task word ----
constexpr int kTaskRCCancelled = 0;          // written by the progress window's Cancel
constexpr int kTaskRCDone = 999;             // finished, nothing to read
constexpr int kTaskRCDoneWithStatus = 1000;  // finished; detail word and status text follow
constexpr int kTaskRCFailed = 1001;          // the general failure (task 201: the data set does not exist)
constexpr int kTaskRCBatchStatusFailed = 1004; // tasks 107 and 108: their special failure (with detail 0)
constexpr int kTaskRCSubmitSYSCC = 1047;     // a submit left SYSCC above 4; the detail word holds it
constexpr int kTaskRCSubmitSYSERR = 1048;    // a submit left SYSERR above 4; the detail word holds it

// ---- Word access ----
// The regions are shared with other processes: every word goes through a volatile access.
inline int32_t readRegionInt(const unsigned char *p, int offset)
{
    return *reinterpret_cast<const volatile int32_t *>(p + offset);
}
inline void writeRegionInt(unsigned char *p, int offset, int32_t value)
{
    *reinterpret_cast<volatile int32_t *>(p + offset) = value;
}
inline double readRegionDouble(const unsigned char *p, int offset)
{
    return *reinterpret_cast<const volatile double *>(p + offset);
}
inline void writeRegionDouble(unsigned char *p, int offset, double value)
{
    *reinterpret_cast<volatile double *>(p + offset) = value;
}

// ---- Request payloads ----

// The shape of a task's request: how many strings, whether a zero byte follows the last one, and
// whether the five import words sit between the second and the third string.
struct TaskLayout {
    int nStrings;     // 0 to 3
    bool bZeroAfter;  // one zero byte after the last string written
    bool bImportWords; // task 300
};

// The layout of a known request id; false for any other id (a return code, 0, an unknown id).
inline bool taskLayout(int nTaskId, TaskLayout *pLayout)
{
    switch (nTaskId) {
    case eCalyxTaskID_terminate:
        *pLayout = {0, false, false};
        return true;
    case eCalyxTaskID_verifyReady:
    case eCalyxTaskID_submit:
    case eCalyxTaskID_submit_proc_import_jmp:
    case eCalyxTaskID_submit_data_step_before_import:
    case eCalyxTaskID_submit_proc_export_jmp:
    case eCalyxTaskID_submit_checkSASBatchStatus:
    case eCalyxTaskID_submit_resetSASBatchStatus:
    case eCalyxTaskID_submit_defineErrorCheckMacro:
    case eCalyxTaskID_checkIfDataSetExists:
        *pLayout = {1, true, false};
        return true;
    case eCalyxTaskID_submit_beginGenUserFmtsMetaData:
    case eCalyxTaskID_submit_contGenUserFmtsMetaData:
        *pLayout = {3, false, false};
        return true;
    case eCalyxTaskID_submit_proc_datasets:
        *pLayout = {2, false, false};
        return true;
    case eCalyxTaskID_assignLibname:
    case eCalyxTaskID_export:
        *pLayout = {2, true, false};
        return true;
    case eCalyxTaskID_import:
        *pLayout = {3, true, true};
        return true;
    default:
        return false;
    }
}

// One request: the task id, its strings (pointer and length; a string of task 300's third slot may
// be absent, length 0) and, for task 300, the five words (the fifth, L3, is set by the writer).
struct TaskRequest {
    int nTaskId = 0;
    const char *pszString[3] = {nullptr, nullptr, nullptr}; // not owned; readers point into the region
    int nLength[3] = {0, 0, 0};
    int32_t importWords[kTaskImportWords] = {0, 0, 0, 0, 0}; // format flag, char format flag, 1, -1, L3
};

// The bytes a request takes in the region; -1 for an id without a layout or a negative length.
inline long requestSize(const TaskRequest &req)
{
    TaskLayout layout;
    if (!taskLayout(req.nTaskId, &layout))
        return -1;
    long n = 4;
    for (int i = 0; i < layout.nStrings; i++) {
        if (req.nLength[i] < 0)
            return -1;
        if (i == 2 && layout.bImportWords) {
            n += 4L * kTaskImportWords;
            if (req.nLength[2] == 0)
                return n; // no third string: L3 = 0 and nothing follows
            n += req.nLength[2];
            continue;
        }
        n += 4 + req.nLength[i];
    }
    if (layout.bZeroAfter && layout.nStrings > 0)
        n += 1;
    return n;
}

// Writes the request into the region (cbRegion bytes): the task word first, so that a reader that
// sees the id sees the whole payload only after the writer has released the mutex. 1 when it fit;
// 0 (nothing written) when it would not, or the id has no layout.
inline int writeTaskRequest(unsigned char *pRegion, size_t cbRegion, const TaskRequest &req)
{
    long nSize = requestSize(req);
    if (nSize < 0 || (size_t)nSize > cbRegion)
        return 0;
    TaskLayout layout{};
    taskLayout(req.nTaskId, &layout);
    writeRegionInt(pRegion, kTaskWordOffset, req.nTaskId);
    int nAt = 4;
    for (int i = 0; i < layout.nStrings; i++) {
        if (i == 2 && layout.bImportWords) {
            for (int w = 0; w < kTaskImportWords - 1; w++, nAt += 4)
                writeRegionInt(pRegion, nAt, req.importWords[w]);
            writeRegionInt(pRegion, nAt, req.nLength[2]);
            nAt += 4;
            if (req.nLength[2] == 0)
                return 1;
        } else {
            writeRegionInt(pRegion, nAt, req.nLength[i]);
            nAt += 4;
        }
        if (req.nLength[i] > 0)
            memcpy(pRegion + nAt, req.pszString[i], (size_t)req.nLength[i]);
        nAt += req.nLength[i];
    }
    if (layout.bZeroAfter && layout.nStrings > 0)
        pRegion[nAt] = 0;
    return 1;
}

// Reads the request that the task word names. 1 with the strings pointing into the region (not
// terminated: use the lengths); 0 when the word is no request id, or a length word is negative or
// would run past cbRegion bytes.
inline int readTaskRequest(const unsigned char *pRegion, size_t cbRegion, TaskRequest *pReq)
{
    TaskRequest req;
    req.nTaskId = readRegionInt(pRegion, kTaskWordOffset);
    TaskLayout layout;
    if (!taskLayout(req.nTaskId, &layout))
        return 0;
    size_t nAt = 4;
    for (int i = 0; i < layout.nStrings; i++) {
        if (i == 2 && layout.bImportWords) {
            if (nAt + 4u * kTaskImportWords > cbRegion)
                return 0;
            for (int w = 0; w < kTaskImportWords; w++, nAt += 4)
                req.importWords[w] = readRegionInt(pRegion, (int)nAt);
            int32_t n3 = req.importWords[kTaskImportWords - 1];
            if (n3 < 0 || (size_t)n3 > cbRegion - nAt)
                return 0;
            req.nLength[2] = n3;
            req.pszString[2] = reinterpret_cast<const char *>(pRegion + nAt);
            nAt += (size_t)n3;
            continue;
        }
        if (nAt + 4 > cbRegion)
            return 0;
        int32_t n = readRegionInt(pRegion, (int)nAt);
        nAt += 4;
        if (n < 0 || (size_t)n > cbRegion - nAt)
            return 0;
        req.nLength[i] = n;
        req.pszString[i] = reinterpret_cast<const char *>(pRegion + nAt);
        nAt += (size_t)n;
    }
    *pReq = req;
    return 1;
}

// ---- The reply ----

// Writes a reply: the detail word and the status text (cut to what the region holds) first, the
// return code last. A code below 1000 carries no detail or text and writes only the task word.
inline void writeTaskReply(unsigned char *pRegion, size_t cbRegion, int32_t nRC, int32_t nDetail,
                           const char *pszText, size_t cbText)
{
    if (nRC >= kTaskRCDoneWithStatus) {
        size_t cbMax = cbRegion - kTaskStatusTextOffset;
        if (pszText == nullptr)
            cbText = 0;
        if (cbText > cbMax)
            cbText = cbMax;
        writeRegionInt(pRegion, kTaskDetailWordOffset, nDetail);
        writeRegionInt(pRegion, kTaskStatusLengthOffset, (int32_t)cbText);
        if (cbText > 0)
            memcpy(pRegion + kTaskStatusTextOffset, pszText, cbText);
    }
    writeRegionInt(pRegion, kTaskWordOffset, nRC);
}

// Reads the status text of a reply of 1000 or above into pszText (cbText bytes, at least
// kTaskStatusTextKeep + 1): at most kTaskStatusTextKeep bytes, and never past the region, then a
// terminator. 1 when the reply carries a text (N > 0), 0 when it carries none (pszText empty).
inline int readTaskReplyText(const unsigned char *pRegion, size_t cbRegion, char *pszText, size_t cbText)
{
    pszText[0] = '\0';
    int32_t n = readRegionInt(pRegion, kTaskStatusLengthOffset);
    if (n <= 0)
        return 0;
    size_t nTake = (size_t)n;
    if (nTake > (size_t)kTaskStatusTextKeep)
        nTake = kTaskStatusTextKeep;
    if (nTake > cbRegion - kTaskStatusTextOffset)
        nTake = cbRegion - kTaskStatusTextOffset;
    if (nTake >= cbText)
        nTake = cbText - 1;
    memcpy(pszText, pRegion + kTaskStatusTextOffset, nTake);
    pszText[nTake] = '\0';
    return 1;
}

#endif
