// peers/kernel/typedanswer.cpp -- typed answers: the dialogs by caption, the keys each takes, the
// line's check and the answer carried out in the window.
#include "kernel/typedanswer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "../../gui/resource.h"
#include "kernel/typedinput.h"

namespace kernel {

namespace {

const UINT kWindowTimeoutMs = 1000;  // a dialog that hangs must not stall the watcher
const size_t kPasswordMax = 64;      // what the dialog program's password edits hold
const size_t kPathMax = 1023;
const size_t kLabelMax = 255;
const size_t kLibrefMax = 63;

// The dialog program's dialogs by caption: the mode and an example of a line that answers it.
struct DialogKind {
  const char *caption;
  int mode;
  const char *example;
};
const DialogKind kDialogs[] = {
    {"Tessel: Open a Data Set or JMP Table", 104, "104 path=C:\\data\\class.sas7bdat"},
    {"Tessel: Where Is SAS?", 105, "105 path=C:\\SAS\\sas.exe"},
    {"Tessel: Choose a Data Set", 106, "106 pick=1"},
    {"Tessel: Open a SAS Program", 107, "107 path=C:\\programs\\report.sas"},
    {"Tessel: Save As", 108, "108 path=C:\\out\\class.sas7bdat"},
    {nullptr, 109, "109 answer=yes"},
    {"Tessel: Read Password", 111, "111 read=secret"},
    {"Tessel: Data Set Passwords", 112, "112 read=r write=w alter=a"},
    {"Tessel: Encrypted Data Set", 113, "113 read=secret encrypted=1"},
    {"Tessel: Define a SAS Library", 119, "119 libref=mylib path=C:\\libs\\mine"},
};

enum class Kind { Text, Secret, Flag, Jmp, Member, Pick, YesNo, Result };

// The keys a person can give, and the modes whose window has the control for each.
struct KeySpec {
  const char *key;
  std::vector<int> modes;
  Kind kind;
  int control;     // the edit or check box (Text, Secret, Flag)
  size_t maxLen;   // Text, Secret
};
const std::vector<KeySpec> &keySpecs() {
  static const std::vector<KeySpec> specs = {
      {"path", {104, 105, 107, 108}, Kind::Text, IDC_PATH, kPathMax},
      {"path", {119}, Kind::Text, IDC_FOLDER, kPathMax},
      {"folder", {119}, Kind::Text, IDC_FOLDER, kPathMax},
      {"libref", {119}, Kind::Text, IDC_LIBREF, kLibrefMax},
      {"label", {108}, Kind::Text, IDC_LABEL, kLabelMax},
      {"read", {104, 106, 108, 111, 112, 113}, Kind::Secret, IDC_READPWD, kPasswordMax},
      {"write", {108, 112}, Kind::Secret, IDC_WRITEPWD, kPasswordMax},
      {"alter", {108, 112}, Kind::Secret, IDC_ALTERPWD, kPasswordMax},
      {"encrypted", {108, 113}, Kind::Flag, IDC_ENCRYPTED, 0},
      {"jmp", {108}, Kind::Jmp, 0, 0},
      {"member", {106}, Kind::Member, 0, 0},
      {"pick", {106}, Kind::Pick, 0, 0},
      {"answer", {109}, Kind::YesNo, 0, 0},
      {"result", {109}, Kind::Result, 0, 0},
  };
  return specs;
}

bool takes(const KeySpec &k, int mode) {
  return std::find(k.modes.begin(), k.modes.end(), mode) != k.modes.end();
}

const KeySpec *specFor(const std::string &key, int mode) {
  for (const KeySpec &k : keySpecs())
    if (key == k.key && takes(k, mode)) return &k;
  return nullptr;
}

// "read=, write= and alter=": the keys of a mode, for a refusal.
std::string keysOf(int mode) {
  std::vector<std::string> names;
  for (const KeySpec &k : keySpecs())
    if (takes(k, mode) && std::find(names.begin(), names.end(), k.key) == names.end())
      names.push_back(std::string(k.key) + "=");
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  return s;
}

// The modes whose window has a text that must be given (as scripted answers require it).
bool needsPath(int mode) {
  return mode == 104 || mode == 105 || mode == 107 || mode == 108 || mode == 119;
}

struct Token {
  std::string key;
  std::string value;
  bool hasValue = false;
  void wipe() {
    wipeString(key);
    wipeString(value);
  }
};

// The next token of a line, as the dialog program reads its answers: key, or key=value with the
// value bare (to the next blank) or in double quotes with \" \\ \n \r \t. 0 at the end.
int nextToken(const std::string &line, size_t *pos, Token *t) {
  size_t p = line.find_first_not_of(" \t", *pos);
  if (p == std::string::npos) return 0;
  t->wipe();
  t->key.reserve(line.size());
  t->value.reserve(line.size());
  t->hasValue = false;
  while (p < line.size() && line[p] != ' ' && line[p] != '\t' && line[p] != '=') t->key += line[p++];
  if (p < line.size() && line[p] == '=') {
    ++p;
    t->hasValue = true;
    if (p < line.size() && line[p] == '"') {
      ++p;
      while (p < line.size() && line[p] != '"') {
        if (line[p] == '\\' && p + 1 < line.size()) {
          char c = line[++p];
          t->value += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
          ++p;
        } else {
          t->value += line[p++];
        }
      }
      if (p < line.size()) ++p;
    } else {
      while (p < line.size() && line[p] != ' ' && line[p] != '\t') t->value += line[p++];
    }
  }
  *pos = p;
  return 1;
}

bool isNumber(const std::string &s, int *n) {
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  *n = std::atoi(s.c_str());
  return true;
}

std::string quoted(const std::string &s) {
  std::string q = "\"";
  for (char c : s) {
    switch (c) {
      case '"': q += "\\\""; break;
      case '\\': q += "\\\\"; break;
      case '\n': q += "\\n"; break;
      case '\r': q += "\\r"; break;
      case '\t': q += "\\t"; break;
      default: q += c;
    }
  }
  return q + "\"";
}

// One key=value of a line for `mode` taken into *a; 0 and *why when the window cannot take it.
int takeKey(int mode, const Token &t, TypedAnswer *a, std::string *why) {
  const KeySpec *k = specFor(t.key, mode);
  if (!k) {
    *why = "dialog " + std::to_string(mode) + " takes no " + t.key + "=; it takes " + keysOf(mode);
    return 0;
  }
  if (!t.hasValue) {
    *why = t.key + " needs a value (" + t.key + "=...)";
    return 0;
  }
  int n = 0;
  switch (k->kind) {
    case Kind::Text:
    case Kind::Secret:
      if (t.value.size() > k->maxLen) {
        *why = t.key + "= holds at most " + std::to_string(k->maxLen) + " characters";
        return 0;
      }
      a->texts.push_back({k->control, t.value, k->kind == Kind::Secret});
      a->shown += k->kind == Kind::Secret ? " " + t.key + ".len=" + std::to_string(t.value.size())
                                          : " " + t.key + "=" + quoted(t.value);
      return 1;
    case Kind::Flag:
    case Kind::Jmp:
      if (!isNumber(t.value, &n) || n > 1) {
        *why = t.key + "= takes 0 or 1";
        return 0;
      }
      if (k->kind == Kind::Flag) a->checks.push_back({k->control, n == 1});
      else a->jmp = n;
      a->shown += " " + t.key + "=" + std::to_string(n);
      return 1;
    case Kind::Member:
      if (t.value.empty()) {
        *why = "member= needs a name";
        return 0;
      }
      a->member = t.value;
      a->pick = 0;
      a->shown += " member=" + quoted(t.value);
      return 1;
    case Kind::Pick:
      if (!isNumber(t.value, &n) || n < 1) {
        *why = "pick= takes a position from 1";
        return 0;
      }
      a->pick = n;
      a->member.clear();
      a->shown += " pick=" + std::to_string(n);
      return 1;
    case Kind::YesNo:
      if (t.value != "yes" && t.value != "no") {
        *why = "answer= takes yes or no";
        return 0;
      }
      a->button = t.value == "yes" ? IDYES : IDNO;
      a->shown += " answer=" + t.value;
      return 1;
    case Kind::Result:
      if (!isNumber(t.value, &n) || n > 2) {
        *why = "result= takes 1 (Yes), 2 (No) or 0 (cancel)";
        return 0;
      }
      a->button = n == 1 ? IDYES : n == 2 ? IDNO : IDCANCEL;
      a->shown += " result=" + std::to_string(n);
      return 1;
  }
  return 0;
}

LRESULT sendTo(HWND hwnd, UINT msg, WPARAM w, LPARAM l, bool *ok) {
  DWORD_PTR r = 0;
  *ok = SendMessageTimeoutA(hwnd, msg, w, l, SMTO_ABORTIFHUNG, kWindowTimeoutMs, &r) != 0;
  return (LRESULT)r;
}

// The position of `name` in the dialog's member list (case-insensitive), or -1.
int findMember(HWND list, const std::string &name) {
  bool ok = false;
  LRESULT count = sendTo(list, LB_GETCOUNT, 0, 0, &ok);
  if (!ok || count == LB_ERR) return -1;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT len = sendTo(list, LB_GETTEXTLEN, (WPARAM)i, 0, &ok);
    if (!ok || len == LB_ERR || len > 256) continue;
    char item[260] = "";
    sendTo(list, LB_GETTEXT, (WPARAM)i, (LPARAM)item, &ok);
    if (ok && _stricmp(item, name.c_str()) == 0) return (int)i;
  }
  return -1;
}

}  // namespace

