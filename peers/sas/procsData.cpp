// peers/sas/procsData.cpp -- the procedures that compute: SORT (a stable sort by the BY variables),
// MEANS (N, MEAN, STD, MIN, MAX per variable and BY group, printed and written by OUTPUT OUT=) and
// FORMAT (VALUE statements into the session's formats of a library).
#include <algorithm>
#include <cmath>

#include "sas/catalog.h"
#include "sas/listing.h"
#include "sas/procsCommon.h"
#include "sas/session.h"
#include "sas/text.h"

namespace sas {

namespace {

// ---- MEANS ----

struct Stats {
  int64_t n = 0;
  double sum = 0, sumsq = 0, min = 0, max = 0;
  void add(double x) {
    if (n == 0 || x < min) min = x;
    if (n == 0 || x > max) max = x;
    ++n;
    sum += x;
    sumsq += x * x;
  }
  // The statistic by keyword; missing (false) when it is not defined for these values.
  bool get(const std::string &k, double *v) const {
    if (k == "N") {
      *v = double(n);
      return true;
    }
    if (n == 0) return false;
    double mean = sum / double(n);
    if (k == "MEAN") *v = mean;
    else if (k == "MIN") *v = min;
    else if (k == "MAX") *v = max;
    else if (k == "SUM") *v = sum;
    else {  // STD: the sample standard deviation
      if (n < 2) return false;
      double var = (sumsq - double(n) * mean * mean) / double(n - 1);
      *v = std::sqrt(var > 0 ? var : 0);
    }
    return true;
  }
};

const char *statHeader(const std::string &k) {
  return k == "N" ? "N" : k == "MEAN" ? "Mean" : k == "STD" ? "Std Dev" : k == "MIN" ? "Minimum" : k == "MAX" ? "Maximum" : "Sum";
}

// A statistic as the table shows it: N as a whole number, the others with MAXDEC= decimals, or
// with as many as keep eight digits (seven after the point at most).
std::string statText(const std::string &k, bool have, double v, int maxdec) {
  if (!have) return ".";
  if (k == "N") return trim(formatNumber(v, FormatSpec{"", false, 15, 0}));
  int dec = maxdec;
  if (dec < 0) {
    int intDigits = std::fabs(v) >= 1 ? int(std::floor(std::log10(std::fabs(v)))) + 1 : 1;
    dec = std::max(0, std::min(7, 8 - intDigits));
  }
  return trim(formatNumber(v, FormatSpec{"", false, 15, dec}));
}

// One OUTPUT request: statistic, analysis variable, name in the output data set.
struct OutStat {
  std::string stat;
  int var;
  std::string name;
};

}  // namespace

bool procSort(Program &p, Step &s) {
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, {"DATA", "OUT", "NODUPKEY", "NODUPRECS", "NODUP", "EQUALS"}, &opts)) {
    s.failed = true;
    return false;
  }
  DsName in, outName;
  if (!inputName(p, opts, &in)) return false;
  outName = in;
  if (const ProcOption *o = findOption(opts, "OUT"))
    if (!parseDsName(p, o->value, &outName)) return false;
  const std::vector<Token> *byStmt = nullptr;
  for (const auto &st : s.statements)
    if (iequals(st[0].text, "BY")) byStmt = &st;
  if (!byStmt) {
    p.error("No BY statement was specified.");
    s.failed = true;
    return false;
  }
  Dataset ds;
  if (!readInput(p, in, &ds)) return false;
  std::vector<ByVar> by;
  if (!parseBy(p, *byStmt, ds.info, &by)) return false;
  std::vector<size_t> order(ds.rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto cmp = [&](size_t a, size_t b) {
    for (const ByVar &v : by) {
      int c = compareValues(ds.rows[a][size_t(v.index)], ds.rows[b][size_t(v.index)], ds.info.vars[size_t(v.index)].numeric);
      if (c) return v.descending ? c > 0 : c < 0;
    }
    return false;
  };
  std::stable_sort(order.begin(), order.end(), cmp);
  Dataset out;
  out.info = ds.info;
  int64_t dropped = 0;
  bool nodupkey = findOption(opts, "NODUPKEY") != nullptr;
  for (size_t k = 0; k < order.size(); ++k) {
    if (nodupkey && k > 0 && !cmp(order[k - 1], order[k]) && !cmp(order[k], order[k - 1])) {
      ++dropped;
      continue;
    }
    out.rows.push_back(ds.rows[order[k]]);
  }
  noteRead(p, int64_t(ds.rows.size()), in);
  if (nodupkey) p.note(std::to_string(dropped) + " observations with duplicate key values were deleted.");
  return writeOutput(p, outName, out);
}

