// peers/kernel/directives.cpp -- the string functions, the file functions, and the KernelTest`
// directives that set a test up: copies of the installation, the Documents folder, registry
// values and the dialog program's scripted answers.
//
// A call that does not fit a rule (wrong argument types or count) stays unevaluated, as in the
// language; a call that fits but fails prints a message and gives $Failed (or, for the string
// functions, stays unevaluated after its message, as the language does).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/dialogscript.h"
#include "kernel/kernel.h"
#include "kernel/printer.h"
#include "kernel/sasrecord.h"
#include "kernel/system.h"
#include "kernel/watcher.h"
#include "wstpfaults.h"

namespace kernel {

namespace {

const size_t kMaxStringBytes = size_t(1) << 26;  // a runaway StringRepeat must not eat the memory
const char kDocumentsSymbol[] = "$UserDocumentsDirectory";
const char kSasExeSymbol[] = "KernelTest`SASExe";
const char kRealDataSymbol[] = "KernelTest`RealData";
const char kInstallDirSymbol[] = "KernelTest`InstallDirectory";
// The most a script reads of one file with ReadString: the limit of one string.
const size_t kReadStringLimit = 64u << 20;
const char kSasImage[] = "sas.exe";
const DWORD kPollMs = 50;  // the waits of WaitForFile and WaitForDialogs
const char kDialogImage[] = "tesselGUI.exe";

template <class Exprs> bool allStrings(const Exprs &v) {
  for (const Expr &e : v)
    if (!isString(e)) return false;
  return true;
}

bool isNumber(const Expr &e) { return isInteger(e) || e->kind == Kind::Real; }
double numberOf(const Expr &e) { return isInteger(e) ? (double)e->integer : e->real; }

template <class Exprs> bool allIntegers(const Exprs &v) {
  for (const Expr &e : v)
    if (!isInteger(e)) return false;
  return true;
}

// The name of an option rule: a string or a symbol on the left of -> (":>" too).
bool optionRule(const Expr &e, std::string *name, Expr *value) {
  if (!(isCall(e, "Rule", 2) || isCall(e, "RuleDelayed", 2))) return false;
  const Expr &lhs = e->args[0];
  if (!isString(lhs) && !isSymbol(lhs)) return false;
  *name = lhs->text;
  *value = e->args[1];
  return true;
}

// A 1-based position of StringTake, negatives counting from the end, as a 0-based offset.
long long offsetOf(long long pos, long long length) { return pos >= 0 ? pos - 1 : length + pos; }

}  // namespace

std::string Kernel::tempFolder(std::string *why) {
  if (!tempFolder_.empty()) return tempFolder_;
  char tmp[MAX_PATH];
  DWORD n = GetTempPathA(sizeof tmp, tmp);
  if (n == 0 || n >= sizeof tmp) {
    *why = "the system has no temp folder";
    return "";
  }
  tempFolder_ = makeUniqueFolder(tmp, "kernel-" + std::to_string(GetCurrentProcessId()) + "-", why);
  return tempFolder_;
}

Expr Kernel::systemSymbol(const std::string &name, bool *handled) {
  if (name == kSasExeSymbol) {
    *handled = true;
    return opts_.sasExe.empty() ? symFailed() : mkString(opts_.sasExe);
  }
  if (name == kRealDataSymbol) {
    *handled = true;
    return opts_.realData.empty() ? symFailed() : mkString(opts_.realData);
  }
  if (name == kInstallDirSymbol) {
    *handled = true;
    return mkString(opts_.installDir.empty() ? "." : opts_.installDir);
  }
  *handled = name == kDocumentsSymbol;
  if (!*handled) return nullptr;
  std::string docs = documentsFolder();
  return docs.empty() ? symFailed() : mkString(docs);
}

// ---- Strings ------------------------------------------------------------------------------

Expr Kernel::stringBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled) {
  *handled = true;
  const size_t n = args.size();
  if (name == "StringQ" && n == 1) return mkBool(isString(args[0]));
  if (name == "StringLength" && n == 1 && isString(args[0]))
    return mkInteger((long long)args[0]->text.size());
  if (name == "StringCount" && n == 2 && isString(args[0]) && isString(args[1]) && !args[1]->text.empty()) {
    // Occurrences that do not overlap, counted from the left.
    const std::string &s = args[0]->text, &sub = args[1]->text;
    long long count = 0;
    for (size_t at = s.find(sub); at != std::string::npos; at = s.find(sub, at + sub.size())) ++count;
    return mkInteger(count);
  }
  if (name == "StringContainsQ" && n == 2 && isString(args[0]) && isString(args[1]))
    return mkBool(args[0]->text.find(args[1]->text) != std::string::npos);
  if (name == "StringSplit" && n == 2 && isString(args[0]) && isString(args[1]) && !args[1]->text.empty()) {
    // The pieces between the separators; as in the language, an empty piece before a separator at
    // the very start and one after a separator at the very end are dropped (so "a\r\nb\r\n" split
    // at "\r\n" is {"a", "b"}), the empty pieces between two separators are kept.
    const std::string &s = args[0]->text, &sep = args[1]->text;
    std::vector<Expr> pieces;
    size_t from = 0;
    for (size_t at = s.find(sep); at != std::string::npos; at = s.find(sep, from)) {
      if (at > 0) pieces.push_back(mkString(s.substr(from, at - from)));  // at is 0 only at the start
      from = at + sep.size();
    }
    if (from < s.size()) pieces.push_back(mkString(s.substr(from)));
    return mkCall("List", std::move(pieces));
  }
  if (name == "FromCharacterCode" && n == 1 && isCall(args[0], "List") && allIntegers(args[0]->args)) {
    // Strings are bytes here: each code 0 to 255 is one byte.
    std::string out;
    for (const Expr &c : args[0]->args) {
      if (c->integer < 0 || c->integer > 255) return mkCall("FromCharacterCode", args);
      out += (char)c->integer;
    }
    return mkString(out);
  }
  if (name == "StringJoin") {
    // Lists of strings are joined too, as the language does.
    std::string joined;
    std::vector<Expr> flat;
    for (const Expr &a : args) {
      if (isCall(a, "List"))
        flat.insert(flat.end(), a->args.begin(), a->args.end());
      else
        flat.push_back(a);
    }
    for (size_t i = 0; i < flat.size(); ++i) {
      if (!isString(flat[i])) {
        Expr call = mkCall("StringJoin", args);
        message("StringJoin", "string", {mkInteger((long long)i + 1), call});
        return call;
      }
      joined += flat[i]->text;
    }
    return mkString(joined);
  }
  if (name == "StringTake" && n == 2 && isString(args[0])) {
    const std::string &s = args[0]->text;
    const long long len = (long long)s.size();
    long long from, to;  // 1-based positions as given, for the message
    long long a, b;      // 0-based offsets of the first and last characters taken
    if (isInteger(args[1])) {
      long long k = args[1]->integer;
      if (k >= 0) {
        from = 1, to = k;
        a = 0, b = k - 1;
      } else {
        from = k, to = -1;
        a = len + k, b = len - 1;
      }
    } else if (isCall(args[1], "List") && (args[1]->args.size() == 1 || args[1]->args.size() == 2) &&
               allIntegers(args[1]->args)) {
      from = args[1]->args[0]->integer;
      to = args[1]->args.size() == 2 ? args[1]->args[1]->integer : from;
      a = offsetOf(from, len), b = offsetOf(to, len);
    } else {
      *handled = false;
      return nullptr;
    }
    // An empty range (last = first - 1) is allowed anywhere from the start to just past the end.
    bool fits = a >= 0 && a <= len && b >= a - 1 && b < len;
    if (!fits) {
      message("StringTake", "take", {mkInteger(from), mkInteger(to), args[0]});
      return mkCall("StringTake", args);
    }
    return mkString(s.substr((size_t)a, (size_t)(b - a + 1)));
  }
  if (name == "StringRepeat" && n == 2 && isString(args[0]) && isInteger(args[1]) &&
      args[1]->integer >= 0) {
    const std::string &s = args[0]->text;
    unsigned long long count = (unsigned long long)args[1]->integer;
    if (!s.empty() && count > kMaxStringBytes / s.size()) {
      Expr call = mkCall("StringRepeat", args);
      message("StringRepeat", "size", {call, mkInteger((long long)kMaxStringBytes)});
      return call;
    }
    if (s.empty()) return mkString("");
    std::string out;
    out.reserve(s.size() * count);
    for (unsigned long long i = 0; i < count; ++i) out += s;
    return mkString(out);
  }
  *handled = false;
  return nullptr;
}

