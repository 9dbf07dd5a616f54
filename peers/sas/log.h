// peers/sas/log.h -- where a SAS log or listing goes: a file written with CR LF line ends, standard
// error, or memory (for tests). Lines are given without their line end.
#ifndef TESSEL_SAS_LOG_H
#define TESSEL_SAS_LOG_H

#include <string>
#include <vector>

namespace sas {

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void line(const std::string &text) = 0;
};

// A file, created afresh (or appended to) when opened and written through at once, so that a
// reader sees each line as soon as it is written. Other processes may read, write and delete it
// meanwhile.
class FileLog : public LogSink {
 public:
  FileLog() = default;
  ~FileLog() override;
  FileLog(const FileLog &) = delete;
  FileLog &operator=(const FileLog &) = delete;
  // false with the system's reason when the file cannot be made.
  bool open(const std::string &path, bool append, std::string *why);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  void line(const std::string &text) override;

 private:
  void *handle_ = nullptr;  // file handle; null while closed
};

// Standard error, CR LF line ends as in the files.
class StderrLog : public LogSink {
 public:
  void line(const std::string &text) override;
};

// Lines kept in memory; text() joins them with CR LF as a file would hold them.
class MemoryLog : public LogSink {
 public:
  void line(const std::string &text) override { lines.push_back(text); }
  std::string text() const;
  std::vector<std::string> lines;
};

// Writes to two sinks at once (the default log and standard error, for errors before the log).
class TeeLog : public LogSink {
 public:
  TeeLog(LogSink *a, LogSink *b) : a_(a), b_(b) {}
  void line(const std::string &text) override {
    if (a_) a_->line(text);
    if (b_) b_->line(text);
  }

 private:
  LogSink *a_;
  LogSink *b_;
};

}  // namespace sas

#endif