int dialogModeOf(const std::string &caption, bool hasYesButton) {
  if (hasYesButton) return 109;
  for (const DialogKind &d : kDialogs)
    if (d.caption && caption == d.caption) return d.mode;
  return 0;
}

std::string exampleAnswer(int mode) {
  for (const DialogKind &d : kDialogs)
    if (d.mode == mode) return d.example;
  return "MODE key=value";
}

void TypedAnswer::wipe() {
  for (Text &t : texts) wipeString(t.value);
  texts.clear();
}

int parseTypedAnswer(int mode, const std::string &line, TypedAnswer *a, std::string *why) {
  *a = TypedAnswer();
  size_t pos = 0;
  Token t;
  int ok = 0;
  int n = 0;
  if (!nextToken(line, &pos, &t)) {
    *why = "the line is empty";
  } else if (t.key == "cancel" && !t.hasValue) {
    a->button = IDCANCEL;
    a->shown = "cancel";
    ok = nextToken(line, &pos, &t) ? 0 : 1;
    if (!ok) *why = "cancel takes nothing after it";
  } else if (t.hasValue || !isNumber(t.key, &n)) {
    *why = "an answer starts with the dialog's number, " + std::to_string(mode) + ", or is cancel";
  } else if (n != mode) {
    *why = "it is for dialog " + std::to_string(n) + ", and this one is " + std::to_string(mode);
  } else if (mode == 0) {
    *why = "this dialog is not one the kernel can fill in";
  } else {
    a->button = mode == 109 ? IDYES : IDOK;
    a->shown = std::to_string(mode);
    ok = 1;
    while (ok && nextToken(line, &pos, &t)) ok = takeKey(mode, t, a, why);
    bool hasPath = false;
    for (const TypedAnswer::Text &x : a->texts)
      hasPath = hasPath || x.control == (mode == 119 ? IDC_FOLDER : IDC_PATH);
    if (ok && needsPath(mode) && !hasPath) {
      *why = "dialog " + std::to_string(mode) + " needs path=";
      ok = 0;
    } else if (ok && mode == 106 && a->member.empty() && a->pick == 0) {
      *why = "dialog 106 needs member= or pick=";
      ok = 0;
    }
  }
  t.wipe();
  if (!ok) a->wipe();
  return ok;
}

