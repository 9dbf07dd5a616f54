// peers/sas/dataStepCompile.cpp -- the DATA step compiled as the program reads it: the DATA
// statement's outputs and their data set options, then each statement turned into the step's
// compiled form (dataStep.h), with types decided at first use and errors reported under the line
// that holds them. The step runs when it ends (dataStepRun.cpp).
#include <cstdlib>

#include "sas/dataStep.h"
#include "sas/formats.h"
#include "sas/program.h"
#include "sas/protect.h"
#include "sas/text.h"

namespace sas {

namespace {

size_t endOf(const std::vector<Token> &t, size_t k, Program &p) { return k < t.size() ? t[k].pos : p.statementLength(); }
size_t lenOf(const std::vector<Token> &t, size_t k) { return k < t.size() ? t[k].end - t[k].pos : 1; }

// A format or informat written at t[*k] ("date9.", "8.2", "$char10.", "$10.", "comma10.2", "best."):
// its text, the tokens consumed; empty when none starts there.
std::string readFormat(const std::vector<Token> &t, size_t *k) {
  size_t j = *k;
  std::string text;
  if (isSym(t, j, "$")) {
    text = "$";
    if (!adjacent(t, j)) {
      return "";
    }
    ++j;
  }
  if (j < t.size() && t[j].kind == TokKind::Number) {
    // "8." "8.2" "$10."
    if (t[j].text.find('.') == std::string::npos) {
      if (!adjacent(t, j) || !isSym(t, j + 1, ".")) return "";
      text += t[j].text + ".";
      j += 2;
    } else {
      text += t[j].text;
      ++j;
    }
    *k = j;
    return text;
  }
  if (j < t.size() && t[j].kind == TokKind::Word && adjacent(t, j)) {
    if (isSym(t, j + 1, ".")) {
      text += t[j].text + ".";
      j += 2;
      if (j < t.size() && t[j - 1].end == t[j].pos && t[j].kind == TokKind::Number &&
          t[j].text.find('.') == std::string::npos) {
        text += t[j].text;
        ++j;
      }
      *k = j;
      return text;
    }
    if (j + 1 < t.size() && t[j + 1].kind == TokKind::Number && t[j + 1].text[0] == '.') {
      text += t[j].text + t[j + 1].text;
      *k = j + 2;
      return text;
    }
  }
  return "";
}

constexpr int kMaxNesting = 200;  // DO blocks and IF ... THEN IF ... in one step

struct Compiler {
  Program &p;
  Step &step;
  DataStepState &st;
  DataContext cx;
  Compiler(Program &program, Step &s) : p(program), step(s), st(*s.data), cx(program, *s.data) {}

  void fail() { p.failStep(); }
  void setType(int idx, bool numeric, int length) {
    PdvVar &v = st.vars[size_t(idx)];
    if (v.typed) return;
    v.typed = true;
    v.numeric = numeric;
    v.length = numeric ? 8 : (length > 0 ? std::min(length, 32767) : 8);
  }
  bool validName(const Token &tok) { return tok.kind == TokKind::Word && tok.text.size() <= 32; }
  // Whether the statement ends at t[j]; else SAS's ERROR expecting the ';' there.
  bool endsAt(const std::vector<Token> &t, size_t j) {
    if (j >= t.size()) return true;
    p.syntaxError(t[j].pos, t[j].end - t[j].pos, ";", true);
    return false;
  }
  // A variable given the other type than the one it has: SAS's ERROR, and the step fails.
  void typeConflict(const PdvVar &v) {
    p.error("Variable " + v.name + " has been defined as both character and numeric.");
    fail();
  }

  // lib.member at t[*k]; false after an ERROR.
  bool datasetName(const std::vector<Token> &t, size_t *k, std::string *lib, std::string *mem) {
    auto isMember = [&](size_t i) { return i < t.size() && (t[i].kind == TokKind::Word || t[i].nameLiteral); };
    if (!isMember(*k)) {
      p.syntaxError(endOf(t, *k, p), lenOf(t, *k), "", false);
      return false;
    }
    *lib = "WORK";
    size_t m = *k;
    ++*k;
    if (t[m].kind == TokKind::Word && isSym(t, *k, ".") && isMember(*k + 1)) {
      *lib = upper(t[m].text);
      m = *k + 1;
      *k += 2;
    }
    if (!memberOfToken(p, t[m], mem)) {
      fail();
      return false;
    }
    if (!t[m].nameLiteral && mem->size() > 32) {
      p.errorMarker(t[*k - 1].pos, t[*k - 1].text.size(), {307});
      p.error("The name " + *mem + " must have 32 characters or fewer.");
      fail();
      return false;
    }
    return true;
  }

