// peers/kernel/transcript.h -- the transcript: whole lines written under one lock, flushed at once.
//
// The main thread and the alert watcher both write here; a record of several lines (a multi-line
// message, an alert text) is written under the lock in one piece. Lines from another source (the
// dialog program's log) are folded in before every line and at each sync(), so that they appear
// in order with what the kernel itself prints. Every line is written in UTF-8 (transcriptText).
#ifndef TESSEL_KERNEL_TRANSCRIPT_H
#define TESSEL_KERNEL_TRANSCRIPT_H

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/printer.h"

namespace kernel {

class Transcript {
 public:
  // Lines go to `out` (may be null) and, when `capture` is set, also to a string for tests.
  explicit Transcript(FILE *out, bool capture = false) : out_(out), capture_(capture) {}

  // The source of folded-in lines (called under the lock) and the prefix they are written with.
  void setFoldedSource(std::function<std::vector<std::string>()> source, std::string prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    source_ = std::move(source);
    prefix_ = std::move(prefix);
  }

  // Writes text and a line end; text may itself hold line breaks.
  void line(const std::string &text) {
    std::lock_guard<std::mutex> lock(mutex_);
    fold();
    write(text);
  }

  // Writes the folded-in lines that have arrived.
  void sync() {
    std::lock_guard<std::mutex> lock(mutex_);
    fold();
  }

  std::string captured() {
    std::lock_guard<std::mutex> lock(mutex_);
    return captured_;
  }

 private:
  void fold() {
    if (!source_) return;
    for (const std::string &l : source_()) write(prefix_ + l);
  }

  void write(const std::string &line) {
    const std::string text = transcriptText(line);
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

  std::mutex mutex_;
  std::function<std::vector<std::string>()> source_;
  std::string prefix_;
  FILE *out_;
  bool capture_;
  std::string captured_;
};

}  // namespace kernel

#endif
