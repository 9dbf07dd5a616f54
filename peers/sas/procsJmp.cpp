// peers/sas/procsJmp.cpp -- PROC IMPORT and PROC EXPORT with DBMS=JMP: a JMP table is kept in the
// stand-in's own text format under the ".jmp" name (README.md, "JMP tables"); real JMP files are
// neither read nor written.
//
// Layout (text, LF line ends, fields separated by tabs, texts escaped as escapeField writes them):
//   TESSEL-JMP-TABLE 1
//   LABEL <table label>                                  (only when the table has one)
//   COLUMN <name> <N|C> <length> <label> <format> <informat>   (one per column; "" for none)
//   ROWS
//   <value> <value> ...                                  (one line per row)
//   END <rows>
// A numeric value is written with 17 significant digits, a missing one as ".", ".A" to ".Z" or
// "._"; a character value as its text without trailing blanks.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "sas/procsCommon.h"
#include "sas/text.h"

namespace sas {

namespace {

constexpr const char *kJmpHeader = "TESSEL-JMP-TABLE 1";

// A path as the link program writes it into a program: its export doubles every backslash, which
// a SAS string keeps as written; the file system wants single ones (a leading "\\" of a share
// stays).
std::string filePath(const std::string &text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i > 1 && text[i - 1] == '\\' && !out.empty() && out.back() == '\\') continue;
    out += text[i];
  }
  return out;
}

std::string optionText(const ProcOption *o) {
  if (!o || o->value.empty()) return "";
  return o->value[0].text;
}

bool writeJmp(const std::string &path, const Dataset &ds, std::string *why) {
  std::string text = std::string(kJmpHeader) + "\n";
  if (!ds.info.label.empty()) text += "LABEL\t" + escapeField(ds.info.label) + "\n";
  for (const Variable &v : ds.info.vars)
    text += "COLUMN\t" + escapeField(v.name) + "\t" + (v.numeric ? "N" : "C") + "\t" + std::to_string(v.length) + "\t" +
            escapeField(v.label) + "\t" + escapeField(v.format) + "\t" + escapeField(v.informat) + "\n";
  text += "ROWS\n";
  for (const auto &row : ds.rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) text += "\t";
      const Value &val = row[i];
      if (!ds.info.vars[i].numeric) {
        text += escapeField(rtrim(val.str));
      } else if (val.missing) {
        text += val.missing == '.' ? std::string(".") : std::string(".") + val.missing;
      } else {
        char b[40];
        std::snprintf(b, sizeof b, "%.17g", val.num);
        text += b;
      }
    }
    text += "\n";
  }
  text += "END\t" + std::to_string(ds.rows.size()) + "\n";
  return writeWholeFile(path, text, why);
}

bool readJmp(const std::string &path, Dataset *ds, std::string *why) {
  std::string text;
  if (!readWholeFile(path, &text)) {
    *why = "cannot be opened";
    return false;
  }
  std::vector<std::string> lines = splitLines(text);
  if (lines.empty() || lines[0] != kJmpHeader) {
    *why = "is not a JMP table of this SAS stand-in";
    return false;
  }
  auto damaged = [&](size_t i) {
    *why = "is damaged (line " + std::to_string(i + 1) + ")";
    return false;
  };
  Dataset d;
  size_t i = 1;
  for (; i < lines.size() && lines[i] != "ROWS"; ++i) {
    std::vector<std::string> f = splitFields(lines[i]);
    if (f[0] == "LABEL" && f.size() == 2) {
      if (!unescapeField(f[1], &d.info.label)) return damaged(i);
      continue;
    }
    int64_t len = 0;
    Variable v;
    if (f[0] != "COLUMN" || f.size() != 7 || (f[2] != "N" && f[2] != "C") || !parseInteger(f[3], &len) || len < 1 ||
        len > 32767 || !unescapeField(f[1], &v.name) || v.name.empty() || !unescapeField(f[4], &v.label) ||
        !unescapeField(f[5], &v.format) || !unescapeField(f[6], &v.informat))
      return damaged(i);
    v.numeric = f[2] == "N";
    if (v.numeric && (len < 3 || len > 8)) return damaged(i);
    v.length = int(len);
    d.info.vars.push_back(v);
  }
  if (i >= lines.size() || d.info.vars.empty()) return damaged(i < lines.size() ? i : lines.size() - 1);
  for (++i; i < lines.size(); ++i) {
    std::vector<std::string> f = splitFields(lines[i]);
    if (f[0] == "END" && f.size() == 2) {
      int64_t n = -1;
      if (!parseInteger(f[1], &n) || n != int64_t(d.rows.size()) || i + 1 != lines.size()) return damaged(i);
      *ds = d;
      return true;
    }
    if (f.size() != d.info.vars.size()) return damaged(i);
    std::vector<Value> row;
    for (size_t k = 0; k < f.size(); ++k) {
      const Variable &v = d.info.vars[k];
      if (!v.numeric) {
        std::string s;
        if (!unescapeField(f[k], &s) || s.size() > size_t(v.length)) return damaged(i);
        row.push_back(Value::text(s));
        continue;
      }
      const std::string &t = f[k];
      if (t == ".") {
        row.push_back(Value::missingNumber());
      } else if (t.size() == 2 && t[0] == '.' && (t[1] == '_' || (t[1] >= 'A' && t[1] <= 'Z'))) {
        row.push_back(Value::missingNumber(t[1]));
      } else {
        char *end = nullptr;
        double x = std::strtod(t.c_str(), &end);
        if (t.empty() || !end || *end) return damaged(i);
        row.push_back(Value::number(x));
      }
    }
    d.rows.push_back(row);
  }
  *why = "ends before its END line";
  return false;
}