bool procMeans(Program &p, Step &s) {
  static const std::vector<std::string> kStats = {"N", "MEAN", "STD", "STDDEV", "MIN", "MAX", "SUM"};
  std::vector<std::string> allowed = {"DATA", "MAXDEC", "NOPRINT", "NWAY"};
  allowed.insert(allowed.end(), kStats.begin(), kStats.end());
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, allowed, &opts)) {
    s.failed = true;
    return false;
  }
  std::vector<std::string> stats;
  for (const ProcOption &o : opts)
    if (std::find(kStats.begin(), kStats.end(), o.name) != kStats.end()) stats.push_back(o.name == "STDDEV" ? "STD" : o.name);
  if (stats.empty()) stats = {"N", "MEAN", "STD", "MIN", "MAX"};
  int maxdec = -1;
  if (const ProcOption *o = findOption(opts, "MAXDEC")) {
    int64_t v = 0;
    if (o->value.empty() || !parseInteger(o->value[0].text, &v) || v < 0 || v > 8) {
      p.error("The MAXDEC= option must be an integer from 0 to 8.");
      s.failed = true;
      return false;
    }
    maxdec = int(v);
  }
  DsName in;
  if (!inputName(p, opts, &in)) return false;
  Dataset ds;
  if (!readInput(p, in, &ds)) return false;
  const DatasetInfo &info = ds.info;
  std::vector<int> vars;
  std::vector<ByVar> by;
  std::vector<int> cls;
  std::vector<const std::vector<Token> *> outputs;
  bool ok = true;
  for (const auto &st : s.statements) {
    std::string w = upper(st[0].text);
    if (w == "VAR") ok = variableList(p, st, 1, info, &vars) && ok;
    else if (w == "BY") ok = parseBy(p, st, info, &by) && ok;
    else if (w == "CLASS") ok = variableList(p, st, 1, info, &cls) && ok;
    else outputs.push_back(&st);
  }
  if (!ok) return false;
  for (int v : vars)
    if (!info.vars[size_t(v)].numeric) {
      p.error("Variable " + info.vars[size_t(v)].name + " in list does not match type prescribed for this list.");
      return false;
    }
  if (vars.empty())
    for (size_t i = 0; i < info.vars.size(); ++i) {
      bool isBy = false;
      for (const ByVar &b : by) isBy = isBy || b.index == int(i);
      for (int c : cls) isBy = isBy || c == int(i);
      if (info.vars[i].numeric && !isBy) vars.push_back(int(i));
    }
  if (!by.empty() && !checkByOrder(p, in, ds, by)) {
    noteRead(p, int64_t(ds.rows.size()), in);
    return false;
  }
  // OUTPUT OUT=<data set> stat=names stat(vars)=names ...
  DsName outName;
  bool wantOut = false;
  std::vector<OutStat> outStats;
  for (const auto *st : outputs) {
    const std::vector<Token> &t = *st;
    for (size_t k = 1; k < t.size();) {
      std::string w = t[k].kind == TokKind::Word ? upper(t[k].text) : "";
      if (w == "OUT" && isSym(t, k + 1, "=")) {
        std::vector<Token> v(t.begin() + long(k + 2), t.end());
        if (!parseDsName(p, v, &outName)) return false;
        wantOut = true;
        k += 3;
        if (isSym(t, k, ".")) k += 2;
        continue;
      }
      std::string stat = w == "STDDEV" ? "STD" : w;
      if (std::find(kStats.begin(), kStats.end(), w) == kStats.end()) {
        syntaxExpecting(p, {"MAX", "MEAN", "MIN", "N", "OUT", "STD", "STDDEV", "SUM"}, true);
        s.failed = true;
        return false;
      }
      ++k;
      std::vector<int> of = vars;
      if (isSym(t, k, "(")) {
        of.clear();
        ++k;
        while (k < t.size() && !isSym(t, k, ")")) {
          int i = info.find(t[k].text);
          if (i < 0) {
            p.error("Variable " + upper(t[k].text) + " not found.");
            return false;
          }
          of.push_back(i);
          ++k;
        }
        ++k;
      }
      std::vector<std::string> names;
      if (isSym(t, k, "=")) {
        ++k;
        while (k < t.size() && t[k].kind == TokKind::Word && !isSym(t, k + 1, "=") && !isSym(t, k + 1, "(")) {
          std::string nw = upper(t[k].text);
          if (nw == "OUT") break;
          names.push_back(t[k].text);
          ++k;
        }
      }
      // Without names the statistic takes the variable's own name.
      for (size_t j = 0; j < of.size(); ++j)
        outStats.push_back({stat, of[j], j < names.size() ? names[j] : info.vars[size_t(of[j])].name});
    }
  }
  // Groups: the BY groups, or the whole data set.
  std::vector<std::pair<size_t, size_t>> groups;
  for (size_t r = 0; r < ds.rows.size(); ++r)
    if (r == 0 || (!by.empty() && !sameByGroup(ds, by, r - 1, r))) groups.push_back({r, r + 1});
    else groups.back().second = r + 1;
  if (groups.empty() && by.empty()) groups.push_back({0, 0});
  bool print = !findOption(opts, "NOPRINT") && !syntaxCheckMode(p);
  bool nway = findOption(opts, "NWAY") != nullptr && !cls.empty();  // OUT= keeps only the full class type
  Listing out(p.session(), print && p.session().odsListing ? p.listing() : nullptr);
  Dataset result;
  if (wantOut) {
    for (const ByVar &b : by) result.info.vars.push_back(info.vars[size_t(b.index)]);
    for (int c : cls) result.info.vars.push_back(info.vars[size_t(c)]);
    result.info.vars.push_back({"_TYPE_", true, 8, "", "", ""});
    result.info.vars.push_back({"_FREQ_", true, 8, "", "", ""});
    // Without statistic keywords SAS writes its default form: a row per statistic, named by _STAT_.
    if (outStats.empty()) {
      result.info.vars.push_back({"_STAT_", false, 8, "", "", ""});
      for (int v : vars) result.info.vars.push_back(info.vars[size_t(v)]);
    }
    for (const OutStat &o : outStats) {
      Variable v = info.vars[size_t(o.var)];
      v.name = o.name;
      if (o.stat == "N") v.format.clear();
      result.info.vars.push_back(v);
    }
  }
  int ls = p.session().options.linesize;
  bool one = vars.size() == 1;
  size_t nameWidth = 8;
  for (int v : vars) nameWidth = std::max(nameWidth, info.vars[size_t(v)].name.size());
  // The rows of a group split by the values of the class variables in mask (bit k-1-i for the i-th
  // class variable), in the order of those values; rows with a missing class value are left out.
  size_t k = cls.size();
  auto split = [&](size_t from, size_t to, unsigned mask) {
    std::vector<size_t> rows;
    for (size_t r = from; r < to; ++r) {
      bool missing = false;
      for (int c : cls) missing = missing || (ds.info.vars[size_t(c)].numeric ? ds.rows[r][size_t(c)].missing != 0
                                                                                : trim(ds.rows[r][size_t(c)].str).empty());
      if (!missing) rows.push_back(r);
    }
    auto cmp = [&](size_t x, size_t y) {
      for (size_t i = 0; i < k; ++i) {
        if (!(mask & (1u << (k - 1 - i)))) continue;
        int c = cls[i];
        int d = compareValues(ds.rows[x][size_t(c)], ds.rows[y][size_t(c)], info.vars[size_t(c)].numeric);
        if (d) return d < 0;
      }
      return false;
    };
    std::stable_sort(rows.begin(), rows.end(), cmp);
    std::vector<std::vector<size_t>> levels;
    for (size_t i = 0; i < rows.size(); ++i)
      if (i == 0 || cmp(rows[i - 1], rows[i])) levels.push_back({rows[i]});
      else levels.back().push_back(rows[i]);
    return levels;
  };
  auto statsOf = [&](const std::vector<size_t> &rows, int var) {
    Stats st;
    for (size_t r : rows)
      if (!ds.rows[r][size_t(var)].missing) st.add(ds.rows[r][size_t(var)].num);
    return st;
  };
  for (size_t g = 0; g < groups.size(); ++g) {
    std::vector<size_t> all;
    for (size_t r = groups[g].first; r < groups[g].second; ++r) all.push_back(r);
    unsigned full = (1u << k) - 1;
    std::vector<std::vector<size_t>> levels = k ? split(groups[g].first, groups[g].second, full)
                                                : std::vector<std::vector<size_t>>{all};
    if (print) {
      // Class columns and the N Obs column lead when there is a CLASS statement.
      std::vector<size_t> cw;
      for (int c : cls) {
        size_t w = info.vars[size_t(c)].name.size();
        for (const auto &lv : levels)
          w = std::max(w, displayValue(p, info.vars[size_t(c)], variableFormat(info.vars[size_t(c)], ""), ds.rows[lv[0]][size_t(c)]).size());
        cw.push_back(w);
      }
      const int nobsW = 6, nW = k ? 6 : (one ? 10 : 6);
      std::string lead1, lead2;
      for (size_t i = 0; i < k; ++i) {
        lead1 += std::string(cw[i] + 2, ' ');
        lead2 += padRight(info.vars[size_t(cls[i])].name, cw[i] + 2);
      }
      if (k) {
        lead1 += padLeft("N", nobsW);
        lead2 += padLeft("Obs", nobsW);
      }
      std::string head = lead2 + (one ? "" : (k ? "  " : "") + padRight("Variable", nameWidth));
      for (const std::string &st : stats) head += padLeft(statHeader(st), st == "N" ? size_t(nW) : 16);
      std::string rule(head.size(), '-');
      std::vector<std::string> block;
      if (k) block.push_back(lead1);
      block.push_back(head);
      block.push_back(rule);
      for (const auto &lv : levels) {
        for (size_t j = 0; j < vars.size(); ++j) {
          std::string l;
          for (size_t i = 0; i < k; ++i) {
            const Variable &cv = info.vars[size_t(cls[i])];
            l += padRight(j ? "" : displayValue(p, cv, variableFormat(cv, ""), ds.rows[lv[0]][size_t(cls[i])]), cw[i] + 2);
          }
          if (k) l += padLeft(j ? "" : std::to_string(lv.size()), nobsW);
          if (!one) l += (k ? "  " : "") + padRight(info.vars[size_t(vars[j])].name, nameWidth);
          Stats st = statsOf(lv, vars[j]);
          for (const std::string &sk : stats) {
            double v = 0;
            bool have = st.get(sk, &v);
            l += padLeft(statText(sk, have, v, maxdec), sk == "N" ? size_t(nW) : 16);
          }
          block.push_back(l);
        }
      }
      block.push_back(rule);
      int needed = int(block.size()) + (by.empty() ? 0 : 2) + (one ? 2 : 0);
      if (g == 0 || out.linesLeft() < needed + 1) {
        out.newPage();
        out.centred("The MEANS Procedure");
        out.line("");
      } else {
        out.line("");
      }
      if (!by.empty()) {
        std::string text = " " + byText(p, ds, by, groups[g].first) + " ";
        int left = std::max(0, (ls - int(text.size())) / 2);
        std::string byLine = std::string(size_t(left), '-') + text;
        byLine += std::string(size_t(std::max(0, ls - int(byLine.size()))), '-');
        out.line(byLine);
        out.line("");
      }
      if (one) {
        const Variable &v = info.vars[size_t(vars[0])];
        out.centred("Analysis Variable : " + v.name + (v.label.empty() ? "" : " " + v.label));
        out.line("");
      }
      int m = out.margin(int(rule.size()));
      for (const std::string &l : block) out.line(std::string(size_t(m), ' ') + l);
    }
    if (wantOut) {
      // One row per type (the overall row first) and class level, as SAS writes them.
      for (unsigned mask = nway ? full : 0; mask <= full; ++mask) {
        std::vector<std::vector<size_t>> lv = mask ? split(groups[g].first, groups[g].second, mask)
                                                   : (k ? std::vector<std::vector<size_t>>{} : levels);
        if (!mask && k) {
          std::vector<size_t> nonMissing;
          for (const auto &l : split(groups[g].first, groups[g].second, 0)) nonMissing.insert(nonMissing.end(), l.begin(), l.end());
          lv = {nonMissing};
        }
        for (const auto &rows : lv) {
          static const char *const kDefaultStats[] = {"N", "MIN", "MAX", "MEAN", "STD"};
          for (const char *stat : kDefaultStats) {
            if (!outStats.empty()) break;
            std::vector<Value> row;
            for (const ByVar &b : by) row.push_back(ds.rows[groups[g].first][size_t(b.index)]);
            for (size_t i = 0; i < k; ++i) {
              bool in = mask & (1u << (k - 1 - i));
              const Variable &cv = info.vars[size_t(cls[i])];
              if (in && !rows.empty()) row.push_back(ds.rows[rows[0]][size_t(cls[i])]);
              else row.push_back(cv.numeric ? Value::missingNumber() : Value::text(""));
            }
            row.push_back(Value::number(double(mask)));
            row.push_back(Value::number(double(rows.size())));
            row.push_back(Value::text(stat));
            for (int var : vars) {
              Stats st = statsOf(rows, var);
              double v = 0;
              row.push_back(st.get(stat, &v) ? Value::number(v) : Value::missingNumber());
            }
            result.rows.push_back(row);
          }
          if (outStats.empty()) continue;
          std::vector<Value> row;
          for (const ByVar &b : by) row.push_back(ds.rows[groups[g].first][size_t(b.index)]);
          for (size_t i = 0; i < k; ++i) {
            bool in = mask & (1u << (k - 1 - i));
            const Variable &cv = info.vars[size_t(cls[i])];
            if (in && !rows.empty()) row.push_back(ds.rows[rows[0]][size_t(cls[i])]);
            else row.push_back(cv.numeric ? Value::missingNumber() : Value::text(""));
          }
          row.push_back(Value::number(double(mask)));
          row.push_back(Value::number(double(rows.size())));
          for (const OutStat &o : outStats) {
            Stats st = statsOf(rows, o.var);
            double v = 0;
            row.push_back(st.get(o.stat, &v) ? Value::number(v) : Value::missingNumber());
          }
          result.rows.push_back(row);
        }
      }
    }
  }
  noteRead(p, int64_t(ds.rows.size()), in);
  if (wantOut && !writeOutput(p, outName, result)) return false;
  notePrinted(p, "MEANS", out.pagesNote());
  return true;
}

