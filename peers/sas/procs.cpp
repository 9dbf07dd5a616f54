// peers/sas/procs.cpp -- the table of procedures, the ODS statements that go with them, and what the
// procedures share (procsCommon.h).
#include <algorithm>
#include <cstring>

#include "sas/procsCommon.h"
#include "sas/session.h"
#include "sas/text.h"

namespace sas {

namespace {

bool runDisplay(Program &program, Step &step) { return program.procDisplay(step); }

const char *const kNoStatements[] = {nullptr};
const char *const kPrintStatements[] = {"VAR", "FORMAT", "BY", "LABEL", nullptr};
const char *const kContentsStatements[] = {nullptr};
const char *const kDatasetsStatements[] = {"DELETE", "MODIFY", nullptr};
const char *const kSortStatements[] = {"BY", nullptr};
const char *const kMeansStatements[] = {"VAR", "BY", "CLASS", "OUTPUT", nullptr};
const char *const kFormatStatements[] = {"VALUE", nullptr};

const ProcEntry kProcs[] = {
    {"DISPLAY", kNoStatements, runDisplay},         {"PRINT", kPrintStatements, procPrint},
    {"CONTENTS", kContentsStatements, procContents}, {"DATASETS", kDatasetsStatements, procDatasets},
    {"SORT", kSortStatements, procSort},             {"MEANS", kMeansStatements, procMeans},
    {"FORMAT", kFormatStatements, procFormat},       {"IMPORT", kNoStatements, procImport},
    {"EXPORT", kNoStatements, procExport},
};

// Log lines are wrapped at this width, continuation lines indented under the message text.
constexpr size_t kLogWrap = 78;

}  // namespace

void logWrapped(Program &p, const std::string &head, const std::string &text) {
  std::string line = head;
  std::string indent(head.size(), ' ');
  size_t i = 0;
  while (i < text.size()) {
    size_t sp = text.find(' ', i);
    std::string word = text.substr(i, sp == std::string::npos ? std::string::npos : sp - i);
    i = sp == std::string::npos ? text.size() : sp + 1;
    if (line.size() > head.size() && line.size() + 1 + word.size() > kLogWrap) {
      p.log().line(line);
      line = indent + word;
    } else {
      line += (line.size() > head.size() ? " " : "") + word;
    }
  }
  p.log().line(line);
}

const ProcEntry *findProc(const std::string &name) {
  for (const ProcEntry &p : kProcs)
    if (name == p.name) return &p;
  return nullptr;
}

// ODS OUTPUT <table>=<data set> ...; ODS LISTING [CLOSE]; ODS <destination> CLOSE and the like.
bool procGlobalStatement(Program &program, const std::vector<Token> &t) {
  if (t.empty() || t[0].kind != TokKind::Word || !iequals(t[0].text, "ODS")) return false;
  Session &s = program.session();
  if (t.size() >= 2 && iequals(t[1].text, "OUTPUT")) {
    size_t k = 2;
    while (k < t.size()) {
      if (t[k].kind == TokKind::Word && (iequals(t[k].text, "CLEAR") || iequals(t[k].text, "CLOSE"))) {
        s.odsOutput.clear();
        ++k;
        continue;
      }
      if (t[k].kind == TokKind::Word && iequals(t[k].text, "SHOW")) {
        ++k;
        continue;
      }
      if (t[k].kind != TokKind::Word || !isSym(t, k + 1, "=")) {
        syntaxExpecting(program, {"a name", "ALL", "CLEAR", "CLOSE", "EXCLUDE", "SELECT", "SHOW"}, true);
        return true;
      }
      std::string table = upper(t[k].text);
      std::vector<Token> v(t.begin() + long(k + 2), t.end());
      DsName ds;
      if (!parseDsName(program, v, &ds)) return true;
      s.odsOutput[table] = ds.text();
      k += 3;
      if (isSym(t, k, ".")) k += 2;
      if (isSym(t, k, "(")) {
        while (k < t.size() && !isSym(t, k, ")")) ++k;
        ++k;
      }
    }
    return true;
  }
  if (t.size() >= 2 && iequals(t[1].text, "LISTING")) {
    s.odsListing = !(t.size() >= 3 && iequals(t[2].text, "CLOSE"));
    return true;
  }
  // Other destinations (HTML, RTF, _ALL_ ...) are not kept here: their statements are accepted.
  return true;
}

// ---- Shared by the procedures ----

void syntaxExpecting(Program &p, const std::vector<std::string> &expected, bool statementIgnored) {
  std::string list;
  for (size_t i = 0; i < expected.size(); ++i) list += (i ? ", " : "") + expected[i];
  logWrapped(p, "ERROR 22-322: ", "Syntax error, expecting one of the following: " + list + ".");
  p.log().line(statementIgnored ? "ERROR 76-322: Syntax error, statement will be ignored."
                                : "ERROR 202-322: The option or parameter is not recognized and will be ignored.");
  p.session().raiseSyscc(8);
}

bool parseOptions(Program &p, const std::vector<Token> &t, size_t k, const std::vector<std::string> &allowed,
                  std::vector<ProcOption> *out) {
  bool ok = true;
  while (k < t.size()) {
    ProcOption o;
    bool known = t[k].kind == TokKind::Word;
    if (known) {
      o.name = upper(t[k].text);
      known = std::find(allowed.begin(), allowed.end(), o.name) != allowed.end();
    }
    if (!known) {
      std::vector<std::string> exp{";"};
      exp.insert(exp.end(), allowed.begin(), allowed.end());
      std::sort(exp.begin() + 1, exp.end());
      syntaxExpecting(p, exp, false);
      ok = false;
    }
    ++k;
    if (isSym(t, k, "=")) {
      o.hasValue = true;
      ++k;
      // The value: one item, its dotted parts (lib.member), then options in parentheses.
      if (isSym(t, k, "(")) {  // a list in parentheses: MEMTYPE=(DATA CATALOG)
        while (k < t.size() && !isSym(t, k, ")")) o.value.push_back(t[k++]);
        if (k < t.size()) o.value.push_back(t[k++]);
      } else if (k < t.size()) {
        o.value.push_back(t[k++]);
      }
      while (isSym(t, k, ".") && k + 1 < t.size()) {
        o.value.push_back(t[k++]);
        o.value.push_back(t[k++]);
      }
      if (isSym(t, k, "(")) {
        int depth = 0;
        do {
          if (isSym(t, k, "(")) ++depth;
          if (isSym(t, k, ")")) --depth;
          o.value.push_back(t[k++]);
        } while (k < t.size() && depth > 0);
      }
    }
    if (known) out->push_back(o);
  }
  return ok;
}

const ProcOption *findOption(const std::vector<ProcOption> &opts, const char *a, const char *b) {
  for (const ProcOption &o : opts)
    if (o.name == a || (b && o.name == b)) return &o;
  return nullptr;
}

bool memberOfToken(Program &p, const Token &tok, std::string *member) {
  if (!tok.nameLiteral) {
    *member = upper(tok.text);
    return true;
  }
  if (isSASName(tok.text, 32) || (p.session().options.validmemnameExtend && isExtendedMemberName(tok.text))) {
    *member = memberKey(tok.text);
    return true;
  }
  std::string written = datasetText("", tok.text).substr(1);  // 'name'n, its quotes doubled
  p.error("The value " + written + " is not a valid SAS name.");
  p.failStep();
  return false;
}

bool parseDsName(Program &p, const std::vector<Token> &v, DsName *out) {
  DsName d;
  size_t k = 0;
  auto isMember = [&](size_t i) { return i < v.size() && (v[i].kind == TokKind::Word || v[i].nameLiteral); };
  if (!isMember(0)) {
    p.error("A data set name is required.");
    return false;
  }
  d.lib = "WORK";
  size_t m = 0;
  k = 1;
  if (v[0].kind == TokKind::Word && isSym(v, 1, ".") && isMember(2)) {
    d.lib = upper(v[0].text);
    m = 2;
    k = 3;
  }
  if (!memberOfToken(p, v[m], &d.member)) return false;
  if (d.lib == "WORK" && d.member == "_LAST_" && k == 1 && !v[0].nameLiteral) {  // the data set made last
    const std::string &last = p.session().lastDataset;
    if (last.empty()) {
      p.error("There is not a default input data set (_LAST_ is _NULL_).");
      return false;
    }
    splitDatasetText(last, &d.lib, &d.member);
  }
  if (isSym(v, k, "(")) {
    // NAME=value pairs up to the closing parenthesis; a value in parentheses (KEEP=(a b)) is passed over.
    size_t j = k + 1;
    while (j < v.size() && !isSym(v, j, ")")) {
      if (v[j].kind != TokKind::Word || !isSym(v, j + 1, "=") || j + 2 >= v.size()) {
        ++j;
        continue;
      }
      std::string name = upper(v[j].text);
      const Token &val = v[j + 2];
      if (isSym(v, j + 2, "(")) {
        int depth = 0;
        for (j += 2; j < v.size(); ++j) {
          if (isSym(v, j, "(")) ++depth;
          if (isSym(v, j, ")") && --depth == 0) break;
        }
        ++j;
        continue;
      }
      j += 3;
      static const char *const kUsed[] = {"OBS", "READ", "WRITE", "ALTER", "PW", "ENCRYPT", "LABEL"};
      bool used = false;
      for (const char *u : kUsed) used = used || name == u;
      if (!used) continue;
      std::string text = val.text;
      if (val.kind == TokKind::String) {  // quoted again for the options parser, inner quotes doubled
        std::string q = "\"";
        for (char c : val.text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        text = q + "\"";
      }
      std::string why;
      if (!parseDsOptions(name + "=" + text, &d.options, &why)) {
        p.error(why);
        return false;
      }
    }
    d.obs = d.options.obs;
  }
  *out = d;
  return true;
}

bool inputName(Program &p, const std::vector<ProcOption> &opts, DsName *out) {
  if (const ProcOption *o = findOption(opts, "DATA")) return parseDsName(p, o->value, out);
  const std::string &last = p.session().lastDataset;
  if (last.empty()) {
    p.error("There is not a default input data set (_LAST_ is _NULL_).");
    return false;
  }
  splitDatasetText(last, &out->lib, &out->member);
  return true;
}

std::string libFolder(Program &p, const std::string &lib) {
  std::string f = p.session().librefFolder(lib);
  if (f.empty()) p.error("Libref " + lib + " is not assigned.");
  return f;
}

bool syntaxCheckMode(const Program &p) {
  Program &q = const_cast<Program &>(p);
  return q.session().options.obs == 0 && !q.session().options.replace;
}

bool readInput(Program &p, const DsName &name, Dataset *out) {
  std::string folder = libFolder(p, name.lib);
  if (folder.empty()) return false;
  std::string why;
  if (!datasetExists(folder, name.member)) {
    p.error("File " + name.text() + ".DATA does not exist.");
    return false;
  }
  if (!checkAccess(folder, name.member, name.text(), Access::Read, name.options, &why)) {
    p.error(why);
    return false;
  }
  if (!readDataset(folder, name.member, out, &why)) {
    p.error("File " + name.text() + ".DATA cannot be read: " + why);
    return false;
  }
  int64_t limit = p.session().options.obs;
  if (name.obs >= 0 && name.obs < limit) limit = name.obs;
  if (int64_t(out->rows.size()) > limit) out->rows.resize(size_t(limit));
  out->info.nobs = int64_t(out->rows.size());
  return true;
}

void noteRead(Program &p, int64_t n, const DsName &name) {
  p.note("There were " + std::to_string(n) + " observations read from the data set " + name.text() + ".");
}

bool writeOutput(Program &p, const DsName &name, const Dataset &ds) {
  std::string folder = libFolder(p, name.lib);
  if (folder.empty()) return false;
  std::string counts = std::to_string(ds.rows.size()) + " observations and " + std::to_string(ds.info.vars.size()) +
                       " variables.";
  if (syntaxCheckMode(p)) {
    // Checking syntax only: the step makes nothing.
    p.note("The data set " + name.text() + " has 0 observations and " + std::to_string(ds.info.vars.size()) +
           " variables.");
    p.warning("Data set " + name.text() + " was not replaced because this step was stopped.");
    return true;
  }
  if (!p.session().options.replace && datasetExists(folder, name.member) && name.lib != "WORK") {
    p.warning("Data set " + name.text() + " was not replaced because of NOREPLACE option.");
    return true;
  }
  std::string why;
  if (datasetExists(folder, name.member) && !checkAccess(folder, name.member, name.text(), Access::Replace, name.options, &why)) {
    p.error(why);
    return false;
  }
  if (name.options.encrypt && !name.options.hasRead) {
    p.error("ENCRYPT=YES requires a READ= or PW= password for " + name.text() + ".");
    return false;
  }
  const Dataset *made = &ds;
  Dataset labelled;
  if (name.options.hasLabel) {
    labelled = ds;
    labelled.info.label = name.options.label;
    made = &labelled;
  }
  if (!writeDataset(folder, name.member, *made, &why)) {
    p.error("The data set " + name.text() + " cannot be written: " + why);
    return false;
  }
  // The new data set has the passwords its options give, none otherwise (an old side file goes).
  if (!storeProtection(folder, name.member, name.options, &why)) {
    p.error("The passwords of " + name.text() + " cannot be stored: " + why);
    return false;
  }
  p.note("The data set " + name.text() + " has " + counts);
  p.session().lastDataset = name.text();
  return true;
}

bool variableList(Program &p, const std::vector<Token> &t, size_t k, const DatasetInfo &info, std::vector<int> *out) {
  bool ok = true;
  for (; k < t.size(); ++k) {
    if (t[k].kind != TokKind::Word) continue;
    int i = info.find(t[k].text);
    if (i < 0) {
      p.error("Variable " + upper(t[k].text) + " not found.");
      ok = false;
    } else {
      out->push_back(i);
    }
  }
  return ok;
}

bool parseBy(Program &p, const std::vector<Token> &t, const DatasetInfo &info, std::vector<ByVar> *out) {
  bool ok = true, desc = false;
  for (size_t k = 1; k < t.size(); ++k) {
    if (t[k].kind == TokKind::Word && iequals(t[k].text, "DESCENDING")) {
      desc = true;
      continue;
    }
    ByVar b;
    b.index = info.find(t[k].text);
    b.descending = desc;
    desc = false;
    if (b.index < 0) {
      p.error("Variable " + upper(t[k].text) + " not found.");
      ok = false;
      continue;
    }
    out->push_back(b);
  }
  return ok;
}

int compareValues(const Value &a, const Value &b, bool numeric) {
  if (numeric) {
    // Order of the missing kinds: ._ first, then ., then .A to .Z, then numbers.
    auto rank = [](const Value &v) { return v.missing == '_' ? 0 : v.missing == '.' ? 1 : v.missing ? 2 + (v.missing - 'A') : 100; };
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ra < 100) return 0;
    return a.num < b.num ? -1 : a.num > b.num ? 1 : 0;
  }
  std::string x = a.str, y = b.str;
  while (!x.empty() && x.back() == ' ') x.pop_back();
  while (!y.empty() && y.back() == ' ') y.pop_back();
  int c = std::strcmp(x.c_str(), y.c_str());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool sameByGroup(const Dataset &ds, const std::vector<ByVar> &by, size_t a, size_t b) {
  for (const ByVar &v : by)
    if (compareValues(ds.rows[a][size_t(v.index)], ds.rows[b][size_t(v.index)], ds.info.vars[size_t(v.index)].numeric))
      return false;
  return true;
}

std::string byText(Program &p, const Dataset &ds, const std::vector<ByVar> &by, size_t r) {
  std::string s;
  for (const ByVar &b : by) {
    const Variable &v = ds.info.vars[size_t(b.index)];
    s += (s.empty() ? "" : " ") + v.name + "=" + displayValue(p, v, variableFormat(v, ""), ds.rows[r][size_t(b.index)]);
  }
  return s;
}

bool checkByOrder(Program &p, const DsName &name, const Dataset &ds, const std::vector<ByVar> &by) {
  for (size_t r = 1; r < ds.rows.size(); ++r) {
    for (const ByVar &b : by) {
      const Variable &v = ds.info.vars[size_t(b.index)];
      int c = compareValues(ds.rows[r - 1][size_t(b.index)], ds.rows[r][size_t(b.index)], v.numeric);
      if (b.descending) c = -c;
      if (c < 0) break;
      if (c > 0) {
        std::string cur, next;
        for (const ByVar &x : by) {
          const Variable &xv = ds.info.vars[size_t(x.index)];
          FormatSpec f = variableFormat(xv, "");
          cur += (cur.empty() ? "" : " ") + xv.name + " = " + displayValue(p, xv, f, ds.rows[r - 1][size_t(x.index)]);
          next += (next.empty() ? "" : " ") + xv.name + " = " + displayValue(p, xv, f, ds.rows[r][size_t(x.index)]);
        }
        p.error("Data set " + name.text() + " is not sorted in " + (b.descending ? "descending" : "ascending") +
                " sequence. The current BY group has " + cur + " and the next BY group has " + next + ".");
        return false;
      }
    }
  }
  return true;
}

FormatSpec variableFormat(const Variable &v, const std::string &override) {
  FormatSpec f;
  const std::string &text = override.empty() ? v.format : override;
  if (!text.empty()) parseFormatSpec(text, &f);
  return f;
}

std::string displayValue(Program &p, const Variable &var, const FormatSpec &spec, const Value &v) {
  FormatSpec f = spec;
  if (f.name.empty() && f.width == 0) {
    if (!var.numeric) return trim(v.str);
    f.name = "BEST";
    f.width = 12;
  }
  return trim(formatValue(v, var.numeric, f, &p.session()));
}

std::string formatTokens(const std::vector<Token> &t, size_t *k) {
  size_t i = *k;
  std::string s;
  if (isSym(t, i, "$")) {
    s = "$";
    ++i;
  }
  if (i < t.size() && t[i].kind == TokKind::Number && t[i].text.find('.') != std::string::npos) {
    *k = i + 1;
    return s + t[i].text;
  }
  if (i < t.size() && t[i].kind == TokKind::Word) {
    if (isSym(t, i + 1, ".")) {
      *k = i + 2;
      return s + t[i].text + ".";
    }
    if (i + 1 < t.size() && t[i + 1].kind == TokKind::Number && t[i + 1].text[0] == '.') {
      *k = i + 2;
      return s + t[i].text + t[i + 1].text;
    }
  }
  if (!s.empty() && isSym(t, i, ".")) {  // "$." alone
    *k = i + 1;
    return "$.";
  }
  return "";
}

void notePrinted(Program &p, const std::string &proc, const std::string &pages) {
  if (!pages.empty()) p.note("The PROCEDURE " + proc + " printed " + pages + ".");
}

}  // namespace sas