  // Data set options in parentheses at t[*k]: KEEP=, DROP=, RENAME=( old=new ...), and with prot
  // the passwords READ=, WRITE=, ALTER=, PW= and ENCRYPT=YES|NO (an output also takes LABEL=);
  // anything else is an ERROR. A password's value is never repeated in a message.
  bool datasetOptions(const std::vector<Token> &t, size_t *k, std::vector<std::string> *keep,
                      std::vector<std::string> *drop, std::vector<std::pair<std::string, std::string>> *rename,
                      std::string *label = nullptr, DsOptions *prot = nullptr) {
    if (!isSym(t, *k, "(")) return true;
    ++*k;
    while (*k < t.size() && !isSym(t, *k, ")")) {
      const Token &opt = t[*k];
      std::string name = upper(opt.text);
      bool password = name == "READ" || name == "WRITE" || name == "ALTER" || name == "PW" || name == "ENCRYPT";
      bool known = name == "KEEP" || name == "DROP" || name == "RENAME" || (label && name == "LABEL") ||
                   (prot && password);
      if (opt.kind != TokKind::Word || !isSym(t, *k + 1, "=") || !known) {
        p.codedError(opt.pos, opt.end - opt.pos, 22, 7, "Invalid option name " + upper(opt.text) + ".");
        return false;
      }
      *k += 2;
      if (password) {
        std::string why;
        if (*k >= t.size() || t[*k].kind != TokKind::Word || !parseDsOptions(name + "=" + t[*k].text, prot, &why)) {
          p.error(*k < t.size() && t[*k].kind == TokKind::Word ? why : "The " + name + "= option needs a value.");
          return false;
        }
        ++*k;
        continue;
      }
      if (name == "LABEL") {
        if (*k >= t.size() || t[*k].kind != TokKind::String) {
          p.syntaxError(endOf(t, *k, p), lenOf(t, *k), "", false);
          return false;
        }
        *label = t[(*k)++].text;
        continue;
      }
      if (name == "RENAME") {
        bool paren = isSym(t, *k, "(");
        if (paren) ++*k;
        // old=new pairs: in parentheses any number, without them one.
        while (*k + 2 < t.size() && t[*k].kind == TokKind::Word && isSym(t, *k + 1, "=") &&
               t[*k + 2].kind == TokKind::Word) {
          rename->push_back({t[*k].text, t[*k + 2].text});
          *k += 3;
          if (!paren) break;
        }
        if (paren) {
          if (!isSym(t, *k, ")")) {
            p.syntaxError(endOf(t, *k, p), lenOf(t, *k), ")", true);
            return false;
          }
          ++*k;
        }
        continue;
      }
      std::vector<std::string> *list = name == "KEEP" ? keep : drop;
      while (*k < t.size() && t[*k].kind == TokKind::Word && !isSym(t, *k + 1, "=")) list->push_back(t[(*k)++].text);
    }
    if (!isSym(t, *k, ")")) {
      p.syntaxError(endOf(t, *k, p), lenOf(t, *k), ")", true);
      return false;
    }
    ++*k;
    return true;
  }

  void header(const std::vector<Token> &t) {
    st.nVar = cx.variable("_N_");
    st.errVar = cx.variable("_ERROR_");
    for (int a : {st.nVar, st.errVar}) {
      st.vars[size_t(a)].automatic = st.vars[size_t(a)].typed = st.vars[size_t(a)].given = true;
      st.vars[size_t(a)].retained = true;
    }
    size_t k = 1;
    if (k >= t.size()) {
      DataOutput o;
      o.libref = "WORK";
      o.member = "DATA1";  // DATA; with no name makes WORK.DATA1 (one name here, not DATA1, DATA2, ...)
      st.outputs.push_back(std::move(o));
    }
    while (k < t.size()) {
      if (isWordTok(t, k, "_NULL_") && !isSym(t, k + 1, ".")) {
        st.nullOutput = true;
        ++k;
        continue;
      }
      DataOutput o;
      if (!datasetName(t, &k, &o.libref, &o.member)) break;
      st.outputs.push_back(std::move(o));
      DataOutput &added = st.outputs.back();
      if (!datasetOptions(t, &k, &added.keep, &added.drop, &added.rename, &added.label, &added.protection)) break;
    }
    for (DataOutput &o : st.outputs) {
      o.display = datasetText(o.libref, o.member);
      o.folder = p.session().librefFolder(o.libref);
      if (o.folder.empty()) {
        p.error("Libref " + o.libref + " is not assigned.");
        fail();
      }
    }
  }

  int thenDepth = 0;

  void add(std::unique_ptr<DStmt> s) {
    std::vector<std::unique_ptr<DStmt>> *target = st.blocks.empty() ? &st.statements : st.blocks.back();
    DStmt *raw = s.get();
    target->push_back(std::move(s));
    st.lastIf = raw->kind == DStmt::If ? raw : nullptr;
    // A DO block opened by this statement (directly or as the THEN or ELSE of an IF) takes the
    // statements that follow, up to its END.
    DStmt *open = raw;
    DStmt *owner = nullptr;
    if (raw->kind == DStmt::If) {
      owner = raw;
      open = raw->elseS ? raw->elseS.get() : raw->thenS.get();
    }
    if (open && (open->kind == DStmt::Do || open->kind == DStmt::DoIter || open->kind == DStmt::DoWhile ||
                 open->kind == DStmt::DoUntil)) {
      if (st.blocks.size() >= size_t(kMaxNesting)) {
        p.error("DO blocks are nested more than " + std::to_string(kMaxNesting) + " levels deep.");
        fail();
        return;
      }
      st.blocks.push_back(&open->body);
      st.blockIfs.push_back(owner);
      st.lastIf = nullptr;
    }
  }

