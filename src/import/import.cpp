// import/import.cpp -- tslImport: decides which data set is meant, has the SAS side prepare it, and
// reads it back through the data exchange file.
//
// The ways of naming the data set, in their order of priority: Libname (the library is listed and
// the user picks a member), LibDotMember, Path (a .sas7bdat file, read through the temporary libref
// "tessel" as the member of its base name, a name literal when that is no SAS name; or a .jmp
// table, converted to a work data set by PROC IMPORT), and, with none of them, the File Open dialog.
// Then, with FormatLibs, the user-defined formats' metadata is generated one format library at a
// time (tasks 103, 104, ...), and runTaskForImport has the SAS side write the data set and reads it.
//
// Every path writes exactly one answer. After a step that answers the call completely (the task
// failure answer, runTaskForProcDatasets, runTaskForImport) nothing more is written; after one that only
// opens the answer with its message (the option parser, the format-width file, a program file, a
// dialog that could not be started) the result List[] completes it.
//
// A read password lives in m_szReadPwd, in the clause appended to m_szLibDotMember and in the
// dialog region's password slot only as long as the import runs; all three are scrubbed when it
// ends, whichever way it ends.
#include "import/import.h"

#include <cstdio>
#include <cstring>

#include "dialogs/dialogData.h"
#include "dialogs/dialogs.h"
#include "exchange/reader.h"
#include "library/libFunctions.h"
#include "library/names.h"
#include "core/LinkContext.h"
#include "messages/messages.h"
#include "options/options.h"
#include "session/session.h"
#include "files/files.h"
#include "wstp.h"

#define kTempLibref "tessel"

constexpr int kJMPProgramSize = 2500;      // the PROC IMPORT program: at most 2499 characters
constexpr int kWorkNameMax = 32;           // a work data set name: at most 32 characters
constexpr int kFmtSearchSize = 2048;       // the fmtsearch statement: at most 2047 characters
constexpr int kFormatProgramSize = 2512;   // a format metadata program: at most 2511 characters
constexpr int kLibrefMax = 8;

static const char kFormatProgramFormat[] =
    "proc format library=%s CNTLOUT=fmtxcntloutz;run; proc means data=fmtxcntloutz max;var default;by fmtname;"
    "output out=userfmtsmetadata max=max;run; %s";

// ---- Answers ----


// The result List[] completes the answer (alone, or after an opened message); the packet ends.
static void answerEmptyList(void)
{
    abandonIncoming();
    if (stdlink != nullptr) {
        WSClearError(stdlink);
        WSPutFunction(stdlink, "List", 0);
    }
    endAnswer();
}


// One of the import's tasks before the read (PROC IMPORT, the temporary libref, a format library's
// metadata), run from the temporary program file. 1 on a reply of 999 or 1000; otherwise 0 after
// answerTaskFailure (result List[] with bEmptyList), *pbAnswered saying whether it wrote the whole
// answer.
static unsigned sendImportTask(int fid, int nTaskId, const char *pszFormatLib, const char *pszFormatLibDotMember,
                               const char *pszCaughtAlert, int bEmptyList, int *pbAnswered)
{
    TaskArgs args = {nTaskId, tsl.m_szTempProgramPath, pszFormatLib, pszFormatLibDotMember};
    TaskReply reply;
    *pbAnswered = 0;
    if (sendTaskGuarded(fid, &args, &reply, pszCaughtAlert) && reply.nRC <= kTaskRCDoneWithStatus)
        return 1;
    *pbAnswered = answerTaskFailure(fid, nTaskId, &reply, bEmptyList);
    return 0;
}


// ---- JMP data tables ----

// Result of runProcImport beside its 0: what has been written to the kernel.
enum eJMPFailure {
    eJMPFailure_notSaved = 1, // the program was not saved (a message of the save may be open)
    eJMPFailure_answered = 2  // the whole answer has been written
};

