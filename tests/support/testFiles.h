// tests/support/testFiles.h -- whole files for tests: write one afresh, read one back. Every
// Win32 call is checked; a failure is a failure of the running test, with the path and the
// system's error code, so a test never goes on over a file it only believes it wrote.
#ifndef TESSEL_TESTS_TESTFILES_H
#define TESSEL_TESTS_TESTFILES_H

#include <string>
#include <vector>

namespace testfiles {

// A folder of its own under the temporary folder (name, then the process id), emptied of its
// files and removed at the end.
class TempFolder {
 public:
  explicit TempFolder(const char *name);
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "\\" + name; }
  std::vector<std::string> files() const; // the names of the files directly in it

 private:
  std::string path_;
};

// Makes the file at path (replacing one that is there) holding exactly bytes. false, with the
// test failed, when CreateFileA, WriteFile or CloseHandle fails or the write falls short.
bool writeFile(const std::string &path, const std::string &bytes);

// The whole file at path; "" when there is no such file or folder (a file a test waits for, or
// one that must not have been written). Any other failure to open or read it fails the test and
// gives "".
std::string readFile(const std::string &path);

}  // namespace testfiles

#endif
