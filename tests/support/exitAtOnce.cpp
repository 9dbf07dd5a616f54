// tests/support/exitAtOnce.cpp -- ends the test program at once with the exit code its environment
// names, before any test runs (see exitAtOnce.h).
#include "exitAtOnce.h"

#include <windows.h>

#include <cstdlib>

const char kExitCodeVariable[] = "TESSEL_TEST_EXIT_CODE";

namespace {

struct EndAtOnceWhenAsked {
    EndAtOnceWhenAsked()
    {
        char sz[16];
        DWORD n = GetEnvironmentVariableA(kExitCodeVariable, sz, sizeof sz);
        if (n > 0 && n < sizeof sz)
            ExitProcess((UINT)atoi(sz));
    }
} g_endAtOnceWhenAsked;

} // namespace
