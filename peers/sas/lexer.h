// peers/sas/lexer.h -- the word scanner of SAS text: where quoted strings and comments end, where a
// statement ends, and the tokens of one statement.
//
// SAS strings are '...' or "..."; a doubled quote inside stands for one. A string with an N right
// after its closing quote ('my data'n) is a name literal: a name that need not be a SAS name. Comments are /* ... */
// anywhere outside strings, and "* ... ;" or "%* ... ;" where a statement starts.
#ifndef TESSEL_SAS_LEXER_H
#define TESSEL_SAS_LEXER_H

#include <string>
#include <vector>

namespace sas {

// Macro quoting marks: text between them was quoted by %NRSTR, %STR, %NRQUOTE and the like, so
// that its characters are plain text to the macro processor (no operators, no references). They
// never reach a log or a statement: stripQuoting removes them.
constexpr char kQuoteOpen = '\x01';
constexpr char kQuoteClose = '\x02';
std::string stripQuoting(const std::string &s);

// The index just past the string that starts at pos (text[pos] is the quote), or text.size() when
// the string is not closed.
size_t skipQuoted(const std::string &text, size_t pos);
// The index just past the comment that starts at pos ("/*"), or text.size() when not closed.
size_t skipBlockComment(const std::string &text, size_t pos);
// The index just past quoted (macro quoting) text that starts at pos (text[pos] == kQuoteOpen).
size_t skipMacroQuoted(const std::string &text, size_t pos);
// The index of the first ';' at or after pos outside strings, comments and macro quoting; npos
// when there is none.
size_t findSemicolon(const std::string &text, size_t pos);
// Removes /* */ comments outside strings (each becomes one blank).
std::string removeBlockComments(const std::string &text);

// What a TextScan passes over whole.
enum ScanSkips : unsigned {
  kSkipStrings = 1u,       // '...' and "..."
  kSkipSingleQuoted = 2u,  // '...' only (the macro processor resolves references inside "...")
  kSkipMacroQuoting = 4u,  // kQuoteOpen ... kQuoteClose
  kSkipComments = 8u,      // /* ... */
};

// The one walk over SAS and macro text that knows where strings, comments and macro quoting end:
// the caller looks at text[i] while more() is true and moves i past what it has read; more() first
// moves i past every part that skips names starting there.
//
//     for (TextScan s{text, pos, kSkipStrings}; s.more(); ++s.i)
//       if (text[s.i] == ';') return s.i;
struct TextScan {
  const std::string &text;
  size_t i;         // the next character to look at
  unsigned skips;   // ScanSkips
  // Moves i past the skipped parts at i (appended to *passed when it is given); false when the
  // text ends there.
  bool more(std::string *passed = nullptr);
};

enum class TokKind { Word, Number, String, Symbol };

struct Token {
  TokKind kind = TokKind::Symbol;
  std::string text;  // a word or number as written; a string's value (quotes undone); a symbol
  char quote = 0;    // a string's quote character
  bool nameLiteral = false;  // a string followed at once by N: a name literal 'my data'n
  size_t pos = 0;    // offset of its first character in the statement text
  size_t end = 0;    // offset just past its last character (a string's closing quote)
};

// The tokens of one statement (its text without the ';'); a /* */ comment in it separates tokens
// like a blank. false with a reason for a string that is not closed.
bool tokenize(const std::string &stmt, std::vector<Token> *tokens, std::string *why);

// Whether tokens[k] exists and is the symbol s, or the word w (without regard to case).
bool isSym(const std::vector<Token> &tokens, size_t k, const char *s);
bool isWordTok(const std::vector<Token> &tokens, size_t k, const char *w);
// Whether tokens[k] and tokens[k + 1] both exist and are written without a blank between them.
bool adjacent(const std::vector<Token> &tokens, size_t k);

}  // namespace sas

#endif
