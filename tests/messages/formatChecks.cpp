// tests/messages/formatChecks.cpp -- calls of the printf-style alert that the compiler must check:
// compiled, never run, by format-checks.sh, once as it is (it must compile) and once for each
// TSL_BAD_CALL (each must be refused as a format error).
#include "messages/messages.h"

void formatChecks(DWORD dwError, const char *pszFormat)
{
    alertErrorCode("CreateMutex failed. GetLastError=%d", (int)dwError);
#if TSL_BAD_CALL == 1
    alertErrorCode("CreateMutex failed. GetLastError=%d", dwError); // a DWORD for %d
#elif TSL_BAD_CALL == 2
    alertErrorCode("%s failed. GetLastError=%d", (int)dwError); // a number for %s, and one argument short
#elif TSL_BAD_CALL == 3
    alertErrorCode(pszFormat, (int)dwError); // a format the compiler cannot see
#endif
    (void)pszFormat;
}