  // One executable statement at t[k...]; null after an ERROR or for a declarative statement.
  std::unique_ptr<DStmt> statement(const std::vector<Token> &t, size_t k, const std::string &text) {
    std::unique_ptr<DStmt> s(new DStmt);
    if (k >= t.size()) return nullptr;
    // IF ... THEN IF ... nests by recursion, here and when the step runs: bounded like DO blocks.
    if (k > 0 && ++thenDepth > kMaxNesting) {
      p.codedError(t[k].pos, t[k].end - t[k].pos, 22, 322,
                   "Statements are nested more than " + std::to_string(kMaxNesting) + " levels deep.");
      return nullptr;
    }
    s->at = p.placeOf(t[k].pos);
    const Token &first = t[k];
    std::string w = first.kind == TokKind::Word ? upper(first.text) : "";
    // Assignment: name = expression.
    if (first.kind == TokKind::Word && isSym(t, k + 1, "=")) {
      size_t j = k + 2;
      std::unique_ptr<Expr> e = cx.parse(t, &j);
      if (!e) return nullptr;
      if (j < t.size()) {
        p.codedError(t[j].pos, t[j].end - t[j].pos, 22, 322,
                     "Syntax error, expecting one of the following: !, !!, &, *, **, +, -, /, ;, <, <=, "
                     "<>, =, >, ><, >=, AND, EQ, GE, GT, IN, LE, LT, MAX, MIN, NE, NG, NL, NOTIN, OR, ^=, |, ||, ~=.");
        return nullptr;
      }
      s->kind = DStmt::Assign;
      s->var = cx.variable(first.text);
      PdvVar &v = st.vars[size_t(s->var)];
      if (v.automatic && s->var != st.errVar) {
        p.codedError(first.pos, first.text.size(), 180, 322, "Statement is not valid or it is used out of proper order.");
        return nullptr;
      }
      setType(s->var, !e->ch, e->len);
      if (v.numeric == e->ch) (v.numeric ? st.charToNum : st.numToChar)[e->at] += 0;
      v.given = true;
      s->e1 = std::move(e);
      return s;
    }
    // Sum statement: name + expression (retained, starts at 0, missing values ignored).
    if (first.kind == TokKind::Word && isSym(t, k + 1, "+") && !w.empty() && w != "PUT" && w != "INPUT") {
      size_t j = k + 2;
      std::unique_ptr<Expr> e = cx.parse(t, &j);
      if (!e || j < t.size()) {
        if (e) p.syntaxError(t[j].pos, t[j].end - t[j].pos, "", false);
        return nullptr;
      }
      s->kind = DStmt::Assign;
      s->var = cx.variable(first.text);
      setType(s->var, true, 8);
      PdvVar &v = st.vars[size_t(s->var)];
      v.retained = v.given = v.referenced = true;
      v.init = Value::number(0);
      std::unique_ptr<Expr> sum(new Expr);
      sum->kind = Expr::Call;
      sum->op = "SUM";
      sum->at = e->at;
      std::unique_ptr<Expr> self(new Expr);
      self->kind = Expr::Var;
      self->var = s->var;
      sum->args.push_back(std::move(self));
      sum->args.push_back(std::move(e));
      s->e1 = std::move(sum);
      return s;
    }
    if (w == "IF") {
      size_t j = k + 1;
      std::unique_ptr<Expr> c = cx.parse(t, &j);
      if (!c) return nullptr;
      if (j >= t.size()) {
        s->kind = DStmt::Subset;
        s->e1 = std::move(c);
        return s;
      }
      if (!isWordTok(t, j, "THEN")) {
        p.codedError(t[j].pos, t[j].end - t[j].pos, 22, 322,
                     "Syntax error, expecting one of the following: !, !!, &, *, **, +, -, /, <, <=, "
                     "<>, =, >, ><, >=, AND, EQ, GE, GT, IN, LE, LT, MAX, MIN, NE, NG, NL, NOTIN, OR, THEN, ^=, |, "
                     "||, ~=.");
        return nullptr;
      }
      s->kind = DStmt::If;
      s->e1 = std::move(c);
      if (j + 1 < t.size()) {
        s->thenS = statement(t, j + 1, text);
        if (!s->thenS) return nullptr;
      }
      return s;
    }
    if (w == "DO") {
      if (k + 1 >= t.size()) {
        s->kind = DStmt::Do;
        return s;
      }
      if ((isWordTok(t, k + 1, "WHILE") || isWordTok(t, k + 1, "UNTIL")) && isSym(t, k + 2, "(")) {
        s->kind = isWordTok(t, k + 1, "WHILE") ? DStmt::DoWhile : DStmt::DoUntil;
        size_t j = k + 2;
        s->e1 = cx.parse(t, &j);
        if (!s->e1) return nullptr;
        if (!endsAt(t, j)) return nullptr;
        return s;
      }
      if (t[k + 1].kind == TokKind::Word && isSym(t, k + 2, "=")) {
        s->kind = DStmt::DoIter;
        s->var = cx.variable(t[k + 1].text);
        setType(s->var, true, 8);
        st.vars[size_t(s->var)].given = true;
        size_t j = k + 3;
        s->e1 = cx.parse(t, &j);
        if (!s->e1) return nullptr;
        if (!isWordTok(t, j, "TO")) {
          p.syntaxError(endOf(t, j, p), lenOf(t, j), "TO", true);
          return nullptr;
        }
        ++j;
        s->e2 = cx.parse(t, &j);
        if (!s->e2) return nullptr;
        if (isWordTok(t, j, "BY")) {
          ++j;
          s->e3 = cx.parse(t, &j);
          if (!s->e3) return nullptr;
        }
        if (!endsAt(t, j)) return nullptr;
        return s;
      }
      p.syntaxError(t[k + 1].pos, t[k + 1].end - t[k + 1].pos, "", false);
      return nullptr;
    }
    if (w == "OUTPUT") {
      s->kind = DStmt::Output;
      st.hasOutput = true;
      for (size_t j = k + 1; j < t.size(); ++j) {
        std::string lib, mem;
        size_t b = j;
        if (!datasetName(t, &j, &lib, &mem)) return nullptr;
        --j;
        int found = -1;
        for (size_t o = 0; o < st.outputs.size(); ++o)
          if (st.outputs[o].libref == lib && st.outputs[o].member == mem) found = int(o);
        if (found < 0) {
          p.codedError(t[b].pos, t[j].end - t[b].pos, 455, 185, "Data set " + datasetText(lib, mem) + " is not in the DATA statement.");
          return nullptr;
        }
        s->outputs.push_back(found);
      }
      return s;
    }
    if (w == "DELETE" || w == "STOP") {
      if (!endsAt(t, k + 1)) return nullptr;
      s->kind = w == "DELETE" ? DStmt::Delete : DStmt::Stop;
      return s;
    }
    if (w == "SET") return setStatement(t, k, std::move(s));
    if (w == "INPUT") return inputStatement(t, k, std::move(s));
    if (w == "PUT") return putStatement(t, k, std::move(s));
    if (k == 0) p.statementNotValid();
    else p.codedError(first.pos, first.end - first.pos, 180, 322, "Statement is not valid or it is used out of proper order.");
    return nullptr;
  }

