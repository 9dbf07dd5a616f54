// submit/files.cpp -- the existence test for files and folders, with its in-place normalisation.
#include "submit/files.h"

#include <sys/stat.h>

#include <cstring>

int fileExists(char *pszPath)
{
    if (pszPath == nullptr || pszPath[0] == '\0')
        return 0;
    size_t n = strlen(pszPath);
    size_t i = 1;
    while (i < n) {
        if (pszPath[i] == '\\' && pszPath[i - 1] == '\\') {
            memmove(pszPath + i, pszPath + i + 1, n - i); // moves the terminator too
            n--;
        }
        i++; // the scan goes on at the next position, so a run of three keeps two
    }
    if (n > 0 && pszPath[n - 1] == '\\')
        pszPath[--n] = '\0';
    struct _stat64 st;
    return _stat64(pszPath, &st) == 0;
}
