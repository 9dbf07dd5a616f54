// peers/kernel/system.cpp -- files and folders, installation copies, the Documents folder and
// registry values, on the ANSI Win32 calls the installed programs use themselves.
#include "kernel/system.h"

#include <bcrypt.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kernel {

namespace {

const char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const char kNotAKey[] = "not a registry key (HKCU\\..., HKLM\\..., HKCR\\... or HKU\\...)";
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string lowerSlashes(const std::string &s) {
  std::string out;
  for (char c : s) out += isSeparator(c) ? '\\' : (char)std::tolower((unsigned char)c);
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

bool fail(std::string *why, const std::string &text) {
  if (why) *why = text;
  return false;
}

bool failWithError(std::string *why, const std::string &what, DWORD code) {
  return fail(why, what + ": " + systemErrorText(code));
}

// The entries directly in a folder (without "." and ".."), unsorted.
std::vector<WIN32_FIND_DATAA> entriesOf(const std::string &dir, const std::string &pattern) {
  std::vector<WIN32_FIND_DATAA> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(fileNameJoin({dir, pattern}).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (std::strcmp(fd.cFileName, ".") != 0 && std::strcmp(fd.cFileName, "..") != 0)
      out.push_back(fd);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

struct CopyPlan {
  const std::vector<std::string> *omit;
  const std::vector<std::pair<std::string, std::string>> *rename;
  std::vector<bool> omitUsed, renameUsed;
};

bool copyFolder(const std::string &from, const std::string &to, const std::string &relative,
                CopyPlan &plan, std::string *why) {
  for (const WIN32_FIND_DATAA &fd : entriesOf(from, "*")) {
    const std::string rel = relative.empty() ? fd.cFileName : relative + "\\" + fd.cFileName;
    const std::string key = lowerSlashes(rel);
    bool omitted = false;
    for (size_t i = 0; i < plan.omit->size(); ++i) {
      if (lowerSlashes((*plan.omit)[i]) == key) {
        plan.omitUsed[i] = true;
        omitted = true;
      }
    }
    if (omitted) continue;
    std::string newName = fd.cFileName;
    for (size_t i = 0; i < plan.rename->size(); ++i) {
      if (lowerSlashes((*plan.rename)[i].first) == key) {
        plan.renameUsed[i] = true;
        newName = (*plan.rename)[i].second;
      }
    }
    const std::string src = from + "\\" + fd.cFileName, dst = to + "\\" + newName;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;  // not followed
      if (!CreateDirectoryA(dst.c_str(), nullptr))
        return failWithError(why, "cannot create " + dst, GetLastError());
      if (!copyFolder(src, dst, rel, plan, why)) return false;
    } else if (!CopyFileA(src.c_str(), dst.c_str(), TRUE)) {
      return failWithError(why, "cannot copy " + src, GetLastError());
    }
  }
  return true;
}

bool openKey(const std::string &key, REGSAM access, bool create, HKEY *out, std::string *why) {
  HKEY root;
  std::string sub;
  if (!parseRegistryKey(key, &root, &sub)) return fail(why, kNotAKey);
  LONG r = create ? RegCreateKeyExA(root, sub.c_str(), 0, nullptr, 0, access, nullptr, out, nullptr)
                  : RegOpenKeyExA(root, sub.c_str(), 0, access, out);
  if (r != ERROR_SUCCESS) return failWithError(why, "cannot open the key", (DWORD)r);
  return true;
}

}  // namespace

std::string systemErrorText(DWORD code) {
  char buf[512] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, buf, sizeof buf, nullptr);
  std::string text(buf, n);
  while (!text.empty() && std::isspace((unsigned char)text.back())) text.pop_back();
  if (text.empty()) return "error " + std::to_string(code);
  return text + " (error " + std::to_string(code) + ")";
}

// ---- Files and folders ----------------------------------------------------------------------

std::string fileNameJoin(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &p : parts) {
    if (p.empty()) continue;
    if (out.empty()) {
      out = p;
    } else if (isSeparator(out.back()) || isSeparator(p.front())) {
      if (isSeparator(out.back()) && isSeparator(p.front())) out.pop_back();
      out += p;
    } else {
      out += '\\';
      out += p;
    }
  }
  return out;
}

