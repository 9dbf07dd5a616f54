// calyx/write.cpp -- the write pass: the header, values appended into blocks, the trailer.
#include "calyxInternal.h"

#include <stdlib.h>

namespace calyx {
namespace {

// Builds the exchange file from front to back, with its state in the shared record cx. openWrite
// checks the definition and writes the encoded header. Each value then passes beginValue and
// appendValue into cx.pWBuf, which keeps room for a block header at its start. flushBlock fills in
// that header and writes the block, and finishWrite flushes what is left, then adds the trailer
// that openRead checks. Columns must arrive in order from 1, and nWNextCol must be back at 1 when
// finishWrite runs.
int writeAll(const void *p, size_t n) {
  const unsigned char *q = (const unsigned char *)p;
  while (n > 0) {
    DWORD dwChunk = n > (1u << 30) ? (1u << 30) : (DWORD)n;
    DWORD dwDone = 0;
    // Zero bytes written without an error also counts as a failure; otherwise the loop would never
    // end.
    if (!WriteFile(cx.hFile, q, dwChunk, &dwDone, NULL) || dwDone == 0) {
      DWORD dwErr = GetLastError();
      setError("cannot write the exchange file (error %lu)", (unsigned long)dwErr);
      return 0;
    }
    q += dwDone;
    n -= dwDone;
  }
  return 1;
}


// ---- Buffer growth for the write block ----
int reserveWrite(size_t cbMore) {
  size_t cbNeed = cx.cbWLen + cbMore;
  if (cbNeed <= cx.cbWCap) return 1;
  // Testing after the early return is enough: the capacity is clamped to kMaxBlock plus the
  // header, so whatever already fits is within the limit.
  if (cbNeed - kBlockHeaderSize > kMaxBlock) {
    setError("an observation needs more than %u bytes", (unsigned)kMaxBlock);
    return 0;
  }
  size_t cbNew = cx.cbWCap ? cx.cbWCap : (kBlockTarget + 64 * 1024);
  while (cbNew < cbNeed) cbNew *= 2;
  // The clamp cannot fall below cbNeed, because the limit was tested above.
  if (cbNew > kMaxBlock + kBlockHeaderSize) cbNew = kMaxBlock + kBlockHeaderSize;
  // The result goes into p first, so that a failed realloc leaves cx.pWBuf and cbWCap describing
  // the old buffer.
  unsigned char *p = (unsigned char *)realloc(cx.pWBuf, cbNew);
  if (!p) {
    setError("out of memory for the write buffer");
    return 0;
  }
  cx.pWBuf = p;
  cx.cbWCap = cbNew;
  return 1;
}

}  // namespace

// Opens the write pass: checks the definition, creates the file and writes the header.
int openWrite() {
  CalyxTable *t = &cx.def;
  if (t->nVars < 1) {
    setError("write phase 0: no columns were defined (setnvarsinblob)");
    return 0;
  }
  for (int i = 0; i < t->nVars; i++) {
    // A width of 0 marks a column not yet defined; validWidth accepts no width below 1.
    if (t->pCols[i].nWidth == 0) {
      setError("write phase 0: column %d was not defined (setvnameinblob)", i + 1);
      return 0;
    }
  }
  if (!cx.szPath[0]) {
    setError("write phase 0: no path was set (setpathtoblob)");
    return 0;
  }
  CalyxWriteCol *pWCols = (CalyxWriteCol *)realloc(cx.pWCols, (size_t)t->nVars * sizeof *pWCols);
  if (!pWCols) {
    setError("out of memory for %d columns", t->nVars);
    return 0;
  }
  cx.pWCols = pWCols;
  for (int i = 0; i < t->nVars; i++) {
    pWCols[i].nType = (unsigned char)t->pCols[i].nType;
    pWCols[i].nWidth = (uint16_t)t->pCols[i].nWidth;
  }
  // The sink's buffer belongs to this function, so each exit from here on frees it, even when
  // encodeHeader fails part-way.
  ByteSink s = {NULL, 0, 0, 1};
  if (!encodeHeader(t, &s)) {
    free(s.p);
    return 0;
  }
  if (!reserveWrite(kBlockHeaderSize)) {
    free(s.p);
    return 0;
  }
  // CREATE_ALWAYS empties an existing file, so the checks and allocations come first: if one of
  // them fails, the old file is still intact.
  HANDLE h = CreateFileA(cx.szPath, GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD dwErr = GetLastError();
    free(s.p);
    setError("cannot create the exchange file (error %lu)", (unsigned long)dwErr);
    return 0;
  }
  cx.hFile = h;
  int ok = writeAll(s.p, s.n);
  free(s.p);
  if (!ok) {
    // Close before deleting: the handle was opened without delete sharing, so DeleteFileA would
    // fail while it is open.
    closeFile();
    DeleteFileA(cx.szPath);
    return 0;
  }
  // An empty block is one whose length equals the header size; values are appended behind that
  // gap.
  cx.cbWLen = kBlockHeaderSize;
  cx.cbWObsStart = kBlockHeaderSize;
  cx.nWBlockObs = 0;
  cx.nWNextCol = 1;
  cx.nWObs = 0;
  cx.cbWData = 0;
  cx.nWBlocks = 0;
  return 1;
}

// Writes the block in pWBuf (its header filled in here) and starts an empty one.
int flushBlock() {
  uint32_t cbPayload = (uint32_t)(cx.cbWLen - kBlockHeaderSize);
  putU32(cx.pWBuf, cbPayload);
  putU32(cx.pWBuf + 4, cx.nWBlockObs);
  // The CRC covers the length and count words and then the payload, but not its own slot at offset
  // 8. Both words must therefore be set before this line, and loadBlock computes it the same way.
  uint32_t crc = crc32Update(0, cx.pWBuf, 8);
  crc = crc32Update(crc, cx.pWBuf + kBlockHeaderSize, cbPayload);
  putU32(cx.pWBuf + 8, crc);
  if (!writeAll(cx.pWBuf, cx.cbWLen)) return 0;
  // Block headers count too, since openRead compares this total with all the bytes between the
  // file's header and its trailer.
  cx.cbWData += cx.cbWLen;
  cx.nWBlocks++;
  cx.cbWLen = kBlockHeaderSize;
  cx.cbWObsStart = kBlockHeaderSize;
  cx.nWBlockObs = 0;
  return 1;
}

int finishWrite() {
  if (cx.nWNextCol != 1) {
    setError("write phase 2: the last observation is incomplete (column %d of %d next)",
             cx.nWNextCol, cx.def.nVars);
    return 0;
  }
  // A negative declared count means the number was not known beforehand, so there is nothing to
  // compare.
  if (cx.def.nDeclaredObs >= 0 && cx.def.nDeclaredObs != cx.nWObs) {
    setError("write phase 2: %lld observations were written, %lld were declared",
             (long long)cx.nWObs, (long long)cx.def.nDeclaredObs);
    return 0;
  }
  // With no observations no block is written, because the reader refuses a block that holds none.
  if (cx.nWBlockObs > 0 && !flushBlock()) return 0;
  unsigned char tr[kTrailerSize];
  memcpy(tr, kTrailerMagic, 8);
  putU64(tr + 8, (uint64_t)cx.nWObs);
  putU64(tr + 16, cx.cbWData);
  putU32(tr + 24, cx.nWBlocks);
  putU32(tr + 28, crc32Update(0, tr, 28));
  if (!writeAll(tr, sizeof tr)) return 0;
  if (!CloseHandle(cx.hFile)) {
    DWORD dwErr = GetLastError();
    // Cleared on failure as well, so that the handle is not closed a second time.
    cx.hFile = NULL;
    setError("cannot close the exchange file (error %lu)", (unsigned long)dwErr);
    return 0;
  }
  cx.hFile = NULL;
  return 1;
}

// The checks every value setter makes: an open write pass, the column that comes next, its type.
// On failure the pass ends.
int beginValue(int col, int nType, const char *pszWho) {
  if (cx.nMode != 4 || cx.ePass != ePassOpen) {
    failPass("%s: no write pass is open", pszWho);
    return 0;
  }
  if (col != cx.nWNextCol) {
    failPass("%s: column %d given where column %d comes next", pszWho, col, cx.nWNextCol);
    return 0;
  }
  // With 3 columns nWNextCol is 4 after the third value, so column 4 passes the order test and is
  // stopped here, before pCols[3] is indexed.
  if (col > cx.def.nVars) {
    failPass("%s: column %d given, the observation has %d", pszWho, col, cx.def.nVars);
    return 0;
  }
  if (cx.def.pCols[col - 1].nType != nType) {
    failPass("%s: column %d is %s", pszWho, col,
             cx.def.pCols[col - 1].nType ? "character" : "numeric");
    return 0;
  }
  return 1;
}

// Appends one value: its tag, a fixed part (the number, the code, a text's length), the text,
// and the formatted text when there is one. On failure the pass ends.
int appendValue(unsigned char nTag, const void *pHead, size_t cbHead, const void *pBody,
                size_t cbBody, const char *pszFormatted, const char *pszWho) {
  // A null and an empty text both mean no formatted part; parseObservation rejects one of length
  // 0.
  size_t cbFmt = pszFormatted ? strlen(pszFormatted) : 0;
  if (cbFmt > CALYX_MAX_FMTTEXT) {
    failPass("%s: the formatted text of column %d is longer than %d bytes", pszWho, cx.nWNextCol,
             CALYX_MAX_FMTTEXT);
    return 0;
  }
  // The whole value is reserved at once: a 5-byte text with a 6-byte formatted text takes 1 + 2 +
  // 5 + 2 + 6 = 16 bytes. A failure leaves no partial value in the block.
  if (!reserveWrite(1 + cbHead + cbBody + (cbFmt ? 2 + cbFmt : 0))) {
    failPass("%s: cannot hold the value", pszWho);
    return 0;
  }
  // Taken only after reserveWrite, which may move the buffer.
  unsigned char *q = cx.pWBuf + cx.cbWLen;
  *q++ = (unsigned char)(nTag | (cbFmt ? kTagFormatted : 0));
  memcpy(q, pHead, cbHead);
  q += cbHead;
  if (cbBody) memcpy(q, pBody, cbBody);
  q += cbBody;
  if (cbFmt) {
    putU16(q, (uint16_t)cbFmt);
    memcpy(q + 2, pszFormatted, cbFmt);
    q += 2 + cbFmt;
  }
  cx.cbWLen = (size_t)(q - cx.pWBuf);
  cx.nWNextCol++;
  return 1;
}

// Maps a missing-value code to the form parseObservation accepts, 'c' becoming 'C', and returns 0
// for a code that is not valid.
int normaliseMissCode(int code) {
  if (code == '.' || code == '_' || (code >= 'A' && code <= 'Z')) return code;
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  return 0;
}

// A character value; 1 (the pass going on) when the text was cut to the column's width.
int writeCharValue(int col, const char *text, const char *formatted, const char *pszWho) {
  // A failure also returns 1; what sets it apart from a cut text is that the pass has ended.
  if (!beginValue(col, 1, pszWho)) return 1;
  if (!text) text = "";
  size_t nWidth = (size_t)cx.def.pCols[col - 1].nWidth;
  // One byte past the width is enough to detect a cut. For width 8 and "Washington" strnlen gives
  // 9, so "Washingt" is stored and 1 returned. The cut counts bytes, not characters.
  size_t n = strnlen(text, nWidth + 1);
  int bCut = 0;
  if (n > nWidth) {
    n = nWidth;
    bCut = 1;
  }
  unsigned char head[2];
  putU16(head, (uint16_t)n);
  if (!appendValue(kTagChar, head, 2, text, n, formatted, pszWho)) return 1;
  return bCut;
}

}  // namespace calyx
