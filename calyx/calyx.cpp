// calyx/calyx.cpp -- the companion data library: writes and reads the data exchange file.
//
// The file (calyx/FORMAT.md) is a header with the table attributes and the column definitions, a
// run of blocks holding whole observations, and a trailer with the counts. Each part carries a
// CRC-32, so a reader checks a block before it hands out any value from it. Values stream: the
// writer appends each value to the current block and writes the block when an observation ends
// and the block is full enough; the reader loads one block, checks it, and parses one observation
// per phase 1 into per-column slots that the getters read. Nothing but the current block and the
// current observation's slots is held in memory.
//
// All state lives in one record, `cx`. Internal routines return 1 for success and 0 for failure;
// the entry points turn that into the "0 = ok" results of the library's interface.
#define CALYX_BUILDING
#include "calyx.h"

#include <windows.h>

#include <cpuid.h>
#include <nmmintrin.h>
#include <stdarg.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <type_traits>

namespace {

// ---- Format constants (calyx/FORMAT.md) ----
const unsigned char kMagic[8] = {'C', 'A', 'L', 'Y', 'X', 'D', 'X', 0x1A};
const unsigned char kTrailerMagic[8] = {'C', 'A', 'L', 'Y', 'X', 'E', 'N', 'D'};
const uint32_t kVersionMajor = 1;
const uint32_t kVersionMinor = 0;
const uint32_t kPrefixSize = 16;          // magic, version, metadata length
const uint32_t kTrailerSize = 32;         // magic, nobs, data bytes, blocks, CRC
const uint32_t kBlockHeaderSize = 12;     // payload length, observations, CRC
const uint32_t kMaxMetadata = 16u << 20;  // bytes; 32767 columns of the largest definition fit
const uint32_t kMaxBlock = 256u << 20;    // bytes of one block's payload: one observation at most
const uint32_t kBlockTarget = 256u << 10; // a block is written once its payload reaches this
const uint16_t kAbsent = 0xFFFF;          // length of an optional text that is not there
// Slack after the read block and after the value getters' buffers, so that short texts can be
// copied in whole 8-byte words without reading or writing past an allocation.
const size_t kCopySlack = 8;

// Value tags; kTagFormatted is or-ed in when a formatted text follows the value.
const unsigned char kTagNumber = 0x00;
const unsigned char kTagMissing = 0x01;
const unsigned char kTagChar = 0x02;
const unsigned char kTagFormatted = 0x80;

// ---- The record ----

// One column's definition, as set by the writer or read from a header.
struct CalyxColumn {
  int nType;                          // 0 numeric, 1 character
  int nWidth;                         // character 1..32767, numeric 1..8; 0 = not defined yet
  int nFmtWidth;                      // format width, 0 = none
  unsigned char bHasLabel;            // 1 when szLabel is present ("" included)
  unsigned char bHasFmt;              // 1 when szFmt is present
  unsigned char bHasInfmt;            // 1 when szInfmt is present
  char szName[CALYX_MAX_NAME + 1];    // 1..32 bytes
  char szLabel[CALYX_MAX_LABEL + 1];  // empty when absent
  char szFmt[CALYX_MAX_FMT + 1];      // empty when absent
  char szInfmt[CALYX_MAX_FMT + 1];    // empty when absent
};

// A whole table description: the writer's definition, or the header of the file being read.
struct CalyxTable {
  int nVars;                                   // columns; 0 = no definition
  CalyxColumn *pCols;                          // nVars entries (calloc), null when nVars is 0
  long long nDeclaredObs;                      // -1 = not declared
  int nFormatted;                              // numeric columns carry formatted texts
  int nFormattedChar;                          // character columns carry formatted texts
  int nProtected;                              // as given; 1 = yes
  int nEncrypted;                              // as given; 1 = yes
  unsigned char bHasDsLabel;                   // 1 when szDsLabel is present ("" included)
  char szLibDotMember[CALYX_MAX_LIBDOTMEMBER + 1];
  char szDsLabel[CALYX_MAX_LABEL + 1];
};

// The current observation's value of one column, pointing into the read block.
struct CalyxSlot {
  unsigned char nType;          // the column's type: 0 numeric, 1 character
  uint16_t nWidth;              // the column's width
  unsigned char nTag;           // kTag... without kTagFormatted
  unsigned char nMissCode;      // '.', 'A'..'Z', '_' for a missing value, else 0
  uint16_t nTextLen;            // character value's length
  uint16_t nFmtLen;             // formatted text's length, 0 = none
  double dValue;                // number
  const unsigned char *pText;   // character value, nTextLen bytes
  const unsigned char *pFmt;    // formatted text, nFmtLen bytes
};

// The writer's copy of what the value setters check per call, compact for the hot path.
struct CalyxWriteCol {
  unsigned char nType;  // 0 numeric, 1 character
  uint16_t nWidth;      // the column's width
};

enum CalyxPass { ePassIdle = 0, ePassOpen = 1, ePassFailed = 2 };

struct CalyxContext {
  /* Both directions */
  char szPath[CALYX_MAX_PATH + 1];  // the exchange file; empty = not set
  int nMode;                        // 0 not set, 1 read, 4 write
  int ePass;                        // CalyxPass of the pass in nMode
  HANDLE hFile;                     // open only during a pass; null when closed
  char szError[CALYX_MAX_ERROR + 1];

  /* Writing (the definition is kept from setnvarsinblob to the end of its pass) */
  CalyxTable def;
  unsigned char *pWBuf;      // block being written: header space, then the payload
  size_t cbWCap;             // allocated bytes of pWBuf
  size_t cbWLen;             // used bytes, header space included
  size_t cbWObsStart;        // where the current observation began
  uint32_t nWBlockObs;       // observations in the block being written
  int nWNextCol;             // the column whose value comes next, 1-based
  int nWOpenVars;            // def.nVars while a write pass is open, else 0
  CalyxWriteCol *pWCols;     // def.nVars entries while a write pass is open
  long long nWObs;           // observations completed
  unsigned long long cbWData;  // data bytes written (block headers and payloads)
  uint32_t nWBlocks;         // blocks written

  /* Reading */
  CalyxTable hdr;            // the open file's header
  unsigned char *pRBuf;      // the current block's payload
  size_t cbRCap;             // allocated bytes of pRBuf
  uint32_t cbRLen;           // payload bytes of the current block
  uint32_t cbRPos;           // parse position in the payload
  uint32_t nRBlockObsLeft;   // observations of the current block not yet loaded
  unsigned long long cbRDataPos;  // offset in the file of the next block header
  unsigned long long cbRDataEnd;  // offset of the trailer
  long long nRObs;           // observations in the file (trailer)
  long long nRLoaded;        // observations loaded so far
  uint32_t nRBlocks;         // blocks in the file (trailer)
  uint32_t nRBlocksRead;     // blocks loaded so far
  int bRHaveObs;             // 1 when the slots hold an observation
  int nROpenVars;            // hdr.nVars while a read pass is open, else 0
  int nRObsVars;             // hdr.nVars while an observation is loaded, else 0
  int cbRObs;                // encoded size of the current observation
  CalyxSlot *pSlots;         // hdr.nVars entries