bool directoryQ(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool fileExistsQ(const std::string &path) {
  return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int listNames(const std::string &dir, const std::string &pattern, std::vector<std::string> *names,
              std::string *why) {
  names->clear();
  if (pattern.empty() || pattern.find_first_of("\\/:") != std::string::npos)
    return fail(why, "the pattern must be a plain name with * and ?");
  for (const WIN32_FIND_DATAA &fd : entriesOf(dir, pattern)) names->push_back(fd.cFileName);
  std::sort(names->begin(), names->end());
  return 1;
}

int writeFileBytes(const std::string &path, const std::string &bytes, std::string *why) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(why, systemErrorText(GetLastError()));
  DWORD written = 0;
  BOOL ok = bytes.empty() || WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
  DWORD err = GetLastError();
  CloseHandle(h);
  if (!ok || written != bytes.size()) return fail(why, systemErrorText(err));
  return 1;
}

int readFileBytes(const std::string &path, size_t limit, std::string *bytes, std::string *why) {
  bytes->clear();
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return fail(why, systemErrorText(GetLastError()));
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    DWORD err = GetLastError();
    CloseHandle(h);
    return fail(why, systemErrorText(err));
  }
  if ((unsigned long long)size.QuadPart > limit) {
    CloseHandle(h);
    return fail(why, "the file holds more than " + std::to_string(limit) + " bytes");
  }
  bytes->resize((size_t)size.QuadPart);
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    if (!ReadFile(h, &(*bytes)[done], (DWORD)(bytes->size() - done), &got, nullptr) || got == 0) {
      DWORD err = GetLastError();
      CloseHandle(h);
      bytes->clear();
      return fail(why, got == 0 && err == 0 ? "the file ended early" : systemErrorText(err));
    }
    done += got;
  }
  CloseHandle(h);
  return 1;
}

int copyOneFile(const std::string &from, const std::string &to, std::string *why) {
  if (CopyFileA(from.c_str(), to.c_str(), TRUE)) return 1;
  return fail(why, systemErrorText(GetLastError()));
}

namespace {

bool holdsWithoutCase(const std::string &hay, const std::string &needle) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; };
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [&](char a, char b) { return lower(a) == lower(b); });
  return it != hay.end();
}

void collectContaining(const std::string &dir, const std::string &rel, const std::string &text,
                       std::vector<std::string> *paths) {
  for (const WIN32_FIND_DATAA &fd : entriesOf(dir, "*")) {
    std::string path = fileNameJoin({dir, fd.cFileName});
    std::string relPath = rel.empty() ? std::string(fd.cFileName) : rel + "\\" + fd.cFileName;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) collectContaining(path, relPath, text, paths);
      continue;
    }
    std::string bytes, why;
    if (!readFileBytes(path, (size_t)1 << 30, &bytes, &why) || holdsWithoutCase(bytes, text))
      paths->push_back(relPath);
  }
}

}  // namespace

int filesContaining(const std::string &dir, const std::string &text, std::vector<std::string> *paths,
                    std::string *why) {
  paths->clear();
  if (text.empty()) return fail(why, "the text to look for is empty");
  if (!directoryQ(dir)) return fail(why, "the folder does not exist");
  collectContaining(dir, "", text, paths);
  std::sort(paths->begin(), paths->end());
  return 1;
}

int deleteOneFile(const std::string &path, bool *notFound, std::string *why) {
  *notFound = false;
  if (DeleteFileA(path.c_str())) return 1;
  DWORD err = GetLastError();
  *notFound = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
  return fail(why, systemErrorText(err));
}

std::string makeUniqueFolder(const std::string &parent, const std::string &prefix,
                             std::string *why) {
  static const char hex[] = "0123456789abcdef";
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned char bytes[6];
    if (BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      fail(why, "no random name could be made");
      return "";
    }
    std::string name = prefix;
    for (unsigned char b : bytes) {
      name += hex[b >> 4];
      name += hex[b & 15];
    }
    std::string path = fileNameJoin({parent, name});
    if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    DWORD err = GetLastError();
    if (err != ERROR_ALREADY_EXISTS) {
      failWithError(why, "cannot create " + path, err);
      return "";
    }
  }
  fail(why, "no unused folder name found in " + parent);
  return "";
}

