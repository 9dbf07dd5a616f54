// peers/sas/store.cpp -- the data set store: members as "<member>.tsds" files in a library folder.
//
// File layout (little-endian): "TSDS1\0\0\0", nobs (i64), created (i64), modified (i64), the data
// set label, the variable count (u32), per variable its name, numeric flag (u8), length (i32),
// label, format and informat; then the rows. Texts are a u32 length and their bytes. In a row a
// numeric value is its missing kind (u8, 0 for a value) and its double; a character value is
// exactly the variable's length in bytes, padded with blanks.
//
// Writers fill "<member>.tsds.<pid>.tmp" and rename it over the member at commit, patching the
// counts and times in the fixed header first.
//
// Real SAS data sets, "<member>.sas7bdat" (file name matched without regard to case), are read
// through sas7bdat.cpp. Where a member has both files the ".tsds" one is what this store wrote
// last and wins.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sas/dataset.h"
#include "sas/sas7bdat.h"
#include "sas/text.h"

namespace sas {

namespace {

constexpr char kMagic[8] = {'T', 'S', 'D', 'S', '1', 0, 0, 0};
constexpr const char *kExt = ".tsds";

std::string memberPath(const std::string &folder, const std::string &member) {
  std::string f = folder;
  if (!f.empty() && f.back() != '\\' && f.back() != '/') f += '\\';
  return f + lower(member) + kExt;
}

// The path of the SAS7BDAT file of member in folder, its name matched without regard to case (any
// name, also one that is no valid SAS name); "" when there is none.
std::string sas7bdatPath(const std::string &folder, const std::string &member) {
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  std::string want = member + ".sas7bdat";
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "*.sas7bdat").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return "";
  std::string found;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && iequals(fd.cFileName, want)) found = dir + fd.cFileName;
  } while (found.empty() && FindNextFileA(h, &fd));
  FindClose(h);
  return found;
}

// Whether a file's base name can be listed as a member: a SAS name of at most 32 characters.
bool isMemberName(const std::string &s) {
  if (s.empty() || s.size() > 32 || !isNameStart(s[0])) return false;
  for (char c : s)
    if (!isNameChar(c)) return false;
  return true;
}