// ---- FORMAT ----

namespace {

// One bound of a VALUE range at t[k]: a number (signed), a text, LOW, HIGH, OTHER, or a missing
// value (".", ".A", "._").
bool parseBound(const std::vector<Token> &t, size_t *k, bool character, UserFormatRange *r, bool upperBound) {
  size_t i = *k;
  if (isWordTok(t, i, "OTHER") && !upperBound) {
    r->other = true;
    *k = i + 1;
    return true;
  }
  if (isWordTok(t, i, "LOW") && !upperBound) {
    r->lowInf = true;
    *k = i + 1;
    return true;
  }
  if (isWordTok(t, i, "HIGH") && upperBound) {
    r->highInf = true;
    *k = i + 1;
    return true;
  }
  if (character) {
    if (i >= t.size() || t[i].kind != TokKind::String) return false;
    (upperBound ? r->highText : r->lowText) = t[i].text;
    *k = i + 1;
    return true;
  }
  if (isSym(t, i, ".") && !upperBound) {
    char kind = '.';
    ++i;
    if (i < t.size() && t[i].kind == TokKind::Word && t[i].text.size() == 1) kind = char(std::toupper((unsigned char)t[i++].text[0]));
    else if (isSym(t, i, "_")) kind = '_', ++i;
    r->missing = kind;
    *k = i;
    return true;
  }
  bool neg = false;
  if (isSym(t, i, "-")) {
    neg = true;
    ++i;
  }
  if (i >= t.size() || t[i].kind != TokKind::Number) return false;
  double v = std::atof(t[i].text.c_str());
  (upperBound ? r->high : r->low) = neg ? -v : v;
  *k = i + 1;
  return true;
}

// VALUE [$]name range[, range...]='label' ...; into f. false when the statement cannot be read.
bool parseValue(const std::vector<Token> &t, UserFormat *f) {
  size_t k = 1;
  bool character = false;
  if (isSym(t, k, "$")) {
    character = true;
    ++k;
  }
  if (k >= t.size() || t[k].kind != TokKind::Word) return false;
  f->name = (character ? "$" : "") + upper(t[k].text);
  f->character = character;
  ++k;
  while (k < t.size()) {
    std::vector<UserFormatRange> items;
    while (true) {
      UserFormatRange r;
      if (!parseBound(t, &k, character, &r, false)) return false;
      if (!r.other && !r.missing) {
        if (isSym(t, k, "<")) {
          r.lowExcl = true;
          ++k;
        }
        if (isSym(t, k, "-")) {
          ++k;
          if (isSym(t, k, "<")) {
            r.highExcl = true;
            ++k;
          }
          if (!parseBound(t, &k, character, &r, true)) return false;
        } else if (!r.lowInf) {
          r.high = r.low;
          r.highText = r.lowText;
        } else {
          return false;
        }
      }
      items.push_back(r);
      if (isSym(t, k, ",")) {
        ++k;
        continue;
      }
      break;
    }
    if (!isSym(t, k, "=") || k + 1 >= t.size() || t[k + 1].kind != TokKind::String) return false;
    for (UserFormatRange &r : items) {
      r.label = t[k + 1].text;
      f->defaultWidth = std::max(f->defaultWidth, int(r.label.size()));
      f->ranges.push_back(r);
    }
    k += 2;
  }
  return true;
}

}  // namespace