// ---- Files, folders, registry, test set-up --------------------------------------------------

Expr Kernel::systemBuiltin(const std::string &name, const std::vector<Expr> &args, bool *handled) {
  *handled = true;
  const size_t n = args.size();
  std::string why;

  if (name == "FileNameJoin" && n == 1 && isCall(args[0], "List") && allStrings(args[0]->args)) {
    std::vector<std::string> parts;
    for (const Expr &p : args[0]->args) parts.push_back(p->text);
    return mkString(fileNameJoin(parts));
  }
  // A package: Get reads and evaluates the file (language.cpp); Needs of the Tessel context reads
  // Tessel.wl of the installation folder unless it was read already.
  if (name == "Get" && n == 1 && isString(args[0])) return getFile(args[0]->text);
  // Milliseconds from a fixed start, for benchmarks: Print it before and after a call.
  if (name == "KernelTest`Clock" && n == 0) {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return mkReal((double)c.QuadPart * 1000.0 / (double)f.QuadPart);
  }
  if (name == "Needs" && n == 1 && isString(args[0]) && args[0]->text == "Tessel`")
    return loadedContexts_.count("Tessel`") ? symNull() : getFile(fileNameJoin({opts_.installDir, "Tessel.wl"}));
  if (name == "DirectoryQ" && n == 1 && isString(args[0])) return mkBool(directoryQ(args[0]->text));
  if (name == "FileExistsQ" && n == 1 && isString(args[0]))
    return mkBool(fileExistsQ(args[0]->text));
  if (name == "FileNames" && n == 2 && isString(args[0]) && isString(args[1])) {
    std::vector<std::string> names;
    if (!listNames(args[1]->text, args[0]->text, &names, &why)) {
      message("FileNames", "fail", {args[1], mkString(why)});
      return symFailed();
    }
    std::vector<Expr> list;
    for (const std::string &s : names) list.push_back(mkString(s));
    return mkCall("List", list);
  }
  if (name == "Export" && n == 3 && isString(args[0]) && isString(args[2]) &&
      args[2]->text == "Text") {
    if (!writeFileBytes(args[0]->text, outputText(args[1]), &why)) {
      message("Export", "fail", {args[0], mkString(why)});
      return symFailed();
    }
    return args[0];
  }
  if (name == "ReadString" && n == 1 && isString(args[0])) {
    std::string bytes;
    if (!readFileBytes(args[0]->text, kReadStringLimit, &bytes, &why)) {
      message("ReadString", "noopen", {args[0], mkString(why)});
      return symFailed();
    }
    return mkString(bytes);
  }
  if (name == "CopyFile" && n == 2 && isString(args[0]) && isString(args[1])) {
    if (!copyOneFile(args[0]->text, args[1]->text, &why)) {
      message("CopyFile", "fail", {args[0], args[1], mkString(why)});
      return symFailed();
    }
    return args[1];
  }
  if (name == "KernelTest`FilesContaining" && n == 2 && isString(args[0]) && isString(args[1])) {
    std::vector<std::string> paths;
    if (!filesContaining(args[0]->text, args[1]->text, &paths, &why)) {
      message("KernelTest", "search", {args[0], mkString(why)});
      return symFailed();
    }
    std::vector<Expr> list;
    for (const std::string &s : paths) list.push_back(mkString(s));
    return mkCall("List", list);
  }
  if (name == "DeleteFile" && n == 1 &&
      (isString(args[0]) || (isCall(args[0], "List") && allStrings(args[0]->args)))) {
    std::vector<Expr> paths = isString(args[0]) ? std::vector<Expr>{args[0]} : std::vector<Expr>(args[0]->args);
    bool ok = true;
    for (const Expr &p : paths) {
      bool notFound = false;
      if (deleteOneFile(p->text, &notFound, &why)) continue;
      ok = false;
      if (notFound)
        message("DeleteFile", "fdnfnd", {p});
      else
        message("DeleteFile", "fail", {p, mkString(why)});
    }
    return ok ? symNull() : symFailed();
  }

  if (name == "KernelTest`SetDocumentsFolder" && n == 1 && isString(args[0])) {
    std::string made;
    if (!setDocumentsFolder(args[0]->text, &made, &why)) {
      message("KernelTest", "docs", {args[0], mkString(why)});
      return symFailed();
    }
    return symNull();
  }
  if (name == "KernelTest`MakeInstallation") return makeInstallation(args);
  if (name == "KernelTest`SetEnvironment" && n == 2) return setEnvironment(args);
  if (name == "Environment" && n == 1 && isString(args[0])) {
    DWORD len = GetEnvironmentVariableA(args[0]->text.c_str(), nullptr, 0);
    if (len == 0) return symFailed();
    std::string value(len, '\0');
    len = GetEnvironmentVariableA(args[0]->text.c_str(), &value[0], len);
    value.resize(len);
    return mkString(value);
  }
  if (name == "KernelTest`SASRecord" && n == 0) return sasRecordLines();
  if (name == "KernelTest`SASProcesses" && n == 0) return mkInteger(countProcesses(kSasImage));
  if (name == "KernelTest`WaitForFile" && n == 2 && isString(args[0]) && isNumber(args[1])) {
    const std::string path = args[0]->text;
    return waitUntil(numberOf(args[1]),
                     [&path] { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; });
  }
  // A dialog program writes its log line before it ends, so once none runs, every line is there
  // (and is folded in after this evaluation).
  if (name == "KernelTest`WaitForDialogs" && n == 1 && isNumber(args[0]))
    return waitUntil(numberOf(args[0]), [] { return countProcesses(kDialogImage) == 0; });
  if (name == "KernelTest`WaitForAlert" && n == 1 && isNumber(args[0])) return waitForAlert(args[0]);
  if (name == "KernelTest`DialogAnswers" && n == 1) return dialogAnswers(args[0]);
  // DialogWait[seconds]: a dialog that nothing answers is announced at once and cancelled after
  // that long; DialogWait[None]: such a dialog is left for the test to drive.
  if (name == "KernelTest`DialogWait" && n == 1 && (isSymbol(args[0], "None") ||
                                                     (isNumber(args[0]) && numberOf(args[0]) >= 0 && numberOf(args[0]) <= 86400))) {
    watcher_->setDialogWait(isSymbol(args[0], "None") ? -1 : (int)(numberOf(args[0]) * 1000));
    return symNull();
  }

  if (name == "KernelTest`SetRegistryValue" && n >= 3 && isString(args[0]) && isString(args[1]) &&
      (isInteger(args[2]) || isString(args[2]))) {
    bool terminator = true;
    for (size_t i = 3; i < n; ++i) {
      std::string opt;
      Expr v;
      if (optionRule(args[i], &opt, &v) && opt == "NoTerminator" &&
          (isSymbol(v, "True") || isSymbol(v, "False"))) {
        terminator = isSymbol(v, "False");
      } else {
        message("KernelTest", "opt", {args[i], mkSymbol(name)});
        return symFailed();
      }
    }
    int ok;
    if (isInteger(args[2])) {
      long long v = args[2]->integer;
      if (v < 0 || v > 0xFFFFFFFFLL) {
        message("KernelTest", "dword", {args[2]});
        return symFailed();
      }
      ok = setRegistryDword(args[0]->text, args[1]->text, (DWORD)v, &why);
    } else {
      ok = setRegistryString(args[0]->text, args[1]->text, args[2]->text, terminator, &why);
    }
    if (!ok) {
      message("KernelTest", "reg", {args[0], mkString(why)});
      return symFailed();
    }
    return symNull();
  }
  // Shift held down or let go, as a person at the keyboard does, through the system's input queue:
  // every program of the session then sees it in GetAsyncKeyState.
  if (name == "KernelTest`SetLinkRecordLimit" && n == 1 && isInteger(args[0]) && args[0]->integer >= 0) {
    // The link library's record limit in this process: a test lowers it to reach the refusal of an
    // expression too large to send, which at the machine's own figure no test can make.
    WSSetRecordLimit((unsigned long long)args[0]->integer);
    return mkInteger((long long)WSRecordLimit());
  }
  if (name == "KernelTest`HoldShift" && n == 1 && (isSymbol(args[0], "True") || isSymbol(args[0], "False"))) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = VK_SHIFT;
    in.ki.dwFlags = isSymbol(args[0], "True") ? 0 : KEYEVENTF_KEYUP;
    if (SendInput(1, &in, sizeof in) != 1) {
      message("KernelTest", "input", {mkString("SendInput failed, error " + std::to_string(GetLastError()))});
      return symFailed();
    }
    return symNull();
  }
  if (name == "KernelTest`RegistryValue" && n == 2 && isString(args[0]) && isString(args[1])) {
    RegistryValue v;
    if (!readRegistryValue(args[0]->text, args[1]->text, &v, &why)) {
      message("KernelTest", "reg", {args[0], mkString(why)});
      return symFailed();
    }
    switch (v.kind) {
      case RegistryValue::Missing: return mkCall("Missing", {});
      case RegistryValue::Integer: return mkInteger((long long)v.integer);
      case RegistryValue::String: return mkString(v.text);
      case RegistryValue::Other: break;
    }
    message("KernelTest", "regtype", {args[1], args[0], mkInteger(v.type)});
    return symFailed();
  }
  if (name == "KernelTest`DeleteRegistryValue" && n == 2 && isString(args[0]) &&
      isString(args[1])) {
    int r = deleteRegistryValue(args[0]->text, args[1]->text, &why);
    if (r < 0) {
      message("KernelTest", "reg", {args[0], mkString(why)});
      return symFailed();
    }
    return mkBool(r == 1);
  }
  *handled = false;
  return nullptr;
}

