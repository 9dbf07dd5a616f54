// peers/sas/lexer.cpp -- the word scanner of SAS text.
#include "sas/lexer.h"

#include <cctype>

#include "sas/text.h"

namespace sas {

std::string stripQuoting(const std::string &s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != kQuoteOpen && c != kQuoteClose) out += c;
  return out;
}

size_t skipQuoted(const std::string &text, size_t pos) {
  char q = text[pos];
  size_t i = pos + 1;
  while (i < text.size()) {
    if (text[i] == q) {
      if (i + 1 < text.size() && text[i + 1] == q) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return text.size();
}

size_t skipBlockComment(const std::string &text, size_t pos) {
  size_t e = text.find("*/", pos + 2);
  return e == std::string::npos ? text.size() : e + 2;
}

size_t skipMacroQuoted(const std::string &text, size_t pos) {
  int depth = 0;
  for (size_t i = pos; i < text.size(); ++i) {
    if (text[i] == kQuoteOpen) ++depth;
    else if (text[i] == kQuoteClose && --depth == 0) return i + 1;
  }
  return text.size();
}

bool TextScan::more(std::string *passed) {
  while (i < text.size()) {
    char c = text[i];
    size_t e = i;
    if ((c == '\'' && (skips & (kSkipStrings | kSkipSingleQuoted))) || (c == '"' && (skips & kSkipStrings)))
      e = skipQuoted(text, i);
    else if (c == '/' && (skips & kSkipComments) && i + 1 < text.size() && text[i + 1] == '*')
      e = skipBlockComment(text, i);
    else if (c == kQuoteOpen && (skips & kSkipMacroQuoting))
      e = skipMacroQuoted(text, i);
    else
      return true;
    if (passed) passed->append(text, i, e - i);
    i = e;
  }
  return false;
}

size_t findSemicolon(const std::string &text, size_t pos) {
  for (TextScan s{text, pos, kSkipStrings | kSkipComments | kSkipMacroQuoting}; s.more(); ++s.i)
    if (text[s.i] == ';') return s.i;
  return std::string::npos;
}

std::string removeBlockComments(const std::string &text) {
  std::string out;
  TextScan s{text, 0, kSkipStrings};
  while (s.more(&out)) {  // strings are copied as they are
    if (text[s.i] == '/' && s.i + 1 < text.size() && text[s.i + 1] == '*') {
      s.i = skipBlockComment(text, s.i);
      out += ' ';
    } else {
      out += text[s.i++];
    }
  }
  return out;
}

bool tokenize(const std::string &stmt, std::vector<Token> *tokens, std::string *why) {
  tokens->clear();
  size_t i = 0, n = stmt.size();
  while (i < n) {
    char c = stmt[i];
    if (std::isspace((unsigned char)c)) {
      ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && stmt[i + 1] == '*') {  // a comment inside the statement: a blank
      i = skipBlockComment(stmt, i);
      continue;
    }
    Token t;
    t.pos = i;
    if (c == '\'' || c == '"') {
      size_t e = skipQuoted(stmt, i);
      if (e >= n && (e - i < 2 || stmt[e - 1] != c)) {
        if (why) *why = "The quoted string is not closed.";
        return false;
      }
      t.kind = TokKind::String;
      t.quote = c;
      for (size_t k = i + 1; k + 1 < e; ++k) {
        t.text += stmt[k];
        if (stmt[k] == c) ++k;  // a doubled quote stands for one
      }
      i = e;
      if (i < n && (stmt[i] == 'n' || stmt[i] == 'N') && !(i + 1 < n && isNameChar(stmt[i + 1]))) {
        t.nameLiteral = true;
        ++i;
      }
    } else if (isNameStart(c)) {
      t.kind = TokKind::Word;
      size_t e = i;
      while (e < n && isNameChar(stmt[e])) ++e;
      t.text = stmt.substr(i, e - i);
      i = e;
    } else if (std::isdigit((unsigned char)c) || (c == '.' && i + 1 < n && std::isdigit((unsigned char)stmt[i + 1]))) {
      t.kind = TokKind::Number;
      size_t e = i;
      while (e < n && (std::isdigit((unsigned char)stmt[e]) || stmt[e] == '.')) ++e;
      if (e < n && (stmt[e] == 'e' || stmt[e] == 'E')) {
        size_t f = e + 1;
        if (f < n && (stmt[f] == '+' || stmt[f] == '-')) ++f;
        if (f < n && std::isdigit((unsigned char)stmt[f])) {
          e = f;
          while (e < n && std::isdigit((unsigned char)stmt[e])) ++e;
        }
      }
      t.text = stmt.substr(i, e - i);
      i = e;
    } else {
      t.kind = TokKind::Symbol;
      static const char *const kPairs[] = {"<=", ">=", "^=", "~=", "**", "||", "=:"};
      t.text = std::string(1, c);
      for (const char *p : kPairs)
        if (i + 1 < n && stmt[i] == p[0] && stmt[i + 1] == p[1]) t.text = p;
      i += t.text.size();
    }
    t.end = i;
    tokens->push_back(t);
  }
  return true;
}

bool isSym(const std::vector<Token> &tokens, size_t k, const char *s) {
  return k < tokens.size() && tokens[k].kind == TokKind::Symbol && tokens[k].text == s;
}

bool isWordTok(const std::vector<Token> &tokens, size_t k, const char *w) {
  return k < tokens.size() && tokens[k].kind == TokKind::Word && iequals(tokens[k].text, w);
}

bool adjacent(const std::vector<Token> &tokens, size_t k) {
  return k + 1 < tokens.size() && tokens[k].end == tokens[k + 1].pos;
}

}  // namespace sas
