// calyx/common.cpp -- what every part uses: errors, the file handle, ending a pass, texts.
#include "calyxInternal.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace calyx {

// Records the error text; the first error of a pass is the one kept.
void setError(const char *fmt, ...) {
  if (cx.szError[0]) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(cx.szError, sizeof cx.szError, fmt, ap);
  va_end(ap);
}

// Closes the handle if there is one; safe to repeat. Keeps the caller's last error.
void closeFile() {
  if (cx.hFile != NULL && cx.hFile != INVALID_HANDLE_VALUE) {
    DWORD dwSaved = GetLastError();
    CloseHandle(cx.hFile);
    SetLastError(dwSaved);
  }
  cx.hFile = NULL;
}

void freeTable(CalyxTable *t) {
  free(t->pCols);
  memset(t, 0, sizeof *t);
  t->nDeclaredObs = -1;
}

// Ends an open pass without completing it: the handle is closed, a file being written is removed
// (no half-written file may stay readable) and the loaded observation is dropped. A write pass's
// definition is cleared too, so that the next pass starts afresh, unless bKeepDef (a write phase 0
// that restarts the pass with the same definition). bFailed leaves the pass failed (phase calls
// report it) instead of idle. Safe on an idle record.
void endPass(int bFailed, int bKeepDef) {
  int bWasWriting = (cx.nMode == 4 && cx.ePass == ePassOpen);
  closeFile();
  if (bWasWriting) {
    DeleteFileA(cx.szPath);
    if (!bKeepDef) freeTable(&cx.def);
  }
  cx.bRHaveObs = 0;
  cx.nROpenVars = 0;
  cx.nRObsVars = 0;
  cx.nWOpenVars = 0;
  cx.ePass = bFailed ? ePassFailed : ePassIdle;
}

// Reports an error that ends the pass open in the current mode, if any.
void failPass(const char *fmt, ...) {
  if (!cx.szError[0]) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(cx.szError, sizeof cx.szError, fmt, ap);
    va_end(ap);
  }
  if (cx.ePass == ePassOpen) endPass(1);
}

// Copies text into a fixed field; 0 when it does not fit (the field is left unchanged).
int copyText(char *dst, size_t cbMax, const char *src) {
  size_t n = strlen(src);
  if (n > cbMax) return 0;
  memcpy(dst, src, n + 1);
  return 1;
}

// Copies n bytes into a getter's buffer and terminates it.
const char *giveText(char *dst, const void *src, size_t n) {
  memcpy(dst, src, n);
  dst[n] = 0;
  return dst;
}


}  // namespace calyx