// MakeInstallation["Omit" -> {names...}, "Rename" -> {old -> new, ...}]: a copy of the
// installation folder in a new folder of the kernel's temp folder; its path.
Expr Kernel::makeInstallation(const std::vector<Expr> &args) {
  const Expr self = mkSymbol("KernelTest`MakeInstallation");
  std::vector<std::string> omit;
  std::vector<std::pair<std::string, std::string>> rename;
  for (const Expr &a : args) {
    std::string opt;
    Expr v;
    bool ok = optionRule(a, &opt, &v) && isCall(v, "List");
    if (ok && opt == "Omit") {
      for (const Expr &e : v->args) {
        if (!isString(e)) ok = false;
        else omit.push_back(e->text);
      }
    } else if (ok && opt == "Rename") {
      for (const Expr &e : v->args) {
        if (!isCall(e, "Rule", 2) || !isString(e->args[0]) || !isString(e->args[1])) ok = false;
        else rename.push_back({e->args[0]->text, e->args[1]->text});
      }
    } else {
      ok = false;
    }
    if (!ok) {
      message("KernelTest", "opt", {a, self});
      return symFailed();
    }
  }
  std::string why;
  std::string temp = tempFolder(&why);
  if (temp.empty()) {
    message("KernelTest", "temp", {mkString(why)});
    return symFailed();
  }
  std::string dest =
      makeUniqueFolder(temp, "installation" + std::to_string(++installationCopies_) + "-", &why);
  std::string from = opts_.installDir.empty() ? "." : opts_.installDir;
  char full[MAX_PATH];
  DWORD len = GetFullPathNameA(from.c_str(), sizeof full, full, nullptr);
  if (len > 0 && len < sizeof full) from = full;
  while (from.size() > 3 && (from.back() == '\\' || from.back() == '/')) from.pop_back();
  if (dest.empty() || !copyInstallation(from, dest, omit, rename, &why)) {
    if (!dest.empty()) removeTree(dest);
    message("KernelTest", "inst", {mkString(why)});
    return symFailed();
  }
  return mkString(dest);
}

