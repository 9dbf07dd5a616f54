// peers/sas/procsPrint.cpp -- the procedures that describe data in the listing: PRINT (the rows),
// CONTENTS (a data set's attributes) and DATASETS (a library's members, DELETE).
//
// PRINT's table: an Obs column unless NOOBS, then the variables; a column is as wide as its header or
// its values, whichever is wider. Headers stand right over numbers and centred over character
// values; values narrower than their header are centred under it. The table is centred in the line (CENTER).
#include <algorithm>

#include "sas/listing.h"
#include "sas/procsCommon.h"
#include "sas/protect.h"
#include "sas/session.h"
#include "sas/text.h"

namespace sas {

namespace {

// Blanks between the columns of PRINT's table, as in the listings SAS prints.
constexpr int kPrintGap = 4;

bool isWordTok(const Token &t, const char *w) { return t.kind == TokKind::Word && iequals(t.text, w); }

// A data set time (seconds since 1970) as DATETIME. writes it.
std::string stamp(int64_t unixSeconds) {
  FormatSpec f{"DATETIME", false, 16, -1};
  return formatNumber(double(unixSeconds) + 3653.0 * 86400.0, f);
}

struct Column {
  std::string header;
  bool numeric = true;
  int var = -1;  // -1: the Obs column
  FormatSpec spec;
  int valueWidth = 1;
  int width = 1;
};

}  // namespace

bool procPrint(Program &p, Step &s) {
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, {"DATA", "NOOBS", "LABEL", "OBS", "N", "DOUBLE", "UNIFORM"}, &opts)) {
    s.failed = true;
    return false;
  }
  DsName in;
  if (!inputName(p, opts, &in)) return false;
  Dataset ds;
  if (!readInput(p, in, &ds)) return false;
  const DatasetInfo &info = ds.info;
  bool noobs = findOption(opts, "NOOBS") != nullptr;
  bool useLabels = findOption(opts, "LABEL") != nullptr;
  std::string obsHeader = "Obs";
  if (const ProcOption *o = findOption(opts, "OBS"))
    if (!o->value.empty()) obsHeader = o->value[0].text;
  std::vector<int> vars;
  std::vector<ByVar> by;
  std::vector<std::string> formats(info.vars.size());
  std::vector<bool> unformatted(info.vars.size(), false);  // FORMAT x; took x's format away
  std::vector<std::string> labels(info.vars.size());
  bool ok = true;
  for (const std::vector<Token> &st : s.statements) {
    std::string w = upper(st[0].text);
    if (w == "VAR") ok = variableList(p, st, 1, info, &vars) && ok;
    else if (w == "BY") ok = parseBy(p, st, info, &by) && ok;
    else if (w == "FORMAT") {
      // Variables take the format that follows them; those at the end without one lose theirs.
      std::vector<int> pending;
      for (size_t k = 1; k <= st.size();) {
        std::string f = k < st.size() ? formatTokens(st, &k) : "";
        FormatSpec spec;
        if (!f.empty() && parseFormatSpec(f, &spec) && !formatIsKnown(spec, &p.session())) {
          p.error(formatNotFoundText(spec));
          ok = false;
        }
        if (!f.empty() || k == st.size()) {
          for (int i : pending) {
            formats[size_t(i)] = f;
            unformatted[size_t(i)] = f.empty();
          }
          pending.clear();
          if (k == st.size()) break;
          continue;
        }
        int i = info.find(st[k].text);
        if (i < 0) {
          p.error("Variable " + upper(st[k].text) + " not found.");
          ok = false;
        } else {
          pending.push_back(i);
        }
        ++k;
      }
    } else if (w == "LABEL") {
      for (size_t k = 1; k + 2 < st.size(); k += 3) {
        int i = info.find(st[k].text);
        if (i >= 0) labels[size_t(i)] = st[k + 2].text;
      }
    }
  }
  if (!ok) return false;
  if (vars.empty())
    for (size_t i = 0; i < info.vars.size(); ++i) {
      bool isBy = false;
      for (const ByVar &b : by) isBy = isBy || b.index == int(i);
      if (!isBy) vars.push_back(int(i));
    }
  if (!by.empty() && !checkByOrder(p, in, ds, by)) {
    noteRead(p, int64_t(ds.rows.size()), in);
    return false;
  }
  // Column layout.
  std::vector<Column> cols;
  if (!noobs) {
    Column c;
    c.header = obsHeader;
    c.valueWidth = int(std::to_string(ds.rows.size() > 0 ? ds.rows.size() : 1).size());
    cols.push_back(c);
  }
  for (int i : vars) {
    const Variable &v = info.vars[size_t(i)];
    Column c;
    c.var = i;
    c.numeric = v.numeric;
    std::string label = !labels[size_t(i)].empty() ? labels[size_t(i)] : v.label;
    c.header = useLabels && !label.empty() ? label : v.name;
    c.spec = unformatted[size_t(i)] ? FormatSpec() : variableFormat(v, formats[size_t(i)]);
    if (c.spec.width > 0) c.valueWidth = c.spec.width;
    else if (const UserFormat *uf = c.spec.name.empty() ? nullptr : p.session().findFormat(c.spec.name))
      c.valueWidth = uf->defaultWidth;
    else if (!c.spec.name.empty() && c.spec.name[0] != '$') c.valueWidth = defaultFormatWidth(c.spec.name);
    else if (!v.numeric) c.valueWidth = v.length;
    else {
      // Unformatted numbers: BEST12., but with one number of decimals for the whole column (the
      // most any value shows), so that the decimal points line up as SAS prints them ("69.0" over
      // "56.5"); when a value needs E notation the column stays BEST12. The column is as wide as
      // its widest value.
      int decimals = 0;
      bool fixed = true;
      for (const auto &row : ds.rows) {
        const Value &x = row[size_t(i)];
        if (x.missing) continue;
        std::string t = displayValue(p, v, c.spec, x);
        size_t dot = t.find('.');
        if (t.find('E') != std::string::npos) fixed = false;
        else if (dot != std::string::npos) decimals = std::max(decimals, int(t.size() - dot - 1));
      }
      if (fixed && decimals > 0) {
        FormatSpec wd;
        wd.width = 12;
        wd.decimals = decimals;
        c.spec = wd;
      }
      c.valueWidth = 1;
      for (const auto &row : ds.rows)
        c.valueWidth = std::max(c.valueWidth, int(displayValue(p, v, c.spec, row[size_t(i)]).size()));
    }
    if (c.valueWidth <= 0) c.valueWidth = v.numeric ? 12 : v.length;
    cols.push_back(c);
  }
  int total = 0;
  for (Column &c : cols) {
    c.width = std::max(int(c.header.size()), c.valueWidth);
    total += c.width + (total ? kPrintGap : 0);
  }
  Listing out(p.session(), p.session().odsListing ? p.listing() : nullptr);
  int margin = out.margin(total);
  auto cell = [&](const Column &c, const std::string &text, bool header) {
    // Headers stand right over numbers and centred over character values (left when as wide).
    if (header)
      return c.numeric ? padLeft(text, size_t(c.width))
                       : padRight(std::string(size_t((c.width - int(text.size())) / 2), ' ') + text, size_t(c.width));
    std::string v = c.numeric ? padLeft(text, size_t(c.valueWidth)) : padRight(text, size_t(c.valueWidth));
    int off = (c.width - c.valueWidth) / 2;
    return padRight(std::string(size_t(off), ' ') + v, size_t(c.width));
  };
  auto rowLine = [&](const std::vector<std::string> &cells) {
    std::string l(size_t(margin), ' ');
    for (size_t k = 0; k < cells.size(); ++k) l += (k ? std::string(kPrintGap, ' ') : "") + cells[k];
    return l;
  };
  std::vector<std::string> head;
  for (const Column &c : cols) head.push_back(cell(c, c.header, true));
  std::string headerLine = rtrim(rowLine(head));
  bool needHeader = true;
  std::string byLine;
  for (size_t r = 0; r < ds.rows.size(); ++r) {
    bool groupStart = !by.empty() && (r == 0 || !sameByGroup(ds, by, r - 1, r));
    if (groupStart) {
      std::string text = " " + byText(p, ds, by, r) + " ";
      int ls = p.session().options.linesize;
      int left = std::max(0, (ls - int(text.size())) / 2);
      byLine = std::string(size_t(left), '-') + text;
      byLine += std::string(size_t(std::max(0, ls - int(byLine.size()))), '-');
      if (r > 0 && out.linesLeft() < 6) out.newPage();
      else if (r > 0) out.line("");
      if (r == 0) out.newPage();
      out.line(byLine);
      out.line("");
      needHeader = true;
    }
    if (out.linesLeft() <= 0 || (r == 0 && by.empty())) {
      out.newPage();
      if (!by.empty()) {
        out.line(byLine);
        out.line("");
      }
      needHeader = true;
    }
    if (needHeader) {
      out.line(headerLine);
      out.line("");
      needHeader = false;
    }
    std::vector<std::string> cells;
    for (const Column &c : cols) {
      std::string text = c.var < 0 ? std::to_string(r + 1)
                                   : displayValue(p, info.vars[size_t(c.var)], c.spec, ds.rows[r][size_t(c.var)]);
      if (c.var >= 0 && !c.numeric) text = formatValue(ds.rows[r][size_t(c.var)], false, c.spec, &p.session());
      cells.push_back(cell(c, text, false));
    }
    out.line(rowLine(cells));
  }
  if (ds.rows.empty() && !syntaxCheckMode(p)) p.note("No observations in data set " + in.text() + ".");
  noteRead(p, int64_t(ds.rows.size()), in);
  notePrinted(p, "PRINT", out.pagesNote());
  return true;
}

