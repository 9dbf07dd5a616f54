// peers/sas/store.cpp -- the data set store: members as "<member>.sas7bdat" files in a library
// folder.
//
// A member is the SAS7BDAT file of its name, matched without regard to case; the store reads it
// through sas7bdat.cpp and writes it through sas7bdatWrite.cpp (uncompressed, 64-bit,
// little-endian). Writers fill "<member>.sas7bdat.<pid>.tmp" and put it in place of the member
// only at commit, so a step that fails part-way leaves the member as it was.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "sas/dataset.h"
#include "sas/sas7bdat.h"
#include "sas/text.h"

namespace sas {

namespace {

constexpr const char *kExt = ".sas7bdat";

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

// The member's file for a writer: the SAS7BDAT file it already has (whatever the case of its
// name), else "<member>.sas7bdat" in lower case.
std::string targetPath(const std::string &folder, const std::string &member) {
  std::string existing = sas7bdatPath(folder, member);
  return existing.empty() ? memberPath(folder, member) : existing;
}

// Puts temp in place of path. A member open for reading (a step that reads and replaces one
// data set) cannot be replaced directly, but its readers share delete access: it is renamed
// aside, replaced, and deleted, which completes once they close. 0 or the system's error.
DWORD replaceFile(const std::string &temp, const std::string &path) {
  if (MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  DWORD err = GetLastError();
  static long counter = 0;
  std::string aside = path + "." + std::to_string(GetCurrentProcessId()) + "." +
                      std::to_string(InterlockedIncrement(&counter)) + ".old";
  if (MoveFileExA(path.c_str(), aside.c_str(), 0)) {
    if (MoveFileExA(temp.c_str(), path.c_str(), 0)) {
      DeleteFileA(aside.c_str());
      return 0;
    }
    err = GetLastError();
    MoveFileExA(aside.c_str(), path.c_str(), 0);
  }
  return err;
}

// Writes "<member>.sas7bdat.<pid>.tmp" and puts it in place of the member at commit; without a
// commit the temporary file is removed and the member stays as it was.
class StoreWriter : public DatasetWriter {
 public:
  ~StoreWriter() override {
    if (!committed_) {
      file_.reset();
      DeleteFileA(temp_.c_str());
    }
  }
  bool create(const std::string &folder, const std::string &member, const DatasetInfo &info, std::string *why) {
    path_ = targetPath(folder, member);
    temp_ = memberPath(folder, member) + "." + std::to_string(GetCurrentProcessId()) + ".tmp";
    file_ = createSas7bdat(temp_, member, info, why);
    if (!file_) DeleteFileA(temp_.c_str());
    return file_ != nullptr;
  }
  bool add(const std::vector<Value> &row) override { return file_->add(row); }
  bool commit(std::string *why) override {
    committed_ = true;
    bool good = file_->finish(why);
    file_.reset();
    if (good) {
      DWORD err = replaceFile(temp_, path_);
      if (err) {
        *why = systemErrorText(err);
        good = false;
      }
    }
    if (!good) DeleteFileA(temp_.c_str());
    return good;
  }

 private:
  std::unique_ptr<Sas7bdatWriter> file_;
  std::string path_, temp_;
  bool committed_ = false;
};

}  // namespace

int DatasetInfo::find(const std::string &name) const {
  for (size_t i = 0; i < vars.size(); ++i)
    if (iequals(vars[i].name, name)) return int(i);
  return -1;
}

bool datasetExists(const std::string &folder, const std::string &member) {
  return !sas7bdatPath(folder, member).empty();
}

std::unique_ptr<DatasetReader> openDataset(const std::string &folder, const std::string &member, std::string *why) {
  std::string path = sas7bdatPath(folder, member);
  if (path.empty()) {
    *why = "The file does not exist or cannot be opened.";
    return nullptr;
  }
  return openSas7bdat(path, why);
}

std::unique_ptr<DatasetWriter> createDataset(const std::string &folder, const std::string &member,
                                             const DatasetInfo &info, std::string *why) {
  std::unique_ptr<StoreWriter> w(new StoreWriter);
  if (!w->create(folder, member, info, why)) return nullptr;
  return std::unique_ptr<DatasetWriter>(w.release());
}

bool deleteDataset(const std::string &folder, const std::string &member) {
  std::string path = sas7bdatPath(folder, member);
  return !path.empty() && DeleteFileA(path.c_str()) != 0;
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
    const char *type = ext == kExt ? "DATA" : ext == ".sas7bcat" ? "CATALOG" : nullptr;
    if (!type || (!want.empty() && want != "ALL" && want != type)) continue;
    // A ".sas7bdat" file whose name is no SAS name is left out (openDataset still finds it).
    if (ext == kExt && !isMemberName(name.substr(0, dot))) continue;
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
