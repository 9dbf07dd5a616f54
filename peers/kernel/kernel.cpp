// peers/kernel/kernel.cpp -- the input loop and the evaluator.
//
// Evaluation is the language's usual order for the subset here: the head, then the arguments
// (except for the held forms Set, CompoundExpression, MessageName, Message's first argument,
// Hold, and the package language's SetDelayed, Function and If's branches), then a pure function's
// body, a definition made with :=, a built-in rule or an installed function; anything else stays
// as it is with its arguments evaluated.
#include "kernel/kernel.h"

#include <io.h>

#include <cctype>
#include <cstring>

#include "kernel/dialogscript.h"
#include "kernel/messages.h"
#include "kernel/parser.h"
#include "kernel/printer.h"
#include "kernel/sasrecord.h"
#include "kernel/system.h"
#include "kernel/typedinput.h"
#include "kernel/watcher.h"

namespace kernel {

namespace {

// Texts of the kernel's own messages, looked up like any installed text.
const char *const kOwnTexts[][3] = {
    {"Syntax", "sntx", "Invalid syntax in or before \"`1`\"."},
    {"Syntax", "sntxi", "Incomplete expression; more input is needed."},
    {"Syntax", "deep", "The input is nested more than `1` levels deep, deeper than this kernel reads, at \"`2`\"."},
    {"$RecursionLimit", "reclim", "Recursion depth of `1` exceeded during evaluation."},
    {"Evaluate", "deep", "The result would be nested more than `1` levels deep; it was dropped."},
    {"Message", "name", "Message name `1` is not of the form symbol::name."},
    {"Set", "wrsym", "Symbol `1` is Protected."},
    {"Set", "nolhs", "`1` cannot be the left side of an assignment."},
    {"Install", "fail", "Installing `1` failed: `2`."},
    {"Install", "optx", "Unknown option `1` in Install."},
    {"Install", "def", "Definition `1` ignored: `2`."},
    {"LinkObject", "linkd", "Unable to communicate with closed link `1`."},
    {"LinkObject", "linkv", "`1` is not a link of this kernel."},
    {"LinkObject", "timeout", "`1` did not answer within `2` seconds."},
    {"LinkObject", "put", "Cannot send `1`: only symbols can be heads on a link."},
    {"LinkObject", "toobig", "Cannot send an expression over the link's record limit on `1`; nothing was sent and the link stays open."},
    {"LinkObject", "deep", "`1` sent an expression nested more than `2` levels deep; it was read and dropped."},
    {"LinkObject", "wait", "The program of `1` did not end within `2` seconds."},
    {"LinkObject", "term", "The program of `1` did not end; the kernel terminated it."},
    {"StringTake", "take", "Cannot take positions `1` through `2` in `3`."},
    {"Part", "partw", "Part `1` of `2` does not exist."},
    {"Range", "size", "The result of `1` would have more than `2` elements."},
    {"StringJoin", "string", "String expected at position `1` in `2`."},
    {"StringRepeat", "size", "The result of `1` would have more than `2` characters."},
    {"Export", "fail", "Cannot export to `1`: `2`."},
    {"DeleteFile", "fdnfnd", "Directory or file `1` not found."},
    {"Get", "noopen", "Cannot open `1`."},
    {"DeleteFile", "fail", "Cannot delete `1`: `2`."},
    {"FileNames", "fail", "Cannot list `1`: `2`."},
    {"ReadString", "noopen", "Cannot read `1`: `2`."},
    {"CopyFile", "fail", "Cannot copy `1` to `2`: `3`."},
    {"KernelTest", "search", "Cannot search `1`: `2`."},
    {"KernelTest", "opt", "`1` is not a valid option of `2`."},
    {"KernelTest", "inst", "The installation could not be copied: `1`."},
    {"KernelTest", "docs", "The Documents folder could not be set to `1`: `2`."},
    {"KernelTest", "reg", "Registry operation on `1` failed: `2`."},
    {"KernelTest", "dword", "`1` does not fit in a REG_DWORD (0 to 4294967295)."},
    {"KernelTest", "regtype", "The value `1` of `2` has type `3`, which this kernel does not read."},
    {"KernelTest", "dialog", "The dialog answers could not be set: `1`."},
    {"KernelTest", "temp", "The kernel's temp folder could not be made: `1`."},
    {"KernelTest", "input", "The key could not be sent: `1`."},
    {"KernelTest", "env", "The environment variable `1` could not be set: `2`."},
    {"KernelTest", "noalert", "No alert was answered within `1` seconds."},
};

// Symbols that Set refuses, so that a script cannot break the evaluator's own vocabulary.
const char *const kProtected[] = {"Null",    "True",  "False",   "$Failed", "List",
                                  "Rule",    "Set",   "Install", "Print",   "Message",
                                  "Options", "End",   "LinkObject", "$UserDocumentsDirectory"};

const char kSasRecordVariable[] = "TESSEL_SAS_RECORD";
const char kSasRecordFile[] = "sas-record.txt";

// An input line as the In line shows it: very long ones (a refused nested input) are cut.
std::string shownInput(const std::string &s) {
  const size_t kMaxShown = 200;
  if (s.size() <= kMaxShown) return s;
  return s.substr(0, kMaxShown) + " ... (" + std::to_string(s.size()) + " characters)";
}

std::string trimRight(const std::string &s) {
  size_t n = s.size();
  while (n && std::isspace((unsigned char)s[n - 1])) --n;
  return s.substr(0, n);
}

std::string trimLeft(const std::string &s) {
  size_t i = 0;
  while (i < s.size() && std::isspace((unsigned char)s[i])) ++i;
  return s.substr(i);
}

}  // namespace

Kernel::Kernel(Transcript &out, KernelOptions opts) : out_(out), opts_(std::move(opts)) {
  for (const auto &t : kOwnTexts) texts_[{t[0], t[1]}] = mkString(t[2]);
  registerKernel(this);
  watcher_.reset(new AlertWatcher(out_));
  // Dialog programs that inherit an answers file from the kernel's own environment run scripted.
  char probe[2];
  if (GetEnvironmentVariableA("TESSEL_GUI_ANSWERS", probe, sizeof probe) > 0)
    watcher_->watchDialogProgram(false);
  if (opts_.dialogWaitSeconds >= 0) watcher_->setDialogWait(opts_.dialogWaitSeconds * 1000);
  watcher_->start();
  // Every SAS stand-in of the run, however deep below the kernel, inherits the record file.
  std::string why;
  std::string temp = tempFolder(&why);
  if (!temp.empty()) {
    sasRecord_.reset(new SasRecord(fileNameJoin({temp, kSasRecordFile})));
    SetEnvironmentVariableA(kSasRecordVariable, sasRecord_->path().c_str());
  }
}

Kernel::~Kernel() {
  shutdown();
  watcher_->stop();
  out_.sync();
  out_.setFoldedSource(nullptr, "");
  dialogScript_.reset();
  if (sasRecord_) SetEnvironmentVariableA(kSasRecordVariable, nullptr);
  sasRecord_.reset();
  for (auto &p : programs_)
    if (p->process) CloseHandle(p->process);
  if (env_) WSDeinitialize(env_);
  // The end of the run ends what is left in the programs' job, as the end of the process would.
  if (job_) CloseHandle(job_);
  if (!tempFolder_.empty()) removeTree(tempFolder_);
  registerKernel(nullptr);
}

void Kernel::runFile(FILE *f) {
  if (opts_.typed) {
    auto input = std::make_shared<TypedInput>();
    input->start((HANDLE)_get_osfhandle(_fileno(f)));
    watcher_->setTypedInput(input);
    run([&input](std::string &line) { return input->nextLine(&line); });
    shutdown();
    out_.sync();
    return;
  }
  run([f](std::string &line) {
    line.clear();
    char buf[4096];
    bool any = false;
    while (std::fgets(buf, sizeof buf, f)) {
      any = true;
      line += buf;
      if (!line.empty() && line.back() == '\n') break;
    }
    return any;
  });
  shutdown();
  out_.sync();
}

void Kernel::runText(const std::string &text) {
  size_t pos = 0;
  run([&](std::string &line) {
    if (pos >= text.size()) return false;
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    line = text.substr(pos, nl - pos);
    pos = nl + 1;
    return true;
  });
}

// Lines accumulate until they hold a complete expression (as a text-mode kernel reads: an input
// ends at a line end once nothing is left open); lines holding only blanks or comments are skipped.
void Kernel::run(const std::function<bool(std::string &)> &nextLine) {
  std::string pending, shown, line;
  while (nextLine(line)) {
    line = trimRight(line);
    if (pending.empty() && line.empty()) continue;
    if (!pending.empty()) {
      pending += '\n';
      std::string more = trimLeft(line);
      if (!more.empty()) shown += (shown.empty() ? "" : " ") + more;
    } else {
      shown = trimLeft(line);
    }
    pending += line;
    ParseResult r = parseInput(pending);
    if (r.status == ParseResult::Incomplete) continue;
    if (r.status == ParseResult::Ok) {
      runInput(shown, r.expr);
    } else if (r.status == ParseResult::Error) {
      out_.line("In[" + std::to_string(++line_) + "]:= " + shown);
      message("Syntax", "sntx", {mkString(r.error)});
    } else if (r.status == ParseResult::TooDeep) {
      out_.line("In[" + std::to_string(++line_) + "]:= " + shownInput(shown));
      message("Syntax", "deep", {mkInteger(kMaxDepth), mkString(r.error)});
    }
    pending.clear();
    shown.clear();
  }
  if (!pending.empty()) {
    out_.line("In[" + std::to_string(++line_) + "]:= " + shown);
    message("Syntax", "sntxi", {});
  }
}

void Kernel::runInput(const std::string &shown, const Expr &e) {
  int n = ++line_;
  out_.line("In[" + std::to_string(n) + "]:= " + shown);
  noticeExits();
  Expr r = evaluate(resolveInput(e));
  noticeExits();
  out_.sync();
  if (!isSymbol(r, "Null")) out_.line("Out[" + std::to_string(n) + "]= " + inputForm(r));
}

void Kernel::message(const std::string &sym, const std::string &tag, const std::vector<Expr> &args) {
  if (quiet_ > 0) return;
  auto it = texts_.find({sym, tag});
  const std::string *text = it != texts_.end() && isString(it->second) ? &it->second->text : nullptr;
  out_.line(formatMessage(shownName(sym), tag, text, args));
}

// A symbol as a kernel shows it: without its context when that is the current one or on the
// context path (Tessel`TSLSubmit is TSLSubmit once the package was read).
std::string Kernel::shownName(const std::string &sym) const {
  size_t tick = sym.rfind('`');
  if (tick == std::string::npos) return sym;
  std::string ctx = sym.substr(0, tick + 1);
  bool visible = ctx == context_;
  for (const std::string &c : contextPath_) visible = visible || c == ctx;
  return visible ? sym.substr(tick + 1) : sym;
}

Expr Kernel::evaluate(const Expr &e) {
  // Nested evaluations (an argument, an installed program's EvaluatePacket that calls the program
  // again, ...) are bounded, so that the machine stack cannot run out.
  if (evaluating_ >= kMaxEvaluationDepth) {
    message("$RecursionLimit", "reclim", {mkInteger(kMaxEvaluationDepth)});
    return symFailed();
  }
  struct Nest {
    int &n;
    explicit Nest(int &c) : n(c) { ++n; }
    ~Nest() { --n; }
  } nest(evaluating_);
  if (e->kind == Kind::Symbol) {
    bool handled = false;
    Expr v = systemSymbol(e->text, &handled);
    if (handled) return v;
    auto it = values_.find(e->text);
    return it == values_.end() ? e : it->second;
  }
  if (!e.isNormal()) return e;
  // Data (lists, rules, Associations of numbers and strings, ...) evaluates to itself: a
  // million-row answer is not walked and rebuilt, unless a program installed a function by one of
  // those heads' names.
  Expr r = e.inert() && !inertHeadInstalled_ ? e : evaluateNormal(e);
  if (r && r->depth > kMaxDepth) {
    message("Evaluate", "deep", {mkInteger(kMaxDepth)});
    return symFailed();
  }
  return r;
}

Expr Kernel::evaluateNormal(const Expr &e) {
  Expr head = e->head->kind == Kind::Normal ? evaluate(e->head) : e->head;
  const std::string name = isSymbol(head) ? head->text : "";
  const auto &raw = e->args;

  if (name == "Hold" || name == "HoldForm") return e;
  bool held = false;
  Expr h = heldForm(name, e, &held);
  if (held) return h;
  if (name == "Set" && raw.size() == 2) return evalSet(raw[0], evaluate(raw[1]));
  // Quiet[e]: e evaluated with no message printed.
  if (name == "Quiet" && raw.size() == 1) {
    struct Hush {
      int &n;
      explicit Hush(int &c) : n(c) { ++n; }
      ~Hush() { --n; }
    } hush(quiet_);
    return evaluate(raw[0]);
  }
  if (name == "CompoundExpression") {
    Expr r = symNull();
    for (const Expr &a : raw) r = evaluate(a);
    return r;
  }
  if (name == "MessageName" && raw.size() == 2 && isSymbol(raw[0]) && isString(raw[1])) {
    auto it = texts_.find({raw[0]->text, raw[1]->text});
    return it == texts_.end() ? e : it->second;
  }
  if (name == "Message" && !raw.empty()) {
    std::vector<Expr> rest;
    for (size_t i = 1; i < raw.size(); ++i) rest.push_back(evaluate(raw[i]));
    return evalMessage({raw[0]}, rest);
  }

  std::vector<Expr> args;
  args.reserve(raw.size());
  for (const Expr &a : raw) args.push_back(evaluate(a));

  if (isCall(head, "Function")) {
    Expr f = applyFunction(head, args);
    if (f) return f;
  }
  if (head.isSymbol() && !downValues_.empty()) {
    Expr d = applyDefinitions(head, args);
    if (d) return d;
  }
  bool handled = false;
  Expr r = builtin(name, head, args, &handled);
  if (handled) return r;
  r = externalCall(name, args, &handled);
  if (handled) return r;
  // Nothing changed: the expression itself, not a copy.
  bool same = head.identical(e->head);
  for (size_t i = 0; same && i < args.size(); ++i) same = args[i].identical(raw[i]);
  if (same) return e;
  return mkNormal(head, std::move(args));
}

Expr Kernel::builtin(const std::string &name, const Expr &head, const std::vector<Expr> &args,
                     bool *handled) {
  *handled = true;
  if (name == "Print") {
    std::string text;
    for (const Expr &a : args) text += outputText(a);
    out_.line(text);
    return symNull();
  }
  if (name == "Length" && args.size() == 1) {
    return mkInteger(args[0]->kind == Kind::Normal ? (long long)args[0]->args.size() : 0);
  }
  if (name == "SameQ" && args.size() == 2) return mkBool(sameQ(args[0], args[1]));
  if (name == "Head" && args.size() == 1)
    return args[0]->kind == Kind::Normal ? args[0]->head : mkSymbol(atomHead(args[0]));
  if (name == "Part" && args.size() >= 2) return evalPart(args);
  if ((name == "Keys" || name == "Values") && args.size() == 1) {
    Expr r = keysOrValues(args[0], name == "Keys" ? 0 : 1);
    return r ? r : mkNormal(head, args);
  }
  if (name == "Scan" && args.size() == 2) {
    // f applied to each argument of a normal expression in turn (an Association's rules, as this
    // kernel keeps it), each result dropped: Scan[Print, list] prints one line per element.
    if (args[1]->kind == Kind::Normal)
      for (const Expr &a : args[1]->args) evaluate(mkNormal(args[0], {a}));
    return symNull();
  }
  if (name == "Range" && (args.size() == 1 || args.size() == 2)) return evalRange(args);
  if (name == "Options" && args.size() == 1 && isSymbol(args[0])) {
    auto it = options_.find(args[0]->text);
    return it == options_.end() ? mkCall("List", {}) : it->second;
  }
  Expr r = linkBuiltin(name, args, handled);
  if (*handled) return r;
  r = languageBuiltin(name, args, handled);
  if (*handled) return r;
  r = stringBuiltin(name, args, handled);
  if (*handled) return r;
  r = systemBuiltin(name, args, handled);
  if (*handled) return r;
  return nullptr;
}

// Keys[e] (part 0) or Values[e] (part 1): of an Association or a list of rules, the rules' keys or
// values in order; over a list of those (and lists of lists) it threads, so Values[Values[a]] of
// an Association of Associations is a list of lists. nullptr for anything else (left unevaluated).
Expr Kernel::keysOrValues(const Expr &e, int part) {
  const bool assoc = isCall(e, "Association");
  if (!assoc && !isCall(e, "List")) return nullptr;
  std::vector<Expr> out;
  for (const Expr &a : e->args) {
    if (isCall(a, "Rule", 2) || isCall(a, "RuleDelayed", 2)) {
      out.push_back(a->args[(size_t)part]);
    } else if (assoc) {
      return nullptr;
    } else {
      Expr inner = keysOrValues(a, part);
      if (!inner) return nullptr;
      out.push_back(inner);
    }
  }
  return mkCall("List", std::move(out));
}

// The head an atom has in the language: String, Integer, Real or Symbol.
std::string Kernel::atomHead(const Expr &e) {
  if (isString(e)) return "String";
  if (isInteger(e)) return "Integer";
  if (e->kind == Kind::Symbol) return "Symbol";
  return "Real";
}

// Part[e, i, j, ...]: 0 is the head, a negative position counts from the end. A position that
// does not exist leaves the call unevaluated after Part::partw.
Expr Kernel::evalPart(const std::vector<Expr> &args) {
  Expr cur = args[0];
  for (size_t k = 1; k < args.size(); ++k) {
    const Expr &pos = args[k];
    long long n = cur->kind == Kind::Normal ? (long long)cur->args.size() : 0;
    bool ok = isInteger(pos) && (pos->integer == 0 ? cur->kind == Kind::Normal
                                                   : pos->integer >= -n && pos->integer <= n);
    if (!ok) {
      message("Part", "partw", {pos, cur});
      return mkCall("Part", args);
    }
    long long i = pos->integer;
    cur = i == 0 ? cur->head : cur->args[(size_t)(i > 0 ? i - 1 : n + i)];
  }
  return cur;
}

// Range[n] is {1, ..., n}; Range[a, b] is {a, ..., b}; bounded like the string functions.
Expr Kernel::evalRange(const std::vector<Expr> &args) {
  const long long kMaxElements = 1LL << 24;
  for (const Expr &a : args)
    if (!isInteger(a)) return mkCall("Range", args);
  long long from = args.size() == 1 ? 1 : args[0]->integer;
  long long to = args.back()->integer;
  if (to - from + 1 > kMaxElements) {
    Expr call = mkCall("Range", args);
    message("Range", "size", {call, mkInteger(kMaxElements)});
    return call;
  }
  std::vector<Expr> v;
  for (long long i = from; i <= to; ++i) v.push_back(mkInteger(i));
  return mkCall("List", std::move(v));
}

Expr Kernel::evalSet(const Expr &lhs, const Expr &value) {
  if (lhs->kind == Kind::Symbol) {
    for (const char *p : kProtected) {
      if (lhs->text == p) {
        message("Set", "wrsym", {lhs});
        return value;
      }
    }
    values_[lhs->text] = value;
    return value;
  }
  if (isCall(lhs, "MessageName", 2) && isSymbol(lhs->args[0]) && isString(lhs->args[1])) {
    texts_[{lhs->args[0]->text, lhs->args[1]->text}] = value;
    return value;
  }
  if (isCall(lhs, "Options", 1) && isSymbol(lhs->args[0])) {
    options_[lhs->args[0]->text] = value;
    return value;
  }
  message("Set", "nolhs", {lhs});
  return value;
}

// Message[sym::tag, args...]: the name is held; a name that evaluates to sym::tag is taken too.
Expr Kernel::evalMessage(const std::vector<Expr> &held, const std::vector<Expr> &args) {
  Expr name = held[0];
  if (!isCall(name, "MessageName", 2)) name = evaluate(name);
  if (!isCall(name, "MessageName", 2) || !isSymbol(name->args[0]) || !isString(name->args[1])) {
    message("Message", "name", {name});
    return symNull();
  }
  message(name->args[0]->text, name->args[1]->text, args);
  return symNull();
}

// An evaluation string of an installation: evaluated for its effect, no In/Out lines. Messages
// it causes (a syntax error, a message it issues) are printed, as a kernel prints them.
void Kernel::silentEvaluateString(const std::string &s) {
  ParseResult r = parseInput(s);
  if (r.status == ParseResult::Ok) {
    evaluate(resolveInput(r.expr));
  } else if (r.status == ParseResult::Error) {
    message("Syntax", "sntx", {mkString(r.error)});
  } else if (r.status == ParseResult::Incomplete) {
    message("Syntax", "sntxi", {});
  } else if (r.status == ParseResult::TooDeep) {
    message("Syntax", "deep", {mkInteger(kMaxDepth), mkString(r.error)});
  }
}

}  // namespace kernel