  std::unique_ptr<DStmt> setStatement(const std::vector<Token> &t, size_t k, std::unique_ptr<DStmt> s) {
    s->kind = DStmt::Set;
    if (st.hasSet) {
      p.codedError(t[k].pos, 3, 180, 322, "Statement is not valid or it is used out of proper order.");
      return nullptr;
    }
    st.hasSet = true;
    size_t j = k + 1;
    while (j < t.size()) {
      if (isWordTok(t, j, "END") && isSym(t, j + 1, "=") && j + 2 < t.size() && t[j + 2].kind == TokKind::Word) {
        st.endVar = cx.variable(t[j + 2].text);
        PdvVar &v = st.vars[size_t(st.endVar)];
        setType(st.endVar, true, 8);
        v.automatic = v.given = v.retained = true;
        j += 3;
        continue;
      }
      SetInput in;
      std::vector<std::string> keep, drop;
      std::vector<std::pair<std::string, std::string>> rename;
      if (!datasetName(t, &j, &in.libref, &in.member)) return nullptr;
      DsOptions passwords;
      if (!datasetOptions(t, &j, &keep, &drop, &rename, nullptr, &passwords)) return nullptr;
      in.display = datasetText(in.libref, in.member);
      in.folder = p.session().librefFolder(in.libref);
      std::string why;
      if (in.folder.empty()) {
        p.error("Libref " + in.libref + " is not assigned.");
        fail();
        return nullptr;
      }
      if (!datasetExists(in.folder, in.member)) {
        p.error("File " + in.display + ".DATA does not exist.");
        fail();
        return nullptr;
      }
      if (!checkAccess(in.folder, in.member, in.display, Access::Read, passwords, &why)) {
        p.error(why);
        fail();
        return nullptr;
      }
      if (!(in.reader = openDataset(in.folder, in.member, &why))) {
        p.error("File " + in.display + ".DATA is damaged. I/O processing did not complete.");
        fail();
        return nullptr;
      }
      const DatasetInfo &info = in.reader->info();
      std::vector<std::string> named = keep;
      named.insert(named.end(), drop.begin(), drop.end());
      for (const auto &r : rename) named.push_back(r.first);
      for (const std::string &n : named)
        if (info.find(n) < 0) {
          p.error("Variable " + n + " is not on file " + in.display + ".");
          fail();
          return nullptr;
        }
      for (const Variable &dv : info.vars) {
        std::string name = dv.name;
        bool dropped = false;
        if (!keep.empty()) {
          dropped = true;
          for (const std::string &n : keep) dropped = dropped && !iequals(n, name);
        }
        for (const std::string &n : drop) dropped = dropped || iequals(n, name);
        if (dropped) {
          in.map.push_back(-1);
          continue;
        }
        for (const auto &r : rename)
          if (iequals(r.first, name)) name = r.second;
        int idx = cx.variable(name);
        PdvVar &v = st.vars[size_t(idx)];
        if (v.typed && v.numeric != dv.numeric) {
          typeConflict(v);
          return nullptr;
        }
        setType(idx, dv.numeric, dv.length);
        v.given = v.retained = true;
        if (v.label.empty()) v.label = dv.label;
        if (v.format.empty()) v.format = dv.format;
        if (v.informat.empty()) v.informat = dv.informat;
        in.map.push_back(idx);
      }
      st.sets.push_back(std::move(in));
    }
    if (st.sets.empty()) {
      p.syntaxError(p.statementLength(), 1, "", false);
      return nullptr;
    }
    return s;
  }

