// tests/sas/sas7bdatSamples.cpp -- the SAS7BDAT writer's sample data sets and their JSON form.
#include "sas7bdatSamples.h"

#include <cmath>
#include <cstdio>

namespace samples {

namespace {

sas::Variable num(const std::string &name, const std::string &format = "", const std::string &label = "",
                  const std::string &informat = "", int length = 8) {
  sas::Variable v;
  v.name = name;
  v.numeric = true;
  v.length = length;
  v.format = format;
  v.label = label;
  v.informat = informat;
  return v;
}

sas::Variable chr(const std::string &name, int length, const std::string &format = "", const std::string &label = "",
                  const std::string &informat = "") {
  sas::Variable v = num(name, format, label, informat, length);
  v.numeric = false;
  return v;
}

sas::Value N(double d) { return sas::Value::number(d); }
sas::Value M(char kind) { return sas::Value::missingNumber(kind); }
sas::Value S(const std::string &s) { return sas::Value::text(s); }

Sample numbers() {
  Sample s;
  s.member = "numbers";
  s.ds.info.label = "Numbers, missing values and special missing values";
  s.ds.info.vars = {num("x", "BEST12.", "A plain number", "BEST12."), num("d", "DATE9.", "Birth date", "DATE9."),
                    num("dt", "DATETIME20.", "Time stamp", "DATETIME20."), num("money", "DOLLAR12.2", "", "COMMA12."),
                    num("y", "8.2"), num("short3", "", "Three bytes", "", 3), num("short5", "", "", "", 5)};
  // Numbers cut to 3 and 5 bytes keep only what those bytes hold: values exact in them.
  s.ds.rows = {
      {N(1), N(0), N(0), N(1234.56), N(3.14), N(1.5), N(1024.25)},
      {N(-2.5), N(21915), N(1893456000), N(-0.01), N(-1), N(-2), N(-65536)},
      {N(1e300), N(-21914), N(-1e9), N(1e15), N(99.99), N(256), N(0.125)},
      {N(1e-300), N(2936547), N(253717747199), N(0), N(0), N(0), N(3)},
      {M('.'), M('.'), M('.'), M('.'), M('.'), M('.'), M('.')},
      {M('A'), M('Z'), M('_'), M('B'), M('M'), M('A'), M('Z')},
      {N(-1e-5), M('Y'), N(86399.5), N(5e-324), N(123456789012345.0), M('_'), M('C')},
      {N(9007199254740993.0), N(-0.0), N(0.5), N(-1e308), N(4.0 / 3.0), N(-3), N(7)},
  };
  return s;
}

Sample characters() {
  Sample s;
  s.member = "characters";
  s.ds.info.label = "Character values of several lengths";
  s.ds.info.vars = {chr("c1", 1), chr("code", 10, "$CHAR10.", "A code", "$CHAR10."), chr("name", 40, "$40.", "Name"),
                    chr("long", 200, "", "A long text"), chr("huge", 32767, "$CHAR32767.", "The longest value SAS holds"),
                    num("n", "BEST12.")};
  std::string huge(32767, 'x');
  for (size_t i = 0; i < huge.size(); i += 97) huge[i] = char('A' + (i / 97) % 26);
  std::string almost(32766, 'q');
  s.ds.rows = {
      {S("a"), S("ABCDEFGHIJ"), S("Anna Karenina"), S(std::string(200, 'L')), S(huge), N(1)},
      {S(""), S(""), S(""), S(""), S(""), N(2)},
      {S("Z"), S("  lead"), S("with, comma and \"quotes\""), S("trailing blanks   "), S(almost + "!"), N(3)},
      {S(" "), S("12345"), S("caf\xe9 na\xefve \xa3\x80"), S("x"), S("short"), M('.')},
  };
  return s;
}

// Enough columns that names, attributes and texts each need several subheaders.
Sample wide() {
  Sample s;
  s.member = "wide";
  s.ds.info.label = "Thousands of columns";
  const int n = 4200;
  char name[40], label[80];
  for (int i = 0; i < n; ++i) {
    std::snprintf(name, sizeof name, "column_with_a_long_name_%05d", i);
    std::snprintf(label, sizeof label, "The label of column %d, long enough to fill text blocks", i);
    if (i % 3 == 2)
      s.ds.info.vars.push_back(chr(name, 6, "$CHAR6.", label));
    else
      s.ds.info.vars.push_back(num(name, i % 3 ? "DATE9." : "BEST12.", label, i % 3 ? "DATE9." : ""));
  }
  for (int r = 0; r < 3; ++r) {
    std::vector<sas::Value> row;
    for (int i = 0; i < n; ++i) {
      if (i % 3 == 2) {
        std::snprintf(name, sizeof name, "r%dc%d", r, i % 1000);
        row.push_back(S(name));
      } else if ((i + r) % 17 == 0) {
        row.push_back(M(char('A' + i % 26)));
      } else {
        row.push_back(N(r * 100000.0 + i));
      }
    }
    s.ds.rows.push_back(row);
  }
  return s;
}

// Rows over many data pages.
Sample tall() {
  Sample s;
  s.member = "tall";
  s.ds.info.label = "Many rows";
  s.ds.info.vars = {num("i", "BEST12.", "Row number"), num("sq", "COMMA20."), chr("tag", 12, "", "Tag")};
  for (int i = 0; i < 25000; ++i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "t%d", i * 7);
    s.ds.rows.push_back({N(i + 1), i % 1000 == 999 ? M('.') : N(double(i) * i), S(tag)});
  }
  return s;
}

Sample empty() {
  Sample s;
  s.member = "no_rows";
  s.ds.info.vars = {num("a", "DATE9."), chr("b", 3)};
  return s;
}

void jsonText(std::string *out, const std::string &s) {
  *out += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += char(c);
    } else if (c < 0x20 || c >= 0x80) {
      // Windows-1252 bytes as the characters they stand for (the samples use only Latin-1 ones
      // and the euro sign).
      unsigned u = c == 0x80 ? 0x20AC : c;
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      *out += buf;
    } else {
      *out += char(c);
    }
  }
  *out += '"';
}

}  // namespace

