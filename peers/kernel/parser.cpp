// peers/kernel/parser.cpp -- tokenizer and precedence parser for the kernel's input language.
//
// Precedences follow the language's own order for the operators supported here, lowest first:
// CompoundExpression 10, Set and SetDelayed 40 (right-associative), Function & 90 (postfix),
// Rule and RuleDelayed 120 (right-associative), Optional 140, Alternatives 160, SameQ === 290
// (flat), unary minus 480, StringJoin <> 600 (flat), Map /@ 620 (right-associative), calls
// f[...] 1000, MessageName 1100; # and #n are Slot[1] and Slot[n].
#include "kernel/parser.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace kernel {

namespace {

enum class Tok { End, Integer, Real, String, Symbol, Pattern, Punct };

struct Token {
  Tok type = Tok::End;
  std::string text;     // Symbol: name; String: decoded bytes; Punct: the operator; Pattern: name
  std::string patHead;  // Pattern: the head after '_' ("" for a plain blank)
  long long integer = 0;
  double real = 0;
  size_t pos = 0;
};

struct Failure {
  bool incomplete;
  size_t pos;
  bool tooDeep = false;  // nested deeper than kMaxDepth
};

bool isSymbolStart(char c) {
  return std::isalpha((unsigned char)c) || c == '$' || c == '`';
}
bool isSymbolChar(char c) { return isSymbolStart(c) || std::isdigit((unsigned char)c); }

class Lexer {
 public:
  explicit Lexer(const std::string &s) : s_(s) {}

  // Fills `out` with every token; throws Failure.
  void run(std::vector<Token> &out) {
    for (;;) {
      skipBlanks();
      Token t;
      t.pos = i_;
      if (i_ >= s_.size()) {
        t.type = Tok::End;
        out.push_back(t);
        return;
      }
      char c = s_[i_];
      if (std::isdigit((unsigned char)c)) {
        number(t);
      } else if (c == '"') {
        string(t);
      } else if (isSymbolStart(c) || c == '_') {
        symbolOrPattern(t);
      } else {
        punct(t);
      }
      out.push_back(t);
    }
  }

 private:
  void skipBlanks() {
    for (;;) {
      while (i_ < s_.size() && std::isspace((unsigned char)s_[i_])) ++i_;
      if (i_ + 1 < s_.size() && s_[i_] == '(' && s_[i_ + 1] == '*') {
        size_t start = i_;
        int depth = 0;
        while (i_ < s_.size()) {
          if (i_ + 1 < s_.size() && s_[i_] == '(' && s_[i_ + 1] == '*') {
            ++depth;
            i_ += 2;
          } else if (i_ + 1 < s_.size() && s_[i_] == '*' && s_[i_ + 1] == ')') {
            --depth;
            i_ += 2;
            if (depth == 0) break;
          } else {
            ++i_;
          }
        }
        if (depth != 0) throw Failure{true, start};
        continue;
      }
      return;
    }
  }