// DialogAnswers[{lines...}] turns the scripted mode on with these answers; {} or None turns it off.
Expr Kernel::dialogAnswers(const Expr &answers) {
  const bool off = isSymbol(answers, "None") || isCall(answers, "List", 0);
  if (!off && !(isCall(answers, "List") && allStrings(answers->args)))
    return mkCall("KernelTest`DialogAnswers", {answers});
  // What the dialogs logged so far belongs before this input's own lines.
  out_.sync();
  if (off) {
    if (dialogScript_) dialogScript_->turnOff();
    // Also variables the kernel inherited: the programs started from now on show real dialogs.
    SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", nullptr);
    SetEnvironmentVariableA("TESSEL_GUI_LOG", nullptr);
    watcher_->watchDialogProgram(true);
    return symNull();
  }
  std::string why;
  if (!dialogScript_) {
    std::string temp = tempFolder(&why);
    if (temp.empty()) {
      message("KernelTest", "temp", {mkString(why)});
      return symFailed();
    }
    dialogScript_.reset(new DialogScript(temp));
    DialogScript *script = dialogScript_.get();
    out_.setFoldedSource([script] { return script->newLogLines(); }, "[dialog] ");
  }
  std::vector<std::string> lines;
  for (const Expr &a : answers->args) lines.push_back(a->text);
  if (!dialogScript_->setAnswers(lines, &why)) {
    message("KernelTest", "dialog", {mkString(why)});
    return symFailed();
  }
  watcher_->watchDialogProgram(false);
  return symNull();
}