static unsigned runProcImport(int *pnFailure)
{
    *pnFailure = eJMPFailure_answered;
    // The table's name in WORK: blanks become "_" and, so that the name is one SAS name whatever
    // the file is called, so does every other character a SAS name cannot hold; a leading digit
    // gets an "_" before it. Cut to 32 characters.
    char szName[kWorkNameMax + 1];
    size_t n = 0;
    if (tsl.m_szFileBaseName[0] >= '0' && tsl.m_szFileBaseName[0] <= '9')
        szName[n++] = '_';
    for (const char *p = tsl.m_szFileBaseName; *p != '\0' && n < (size_t)kWorkNameMax; p++) {
        char c = *p;
        int bNameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        szName[n++] = bNameChar ? c : '_';
    }
    szName[n] = '\0';
    // Departs from the documented program, which sets the folder into the macro variable jmpdir and
    // names the file as "&jmpdir.<file name>": a folder or file name with a quote, a semicolon, an &
    // or a % would end or change that program. The whole path goes instead as one single-quoted SAS
    // literal, its own single quotes doubled, which SAS takes as written.
    char szFile[kPathBufferSize];
    char szLiteral[kJMPProgramSize];
    int nPath = snprintf(szFile, sizeof szFile, "%s%s", tsl.m_szLibPath, tsl.m_szFileName);
    if (n == 0 || nPath < 0 || nPath >= (int)sizeof szFile || !quoteSASLiteral(szFile, szLiteral, sizeof szLiteral)) {
        answerMessage(eFunctionID_import, eMessageCode_unableToParsePath, nullptr, nullptr, nullptr);
        return 0;
    }
    char szProgram[kJMPProgramSize];
    int nProgram = snprintf(szProgram, sizeof szProgram, "PROC IMPORT OUT=WORK.%s FILE=%s DBMS=JMP REPLACE; RUN;",
                            szName, szLiteral);
    if (nProgram < 0 || nProgram >= (int)sizeof szProgram) {
        answerMessage(eFunctionID_import, eMessageCode_unableToParsePath, nullptr, nullptr, nullptr);
        return 0;
    }
    alertDebug(szProgram);
    if (!saveSASProgramToTempFile(eFunctionID_submit, szProgram)) {
        alertDebug("runProcImportForJMPDT: saveSASProgramToTempFile failed");
        *pnFailure = eJMPFailure_notSaved;
        return 0;
    }
    int bAnswered = 0;
    if (!sendImportTask(eFunctionID_submit, eCalyxTaskID_submit_proc_import_jmp, nullptr, nullptr,
                        "runProcImportForJMPDT: caught error from sendTaskToCalyx", 1, &bAnswered)) {
        alertDebug("runProcImportForJMPDT: sendTaskToCalyx(proc import for JMP) failed");
        if (!bAnswered)
            answerInternal("unable to run PROC IMPORT for JMP data table", nullptr);
        return 0;
    }
    snprintf(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, "work.%s", szName);
    return 1;
}

unsigned runProcImportForJMPDT(void)
{
    int nFailure = 0;
    return runProcImport(&nFailure);
}

// ---- The data set named by a file ----

// Step 9 begins: without Path the File Open dialog names the file. 1 when there is a file to
// import; 0 when the call has been answered (the dialog cancelled or not started).
static unsigned chooseFile(void)
{
    if (tsl.m_bPathGiven)
        return 1;
    unsigned bChosen = showFileOpenForImportDlg();
    scrubDialogPasswordSlot();
    if (!bChosen) {
        answerEmptyList(); // completes a message of a dialog that could not be started
        return 0;
    }
    return 1;
}

