// peers/kernel/sasrecord.cpp -- the SAS stand-in's record lines, normalised, and the SAS process
// count.
#include "kernel/sasrecord.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "kernel/system.h"

namespace kernel {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool continuesName(char c) {
  return std::isalnum((unsigned char)c) || c == '_' || c == '-' || c == '.';
}

// The folder without trailing separators; "" for an empty path or a bare root ("C:", "\").
std::string trimmedFolder(const std::string &path) {
  std::string p = path;
  while (!p.empty() && isSeparator(p.back())) p.pop_back();
  if (p.size() < 3) return "";
  return p;
}

// The length of the text at line[at] that spells `folder`, or 0 when it does not match there.
size_t matchFolder(const std::string &line, size_t at, const std::string &folder) {
  size_t i = at;
  for (char f : folder) {
    if (i >= line.size()) return 0;
    if (isSeparator(f)) {
      if (!isSeparator(line[i])) return 0;
      while (i < line.size() && isSeparator(line[i])) ++i;
      continue;
    }
    if (std::tolower((unsigned char)f) != std::tolower((unsigned char)line[i])) return 0;
    ++i;
  }
  if (i < line.size() && continuesName(line[i])) return 0;
  return i - at;
}

bool startsGeneratedName(const std::string &line, size_t at) {
  static const char *const prefixes[] = {"tslspg", "tslupg"};
  if (at > 0 && (std::isalnum((unsigned char)line[at - 1]) || line[at - 1] == '_')) return false;
  for (const char *p : prefixes) {
    size_t n = std::strlen(p);
    if (line.size() - at > n && _strnicmp(line.c_str() + at, p, n) == 0) {
      char next = line[at + n];
      if (std::isdigit((unsigned char)next) || next == '_') return true;
    }
  }
  return false;
}

}  // namespace

std::string normaliseRecordLine(const std::string &line, const std::vector<RecordFolder> &folders) {
  std::vector<std::pair<std::string, std::string>> order;
  for (const RecordFolder &f : folders) {
    std::string p = trimmedFolder(f.path);
    if (!p.empty()) order.push_back({p, f.placeholder});
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });

  std::string folded;
  for (size_t i = 0; i < line.size();) {
    size_t n = 0;
    for (const auto &f : order) {
      n = matchFolder(line, i, f.first);
      if (n) {
        folded += f.second;
        break;
      }
    }
    if (n) {
      i += n;
      continue;
    }
    folded += line[i++];
  }

  std::string out;
  for (size_t i = 0; i < folded.size();) {
    if (startsGeneratedName(folded, i)) {
      out.append(folded, i, 6);
      i += 6;
      while (i < folded.size() && (std::isdigit((unsigned char)folded[i]) || folded[i] == '_')) ++i;
      out += '#';
      continue;
    }
    out += folded[i++];
  }
  return out;
}

std::vector<std::string> SasRecord::newLines() { return readNewLines(path_, &offset_); }

int countProcesses(const char *imageName) {
  std::vector<DWORD> pids(1024);
  DWORD bytes = 0;
  for (;;) {
    if (!EnumProcesses(pids.data(), (DWORD)(pids.size() * sizeof(DWORD)), &bytes)) return 0;
    if (bytes < pids.size() * sizeof(DWORD)) break;
    pids.resize(pids.size() * 2);  // the list may have been cut: ask again with more room
  }
  pids.resize(bytes / sizeof(DWORD));
  int count = 0;
  for (DWORD pid : pids) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (!h) continue;
    char path[MAX_PATH * 2];
    DWORD len = sizeof path;
    // A process that has ended but whose id is still listed does not count.
    bool running = WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    if (running && QueryFullProcessImageNameA(h, 0, path, &len)) {
      const char *base = path;
      for (const char *p = path; *p; ++p)
        if (isSeparator(*p)) base = p + 1;
      if (_stricmp(base, imageName) == 0) ++count;
    }
    CloseHandle(h);
  }
  return count;
}

}  // namespace kernel
