// options/upperCase.h -- the one upper-casing rule of every keyword, name and extension comparison.
#ifndef TESSEL_UPPERCASE_H
#define TESSEL_UPPERCASE_H

// Upper-cases a zero-terminated byte string in place: a to z become A to Z, every other byte
// stays as it is (no locale, no code page). A null pointer is ignored.
void makeUpperCase(char *s);

#endif