bool checkDbms(Program &p, const std::vector<ProcOption> &opts, const char *what) {
  const ProcOption *o = findOption(opts, "DBMS");
  if (!o || o->value.empty()) {
    p.error(std::string("The DBMS= option is required for ") + what + " in this SAS stand-in.");
    return false;
  }
  if (!iequals(o->value[0].text, "JMP")) {
    p.error("DBMS type " + upper(o->value[0].text) + " not valid for " + what + ".");
    return false;
  }
  return true;
}

}  // namespace

bool procImport(Program &p, Step &s) {
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, {"OUT", "DATAFILE", "FILE", "DBMS", "REPLACE"}, &opts)) {
    s.failed = true;
    return false;
  }
  if (!checkDbms(p, opts, "import")) return false;
  const ProcOption *file = findOption(opts, "DATAFILE", "FILE");
  const ProcOption *out = findOption(opts, "OUT");
  if (!file || optionText(file).empty() || !out) {
    p.error("PROC IMPORT needs DATAFILE= (or FILE=) and OUT=.");
    return false;
  }
  DsName outName;
  if (!parseDsName(p, out->value, &outName)) return false;
  std::string path = filePath(optionText(file));
  if (!fileExists(path)) {
    p.error("Physical file does not exist, " + path + ".");
    return false;
  }
  std::string folder = libFolder(p, outName.lib);
  if (folder.empty()) return false;
  if (!findOption(opts, "REPLACE") && datasetExists(folder, outName.member)) {
    p.note("Import cancelled.  Output dataset " + outName.text() + " already exists. Specify REPLACE option to "
           "overwrite it.");
    return true;
  }
  Dataset ds;
  std::string why;
  if (!readJmp(path, &ds, &why)) {
    p.error("The JMP table " + path + " " + why + ".");
    return false;
  }
  p.note("The import data set has " + std::to_string(ds.rows.size()) + " observations and " +
         std::to_string(ds.info.vars.size()) + " variables.");
  if (!writeOutput(p, outName, ds)) return false;
  if (!syntaxCheckMode(p)) p.note(outName.text() + " data set was successfully created.");
  return true;
}

bool procExport(Program &p, Step &s) {
  std::vector<ProcOption> opts;
  if (!parseOptions(p, s.header, 2, {"DATA", "OUTFILE", "FILE", "DBMS", "REPLACE"}, &opts)) {
    s.failed = true;
    return false;
  }
  if (!checkDbms(p, opts, "export")) return false;
  const ProcOption *file = findOption(opts, "OUTFILE", "FILE");
  if (!file || optionText(file).empty()) {
    p.error("PROC EXPORT needs OUTFILE= (or FILE=).");
    return false;
  }
  DsName in;
  if (!inputName(p, opts, &in)) return false;
  std::string path = filePath(optionText(file));
  if (!findOption(opts, "REPLACE") && fileExists(path)) {
    p.warning("File " + path + " already exists. Specify REPLACE option to overwrite it.");
    return true;
  }
  Dataset ds;
  if (!readInput(p, in, &ds)) return false;
  if (syntaxCheckMode(p)) return true;  // checking syntax only: no file is made
  std::string why;
  if (!writeJmp(path, ds, &why)) {
    p.error("The JMP table " + path + " cannot be written: " + why);
    return false;
  }
  p.note("The export data set has " + std::to_string(ds.rows.size()) + " observations and " +
         std::to_string(ds.info.vars.size()) + " variables.");
  p.note("\"" + path + "\" file was successfully created.");
  return true;
}

}  // namespace sas
