// link/winmain.cpp -- the Windows entry point of tessel.exe.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "core/LinkContext.h"
#include "link/link.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow)
{
    tsl.m_hInstance = hInstance;
    if (!createIconWindow(hInstance, nCmdShow))
        return 1;
    tsl.m_hIconWnd = WSIconWindow;

    // At most 32 arguments, their text in a 512-byte buffer. The split copies the whole command
    // line into the buffer, so a longer line (a long link name) gets a heap buffer of its size
    // rather than overrunning the stack.
    char szBuffer[512];
    char *pszHeap = nullptr;
    char *pszBufferStart = szBuffer;
    size_t cbNeeded = strlen(lpCmdLine) + 1;
    if (cbNeeded > sizeof szBuffer) {
        pszHeap = (char *)malloc(cbNeeded);
        if (pszHeap == nullptr)
            return 1;
        pszBufferStart = pszHeap;
    }
    char *argv[32];
    char **argvEnd = argv + 32;
    WSScanString(argv, &argvEnd, &lpCmdLine, &pszBufferStart);
    int nExitCode = WSMain((int)(argvEnd - argv), argv);
    free(pszHeap);
    return nExitCode;
}
