// options/upperCase.cpp -- upper-cases keywords, names and extensions in place, byte by byte.
#include "options/upperCase.h"

void makeUpperCase(char *s)
{
    if (s == nullptr)
        return;
    for (; *s != '\0'; s++)
        if (*s >= 'a' && *s <= 'z')
            *s = static_cast<char>(*s - 'a' + 'A');
}
