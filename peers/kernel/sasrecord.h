// peers/kernel/sasrecord.h -- the SAS stand-in's record file as transcripts show it, and the count
// of running SAS processes.
//
// Every sas.exe of a run appends LF lines (`cmdline ...`, `sysin ...`, `task <id>`, `exit <code>`)
// to the file that TESSEL_SAS_RECORD names; the kernel sets that variable at start-up to a file of
// its temp folder and reads the lines added since its last look. The lines hold paths of this
// machine and names made from the clock, which normaliseRecordLine turns into fixed placeholders
// so that a transcript is the same on every machine.
#ifndef TESSEL_KERNEL_SASRECORD_H
#define TESSEL_KERNEL_SASRECORD_H

#include <string>
#include <vector>

namespace kernel {

// A folder to show as a placeholder: every occurrence of `path` in a line becomes `placeholder`.
struct RecordFolder {
  std::string path;         // as given; trailing separators do not matter; "" or a root is ignored
  std::string placeholder;  // "<installdir>", ...
};

// The line with each folder replaced by its placeholder, and the clock-made part of the names of
// generated files replaced by `#`:
// - a folder matches without regard to case and with `\` and `/` alike (a run of separators in
//   the line matches one separator of the folder), and only where the match is not followed by a
//   character that would continue a file name (a letter, a digit, `_`, `-` or `.`): so
//   `<installdir>\tessel.exe` and `"<installdir>"`, but `...\install2` stays as it is. Where two
//   folders match at one place, the longer wins;
// - a name starting `tslspg` or `tslupg` (without regard to case; at the start of the line or after
//   a character other than a letter, a digit or `_`) keeps those six letters, and the run of
//   digits and underscores that follows becomes one `#`: `tslspg2026121820471_1234.sas` reads
//   `tslspg#.sas`.
std::string normaliseRecordLine(const std::string &line, const std::vector<RecordFolder> &folders);

// The record file, read from where the last call stopped.
class SasRecord {
 public:
  explicit SasRecord(std::string path) : path_(std::move(path)) {}
  const std::string &path() const { return path_; }
  // The complete lines appended since the last call, without their line ends (a CR before the LF
  // is dropped too). A line still being written is left for the next call; a file that is not
  // there has no lines; a file that became shorter is read again from its start.
  std::vector<std::string> newLines();

 private:
  std::string path_;
  unsigned long long offset_ = 0;  // bytes already handed out
};

// The number of running processes of this system (this Wine prefix) whose image file name is
// `imageName`, compared without regard to case.
int countProcesses(const char *imageName);

}  // namespace kernel

#endif