int carryOutTypedAnswer(HWND dlg, const TypedAnswer &a, std::string *why) {
  bool ok = true;
  if (!a.member.empty() || a.pick > 0) {
    HWND list = GetDlgItem(dlg, IDC_MEMBERS);
    LRESULT count = sendTo(list, LB_GETCOUNT, 0, 0, &ok);
    int index = a.pick > 0 ? a.pick - 1 : findMember(list, a.member);
    if (!ok || index < 0 || index >= count) {
      *why = a.pick > 0 ? "no member " + std::to_string(a.pick) + " in the listing"
                        : "member " + a.member + " is not in the listing";
      return 0;
    }
    sendTo(list, LB_SETCURSEL, (WPARAM)index, 0, &ok);
  }
  if (a.jmp >= 0) {
    sendTo(GetDlgItem(dlg, IDC_TYPE_SAS), BM_SETCHECK, a.jmp ? BST_UNCHECKED : BST_CHECKED, 0, &ok);
    sendTo(GetDlgItem(dlg, IDC_TYPE_JMP), BM_SETCHECK, a.jmp ? BST_CHECKED : BST_UNCHECKED, 0, &ok);
    int radio = a.jmp ? IDC_TYPE_JMP : IDC_TYPE_SAS;
    sendTo(dlg, WM_COMMAND, MAKEWPARAM(radio, BN_CLICKED), (LPARAM)GetDlgItem(dlg, radio), &ok);
  }
  for (const TypedAnswer::Text &t : a.texts) {
    sendTo(GetDlgItem(dlg, t.control), WM_SETTEXT, 0, (LPARAM)t.value.c_str(), &ok);
    if (!ok) {
      *why = "the dialog did not take the text";
      return 0;
    }
  }
  for (const auto &c : a.checks)
    sendTo(GetDlgItem(dlg, c.first), BM_SETCHECK, c.second ? BST_CHECKED : BST_UNCHECKED, 0, &ok);
  PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(a.button, BN_CLICKED), (LPARAM)GetDlgItem(dlg, a.button));
  return 1;
}

}  // namespace kernel
