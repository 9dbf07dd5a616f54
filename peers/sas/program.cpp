// peers/sas/program.cpp -- reading a program: source echo, comments, macro statements and calls in
// open code, and the resolution of each statement before it runs.
#include "sas/program.h"

#include <cstdio>

#include "sas/protect.h"
#include "sas/text.h"

namespace sas {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string echoLine(Session &session, const std::string &text) {
  char number[32];
  std::snprintf(number, sizeof number, "%5d", session.nextLineNumber++);
  // Passwords in data set options are blanked as XXXXXXXX, as SAS echoes them.
  return text.empty() ? std::string(number) : std::string(number) + "  " + maskPasswords(text);
}

void Program::stepTimes(const std::string &what, double seconds) {
  char line[96];
  note(what + " used (Total process time):");
  std::snprintf(line, sizeof line, "      real time           %.2f seconds", seconds);
  log_.line(line);
  std::snprintf(line, sizeof line, "      cpu time            %.2f seconds", seconds);
  log_.line(line);
}

void Program::echoThrough(Frame &f, size_t end) {
  if (!f.source) return;
  while (f.echoed < f.text.size() && f.echoed < end) {
    size_t nl = f.text.find('\n', f.echoed);
    size_t lineEnd = nl == std::string::npos ? f.text.size() : nl;
    std::string text = f.text.substr(f.echoed, lineEnd - f.echoed);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    log_.line(echoLine(session_, text));
    f.echoed = nl == std::string::npos ? f.text.size() : nl + 1;
  }
}

void Program::run(const std::string &text) {
  Frame top;
  top.text = text;
  top.source = true;
  frames_.push_back(top);
  while (!frames_.empty()) {
    size_t fi = frames_.size() - 1;
    Frame &f = frames_[fi];
    const std::string &t = f.text;
    size_t i = f.pos;
    while (i < t.size() && isBlank(t[i])) ++i;
    if (i >= t.size()) {
      echoThrough(f, t.size());
      frames_.pop_back();
      continue;
    }
    char c = t[i];
    if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      f.pos = skipBlockComment(t, i);
      continue;
    }
    if (c == ';') {  // a null statement
      f.pos = i + 1;
      echoThrough(f, f.pos);
      continue;
    }
    bool macroComment = c == '%' && i + 1 < t.size() && t[i + 1] == '*';
    if (c == '*' || macroComment) {  // a comment statement, to its ';'
      size_t semi = findSemicolon(t, i);
      f.pos = semi == std::string::npos ? t.size() : semi + 1;
      echoThrough(f, f.pos);
      continue;
    }
    size_t len = macroWordLength(t, i);
    if (len) {
      std::string w = lower(t.substr(i + 1, len));
      size_t body = i + 1 + len;
      if (w == "let" || w == "put" || w == "global" || w == "local") {
        size_t semi = findSemicolon(t, body);
        size_t e = semi == std::string::npos ? t.size() : semi;
        f.pos = semi == std::string::npos ? t.size() : semi + 1;
        echoThrough(f, f.pos);
        std::string rest = t.substr(body, e - body);
        if (w == "let") macros_.let(rest);
        else if (w == "put") macros_.put(rest);
        else if (w == "global") macros_.global(rest);
        else error("The %LOCAL statement is not valid in open code.");
        continue;
      }
      if (w == "macro") {
        size_t semi = findSemicolon(t, body);
        size_t bodyEnd = 0;
        size_t e = semi == std::string::npos ? std::string::npos : findMacroEnd(t, semi + 1, &bodyEnd);
        if (e == std::string::npos) {
          f.pos = t.size();
          echoThrough(f, f.pos);
          error("The %MACRO statement has no matching %MEND statement.");
          continue;
        }
        f.pos = e;
        echoThrough(f, e);
        macros_.define(t.substr(body, semi - body), t.substr(semi + 1, bodyEnd - semi - 1));
        continue;
      }
      if (isMacroStatementWord(w)) {
        size_t semi = findSemicolon(t, body);
        f.pos = semi == std::string::npos ? t.size() : semi + 1;
        echoThrough(f, f.pos);
        error("The %" + upper(w) + " statement is not valid in open code.");
        continue;
      }
      if (const MacroDef *def = session_.findMacro(w)) {
        std::string generated;
        echoThrough(f, body);  // the call's line is read before the macro runs
        size_t e = macros_.callAt(t, i, *def, &generated);
        frames_[fi].pos = e;
        echoThrough(frames_[fi], e);
        if (!generated.empty()) {
          Frame g;
          g.text = generated;
          frames_.push_back(g);
        }
        continue;
      }
      // A macro function or an unknown name: part of an ordinary statement.
    }
    size_t semi = findSemicolon(t, i);
    size_t e = semi == std::string::npos ? t.size() : semi;
    std::string raw = t.substr(i, e - i);
    f.pos = semi == std::string::npos ? t.size() : semi + 1;
    echoThrough(f, f.pos);
    std::string resolved = macros_.resolve(raw);
    // Generated text may hold more than one statement.
    size_t s = 0;
    while (true) {
      size_t k = findSemicolon(resolved, s);
      std::string one = resolved.substr(s, k == std::string::npos ? std::string::npos : k - s);
      if (!trim(stripQuoting(one)).empty()) execute(stripQuoting(one));
      if (k == std::string::npos) break;
      s = k + 1;
    }
  }
  endStep();
}

}  // namespace sas