// SetEnvironment[name, value] sets a variable of the kernel's own environment, which every program
// started afterwards inherits; SetEnvironment[name, None] removes it.
Expr Kernel::setEnvironment(const std::vector<Expr> &args) {
  const Expr &name = args[0], &value = args[1];
  const bool remove = isSymbol(value, "None");
  if (!isString(name) || name->text.empty() || name->text.find('=', 1) != std::string::npos ||
      name->text.find('\0') != std::string::npos || (!remove && !isString(value)))
    return mkCall("KernelTest`SetEnvironment", args);
  if (!SetEnvironmentVariableA(name->text.c_str(), remove ? nullptr : value->text.c_str())) {
    DWORD e = GetLastError();
    // Removing a variable that is not there is not a failure.
    if (!(remove && e == ERROR_ENVVAR_NOT_FOUND)) {
      message("KernelTest", "env", {name, mkString(systemErrorText(e))});
      return symFailed();
    }
  }
  return symNull();
}

// The SAS stand-ins' record lines added since the last call, with this machine's folders and the
// clock-made parts of generated names replaced (sasrecord.h).
Expr Kernel::sasRecordLines() {
  if (!sasRecord_) {
    std::string why = "no temp folder";
    tempFolder(&why);
    message("KernelTest", "temp", {mkString(why)});
    return symFailed();
  }
  auto full = [](const std::string &p) {
    if (p.empty()) return p;
    char buf[MAX_PATH * 4];
    DWORD len = GetFullPathNameA(p.c_str(), sizeof buf, buf, nullptr);
    return len > 0 && len < sizeof buf ? std::string(buf, len) : p;
  };
  std::vector<RecordFolder> folders;
  std::string install = opts_.installDir.empty() ? "." : opts_.installDir;
  folders.push_back({install, "<installdir>"});
  folders.push_back({full(install), "<installdir>"});
  folders.push_back({documentsFolder(), "<documents>"});
  size_t cut = opts_.sasExe.find_last_of("\\/");
  if (cut != std::string::npos) {
    std::string sasDir = opts_.sasExe.substr(0, cut);
    folders.push_back({sasDir, "<sasdir>"});
    folders.push_back({full(sasDir + "\\"), "<sasdir>"});
  }
  folders.push_back({tempFolder_, "<kerneltemp>"});
  if (!opts_.realData.empty()) {
    folders.push_back({opts_.realData, "<realdata>"});
    folders.push_back({full(opts_.realData), "<realdata>"});
  }
  std::vector<Expr> lines;
  for (const std::string &l : sasRecord_->newLines())
    lines.push_back(mkString(normaliseRecordLine(l, folders)));
  return mkCall("List", lines);
}

