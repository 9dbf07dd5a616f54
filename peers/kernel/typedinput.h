// peers/kernel/typedinput.h -- the kernel's input as typed by a person: lines read by a thread of
// their own, so that a line typed while a call waits can answer the dialog the call opened.
//
// Without it the input loop reads a line only between inputs. With it (-typed) a thread reads the
// input handle (a terminal, or a pipe a test treats as one) into a queue; the input loop takes
// its lines from the front, and while a dialog waits for a person the alert watcher takes the
// next line instead. A line taken for a dialog may hold a password: taking it overwrites its copy
// in the queue, and the reader overwrites its buffers after each read.
#ifndef TESSEL_KERNEL_TYPEDINPUT_H
#define TESSEL_KERNEL_TYPEDINPUT_H

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

namespace kernel {

// Overwrites a string's characters (a password's) before it is dropped.
void wipeString(std::string &s);

class TypedInput {
 public:
  TypedInput();
  // Starts the reading thread on `input`, which must stay open for the rest of the process. The
  // thread is detached: a read blocked on a terminal must not hold up the kernel's end.
  void start(HANDLE input);
  // The next line (its line end removed), waiting for it; false once the input has ended and
  // every line was taken.
  bool nextLine(std::string *line);
  // The next line if one has arrived, without waiting (for the watcher); false when none.
  bool tryTake(std::string *line);
  // The reading thread's work, for tests: reads `input` to its end into the queue.
  void readAll(HANDLE input);

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<std::string> lines;
    bool ended = false;
  };
  static bool takeFront(State &s, std::string *line);
  std::shared_ptr<State> state_;
  static void readInto(const std::shared_ptr<State> &state, HANDLE input);
};

}  // namespace kernel

#endif
