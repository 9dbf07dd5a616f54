// link/winmain.cpp -- the Windows entry point of tessel.exe.
#include <windows.h>

#include "link/LinkContext.h"
#include "link/link.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    tsl.m_hInstance = hInstance;
    if (!createIconWindow(hInstance, nCmdShow))
        return 1;
    tsl.m_hIconWnd = WSIconWindow;

    // At most 32 arguments, their text in a 512-byte buffer.
    char szBuffer[512];
    char *pszBufferStart = szBuffer;
    char *argv[32];
    char **argvEnd = argv + 32;
    WSScanString(argv, &argvEnd, &lpCmdLine, &pszBufferStart);
    return WSMain((int)(argvEnd - argv), argv);
}
