// peers/sas/dataStepRun.cpp -- the DATA step run: the program data vector reset each iteration
// (but for retained and SET variables), SET and INPUT feeding it, OUTPUT (or the implicit output at
// the end of each iteration) writing the outputs through the data set store, and SAS's notes on
// what happened.
//
// The step ends when SET reaches the end of its last data set, when INPUT finds no more data
// lines, at STOP, or after one iteration when the step reads neither. Outputs replace their members
// only when the step ran clean (the store's writers commit at the end).
#include "sas/dataStep.h"
#include "sas/formats.h"
#include "sas/program.h"
#include "sas/protect.h"
#include "sas/text.h"

namespace sas {

namespace {

struct Runner {
  Program &p;
  DataStepState &st;
  Step &step;
  DataContext cx;
  std::vector<Value> pdv;
  size_t setIndex = 0;
  size_t line = 0;          // the next data line
  int64_t linesRead = 0;
  bool readThisIteration = false;
  int dumps = 0;
  Runner(Program &program, Step &s) : p(program), st(*s.data), step(s), cx(program, *s.data) {}

  enum Flow { Next, Return, Stop };

  Value blank(const PdvVar &v) { return v.numeric ? Value::missingNumber() : Value::text(std::string(size_t(v.length), ' ')); }
  Value fit(const PdvVar &v, Value x) {
    if (!v.numeric) {
      if (int(x.str.size()) > v.length) x.str.resize(size_t(v.length));
      else if (int(x.str.size()) < v.length) x.str.append(size_t(v.length) - x.str.size(), ' ');
    }
    return x;
  }

  std::string valueText(size_t i) {
    const PdvVar &v = st.vars[i];
    if (!v.numeric) return rtrim(pdv[i].str);
    if (!v.format.empty()) {
      FormatSpec spec;
      if (parseFormatSpec(v.format, &spec)) return trim(formatValue(pdv[i], true, spec, &p.session()));
    }
    return listNumber(pdv[i]);
  }

  std::string allText() {
    std::string out;
    std::vector<size_t> order;
    for (size_t i = 0; i < st.vars.size(); ++i)
      if (int(i) != st.nVar && int(i) != st.errVar) order.push_back(i);
    order.push_back(size_t(st.errVar));
    order.push_back(size_t(st.nVar));
    for (size_t i : order) {
      if (!out.empty()) out += ' ';
      out += st.vars[i].name + "=" + valueText(i);
    }
    return out;
  }

  void output(DataOutput &o) {
    if (!o.writer) {
      ++o.written;
      return;
    }
    std::vector<Value> row;
    row.reserve(o.cols.size());
    for (int c : o.cols) row.push_back(pdv[size_t(c)]);
    if (o.writer->add(row)) ++o.written;
  }

  // The next list input field of rec from *col; false when the line has no more. Without DSD,
  // delimiters in a row are one; with DSD each delimiter ends a field (two in a row: an empty one)
  // and a field may be quoted ("a,b"), the quotes removed. *col past the end: no more fields.
  bool nextField(const std::string &rec, size_t *col, std::string *field, size_t *start) {
    const std::string &d = st.delims;
    size_t c = *col;
    if (!st.dsd) {
      while (c < rec.size() && d.find(rec[c]) != std::string::npos) ++c;
      if (c >= rec.size()) {
        *col = c;
        return false;
      }
      *start = c;
      while (c < rec.size() && d.find(rec[c]) == std::string::npos) ++c;
      *field = rec.substr(*start, c - *start);
      *col = c;
      return true;
    }
    if (c > rec.size() || rec.empty()) return false;
    *start = c;
    field->clear();
    if (c < rec.size() && rec[c] == '"') {
      for (++c; c < rec.size(); ++c) {
        if (rec[c] == '"' && c + 1 < rec.size() && rec[c + 1] == '"') *field += rec[++c];
        else if (rec[c] == '"') break;
        else *field += rec[c];
      }
      if (c < rec.size()) ++c;
      while (c < rec.size() && d.find(rec[c]) == std::string::npos) ++c;
    } else {
      while (c < rec.size() && d.find(rec[c]) == std::string::npos) ++c;
      *field = rec.substr(*start, c - *start);
    }
    *col = c < rec.size() ? c + 1 : rec.size() + 1;
    return true;
  }

