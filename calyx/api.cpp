// calyx/api.cpp -- the entry points calyx.dll exports, and the record they work on.
//
// Each entry point checks that the call fits the pass, then hands over to the write or read pass
// or answers from the record.
#include "calyxInternal.h"

#include <limits.h>
#include <stdlib.h>

#include <type_traits>

namespace calyx {
// The record is defined here, beside the entry points that reach it once per value: in this file
// the compiler addresses it directly, where elsewhere it goes through a pointer to the definition.
CalyxContext cx;
}  // namespace calyx

using namespace calyx;

namespace {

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

// ---- Test hooks ----

CALYX_API int __cdecl calyxtest_forcesoftwarecrc(int force) { return crcForceSoftware(force); }

CALYX_API unsigned __cdecl calyxtest_crc32c(unsigned crc, const void *data, size_t size) {
  return crc32Update(crc, (const unsigned char *)data, size);
}

// A pass still open when the library is unloaded is abandoned: its handle is closed and a file
// being written is removed.
BOOL WINAPI DllMain(HINSTANCE hInst, DWORD dwReason, LPVOID pReserved) {
  if (dwReason == DLL_PROCESS_DETACH && cx.ePass == ePassOpen) endPass(0);
  return TRUE;
}

}  // extern "C"