bool procFormat(Program &p, Step &s) {
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, {"LIBRARY", "LIB", "CNTLOUT"}, &opts)) {
    s.failed = true;
    return false;
  }
  std::string lib = "WORK", cat = "FORMATS";
  const ProcOption *libOpt = findOption(opts, "LIBRARY", "LIB");
  if (libOpt) {
    if (!libOpt->value.empty()) lib = upper(libOpt->value[0].text);
    if (libOpt->value.size() >= 3) cat = upper(libOpt->value[2].text);
  }
  std::string folder = libFolder(p, lib);
  if (folder.empty()) return false;
  std::vector<UserFormat> made;
  for (const auto &st : s.statements) {
    UserFormat f;
    if (!parseValue(st, &f)) {
      syntaxExpecting(p, {"a quoted string", "a numeric constant", "a datetime constant", "a missing value", "LOW",
                          "HIGH", "OTHER"},
                      true);
      s.failed = true;
      return false;
    }
    made.push_back(f);
  }
  // LIBRARY=: the library's catalog file holds its formats beyond this session; what it has already
  // is known before new ones are added to it.
  std::map<std::string, UserFormat> catalog;
  bool haveCatalog = false;
  if (libOpt && catalogExists(folder, cat)) {
    std::string why;
    if (!readFormatCatalog(folder, cat, &catalog, &why)) {
      p.error("Catalog " + lib + "." + cat + " cannot be read: " + why + ".");
      return false;
    }
    haveCatalog = true;
    for (const auto &kv : catalog)
      if (!p.session().hasFormat(lib, kv.first)) p.session().storeFormat(lib, kv.second);
  }
  for (const UserFormat &f : made) {
    if (syntaxCheckMode(p)) continue;
    if (p.session().hasFormat(lib, f.name)) p.note("Format " + f.name + " is already on the library " + lib + "." + cat + ".");
    p.session().storeFormat(lib, f);
    catalog[f.name] = f;
    p.note("Format " + f.name + " has been output.");
  }
  if (libOpt && !made.empty() && !syntaxCheckMode(p)) {
    std::string why;
    if (!writeFormatCatalog(folder, cat, catalog, &why)) {
      p.error("Catalog " + lib + "." + cat + " cannot be written: " + why + ".");
      return false;
    }
    haveCatalog = true;
  }
  // CNTLOUT=: the formats of the library as a data set, one row per range, in FMTNAME order (the
  // format-metadata programs summarise it BY FMTNAME).
  if (const ProcOption *o = findOption(opts, "CNTLOUT")) {
    DsName outName;
    if (!parseDsName(p, o->value, &outName)) return false;
    // A library other than WORK keeps its formats in its catalog file: that file is the list. WORK's
    // formats of this session are the session's own.
    const auto *all = p.session().formatsOf(lib);
    if (libOpt && lib != "WORK") {
      if (!haveCatalog) {
        p.error("Catalog " + lib + "." + cat + " does not exist.");
        return false;
      }
      all = &catalog;
    }
    Dataset d;
    auto numVar = [](const char *name, const char *label) { return Variable{name, true, 8, label, "", ""}; };
    d.info.vars = {{"FMTNAME", false, 32, "Format name", "", ""},
                   {"START", false, 16, "Starting value for format", "", ""},
                   {"END", false, 16, "Ending value for format", "", ""},
                   {"LABEL", false, 40, "Format value label", "", ""},
                   numVar("MIN", "Minimum length"),
                   numVar("MAX", "Maximum length"),
                   numVar("DEFAULT", "Default length"),
                   numVar("LENGTH", "Format length"),
                   numVar("FUZZ", "Fuzz value"),
                   {"TYPE", false, 1, "Type of format", "", ""},
                   {"SEXCL", false, 1, "Start exclusion", "", ""},
                   {"EEXCL", false, 1, "End exclusion", "", ""},
                   {"HLO", false, 11, "Additional information", "", ""}};
    std::vector<const UserFormat *> order;
    if (all)
      for (const auto &kv : *all) order.push_back(&kv.second);
    auto bare = [](const UserFormat *f) { return f->name[0] == '$' ? f->name.substr(1) : f->name; };
    std::stable_sort(order.begin(), order.end(), [&](const UserFormat *a, const UserFormat *b) { return bare(a) < bare(b); });
    for (const UserFormat *f : order)
      for (const UserFormatRange &r : f->ranges) {
        auto bound = [&](bool hi) -> std::string {
          if (r.other) return "**OTHER**";
          if (f->character) return hi ? r.highText : r.lowText;
          if (r.missing) return r.missing == '.' ? "." : std::string(".") + r.missing;
          if (!hi && r.lowInf) return "LOW";
          if (hi && r.highInf) return "HIGH";
          return trim(formatBest(hi ? r.high : r.low, 16));
        };
        std::string hlo = std::string(r.lowInf ? "L" : "") + (r.highInf ? "H" : "") + (r.other ? "O" : "");
        // MIN and MAX are SAS's limits for a VALUE format's width (1 to 40); DEFAULT and LENGTH its
        // longest label, the width it is written with when none is asked for.
        d.rows.push_back({Value::text(bare(f)), Value::text(bound(false)), Value::text(bound(true)), Value::text(r.label),
                          Value::number(1), Value::number(40), Value::number(f->defaultWidth),
                          Value::number(f->defaultWidth), Value::number(f->character ? 0 : 1e-12),
                          Value::text(f->character ? "C" : "N"), Value::text(r.lowExcl ? "Y" : "N"),
                          Value::text(r.highExcl ? "Y" : "N"), Value::text(hlo)});
      }
    if (!writeOutput(p, outName, d)) return false;
  }
  return true;
}

}  // namespace sas