void removeTree(const std::string &path) {
  DWORD a = GetFileAttributesA(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
    return;
  }
  if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    for (const WIN32_FIND_DATAA &fd : entriesOf(path, "*")) removeTree(path + "\\" + fd.cFileName);
  }
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  RemoveDirectoryA(path.c_str());
}

int copyInstallation(const std::string &from, const std::string &to,
                     const std::vector<std::string> &omit,
                     const std::vector<std::pair<std::string, std::string>> &rename,
                     std::string *why) {
  if (!directoryQ(from)) return fail(why, "the installation folder " + from + " does not exist");
  for (const auto &r : rename) {
    // A new name stays inside its folder: no separators, no drive, not "." or "..".
    if (r.second.empty() || r.second.find_first_of("\\/:") != std::string::npos ||
        r.second == "." || r.second == "..")
      return fail(why, "the new name \"" + r.second + "\" is not a plain file name");
  }
  CopyPlan plan{&omit, &rename, std::vector<bool>(omit.size()), std::vector<bool>(rename.size())};
  if (!copyFolder(from, to, "", plan, why)) return 0;
  for (size_t i = 0; i < omit.size(); ++i)
    if (!plan.omitUsed[i]) return fail(why, omit[i] + " is not in the installation folder");
  for (size_t i = 0; i < rename.size(); ++i)
    if (!plan.renameUsed[i])
      return fail(why, rename[i].first + " is not in the installation folder");
  return 1;
}

// ---- The Documents folder -------------------------------------------------------------------

std::string documentsFolder() {
  char buf[MAX_PATH] = "";
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, buf)))
    return "";
  std::string path = buf;
  while (path.size() > 3 && isSeparator(path.back())) path.pop_back();
  return path;
}

