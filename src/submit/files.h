// submit/files.h -- program and result files: the existence test used everywhere.
#ifndef TESSEL_FILES_H
#define TESSEL_FILES_H

// 1 if the path names an existing file or folder, else 0; null or empty gives 0. Normalises the
// caller's string in place first: a backslash directly after a backslash is removed (scanning from
// the second character, so a run of three becomes two), then a trailing backslash is cut off.
int fileExists(char *pszPath);

#endif
