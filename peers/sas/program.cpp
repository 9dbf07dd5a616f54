// peers/sas/program.cpp -- reading a program: source echo, comments, macro statements and calls in
// open code, and the resolution of each statement before it runs.
#include "sas/program.h"

#include <cstdio>

#include "sas/protect.h"
#include "sas/text.h"

namespace sas {

std::string echoLine(Session &session, const std::string &text) {
  std::string number = std::to_string(session.nextLineNumber++);
  if (text.empty()) return number;
  // Passwords in data set options are blanked as XXXXXXXX, as SAS echoes them.
  return number + std::string(number.size() < kEchoIndent ? kEchoIndent - number.size() : 1, ' ') + maskPasswords(text);
}

namespace {

// A source line into the log, in continuation lines when it is longer than the line size: each
// piece is broken at the last blank that keeps it within the line (or at the width when there is
// none), the blank dropped.
void echoSource(EchoLog &log, Session &session, const std::string &source) {
  const std::string text = maskPasswords(source);  // before the line is cut into pieces
  size_t width = size_t(session.options.linesize > int(kEchoIndent) + 8 ? session.options.linesize : 132);
  size_t room = width - kEchoIndent;
  if (text.size() <= room) {
    int n = session.nextLineNumber;
    log.echo(n, echoLine(session, text));
    return;
  }
  int number = session.nextLineNumber;
  size_t b = 0;
  bool first = true;
  while (b < text.size()) {
    std::string prefix = first ? std::string() : std::to_string(number) + "  ! ";
    size_t avail = first ? room : (width > prefix.size() + 8 ? width - prefix.size() : 8);
    size_t n = text.size() - b;
    size_t cut = n;
    if (n > avail) {
      // The last blank within this piece (searched only there: a long line without blanks stays linear).
      size_t blank = b + avail;
      while (blank > b && text[blank] != ' ') --blank;
      cut = blank > b ? blank - b : avail;
    }
    std::string piece = text.substr(b, cut);
    if (first) log.echo(number, echoLine(session, piece));
    else log.echo(number, prefix + piece);
    b += cut;
    if (b < text.size() && text[b] == ' ' && cut < n) ++b;
    first = false;
  }
}

}  // namespace

void Program::stepTimes(const std::string &what, double seconds) {
  if (session_.clockStands) seconds = 0;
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
    echoSource(echo_, session_, text);
    f.lastLineStart = f.echoed;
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
    Place start;
    if (f.source) {
      // On the last line echoed (whose start echoThrough kept), or on a later one: counted forward
      // from the first line not yet echoed, so that long lines of many statements stay linear.
      size_t lineStart = f.lastLineStart;
      if (i < f.echoed) {
        start.line = session_.nextLineNumber - 1;
      } else {
        start.line = session_.nextLineNumber;
        lineStart = f.echoed;
        for (size_t q = f.echoed; q < i; ++q)
          if (t[q] == '\n') {
            ++start.line;
            lineStart = q + 1;
          }
      }
      start.col = int(i - lineStart) + 1;
    } else {
      start.line = session_.nextLineNumber - 1;
      start.col = 1;
    }
    f.pos = semi == std::string::npos ? t.size() : semi + 1;
    echo_.hold(true);
    echoThrough(frames_[fi], f.pos);
    echo_.hold(false);
    std::string resolved = macros_.resolve(raw);
    bool exact = frames_[fi].source && resolved == raw;
    // Generated text may hold more than one statement.
    size_t s = 0;
    while (true) {
      size_t k = findSemicolon(resolved, s);
      std::string one = resolved.substr(s, k == std::string::npos ? std::string::npos : k - s);
      std::string plain = stripQuoting(one);
      cur_ = Current();
      cur_.exact = exact && plain.size() == one.size();
      cur_.line = start.line;
      cur_.col = start.col;
      cur_.length = plain.size();
      // An unchanged source statement holds no ';' of its own, so it is the only one (s is 0).
      if (cur_.exact) {
        for (size_t q = 0; q < plain.size(); ++q)
          if (plain[q] == '\n') cur_.lineStarts.push_back(q + 1);
      }
      if (!trim(plain).empty()) execute(plain);
      echo_.flush();
      if (k == std::string::npos) break;
      s = k + 1;
    }
    bool four = false;
    if (step_ && dataStepWantsLines(*step_, &four)) readDatalines(frames_[fi], four);
  }
  endStep();
  echo_.flush();
}

