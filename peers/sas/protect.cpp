// peers/sas/protect.cpp -- data set options, the password side files and the masking of passwords
// in echoed source lines.
//
// Side file "<member>.pwd" (text, LF line ends): the line "TESSEL-PWD 1", then one line per level
// that has a password, "read|write|alter <salt, 32 hex digits> <hash, 64 hex digits>", and
// "encrypt yes" when the data set was made with ENCRYPT=YES.
#include "sas/protect.h"

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "sas/lexer.h"
#include "sas/text.h"

namespace sas {

namespace {

constexpr const char *kPwdHeader = "TESSEL-PWD 1";
constexpr int kHashRounds = 4096;  // rounds after the first, to make guessing from a copied side file slow

// ---- SHA-256 (FIPS 180-4) ----
constexpr uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void shaBlock(uint32_t h[8], const unsigned char *p) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = uint32_t(p[4 * i]) << 24 | uint32_t(p[4 * i + 1]) << 16 | uint32_t(p[4 * i + 2]) << 8 | p[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = k + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += k;
}

std::string hex(const std::string &bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool unhex(const std::string &text, std::string *bytes) {
  if (text.size() % 2) return false;
  bytes->clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (int j = 0; j < 2; ++j) {
      char c = text[i + j];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + d;
    }
    bytes->push_back(char(v));
  }
  return true;
}

std::string passwordHash(const std::string &salt, const std::string &password) {
  std::string h = sha256(salt + upper(password));
  for (int i = 0; i < kHashRounds; ++i) h = sha256(salt + h);
  return h;
}

std::string pwdPath(const std::string &folder, const std::string &member) {
  std::string f = folder;
  if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
  return f + lower(member) + ".pwd";
}

bool validPassword(const std::string &p) {
  if (p.empty() || p.size() > 8 || !isNameStart(p[0])) return false;
  for (char c : p)
    if (!isNameChar(c)) return false;
  return true;
}

// The salted hashes of one side file, by level ("read", "write", "alter").
struct SideFile {
  bool present = false, damaged = false, encrypted = false;
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> levels;  // level -> (salt, hash)
  const std::pair<std::string, std::string> *find(const char *level) const {
    for (const auto &l : levels)
      if (l.first == level) return &l.second;
    return nullptr;
  }
};

SideFile readSideFile(const std::string &folder, const std::string &member) {
  SideFile sf;
  std::string text;
  std::string path = pwdPath(folder, member);
  if (!fileExists(path)) return sf;
  sf.present = true;
  if (!readWholeFile(path, &text)) {
    sf.damaged = true;
    return sf;
  }
  size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(text.substr(at, end - at));
    at = end + 1;
    if (first) {
      if (line != kPwdHeader) sf.damaged = true;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line == "encrypt yes") {
      sf.encrypted = true;
      continue;
    }
    char level[8], salt[40], hash[80];
    std::string s, h;
    if (std::sscanf(line.c_str(), "%7s %39s %79s", level, salt, hash) != 3 || !unhex(salt, &s) || !unhex(hash, &h) ||
        s.size() != 16 || h.size() != 32 ||
        (std::strcmp(level, "read") && std::strcmp(level, "write") && std::strcmp(level, "alter"))) {
      sf.damaged = true;
      continue;
    }
    sf.levels.push_back({level, {s, h}});
  }
  if (first) sf.damaged = true;
  return sf;
}

bool matches(const std::pair<std::string, std::string> &saltHash, const std::string &password) {
  std::string h = passwordHash(saltHash.first, password);
  // Compared in full whatever the first difference, so that the time taken tells nothing.
  unsigned char diff = 0;
  for (size_t i = 0; i < h.size() && i < saltHash.second.size(); ++i) diff |= (unsigned char)(h[i] ^ saltHash.second[i]);
  return diff == 0 && h.size() == saltHash.second.size();
}

bool randomBytes(unsigned char *p, ULONG n) {
  return BCryptGenRandom(nullptr, p, n, BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

bool isWordAt(const std::string &s, size_t at, const char *word) {
  size_t n = std::strlen(word);
  if (at + n > s.size() || (at > 0 && isNameChar(s[at - 1]))) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper((unsigned char)s[at + i]) != word[i]) return false;
  return at + n == s.size() || !isNameChar(s[at + n]);
}

// The extent [*from, *to) of the password value after a password option word at at; false when no
// "=" and value follow.
bool passwordValueAt(const std::string &s, size_t at, size_t *from, size_t *to) {
  static const char *const kWords[] = {"READ", "WRITE", "ALTER", "PW", "ENCRYPTKEY"};
  for (const char *w : kWords) {
    if (!isWordAt(s, at, w)) continue;
    size_t k = at + std::strlen(w);
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    if (k >= s.size() || s[k] != '=') return false;
    ++k;
    while (k < s.size() && (s[k] == ' ' || s[k] == '\t')) ++k;
    if (k >= s.size()) return false;
    size_t e = k;
    if (s[k] == '\'' || s[k] == '"') {
      size_t close = s.find(s[k], k + 1);
      e = close == std::string::npos ? s.size() : close + 1;
    } else {
      while (e < s.size() && !std::strchr(" \t);/", s[e])) ++e;
    }
    if (e == k) return false;
    *from = k;
    *to = e;
    return true;
  }
  return false;
}

}  // namespace

std::string sha256(const std::string &data) {
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  size_t n = data.size();
  size_t full = n / 64 * 64;
  for (size_t i = 0; i < full; i += 64) shaBlock(h, (const unsigned char *)data.data() + i);
  unsigned char tail[128] = {0};
  size_t rest = n - full;
  std::memcpy(tail, data.data() + full, rest);
  tail[rest] = 0x80;
  size_t tailLen = rest + 9 <= 64 ? 64 : 128;
  uint64_t bits = uint64_t(n) * 8;
  for (int i = 0; i < 8; ++i) tail[tailLen - 1 - i] = (unsigned char)(bits >> (8 * i));
  for (size_t i = 0; i < tailLen; i += 64) shaBlock(h, tail + i);
  std::string out(32, '\0');
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[size_t(4 * i + j)] = char(h[i] >> (24 - 8 * j));
  return out;
}

bool parseDsOptions(const std::string &text, DsOptions *out, std::string *why) {
  DsOptions o = *out;  // options parsed before (one NAME=value at a time) are kept
  size_t k = 0;
  auto skip = [&] {
    while (k < text.size() && std::strchr(" \t\r\n", text[k])) ++k;
  };
  while (true) {
    skip();
    if (k >= text.size()) break;
    size_t start = k;
    while (k < text.size() && isNameChar(text[k])) ++k;
    std::string name = upper(text.substr(start, k - start));
    if (name.empty()) {
      *why = "Syntax error in the data set options.";
      return false;
    }
    skip();
    if (k >= text.size() || text[k] != '=') {
      *why = "Syntax error, expecting = after the data set option " + name + ".";
      return false;
    }
    ++k;
    skip();
    std::string value;
    if (k < text.size() && (text[k] == '\'' || text[k] == '"')) {
      char q = text[k++];
      while (k < text.size()) {
        if (text[k] == q && k + 1 < text.size() && text[k + 1] == q) {
          value += q;
          k += 2;
        } else if (text[k] == q) {
          break;
        } else {
          value += text[k++];
        }
      }
      if (k >= text.size()) {
        *why = "The quoted string of the data set option " + name + " is not closed.";
        return false;
      }
      ++k;
    } else {
      size_t v = k;
      while (k < text.size() && !std::strchr(" \t\r\n", text[k])) ++k;
      value = text.substr(v, k - v);
    }
    if (name == "READ" || name == "WRITE" || name == "ALTER" || name == "PW") {
      if (!validPassword(value)) {
        // The value is never repeated: it may be a password typed wrongly.
        *why = "The value of the " + name + "= option is not a valid password (a SAS name of 1 to 8 characters).";
        return false;
      }
      if (name == "READ" || name == "PW") o.hasRead = true, o.read = value;
      if (name == "WRITE" || name == "PW") o.hasWrite = true, o.write = value;
      if (name == "ALTER" || name == "PW") o.hasAlter = true, o.alter = value;
    } else if (name == "ENCRYPT") {
      std::string v = upper(value);
      if (v != "YES" && v != "NO") {
        *why = "Invalid value for the ENCRYPT option.";
        return false;
      }
      o.encrypt = v == "YES";
    } else if (name == "LABEL") {
      o.hasLabel = true;
      o.label = value;
    } else if (name == "OBS") {
      if (!parseInteger(value, &o.obs) || o.obs < 0) {
        *why = "Invalid value for the OBS option.";
        return false;
      }
    } else {
      *why = "Invalid option name " + name + ".";
      return false;
    }
  }
  *out = o;
  return true;
}

// The member of a lib.member text: a SAS name, or a name literal 'name'n / "name"n whose name is an
// extended member name. false when it is neither.
static bool parseMemberText(const std::string &text, std::string *member) {
  if (!text.empty() && (text[0] == '\'' || text[0] == '"')) {
    size_t e = skipQuoted(text, 0);
    if (e + 1 != text.size() || (text[e] != 'n' && text[e] != 'N') || e < 2 || text[e - 1] != text[0]) return false;
    std::string v;
    for (size_t k = 1; k + 1 < e; ++k) {
      v += text[k];
      if (text[k] == text[0]) ++k;  // a doubled quote stands for one
    }
    if (!isExtendedMemberName(v)) return false;
    *member = memberKey(v);
    return true;
  }
  if (!isSASName(text, 32)) return false;
  *member = upper(text);
  return true;
}

bool parseLibMember(const std::string &text, LibMember *out, std::string *why) {
  std::string t = trim(text);
  // The name ends at the first parenthesis outside a name literal.
  size_t open = 0;
  while (open < t.size() && t[open] != '(') open = t[open] == '\'' || t[open] == '"' ? skipQuoted(t, open) : open + 1;
  std::string clause;
  if (open < t.size()) {
    size_t close = t.rfind(')');
    if (close == std::string::npos || close < open || !trim(t.substr(close + 1)).empty()) {
      *why = "The data set options of " + trim(t.substr(0, open)) + " are not closed by a parenthesis.";
      return false;
    }
    clause = t.substr(open + 1, close - open - 1);
    t = trim(t.substr(0, open));
  }
  LibMember lm;
  // A libref is a SAS name, so a dot before any quote ends it.
  size_t dot = t.find('.');
  size_t quote = t.find_first_of("'\"");
  if (dot != std::string::npos && quote != std::string::npos && quote < dot) dot = std::string::npos;
  lm.lib = dot == std::string::npos ? "WORK" : upper(trim(t.substr(0, dot)));
  if (!isSASName(lm.lib, 8) || !parseMemberText(trim(dot == std::string::npos ? t : t.substr(dot + 1)), &lm.member)) {
    *why = "Invalid data set name " + t + ".";
    return false;
  }
  if (!clause.empty() && !parseDsOptions(clause, &lm.options, why)) return false;
  *out = lm;
  return true;
}

Protection protectionOf(const std::string &folder, const std::string &member) {
  SideFile sf = readSideFile(folder, member);
  Protection p;
  p.damaged = sf.damaged;
  p.encrypted = sf.encrypted;
  p.read = sf.find("read") != nullptr;
  p.write = sf.find("write") != nullptr;
  p.alter = sf.find("alter") != nullptr;
  return p;
}

bool checkAccess(const std::string &folder, const std::string &member, const std::string &name, Access access,
                 const DsOptions &options, std::string *why) {
  SideFile sf = readSideFile(folder, member);
  if (!sf.present) return true;
  if (sf.damaged) {
    *why = "The password file of member " + name + ".DATA is damaged; access is refused.";
    return false;
  }
  const char *level = access == Access::Read ? "read" : "alter";
  const auto *want = sf.find(level);
  if (!want) return true;
  const std::string &given = access == Access::Read ? options.read : options.alter;
  bool has = access == Access::Read ? options.hasRead : options.hasAlter;
  if (has && matches(*want, given)) return true;
  *why = std::string("Invalid or missing ") + (access == Access::Read ? "READ" : "ALTER") + " password on member " +
         name + ".DATA.";
  return false;
}

namespace {

// Writes the side file from its lines (levels with salt and hash); false with the reason.
bool writeSideFile(const std::string &folder, const std::string &member, const SideFile &sf, std::string *why) {
  std::string path = pwdPath(folder, member);
  if (sf.levels.empty()) {
    DeleteFileA(path.c_str());
    return true;
  }
  std::string text = std::string(kPwdHeader) + "\n";
  for (const auto &l : sf.levels) text += l.first + " " + hex(l.second.first) + " " + hex(l.second.second) + "\n";
  if (sf.encrypted) text += "encrypt yes\n";
  return writeWholeFile(path, text, why);
}

// Sets the levels the options give, in the order read, write, alter; false when no salt could be
// made.
bool setLevels(SideFile *sf, const DsOptions &options, std::string *why) {
  struct {
    const char *level;
    bool has;
    const std::string *value;
  } levels[] = {{"read", options.hasRead, &options.read},
                {"write", options.hasWrite, &options.write},
                {"alter", options.hasAlter, &options.alter}};
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> out;
  for (const auto &l : levels) {
    if (l.has) {
      unsigned char salt[16];
      if (!randomBytes(salt, sizeof salt)) {
        *why = "no random salt could be made for the password";
        return false;
      }
      std::string s((const char *)salt, sizeof salt);
      out.push_back({l.level, {s, passwordHash(s, *l.value)}});
    } else if (const auto *old = sf->find(l.level)) {
      out.push_back({l.level, *old});
    }
  }
  sf->levels = out;
  return true;
}

}  // namespace

bool storeProtection(const std::string &folder, const std::string &member, const DsOptions &options,
                     std::string *why) {
  SideFile sf;
  sf.encrypted = options.encrypt;
  return setLevels(&sf, options, why) && writeSideFile(folder, member, sf, why);
}

bool updateProtection(const std::string &folder, const std::string &member, const DsOptions &options,
                      std::string *why) {
  SideFile sf = readSideFile(folder, member);
  if (sf.damaged) {
    *why = "its password file is damaged";
    return false;
  }
  return setLevels(&sf, options, why) && writeSideFile(folder, member, sf, why);
}

void dropProtection(const std::string &folder, const std::string &member) {
  DeleteFileA(pwdPath(folder, member).c_str());
}

std::string maskPasswords(const std::string &line) {
  // Everywhere in the line, quoted strings too: a password is never worth showing.
  std::string out;
  size_t at = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    size_t from = 0, to = 0;
    if (isNameStart(line[i]) && passwordValueAt(line, i, &from, &to)) {
      out += line.substr(at, from - at) + "XXXXXXXX";
      at = to;
      i = to - 1;
    }
  }
  out += line.substr(at);
  return out;
}

bool hasPasswordOption(const std::string &text) { return maskPasswords(text) != text; }

}  // namespace sas
