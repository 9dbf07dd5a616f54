// gui/scripted.cpp -- scripted mode: answers from a file instead of a person, and a log of what
// was asked.
//
// TESSEL_GUI_ANSWERS names the answers file (format in README.md). Every dialog takes the next
// unconsumed answer; the count of consumed answers lives in "<answers file>.pos", so that a whole
// session of dialog processes takes them in order. A progress window takes the next answer only
// when it is one for mode 100, and otherwise stays until the link program closes it. Reading and
// advancing the count, and appending to the log (TESSEL_GUI_LOG), happen under one named mutex.
// The log never holds a password: only its length. A dialog's line is in the log before its
// result word changes (a Cancel's before the Cancel's words), so that whoever waits for the
// answer finds the line when it has the answer.
#include "gui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogs/dialogData.h"

constexpr int kScriptLineSize = 8192;
constexpr DWORD kScriptLockWaitMs = 30000;
#define kScriptMutexName "tesselGUIScriptMutex"

// ---- The shared count and the log, under the named mutex ----

static HANDLE lockScript(void)
{
    HANDLE hMutex = CreateMutexA(nullptr, FALSE, kScriptMutexName);
    if (hMutex == nullptr)
        return nullptr;
    DWORD dw = WaitForSingleObject(hMutex, kScriptLockWaitMs);
    if (dw != WAIT_OBJECT_0 && dw != WAIT_ABANDONED) {
        CloseHandle(hMutex);
        return nullptr;
    }
    return hMutex;
}

static void unlockScript(HANDLE hMutex)
{
    if (hMutex != nullptr) {
        ReleaseMutex(hMutex);
        CloseHandle(hMutex);
    }
}

static int isAnswerLine(const char *psz)
{
    while (*psz == ' ' || *psz == '\t')
        psz++;
    return *psz != '\0' && *psz != '#';
}

static void chomp(char *psz)
{
    size_t n = strlen(psz);
    while (n > 0 && (psz[n - 1] == '\n' || psz[n - 1] == '\r'))
        psz[--n] = '\0';
}

// Takes the next unconsumed answer into pszLine; with bProgressOnly only one for mode 100.
// 1 when one was taken.
static int takeAnswer(int bProgressOnly, char *pszLine, size_t cbLine)
{
    char szPos[MAX_PATH + 8];
    snprintf(szPos, sizeof szPos, "%s.pos", g_gui.szAnswersPath);
    HANDLE hLock = lockScript();
    long nPos = 0;
    FILE *f = fopen(szPos, "r");
    if (f != nullptr) {
        if (fscanf(f, "%ld", &nPos) != 1)
            nPos = 0;
        fclose(f);
    }
    int bTaken = 0;
    f = fopen(g_gui.szAnswersPath, "r");
    if (f != nullptr) {
        static char szBuf[kScriptLineSize];
        long nIndex = 0;
        while (fgets(szBuf, sizeof szBuf, f) != nullptr) {
            chomp(szBuf);
            if (!isAnswerLine(szBuf))
                continue;
            if (nIndex++ < nPos)
                continue;
            const char *p = szBuf + strspn(szBuf, " \t");
            if (bProgressOnly && !(strncmp(p, "100", 3) == 0 && (p[3] == '\0' || p[3] == ' ' || p[3] == '\t')))
                break;
            snprintf(pszLine, cbLine, "%s", p);
            bTaken = 1;
            break;
        }
        fclose(f);
    }
    if (bTaken) {
        f = fopen(szPos, "w");
        if (f != nullptr) {
            fprintf(f, "%ld\n", nPos + 1);
            fclose(f);
        }
    }
    unlockScript(hLock);
    return bTaken;
}

static void appendLog(const std::string &line)
{
    if (g_gui.szLogPath[0] == '\0')
        return;
    HANDLE hLock = lockScript();
    FILE *f = fopen(g_gui.szLogPath, "ab");
    if (f != nullptr) {
        fputs(line.c_str(), f);
        fputc('\n', f);
        fclose(f);
    }
    unlockScript(hLock);
}

// ---- Answer lines: MODE key=value ..., "cancel" or "exit"; values bare or "quoted" ----