  /* Getter storage: each getter's own buffer */
  char szGetLibDotMember[CALYX_MAX_LIBDOTMEMBER + 1];
  char szGetDsLabel[CALYX_MAX_LABEL + 1];
  char szGetName[CALYX_MAX_NAME + 1];
  char szGetLabel[CALYX_MAX_LABEL + 1];
  char szGetFmt[2][CALYX_MAX_FMT + 1];  // [0] the format, [1] the informat: a reader holds both
  char szGetSVal[CALYX_MAX_CHAR_WIDTH + 1 + kCopySlack];
  char szGetFmtVal[CALYX_MAX_FMTTEXT + 1 + kCopySlack];
  char szGetError[CALYX_MAX_ERROR + 1];
};

CalyxContext cx;

// ---- CRC-32C (Castagnoli, reflected): the SSE 4.2 instruction where the CPU has it, else
// slicing by 8 in software; both give the same value ----
uint32_t g_crcTable[8][256];
int g_nCrcMode = 0;  // 0 not chosen yet, 1 software, 2 SSE 4.2

void crcInit() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? 0x82F63B78u ^ (c >> 1) : c >> 1;
    g_crcTable[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++)
    for (int t = 1; t < 8; t++)
      g_crcTable[t][i] = (g_crcTable[t - 1][i] >> 8) ^ g_crcTable[0][g_crcTable[t - 1][i] & 0xFF];
  unsigned a = 0, b = 0, c = 0, d = 0;
  g_nCrcMode = (__get_cpuid(1, &a, &b, &c, &d) && (c & bit_SSE4_2)) ? 2 : 1;
}

