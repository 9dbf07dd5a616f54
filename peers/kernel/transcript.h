// peers/kernel/transcript.h -- the transcript: whole lines written under one lock, flushed at once.
//
// The main thread and the alert watcher both write here; a record of several lines (a multi-line
// message, an alert text) is written under the lock in one piece.
#ifndef TESSEL_KERNEL_TRANSCRIPT_H
#define TESSEL_KERNEL_TRANSCRIPT_H

#include <cstdio>
#include <mutex>
#include <string>

namespace kernel {

class Transcript {
 public:
  // Lines go to `out` (may be null) and, when `capture` is set, also to a string for tests.
  explicit Transcript(FILE *out, bool capture = false) : out_(out), capture_(capture) {}

  // Writes text and a line end; text may itself hold line breaks.
  void line(const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (out_) {
      std::fwrite(text.data(), 1, text.size(), out_);
      std::fputc('\n', out_);
      std::fflush(out_);
    }
    if (capture_) {
      captured_ += text;
      captured_ += '\n';
    }
  }

  std::string captured() {
    std::lock_guard<std::mutex> lock(mutex_);
    return captured_;
  }

 private:
  std::mutex mutex_;
  FILE *out_;
  bool capture_;
  std::string captured_;
};

}  // namespace kernel

#endif
