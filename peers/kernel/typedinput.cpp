// peers/kernel/typedinput.cpp -- the typed input's reading thread and its queue of lines.
#include "kernel/typedinput.h"

#include <thread>

namespace kernel {

void wipeString(std::string &s) {
  if (!s.empty()) SecureZeroMemory(&s[0], s.size());
  s.clear();
}

TypedInput::TypedInput() : state_(std::make_shared<State>()) {}

void TypedInput::start(HANDLE input) {
  std::shared_ptr<State> state = state_;
  std::thread([state, input] { readInto(state, input); }).detach();
}

void TypedInput::readAll(HANDLE input) { readInto(state_, input); }

// Reads until the input ends or fails; each LF ends a line (a CR before it is dropped), and what
// is left after the last LF is a line too.
void TypedInput::readInto(const std::shared_ptr<State> &state, HANDLE input) {
  const size_t kChunk = 4096;
  char buf[kChunk];
  std::string current;
  current.reserve(kChunk);  // grown in place, so that no stray copy of a password is left behind
  auto deliver = [&] {
    if (!current.empty() && current.back() == '\r') current.pop_back();
    std::lock_guard<std::mutex> lock(state->mutex);
    state->lines.push_back(current);
    wipeString(current);
    state->arrived.notify_all();
  };
  for (;;) {
    DWORD got = 0;
    BOOL ok = ReadFile(input, buf, (DWORD)kChunk, &got, nullptr);
    if (!ok || got == 0) break;
    for (DWORD i = 0; i < got; ++i) {
      if (buf[i] == '\n') deliver();
      else current += buf[i];
    }
    SecureZeroMemory(buf, sizeof buf);
  }
  if (!current.empty()) deliver();
  std::lock_guard<std::mutex> lock(state->mutex);
  state->ended = true;
  state->arrived.notify_all();
}

// Copies the front line out and overwrites the queue's own copy before it is dropped.
bool TypedInput::takeFront(State &s, std::string *line) {
  if (s.lines.empty()) return false;
  *line = s.lines.front();
  wipeString(s.lines.front());
  s.lines.pop_front();
  return true;
}

bool TypedInput::nextLine(std::string *line) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  state_->arrived.wait(lock, [&] { return !state_->lines.empty() || state_->ended; });
  return takeFront(*state_, line);
}

bool TypedInput::tryTake(std::string *line) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return takeFront(*state_, line);
}

}  // namespace kernel
