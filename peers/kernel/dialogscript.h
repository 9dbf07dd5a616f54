// peers/kernel/dialogscript.h -- the dialog program's scripted mode, as the kernel drives it.
//
// The dialog program (tesselGUI.exe) shows no dialog when its environment names an answers file
// (TESSEL_GUI_ANSWERS): each dialog takes the next unconsumed line of that file (the count of
// consumed lines is kept in "<answers file>.pos") and appends what it was asked and answered to
// the log named by TESSEL_GUI_LOG. The kernel writes the answers into its own temp folder and sets
// both variables in its own environment, so that every program it starts afterwards, and the
// dialog programs those start, inherit them. It reads the log's new lines to fold them into the
// transcript.
#ifndef TESSEL_KERNEL_DIALOGSCRIPT_H
#define TESSEL_KERNEL_DIALOGSCRIPT_H

#include <mutex>
#include <string>
#include <vector>

namespace kernel {

class DialogScript {
 public:
  // Files go into `folder` (the kernel's temp folder), made by the caller.
  explicit DialogScript(std::string folder);
  ~DialogScript();

  // Replaces the answers (one line each; no line may hold a line break) and starts consuming
  // them from the first; sets the environment. 0 with *why on failure.
  int setAnswers(const std::vector<std::string> &lines, std::string *why);
  // Scripted mode off: the variables are removed from the environment.
  void turnOff();
  bool active();

  // The complete lines added to the log since the last call, in order.
  std::vector<std::string> newLogLines();

  const std::string &answersPath() const { return answersPath_; }
  const std::string &logPath() const { return logPath_; }

 private:
  std::mutex mutex_;
  std::string answersPath_;
  std::string logPath_;
  unsigned long long logOffset_ = 0;  // bytes of the log already folded in
  bool active_ = false;
};

}  // namespace kernel

#endif