  std::unique_ptr<DStmt> inputStatement(const std::vector<Token> &t, size_t k, std::unique_ptr<DStmt> s) {
    s->kind = DStmt::Input;
    st.hasInput = true;
    size_t j = k + 1;
    while (j < t.size()) {
      if (t[j].kind != TokKind::Word) {
        p.syntaxError(t[j].pos, t[j].end - t[j].pos, "", false);
        return nullptr;
      }
      InputItem it;
      it.var = cx.variable(t[j].text);
      ++j;
      bool dollar = false;
      if (isSym(t, j, "$") && !(adjacent(t, j) && (t[j + 1].kind == TokKind::Number || t[j + 1].kind == TokKind::Word))) {
        dollar = true;
        ++j;
      }
      if (isSym(t, j, ":")) {
        it.colon = true;
        ++j;
      }
      // Column input: "name [$] start[-end]" reads those columns.
      if (!it.colon && j < t.size() && t[j].kind == TokKind::Number && t[j].text.find('.') == std::string::npos &&
          !(adjacent(t, j) && isSym(t, j + 1, "."))) {
        int from = std::atoi(t[j].text.c_str()), to = from;
        ++j;
        if (isSym(t, j, "-") && j + 1 < t.size() && t[j + 1].kind == TokKind::Number) {
          to = std::atoi(t[j + 1].text.c_str());
          j += 2;
        }
        if (from < 1 || to < from) {
          p.codedError(t[j - 1].pos, t[j - 1].end - t[j - 1].pos, 22, 322, "Syntax error, expecting one of the "
                       "following: a name, a numeric constant, $, (, +, -, /, :, ;, @, @@.");
          return nullptr;
        }
        it.column = from;
        it.formatted = true;
        it.width = to - from + 1;
        it.character = dollar;
        PdvVar &cv = st.vars[size_t(it.var)];
        setType(it.var, !dollar, it.width > 8 && dollar ? it.width : 8);
        if (cv.numeric == dollar) {
          typeConflict(cv);
          return nullptr;
        }
        cv.given = true;
        s->input.push_back(it);
        continue;
      }
      size_t fb = j;
      std::string fmt = readFormat(t, &j);
      if (it.colon && fmt.empty()) {
        p.syntaxError(endOf(t, j, p), lenOf(t, j), "", false);
        return nullptr;
      }
      int length = 8;
      if (!fmt.empty()) {
        FormatSpec spec;
        if (!parseFormatSpec(fmt, &spec)) {
          p.codedError(t[fb].pos, fmt.size(), 85, 322, "Expecting an informat name.");
          return nullptr;
        }
        static const char *const kInformats[] = {"", "$", "$CHAR", "BEST", "F", "DATE", "MMDDYY", "DDMMYY", "YYMMDD", "COMMA", "DOLLAR"};
        bool known = false;
        for (const char *n : kInformats) known = known || spec.name == n;
        if (!known) {
          p.codedError(t[fb].pos, fmt.size(), 48, 59, "The informat " + upper(fmt) + " was not found or could not be loaded.");
          return nullptr;
        }
        it.character = spec.character;
        it.informat = spec.name;
        it.width = spec.width;
        it.decimals = spec.decimals;
        it.formatted = !it.colon && spec.width > 0;
        if (spec.character && spec.width > 0) length = spec.width;
      }
      it.character = it.character || dollar;
      PdvVar &v = st.vars[size_t(it.var)];
      setType(it.var, !it.character, length);
      if (v.numeric == it.character) {
        typeConflict(v);
        return nullptr;
      }
      if (v.informat.empty() && !fmt.empty() && !it.colon) v.informat = upper(fmt);
      v.given = true;
      s->input.push_back(it);
    }
    return s;
  }