int setDocumentsFolder(const std::string &path, std::string *made, std::string *why) {
  char full[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return fail(why, "not a usable folder path: " + path);
  std::string abs = full;
  while (abs.size() > 3 && isSeparator(abs.back())) abs.pop_back();
  int r = SHCreateDirectoryExA(nullptr, abs.c_str(), nullptr);
  if (r != ERROR_SUCCESS && r != ERROR_ALREADY_EXISTS && r != ERROR_FILE_EXISTS)
    return failWithError(why, "cannot create " + abs, (DWORD)r);
  if (!directoryQ(abs)) return fail(why, abs + " is not a folder");
  // REG_SZ in both keys, so that a '%' in the path is kept as it is.
  for (const char *key : {kUserShellFolders, kShellFolders}) {
    if (!setRegistryString(std::string("HKCU\\") + key, "Personal", abs, true, why)) return 0;
  }
  *made = abs;
  return 1;
}

// ---- Registry values ------------------------------------------------------------------------

int parseRegistryKey(const std::string &key, HKEY *root, std::string *subKey) {
  static const struct {
    const char *name;
    HKEY root;
  } roots[] = {{"HKCU", HKEY_CURRENT_USER},  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
               {"HKLM", HKEY_LOCAL_MACHINE}, {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
               {"HKCR", HKEY_CLASSES_ROOT},  {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
               {"HKU", HKEY_USERS},          {"HKEY_USERS", HKEY_USERS}};
  size_t cut = key.find('\\');
  if (cut == std::string::npos || cut + 1 >= key.size()) return 0;
  std::string first = key.substr(0, cut);
  for (const auto &r : roots) {
    if (_stricmp(first.c_str(), r.name) == 0) {
      *root = r.root;
      *subKey = key.substr(cut + 1);
      return 1;
    }
  }
  return 0;
}

int setRegistryDword(const std::string &key, const std::string &name, DWORD value,
                     std::string *why) {
  HKEY h;
  if (!openKey(key, KEY_SET_VALUE, true, &h, why)) return 0;
  LONG r = RegSetValueExA(h, name.c_str(), 0, REG_DWORD, (const BYTE *)&value, sizeof value);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return failWithError(why, "cannot set the value " + name, (DWORD)r);
  return 1;
}

int setRegistryString(const std::string &key, const std::string &name, const std::string &text,
                      bool terminator, std::string *why) {
  HKEY h;
  if (!openKey(key, KEY_SET_VALUE, true, &h, why)) return 0;
  // The system counts a zero byte just after the data as the terminator a caller forgot; a value
  // stored without one needs a non-zero byte there.
  std::string buf = text + (terminator ? '\0' : '\x01');
  DWORD size = (DWORD)text.size() + (terminator ? 1 : 0);
  LONG r = RegSetValueExA(h, name.c_str(), 0, REG_SZ, (const BYTE *)buf.data(), size);
  RegCloseKey(h);
  if (r != ERROR_SUCCESS) return failWithError(why, "cannot set the value " + name, (DWORD)r);
  return 1;
}

int readRegistryValue(const std::string &key, const std::string &name, RegistryValue *out,
                      std::string *why) {
  *out = RegistryValue();
  HKEY root;
  std::string sub;
  if (!parseRegistryKey(key, &root, &sub)) return fail(why, kNotAKey);
  HKEY h;
  LONG r = RegOpenKeyExA(root, sub.c_str(), 0, KEY_QUERY_VALUE, &h);
  if (r == ERROR_FILE_NOT_FOUND) return 1;
  if (r != ERROR_SUCCESS) return failWithError(why, "cannot open the key", (DWORD)r);
  DWORD type = 0, size = 0;
  r = RegQueryValueExA(h, name.c_str(), nullptr, &type, nullptr, &size);
  std::string data;
  if (r == ERROR_SUCCESS && size > 0) {
    data.resize(size);
    r = RegQueryValueExA(h, name.c_str(), nullptr, &type, (BYTE *)&data[0], &size);
    data.resize(std::min<size_t>(size, data.size()));
  }
  RegCloseKey(h);
  if (r == ERROR_FILE_NOT_FOUND) return 1;
  if (r != ERROR_SUCCESS) return failWithError(why, "cannot read the value " + name, (DWORD)r);
  out->type = type;
  if (type == REG_DWORD && data.size() == 4) {
    DWORD v;
    std::memcpy(&v, data.data(), 4);
    out->kind = RegistryValue::Integer;
    out->integer = v;
  } else if (type == REG_QWORD && data.size() == 8) {
    std::memcpy(&out->integer, data.data(), 8);
    out->kind = RegistryValue::Integer;
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    out->kind = RegistryValue::String;
    out->text = data.substr(0, data.find('\0'));
  } else {
    out->kind = RegistryValue::Other;
  }
  return 1;
}

int deleteRegistryValue(const std::string &key, const std::string &name, std::string *why) {
  HKEY root;
  std::string sub;
  if (!parseRegistryKey(key, &root, &sub)) {
    fail(why, kNotAKey);
    return -1;
  }
  HKEY h;
  LONG r = RegOpenKeyExA(root, sub.c_str(), 0, KEY_SET_VALUE, &h);
  if (r == ERROR_FILE_NOT_FOUND) return 0;
  if (r != ERROR_SUCCESS) {
    failWithError(why, "cannot open the key", (DWORD)r);
    return -1;
  }
  r = RegDeleteValueA(h, name.c_str());
  RegCloseKey(h);
  if (r == ERROR_FILE_NOT_FOUND) return 0;
  if (r != ERROR_SUCCESS) {
    failWithError(why, "cannot delete the value " + name, (DWORD)r);
    return -1;
  }
  return 1;
}

std::vector<std::string> readNewLines(const std::string &path, unsigned long long *offset) {
  std::vector<std::string> lines;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lines;
  std::string data;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) size.QuadPart = 0;
  if ((unsigned long long)size.QuadPart < *offset) *offset = 0;
  LARGE_INTEGER at;
  at.QuadPart = (LONGLONG)*offset;
  if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) {
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) data.append(buf, got);
  }
  CloseHandle(h);
  size_t end = data.rfind('\n');
  if (end == std::string::npos) return lines;
  *offset += end + 1;
  for (size_t start = 0; start <= end;) {
    size_t nl = data.find('\n', start);
    std::string line = data.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

}  // namespace kernel