// The rest of step 9, for the file chooseFile named. 1 when the SAS data set is ready to be read
// in the Path form; 0 when the call has been answered (for a JMP table also by its read).
static unsigned prepareFile(void)
{
    if (!fileExists(tsl.m_szPath)) {
        answerMessage(eFunctionID_import, eMessageCode_fileDNE, nullptr, nullptr, nullptr);
        return 0;
    }
    unsigned nKind = ePathKind_notSplit;
    if (!getPathComponents(tsl.m_szPath, ePathMode_import, &nKind)) {
        if (nKind == ePathKind_hasExt)
            answerMessage(eFunctionID_default, eMessageCode_unrecognizedFileExt, tsl.m_szFileExt, nullptr, nullptr);
        else if (nKind == ePathKind_noExt)
            answerMessage(eFunctionID_default, eMessageCode_unableToDetermineFileType, nullptr, nullptr, nullptr);
        else
            answerInternal("unable to obtain components from path", nullptr);
        return 0;
    }
    if (strcmp(tsl.m_szFileExt, ".JMP") == 0) {
        int nFailure = 0;
        if (!runProcImport(&nFailure)) {
            if (nFailure == eJMPFailure_notSaved) // the result of the message the save opened, if any
                answerInternal("unable to run PROC IMPORT for JMP data table", nullptr);
            return 0;
        }
        if (tsl.m_bApplyFormatToTypeGiven || tsl.m_bFormatLibsGiven || tsl.m_bProtectedGiven
            || tsl.m_bEncryptedGiven) {
            abandonIncoming();
            putMessage(eFunctionID_import, eMessageCode_optionIgnoredForImportingJMPDT, nullptr, nullptr, nullptr);
            if (stdlink != nullptr)
                WSFlush(stdlink);
        }
        runTaskForImport(eFunctionID_import, 1, 1);
        return 0;
    }

    // A SAS data set: its folder becomes the library "tessel", its base name the member.
    snprintf(tsl.m_szFileName, sizeof tsl.m_szFileName, "%s%s", tsl.m_szFileBaseName,
             tsl.m_szFileExt[0] != '\0' ? tsl.m_szFileExt : ".sas7bdat");
    snprintf(tsl.m_szLibname, sizeof tsl.m_szLibname, "%s", kTempLibref);
    // SAS opens tessel.<member>: the base name, or its name literal when it is no SAS name; a base
    // name that no member name can hold cannot be opened.
    char szMember[kLibDotMemberSize];
    if (!memberNameForPath(tsl.m_szFileBaseName, szMember, sizeof szMember)) {
        answerMessage(eFunctionID_import, eMessageCode_unableToParsePath, nullptr, nullptr, nullptr);
        return 0;
    }
    snprintf(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, "%s.%s", kTempLibref, szMember);
    if (!addReadPasswordClause()) {
        answerInternal("unable to obtain path components for SAS data set", nullptr);
        return 0;
    }
    if (!isReservedLibname(tsl.m_szLibname)) {
        int bAnswered = 0;
        if (!sendImportTask(eFunctionID_import, eCalyxTaskID_assignLibname, nullptr, nullptr, "TSLImport: caught error",
                            0, &bAnswered)) {
            alertDebug("TSLImport: sendTaskToCalyx(assignLibname) failed");
            if (!bAnswered)
                answerInternal("unable to assign temporary libname", nullptr);
            return 0;
        }
    }
    return 1;
}

// ---- Reading, with the user-defined formats' metadata first ----

