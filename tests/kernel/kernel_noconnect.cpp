// tests/kernel/kernel_noconnect.cpp -- a program that is started as an installable program but
// never connects: it ends at once with code 4, or, when its link name carries the suffix
// ",hang", sleeps for a minute. Install must give up on it either way instead of waiting.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR cmdLine, int) {
  if (cmdLine && std::strstr(cmdLine, ",hang")) Sleep(60000);
  return 4;
}