  void number(Token &t) {
    size_t start = i_;
    while (i_ < s_.size() && std::isdigit((unsigned char)s_[i_])) ++i_;
    bool isReal = false;
    if (i_ < s_.size() && s_[i_] == '.' && !(i_ + 1 < s_.size() && s_[i_ + 1] == '.')) {
      isReal = true;
      ++i_;
      while (i_ < s_.size() && std::isdigit((unsigned char)s_[i_])) ++i_;
    }
    std::string mantissa = s_.substr(start, i_ - start);
    bool hasExp = false;
    long exp = 0;
    if (i_ + 1 < s_.size() && s_[i_] == '*' && s_[i_ + 1] == '^') {
      size_t j = i_ + 2;
      bool neg = false;
      if (j < s_.size() && (s_[j] == '-' || s_[j] == '+')) neg = s_[j++] == '-';
      size_t digits = j;
      while (j < s_.size() && std::isdigit((unsigned char)s_[j])) ++j;
      if (j == digits) throw Failure{j >= s_.size(), i_};
      exp = std::strtol(s_.substr(digits, j - digits).c_str(), nullptr, 10);
      if (neg) exp = -exp;
      hasExp = true;
      i_ = j;
    }
    if (!isReal && (!hasExp || exp >= 0)) {
      errno = 0;
      unsigned long long v = std::strtoull(mantissa.c_str(), nullptr, 10);
      bool overflow = errno == ERANGE || v > (unsigned long long)LLONG_MAX;
      for (long k = 0; k < exp && !overflow; ++k) {
        if (v > (unsigned long long)LLONG_MAX / 10) overflow = true;
        v *= 10;
      }
      if (overflow) throw Failure{false, start};
      t.type = Tok::Integer;
      t.integer = (long long)v;
      return;
    }
    std::string full = mantissa + "e" + std::to_string(exp);
    t.type = Tok::Real;
    t.real = std::strtod(full.c_str(), nullptr);
  }

  void string(Token &t) {
    size_t start = i_++;
    std::string v;
    for (;;) {
      if (i_ >= s_.size()) throw Failure{true, start};
      char c = s_[i_++];
      if (c == '"') break;
      if (c != '\\') {
        v += c;
        continue;
      }
      if (i_ >= s_.size()) throw Failure{true, start};
      char e = s_[i_++];
      switch (e) {
        case 'n': v += '\n'; break;
        case 't': v += '\t'; break;
        case 'r': v += '\r'; break;
        case '"': v += '"'; break;
        case '\\': v += '\\'; break;
        default:  // an escape this reader does not know stays as written
          v += '\\';
          v += e;
          break;
      }
    }
    t.type = Tok::String;
    t.text = v;
  }

  std::string identifier() {
    size_t start = i_;
    while (i_ < s_.size() && isSymbolChar(s_[i_])) ++i_;
    return s_.substr(start, i_ - start);
  }

  void symbolOrPattern(Token &t) {
    std::string name = s_[i_] == '_' ? std::string() : identifier();
    if (i_ < s_.size() && s_[i_] == '_') {
      ++i_;
      if (i_ < s_.size() && s_[i_] == '_') throw Failure{false, t.pos};  // __ and ___ unsupported
      t.type = Tok::Pattern;
      t.text = name;
      if (i_ < s_.size() && isSymbolStart(s_[i_])) t.patHead = identifier();
      return;
    }
    t.type = Tok::Symbol;
    t.text = name;
  }

  void punct(Token &t) {
    static const char *const ops[] = {"===", ":=", "/@", "<>", "<|", "|>", "->", ":>", "::", "[",
                                      "]",   "{",  "}",  "(",  ")",  ",",  ";",  "=",  ":",  "|",
                                      "-",   "&",  "#"};
    for (const char *op : ops) {
      size_t n = std::char_traits<char>::length(op);
      if (s_.compare(i_, n, op) == 0) {
        // '=' must not begin '==' or '=!=', which this language does not have
        if (n == 1 && op[0] == '=' && i_ + 1 < s_.size() && (s_[i_ + 1] == '=' || s_[i_ + 1] == '!'))
          break;
        // '&&' is not in this language either
        if (op[0] == '&' && i_ + 1 < s_.size() && s_[i_ + 1] == '&') break;
        t.type = Tok::Punct;
        t.text = op;
        // Open brackets are counted here already, so that a huge nested input is refused before
        // its tokens fill the memory.
        if (t.text == "[" || t.text == "{" || t.text == "(" || t.text == "<|") {
          if (++open_ > kMaxDepth) throw Failure{false, i_, true};
        } else if (t.text == "]" || t.text == "}" || t.text == ")" || t.text == "|>") {
          if (open_ > 0) --open_;
        }
        i_ += n;
        return;
      }
    }
    throw Failure{false, i_};
  }

