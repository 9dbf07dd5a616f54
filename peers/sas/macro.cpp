// peers/sas/macro.cpp -- the macro processor: references, macro functions, macro statements and
// calls of defined macros (%EVAL and the %IF condition are in macroEval.cpp).
#include "sas/macro.h"

#include "sas/lexer.h"
#include "sas/text.h"

namespace sas {

namespace {

constexpr int kMaxNesting = 50;  // macro calls within macro calls
constexpr int kMaxFunctionNesting = 200;  // macro functions within the arguments of macro functions

size_t skipBlanks(const std::string &t, size_t i) {
  while (i < t.size() && isBlank(t[i])) ++i;
  return i;
}

// The argument list that starts at t[pos] == '(' up to its matching ')': the text inside and the
// index past the ')'. false when it is not closed.
bool parenArgument(const std::string &t, size_t pos, std::string *inside, size_t *end) {
  int depth = 0;
  for (TextScan s{t, pos, kSkipStrings | kSkipMacroQuoting}; s.more(); ++s.i) {
    char c = t[s.i];
    if (c == '(') ++depth;
    else if (c == ')' && --depth == 0) {
      *inside = t.substr(pos + 1, s.i - pos - 1);
      *end = s.i + 1;
      return true;
    }
  }
  return false;
}

// Splits at commas outside parentheses, strings and macro quoting.
std::vector<std::string> splitArguments(const std::string &t) {
  std::vector<std::string> out;
  int depth = 0;
  size_t start = 0;
  for (TextScan s{t, 0, kSkipStrings | kSkipMacroQuoting}; s.more(); ++s.i) {
    char c = t[s.i];
    if (c == '(') ++depth;
    else if (c == ')') --depth;
    else if (c == ',' && depth == 0) {
      out.push_back(t.substr(start, s.i - start));
      start = s.i + 1;
    }
  }
  out.push_back(t.substr(start));
  return out;
}

// The words of a list separated by blanks.
std::vector<std::string> blankSeparated(const std::string &t) {
  std::vector<std::string> out;
  size_t s = 0;
  for (size_t k = 0; k <= t.size(); ++k)
    if (k == t.size() || isBlank(t[k])) {
      if (k > s) out.push_back(t.substr(s, k - s));
      s = k + 1;
    }
  return out;
}

bool isQuotingFunction(const std::string &lw) {
  return lw == "str" || lw == "nrstr" || lw == "quote" || lw == "nrquote" || lw == "bquote" || lw == "nrbquote" ||
         lw == "superq";
}

bool isMacroFunction(const std::string &lw) {
  return isQuotingFunction(lw) || lw == "eval" || lw == "sysfunc" || lw == "qsysfunc" || lw == "upcase" ||
         lw == "qupcase" || lw == "length";
}

std::string quoted(const std::string &s) { return std::string(1, kQuoteOpen) + s + kQuoteClose; }

// The index of the macro keyword %<word> at or after pos, outside strings and macro quoting.
size_t findKeyword(const std::string &t, size_t pos, const char *word) {
  TextScan s{t, pos, kSkipStrings | kSkipMacroQuoting};
  while (s.more()) {
    size_t len = macroWordLength(t, s.i);
    if (len && iequals(t.substr(s.i + 1, len), word)) return s.i;
    s.i += len ? len + 1 : 1;
  }
  return std::string::npos;
}

// The '%' of the %<close> that closes an %<open> (lower-case words) whose statement ended before
// pos, nested pairs counted, outside what skips names; npos when none.
size_t findClosing(const std::string &t, size_t pos, const char *open, const char *close, unsigned skips) {
  int depth = 1;
  TextScan s{t, pos, skips};
  while (s.more()) {
    size_t len = macroWordLength(t, s.i);
    if (len) {
      std::string w = lower(t.substr(s.i + 1, len));
      if (w == open) ++depth;
      else if (w == close && --depth == 0) return s.i;
    }
    s.i += len ? len + 1 : 1;
  }
  return std::string::npos;
}

// The '%' of the %END that closes a %DO whose statement ended before pos; npos when none.
size_t findMatchingEnd(const std::string &t, size_t pos) { return findClosing(t, pos, "do", "end", kSkipStrings); }

// A clause of %THEN or %ELSE starting at pos: the macro text to run and the index past it.
// A %DO; ... %END; block gives its inside; a macro statement (or a nested %IF) is the clause as
// written; other text runs to its ';', which is not part of the clause.
bool parseClause(const std::string &t, size_t pos, std::string *clause, size_t *end) {
  size_t i = skipBlanks(t, pos);
  size_t len = macroWordLength(t, i);
  std::string w = len ? lower(t.substr(i + 1, len)) : std::string();
  if (w == "do") {
    size_t semi = findSemicolon(t, i);
    if (semi == std::string::npos) return false;
    size_t e = findMatchingEnd(t, semi + 1);
    if (e == std::string::npos) return false;
    *clause = t.substr(semi + 1, e - semi - 1);
    size_t after = findSemicolon(t, e);
    *end = after == std::string::npos ? t.size() : after + 1;
    return true;
  }
  if (w == "if") {
    // A nested %IF: up to the end of its own clauses, found by parsing them.
    size_t then = findKeyword(t, i + 3, "then");
    if (then == std::string::npos) return false;
    std::string inner;
    size_t e = 0;
    if (!parseClause(t, then + 5, &inner, &e)) return false;
    size_t k = skipBlanks(t, e);
    size_t l2 = macroWordLength(t, k);
    if (l2 && iequals(t.substr(k + 1, l2), "else") && !parseClause(t, k + 5, &inner, &e)) return false;
    *clause = t.substr(i, e - i);
    *end = e;
    return true;
  }
  size_t semi = findSemicolon(t, i);
  if (semi == std::string::npos) {
    *clause = t.substr(i);
    *end = t.size();
    return true;
  }
  if (len && isMacroStatementWord(w)) {
    *clause = t.substr(i, semi + 1 - i);
  } else {
    *clause = t.substr(i, semi - i);
  }
  *end = semi + 1;
  return true;
}

}  // namespace

bool isMacroStatementWord(const std::string &w) {
  return w == "let" || w == "put" || w == "if" || w == "then" || w == "else" || w == "do" || w == "end" ||
         w == "global" || w == "local" || w == "macro" || w == "mend";
}

size_t macroWordLength(const std::string &text, size_t pos) {
  if (pos + 1 >= text.size() || text[pos] != '%' || !isNameStart(text[pos + 1])) return 0;
  size_t e = pos + 1;
  while (e < text.size() && isNameChar(text[e])) ++e;
  return e - pos - 1;
}

size_t findMacroEnd(const std::string &text, size_t bodyStart, size_t *bodyEnd) {
  size_t mend = findClosing(text, bodyStart, "macro", "mend", kSkipStrings | kSkipComments);
  if (mend == std::string::npos) return std::string::npos;
  *bodyEnd = mend;
  size_t semi = findSemicolon(text, mend);
  return semi == std::string::npos ? text.size() : semi + 1;
}

void MacroProcessor::error(const std::string &text) {
  log_.line("ERROR: " + text);
  session_.raiseSyscc(8);
}

void MacroProcessor::warning(const std::string &text) {
  log_.line("WARNING: " + text);
  session_.raiseSyscc(4);
}

void MacroProcessor::note(const std::string &text) { log_.line("NOTE: " + text); }

bool MacroProcessor::lookup(const std::string &name, std::string *value) const {
  std::string key = upper(name);
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    auto f = it->find(key);
    if (f != it->end()) {
      *value = f->second;
      return true;
    }
  }
  return session_.getMacroVar(key, value);
}