struct Token {
    std::string key;
    std::string value;
    int bHasValue;
};

// The next token from *pp; 0 at the end of the line.
static int nextToken(const char **pp, Token *t)
{
    const char *p = *pp;
    p += strspn(p, " \t");
    if (*p == '\0')
        return 0;
    t->key.clear();
    t->value.clear();
    t->bHasValue = 0;
    while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '=')
        t->key += *p++;
    if (*p == '=') {
        p++;
        t->bHasValue = 1;
        if (*p == '"') {
            p++;
            while (*p != '\0' && *p != '"') {
                if (*p == '\\' && p[1] != '\0') {
                    p++;
                    switch (*p) {
                    case 'n': t->value += '\n'; break;
                    case 'r': t->value += '\r'; break;
                    case 't': t->value += '\t'; break;
                    default: t->value += *p; break;
                    }
                    p++;
                } else {
                    t->value += *p++;
                }
            }
            if (*p == '"')
                p++;
        } else {
            while (*p != '\0' && *p != ' ' && *p != '\t')
                t->value += *p++;
        }
    }
    *pp = p;
    return 1;
}

static std::string quote(const char *psz)
{
    std::string s = "\"";
    for (; *psz != '\0'; psz++) {
        switch (*psz) {
        case '"': s += "\\\""; break;
        case '\\': s += "\\\\"; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        default: s += *psz; break;
        }
    }
    return s + "\"";
}

static int isInteger(const std::string &s)
{
    if (s.empty())
        return 0;
    char *pEnd = nullptr;
    strtol(s.c_str(), &pEnd, 10);
    return *pEnd == '\0';
}

// What the dialog was asked: the mode and its inputs.
static std::string describeInputs(void)
{
    std::string s = std::to_string(g_gui.nMode);
    switch (g_gui.nMode) {
    case eDlgMode_progress:
        s += " task=" + std::to_string(g_gui.nTaskId);
        break;
    case eDlgMode_chooseMember:
        s += " libref=" + quote(g_gui.szInLibref);
        if (g_gui.szMembersError[0] != '\0') {
            s += " members-error=" + quote(g_gui.szMembersError);
        } else {
            s += " members={";
            for (int i = 0; i < g_gui.nMembers; i++)
                s += (i > 0 ? ", " : "") + quote(g_gui.members[i]);
            s += "}";
        }
        break;
    case eDlgMode_saveAs:
        s += " label=" + quote(g_gui.szInLabel) + " encrypted=" + std::to_string(g_gui.bInEncrypted);
        break;
    case eDlgMode_query:
        s += " title=" + quote(g_gui.szTitle) + " question=" + quote(g_gui.szQuestion);
        break;
    case eDlgMode_alert:
        s += " type=" + std::to_string(g_gui.nAlertType) + " text=" + quote(g_gui.szAlertText);
        break;
    case eDlgMode_defineLib:
        s += " libref=" + quote(g_gui.szInLibref);
        break;
    default:
        break;
    }
    return s;
}

static std::string describePassword(const char *pszName, const char *pszPwd)
{
    return std::string(" ") + pszName + ".len=" + std::to_string(strlen(pszPwd));
}