  const std::string &s_;
  size_t i_ = 0;
  int open_ = 0;  // brackets opened and not yet closed
};

class Parser {
 public:
  explicit Parser(std::vector<Token> toks) : t_(std::move(toks)) {}

  Expr whole() {
    Expr e = expr(0);
    if (peek().type != Tok::End) fail();
    return e;
  }

 private:
  const Token &peek() const { return t_[k_]; }
  bool isPunct(const char *op) const {
    return peek().type == Tok::Punct && peek().text == op;
  }
  [[noreturn]] void fail() const { throw Failure{peek().type == Tok::End, peek().pos}; }
  void expect(const char *op) {
    if (!isPunct(op)) fail();
    ++k_;
  }
  // A token that ends a CompoundExpression (after a trailing ';').
  bool atTerminator() const {
    return peek().type == Tok::End || isPunct(",") || isPunct("]") || isPunct(")") ||
           isPunct("}") || isPunct("|>");
  }

  std::vector<Expr> sequence(const char *close) {
    std::vector<Expr> items;
    if (isPunct(close)) {
      ++k_;
      return items;
    }
    for (;;) {
      items.push_back(expr(0));
      if (isPunct(",")) {
        ++k_;
        continue;
      }
      expect(close);
      return items;
    }
  }

  Expr prefix() {
    const Token &t = peek();
    switch (t.type) {
      case Tok::End: fail();
      case Tok::Integer: ++k_; return mkInteger(t.integer);
      case Tok::Real: ++k_; return mkReal(t.real);
      case Tok::String: ++k_; return mkString(t.text);
      case Tok::Symbol: ++k_; return mkSymbol(t.text);
      case Tok::Pattern: {
        ++k_;
        std::vector<Expr> blankArgs;
        if (!t.patHead.empty()) blankArgs.push_back(mkSymbol(t.patHead));
        Expr blank = mkCall("Blank", std::move(blankArgs));
        if (t.text.empty()) return blank;
        return mkCall("Pattern", {mkSymbol(t.text), blank});
      }
      case Tok::Punct: break;
    }
    if (isPunct("{")) {
      ++k_;
      return mkCall("List", sequence("}"));
    }
    if (isPunct("<|")) {
      ++k_;
      return mkCall("Association", sequence("|>"));
    }
    if (isPunct("(")) {
      ++k_;
      Expr e = expr(0);
      expect(")");
      return e;
    }
    if (isPunct("#")) {
      // # is Slot[1]; #n (the digits right after it) is Slot[n]
      size_t at = peek().pos;
      ++k_;
      if (peek().type == Tok::Integer && peek().pos == at + 1) {
        long long n = peek().integer;
        ++k_;
        return mkCall("Slot", {mkInteger(n)});
      }
      return mkCall("Slot", {mkInteger(1)});
    }
    if (isPunct("-")) {
      ++k_;
      Expr e = expr(480);
      if (e->kind == Kind::Integer && e->integer != LLONG_MIN) return mkInteger(-e->integer);
      if (e->kind == Kind::Real) return mkReal(-e->real);
      return mkCall("Times", {mkInteger(-1), e});
    }
    fail();
  }

  static bool isPatternForm(const Expr &e) { return isCall(e, "Pattern", 2) || isCall(e, "Blank"); }