  std::unique_ptr<DStmt> putStatement(const std::vector<Token> &t, size_t k, std::unique_ptr<DStmt> s) {
    s->kind = DStmt::Put;
    size_t j = k + 1;
    while (j < t.size()) {
      PutItem it;
      const Token &tok = t[j];
      if (tok.kind == TokKind::String) {
        it.kind = PutItem::Text;
        it.text = tok.text;
        ++j;
      } else if (isSym(t, j, "/")) {
        it.kind = PutItem::NewLine;
        ++j;
      } else if (isWordTok(t, j, "_ALL_")) {
        it.kind = PutItem::All;
        ++j;
      } else if (tok.kind == TokKind::Word) {
        it.var = cx.variable(tok.text);
        st.vars[size_t(it.var)].referenced = true;
        ++j;
        if (isSym(t, j, "=")) {
          it.kind = PutItem::Named;
          ++j;
        } else {
          it.kind = PutItem::Plain;
        }
        size_t before = j;
        it.format = readFormat(t, &j);
        FormatSpec spec;
        if (!it.format.empty() && !parseFormatSpec(it.format, &spec)) {
          p.codedError(t[before].pos, it.format.size(), 85, 322, "Expecting a format name.");
          return nullptr;
        }
        if (!it.format.empty() && !formatIsKnown(spec, &p.session())) {
          p.codedError(t[before].pos, it.format.size(), 48, 59, formatNotFoundText(spec));
          return nullptr;
        }
      } else {
        p.syntaxError(tok.pos, tok.end - tok.pos, "", false);
        return nullptr;
      }
      s->put.push_back(it);
    }
    return s;
  }

  // The names of a KEEP, DROP or similar list from t[*k] while they are words.
  std::vector<std::string> names(const std::vector<Token> &t, size_t *k) {
    std::vector<std::string> out;
    while (*k < t.size() && t[*k].kind == TokKind::Word) out.push_back(t[(*k)++].text);
    return out;
  }

  // A length at t[*k] ("$10", "8"): its value, -1 when no number is there; *ch for a "$" before it.
  double lengthAt(const std::vector<Token> &t, size_t *k, bool *ch) {
    *ch = isSym(t, *k, "$");
    if (*ch) ++*k;
    return *k < t.size() && t[*k].kind == TokKind::Number ? std::strtod(t[*k].text.c_str(), nullptr) : -1;
  }

  // The declarative statements, one routine each: w is the statement's keyword (upper case), t its
  // tokens. They change the variables' attributes and compile to no statement.
  using Declarative = void (Compiler::*)(const std::string &w, const std::vector<Token> &t);

  // The routine of the declarative statement w; null for any other statement.
  static Declarative declarativeFor(const std::string &w) {
    static const struct {
      const char *word;
      Declarative compile;
    } kDeclarative[] = {{"RETAIN", &Compiler::retainStatement},   {"KEEP", &Compiler::keepDropStatement},
                        {"DROP", &Compiler::keepDropStatement},   {"LENGTH", &Compiler::lengthStatement},
                        {"FORMAT", &Compiler::formatStatement},   {"INFORMAT", &Compiler::formatStatement},
                        {"LABEL", &Compiler::labelStatement},     {"ATTRIB", &Compiler::attribStatement}};
    for (const auto &d : kDeclarative)
      if (w == d.word) return d.compile;
    return nullptr;
  }

  void keepDropStatement(const std::string &w, const std::vector<Token> &t) {
    size_t k = 1;
    std::vector<std::string> n = names(t, &k);
    if (k < t.size()) {
      p.syntaxError(t[k].pos, t[k].end - t[k].pos, "", false);
      return;
    }
    std::vector<std::string> &list = w == "KEEP" ? st.keepStmt : st.dropStmt;
    list.insert(list.end(), n.begin(), n.end());
    if (w == "KEEP") st.keepGiven = true;
  }

  void retainStatement(const std::string &, const std::vector<Token> &t) {
    size_t k = 1;
    std::vector<int> pending;
    while (k < t.size()) {
      if (t[k].kind == TokKind::Word) {
        int idx = cx.variable(t[k].text);
        st.vars[size_t(idx)].retained = true;
        pending.push_back(idx);
        ++k;
        continue;
      }
      Value init;
      bool ch = false;
      bool neg = isSym(t, k, "-") && k + 1 < t.size() && t[k + 1].kind == TokKind::Number;
      if (neg) ++k;
      if (t[k].kind == TokKind::Number) init = Value::number((neg ? -1 : 1) * std::strtod(t[k].text.c_str(), nullptr));
      else if (t[k].kind == TokKind::String) init = Value::text(t[k].text), ch = true;
      else if (isSym(t, k, ".")) init = Value::missingNumber();
      else {
        p.syntaxError(t[k].pos, t[k].end - t[k].pos, "", false);
        return;
      }
      ++k;
      for (int idx : pending) {
        PdvVar &v = st.vars[size_t(idx)];
        setType(idx, !ch, int(init.str.size()));
        if (v.numeric == ch) {
          typeConflict(v);
          return;
        }
        v.init = init;
        v.given = true;
      }
      pending.clear();
    }
  }