// What the dialog answered; passwords by their length only.
static std::string describeAnswer(const DialogAnswer *a)
{
    if (!a->bAccepted)
        return "cancel";
    std::string s;
    switch (g_gui.nMode) {
    case eDlgMode_openForImport:
    case eDlgMode_chooseMember:
        s = (g_gui.nMode == eDlgMode_chooseMember ? "member=" : "path=") + quote(a->szPath) +
            describePassword("read", a->szReadPwd);
        break;
    case eDlgMode_openSASexe:
    case eDlgMode_openSASProgram:
        s = "path=" + quote(a->szPath);
        break;
    case eDlgMode_saveAs:
        s = "path=" + quote(a->szPath) + " label=" + quote(a->szLabel) + describePassword("read", a->szReadPwd) +
            describePassword("write", a->szWritePwd) + describePassword("alter", a->szAlterPwd) +
            " encrypted=" + std::to_string(a->bEncrypted) + " jmp=" + std::to_string(a->bJMP);
        break;
    case eDlgMode_query:
        s = a->nQueryResult == kDlgQueryYes ? "yes" : "no";
        break;
    case eDlgMode_importPwd:
        s = describePassword("read", a->szReadPwd).substr(1);
        break;
    case eDlgMode_exportPwd:
        s = describePassword("read", a->szReadPwd).substr(1) + describePassword("write", a->szWritePwd) +
            describePassword("alter", a->szAlterPwd);
        break;
    case eDlgMode_encryptPwd:
        s = describePassword("read", a->szReadPwd).substr(1) + " encrypted=" + std::to_string(a->bEncrypted);
        break;
    case eDlgMode_alert:
        s = "ok";
        break;
    case eDlgMode_defineLib:
        s = "libref=" + quote(a->szLibref) + " path=" + quote(a->szPath);
        break;
    default:
        break;
    }
    static const char *const names[] = {"result", "len.read", "len.write", "len.alter", "len.label", "len.libref"};
    for (int i = 0; i < 6; i++)
        if (a->bOverride[i])
            s += std::string(" ") + names[i] + "=" + std::to_string(a->nOverride[i]);
    return s;
}

static int copyValue(char *pszDst, size_t cbDst, const std::string &value)
{
    return snprintf(pszDst, cbDst, "%s", value.c_str()) >= 0;
}

// Fills the answer from the key=value tokens after the mode, and *pdDelay from delay= (seconds
// to wait before answering; 0 when not given); on a key it does not know, or a member that is not
// listed, the answer becomes a cancel and pszWhy says why.
static void applyAnswer(const char *p, DialogAnswer *a, double *pdDelay, char *pszWhy, size_t cbWhy)
{
    a->bAccepted = 1;
    a->nQueryResult = kDlgQueryYes;
    if (g_gui.nMode == eDlgMode_openSASexe || g_gui.nMode == eDlgMode_openSASProgram ||
        g_gui.nMode == eDlgMode_openForImport || g_gui.nMode == eDlgMode_chooseMember ||
        g_gui.nMode == eDlgMode_saveAs || g_gui.nMode == eDlgMode_defineLib)
        a->bAccepted = 0; // these need a path, member or folder; set below
    Token t;
    while (nextToken(&p, &t)) {
        const std::string &k = t.key;
        int nValue = atoi(t.value.c_str());
        if (k == "path" || k == "folder" || k == "member") {
            copyValue(a->szPath, sizeof a->szPath, t.value);
            a->bAccepted = 1;
        } else if (k == "pick" && isInteger(t.value)) {
            if (nValue < 1 || nValue > g_gui.nMembers) {
                snprintf(pszWhy, cbWhy, "no member %d in the listing", nValue);
                a->bAccepted = 0;
                return;
            }
            copyValue(a->szPath, sizeof a->szPath, g_gui.members[nValue - 1]);
            a->bAccepted = 1;
        } else if (k == "read") {
            copyValue(a->szReadPwd, sizeof a->szReadPwd, t.value);
        } else if (k == "write") {
            copyValue(a->szWritePwd, sizeof a->szWritePwd, t.value);
        } else if (k == "alter") {
            copyValue(a->szAlterPwd, sizeof a->szAlterPwd, t.value);
        } else if (k == "label") {
            copyValue(a->szLabel, sizeof a->szLabel, t.value);
        } else if (k == "libref") {
            copyValue(a->szLibref, sizeof a->szLibref, t.value);
        } else if (k == "encrypted" && isInteger(t.value)) {
            a->bEncrypted = nValue;
        } else if (k == "jmp" && isInteger(t.value)) {
            a->bJMP = nValue;
        } else if (k == "delay" && !t.value.empty()) {
            *pdDelay = atof(t.value.c_str());
        } else if (k == "answer" && (t.value == "yes" || t.value == "no")) {
            a->nQueryResult = t.value == "yes" ? kDlgQueryYes : kDlgQueryNo;
        } else if (k == "result" && isInteger(t.value)) {
            a->bOverride[eAnswerLength_result] = 1;
            a->nOverride[eAnswerLength_result] = nValue;
            if (g_gui.nMode == eDlgMode_query)
                a->nQueryResult = nValue;
            if (nValue == 0 || g_gui.nMode == eDlgMode_query || g_gui.nMode == eDlgMode_alert)
                a->bAccepted = nValue != 0;
            else
                a->bAccepted = 1;
        } else if (k.compare(0, 4, "len.") == 0 && isInteger(t.value)) {
            static const char *const names[] = {"", "len.read", "len.write", "len.alter", "len.label", "len.libref"};
            int i = 1;
            while (i < 6 && k != names[i])
                i++;
            if (i == 6) {
                snprintf(pszWhy, cbWhy, "unknown key %s", k.c_str());
                a->bAccepted = 0;
                return;
            }
            a->bOverride[i] = 1;
            a->nOverride[i] = nValue;
        } else {
            snprintf(pszWhy, cbWhy, "unknown key %s", k.c_str());
            a->bAccepted = 0;
            return;
        }
    }
    if (g_gui.nMode == eDlgMode_chooseMember && a->bAccepted) {
        int bListed = 0;
        for (int i = 0; i < g_gui.nMembers && !bListed; i++)
            bListed = _stricmp(g_gui.members[i], a->szPath) == 0;
        if (!bListed) {
            snprintf(pszWhy, cbWhy, "member %s is not listed", a->szPath);
            a->bAccepted = 0;
        }
    }
    if (!a->bAccepted && pszWhy[0] == '\0' && !a->bOverride[eAnswerLength_result])
        snprintf(pszWhy, cbWhy, "no path given");
}