  // Every nesting (brackets, parentheses, an operator's right side) goes through here, so the
  // count bounds the recursion: deeper input is refused before the machine stack runs out.
  Expr expr(int minPrec) {
    if (++depth_ > kMaxDepth + 1) throw Failure{false, peek().pos, true};  // the top level is 1
    struct Leave {
      int &d;
      ~Leave() { --d; }
    } leave{depth_};
    Expr lhs = prefix();
    for (;;) {
      if (isPunct("::") && minPrec <= 1100) {
        ++k_;
        const Token &tag = peek();
        if (!isSymbol(lhs) || (tag.type != Tok::Symbol && tag.type != Tok::String)) fail();
        ++k_;
        lhs = mkCall("MessageName", {lhs, mkString(tag.text)});
      } else if (isPunct("[") && minPrec <= 1000) {
        ++k_;
        lhs = mkNormal(lhs, sequence("]"));
      } else if (isPunct(":") && isPatternForm(lhs) && minPrec <= 140) {
        ++k_;
        lhs = mkCall("Optional", {lhs, expr(141)});
      } else if (isPunct("|") && minPrec <= 160) {
        std::vector<Expr> alts{lhs};
        while (isPunct("|")) {
          ++k_;
          alts.push_back(expr(161));
        }
        lhs = mkCall("Alternatives", std::move(alts));
      } else if (isPunct("<>") && minPrec <= 600) {
        std::vector<Expr> parts{lhs};
        while (isPunct("<>")) {
          ++k_;
          parts.push_back(expr(601));
        }
        lhs = mkCall("StringJoin", std::move(parts));
      } else if ((isPunct("->") || isPunct(":>")) && minPrec <= 120) {
        const char *head = isPunct("->") ? "Rule" : "RuleDelayed";
        ++k_;
        lhs = mkCall(head, {lhs, expr(120)});
      } else if (isPunct("/@") && minPrec <= 620) {
        ++k_;
        lhs = mkCall("Map", {lhs, expr(620)});
      } else if (isPunct("===") && minPrec <= 290) {
        std::vector<Expr> items{lhs};
        while (isPunct("===")) {
          ++k_;
          items.push_back(expr(291));
        }
        lhs = mkCall("SameQ", std::move(items));
      } else if (isPunct("&") && minPrec <= 90) {
        ++k_;
        lhs = mkCall("Function", {lhs});
      } else if (isPunct("=") && minPrec <= 40) {
        ++k_;
        lhs = mkCall("Set", {lhs, expr(40)});
      } else if (isPunct(":=") && minPrec <= 40) {
        ++k_;
        lhs = mkCall("SetDelayed", {lhs, expr(40)});
      } else if (isPunct(";") && minPrec <= 10) {
        std::vector<Expr> items{lhs};
        while (isPunct(";")) {
          ++k_;
          if (atTerminator()) {
            items.push_back(symNull());
            break;
          }
          items.push_back(expr(11));
        }
        lhs = mkCall("CompoundExpression", std::move(items));
      } else {
        return lhs;
      }
    }
  }

  std::vector<Token> t_;
  size_t k_ = 0;
  int depth_ = 0;  // expr() calls in progress
};

}  // namespace

ParseResult parseInput(const std::string &text) {
  ParseResult r;
  std::vector<Token> toks;
  try {
    Lexer(text).run(toks);
    if (toks.size() == 1) {
      r.status = ParseResult::Empty;
      return r;
    }
    r.expr = Parser(std::move(toks)).whole();
    r.status = ParseResult::Ok;
  } catch (const Failure &f) {
    r.status = f.tooDeep ? ParseResult::TooDeep
               : f.incomplete ? ParseResult::Incomplete : ParseResult::Error;
    r.errorPos = f.pos < text.size() ? f.pos : text.size();
    r.error = text.substr(r.errorPos, 20);
    if (r.error.empty()) r.error = text.size() > 20 ? text.substr(text.size() - 20) : text;
  }
  return r;
}

Expr parseExpression(const std::string &text, std::string *why) {
  ParseResult r = parseInput(text);
  if (r.status == ParseResult::Ok) return r.expr;
  if (why) {
    if (r.status == ParseResult::Empty) *why = "empty input";
    else if (r.status == ParseResult::Incomplete) *why = "incomplete input";
    else if (r.status == ParseResult::TooDeep)
      *why = "nested more than " + std::to_string(kMaxDepth) + " levels deep";
    else *why = "syntax error before \"" + r.error + "\"";
  }
  return nullptr;
}

}  // namespace kernel