void MacroProcessor::assign(const std::string &name, const std::string &value) {
  std::string key = upper(name);
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    auto f = it->find(key);
    if (f != it->end()) {
      f->second = value;
      return;
    }
  }
  if (scopes_.empty() || session_.hasMacroVar(key)) session_.setMacroVar(key, value);
  else scopes_.back()[key] = value;
}

std::string MacroProcessor::resolve(const std::string &text) {
  bool rescan = false;
  std::string out = resolvePass(text, &rescan);
  for (int n = 0; rescan && n < 20; ++n) {
    rescan = false;
    out = resolvePass(out, &rescan);
  }
  return out;
}

std::string MacroProcessor::resolvePass(const std::string &t, bool *rescan) {
  std::string out;
  size_t n = t.size();
  TextScan s{t, 0, kSkipSingleQuoted | kSkipMacroQuoting};
  size_t &i = s.i;
  while (s.more(&out)) {  // single-quoted strings and quoted text stay as written
    char c = t[i];
    if (c == '&' && i + 1 < n && t[i + 1] == '&') {
      out += '&';
      i += 2;
      *rescan = true;
    } else if (c == '&' && i + 1 < n && isNameStart(t[i + 1])) {
      size_t e = i + 1;
      while (e < n && isNameChar(t[e])) ++e;
      std::string name = t.substr(i + 1, e - i - 1), value;
      bool dot = e < n && t[e] == '.';
      if (lookup(name, &value)) {
        out += value;
        i = dot ? e + 1 : e;
      } else {
        warning("Apparent symbolic reference " + upper(name) + " not resolved.");
        out.append(t, i, e - i);
        i = e;
      }
    } else if (c == '%' && macroWordLength(t, i)) {
      size_t len = macroWordLength(t, i);
      std::string word = t.substr(i + 1, len), lw = lower(word);
      size_t after = i + 1 + len;
      const MacroDef *def = session_.findMacro(word);
      if (isMacroFunction(lw)) {
        size_t k = skipBlanks(t, after);
        std::string arg;
        size_t e = 0;
        if (k < n && t[k] == '(' && parenArgument(t, k, &arg, &e)) {
          // Macro functions resolve their arguments by recursion: bounded, one ERROR for a whole nest.
          if (functionDepth_ >= kMaxFunctionNesting) {
            if (!functionTooDeep_) error("Macro functions are nested more than " +
                                         std::to_string(kMaxFunctionNesting) + " levels deep.");
            functionTooDeep_ = true;
          } else {
            ++functionDepth_;
            out += macroFunction(lw, arg);
            if (--functionDepth_ == 0) functionTooDeep_ = false;
          }
          i = e;
        } else {
          error("Expected open parenthesis after macro function name not found.");
          i = after;
        }
      } else if (def) {
        std::string generated;
        i = callAt(t, i, *def, &generated);
        out += generated;
      } else {
        if (!isMacroStatementWord(lw)) warning("Apparent invocation of macro " + upper(word) + " not resolved.");
        out.append(t, i, after - i);
        i = after;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string MacroProcessor::macroFunction(const std::string &lw, const std::string &arg) {
  if (lw == "nrstr") return quoted(arg);
  if (lw == "str" || lw == "quote" || lw == "nrquote" || lw == "bquote" || lw == "nrbquote")
    return quoted(stripQuoting(resolve(arg)));
  if (lw == "superq") {
    std::string value;
    std::string name = trim(stripQuoting(resolve(arg)));
    if (!lookup(name, &value)) warning("Apparent symbolic reference " + upper(name) + " not resolved.");
    return quoted(stripQuoting(value));
  }
  if (lw == "upcase" || lw == "qupcase") {
    std::string v = upper(resolve(arg));
    return lw == "qupcase" ? quoted(stripQuoting(v)) : v;
  }
  if (lw == "length") return std::to_string(stripQuoting(resolve(arg)).size());
  if (lw == "eval") {
    std::string value;
    return evaluateReported(resolve(arg), &value) ? value : "";
  }
  return sysfunc(resolve(arg), lw == "qsysfunc");
}

std::string MacroProcessor::sysfunc(const std::string &callText, bool quote) {
  std::vector<std::string> parts = splitArguments(callText);  // the call, then an optional format
  std::string call = trim(stripQuoting(parts[0]));
  size_t open = call.find('(');
  std::string fname = upper(trim(call.substr(0, open)));
  std::string args;
  if (open != std::string::npos) {
    size_t close = call.rfind(')');
    args = call.substr(open + 1, (close == std::string::npos || close < open ? call.size() : close) - open - 1);
  }
  std::string result;
  if (fname == "GETOPTION") {
    std::string opt = upper(trim(unquote(trim(splitArguments(args)[0]))));
    const Options &o = session_.options;
    if (opt == "SYNTAXCHECK") result = o.syntaxcheck ? "SYNTAXCHECK" : "NOSYNTAXCHECK";
    else if (opt == "DMSSYNCHK") result = o.dmssynchk ? "DMSSYNCHK" : "NODMSSYNCHK";
    else if (opt == "FMTERR") result = o.fmterr ? "FMTERR" : "NOFMTERR";
    else if (opt == "REPLACE") result = o.replace ? "REPLACE" : "NOREPLACE";
    else if (opt == "OBS") result = std::to_string(o.obs);
    else if (opt == "VALIDMEMNAME") result = o.validmemnameExtend ? "EXTEND" : "COMPATIBLE";
    else if (opt == "FMTSEARCH") {
      result = "(";
      for (size_t k = 0; k < o.fmtsearch.size(); ++k) result += (k ? " " : "") + o.fmtsearch[k];
      result += ")";
    } else {
      warning("Argument 1 to function GETOPTION referenced by the %SYSFUNC or %QSYSFUNC macro function is out of "
              "range.");
    }
  } else {
    error("Function " + fname + " referenced by the %SYSFUNC or %QSYSFUNC macro function is not found.");
  }
  return quote ? quoted(result) : result;
}

size_t MacroProcessor::callAt(const std::string &t, size_t pos, const MacroDef &def, std::string *generated) {
  size_t len = macroWordLength(t, pos);
  size_t after = pos + 1 + len;
  std::string args;
  bool hasArgs = false;
  if (!def.positional.empty() || !def.keyword.empty()) {
    size_t k = skipBlanks(t, after);
    size_t e = 0;
    if (k < t.size() && t[k] == '(' && parenArgument(t, k, &args, &e)) {
      hasArgs = true;
      after = e;
    }
  }
  *generated = trim(call(def, args, hasArgs));
  return after;
}

std::string MacroProcessor::call(const MacroDef &def, const std::string &argText, bool hasArgs) {
  if ((int)running_.size() >= kMaxNesting) {
    error("Maximum level of nesting of macro functions exceeded.");
    return "";
  }
  std::map<std::string, std::string> scope;
  for (const std::string &p : def.positional) scope[p] = "";
  for (const auto &kw : def.keyword) scope[kw.first] = kw.second;
  if (hasArgs) {
    size_t nPos = 0;
    for (const std::string &raw : splitArguments(argText)) {
      std::string a = trim(raw);
      size_t eq = a.find('=');
      std::string key = eq == std::string::npos ? std::string() : upper(trim(a.substr(0, eq)));
      bool isKeyword = false;
      for (const auto &kw : def.keyword) isKeyword = isKeyword || kw.first == key;
      if (isKeyword) {
        scope[key] = trim(resolve(a.substr(eq + 1)));
      } else if (nPos < def.positional.size()) {
        scope[def.positional[nPos++]] = trim(resolve(a));
      } else if (!(a.empty() && def.positional.empty())) {
        error("More positional parameters found than defined.");
        return "";
      }
    }
  }
  scopes_.push_back(scope);
  running_.push_back(def.name);
  bool wasStopped = stop_;
  stop_ = false;
  std::string out = runText(def.body);
  stop_ = wasStopped;
  running_.pop_back();
  scopes_.pop_back();
  return out;
}

std::string MacroProcessor::runText(const std::string &t) {
  std::string out;
  TextScan s{t, 0, kSkipStrings | kSkipMacroQuoting};
  size_t &i = s.i;
  size_t chunk = 0;
  auto flushText = [&](size_t upTo) {
    if (upTo > chunk) out += resolve(t.substr(chunk, upTo - chunk));
  };
  while (!stop_ && s.more()) {
    char c = t[i];
    if (c == '%' && i + 1 < t.size() && t[i + 1] == '*') {  // a macro comment, to its ';'
      flushText(i);
      size_t semi = findSemicolon(t, i);
      i = chunk = semi == std::string::npos ? t.size() : semi + 1;
      continue;
    }
    size_t len = macroWordLength(t, i);
    std::string w = len ? lower(t.substr(i + 1, len)) : std::string();
    if (!len || !isMacroStatementWord(w)) {
      i += len ? len + 1 : 1;
      continue;
    }
    flushText(i);
    size_t body = i + 1 + len;
    if (w == "let" || w == "put" || w == "global" || w == "local") {
      size_t semi = findSemicolon(t, body);
      size_t e = semi == std::string::npos ? t.size() : semi;
      std::string rest = t.substr(body, e - body);
      if (w == "let") let(rest);
      else if (w == "put") put(rest);
      else if (w == "global") global(rest);
      else
        for (const std::string &names : splitArguments(trim(rest)))
          for (const std::string &v : blankSeparated(names))
            if (!scopes_.empty()) scopes_.back()[upper(v)] = "";
      i = chunk = semi == std::string::npos ? t.size() : semi + 1;
    } else if (w == "if") {
      i = chunk = runIf(t, i, &out);
    } else if (w == "do") {
      size_t semi = findSemicolon(t, body);
      std::string rest = semi == std::string::npos ? std::string() : trim(t.substr(body, semi - body));
      size_t e = semi == std::string::npos ? std::string::npos : findMatchingEnd(t, semi + 1);
      if (!rest.empty() || e == std::string::npos) {
        error(rest.empty() ? "There is no matching %END statement for the %DO statement."
                           : "Only a plain %DO; block is supported by this SAS stand-in.");
        stop_ = true;
        break;
      }
      out += runText(t.substr(semi + 1, e - semi - 1));
      size_t after = findSemicolon(t, e);
      i = chunk = after == std::string::npos ? t.size() : after + 1;
    } else if (w == "macro") {
      size_t semi = findSemicolon(t, body);
      size_t bodyEnd = 0;
      size_t e = semi == std::string::npos ? std::string::npos : findMacroEnd(t, semi + 1, &bodyEnd);
      if (e == std::string::npos) {
        error("The %MACRO statement has no matching %MEND statement.");
        stop_ = true;
        break;
      }
      define(t.substr(body, semi - body), t.substr(semi + 1, bodyEnd - semi - 1));
      i = chunk = e;
    } else {
      error("There is no matching %" + upper(w == "then" || w == "else" ? std::string("if") : std::string("do")) +
            " statement for the %" + upper(w) + ". This statement will be ignored.");
      size_t semi = findSemicolon(t, body);
      i = chunk = semi == std::string::npos ? t.size() : semi + 1;
    }
  }
  if (!stop_) flushText(t.size());
  if (stop_ && !running_.empty()) {
    error("The macro " + running_.back() + " will stop executing.");
  }
  return out;
}

size_t MacroProcessor::runIf(const std::string &t, size_t pos, std::string *out) {
  size_t then = findKeyword(t, pos + 3, "then");
  if (then == std::string::npos) {
    error("Expected %THEN statement not found.");
    stop_ = true;
    return t.size();
  }
  std::string cond = t.substr(pos + 3, then - pos - 3);
  std::string thenClause, elseClause;
  size_t end = 0;
  if (!parseClause(t, then + 5, &thenClause, &end)) {
    error("There is no matching %END statement for the %DO statement.");
    stop_ = true;
    return t.size();
  }
  bool hasElse = false;
  size_t k = skipBlanks(t, end);
  size_t len = macroWordLength(t, k);
  if (len && iequals(t.substr(k + 1, len), "else")) {
    hasElse = true;
    if (!parseClause(t, k + 5, &elseClause, &end)) {
      error("There is no matching %END statement for the %DO statement.");
      stop_ = true;
      return t.size();
    }
  }
  std::string value, expr = resolve(cond);
  if (!evaluateReported(expr, &value)) {
    stop_ = true;
    return end;
  }
  int64_t truth = 0;
  if (!parseInteger(value, &truth)) {
    characterOperand(expr);
    stop_ = true;
    return end;
  }
  if (truth != 0) *out += runText(thenClause);
  else if (hasElse) *out += runText(elseClause);
  return end;
}

void MacroProcessor::let(const std::string &rest) {
  size_t eq = rest.find('=');
  if (eq == std::string::npos) {
    error("Expected equal sign not found in %LET statement.");
    return;
  }
  std::string name = trim(stripQuoting(resolve(rest.substr(0, eq))));
  bool valid = !name.empty() && isNameStart(name[0]);
  for (char c : name) valid = valid && isNameChar(c);
  if (!valid) {
    error("Symbolic variable name " + upper(name) + " must contain only letters, digits, and underscores.");
    return;
  }
  if (upper(name) == "SYSERR") {
    error("Attempt to %LET automatic macro variable SYSERR which is read-only.");
    return;
  }
  assign(name, trim(resolve(rest.substr(eq + 1))));
}

void MacroProcessor::put(const std::string &rest) {
  std::string raw = stripQuoting(resolve(rest)), text;
  for (size_t k = 0; k < raw.size(); ++k) {  // a line end inside the statement is one blank
    if (raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n') continue;
    text += raw[k] == '\r' || raw[k] == '\n' ? ' ' : raw[k];
  }
  size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  size_t e = text.size();
  while (e > b && text[e - 1] == ' ') --e;
  log_.line(text.substr(b, e - b));
}

void MacroProcessor::global(const std::string &rest) {
  for (const std::string &v : blankSeparated(trim(stripQuoting(resolve(rest)))))
    if (!session_.hasMacroVar(v)) session_.setMacroVar(v, "");
}

bool MacroProcessor::define(const std::string &header, const std::string &body) {
  std::string h = trim(header);
  size_t slash = h.find('/');  // macro options (/ STORE, / MINOPERATOR, ...) are accepted and ignored
  if (slash != std::string::npos) h = trim(h.substr(0, slash));
  size_t e = 0;
  while (e < h.size() && isNameChar(h[e])) ++e;
  MacroDef def;
  def.name = upper(h.substr(0, e));
  if (def.name.empty() || !isNameStart(def.name[0])) {
    error("Invalid macro name " + h + ".  It should be a valid SAS identifier no longer than 32 characters.");
    return false;
  }
  std::string rest = trim(h.substr(e));
  if (!rest.empty()) {
    std::string params;
    size_t end = 0;
    if (rest[0] != '(' || !parenArgument(rest, 0, &params, &end) || !trim(rest.substr(end)).empty()) {
      error("Invalid macro parameter list for macro " + def.name + ".");
      return false;
    }
    if (!trim(params).empty()) {
      for (const std::string &raw : splitArguments(params)) {
        std::string p = trim(raw);
        size_t eq = p.find('=');
        if (eq == std::string::npos) def.positional.push_back(upper(p));
        else def.keyword.push_back({upper(trim(p.substr(0, eq))), trim(p.substr(eq + 1))});
      }
    }
  }
  def.body = body;
  session_.defineMacro(def);
  return true;
}

}  // namespace sas