// KernelTest`WaitForFile[path, seconds] and KernelTest`WaitForDialogs[seconds]: True as soon as
// the condition holds (polled every 50 ms), False when it did not within the seconds (0 to
// 86400). Programs' ends are noticed while it waits, as in every other wait.
Expr Kernel::waitUntil(double seconds, const std::function<bool()> &holds) {
  if (seconds < 0) seconds = 0;
  if (seconds > 86400) seconds = 86400;
  const ULONGLONG deadline = GetTickCount64() + (ULONGLONG)(seconds * 1000);
  for (;;) {
    if (holds()) return symTrue();
    if (GetTickCount64() >= deadline) return symFalse();
    noticeExits();
    Sleep(kPollMs);
  }
}

// WaitForAlert[seconds]: True as soon as the watcher has answered an alert that no earlier
// WaitForAlert took (each call takes one, so an alert answered before the call still counts);
// a message and False when none came in time. Programs' ends are noticed while it waits.
Expr Kernel::waitForAlert(const Expr &bound) {
  if (isSymbol(waitUntil(numberOf(bound), [this] { return watcher_->alertsAnswered() > alertsWaitedFor_; }), "True")) {
    ++alertsWaitedFor_;
    return symTrue();
  }
  message("KernelTest", "noalert", {bound});
  return symFalse();
}

}  // namespace kernel
