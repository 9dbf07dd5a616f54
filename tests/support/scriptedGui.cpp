// tests/support/scriptedGui.cpp -- answers file and log of the dialog program's scripted mode.
#include "scriptedGui.h"

#include <windows.h>

#include <cstdio>
#include <fstream>

#ifndef TESSEL_INSTALL_REL
#error "the test target defines TESSEL_INSTALL_REL, the installation folder relative to it"
#endif

std::string installDir()
{
    char szExe[MAX_PATH];
    GetModuleFileNameA(nullptr, szExe, sizeof szExe);
    std::string dir(szExe);
    dir.erase(dir.find_last_of('\\') + 1);
    std::string rel = TESSEL_INSTALL_REL;
    for (char &c : rel)
        if (c == '/')
            c = '\\';
    std::string joined = dir + rel + "\\";
    char szFull[MAX_PATH];
    GetFullPathNameA(joined.c_str(), sizeof szFull, szFull, nullptr);
    return szFull;
}

ScriptedGui::ScriptedGui()
{
    char szTemp[MAX_PATH];
    GetTempPathA(sizeof szTemp, szTemp);
    std::string base = std::string(szTemp) + "tessel-gui-" + std::to_string(GetCurrentProcessId());
    answersPath = base + ".answers";
    logPath = base + ".log";
    answers({});
    clearLog();
    SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", answersPath.c_str());
    SetEnvironmentVariableA("TESSEL_GUI_LOG", logPath.c_str());
}

ScriptedGui::~ScriptedGui()
{
    SetEnvironmentVariableA("TESSEL_GUI_ANSWERS", nullptr);
    SetEnvironmentVariableA("TESSEL_GUI_LOG", nullptr);
    DeleteFileA(answersPath.c_str());
    DeleteFileA((answersPath + ".pos").c_str());
    DeleteFileA(logPath.c_str());
}

void ScriptedGui::answers(const std::vector<std::string> &lines)
{
    std::ofstream out(answersPath, std::ios::binary | std::ios::trunc);
    for (const std::string &line : lines)
        out << line << "\n";
    out.close();
    DeleteFileA((answersPath + ".pos").c_str());
}

std::vector<std::string> ScriptedGui::log()
{
    std::vector<std::string> lines;
    std::ifstream in(logPath, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

void ScriptedGui::clearLog()
{
    DeleteFileA(logPath.c_str());
}

int ScriptedGui::consumed()
{
    std::ifstream in(answersPath + ".pos");
    int n = 0;
    in >> n;
    return n;
}
