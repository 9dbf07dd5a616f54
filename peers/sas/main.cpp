// peers/sas/main.cpp -- sas.exe: the SAS stand-in, run on its whole command line as SAS takes it.
#include <windows.h>

#include "sas/sasMain.h"

int main() { return sas::runSas(GetCommandLineA()); }