uint32_t crc32cSoft(uint32_t crc, const unsigned char *p, size_t n) {
  crc = ~crc;
  while (n >= 8) {
    uint32_t lo, hi;
    memcpy(&lo, p, 4);
    memcpy(&hi, p + 4, 4);
    lo ^= crc;
    crc = g_crcTable[7][lo & 0xFF] ^ g_crcTable[6][(lo >> 8) & 0xFF] ^
          g_crcTable[5][(lo >> 16) & 0xFF] ^ g_crcTable[4][lo >> 24] ^
          g_crcTable[3][hi & 0xFF] ^ g_crcTable[2][(hi >> 8) & 0xFF] ^
          g_crcTable[1][(hi >> 16) & 0xFF] ^ g_crcTable[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) crc = g_crcTable[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

__attribute__((target("sse4.2"))) uint32_t crc32cHard(uint32_t crc, const unsigned char *p,
                                                       size_t n) {
  unsigned long long c = (uint32_t)~crc;
  while (n >= 8) {
    unsigned long long v;
    memcpy(&v, p, 8);
    c = _mm_crc32_u64(c, v);
    p += 8;
    n -= 8;
  }
  uint32_t c32 = (uint32_t)c;
  while (n--) c32 = _mm_crc32_u8(c32, *p++);
  return ~c32;
}

// Continues a CRC: start with crc = 0.
uint32_t crc32Update(uint32_t crc, const unsigned char *p, size_t n) {
  if (!g_nCrcMode) crcInit();
  return g_nCrcMode == 2 ? crc32cHard(crc, p, n) : crc32cSoft(crc, p, n);
}

// ---- Little-endian helpers (the format is little-endian; so is every Windows target) ----
inline void putU16(unsigned char *p, uint16_t v) { memcpy(p, &v, 2); }
inline void putU32(unsigned char *p, uint32_t v) { memcpy(p, &v, 4); }
inline void putU64(unsigned char *p, uint64_t v) { memcpy(p, &v, 8); }
inline uint16_t getU16(const unsigned char *p) { uint16_t v; memcpy(&v, p, 2); return v; }
inline uint32_t getU32(const unsigned char *p) { uint32_t v; memcpy(&v, p, 4); return v; }
inline uint64_t getU64(const unsigned char *p) { uint64_t v; memcpy(&v, p, 8); return v; }

// ---- Errors and the file handle ----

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
void endPass(int bFailed, int bKeepDef = 0) {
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

int writeAll(const void *p, size_t n) {
  const unsigned char *q = (const unsigned char *)p;
  while (n > 0) {
    DWORD dwChunk = n > (1u << 30) ? (1u << 30) : (DWORD)n;
    DWORD dwDone = 0;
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

// Reads exactly n bytes; a short read is a truncated file.
int readAll(void *p, size_t n) {
  unsigned char *q = (unsigned char *)p;
  while (n > 0) {
    DWORD dwChunk = n > (1u << 30) ? (1u << 30) : (DWORD)n;
    DWORD dwDone = 0;
    if (!ReadFile(cx.hFile, q, dwChunk, &dwDone, NULL)) {
      DWORD dwErr = GetLastError();
      setError("cannot read the exchange file (error %lu)", (unsigned long)dwErr);
      return 0;
    }
    if (dwDone == 0) {
      setError("the exchange file ends early");
      return 0;
    }
    q += dwDone;
    n -= dwDone;
  }
  return 1;
}

int seekTo(unsigned long long off) {
  LARGE_INTEGER li;
  li.QuadPart = (LONGLONG)off;
  if (!SetFilePointerEx(cx.hFile, li, NULL, FILE_BEGIN)) {
    DWORD dwErr = GetLastError();
    setError("cannot seek in the exchange file (error %lu)", (unsigned long)dwErr);
    return 0;
  }
  return 1;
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

// The same for a value out of the read block, whose allocation and the destination's both have
// kCopySlack bytes to spare: short texts move in whole words, without a call.
inline const char *giveValueText(char *dst, const unsigned char *src, size_t n) {
  if (n <= 32) {
    for (size_t i = 0; i < n; i += 8) __builtin_memcpy(dst + i, src + i, 8);
  } else {
    memcpy(dst, src, n);
  }
  dst[n] = 0;
  return dst;
}

// ---- Buffer growth for the write block ----
int reserveWrite(size_t cbMore) {
  size_t cbNeed = cx.cbWLen + cbMore;
  if (cbNeed <= cx.cbWCap) return 1;
  if (cbNeed - kBlockHeaderSize > kMaxBlock) {
    setError("an observation needs more than %u bytes", (unsigned)kMaxBlock);
    return 0;
  }
  size_t cbNew = cx.cbWCap ? cx.cbWCap : (kBlockTarget + 64 * 1024);
  while (cbNew < cbNeed) cbNew *= 2;
  if (cbNew > kMaxBlock + kBlockHeaderSize) cbNew = kMaxBlock + kBlockHeaderSize;
  unsigned char *p = (unsigned char *)realloc(cx.pWBuf, cbNew);
  if (!p) {
    setError("out of memory for the write buffer");
    return 0;
  }
  cx.pWBuf = p;
  cx.cbWCap = cbNew;
  return 1;
}

// ---- The header: encoding and decoding ----

// A growable byte sink for the header (written once per pass).
struct ByteSink {
  unsigned char *p;
  size_t n, cap;
  int bOk;
};

void sinkBytes(ByteSink *s, const void *src, size_t n) {
  if (!s->bOk) return;
  if (s->n + n > s->cap) {
    size_t cap = s->cap ? s->cap : 4096;
    while (cap < s->n + n) cap *= 2;
    unsigned char *q = (unsigned char *)realloc(s->p, cap);
    if (!q) {
      s->bOk = 0;
      return;
    }
    s->p = q;
    s->cap = cap;
  }
  memcpy(s->p + s->n, src, n);
  s->n += n;
}
void sinkU8(ByteSink *s, unsigned v) { unsigned char b = (unsigned char)v; sinkBytes(s, &b, 1); }
void sinkU16(ByteSink *s, uint16_t v) { unsigned char b[2]; putU16(b, v); sinkBytes(s, b, 2); }
void sinkU32(ByteSink *s, uint32_t v) { unsigned char b[4]; putU32(b, v); sinkBytes(s, b, 4); }
void sinkU64(ByteSink *s, uint64_t v) { unsigned char b[8]; putU64(b, v); sinkBytes(s, b, 8); }
void sinkText(ByteSink *s, const char *t) {
  size_t n = strlen(t);
  sinkU16(s, (uint16_t)n);
  sinkBytes(s, t, n);
}
void sinkOptText(ByteSink *s, int bPresent, const char *t) {
  if (bPresent) sinkText(s, t);
  else sinkU16(s, kAbsent);
}

// A bounded cursor over the header's bytes: every read checks the remaining length first.
struct ByteSource {
  const unsigned char *p;
  size_t n, pos;
  int bOk;
};

int srcTake(ByteSource *s, size_t n, const unsigned char **pp) {
  if (!s->bOk || n > s->n - s->pos) {
    s->bOk = 0;
    return 0;
  }
  *pp = s->p + s->pos;
  s->pos += n;
  return 1;
}
uint32_t srcU8(ByteSource *s) { const unsigned char *q; return srcTake(s, 1, &q) ? q[0] : 0; }
uint32_t srcU16(ByteSource *s) { const unsigned char *q; return srcTake(s, 2, &q) ? getU16(q) : 0; }
uint32_t srcU32(ByteSource *s) { const unsigned char *q; return srcTake(s, 4, &q) ? getU32(q) : 0; }
uint64_t srcU64(ByteSource *s) { const unsigned char *q; return srcTake(s, 8, &q) ? getU64(q) : 0; }

// Reads a text of at most cbMax bytes into dst; with bOptional the absent marker gives *pbPresent 0.
// A text shorter than cbMin is refused (names must not be empty).
void srcText(ByteSource *s, char *dst, size_t cbMin, size_t cbMax, int bOptional,
             unsigned char *pbPresent) {
  uint32_t n = srcU16(s);
  dst[0] = 0;
  if (pbPresent) *pbPresent = 0;
  if (!s->bOk) return;
  if (bOptional && n == kAbsent) return;
  const unsigned char *q;
  if (n < cbMin || n > cbMax || !srcTake(s, n, &q)) {
    s->bOk = 0;
    return;
  }
  memcpy(dst, q, n);
  dst[n] = 0;
  if (pbPresent) *pbPresent = 1;
}

int validWidth(int nType, int nWidth) {
  return nType ? (nWidth >= 1 && nWidth <= CALYX_MAX_CHAR_WIDTH) : (nWidth >= 1 && nWidth <= 8);
}

// Encodes the definition as the file's prefix, metadata and metadata CRC.
int encodeHeader(const CalyxTable *t, ByteSink *s) {
  sinkBytes(s, kMagic, 8);
  sinkU32(s, (kVersionMajor << 16) | kVersionMinor);
  sinkU32(s, 0);  // metadata length, filled below
  size_t metaStart = s->n;
  sinkU64(s, (uint64_t)t->nDeclaredObs);
  sinkU32(s, (uint32_t)t->nVars);
  sinkU32(s, (uint32_t)t->nFormatted);
  sinkU32(s, (uint32_t)t->nFormattedChar);
  sinkU32(s, (uint32_t)t->nProtected);
  sinkU32(s, (uint32_t)t->nEncrypted);
  sinkText(s, t->szLibDotMember);
  sinkOptText(s, t->bHasDsLabel, t->szDsLabel);
  for (int i = 0; i < t->nVars; i++) {
    const CalyxColumn *c = &t->pCols[i];
    sinkU8(s, (unsigned)c->nType);
    sinkU32(s, (uint32_t)c->nWidth);
    sinkU32(s, (uint32_t)c->nFmtWidth);
    sinkText(s, c->szName);
    sinkOptText(s, c->bHasLabel, c->szLabel);
    sinkOptText(s, c->bHasFmt, c->szFmt);
    sinkOptText(s, c->bHasInfmt, c->szInfmt);
  }
  if (!s->bOk) {
    setError("out of memory for the header");
    return 0;
  }
  putU32(s->p + 12, (uint32_t)(s->n - metaStart));
  uint32_t crc = crc32Update(0, s->p, s->n);
  sinkU32(s, crc);
  if (!s->bOk) {
    setError("out of memory for the header");
    return 0;
  }
  return 1;
}

// Decodes the metadata of a file into t. Every field is checked against its limit.
int decodeMetadata(const unsigned char *p, size_t n, uint32_t nMinor, CalyxTable *t) {
  ByteSource s = {p, n, 0, 1};
  freeTable(t);
  t->nDeclaredObs = (long long)srcU64(&s);
  uint32_t nVars = srcU32(&s);
  t->nFormatted = (int)srcU32(&s);
  t->nFormattedChar = (int)srcU32(&s);
  t->nProtected = (int)srcU32(&s);
  t->nEncrypted = (int)srcU32(&s);
  srcText(&s, t->szLibDotMember, 0, CALYX_MAX_LIBDOTMEMBER, 0, NULL);
  srcText(&s, t->szDsLabel, 0, CALYX_MAX_LABEL, 1, &t->bHasDsLabel);
  if (!s.bOk || nVars < 1 || nVars > CALYX_MAX_NVARS || t->nDeclaredObs < -1) {
    setError("the exchange file's table header is invalid");
    return 0;
  }
  // Each column takes at least 18 bytes; a count the metadata cannot hold is refused before the
  // allocation.
  if ((size_t)nVars * 18 > n - s.pos) {
    setError("the exchange file's column count does not fit its header");
    return 0;
  }
  t->pCols = (CalyxColumn *)calloc(nVars, sizeof(CalyxColumn));
  if (!t->pCols) {
    setError("out of memory for %u columns", (unsigned)nVars);
    return 0;
  }
  t->nVars = (int)nVars;
  for (uint32_t i = 0; i < nVars && s.bOk; i++) {
    CalyxColumn *c = &t->pCols[i];
    c->nType = (int)srcU8(&s);
    c->nWidth = (int)srcU32(&s);
    c->nFmtWidth = (int)srcU32(&s);
    srcText(&s, c->szName, 1, CALYX_MAX_NAME, 0, NULL);
    srcText(&s, c->szLabel, 0, CALYX_MAX_LABEL, 1, &c->bHasLabel);
    srcText(&s, c->szFmt, 0, CALYX_MAX_FMT, 1, &c->bHasFmt);
    srcText(&s, c->szInfmt, 0, CALYX_MAX_FMT, 1, &c->bHasInfmt);
    if (s.bOk && (c->nType < 0 || c->nType > 1 || !validWidth(c->nType, c->nWidth) ||
                  c->nFmtWidth < 0 || c->nFmtWidth > CALYX_MAX_FMTTEXT))
      s.bOk = 0;
  }
  // A newer minor version may append fields this reader does not know; version 1.0 has none.
  if (!s.bOk || (nMinor == kVersionMinor && s.pos != n)) {
    freeTable(t);
    setError("the exchange file's column definitions are invalid");
    return 0;
  }
  return 1;
}

// ---- Writing ----

// Opens the write pass: checks the definition, creates the file and writes the header.
int openWrite() {
  CalyxTable *t = &cx.def;
  if (t->nVars < 1) {
    setError("write phase 0: no columns were defined (setnvarsinblob)");
    return 0;
  }
  for (int i = 0; i < t->nVars; i++) {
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
  ByteSink s = {NULL, 0, 0, 1};
  if (!encodeHeader(t, &s)) {
    free(s.p);
    return 0;
  }
  if (!reserveWrite(kBlockHeaderSize)) {
    free(s.p);
    return 0;
  }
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
    closeFile();
    DeleteFileA(cx.szPath);
    return 0;
  }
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
  uint32_t crc = crc32Update(0, cx.pWBuf, 8);
  crc = crc32Update(crc, cx.pWBuf + kBlockHeaderSize, cbPayload);
  putU32(cx.pWBuf + 8, crc);
  if (!writeAll(cx.pWBuf, cx.cbWLen)) return 0;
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
  if (cx.def.nDeclaredObs >= 0 && cx.def.nDeclaredObs != cx.nWObs) {
    setError("write phase 2: %lld observations were written, %lld were declared",
             (long long)cx.nWObs, (long long)cx.def.nDeclaredObs);
    return 0;
  }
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
  size_t cbFmt = pszFormatted ? strlen(pszFormatted) : 0;
  if (cbFmt > CALYX_MAX_FMTTEXT) {
    failPass("%s: the formatted text of column %d is longer than %d bytes", pszWho, cx.nWNextCol,
             CALYX_MAX_FMTTEXT);
    return 0;
  }
  if (!reserveWrite(1 + cbHead + cbBody + (cbFmt ? 2 + cbFmt : 0))) {
    failPass("%s: cannot hold the value", pszWho);
    return 0;
  }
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

int normaliseMissCode(int code) {
  if (code == '.' || code == '_' || (code >= 'A' && code <= 'Z')) return code;
  if (code >= 'a' && code <= 'z') return code - 'a' + 'A';
  return 0;
}

// A character value; 1 (the pass going on) when the text was cut to the column's width.
int writeCharValue(int col, const char *text, const char *formatted, const char *pszWho) {
  if (!beginValue(col, 1, pszWho)) return 1;
  if (!text) text = "";
  size_t nWidth = (size_t)cx.def.pCols[col - 1].nWidth;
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

// ---- Reading ----

int openRead() {
  if (!cx.szPath[0]) {
    setError("read phase 0: no path was set (setpathtoblob)");
    return 0;
  }
  // A pass may be left without phase 2 (an import cancelled part-way) and keep this handle until
  // the next pass; sharing writes and deletes lets the SAS side write its next data set over the
  // file meanwhile. A file changed under an open pass is no risk: every block is read into memory
  // and checked, against its CRC and the bytes left, before any of its values is handed out.
  HANDLE h = CreateFileA(cx.szPath, GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, NULL);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD dwErr = GetLastError();
    setError("cannot open the exchange file (error %lu)", (unsigned long)dwErr);
    return 0;
  }
  cx.hFile = h;
  LARGE_INTEGER liSize;
  if (!GetFileSizeEx(h, &liSize)) {
    DWORD dwErr = GetLastError();
    setError("cannot get the exchange file's size (error %lu)", (unsigned long)dwErr);
    return 0;
  }
  unsigned long long cbFile = (unsigned long long)liSize.QuadPart;
  if (cbFile < kPrefixSize + 4 + kTrailerSize) {
    setError("the exchange file is too short (%llu bytes)", cbFile);
    return 0;
  }
  unsigned char prefix[kPrefixSize];
  if (!readAll(prefix, sizeof prefix)) return 0;
  if (memcmp(prefix, kMagic, 8) != 0) {
    setError("not an exchange file (wrong magic)");
    return 0;
  }
  uint32_t nVersion = getU32(prefix + 8);
  if ((nVersion >> 16) != kVersionMajor) {
    setError("exchange file version %u.%u is not supported", nVersion >> 16, nVersion & 0xFFFF);
    return 0;
  }
  uint32_t cbMeta = getU32(prefix + 12);
  if (cbMeta > kMaxMetadata || cbMeta > cbFile - kPrefixSize - 4 - kTrailerSize) {
    setError("the exchange file's header length %u does not fit the file", cbMeta);
    return 0;
  }
  unsigned char *pMeta = (unsigned char *)malloc(cbMeta + 4);
  if (!pMeta) {
    setError("out of memory for the header");
    return 0;
  }
  if (!readAll(pMeta, cbMeta + 4)) {
    free(pMeta);
    return 0;
  }
  uint32_t crc = crc32Update(crc32Update(0, prefix, sizeof prefix), pMeta, cbMeta);
  if (crc != getU32(pMeta + cbMeta)) {
    free(pMeta);
    setError("the exchange file's header is corrupt (checksum)");
    return 0;
  }
  int ok = decodeMetadata(pMeta, cbMeta, nVersion & 0xFFFF, &cx.hdr);
  free(pMeta);
  if (!ok) return 0;

  unsigned long long cbDataStart = kPrefixSize + cbMeta + 4;
  unsigned long long cbDataEnd = cbFile - kTrailerSize;
  unsigned char tr[kTrailerSize];
  if (!seekTo(cbDataEnd) || !readAll(tr, sizeof tr)) return 0;
  if (memcmp(tr, kTrailerMagic, 8) != 0 || getU32(tr + 28) != crc32Update(0, tr, 28)) {
    setError("the exchange file has no valid trailer (truncated or corrupt)");
    return 0;
  }
  unsigned long long nObs = getU64(tr + 8);
  unsigned long long cbData = getU64(tr + 16);
  uint32_t nBlocks = getU32(tr + 24);
  // Every block takes its header and holds at least one observation of at least one byte, and at
  // most kMaxBlock bytes of payload: the counts must fit the data bytes from both sides (no blocks:
  // no data bytes).
  if (cbData != cbDataEnd - cbDataStart || nObs > cbData || nBlocks > nObs ||
      (nObs > 0) != (nBlocks > 0) ||
      (unsigned long long)nBlocks * kBlockHeaderSize > cbData - nObs ||
      cbData > (unsigned long long)nBlocks * (kBlockHeaderSize + kMaxBlock)) {
    setError("the exchange file's trailer does not match its size");
    return 0;
  }
  if (cx.hdr.nDeclaredObs >= 0 && (unsigned long long)cx.hdr.nDeclaredObs != nObs) {
    setError("the exchange file holds %llu observations, %lld were declared", nObs,
             cx.hdr.nDeclaredObs);
    return 0;
  }
  CalyxSlot *pSlots = (CalyxSlot *)calloc((size_t)cx.hdr.nVars, sizeof(CalyxSlot));
  if (!pSlots) {
    setError("out of memory for %d columns", cx.hdr.nVars);
    return 0;
  }
  free(cx.pSlots);
  cx.pSlots = pSlots;
  for (int i = 0; i < cx.hdr.nVars; i++) {
    pSlots[i].nType = (unsigned char)cx.hdr.pCols[i].nType;
    pSlots[i].nWidth = (uint16_t)cx.hdr.pCols[i].nWidth;
  }
  if (!seekTo(cbDataStart)) return 0;
  cx.cbRDataPos = cbDataStart;
  cx.cbRDataEnd = cbDataEnd;
  cx.nRObs = (long long)nObs;
  cx.nRBlocks = nBlocks;
  cx.nRBlocksRead = 0;
  cx.nRLoaded = 0;
  cx.cbRLen = 0;
  cx.cbRPos = 0;
  cx.nRBlockObsLeft = 0;
  cx.bRHaveObs = 0;
  return 1;
}

// Loads and checks the next block.
int loadBlock() {
  if (cx.cbRPos != cx.cbRLen) {
    setError("block %u has bytes after its last observation", cx.nRBlocksRead);
    return 0;
  }
  unsigned char bh[kBlockHeaderSize];
  unsigned long long cbLeft = cx.cbRDataEnd - cx.cbRDataPos;
  if (cx.nRBlocksRead >= cx.nRBlocks || cbLeft < kBlockHeaderSize) {
    setError("the exchange file has fewer blocks than its trailer says");
    return 0;
  }
  if (!readAll(bh, sizeof bh)) return 0;
  uint32_t cbPayload = getU32(bh);
  uint32_t nObs = getU32(bh + 4);
  if (cbPayload == 0 || cbPayload > kMaxBlock || cbPayload > cbLeft - kBlockHeaderSize ||
      nObs == 0 || nObs > cbPayload ||
      (unsigned long long)nObs > (unsigned long long)(cx.nRObs - cx.nRLoaded)) {
    setError("block %u's header is invalid", cx.nRBlocksRead + 1);
    return 0;
  }
  if (cbPayload > cx.cbRCap) {
    unsigned char *p = (unsigned char *)realloc(cx.pRBuf, cbPayload + kCopySlack);
    if (!p) {
      setError("out of memory for a block of %u bytes", cbPayload);
      return 0;
    }
    cx.pRBuf = p;
    cx.cbRCap = cbPayload;
  }
  if (!readAll(cx.pRBuf, cbPayload)) return 0;
  uint32_t crc = crc32Update(crc32Update(0, bh, 8), cx.pRBuf, cbPayload);
  if (crc != getU32(bh + 8)) {
    setError("block %u is corrupt (checksum)", cx.nRBlocksRead + 1);
    return 0;
  }
  cx.cbRDataPos += kBlockHeaderSize + cbPayload;
  cx.cbRLen = cbPayload;
  cx.cbRPos = 0;
  cx.nRBlockObsLeft = nObs;
  cx.nRBlocksRead++;
  return 1;
}

// Parses the next observation of the current block into the slots.
int parseObservation() {
  const unsigned char *p = cx.pRBuf + cx.cbRPos;
  const unsigned char *end = cx.pRBuf + cx.cbRLen;
  const unsigned char *start = p;
  CalyxSlot *slot = cx.pSlots;
  for (int i = 0; i < cx.hdr.nVars; i++, slot++) {
    if (p >= end) goto bad;
    unsigned char tag = *p++;
    unsigned char base = (unsigned char)(tag & ~kTagFormatted);
    slot->nTag = base;
    slot->nMissCode = 0;
    slot->nFmtLen = 0;
    if (slot->nType == 0) {
      if (base == kTagNumber) {
        if (end - p < 8) goto bad;
        memcpy(&slot->dValue, p, 8);
        p += 8;
      } else if (base == kTagMissing) {
        if (p >= end) goto bad;
        int code = *p++;
        if (code != '.' && code != '_' && !(code >= 'A' && code <= 'Z')) goto bad;
        slot->nMissCode = (unsigned char)code;
        slot->dValue = 0.0;
      } else {
        goto bad;
      }
    } else {
      if (base != kTagChar || end - p < 2) goto bad;
      uint16_t n = getU16(p);
      p += 2;
      if (n > slot->nWidth || end - p < n) goto bad;
      slot->nTextLen = n;
      slot->pText = p;
      p += n;
    }
    if (tag & kTagFormatted) {
      if (end - p < 2) goto bad;
      uint16_t n = getU16(p);
      p += 2;
      if (n == 0 || n > CALYX_MAX_FMTTEXT || end - p < n) goto bad;
      slot->nFmtLen = n;
      slot->pFmt = p;
      p += n;
    }
  }
  cx.cbRObs = (int)(p - start);
  cx.cbRPos = (uint32_t)(p - cx.pRBuf);
  return 1;
bad:
  setError("observation %lld is malformed", cx.nRLoaded + 1);
  return 0;
}

int nextObservation() {
  if (cx.nRLoaded >= cx.nRObs) {
    setError("read phase 1: all %lld observations were read", cx.nRObs);
    return 0;
  }
  cx.bRHaveObs = 0;
  cx.nRObsVars = 0;
  if (cx.nRBlockObsLeft == 0 && !loadBlock()) return 0;
  if (!parseObservation()) return 0;
  cx.nRBlockObsLeft--;
  cx.nRLoaded++;
  cx.bRHaveObs = 1;
  cx.nRObsVars = cx.hdr.nVars;
  return 1;
}

// After the last observation the blocks must have been used up exactly.
int finishRead() {
  if (cx.nRLoaded == cx.nRObs &&
      (cx.cbRPos != cx.cbRLen || cx.nRBlockObsLeft != 0 || cx.nRBlocksRead != cx.nRBlocks ||
       cx.cbRDataPos != cx.cbRDataEnd)) {
    setError("the exchange file has data after its last observation");
    return 0;
  }
  return 1;
}

// The checks of the header getters: an open read pass and, for column getters, a column that
// exists. A failed check ends an open pass (of either direction).
int readHeaderReady(const char *pszWho) {
  if (cx.nMode != 1 || cx.ePass != ePassOpen) {
    failPass("%s: no read pass is open", pszWho);
    return 0;
  }
  return 1;
}

const CalyxColumn *readColumn(int col, const char *pszWho) {
  if (!readHeaderReady(pszWho)) return NULL;
  if (col < 1 || col > cx.hdr.nVars) {
    failPass("%s: column %d does not exist (the file has %d)", pszWho, col, cx.hdr.nVars);
    return NULL;
  }
  return &cx.hdr.pCols[col - 1];
}

// The checks of the value getters: a loaded observation and a column of the expected type
// (nType -1: either).
const CalyxSlot *readSlot(int col, int nType, const char *pszWho) {
  const CalyxColumn *c = readColumn(col, pszWho);
  if (!c) return NULL;
  if (!cx.bRHaveObs) {
    failPass("%s: no observation is loaded (read phase 1)", pszWho);
    return NULL;
  }
  if (nType >= 0 && c->nType != nType) {
    failPass("%s: column %d is %s", pszWho, col, c->nType ? "character" : "numeric");
    return NULL;
  }
  return &cx.pSlots[col - 1];
}

// The definition setters are refused while a write pass is open; that ends the pass.
int defineReady(const char *pszWho) {
  if (cx.nMode == 4 && cx.ePass == ePassOpen) {
    failPass("%s: the definition cannot change while a write pass is open", pszWho);
    return 0;
  }
  return 1;
}

}  // namespace

// ==== Entry points ====

// Every PFN_<name> of calyx.h is the type of its prototype: a loader calling through it calls the
// function as it is defined here.
#define CALYX_CHECK_PFN(name)                                       \
  static_assert(std::is_same<PFN_##name, decltype(&name)>::value, \
                "PFN_" #name " differs from the prototype of " #name);
CALYX_ALL_ENTRY_POINTS(CALYX_CHECK_PFN)
#undef CALYX_CHECK_PFN

extern "C" {

CALYX_API int __cdecl setpathtoblob(const char *path) {
  if (cx.ePass == ePassOpen) {
    failPass("setpathtoblob: a pass was open");
    return 1;
  }
  cx.szPath[0] = 0;
  if (!path || !path[0] || !copyText(cx.szPath, CALYX_MAX_PATH, path)) return 1;
  return 0;
}

CALYX_API int __cdecl setreadwritemode(int mode) {
  if (mode != 1 && mode != 4) return 1;
  if (mode == cx.nMode) return 0;
  // A pass of the other direction still open was left without phase 2 (an import cancelled
  // part-way, say): it is abandoned and reported, and the mode changes all the same, so that the
  // pass the caller begins now can open.
  int bWasOpen = (cx.ePass == ePassOpen);
  if (bWasOpen) failPass("setreadwritemode: mode %d set while a pass was open", mode);
  cx.nMode = mode;
  cx.ePass = ePassIdle;
  return bWasOpen ? 1 : 0;
}

CALYX_API const char *__cdecl getlasterrorfromblob(void) {
  return giveText(cx.szGetError, cx.szError, strlen(cx.szError));
}

// ---- Reading ----

CALYX_API int __cdecl setreadblobphase(int phase) {
  if (cx.nMode != 1) {
    failPass("read phase %d: the mode is not read", phase);
    return 1;
  }
  switch (phase) {
    case 0: {
      endPass(0);
      cx.szError[0] = 0;
      freeTable(&cx.hdr);
      if (!openRead()) {
        closeFile();
        freeTable(&cx.hdr);
        cx.ePass = ePassFailed;
        return 1;
      }
      cx.ePass = ePassOpen;
      cx.nROpenVars = cx.hdr.nVars;
      return 0;
    }
    case 1: {
      if (cx.ePass != ePassOpen) {
        setError("read phase 1: no read pass is open");
        return 1;
      }
      if (!nextObservation()) {
        failPass("read phase 1 failed");
        return 1;
      }
      return 0;
    }
    case 2: {
      if (cx.ePass != ePassOpen) {
        setError("read phase 2: no read pass is open");
        cx.ePass = ePassIdle;
        return 1;
      }
      int ok = finishRead();
      endPass(0);
      return ok ? 0 : 1;
    }
    default:
      failPass("read phase %d does not exist", phase);
      return 1;
  }
}

CALYX_API const char *__cdecl getlibdotmemberfromblob(void) {
  if (!readHeaderReady("getlibdotmemberfromblob")) return "";
  return giveText(cx.szGetLibDotMember, cx.hdr.szLibDotMember, strlen(cx.hdr.szLibDotMember));
}

CALYX_API const char *__cdecl getdslabelfromblob(void) {
  if (!readHeaderReady("getdslabelfromblob") || !cx.hdr.bHasDsLabel) return NULL;
  return giveText(cx.szGetDsLabel, cx.hdr.szDsLabel, strlen(cx.hdr.szDsLabel));
}

CALYX_API int __cdecl getnobsnvarsfromblob(long long *nobs, int *nvars) {
  if (nobs) *nobs = 0;
  if (nvars) *nvars = 0;
  if (!nobs || !nvars || !readHeaderReady("getnobsnvarsfromblob")) return 1;
  *nobs = cx.nRObs;
  *nvars = cx.hdr.nVars;
  return 0;
}

CALYX_API int __cdecl gethasreadpwdfromblob(int *isProtected, int *isEncrypted) {
  if (isProtected) *isProtected = 0;
  if (isEncrypted) *isEncrypted = 0;
  if (!isProtected || !isEncrypted || !readHeaderReady("gethasreadpwdfromblob")) return 1;
  *isProtected = cx.hdr.nProtected;
  *isEncrypted = cx.hdr.nEncrypted;
  return 0;
}

CALYX_API int __cdecl getformattedtypesinblob(int *formatted, int *formattedChar) {
  if (formatted) *formatted = 0;
  if (formattedChar) *formattedChar = 0;
  if (!readHeaderReady("getformattedtypesinblob")) return 1;
  if (formatted) *formatted = cx.hdr.nFormatted;
  if (formattedChar) *formattedChar = cx.hdr.nFormattedChar;
  return 0;
}

CALYX_API int __cdecl getvartypefromblob(int col) {
  if ((unsigned)col - 1u < (unsigned)cx.nROpenVars) return cx.pSlots[col - 1].nType;
  const CalyxColumn *c = readColumn(col, "getvartypefromblob");
  return c ? c->nType : -1;
}

CALYX_API const char *__cdecl getvarnamefromblob(int col) {
  const CalyxColumn *c = readColumn(col, "getvarnamefromblob");
  if (!c) return "";
  return giveText(cx.szGetName, c->szName, strlen(c->szName));
}

CALYX_API const char *__cdecl getvarlabelfromblob(int col) {
  const CalyxColumn *c = readColumn(col, "getvarlabelfromblob");
  if (!c || !c->bHasLabel) return NULL;
  return giveText(cx.szGetLabel, c->szLabel, strlen(c->szLabel));
}

CALYX_API const char *__cdecl getvarfmtfromblob(int col, int which) {
  const CalyxColumn *c = readColumn(col, "getvarfmtfromblob");
  if (!c) return "";
  if (which != 0 && which != 1) {
    failPass("getvarfmtfromblob: %d is neither 0 (format) nor 1 (informat)", which);
    return "";
  }
  const char *t = which ? c->szInfmt : c->szFmt;
  return giveText(cx.szGetFmt[which], t, strlen(t));
}

CALYX_API int __cdecl getvvallenfromblob(int col) {
  // -col asks for the format width. INT_MIN has no positive counterpart (negating it overflows);
  // it is passed on as it is, and refused as a column that does not exist.
  const CalyxColumn *c =
      readColumn(col < 0 && col != INT_MIN ? -col : col, "getvvallenfromblob");
  if (!c) return -1;
  return col < 0 ? c->nFmtWidth : c->nWidth;
}

CALYX_API const char *__cdecl getsvalfromblob(int col) {
  if ((unsigned)col - 1u < (unsigned)cx.nRObsVars && cx.pSlots[col - 1].nType == 1) {
    const CalyxSlot *s = &cx.pSlots[col - 1];
    return giveValueText(cx.szGetSVal, s->pText, s->nTextLen);
  }
  const CalyxSlot *s = readSlot(col, 1, "getsvalfromblob");
  if (!s) return "";
  return giveValueText(cx.szGetSVal, s->pText, s->nTextLen);
}

CALYX_API double __cdecl getnvalfromblob(int col) {
  if ((unsigned)col - 1u < (unsigned)cx.nRObsVars && cx.pSlots[col - 1].nType == 0)
    return cx.pSlots[col - 1].dValue;
  const CalyxSlot *s = readSlot(col, 0, "getnvalfromblob");
  if (!s) return 0.0;
  return s->dValue;
}

CALYX_API int __cdecl getnvalismissfromblob(int col) {
  if ((unsigned)col - 1u < (unsigned)cx.nRObsVars && cx.pSlots[col - 1].nType == 0)
    return cx.pSlots[col - 1].nMissCode;
  const CalyxSlot *s = readSlot(col, 0, "getnvalismissfromblob");
  if (!s) return 0;
  return s->nMissCode;
}

CALYX_API const char *__cdecl getfmtnvalfromblob(int col) {
  const CalyxSlot *s = readSlot(col, -1, "getfmtnvalfromblob");
  if (!s) return "";
  return giveValueText(cx.szGetFmtVal, s->pFmt, s->nFmtLen);
}

CALYX_API int __cdecl getnbytesperobsinblob(void) {
  if (cx.nMode != 1 || cx.ePass != ePassOpen || !cx.bRHaveObs) return -1;
  return cx.cbRObs;
}

// ---- Writing: the definition ----

CALYX_API int __cdecl setnvarsinblob(int nvars) {
  if (!defineReady("setnvarsinblob")) return 1;
  freeTable(&cx.def);
  if (nvars < 1 || nvars > CALYX_MAX_NVARS) return 1;
  cx.def.pCols = (CalyxColumn *)calloc((size_t)nvars, sizeof(CalyxColumn));
  if (!cx.def.pCols) return 1;
  cx.def.nVars = nvars;
  return 0;
}

CALYX_API int __cdecl setvnameinblob(int col, int isCharacter, int width, const char *name,
                                     const char *label, const char *format,
                                     const char *informat) {
  if (!defineReady("setvnameinblob")) return 1;
  if (col < 1 || col > cx.def.nVars || !name) return 1;
  CalyxColumn c;
  memset(&c, 0, sizeof c);
  c.nType = isCharacter ? 1 : 0;
  c.nWidth = width;
  c.nFmtWidth = cx.def.pCols[col - 1].nFmtWidth;
  size_t cbName = strlen(name);
  if (!validWidth(c.nType, width) || cbName < 1 || !copyText(c.szName, CALYX_MAX_NAME, name))
    return 1;
  if (label) {
    if (!copyText(c.szLabel, CALYX_MAX_LABEL, label)) return 1;
    c.bHasLabel = 1;
  }
  if (format) {
    if (!copyText(c.szFmt, CALYX_MAX_FMT, format)) return 1;
    c.bHasFmt = 1;
  }
  if (informat) {
    if (!copyText(c.szInfmt, CALYX_MAX_FMT, informat)) return 1;
    c.bHasInfmt = 1;
  }
  cx.def.pCols[col - 1] = c;
  return 0;
}

CALYX_API int __cdecl setlibdotmemberinblob(const char *libDotMember) {
  if (!defineReady("setlibdotmemberinblob")) return 1;
  return copyText(cx.def.szLibDotMember, CALYX_MAX_LIBDOTMEMBER, libDotMember ? libDotMember : "")
             ? 0
             : 1;
}

CALYX_API int __cdecl setnobsinblob(long long nobs) {
  if (!defineReady("setnobsinblob")) return 1;
  if (nobs < 0) return 1;
  cx.def.nDeclaredObs = nobs;
  return 0;
}

CALYX_API int __cdecl setdslabelinblob(const char *label) {
  if (!defineReady("setdslabelinblob")) return 1;
  if (!label) {
    cx.def.bHasDsLabel = 0;
    cx.def.szDsLabel[0] = 0;
    return 0;
  }
  if (!copyText(cx.def.szDsLabel, CALYX_MAX_LABEL, label)) return 1;
  cx.def.bHasDsLabel = 1;
  return 0;
}

CALYX_API int __cdecl setformattedtypesinblob(int formatted, int formattedChar) {
  if (!defineReady("setformattedtypesinblob")) return 1;
  cx.def.nFormatted = formatted;
  cx.def.nFormattedChar = formattedChar;
  return 0;
}

CALYX_API int __cdecl sethasreadpwdinblob(int isProtected, int isEncrypted) {
  if (!defineReady("sethasreadpwdinblob")) return 1;
  cx.def.nProtected = isProtected;
  cx.def.nEncrypted = isEncrypted;
  return 0;
}

CALYX_API int __cdecl setvfmtleninblob(int col, int formatWidth) {
  if (!defineReady("setvfmtleninblob")) return 1;
  if (col < 1 || col > cx.def.nVars || cx.def.pCols[col - 1].nWidth == 0 || formatWidth < 0 ||
      formatWidth > CALYX_MAX_FMTTEXT)
    return 1;
  cx.def.pCols[col - 1].nFmtWidth = formatWidth;
  return 0;
}

// ---- Writing: the pass ----

CALYX_API int __cdecl setwriteblobphase(int phase) {
  if (cx.nMode != 4) {
    failPass("write phase %d: the mode is not write", phase);
    return 1;
  }
  switch (phase) {
    case 0: {
      endPass(0, 1);  // a pass left open is abandoned and its file removed; it starts again
      cx.szError[0] = 0;
      if (!openWrite()) {
        // The file this pass was to replace must not stay behind as if it were its result.
        if (cx.szPath[0]) DeleteFileA(cx.szPath);
        freeTable(&cx.def);
        cx.ePass = ePassFailed;
        return 1;
      }
      cx.ePass = ePassOpen;
      cx.nWOpenVars = cx.def.nVars;
      return 0;
    }
    case 1: {
      if (cx.ePass != ePassOpen) {
        setError("write phase 1: no write pass is open");
        return 1;
      }
      if (cx.nWNextCol != cx.def.nVars + 1) {
        failPass("write phase 1: observation %lld has %d of %d values", cx.nWObs + 1,
                 cx.nWNextCol - 1, cx.def.nVars);
        return 1;
      }
      cx.nWObs++;
      cx.nWBlockObs++;
      cx.nWNextCol = 1;
      cx.cbWObsStart = cx.cbWLen;
      if (cx.cbWLen - kBlockHeaderSize >= kBlockTarget && !flushBlock()) {
        failPass("write phase 1 failed");
        return 1;
      }
      return 0;
    }
    case 2: {
      if (cx.ePass != ePassOpen) {
        setError("write phase 2: no write pass is open");
        cx.ePass = ePassIdle;
        return 1;
      }
      if (!finishWrite()) {
        failPass("write phase 2 failed");
        cx.ePass = ePassIdle;
        return 1;
      }
      // Complete: the file stays, the pass is over (finishWrite closed the handle).
      cx.nWOpenVars = 0;
      freeTable(&cx.def);
      cx.ePass = ePassIdle;
      return 0;
    }
    default:
      failPass("write phase %d does not exist", phase);
      return 1;
  }
}

CALYX_API int __cdecl setvvaln2missinblob(int col) {
  return setvvalnmissinblob(col, '.', NULL);
}

CALYX_API int __cdecl setvvalnmissinblob(int col, int code, const char *formatted) {
  if (!beginValue(col, 0, "setvvalnmissinblob")) return 1;
  int nCode = normaliseMissCode(code);
  if (!nCode) {
    failPass("setvvalnmissinblob: %d is no missing value code", code);
    return 1;
  }
  unsigned char body = (unsigned char)nCode;
  return appendValue(kTagMissing, &body, 1, NULL, 0, formatted, "setvvalnmissinblob") ? 0 : 1;
}

CALYX_API int __cdecl setvvalninblob(int col, double value, const char *formatted) {
  // The common case, a plain number for the next column, is handled inline.
  if (col == cx.nWNextCol && (unsigned)col - 1u < (unsigned)cx.nWOpenVars &&
      cx.pWCols[col - 1].nType == 0 && !formatted && cx.cbWLen + 9 <= cx.cbWCap) {
    unsigned char *q = cx.pWBuf + cx.cbWLen;
    q[0] = kTagNumber;
    memcpy(q + 1, &value, 8);
    cx.cbWLen += 9;
    cx.nWNextCol++;
    return 0;
  }
  if (!beginValue(col, 0, "setvvalninblob")) return 1;
  return appendValue(kTagNumber, &value, 8, NULL, 0, formatted, "setvvalninblob") ? 0 : 1;
}

CALYX_API int __cdecl setvvalsinblob(int col, const char *text) {
  // The common case, a text that fits its column and the buffer, is handled inline.
  if (col == cx.nWNextCol && (unsigned)col - 1u < (unsigned)cx.nWOpenVars &&
      cx.pWCols[col - 1].nType == 1 && text) {
    // Measures and copies in one pass (values are short; a call per value costs more here).
    size_t nWidth = cx.pWCols[col - 1].nWidth;
    if (cx.cbWLen + 3 + nWidth + 1 <= cx.cbWCap) {
      unsigned char *q = cx.pWBuf + cx.cbWLen;
      size_t n = 0;
      while (n <= nWidth && text[n]) {
        q[3 + n] = (unsigned char)text[n];
        n++;
      }
      if (n <= nWidth) {
        q[0] = kTagChar;
        putU16(q + 1, (uint16_t)n);
        cx.cbWLen += 3 + n;
        cx.nWNextCol++;
        return 0;
      }
    }
  }
  return writeCharValue(col, text, NULL, "setvvalsinblob");
}

CALYX_API int __cdecl setvvalsfmtinblob(int col, const char *text, const char *formatted) {
  return writeCharValue(col, text, formatted, "setvvalsfmtinblob");
}

// A pass still open when the library is unloaded is abandoned: its handle is closed and a file
// being written is removed.
BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID pReserved) {
  if (dwReason == DLL_PROCESS_DETACH && cx.ePass == ePassOpen) endPass(0);
  return TRUE;
}

}  // extern "C"