  void lengthStatement(const std::string &, const std::vector<Token> &t) {
    size_t k = 1;
    std::vector<int> pending;
    while (k < t.size()) {
      if (t[k].kind == TokKind::Word) {
        pending.push_back(cx.variable(t[k].text));
        ++k;
        continue;
      }
      bool ch = false;
      double n = lengthAt(t, &k, &ch);
      if (pending.empty() || n < 1 || (!ch && (n < 3 || n > 8)) || n > 32767) {
        if (!ch && n >= 1 && n <= 32767 && !pending.empty()) {
          p.codedError(t[k].pos, t[k].end - t[k].pos, 352, 185, "The length of numeric variables is 3-8.");
        } else {
          p.syntaxError(endOf(t, k, p), lenOf(t, k), "", false);
        }
        return;
      }
      ++k;
      for (int idx : pending) {
        PdvVar &v = st.vars[size_t(idx)];
        if (v.typed) {
          if (!v.numeric && ch && v.length != int(n)) {
            step.warned = true;
            p.warning("Length of character variable " + v.name +
                      " has already been set.  Use the LENGTH statement as the very first statement in "
                      "the DATA STEP to declare the length of a character variable.");
          } else if (v.numeric == ch) {
            typeConflict(v);
            return;
          }
          if (v.numeric) v.length = int(n);
          continue;
        }
        setType(idx, !ch, int(n));
        if (!ch) st.vars[size_t(idx)].length = int(n);
      }
      pending.clear();
    }
    if (!pending.empty()) p.syntaxError(p.statementLength(), 1, "", false);
  }

  // FORMAT and INFORMAT.
  void formatStatement(const std::string &w, const std::vector<Token> &t) {
    size_t k = 1;
    std::vector<int> pending;
    while (k < t.size()) {
      size_t b = k;
      std::string fmt = readFormat(t, &k);
      if (fmt.empty() && t[k].kind == TokKind::Word) {
        pending.push_back(cx.variable(t[k].text));
        ++k;
        continue;
      }
      FormatSpec spec;
      if (fmt.empty() || !parseFormatSpec(fmt, &spec)) {
        p.syntaxError(t[k].pos, t[k].end - t[k].pos, "", false);
        return;
      }
      // Under NOFMTERR the format stays attached; its values are written as without it.
      if (w == "FORMAT" && p.session().options.fmterr && !formatIsKnown(spec, &p.session())) {
        p.codedError(t[b].pos, fmt.size(), 48, 59, formatNotFoundText(spec));
        return;
      }
      for (int idx : pending) {
        PdvVar &v = st.vars[size_t(idx)];
        if (!v.typed && spec.character) setType(idx, false, 8);
        (w == "FORMAT" ? v.format : v.informat) = upper(fmt);
      }
      pending.clear();
    }
    for (int idx : pending) (w == "FORMAT" ? st.vars[size_t(idx)].format : st.vars[size_t(idx)].informat).clear();
  }

  void labelStatement(const std::string &, const std::vector<Token> &t) {
    size_t k = 1;
    while (k < t.size()) {
      if (t[k].kind != TokKind::Word || !isSym(t, k + 1, "=") || k + 2 >= t.size() ||
          t[k + 2].kind != TokKind::String) {
        p.syntaxError(t[k].pos, t[k].end - t[k].pos, "", false);
        return;
      }
      st.vars[size_t(cx.variable(t[k].text))].label = t[k + 2].text;
      k += 3;
    }
  }

  void attribStatement(const std::string &, const std::vector<Token> &t) {
    size_t k = 1;
    std::vector<int> pending;
    while (k < t.size()) {
      if (t[k].kind == TokKind::Word && !isSym(t, k + 1, "=")) {
        pending.push_back(cx.variable(t[k].text));
        ++k;
        continue;
      }
      std::string a = upper(t[k].text);
      if (t[k].kind != TokKind::Word || !isSym(t, k + 1, "=") ||
          (a != "LENGTH" && a != "LABEL" && a != "FORMAT" && a != "INFORMAT")) {
        p.codedError(t[k].pos, t[k].end - t[k].pos, 22, 322,
                     "Syntax error, expecting one of the following: a name, FORMAT, INFORMAT, LABEL, LENGTH, "
                     "TRANSCODE.");
        return;
      }
      k += 2;
      if (a == "LABEL") {
        if (k >= t.size() || t[k].kind != TokKind::String) {
          p.syntaxError(endOf(t, k, p), lenOf(t, k), "", false);
          return;
        }
        for (int idx : pending) st.vars[size_t(idx)].label = t[k].text;
        ++k;
      } else if (a == "LENGTH") {
        bool ch = false;
        double n = lengthAt(t, &k, &ch);
        if (n < 1 || n > 32767 || (!ch && (n < 3 || n > 8))) {
          p.syntaxError(endOf(t, k, p), lenOf(t, k), "", false);
          return;
        }
        ++k;
        for (int idx : pending) {
          setType(idx, !ch, int(n));
          if (!ch) st.vars[size_t(idx)].length = int(n);
        }
      } else {
        size_t b = k;
        std::string fmt = readFormat(t, &k);
        FormatSpec spec;
        if (fmt.empty() || !parseFormatSpec(fmt, &spec)) {
          p.syntaxError(endOf(t, k, p), lenOf(t, k), "", false);
          return;
        }
        if (a == "FORMAT" && p.session().options.fmterr && !formatIsKnown(spec, &p.session())) {
          p.codedError(t[b].pos, fmt.size(), 48, 59, formatNotFoundText(spec));
          return;
        }
        for (int idx : pending) (a == "FORMAT" ? st.vars[size_t(idx)].format : st.vars[size_t(idx)].informat) = upper(fmt);
      }
    }
  }