  Flow input(const DStmt &s) {
    int64_t limit = p.session().options.obs;
    if (line >= step.datalines.size() || linesRead >= limit) return Stop;
    readThisIteration = true;
    std::string rec = step.datalines[line];
    int recNumber = step.datalineNumbers.empty() ? 0 : step.datalineNumbers[line];
    size_t col = 0;
    for (const InputItem &it : s.input) {
      const PdvVar &v = st.vars[size_t(it.var)];
      std::string field;
      size_t fieldStart = col;
      if (it.formatted) {
        if (it.column > 0) col = size_t(it.column - 1);
        fieldStart = col;
        field = col < rec.size() ? rec.substr(col, size_t(it.width)) : std::string();
        col += size_t(it.width);
      } else if (!nextField(rec, &col, &field, &fieldStart)) {
        if (st.missover) {
          // MISSOVER/TRUNCOVER: this and the rest of the variables are missing.
          pdv[size_t(it.var)] = blank(v);
          continue;
        }
        {
          // FLOWOVER: the rest of the variables come from the next line.
          if (line + 1 >= step.datalines.size() || linesRead + 1 >= limit) {
            p.note("LOST CARD.");
            st.errorFlag = true;
            ++line;
            ++linesRead;
            return Stop;
          }
          ++line;
          ++linesRead;
          st.newLineNote = true;
          rec = step.datalines[line];
          recNumber = step.datalineNumbers.empty() ? 0 : step.datalineNumbers[line];
          col = 0;
          if (!nextField(rec, &col, &field, &fieldStart)) field.clear();
        }
      }
      if (!v.numeric) {
        std::string val = it.informat == "$CHAR" ? field : trim(field);
        pdv[size_t(it.var)] = fit(v, Value::text(val));
        continue;
      }
      std::string f = trim(field);
      double d = 0;
      if (f.empty() || f == ".") {
        pdv[size_t(it.var)] = Value::missingNumber();
      } else if (DataContext::readNumber(f, it.informat, it.decimals, &d)) {
        pdv[size_t(it.var)] = Value::number(d);
      } else {
        pdv[size_t(it.var)] = Value::missingNumber();
        p.note("Invalid data for " + v.name + " in line " + std::to_string(recNumber) + " " +
               std::to_string(fieldStart + 1) + "-" + std::to_string(std::max(fieldStart + 1, col)) + ".");
        std::string rule = "RULE:";
        rule.append(kEchoIndent - rule.size(), ' ');
        for (size_t c = 1; c <= std::max<size_t>(rec.size(), 10); ++c)
          rule += c % 10 == 0 ? char('0' + (c / 10) % 10) : c % 5 == 0 ? '+' : '-';
        p.log().line(rule);
        std::string num = std::to_string(recNumber);
        p.log().line(num + std::string(kEchoIndent - std::min(kEchoIndent - 1, num.size()), ' ') + rec);
        st.errorFlag = true;
      }
    }
    ++line;
    ++linesRead;
    return Next;
  }

  Flow set() {
    int64_t limit = p.session().options.obs;
    while (setIndex < st.sets.size()) {
      SetInput &in = st.sets[setIndex];
      std::vector<Value> row;
      if (in.read < limit && in.reader->next(&row)) {
        ++in.read;
        readThisIteration = true;
        for (size_t c = 0; c < in.map.size() && c < row.size(); ++c)
          if (in.map[c] >= 0) pdv[size_t(in.map[c])] = fit(st.vars[size_t(in.map[c])], row[c]);
        if (st.endVar >= 0) {
          bool last = in.read >= std::min(in.reader->info().nobs, limit);
          for (size_t j = setIndex + 1; last && j < st.sets.size(); ++j)
            last = std::min(st.sets[j].reader->info().nobs, limit) == 0;
          pdv[size_t(st.endVar)] = Value::number(last ? 1 : 0);
        }
        return Next;
      }
      if (!in.reader->error().empty()) {
        p.error(in.reader->error());
        failed = true;
        return Stop;
      }
      ++setIndex;
    }
    return Stop;
  }