// Step 11: one metadata program per format library, then the read.
static void readWithFormatLibs(unsigned bPathForm)
{
    int nLibs = tsl.m_nFormatLibs;
    size_t nFixed = strlen(kFormatProgramFormat) - 4; // without its two %s
    // Every entry goes into a program as written: each must be libref.catalog in SAS names.
    for (int i = 0; i < nLibs; i++) {
        const FormatLibEntry &e = tsl.m_formatLibList[i];
        if (!isSASName(e.szLib, kLibrefMax) || !isSASLibDotMember(e.szLibDotMember)
            || strchr(e.szLibDotMember, '(') != nullptr) {
            char szExcerpt[kMessageExcerptSize];
            abandonIncoming();
            putMessage(eFunctionID_default, eMessageCode_stringElementOfListIsIllFormed,
                       messageExcerpt(e.szLibDotMember, 0, szExcerpt), "FORMATLIBS", nullptr);
            answerEmptyList();
            return;
        }
    }

    int bProgress = 0;
    if (nLibs > 1) {
        showProgressWin(eCalyxTaskID_submit_beginGenUserFmtsMetaData);
        if (tsl.m_dwShowProgressProcessID == 0) {
            alertDebug("TSLImport: m_dwShowProgressProcessID==NULL");
        } else if (!progressWinIsUp()) {
            alertDebug("TSLImport: myFindWindow failed");
        } else {
            bProgress = 1;
        }
    }

    // The search statement goes into the last program, which must hold it whole: an entry that
    // would make either too long is left out.
    char szSearch[kFmtSearchSize];
    size_t nLast = strlen(tsl.m_formatLibList[nLibs - 1].szLibDotMember);
    size_t nLimit = sizeof szSearch;
    if (nFixed + nLast + nLimit > (size_t)kFormatProgramSize)
        nLimit = (size_t)kFormatProgramSize - nFixed - nLast;
    size_t nUsed = (size_t)snprintf(szSearch, nLimit, "%s", "options  fmtsearch=(");
    for (int i = 0; i < nLibs; i++) {
        const char *p = tsl.m_formatLibList[i].szLibDotMember;
        size_t n = strlen(p);
        if (nUsed + n + 1 + 2 < nLimit) { // the entry, its blank, and room for ");"
            memcpy(szSearch + nUsed, p, n);
            szSearch[nUsed + n] = ' ';
            nUsed += n + 1;
        }
    }
    snprintf(szSearch + nUsed, nLimit - nUsed, "%s", ");");

    for (int i = 0; i < nLibs; i++) {
        if (bProgress && i > 0 && findProcessWindow(tsl.m_dwShowProgressProcessID) == nullptr) {
            releaseProgressWin(); // the user closed the window
            alertWarning("Import cancelled.");
            answerMessage(eFunctionID_default, eMessageCode_userCancelledProcess, "Import", nullptr, nullptr);
            return;
        }
        const FormatLibEntry &e = tsl.m_formatLibList[i];
        char szProgram[kFormatProgramSize];
        snprintf(szProgram, sizeof szProgram, kFormatProgramFormat, e.szLibDotMember, i == nLibs - 1 ? szSearch : " ");
        tsl.m_iFormatLib = i;
        if (!saveSASProgramToTempFile(eFunctionID_import, szProgram)) {
            setProgressCommand(bProgress, kProgressCommandFailed);
            alertError("TSLImport: saveSASProgramToTempFile for GenUserFmtsMetaDataProgram failed");
            answerEmptyList();
            return;
        }
        int nTask = i == 0 ? eCalyxTaskID_submit_beginGenUserFmtsMetaData : eCalyxTaskID_submit_contGenUserFmtsMetaData;
        int bAnswered = 0;
        unsigned bOk = sendImportTask(eFunctionID_import, nTask, e.szLib, e.szLibDotMember,
                                      "TSLImport: sendTaskToCalyx(generate user formats metadata): caught error", 1,
                                      &bAnswered);
        if (!bOk) {
            setProgressCommand(bProgress, kProgressCommandFailed);
            if (!bAnswered)
                answerInternal("unable to generate user formats metadata", nullptr);
            return;
        }
    }
    setProgressCommand(bProgress, kProgressCommandFinished);
    runTaskForImport(eFunctionID_import, 1, bPathForm);
}

static void readDataSet(unsigned bPathForm)
{
    if (!tsl.m_bFormatLibsGiven || tsl.m_nFormatLibs < 1 || tsl.m_formatLibList == nullptr) {
        runTaskForImport(eFunctionID_import, 1, bPathForm);
        return;
    }
    readWithFormatLibs(bPathForm);
}

// ---- Library browsing ----

