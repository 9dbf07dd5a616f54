// calyx/read.cpp -- the read pass: open and check the file, load and parse its blocks.
//
// Each block is loaded and checked before any value of it is handed out; one observation is
// parsed into the slots per read phase 1.
#include "calyxInternal.h"

#include <stdlib.h>

namespace calyx {
namespace {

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

}  // namespace

// The header and the trailer are checked against each other and against the file's size before
// the pass opens; no block is read yet.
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

namespace {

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

}  // namespace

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

}  // namespace calyx