bool procContents(Program &p, Step &s) {
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, {"DATA", "NOPRINT", "SHORT", "VARNUM"}, &opts)) {
    s.failed = true;
    return false;
  }
  DsName in;
  if (!inputName(p, opts, &in)) return false;
  std::string folder = libFolder(p, in.lib);
  if (folder.empty()) return false;
  std::string why;
  std::unique_ptr<DatasetReader> r = openDataset(folder, in.member, &why);
  if (!r) {
    p.error("File " + in.text() + ".DATA does not exist.");
    return false;
  }
  DatasetInfo info = r->info();
  // Checking syntax only, a step runs nothing.
  if (findOption(opts, "NOPRINT") || syntaxCheckMode(p)) return true;
  Listing out(p.session(), p.session().odsListing ? p.listing() : nullptr);
  out.newPage();
  out.centred("The CONTENTS Procedure");
  out.line("");
  int obsLen = 0;
  for (const Variable &v : info.vars) obsLen += v.length;
  // Two columns of attributes, as SAS lays them out.
  std::vector<std::pair<std::string, std::string>> left = {
      {"Data Set Name", in.text()}, {"Member Type", "DATA"},           {"Engine", "V9"},
      {"Created", stamp(info.created)}, {"Last Modified", stamp(info.modified)}, {"Protection", ""},
      {"Data Set Type", ""},         {"Label", info.label}};
  std::vector<std::pair<std::string, std::string>> right = {
      {"Observations", std::to_string(info.nobs)}, {"Variables", std::to_string(info.vars.size())},
      {"Indexes", "0"},                            {"Observation Length", std::to_string(obsLen)},
      {"Deleted Observations", "0"},               {"Compressed", "NO"},
      {"Sorted", "NO"}};
  std::vector<std::string> block;
  for (size_t i = 0; i < left.size(); ++i) {
    std::string l = padRight(left[i].first, 21) + left[i].second;
    if (i < right.size()) l = padRight(l, 62) + padRight(right[i].first, 22) + right[i].second;
    block.push_back(l);
  }
  size_t w = 0;
  for (const std::string &l : block) w = std::max(w, l.size());
  int m = out.margin(int(w));
  for (const std::string &l : block) out.line(rtrim(std::string(size_t(m), ' ') + l));
  out.line("");
  // The variables by name.
  std::vector<size_t> order(info.vars.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return upper(info.vars[a].name) < upper(info.vars[b].name); });
  bool anyFormat = false, anyInformat = false, anyLabel = false;
  for (const Variable &v : info.vars) {
    anyFormat = anyFormat || !v.format.empty();
    anyInformat = anyInformat || !v.informat.empty();
    anyLabel = anyLabel || !v.label.empty();
  }
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head = {"#", "Variable", "Type", "Len"};
  if (anyFormat) head.push_back("Format");
  if (anyInformat) head.push_back("Informat");
  if (anyLabel) head.push_back("Label");
  rows.push_back(head);
  for (size_t i : order) {
    const Variable &v = info.vars[i];
    std::vector<std::string> row = {std::to_string(i + 1), v.name, v.numeric ? "Num" : "Char", std::to_string(v.length)};
    if (anyFormat) row.push_back(upper(v.format));
    if (anyInformat) row.push_back(upper(v.informat));
    if (anyLabel) row.push_back(v.label);
    rows.push_back(row);
  }
  std::vector<size_t> widths(head.size(), 0);
  for (const auto &row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  size_t total = 0;
  for (size_t c = 0; c < widths.size(); ++c) total += widths[c] + (c ? 4 : 0);
  std::string title = "Alphabetic List of Variables and Attributes";
  out.centred(title);
  out.line("");
  m = out.margin(int(total));
  for (size_t r = 0; r < rows.size(); ++r) {
    std::string l(size_t(m), ' ');
    for (size_t c = 0; c < rows[r].size(); ++c) {
      // The number and the length stand right in their columns, the rest left.
      bool rightAligned = c == 0 || c == 3;
      std::string cellText = rightAligned ? padLeft(rows[r][c], widths[c]) : padRight(rows[r][c], widths[c]);
      l += (c ? "    " : "") + cellText;
    }
    out.line(rtrim(l));
    if (r == 0) out.line("");
  }
  notePrinted(p, "CONTENTS", out.pagesNote());
  return true;
}

