// exchange/calyxLibrary.h -- loads the companion library calyx.dll and resolves its entry points.
#ifndef TESSEL_CALYXLIBRARY_H
#define TESSEL_CALYXLIBRARY_H

// Loads m_szCalyxDLLPath and resolves every entry point, in table order, into tsl.m_<name>.
// 1 on success. 0 after an Error alert ("LoadLibrary for calyx.dll failed. GetLastError=%d", or
// "InitInstance: GetProcAddress failed for <name>. GetLastError=%d" at the first name missing);
// the library is then not kept and every field stays null.
int InitInstance(void);

// Frees the library and nulls its handle and every entry point; safe to repeat and when nothing
// was loaded.
void releaseCalyxLibrary(void);

#endif
