// tests/protocol/protocol_test.cpp -- the wire protocol pinned to its numbers: every offset, task id
// and return code as the SAS side and the dialog program know them, and the request payloads laid
// out byte for byte, so that a wrong number in the one header cannot hide behind both sides agreeing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "taskRegion.h"

namespace {

struct Pinned {
    const char *pszName;
    long nValue;
    long nExpected;
};

TEST(Protocol, NumbersAreTheAgreedOnes)
{
    const Pinned rows[] = {
        {"task region size", (long)kTaskRegionSize, 2048},
        {"dialog region size", (long)kDlgRegionSize, 2048},
        {"task word", kTaskWordOffset, 0},
        {"L1", kTaskLength1Offset, 4},
        {"detail word", kTaskDetailWordOffset, 4},
        {"string 1", kTaskString1Offset, 8},
        {"status length", kTaskStatusLengthOffset, 8},
        {"status text", kTaskStatusTextOffset, 12},
        {"status kept", kTaskStatusTextKeep, 255},
        {"progress status", kDlgProgressStatusOffset, 0},
        {"progress command", kDlgProgressCommandOffset, 4},
        {"progress value", kDlgProgressValueOffset, 8},
        {"dialog data", kDlgDataOffset, 16},
        {"terminate", eCalyxTaskID_terminate, 50},
        {"handleInternalError", eCalyxTaskID_handleInternalError, 51},
        {"verifyReady", eCalyxTaskID_verifyReady, 99},
        {"submit", eCalyxTaskID_submit, 100},
        {"import jmp", eCalyxTaskID_submit_proc_import_jmp, 102},
        {"begin formats", eCalyxTaskID_submit_beginGenUserFmtsMetaData, 103},
        {"more formats", eCalyxTaskID_submit_contGenUserFmtsMetaData, 104},
        {"data step before import", eCalyxTaskID_submit_data_step_before_import, 105},
        {"export jmp", eCalyxTaskID_submit_proc_export_jmp, 106},
        {"check", eCalyxTaskID_submit_checkSASBatchStatus, 107},
        {"reset", eCalyxTaskID_submit_resetSASBatchStatus, 108},
        {"define macro", eCalyxTaskID_submit_defineErrorCheckMacro, 109},
        {"proc datasets", eCalyxTaskID_submit_proc_datasets, 110},
        {"assignLibname", eCalyxTaskID_assignLibname, 200},
        {"checkIfDataSetExists", eCalyxTaskID_checkIfDataSetExists, 201},
        {"import", eCalyxTaskID_import, 300},
        {"import read", eCalyxTaskID_import_readListFromBlob, 301},
        {"export", eCalyxTaskID_export, 400},
        {"export write", eCalyxTaskID_export_writeListToBlob, 401},
        {"fillListViewCtrl", eCalyxTaskID_fillListViewCtrl, 500},
        {"cancelled", kTaskRCCancelled, 0},
        {"done", kTaskRCDone, 999},
        {"done with status", kTaskRCDoneWithStatus, 1000},
        {"batch status failure", kTaskRCBatchStatusFailed, 1004},
        {"SYSCC", kTaskRCSubmitSYSCC, 1047},
        {"SYSERR", kTaskRCSubmitSYSERR, 1048},
        {"progress idle", kProgressStatusIdle, -1},
        {"progress posted", kProgressStatusPosted, 100},
        {"progress finished", kProgressCommandFinished, 3},
        {"progress failed", kProgressCommandFailed, 4},
        {"progress shutdown", kProgressCommandShutdown, 5},
    };
    for (const Pinned &r : rows)
        EXPECT_EQ(r.nValue, r.nExpected) << r.pszName;
    EXPECT_STREQ(kTaskMutexName, "tesselMutex53xt19oi31");
    EXPECT_STREQ(kTaskFileMapName, "tesselFileMapObj45ku84rs97");
    EXPECT_STREQ(kSASProcessMutexName, "tslSASprocessMutex041931");
}

int32_t wordAt(const unsigned char *p, int at)
{
    int32_t v;
    memcpy(&v, p + at, 4);
    return v;
}

std::string textAt(const unsigned char *p, int at, int n)
{
    return std::string(reinterpret_cast<const char *>(p) + at, (size_t)n);
}

// Fills a region with 0xAA so that every byte a request writes, and every one it leaves, shows.
struct Region {
    unsigned char b[kTaskRegionSize];
    Region() { memset(b, 0xAA, sizeof b); }
};

TEST(Protocol, RequestsAreLaidOutByteForByte)
{
    // Two strings and the zero byte: string 1 at 8, length word 2 at 8+L1, string 2 at 12+L1.
    Region r;
    TaskRequest req;
    req.nTaskId = eCalyxTaskID_assignLibname;
    req.pszString[0] = "C:\\lib";
    req.nLength[0] = 6;
    req.pszString[1] = "mylib";
    req.nLength[1] = 5;
    ASSERT_EQ(writeTaskRequest(r.b, sizeof r.b, req), 1);
    EXPECT_EQ(wordAt(r.b, 0), 200);
    EXPECT_EQ(wordAt(r.b, 4), 6);
    EXPECT_EQ(textAt(r.b, 8, 6), "C:\\lib");
    EXPECT_EQ(wordAt(r.b, 14), 5);
    EXPECT_EQ(textAt(r.b, 18, 5), "mylib");
    EXPECT_EQ(r.b[23], 0);
    EXPECT_EQ(r.b[24], 0xAA);

    // Three strings without a zero byte: length word 3 at 12+L1+L2, string 3 at 16+L1+L2.
    Region r3;
    req = TaskRequest();
    req.nTaskId = eCalyxTaskID_submit_beginGenUserFmtsMetaData;
    const char *s[3] = {"p.sas", "fmts", "fmts.formats"};
    for (int i = 0; i < 3; i++) {
        req.pszString[i] = s[i];
        req.nLength[i] = (int)strlen(s[i]);
    }
    ASSERT_EQ(writeTaskRequest(r3.b, sizeof r3.b, req), 1);
    EXPECT_EQ(wordAt(r3.b, 12 + 5 + 4), 12);
    EXPECT_EQ(textAt(r3.b, 16 + 5 + 4, 12), "fmts.formats");
    EXPECT_EQ(r3.b[16 + 5 + 4 + 12], 0xAA);

    // Task 300: the five words at 12+L1+L2 .. 28+L1+L2, string 3 at 32+L1+L2, then a zero byte.
    Region r300;
    req = TaskRequest();
    req.nTaskId = eCalyxTaskID_import;
    const char *t[3] = {"work.a", "C:\\blob", "C:\\fw"};
    for (int i = 0; i < 3; i++) {
        req.pszString[i] = t[i];
        req.nLength[i] = (int)strlen(t[i]);
    }
    req.importWords[0] = 1;
    req.importWords[1] = 0;
    req.importWords[2] = 1;
    req.importWords[3] = -1;
    ASSERT_EQ(writeTaskRequest(r300.b, sizeof r300.b, req), 1);
    const int l1 = 6, l2 = 7;
    EXPECT_EQ(wordAt(r300.b, 12 + l1 + l2), 1);
    EXPECT_EQ(wordAt(r300.b, 16 + l1 + l2), 0);
    EXPECT_EQ(wordAt(r300.b, 20 + l1 + l2), 1);
    EXPECT_EQ(wordAt(r300.b, 24 + l1 + l2), -1);
    EXPECT_EQ(wordAt(r300.b, 28 + l1 + l2), 5);
    EXPECT_EQ(textAt(r300.b, 32 + l1 + l2, 5), "C:\\fw");
    EXPECT_EQ(r300.b[37 + l1 + l2], 0);

    // Without FormatWidth rules L3 is 0 and nothing follows it.
    Region r0;
    req.nLength[2] = 0;
    ASSERT_EQ(writeTaskRequest(r0.b, sizeof r0.b, req), 1);
    EXPECT_EQ(wordAt(r0.b, 28 + l1 + l2), 0);
    EXPECT_EQ(r0.b[32 + l1 + l2], 0xAA);

    // The reader takes back what the writer wrote.
    TaskRequest back;
    ASSERT_EQ(readTaskRequest(r300.b, sizeof r300.b, &back), 1);
    EXPECT_EQ(std::string(back.pszString[2], back.nLength[2]), "C:\\fw");
    EXPECT_EQ(back.importWords[3], -1);
}

TEST(Protocol, ReadersStayInsideTheRegion)
{
    Region r;
    memset(r.b, 0, sizeof r.b);
    TaskRequest req;
    // A length word that runs past the region, a negative one, and a word that is no request.
    const int32_t cases[][2] = {{100, 2041}, {100, -1}, {999, 4}};
    for (const auto &c : cases) {
        memcpy(r.b, &c[0], 4);
        memcpy(r.b + 4, &c[1], 4);
        EXPECT_EQ(readTaskRequest(r.b, sizeof r.b, &req), 0) << c[0] << " " << c[1];
    }
    int32_t fits[2] = {100, 2040};
    memcpy(r.b, fits, 8);
    EXPECT_EQ(readTaskRequest(r.b, sizeof r.b, &req), 1);

    // A status text of 300 bytes keeps 255; one longer than the region is never read past it.
    char szText[kTaskStatusTextKeep + 1];
    std::string big(300, 'x');
    writeTaskReply(r.b, sizeof r.b, 1001, 7, big.data(), big.size());
    EXPECT_EQ(readTaskReplyText(r.b, sizeof r.b, szText, sizeof szText), 1);
    EXPECT_EQ(strlen(szText), 255u);
    int32_t huge = 1 << 30;
    memcpy(r.b + kTaskStatusLengthOffset, &huge, 4);
    EXPECT_EQ(readTaskReplyText(r.b, sizeof r.b, szText, sizeof szText), 1);
    EXPECT_EQ(strlen(szText), 255u);
}

} // namespace