bool procDatasets(Program &p, Step &s) {
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, {"LIBRARY", "LIB", "DDNAME", "MEMTYPE", "MT", "MTYPE", "NOLIST", "NOWARN", "KILL"}, &opts)) {
    s.failed = true;
    return false;
  }
  std::string lib = "WORK";
  if (const ProcOption *o = findOption(opts, "LIBRARY", "LIB"))
    if (!o->value.empty()) lib = upper(o->value[0].text);
  // MEMTYPE=DATA or a list MEMTYPE=(DATA CATALOG); ALL (the default) takes every kind.
  std::vector<std::string> types;
  const ProcOption *mt = findOption(opts, "MEMTYPE", "MT");
  if (!mt) mt = findOption(opts, "MTYPE");
  if (mt) {
    for (const Token &t : mt->value) {
      if (t.kind != TokKind::Word) continue;
      std::string v = upper(t.text);
      static const std::vector<std::string> kTypes = {"ACCESS", "ALL", "CATALOG", "DATA", "FDB", "ITEMSTOR", "MDDB", "PROGRAM", "VIEW"};
      if (std::find(kTypes.begin(), kTypes.end(), v) == kTypes.end()) {
        syntaxExpecting(p, kTypes, false);
        s.failed = true;
        return false;
      }
      if (v == "ALL") types.clear();
      if (v == "ALL") break;
      types.push_back(v);
    }
  }
  std::string folder = libFolder(p, lib);
  if (folder.empty()) return false;
  std::vector<MemberInfo> members;
  for (const MemberInfo &mi : listMembers(folder, types.size() == 1 ? types[0] : "ALL"))
    if (types.empty() || std::find(types.begin(), types.end(), mi.memtype) != types.end()) members.push_back(mi);
  if (syntaxCheckMode(p)) return true;  // checking syntax only: no directory, no deletions
  bool nolist = findOption(opts, "NOLIST") != nullptr;
  Listing out(p.session(), p.session().odsListing && !nolist ? p.listing() : nullptr);
  if (!nolist) {
    out.newPage();
    out.centred("The DATASETS Procedure");
    out.line("");
    out.centred("Directory");
    out.line("");
    std::vector<std::string> dir = {"Libref         " + lib, "Engine         V9", "Physical Name  " + folder,
                                    "Filename       " + folder};
    size_t w = 0;
    for (const std::string &l : dir) w = std::max(w, l.size());
    int m = out.margin(int(w));
    for (const std::string &l : dir) out.line(std::string(size_t(m), ' ') + l);
    out.line("");
    std::vector<std::vector<std::string>> rows = {{"#", "Name", "Member Type", "File Size", "Last Modified"}};
    for (size_t i = 0; i < members.size(); ++i)
      rows.push_back({std::to_string(i + 1), members[i].name, members[i].memtype, std::to_string(members[i].fileSize),
                      stamp(members[i].modified)});
    std::vector<size_t> widths(5, 0);
    for (const auto &row : rows)
      for (size_t c = 0; c < 5; ++c) widths[c] = std::max(widths[c], row[c].size());
    size_t total = 0;
    for (size_t c = 0; c < 5; ++c) total += widths[c] + (c ? 2 : 0);
    m = out.margin(int(total));
    for (size_t r = 0; r < rows.size(); ++r) {
      std::string l(size_t(m), ' ');
      for (size_t c = 0; c < 5; ++c) {
        bool rightAligned = c == 0 || c == 3;
        l += (c ? "  " : "") + (rightAligned ? padLeft(rows[r][c], widths[c]) : padRight(rows[r][c], widths[c]));
      }
      out.line(rtrim(l));
      if (r == 0) out.line("");
    }
  }
  // ODS OUTPUT Members=<data set>: the same table as a data set.
  // NOLIST makes no directory, neither printed nor as ODS output: the request stays open, as in SAS.
  auto ods = p.session().odsOutput.find("MEMBERS");
  if (ods != p.session().odsOutput.end() && nolist) {
    logWrapped(p, "WARNING: ",
               "Output 'Members' was not created.  Make sure that the output object name, label, or path is spelled "
               "correctly.  Also, verify that the appropriate procedure options are used to produce the requested "
               "output object.  For example, verify that the NOPRINT option is not used.");
    p.session().raiseSyscc(4);
  } else if (ods != p.session().odsOutput.end()) {
    Dataset t;
    size_t longest = 1;
    for (const MemberInfo &mi : members) longest = std::max(longest, mi.name.size());
    t.info.vars = {{"Num", true, 8, "", "", ""},
                   {"Name", false, int(std::max<size_t>(longest, 32)), "", "", ""},
                   {"MemType", false, 8, "Member Type", "", ""},
                   {"FileSize", true, 8, "File Size", "", ""},
                   {"LastModified", true, 8, "Last Modified", "DATETIME16.", ""}};
    for (size_t i = 0; i < members.size(); ++i) {
      const MemberInfo &mi = members[i];
      t.rows.push_back({Value::number(double(i + 1)), Value::text(mi.name), Value::text(mi.memtype),
                        Value::number(double(mi.fileSize)), Value::number(double(mi.modified) + 3653.0 * 86400.0)});
    }
    DsName target;
    size_t dot = ods->second.find('.');
    target.lib = ods->second.substr(0, dot);
    target.member = ods->second.substr(dot + 1);
    p.session().odsOutput.erase(ods);
    if (!writeOutput(p, target, t)) return false;
  }
  // KILL: every member of the types asked for goes, but one with an ALTER password (an ERROR).
  if (findOption(opts, "KILL"))
    for (const MemberInfo &mi : members) {
      if (mi.memtype != "DATA") continue;
      std::string why;
      if (!checkAccess(folder, mi.name, lib + "." + mi.name, Access::Replace, DsOptions(), &why)) {
        p.error(why);
        continue;
      }
      if (deleteDataset(folder, mi.name)) {
        dropProtection(folder, mi.name);  // its passwords go with it
        p.note("Deleting " + lib + "." + mi.name + " (memtype=DATA).");
      }
    }
  // DELETE names[(ALTER=...)] ...; members that are not there are a WARNING, one with an ALTER
  // password not given an ERROR (it stays).
  for (const std::vector<Token> &st : s.statements) {
    if (!isWordTok(st[0], "DELETE")) continue;
    for (size_t k = 1; k < st.size(); ++k) {
      if (st[k].kind != TokKind::Word) continue;
      // The entry: the name and its options clause, when one follows.
      size_t end = k + 1;
      if (isSym(st, end, "(")) {
        int depth = 0;
        for (; end < st.size(); ++end) {
          if (isSym(st, end, "(")) ++depth;
          if (isSym(st, end, ")") && --depth == 0) break;
        }
        if (end < st.size()) ++end;
      }
      DsName entry;
      if (!parseDsName(p, std::vector<Token>(st.begin() + long(k), st.begin() + long(end)), &entry)) return false;
      k = end - 1;
      std::string name = entry.member;
      if (syntaxCheckMode(p)) continue;
      std::string why;
      if (datasetExists(folder, name) &&
          !checkAccess(folder, name, lib + "." + name, Access::Replace, entry.options, &why)) {
        p.error(why);
        continue;
      }
      if (deleteDataset(folder, name)) {
        dropProtection(folder, name);
        p.note("Deleting " + lib + "." + name + " (memtype=DATA).");
      } else {
        p.warning("The file " + lib + "." + name + " (memtype=DATA) was not found, but appears on a DELETE statement.");
      }
    }
  }
  // MODIFY member(READ= WRITE= ALTER= PW= LABEL=): new passwords and label for a data set of the
  // library; one that has an ALTER password takes it (given again, it stays).
  for (const std::vector<Token> &st : s.statements) {
    if (!isWordTok(st[0], "MODIFY")) continue;
    DsName m;
    if (!parseDsName(p, std::vector<Token>(st.begin() + 1, st.end()), &m)) return false;
    m.lib = lib;
    if (!datasetExists(folder, m.member)) {
      p.error("The file " + m.text() + " (memtype=DATA) was not found.");
      return false;
    }
    std::string why;
    if (!checkAccess(folder, m.member, m.text(), Access::Replace, m.options, &why)) {
      p.error(why);
      return false;
    }
    if (m.options.encrypt) {
      p.error("ENCRYPT= is set when " + m.text() + " is made; MODIFY cannot change it.");
      return false;
    }
    if (syntaxCheckMode(p)) continue;
    if (m.options.hasLabel) {
      Dataset d;
      if (!readDataset(folder, m.member, &d, &why)) {
        p.error("File " + m.text() + ".DATA cannot be read: " + why);
        return false;
      }
      d.info.label = m.options.label;
      if (!writeDataset(folder, m.member, d, &why)) {
        p.error("The data set " + m.text() + " cannot be written: " + why);
        return false;
      }
    }
    if (m.options.setsPasswords() && !updateProtection(folder, m.member, m.options, &why)) {
      p.error("The passwords of " + m.text() + " cannot be changed: " + why + ".");
      return false;
    }
  }
  return true;
}

}  // namespace sas