static void browseLibrary(void)
{
    if (tsl.m_bLibDotMemberGiven || tsl.m_bPathGiven) {
        dropLibDotMemberAndPathOptions();
        alertDebug("Libname option takes priority over LibDotMember and Path options");
    }
    abandonIncoming();
    // The listing (WORK.MEMLIST, shared by the whole session) and its copy into this program's
    // exchange file are one operation; the lock is let go while the user chooses, and the read of
    // the chosen member is one more.
    if (!beginOperation("tslImport", nullptr))
        return;
    unsigned bListed = runTaskForProcDatasets(eFunctionID_import);
    if (bListed) {
        snprintf(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, "%s", "work.memlist");
        bListed = runTaskForImport(eFunctionID_import, 0, 0);
    }
    endOperation();
    if (!bListed)
        return;
    unsigned bChosen = showChooseLibMemberForImportDlg();
    scrubDialogPasswordSlot();
    if (!bChosen) {
        answerEmptyList();
        return;
    }
    // The member comes from the listing; it is still checked, since it is written after the libref.
    if (!isSASName(tsl.m_szPath, 32)) {
        answerInternal("unable to form LibDotMember from the chosen member", nullptr);
        return;
    }
    snprintf(tsl.m_szLibDotMember, sizeof tsl.m_szLibDotMember, "%s.%s", tsl.m_szLibname, tsl.m_szPath);
    markLibDotMemberName();
    if (tsl.m_szReadPwd[0] != '\0' && !addReadPasswordClause()) {
        answerInternal("unable to add pwd clause to LibDotMember", nullptr);
        return;
    }
    if (!beginOperation("tslImport", nullptr))
        return;
    runTaskForImport(eFunctionID_import, 1, 0);
    endOperation();
}

// ---- tslImport ----

static void importDataSet(void)
{
    if (stdlink != nullptr)
        WSClearError(stdlink);
    if (!tsl.m_bSASIsRunning) {
        answerSASNotRunning(nullptr);
        return;
    }
    clearDataSetClause(); // no password or clause of an earlier call reaches this one
    if (!parseImportOptions()) {
        answerEmptyList();
        return;
    }
    if (tsl.m_bFormatWidthGiven && !writeFormatWidthFile()) {
        answerEmptyList();
        return;
    }
    if (tsl.m_bLibnameGiven) {
        browseLibrary();
        return;
    }
    if (tsl.m_bLibDotMemberGiven && tsl.m_bPathGiven) {
        dropPathOption();
        alertDebug("LibDotMember takes priority over Path option");
    }
    if ((tsl.m_bLibDotMemberGiven || tsl.m_bPathGiven) && (tsl.m_bProtected || tsl.m_bEncrypted)) {
        unsigned bAccepted = showGetImportPwdDlg();
        scrubDialogPasswordSlot();
        if (!bAccepted) {
            answerEmptyList();
            return;
        }
    }
    unsigned bPathForm = 0;
    if (tsl.m_bLibDotMemberGiven) {
        // The name goes to the SAS side, which opens it: it must be a lib.member of SAS names.
        if (!isSASLibDotMember(tsl.m_szLibDotMember)) {
            char szExcerpt[kMessageExcerptSize];
            abandonIncoming();
            putMessage(eFunctionID_default, eMessageCode_optionValueIsNotRecognized,
                       messageExcerpt(tsl.m_szLibDotMember, 0, szExcerpt), "LIBDOTMEMBER", nullptr);
            answerEmptyList();
            return;
        }
        if (!addReadPasswordClause()) {
            answerInternal("unable to add pwd clause to LibDotMember", nullptr);
            return;
        }
    } else {
        if (!chooseFile())
            return;
        bPathForm = 1;
    }
    // Every task from here on to the read belongs to one operation: the temporary libref "tessel"
    // and the converted JMP table in WORK are the whole SAS session's, and another link program's
    // import must not move them between this import's tasks.
    if (!beginOperation("tslImport", nullptr))
        return;
    if (!bPathForm || prepareFile()) {
        abandonIncoming();
        readDataSet(bPathForm);
    }
    endOperation();
}

void extImportSASDataSet(void)
{
    importDataSet();
    scrubDataSetSecrets(); // the read password, its clause, and the dialog region's slot
    scrubDialogPasswordSlot();
}