  void put(const DStmt &s) {
    std::string out;
    for (const PutItem &it : s.put) {
      switch (it.kind) {
        case PutItem::Text:
          out += it.text;  // a literal leaves the pointer right after it; values leave one blank
          break;
        case PutItem::NewLine:
          p.log().line(rtrim(out));
          out.clear();
          break;
        case PutItem::All:
          out += allText() + " ";
          break;
        case PutItem::Named:
        case PutItem::Plain: {
          if (it.kind == PutItem::Named) out += st.vars[size_t(it.var)].name + "=";
          if (!it.format.empty()) {
            FormatSpec spec;
            parseFormatSpec(it.format, &spec);
            const PdvVar &v = st.vars[size_t(it.var)];
            std::string text = formatValue(pdv[size_t(it.var)], v.numeric, spec, &p.session());
            // Formatted output: the field as wide as the format, the next item right after it.
            out += it.kind == PutItem::Named ? trim(text) + " " : text;
          } else {
            out += valueText(size_t(it.var)) + " ";
          }
          break;
        }
      }
    }
    p.log().line(rtrim(out));
  }

  Flow exec(const DStmt &s) {
    switch (s.kind) {
      case DStmt::Assign: {
        const PdvVar &v = st.vars[size_t(s.var)];
        Value x = cx.eval(*s.e1, pdv);
        pdv[size_t(s.var)] = fit(v, cx.convertFor(v, x, s.e1->ch, s.e1->at));
        return Next;
      }
      case DStmt::If:
      case DStmt::Subset: {
        bool m = false;
        double d = cx.num(*s.e1, pdv, &m);
        bool yes = !m && d != 0;
        if (s.kind == DStmt::Subset) return yes ? Next : Return;
        if (yes) return s.thenS ? exec(*s.thenS) : Next;
        return s.elseS ? exec(*s.elseS) : Next;
      }
      case DStmt::Do:
        return block(s.body);
      case DStmt::DoWhile:
      case DStmt::DoUntil:
        while (true) {
          bool m = false;
          if (s.kind == DStmt::DoWhile) {
            double d = cx.num(*s.e1, pdv, &m);
            if (m || d == 0) return Next;
          }
          Flow f = block(s.body);
          if (f != Next) return f;
          if (s.kind == DStmt::DoUntil) {
            double d = cx.num(*s.e1, pdv, &m);
            if (!m && d != 0) return Next;
          }
        }
      case DStmt::DoIter: {
        bool m1 = false, m2 = false, m3 = false;
        double from = cx.num(*s.e1, pdv, &m1), to = cx.num(*s.e2, pdv, &m2);
        double by = s.e3 ? cx.num(*s.e3, pdv, &m3) : 1;
        if (m1 || m2 || m3 || by == 0) {
          p.error("Invalid DO loop control information, either the INITIAL or TO expression is missing or the BY "
                  "expression is missing, zero, or invalid.");
          failed = true;
          return Stop;
        }
        double i = from;
        for (; by > 0 ? i <= to : i >= to; i += by) {
          pdv[size_t(s.var)] = Value::number(i);
          Flow f = block(s.body);
          if (f != Next) return f;
          // The body may change the index variable.
          const Value &iv = pdv[size_t(s.var)];
          if (iv.missing) break;
          i = iv.num;
        }
        pdv[size_t(s.var)] = Value::number(i);
        return Next;
      }
      case DStmt::Output:
        if (s.outputs.empty())
          for (DataOutput &o : st.outputs) output(o);
        else
          for (int o : s.outputs) output(st.outputs[size_t(o)]);
        return Next;
      case DStmt::Delete:
        return Return;
      case DStmt::Stop:
        return Stop;
      case DStmt::Set:
        return set();
      case DStmt::Input:
        return input(s);
      case DStmt::Put:
        put(s);
        return Next;
    }
    return Next;
  }

  Flow block(const std::vector<std::unique_ptr<DStmt>> &body) {
    for (const auto &s : body) {
      Flow f = exec(*s);
      if (f != Next || failed) return failed ? Stop : f;
    }
    return Next;
  }