void EchoLog::echo(int number, const std::string &text) {
  if (holding_) {
    held_.push_back({number, text});
    return;
  }
  flush();
  out_.line(text);
}

bool EchoLog::insertAfter(int number, const std::vector<std::string> &lines) {
  size_t at = held_.size();
  while (at > 0 && held_[at - 1].first != number) --at;
  if (at == 0) return false;
  for (const std::string &l : lines) held_.insert(held_.begin() + long(at++), {0, l});
  return true;
}

void EchoLog::flush() {
  for (const auto &h : held_) out_.line(h.second);
  held_.clear();
}

Place Program::placeOf(size_t off) const {
  Place p;
  p.line = cur_.line;
  p.col = cur_.col + int(off);
  if (!cur_.exact) return p;
  // The last line start at or before off.
  size_t lo = 0, hi = cur_.lineStarts.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (cur_.lineStarts[mid] <= off) lo = mid + 1;
    else hi = mid;
  }
  if (lo > 0) {
    p.line = cur_.line + int(lo);
    p.col = int(off - cur_.lineStarts[lo - 1]) + 1;
  }
  return p;
}

void Program::errorMarker(size_t off, size_t len, const std::vector<int> &codes) {
  if (!cur_.exact) return;
  Place p = placeOf(off);
  std::string pad(kEchoIndent + size_t(p.col > 0 ? p.col - 1 : 0), ' ');
  std::vector<std::string> lines{pad + std::string(len ? len : 1, '-')};
  for (int c : codes) lines.push_back(pad + std::to_string(c));
  // Under its own line while the statement's lines are held back; else after what was written.
  if (!echo_.insertAfter(p.line, lines))
    for (const std::string &l : lines) log_.line(l);
}

void Program::codedError(size_t off, size_t len, int code, int sub, const std::string &text) {
  errorMarker(off, len, {code});
  log_.line("ERROR " + std::to_string(code) + "-" + std::to_string(sub) + ": " + text);
  log_.line("");
  session_.raiseSyscc(8);
  failStep();
}

void Program::syntaxError(size_t off, size_t len, const std::string &expected, bool one) {
  if (one) {
    errorMarker(off, len, {79});
    log_.line("ERROR 79-322: Expecting a " + expected + ".");
  } else {
    errorMarker(off, len, {22, 76});
    log_.line("ERROR 22-322: Syntax error, expecting one of the following: a name, a quoted string, a numeric "
              "constant, a datetime constant, a missing value, INPUT, PUT.");
    log_.line("");
    log_.line("ERROR 76-322: Syntax error, statement will be ignored.");
  }
  log_.line("");
  session_.raiseSyscc(8);
  failStep();
}

void Program::readDatalines(Frame &f, bool four) {
  if (!f.source) {
    error("The macro generated CARDS (data lines) for the DATA step, which could cause incorrect results.  The "
          "DATA step will not be executed.");
    failStep();
    endStep();
    return;
  }
  const std::string &t = f.text;
  // The data start on the line after the one holding the statement's ';'.
  if (f.echoed < f.pos) echoThrough(f, f.pos);
  size_t at = f.echoed;
  while (at < t.size()) {
    size_t nl = t.find('\n', at);
    size_t lineEnd = nl == std::string::npos ? t.size() : nl;
    std::string line = t.substr(at, lineEnd - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool ends = four ? line.compare(0, 4, ";;;;") == 0 : line.find(';') != std::string::npos;
    if (ends) break;
    step_->datalines.push_back(line);
    step_->datalineNumbers.push_back(session_.nextLineNumber);
    echoSource(echo_, session_, line);
    f.lastLineStart = at;
    at = nl == std::string::npos ? t.size() : nl + 1;
  }
  f.echoed = at;
  f.pos = at;
  // The terminating line is echoed before the step runs; what follows its ';' is read as usual.
  if (at < t.size()) {
    size_t nl = t.find('\n', at);
    echoThrough(f, nl == std::string::npos ? t.size() : nl + 1);
  }
  endStep();
}

}  // namespace sas