  void run(const std::vector<Token> &t, const std::string &text) {
    std::string w = t[0].kind == TokKind::Word ? upper(t[0].text) : "";
    if (st.wantsDatalines) {
      p.statementNotValid();
      return;
    }
    if (w == "DATALINES" || w == "CARDS" || w == "LINES" || w == "DATALINES4" || w == "CARDS4" || w == "LINES4") {
      if (!endsAt(t, 1)) return;
      st.wantsDatalines = true;
      st.datalines4 = w.back() == '4';
      return;
    }
    if (w == "INFILE") {
      // Only the step's own data lines: INFILE DATALINES (or CARDS) with no options that matter here.
      if (t.size() < 2 || !(isWordTok(t, 1, "DATALINES") || isWordTok(t, 1, "CARDS"))) {
        p.codedError(t.size() > 1 ? t[1].pos : t[0].pos, t.size() > 1 ? t[1].end - t[1].pos : 6, 23, 2,
                     "Invalid filename " + (t.size() > 1 ? upper(t[1].text) : std::string()) + ".");
        return;
      }
      bool dlmGiven = false;
      for (size_t k = 2; k < t.size(); ++k) {
        std::string o = upper(t[k].text);
        if (t[k].kind == TokKind::Word && o == "FLOWOVER") {
          st.missover = false;
          continue;
        }
        if (t[k].kind == TokKind::Word && (o == "TRUNCOVER" || o == "MISSOVER")) {
          st.missover = true;
          continue;
        }
        if (t[k].kind == TokKind::Word && o == "DSD") {
          st.dsd = true;
          if (!dlmGiven) st.delims = ",";
          continue;
        }
        if (t[k].kind == TokKind::Word && (o == "DLM" || o == "DELIMITER") && isSym(t, k + 1, "=") && k + 2 < t.size() &&
            t[k + 2].kind == TokKind::String && !t[k + 2].text.empty()) {
          std::string d = t[k + 2].text;
          k += 2;
          // 'hh'x: the delimiters as hexadecimal digits.
          if (adjacent(t, k) && isWordTok(t, k + 1, "X")) {
            std::string bytes;
            for (size_t h = 0; h + 1 < d.size(); h += 2) bytes += char(std::strtol(d.substr(h, 2).c_str(), nullptr, 16));
            d = bytes;
            ++k;
          }
          st.delims = d;
          dlmGiven = true;
          continue;
        }
        p.codedError(t[k].pos, t[k].end - t[k].pos, 23, 2, "Invalid option name " + upper(t[k].text) + ".");
        return;
      }
      return;
    }
    if (Declarative compile = declarativeFor(w)) {
      (this->*compile)(w, t);
      st.lastIf = nullptr;
      return;
    }
    if (w == "END") {
      if (!endsAt(t, 1)) return;
      if (st.blocks.empty()) {
        p.codedError(t[0].pos, 3, 161, 185, "No matching DO/SELECT statement.");
        return;
      }
      st.blocks.pop_back();
      st.lastIf = st.blockIfs.back();
      st.blockIfs.pop_back();
      return;
    }
    if (w == "ELSE") {
      DStmt *owner = st.lastIf;
      if (!owner || owner->elseS) {
        p.codedError(t[0].pos, 4, 160, 185, "No matching IF-THEN clause.");
        return;
      }
      if (t.size() < 2) return;
      std::unique_ptr<DStmt> e = statement(t, 1, text);
      if (!e) return;
      owner->elseS = std::move(e);
      DStmt *open = owner->elseS.get();
      st.lastIf = open->kind == DStmt::If ? open : nullptr;
      if ((open->kind == DStmt::Do || open->kind == DStmt::DoIter || open->kind == DStmt::DoWhile ||
           open->kind == DStmt::DoUntil) && st.blocks.size() < size_t(kMaxNesting)) {
        st.blocks.push_back(&open->body);
        st.blockIfs.push_back(nullptr);
      }
      return;
    }
    std::unique_ptr<DStmt> s = statement(t, 0, text);
    if (s) add(std::move(s));
  }
};

}  // namespace

void dataStatement(Program &program, Step &step, const std::vector<Token> &t, const std::string &text) {
  if (!step.data) step.data = std::make_shared<DataStepState>();
  Compiler c(program, step);
  if (text.empty()) {
    c.header(t);
    return;
  }
  c.run(t, text);
}

bool dataStepWantsLines(const Step &step, bool *four) {
  if (!step.isData || !step.data || !step.data->wantsDatalines || !step.datalineNumbers.empty()) return false;
  *four = step.data->datalines4;
  // Asked once: the lines are read right after the statement.
  step.data->wantsDatalines = false;
  return true;
}

}  // namespace sas