  bool failed = false;
};

// The PDV indices an output writes, in PDV order: KEEP and DROP statements, then the data set's own
// KEEP= and DROP=, RENAME= naming what is stored.
// Names in KEEP, DROP and RENAME lists that are no variable of the step: SAS's warning for each.
bool unknownNames(Program &p, const DataStepState &st, const DataOutput &o) {
  std::vector<std::string> named = st.keepStmt;
  named.insert(named.end(), st.dropStmt.begin(), st.dropStmt.end());
  named.insert(named.end(), o.keep.begin(), o.keep.end());
  named.insert(named.end(), o.drop.begin(), o.drop.end());
  for (const auto &r : o.rename) named.push_back(r.first);
  bool any = false;
  for (const std::string &n : named)
    if (!st.byName.count(upper(n))) {
      p.warning("The variable " + n + " in the DROP, KEEP, or RENAME list has never been referenced.");
      any = true;
    }
  return any;
}

void outputColumns(DataStepState &st, DataOutput &o) {
  o.cols.clear();
  o.vars.clear();
  auto inList = [](const std::vector<std::string> &l, const std::string &n) {
    for (const std::string &x : l)
      if (iequals(x, n)) return true;
    return false;
  };
  for (size_t i = 0; i < st.vars.size(); ++i) {
    const PdvVar &v = st.vars[i];
    if (v.automatic) continue;
    if (st.keepGiven && !inList(st.keepStmt, v.name)) continue;
    if (inList(st.dropStmt, v.name)) continue;
    if (!o.keep.empty() && !inList(o.keep, v.name)) continue;
    if (inList(o.drop, v.name)) continue;
    Variable dv;
    dv.name = v.name;
    for (const auto &r : o.rename)
      if (iequals(r.first, v.name)) dv.name = r.second;
    dv.numeric = v.numeric;
    dv.length = v.length;
    dv.label = v.label;
    dv.format = v.format;
    dv.informat = v.informat;
    o.cols.push_back(int(i));
    o.vars.push_back(dv);
  }
}

void placesNote(Program &p, const std::string &head, const std::map<Place, int> &places, bool counts) {
  if (places.empty()) return;
  p.note(head);
  if (counts) p.log().line("      Each place is given by: (Number of times) at (Line):(Column).");
  // One place per line, in the order of the program.
  for (const auto &pl : places) {
    if (counts && pl.second == 0) continue;
    std::string where = std::to_string(pl.first.line) + ":" + std::to_string(pl.first.col);
    p.log().line("      " + (counts ? std::to_string(pl.second) + " at " + where : where));
  }
}

}  // namespace

bool runDataStep(Program &program, Step &step) {
  if (!step.data) return false;
  DataStepState &st = *step.data;
  if (!st.blocks.empty()) {
    program.log().line("ERROR 117-185: There " + std::string(st.blocks.size() == 1 ? "was " : "were ") +
                       std::to_string(st.blocks.size()) + " unclosed DO block" + (st.blocks.size() == 1 ? "." : "s."));
    program.log().line("");
    program.session().raiseSyscc(8);
    program.failStep();
    step.failed = true;
    return false;
  }
  // Compile-time notes: conversions and variables that never get a value.
  placesNote(program, "Character values have been converted to numeric values at the places given by: (Line):(Column).",
             st.charToNum, false);
  placesNote(program, "Numeric values have been converted to character values at the places given by: (Line):(Column).",
             st.numToChar, false);
  for (PdvVar &v : st.vars) {
    if (!v.typed) v.typed = true;
    if (!v.given && !v.automatic && v.referenced) program.note("Variable " + v.name + " is uninitialized.");
  }
  Runner r(program, step);
  // Outputs: a member that exists stays as it is under NOREPLACE.
  for (DataOutput &o : st.outputs) {
    outputColumns(st, o);
    if (unknownNames(program, st, o)) step.warned = true;
    // NOREPLACE keeps the members of every library here, WORK's too: that is what leaves data sets
    // unchanged in syntax-check mode.
    if (!program.session().options.replace && datasetExists(o.folder, o.member)) {
      program.warning("Data set " + o.display + " was not replaced because of NOREPLACE option.");
      step.warned = true;
      continue;
    }
    DatasetInfo info;
    info.vars = o.vars;
    info.label = o.label;
    std::string why;
    // Replacing a protected member takes its password; a new member's ENCRYPT=YES takes a READ one.
    if (datasetExists(o.folder, o.member) &&
        !checkAccess(o.folder, o.member, o.display, Access::Replace, o.protection, &why)) {
      program.error(why);
      return false;
    }
    if (o.protection.encrypt && !o.protection.hasRead) {
      program.error("ENCRYPT=YES requires a READ= or PW= password for " + o.display + ".");
      return false;
    }
    o.writer = createDataset(o.folder, o.member, info, &why);
    if (!o.writer) {
      program.error("Unable to create " + o.display + ".DATA: " + why);
      return false;
    }
  }
  r.pdv.resize(st.vars.size());
  for (size_t i = 0; i < st.vars.size(); ++i) {
    const PdvVar &v = st.vars[i];
    r.pdv[i] = !v.retained ? r.blank(v) : v.numeric ? v.init : r.fit(v, Value::text(v.init.str));
  }
  r.pdv[size_t(st.errVar)] = Value::number(0);
  // A step that reads neither SET nor INPUT runs one iteration, also under OBS=0.
  bool reads = st.hasSet || st.hasInput;
  for (int64_t n = 1;; ++n) {
    for (size_t i = 0; i < st.vars.size(); ++i)
      if (!st.vars[i].retained) r.pdv[i] = r.blank(st.vars[i]);
    r.pdv[size_t(st.nVar)] = Value::number(double(n));
    r.pdv[size_t(st.errVar)] = Value::number(0);
    st.errorFlag = false;
    r.readThisIteration = false;
    Runner::Flow f = r.block(st.statements);
    if (st.errorFlag || r.pdv[size_t(st.errVar)].num != 0) {
      r.pdv[size_t(st.errVar)] = Value::number(1);
      if (r.dumps++ < 20) program.log().line(r.allText());
    }
    if (r.failed || f == Runner::Stop) break;
    if (f == Runner::Next && !st.hasOutput)
      for (DataOutput &o : st.outputs) r.output(o);
    if (!reads) break;
    if (!r.readThisIteration) {
      program.note("DATA STEP stopped due to looping.");
      break;
    }
  }
  // Readers close before the outputs commit: a step may replace the data set it reads.
  for (SetInput &in : st.sets) in.reader.reset();
  if (st.newLineNote) program.note("SAS went to a new line when INPUT statement reached past the end of a line.");
  placesNote(program, "Missing values were generated as a result of performing an operation on missing values.",
             st.missingOps, true);
  for (const SetInput &in : st.sets)
    program.note("There were " + std::to_string(in.read) + " observations read from the data set " + in.display + ".");
  if (r.failed) return false;
  for (DataOutput &o : st.outputs) {
    if (!o.writer) continue;
    std::string why;
    if (!o.writer->commit(&why)) {
      program.error("Unable to write " + o.display + ".DATA: " + why);
      return false;
    }
    // The new data set has the passwords its options give, none otherwise (an old side file goes).
    if (!storeProtection(o.folder, o.member, o.protection, &why)) {
      program.error("The passwords of " + o.display + " cannot be stored: " + why);
      return false;
    }
    program.note("The data set " + o.display + " has " + std::to_string(o.written) + " observations and " +
                 std::to_string(o.cols.size()) + " variables.");
    program.session().lastDataset = o.display;  // _LAST_: the step's last output, as SAS keeps it
  }
  return true;
}

void dataStepStopped(Program &program, Step &step) {
  if (!step.data) return;
  DataStepState &st = *step.data;
  for (DataOutput &o : st.outputs) {
    if (o.folder.empty()) continue;
    int64_t written = o.writer ? o.written : 0;
    o.writer.reset();  // not committed: the member, if any, stays as it was
    outputColumns(st, o);
    program.warning("The data set " + o.display + " may be incomplete.  When this step was stopped there were " +
                    std::to_string(written) + " observations and " + std::to_string(o.cols.size()) +
                    " variables.");
    if (datasetExists(o.folder, o.member)) {
      program.warning("Data set " + o.display + " was not replaced because this step was stopped.");
    } else {
      DatasetInfo info;
      info.vars = o.vars;
      std::string why;
      std::unique_ptr<DatasetWriter> w = createDataset(o.folder, o.member, info, &why);
      if (w) w->commit(&why);
    }
  }
}

}  // namespace sas
