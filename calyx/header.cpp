// calyx/header.cpp -- the file's header: the definition encoded, and decoded with every check.
#include "calyxInternal.h"

#include <stdlib.h>

namespace calyx {
namespace {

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
}  // namespace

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

}  // namespace calyx