int64_t fileTimeToUnix(const FILETIME &ft) {
  uint64_t t = (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return int64_t(t / 10000000ULL) - 11644473600LL;
}

// Buffered reads and writes over a Windows file handle.
class File {
 public:
  ~File() { close(); }
  bool openRead(const std::string &path) {
    h_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    return h_ != INVALID_HANDLE_VALUE;
  }
  bool openWrite(const std::string &path) {
    h_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
    return h_ != INVALID_HANDLE_VALUE;
  }
  void close() {
    if (h_ != INVALID_HANDLE_VALUE) {
      flush();
      CloseHandle(h_);
      h_ = INVALID_HANDLE_VALUE;
    }
  }
  bool read(void *p, size_t n) {
    char *out = static_cast<char *>(p);
    while (n) {
      if (pos_ == len_) {
        DWORD got = 0;
        if (!ReadFile(h_, buf_, sizeof buf_, &got, nullptr) || got == 0) return false;
        pos_ = 0;
        len_ = got;
      }
      size_t k = std::min(n, len_ - pos_);
      std::memcpy(out, buf_ + pos_, k);
      pos_ += k;
      out += k;
      n -= k;
    }
    return true;
  }
  bool write(const void *p, size_t n) {
    const char *in = static_cast<const char *>(p);
    while (n) {
      if (len_ == sizeof buf_ && !flush()) return false;
      size_t k = std::min(n, sizeof buf_ - len_);
      std::memcpy(buf_ + len_, in, k);
      len_ += k;
      in += k;
      n -= k;
    }
    return ok_;
  }
  bool flush() {
    if (len_ && writing()) {
      DWORD put = 0;
      if (!WriteFile(h_, buf_, DWORD(len_), &put, nullptr) || put != len_) ok_ = false;
      flushed_ += int64_t(len_);
      len_ = 0;
    }
    return ok_;
  }
  bool patch(int64_t offset, const void *p, size_t n) {
    // Still in the buffer (a small data set): patched there, without a seek.
    if (offset >= flushed_ && offset + int64_t(n) <= flushed_ + int64_t(len_)) {
      std::memcpy(buf_ + (offset - flushed_), p, n);
      return ok_;
    }
    if (!flush()) return false;
    LARGE_INTEGER at, cur, zero{};
    at.QuadPart = offset;
    SetFilePointerEx(h_, zero, &cur, FILE_CURRENT);
    DWORD put = 0;
    bool good = SetFilePointerEx(h_, at, nullptr, FILE_BEGIN) && WriteFile(h_, p, DWORD(n), &put, nullptr) &&
                put == n;
    SetFilePointerEx(h_, cur, nullptr, FILE_BEGIN);
    return good;
  }
  void setWriting() { writing_ = true; }
  bool ok() const { return ok_; }

 private:
  bool writing() const { return writing_; }
  HANDLE h_ = INVALID_HANDLE_VALUE;
  char buf_[1 << 16];
  size_t pos_ = 0, len_ = 0;
  int64_t flushed_ = 0;  // writing: bytes already written to the file before the buffer
  bool ok_ = true;
  bool writing_ = false;
};

bool readText(File &f, std::string *s) {
  uint32_t n = 0;
  if (!f.read(&n, 4) || n > (1u << 24)) return false;
  s->resize(n);
  return n == 0 || f.read(&(*s)[0], n);
}

bool writeText(File &f, const std::string &s) {
  uint32_t n = uint32_t(s.size());
  return f.write(&n, 4) && f.write(s.data(), n);
}

class TsdsReader : public DatasetReader {
 public:
  bool open(const std::string &path, std::string *why) {
    if (!file_.openRead(path)) {
      *why = "The file does not exist or cannot be opened.";
      return false;
    }
    char magic[8];
    uint32_t nvars = 0;
    bool good = file_.read(magic, 8) && std::memcmp(magic, kMagic, 8) == 0 && file_.read(&info_.nobs, 8) &&
                file_.read(&info_.created, 8) && file_.read(&info_.modified, 8) && readText(file_, &info_.label) &&
                file_.read(&nvars, 4) && nvars <= 32767 && info_.nobs >= 0;
    for (uint32_t i = 0; good && i < nvars; ++i) {
      Variable v;
      uint8_t numeric = 0;
      int32_t length = 0;
      good = readText(file_, &v.name) && file_.read(&numeric, 1) && file_.read(&length, 4) &&
             readText(file_, &v.label) && readText(file_, &v.format) && readText(file_, &v.informat) &&
             length >= 1 && length <= 32767;
      v.numeric = numeric != 0;
      v.length = length;
      info_.vars.push_back(v);
    }
    if (!good) *why = "The file is damaged: its header cannot be read.";
    return good;
  }
  const DatasetInfo &info() const override { return info_; }
  bool next(std::vector<Value> *row) override {
    if (done_ >= info_.nobs) return false;
    row->resize(info_.vars.size());
    for (size_t i = 0; i < info_.vars.size(); ++i) {
      Value &v = (*row)[i];
      const Variable &var = info_.vars[i];
      if (var.numeric) {
        uint8_t m = 0;
        if (!file_.read(&m, 1) || !file_.read(&v.num, 8)) return fail();
        v.missing = char(m);
      } else {
        v.str.resize(size_t(var.length));
        if (!file_.read(&v.str[0], size_t(var.length))) return fail();
        v.missing = 0;
      }
    }
    ++done_;
    return true;
  }
  const std::string &error() const override { return error_; }

 private:
  bool fail() {
    error_ = "The file is damaged: it ends before its last observation.";
    done_ = info_.nobs;
    return false;
  }
  File file_;
  DatasetInfo info_;
  int64_t done_ = 0;
  std::string error_;
};

class TsdsWriter : public DatasetWriter {
 public:
  ~TsdsWriter() override {
    if (!committed_) {
      file_.close();
      DeleteFileA(temp_.c_str());
    }
  }
  bool create(const std::string &path, const DatasetInfo &info, std::string *why) {
    path_ = path;
    temp_ = path + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    info_ = info;
    info_.nobs = 0;
    file_.setWriting();
    if (!file_.openWrite(temp_)) {
      *why = systemErrorText(GetLastError());
      return false;
    }
    int64_t zero = 0;
    bool good = file_.write(kMagic, 8) && file_.write(&zero, 8) && file_.write(&zero, 8) && file_.write(&zero, 8) &&
                writeText(file_, info_.label);
    uint32_t nvars = uint32_t(info_.vars.size());
    good = good && file_.write(&nvars, 4);
    for (const Variable &v : info_.vars) {
      uint8_t numeric = v.numeric ? 1 : 0;
      int32_t length = v.length;
      good = good && writeText(file_, v.name) && file_.write(&numeric, 1) && file_.write(&length, 4) &&
             writeText(file_, v.label) && writeText(file_, v.format) && writeText(file_, v.informat);
    }
    if (!good) *why = systemErrorText(GetLastError());
    return good;
  }
  bool add(const std::vector<Value> &row) override {
    for (size_t i = 0; i < info_.vars.size(); ++i) {
      const Variable &var = info_.vars[i];
      const Value *v = i < row.size() ? &row[i] : nullptr;
      if (var.numeric) {
        uint8_t m = v ? uint8_t(v->missing) : uint8_t('.');
        double d = v && !v->missing ? v->num : 0;
        if (!file_.write(&m, 1) || !file_.write(&d, 8)) return false;
      } else {
        size_t n = v ? std::min(v->str.size(), size_t(var.length)) : 0;
        if (n && !file_.write(v->str.data(), n)) return false;
        for (size_t left = size_t(var.length) - n; left;) {
          char pad[256];
          size_t k = std::min(left, sizeof pad);
          std::memset(pad, ' ', k);
          if (!file_.write(pad, k)) return false;
          left -= k;
        }
      }
    }
    ++info_.nobs;
    return true;
  }
  bool commit(std::string *why) override {
    int64_t now = int64_t(std::time(nullptr));
    int64_t counts[3] = {info_.nobs, now, now};  // nobs, created, modified: one write
    bool good = file_.patch(8, counts, sizeof counts) && file_.flush();
    file_.close();
    DWORD err = 0;
    if (good && !MoveFileExA(temp_.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      err = GetLastError();
      // The member is open for reading (a step that reads and replaces one data set): readers share
      // delete access, so the member can be renamed aside, replaced, and deleted once they close.
      static long counter = 0;
      std::string aside = path_ + "." + std::to_string(GetCurrentProcessId()) + "." +
                          std::to_string(InterlockedIncrement(&counter)) + ".old";
      if (MoveFileExA(path_.c_str(), aside.c_str(), 0)) {
        if (MoveFileExA(temp_.c_str(), path_.c_str(), 0)) {
          DeleteFileA(aside.c_str());
          err = 0;
        } else {
          err = GetLastError();
          MoveFileExA(aside.c_str(), path_.c_str(), 0);
        }
      }
      good = err == 0;
    }
    if (!good) {
      *why = systemErrorText(err ? err : GetLastError());
      DeleteFileA(temp_.c_str());
    }
    committed_ = true;
    return good;
  }

 private:
  File file_;
  std::string path_, temp_;
  DatasetInfo info_;
  bool committed_ = false;
};

}  // namespace

int DatasetInfo::find(const std::string &name) const {
  for (size_t i = 0; i < vars.size(); ++i)
    if (iequals(vars[i].name, name)) return int(i);
  return -1;
}

bool datasetExists(const std::string &folder, const std::string &member) {
  return fileExists(memberPath(folder, member)) || !sas7bdatPath(folder, member).empty();
}

std::unique_ptr<DatasetReader> openDataset(const std::string &folder, const std::string &member, std::string *why) {
  if (!fileExists(memberPath(folder, member))) {
    std::string real = sas7bdatPath(folder, member);
    if (!real.empty()) return openSas7bdat(real, why);
  }
  std::unique_ptr<TsdsReader> r(new TsdsReader);
  if (!r->open(memberPath(folder, member), why)) return nullptr;
  return std::unique_ptr<DatasetReader>(r.release());
}

std::unique_ptr<DatasetWriter> createDataset(const std::string &folder, const std::string &member,
                                             const DatasetInfo &info, std::string *why) {
  std::unique_ptr<TsdsWriter> w(new TsdsWriter);
  if (!w->create(memberPath(folder, member), info, why)) return nullptr;
  return std::unique_ptr<DatasetWriter>(w.release());
}

// Both files of a member go: a ".sas7bdat" file left behind would come back as the member.
bool deleteDataset(const std::string &folder, const std::string &member) {
  bool deleted = DeleteFileA(memberPath(folder, member).c_str()) != 0;
  std::string real = sas7bdatPath(folder, member);
  if (!real.empty() && DeleteFileA(real.c_str())) deleted = true;
  return deleted;
}

std::vector<MemberInfo> listMembers(const std::string &folder, const std::string &memtype) {
  std::vector<MemberInfo> out;
  std::string want = upper(memtype);
  std::string pattern = folder;
  if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((pattern + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = fd.cFileName;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    std::string ext = lower(name.substr(dot));
    const char *type = ext == kExt || ext == ".sas7bdat" ? "DATA" : ext == ".sas7bcat" ? "CATALOG" : nullptr;
    if (!type || (!want.empty() && want != "ALL" && want != type)) continue;
    // A ".sas7bdat" file is left out when its name is no SAS name (openDataset still finds it) and
    // when the member also has a ".tsds" file, which is the one openDataset reads.
    if (ext == ".sas7bdat" &&
        (!isMemberName(name.substr(0, dot)) || fileExists(memberPath(folder, name.substr(0, dot)))))
      continue;
    MemberInfo m;
    m.name = upper(name.substr(0, dot));
    m.memtype = type;
    m.fileSize = (int64_t(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow;
    m.modified = fileTimeToUnix(fd.ftLastWriteTime);
    out.push_back(m);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end(), [](const MemberInfo &a, const MemberInfo &b) { return a.name < b.name; });
  return out;
}

bool readDataset(const std::string &folder, const std::string &member, Dataset *out, std::string *why) {
  std::unique_ptr<DatasetReader> r = openDataset(folder, member, why);
  if (!r) return false;
  out->info = r->info();
  out->rows.clear();
  out->rows.reserve(size_t(std::min<int64_t>(out->info.nobs, 1 << 20)));
  std::vector<Value> row;
  while (r->next(&row)) out->rows.push_back(row);
  if (!r->error().empty()) {
    *why = r->error();
    return false;
  }
  return true;
}

bool writeDataset(const std::string &folder, const std::string &member, const Dataset &ds, std::string *why) {
  std::unique_ptr<DatasetWriter> w = createDataset(folder, member, ds.info, why);
  if (!w) return false;
  for (const auto &row : ds.rows)
    if (!w->add(row)) {
      *why = systemErrorText(GetLastError());
      return false;
    }
  return w->commit(why);
}

}  // namespace sas
