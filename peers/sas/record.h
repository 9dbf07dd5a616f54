// peers/sas/record.h -- the task record: when TESSEL_SAS_RECORD names a file, one line per event
// (the command line, the start-up program, each task taken up, the exit code) appended to it with
// LF line ends. Each line opens, appends and closes the file, so that several processes and a
// reader can share it.
#ifndef TESSEL_SAS_RECORD_H
#define TESSEL_SAS_RECORD_H

#include <string>

namespace sas {

class Record {
 public:
  Record() = default;                                        // records nothing
  explicit Record(std::string path) : path_(std::move(path)) {}
  static Record fromEnvironment();                           // TESSEL_SAS_RECORD, or nothing
  bool enabled() const { return !path_.empty(); }
  // Appends text and a LF. Retries briefly while another process has the file open without
  // sharing; false when it could not be written.
  bool line(const std::string &text) const;

 private:
  std::string path_;
};

// Text with CR and LF shown as \r and \n, so that it takes one record line.
std::string recordEscape(const std::string &text);

}  // namespace sas

#endif
