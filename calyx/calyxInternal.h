// calyx/calyxInternal.h -- what the parts of calyx.dll share: constants, the record, helpers.
//
// The file (calyx/FORMAT.md) is a header with the table attributes and the column definitions, a
// run of blocks holding whole observations, and a trailer with the counts. Each part carries a
// CRC-32C, so a reader checks a block before it hands out any value from it. Values stream: the
// writer appends each value to the current block and writes the block when an observation ends
// and the block is full enough; the reader loads one block, checks it, and parses one observation
// per phase 1 into per-column slots that the getters read. Nothing but the current block and the
// current observation's slots is held in memory.
//
// The parts: crc.cpp (the checksum), header.cpp (the header's encoding and decoding), common.cpp
// (errors, the file handle, ending a pass), write.cpp (the write pass), read.cpp (the read pass)
// and api.cpp (the exported entry points, and the record). All state lives in `cx`. Internal routines return 1 for
// success and 0 for failure; the entry points turn that into the "0 = ok" results of the
// library's interface. Everything here is in namespace calyx: nothing but the entry points is
// exported, and no internal name can meet one of the runtime's.
#ifndef CALYX_INTERNAL_H
#define CALYX_INTERNAL_H

#define CALYX_BUILDING
#include "calyx.h"

#include <windows.h>

#include <stddef.h>
#include <stdint.h>
#include <string.h>

namespace calyx {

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

extern CalyxContext cx;  // the one record; defined in api.cpp

// ---- Little-endian helpers (the format is little-endian; so is every Windows target) ----
inline void putU16(unsigned char *p, uint16_t v) { memcpy(p, &v, 2); }
inline void putU32(unsigned char *p, uint32_t v) { memcpy(p, &v, 4); }
inline void putU64(unsigned char *p, uint64_t v) { memcpy(p, &v, 8); }
inline uint16_t getU16(const unsigned char *p) { uint16_t v; memcpy(&v, p, 2); return v; }
inline uint32_t getU32(const unsigned char *p) { uint32_t v; memcpy(&v, p, 4); return v; }
inline uint64_t getU64(const unsigned char *p) { uint64_t v; memcpy(&v, p, 8); return v; }

// Copies n bytes of a value out of the read block into a getter's buffer and terminates it. The
// block's allocation and the destination both have kCopySlack bytes to spare: short texts move in
// whole words, without a call.
inline const char *giveValueText(char *dst, const unsigned char *src, size_t n) {
  if (n <= 32) {
    for (size_t i = 0; i < n; i += 8) __builtin_memcpy(dst + i, src + i, 8);
  } else {
    memcpy(dst, src, n);
  }
  dst[n] = 0;
  return dst;
}

// ---- crc.cpp ----

// Continues a CRC-32C: start with crc = 0.
uint32_t crc32Update(uint32_t crc, const unsigned char *p, size_t n);
// bForce nonzero: the software path from now on; 0: the path the CPU allows. Answers the path now
// taken, 1 software or 2 SSE 4.2. For the test hook only.
int crcForceSoftware(int bForce);

// ---- common.cpp: errors, the file handle, ending a pass, texts ----

// Records the error text; the first error of a pass is the one kept.
void setError(const char *fmt, ...);
// Closes the handle if there is one; safe to repeat. Keeps the caller's last error.
void closeFile();
// Frees a table's columns and resets it to "no definition" (nDeclaredObs -1).
void freeTable(CalyxTable *t);
// Ends an open pass without completing it: the handle is closed, a file being written is removed
// (no half-written file may stay readable) and the loaded observation is dropped. A write pass's
// definition is cleared too, so that the next pass starts afresh, unless bKeepDef (a write phase 0
// that restarts the pass with the same definition). bFailed leaves the pass failed (phase calls
// report it) instead of idle. Safe on an idle record.
void endPass(int bFailed, int bKeepDef = 0);
// Reports an error that ends the pass open in the current mode, if any.
void failPass(const char *fmt, ...);
// Copies text into a fixed field; 0 when it does not fit (the field is left unchanged).
int copyText(char *dst, size_t cbMax, const char *src);
// Copies n bytes into a getter's buffer and terminates it.
const char *giveText(char *dst, const void *src, size_t n);

// ---- header.cpp ----

// 1 when nWidth is a valid width for a column of nType: character 1..32767, numeric 1..8.
int validWidth(int nType, int nWidth);
// A growable byte sink for the header (written once per pass); bOk 0 once memory ran out.
struct ByteSink {
  unsigned char *p;
  size_t n, cap;
  int bOk;
};
// Encodes the definition as the file's prefix, metadata and metadata CRC.
int encodeHeader(const CalyxTable *t, ByteSink *s);
// Decodes the metadata of a file into t. Every field is checked against its limit.
int decodeMetadata(const unsigned char *p, size_t n, uint32_t nMinor, CalyxTable *t);

// ---- write.cpp ----

// Opens the write pass: checks the definition, creates the file and writes the header.
int openWrite();
// Writes the block in pWBuf (its header filled in here) and starts an empty one.
int flushBlock();
// Checks the counts, writes the last block and the trailer, and closes the file.
int finishWrite();
// The checks every value setter makes: an open write pass, the column that comes next, its type.
// On failure the pass ends.
int beginValue(int col, int nType, const char *pszWho);
// Appends one value: its tag, a fixed part (the number, the code, a text's length), the text,
// and the formatted text when there is one. On failure the pass ends.
int appendValue(unsigned char nTag, const void *pHead, size_t cbHead, const void *pBody,
                size_t cbBody, const char *pszFormatted, const char *pszWho);
// The missing value code as stored ('a'..'z' become 'A'..'Z'); 0 for no valid code.
int normaliseMissCode(int code);
// A character value; 1 (the pass going on) when the text was cut to the column's width.
int writeCharValue(int col, const char *text, const char *formatted, const char *pszWho);

// ---- read.cpp ----

// Opens the read pass: the file, its header and its trailer, all checked.
int openRead();
// Loads the next observation into the slots (and its block first when the last one is used up).
int nextObservation();
// After the last observation the blocks must have been used up exactly.
int finishRead();

}  // namespace calyx

#endif  // CALYX_INTERNAL_H