int runScriptedDialog(void)
{
    static char szLine[kScriptLineSize];
    static DialogAnswer answer;
    memset(&answer, 0, sizeof answer);
    std::string log = describeInputs() + " => ";
    char szWhy[256] = "";

    if (!takeAnswer(0, szLine, sizeof szLine)) {
        appendLog(log + "cancel (no answer left)");
        writeDialogAnswer(&answer);
        return 0;
    }
    const char *p = szLine;
    Token first;
    nextToken(&p, &first);
    if (first.key == "exit") {
        appendLog(log + "exit");
        return 3; // the result word stays as it was
    }
    if (first.key == "cancel") {
        appendLog(log + "cancel");
        writeDialogAnswer(&answer);
        return 0;
    }
    if (!isInteger(first.key) || atoi(first.key.c_str()) != g_gui.nMode) {
        appendLog(log + "cancel (the answer was for " + first.key + ")");
        writeDialogAnswer(&answer);
        return 0;
    }
    double dDelay = 0;
    applyAnswer(p, &answer, &dDelay, szWhy, sizeof szWhy);
    if (dDelay > 0)
        Sleep((DWORD)(dDelay * 1000.0));
    std::string outcome = describeAnswer(&answer);
    if (!answer.bAccepted && szWhy[0] != '\0')
        outcome += std::string(" (") + szWhy + ")";
    appendLog(log + outcome);
    writeDialogAnswer(&answer);
    return 0;
}

static int s_bProgressLogged; // the progress window's line has been written

void logScriptedProgressEnd(void)
{
    if (s_bProgressLogged)
        return;
    s_bProgressLogged = 1;
    char szEnd[64];
    describeProgressEnd(szEnd, sizeof szEnd);
    appendLog(describeInputs() + " => " + szEnd);
}

int runScriptedProgress(void)
{
    static char szLine[kScriptLineSize];
    std::string log = describeInputs() + " => ";
    double dCancelAfter = -1.0;
    if (takeAnswer(1, szLine, sizeof szLine)) {
        const char *p = szLine;
        Token t;
        nextToken(&p, &t); // "100"
        while (nextToken(&p, &t)) {
            if (t.key == "exit") {
                appendLog(log + "exit");
                return 3;
            }
            if (t.key == "cancel-after")
                dCancelAfter = atof(t.value.c_str());
            else if (t.key == "cancel")
                dCancelAfter = 0;
        }
    }
    int nExit = runProgressWindow(1, dCancelAfter);
    logScriptedProgressEnd(); // the window ended some other way than by Cancel or command
    return nExit;
}
