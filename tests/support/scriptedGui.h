// tests/support/scriptedGui.h -- the installation folder of the build, and the dialog program's
// scripted mode as tests use it: an answers file and a log in the temp folder, named through the
// environment that the dialog program inherits.
#ifndef TESSEL_TEST_SCRIPTEDGUI_H
#define TESSEL_TEST_SCRIPTEDGUI_H

#include <string>
#include <vector>

// The installation folder, ending with a backslash; found from this test program's own path and
// the relative path TESSEL_INSTALL_REL that the build gives the test target.
std::string installDir();

class ScriptedGui {
public:
    ScriptedGui();  // sets TESSEL_GUI_ANSWERS and TESSEL_GUI_LOG
    ~ScriptedGui(); // unsets them
    // Replaces the answers (one line each) and starts consuming them from the first.
    void answers(const std::vector<std::string> &lines);
    std::vector<std::string> log(); // the log's lines so far
    void clearLog();
    int consumed(); // answers taken so far

    std::string answersPath;
    std::string logPath;
};

#endif