std::vector<Sample> writerSamples() { return {numbers(), characters(), wide(), tall(), empty()}; }

std::string describe(const Sample &s) {
  std::string out = "{\"member\": ";
  jsonText(&out, s.member);
  out += ", \"label\": ";
  jsonText(&out, s.ds.info.label);
  out += ", \"columns\": [";
  for (size_t i = 0; i < s.ds.info.vars.size(); ++i) {
    const sas::Variable &v = s.ds.info.vars[i];
    if (i) out += ", ";
    out += "{\"name\": ";
    jsonText(&out, v.name);
    out += std::string(", \"numeric\": ") + (v.numeric ? "true" : "false") + ", \"length\": " + std::to_string(v.length);
    out += ", \"label\": ";
    jsonText(&out, v.label);
    out += ", \"format\": ";
    jsonText(&out, v.format);
    out += ", \"informat\": ";
    jsonText(&out, v.informat);
    out += "}";
  }
  out += "], \"rows\": [";
  for (size_t r = 0; r < s.ds.rows.size(); ++r) {
    out += r ? ",\n[" : "\n[";
    for (size_t i = 0; i < s.ds.rows[r].size(); ++i) {
      const sas::Value &v = s.ds.rows[r][i];
      if (i) out += ", ";
      if (!s.ds.info.vars[i].numeric) {
        std::string t = v.str;
        while (!t.empty() && t.back() == ' ') t.pop_back();
        jsonText(&out, t);
      } else if (v.missing == '.') {
        out += "null";
      } else if (v.missing) {
        out += std::string("{\"missing\": \"") + v.missing + "\"}";
      } else {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.num);
        out += buf;
        if (v.num == 0 && std::signbit(v.num)) out += ".0";  // "-0" would read back as the integer 0
      }
    }
    out += "]";
  }
  out += "]}\n";
  return out;
}

}  // namespace samples
