// peers/kernel/typedanswer.h -- a dialog of the dialog program answered by a line typed at the
// kernel's input, in the form of the dialog program's scripted answers (gui/README.md):
// "111 read=pw", "109 result=2", "cancel".
//
// The line is checked against the dialog that waits (its mode, the keys that mode takes, the one
// text it requires), then carried out in the dialog's own window as a person would: the edits
// filled, the boxes checked, the member selected, then OK, Yes, No or Cancel pressed. Only what a
// person can do in the window is taken: the scripted answers' test keys (len.*, delay, exit, and
// result= outside the yes/no question) are refused.
#ifndef TESSEL_KERNEL_TYPEDANSWER_H
#define TESSEL_KERNEL_TYPEDANSWER_H

#include <windows.h>

#include <string>
#include <vector>

namespace kernel {

// Which dialog of the dialog program a window is: its mode (104 ... 119), or 0 when unknown. The
// yes/no question (109) shows the caller's title, so it is told by its Yes button.
int dialogModeOf(const std::string &caption, bool hasYesButton);

// An example of a line that answers a dialog of that mode ("MODE key=value" for 0).
std::string exampleAnswer(int mode);

// A line checked and made ready to carry out.
struct TypedAnswer {
  int button = 0;  // IDOK, IDYES, IDNO or IDCANCEL
  struct Text {
    int control;
    std::string value;
    bool secret;  // a password: shown by its length only, overwritten by wipe()
  };
  std::vector<Text> texts;      // edits to fill, in order
  std::vector<std::pair<int, bool>> checks;  // check boxes to set or clear
  int jmp = -1;                 // 108: 1 a JMP table, 0 a SAS data set, -1 left as it is
  std::string member;           // 106: the member to select by name ("" with pick)
  int pick = 0;                 // 106: the member to select by position, from 1; 0 with member
  std::string shown;            // the answer as the transcript shows it (passwords by length)
  void wipe();                  // overwrites every text (the passwords among them)
};

// 1 when `line` answers a dialog of `mode`, with *a filled; else 0 and *why saying why in a few
// words that never repeat a value of the line (it may hold a password).
int parseTypedAnswer(int mode, const std::string &line, TypedAnswer *a, std::string *why);

// Carries the answer out in the dialog `dlg`: 1 when its button was pressed; 0 and *why when the
// window cannot take it (a member that is not listed), with nothing in the window changed.
int carryOutTypedAnswer(HWND dlg, const TypedAnswer &a, std::string *why);

}  // namespace kernel

#endif
