/* calyx/calyx.h -- the companion data library: reads and writes the data exchange file.
 *
 * The data exchange file carries one data set between the link program, the SAS side and the
 * dialog program: its table attributes, its column definitions and its observations. Only this
 * library touches its bytes; calyx/FORMAT.md describes them.
 *
 * Conventions of every entry point:
 * - C linkage, __cdecl, exported under the names below (listed once more, as names only, in
 *   CALYX_ALL_ENTRY_POINTS at the end); int is 32-bit, i64 is long long; texts are
 *   zero-terminated byte strings. Columns count from 1.
 * - Results of type int follow "0 = ok": 0 is success, any other value an error. Getters of texts
 *   return "" on error, or NULL where marked; numeric getters return the value given with them.
 * - Each text getter keeps its own storage: the pointer stays valid until the next call of the same
 *   getter, whatever else is called in between.
 * - One thread per process. The library keeps at most one file handle, only during a pass.
 *
 * A pass:
 * - Writing: setnvarsinblob (which begins a new definition and clears everything set before it),
 *   setvnameinblob for every column, the table setters, then setreadwritemode(4) and
 *   setwriteblobphase(0); per observation one value setter per column, in column order, then
 *   setwriteblobphase(1); at the end setwriteblobphase(2), which makes the file complete. The
 *   definition is used by one pass and cleared when that pass ends.
 * - Reading: setreadwritemode(1), setreadblobphase(0), the table and column getters, per
 *   observation setreadblobphase(1) and then the value getters, at the end setreadblobphase(2).
 * - Phase 0 always starts afresh: a read pass still open is closed first; a write pass still open
 *   is abandoned (its file removed) and starts again from the same definition.
 * - Errors end the pass: a corrupt or truncated file, a failed file operation, and every call made
 *   while a pass is open that does not fit it: a value setter out of column order, of the wrong
 *   type or outside a write pass, a getter for a column that does not exist or of the wrong type,
 *   a getter before the first observation, a definition setter during a write pass, a change of
 *   mode or path. The file handle is closed at once; a file being written is removed, so that no
 *   half-written file can be read. Every later phase call of that pass reports the error (nonzero)
 *   until the next phase 0; getters return their error values. getlasterrorfromblob tells what
 *   happened. The one exception is a character value cut to its column's width: reported, and the
 *   pass goes on.
 * - Definition setters with a bad argument, and getters given NULL outputs, only return nonzero.
 * - Getters and phase calls outside a pass (before phase 0, after phase 2) return their error
 *   values and change nothing.
 */
#ifndef CALYX_H
#define CALYX_H

#include <stddef.h>

#ifdef CALYX_BUILDING
#define CALYX_API __declspec(dllexport)
#else
#define CALYX_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Limits of the format; a value beyond them is refused by the setter and by the reader. */
#define CALYX_MAX_PATH 1024          /* bytes of the exchange file's path */
#define CALYX_MAX_NVARS 32767        /* columns */
#define CALYX_MAX_NAME 32            /* bytes of a column name, at least 1 */
#define CALYX_MAX_LABEL 256          /* bytes of a column or data set label */
#define CALYX_MAX_FMT 49             /* bytes of a format or informat text */
#define CALYX_MAX_LIBDOTMEMBER 2048  /* bytes of the "lib.member" text, options clause included */
#define CALYX_MAX_CHAR_WIDTH 32767   /* width of a character column; numeric columns are 1 to 8 */
#define CALYX_MAX_FMTTEXT 32767      /* bytes of a formatted text */
#define CALYX_MAX_ERROR 512          /* bytes of the last error's text */

/* ---- Both directions ---- */

/* The exchange file's path, kept until the next call. Nonzero: NULL, empty or too long (the path is
   then cleared, so that no pass opens a wrong file); or a pass was open: it is abandoned as after
   an error and the path stays as it was. */
CALYX_API int __cdecl setpathtoblob(const char *path);
typedef int (__cdecl *PFN_setpathtoblob)(const char *);
/* 1 read, 4 write. Nonzero: another value (the mode is unchanged), or a different mode while a
   pass is open: that pass is abandoned as after an error and the new mode is set all the same, so
   that a pass left without phase 2 does not keep the next one in the other direction from opening.
   The definition of a write is kept: it is made before the mode is set. */
CALYX_API int __cdecl setreadwritemode(int mode);
typedef int (__cdecl *PFN_setreadwritemode)(int);
/* The last error's text, "" when the last phase 0 had none since. */
CALYX_API const char *__cdecl getlasterrorfromblob(void);
typedef const char *(__cdecl *PFN_getlasterrorfromblob)(void);

/* ---- Reading ---- */

/* 0 open (validates the header and the trailer), 1 load the next observation (validates its block),
   2 close. 0 = ok. */
CALYX_API int __cdecl setreadblobphase(int phase);
typedef int (__cdecl *PFN_setreadblobphase)(int);
/* The "lib.member" text; "" on error. */
CALYX_API const char *__cdecl getlibdotmemberfromblob(void);
typedef const char *(__cdecl *PFN_getlibdotmemberfromblob)(void);
/* The data set label, NULL when it has none (and on error); "" is a label. */
CALYX_API const char *__cdecl getdslabelfromblob(void);
typedef const char *(__cdecl *PFN_getdslabelfromblob)(void);
/* The number of observations in the file and of columns. 0 = ok. */
CALYX_API int __cdecl getnobsnvarsfromblob(long long *nobs, int *nvars);
typedef int (__cdecl *PFN_getnobsnvarsfromblob)(long long *, int *);
/* The protection flags as written (1 = yes; other values are passed on as they were given).
   0 = ok; both outputs 0 on error. */
CALYX_API int __cdecl gethasreadpwdfromblob(int *isProtected, int *isEncrypted);
typedef int (__cdecl *PFN_gethasreadpwdfromblob)(int *, int *);
/* The formatted flags: numeric columns carry formatted texts, character columns carry them.
   0 = ok. */
CALYX_API int __cdecl getformattedtypesinblob(int *formatted, int *formattedChar);
typedef int (__cdecl *PFN_getformattedtypesinblob)(int *, int *);
/* 0 numeric, 1 character; -1 on error. */
CALYX_API int __cdecl getvartypefromblob(int col);
typedef int (__cdecl *PFN_getvartypefromblob)(int);
/* The column's name; "" on error. */
CALYX_API const char *__cdecl getvarnamefromblob(int col);
typedef const char *(__cdecl *PFN_getvarnamefromblob)(int);
/* The column's label, NULL when it has none (and on error). */
CALYX_API const char *__cdecl getvarlabelfromblob(int col);
typedef const char *(__cdecl *PFN_getvarlabelfromblob)(int);
/* which 0: the format, 1: the informat; "" when there is none, and on error. The format and the
   informat have storage of their own: each stays valid until the next call for the same which. */
CALYX_API const char *__cdecl getvarfmtfromblob(int col, int which);
typedef const char *(__cdecl *PFN_getvarfmtfromblob)(int, int);
/* col: the width (character 1 to 32767, numeric 1 to 8); -col: the format width, 0 when none was
   set. -1 on error. */
CALYX_API int __cdecl getvvallenfromblob(int col);
typedef int (__cdecl *PFN_getvvallenfromblob)(int);
/* The current observation's character value; "" on error. */
CALYX_API const char *__cdecl getsvalfromblob(int col);
typedef const char *(__cdecl *PFN_getsvalfromblob)(int);
/* The current observation's numeric value; 0.0 for a missing value and on error. */
CALYX_API double __cdecl getnvalfromblob(int col);
typedef double (__cdecl *PFN_getnvalfromblob)(int);
/* 0 when the numeric value is a number; for a missing value its code: '.' for the ordinary missing
   value, 'A' to 'Z' for .A to .Z, '_' for ._. 0 on error (the error ends the pass). */
CALYX_API int __cdecl getnvalismissfromblob(int col);
typedef int (__cdecl *PFN_getnvalismissfromblob)(int);
/* The formatted text stored with the current value (numeric or character column); "" when none
   was stored, and on error. */
CALYX_API const char *__cdecl getfmtnvalfromblob(int col);
typedef const char *(__cdecl *PFN_getfmtnvalfromblob)(int);
/* The encoded size in bytes of the current observation; -1 when none is loaded. */
CALYX_API int __cdecl getnbytesperobsinblob(void);
typedef int (__cdecl *PFN_getnbytesperobsinblob)(void);

/* ---- Writing: the definition (before phase 0; refused while a write pass is open) ---- */

/* Begins a new definition of nvars columns (1 to 32767), clearing all that was set before. 0 = ok. */
CALYX_API int __cdecl setnvarsinblob(int nvars);
typedef int (__cdecl *PFN_setnvarsinblob)(int);
/* Defines column col: isCharacter 1 (any nonzero) or 0; width 1 to 32767 for character, 1 to 8 for
   numeric; name 1 to 32 bytes; label (up to 256 bytes), format and informat (up to 49 bytes) may be
   NULL when absent. 0 = ok; on error the column stays as it was. */
CALYX_API int __cdecl setvnameinblob(int col, int isCharacter, int width, const char *name,
                                     const char *label, const char *format, const char *informat);
typedef int (__cdecl *PFN_setvnameinblob)(int, int, int, const char *, const char *, const char *,
                                          const char *);
/* The "lib.member" text (NULL is taken as ""). 0 = ok. */
CALYX_API int __cdecl setlibdotmemberinblob(const char *libDotMember);
typedef int (__cdecl *PFN_setlibdotmemberinblob)(const char *);
/* The number of observations the pass will write; phase 2 refuses to complete a file with another
   count. Without this call any count is accepted. Negative: nonzero. */
CALYX_API int __cdecl setnobsinblob(long long nobs);
typedef int (__cdecl *PFN_setnobsinblob)(long long);
/* The data set label; NULL: none. 0 = ok. */
CALYX_API int __cdecl setdslabelinblob(const char *label);
typedef int (__cdecl *PFN_setdslabelinblob)(const char *);
/* The flags getformattedtypesinblob returns. 0 = ok. */
CALYX_API int __cdecl setformattedtypesinblob(int formatted, int formattedChar);
typedef int (__cdecl *PFN_setformattedtypesinblob)(int, int);
/* The flags gethasreadpwdfromblob returns. 0 = ok. */
CALYX_API int __cdecl sethasreadpwdinblob(int isProtected, int isEncrypted);
typedef int (__cdecl *PFN_sethasreadpwdinblob)(int, int);
/* The format width of column col (0 = none, up to 32767); what getvvallenfromblob(-col) returns.
   The column must have been defined. 0 = ok. */
CALYX_API int __cdecl setvfmtleninblob(int col, int formatWidth);
typedef int (__cdecl *PFN_setvfmtleninblob)(int, int);

/* ---- Writing: the pass ---- */

/* 0 create the file and write the header (when that fails, a file already at the path is removed
   too, so that it cannot pass for this pass's result), 1 end of observation (every column must
   have its value), 2 complete and close the file. 0 = ok. */
CALYX_API int __cdecl setwriteblobphase(int phase);
typedef int (__cdecl *PFN_setwriteblobphase)(int);
/* The ordinary missing value for numeric column col. 0 = ok. */
CALYX_API int __cdecl setvvaln2missinblob(int col);
typedef int (__cdecl *PFN_setvvaln2missinblob)(int);
/* A missing value with its code ('.', 'A' to 'Z' or 'a' to 'z' for .A to .Z, '_') and an optional
   formatted text (NULL or "": none). 0 = ok. */
CALYX_API int __cdecl setvvalnmissinblob(int col, int code, const char *formatted);
typedef int (__cdecl *PFN_setvvalnmissinblob)(int, int, const char *);
/* A number for numeric column col, with an optional formatted text (NULL or "": none). 0 = ok. */
CALYX_API int __cdecl setvvalninblob(int col, double value, const char *formatted);
typedef int (__cdecl *PFN_setvvalninblob)(int, double, const char *);
/* A text for character column col (NULL is taken as ""). A text longer than the column's width is
   stored cut to the width, as SAS stores it, and the result is nonzero. */
CALYX_API int __cdecl setvvalsinblob(int col, const char *text);
typedef int (__cdecl *PFN_setvvalsinblob)(int, const char *);
/* The same with an optional formatted text (NULL or "": none). */
CALYX_API int __cdecl setvvalsfmtinblob(int col, const char *text, const char *formatted);
typedef int (__cdecl *PFN_setvvalsfmtinblob)(int, const char *, const char *);

/* ---- Test hooks: for the library's own tests only; the link program, the SAS side and the
   dialog program never call them ----
   Every CRC-32C of the file is computed with the SSE 4.2 instruction where the CPU has it, else
   with tables in software; the two must agree, and on a machine with the instruction the software
   path runs only when a test asks for it. It is an exported hook rather than an environment
   variable read at load: a test switches paths inside one process, on the same bytes and between
   writing a file and reading it back, and no setting in a user's environment can put the product
   on the slower path. */

/* force nonzero: every CRC from now on takes the software path; 0: the path the CPU allows, as at
   load. Returns the path now taken: 1 software, 2 SSE 4.2. */
CALYX_API int __cdecl calyxtest_forcesoftwarecrc(int force);
typedef int (__cdecl *PFN_calyxtest_forcesoftwarecrc)(int);
/* The CRC-32C of size bytes at data (NULL only with size 0), by the path now taken, continuing
   crc (0 to start). */
CALYX_API unsigned __cdecl calyxtest_crc32c(unsigned crc, const void *data, size_t size);
typedef unsigned (__cdecl *PFN_calyxtest_crc32c)(unsigned, const void *, size_t);

/* ---- The entry points as lists, for loaders ----
   Each PFN_<name> above is written out once, beside its prototype and under its comment, so that
   the header stays plain C and reads as the interface; the library's own build checks every one
   against decltype(&<name>), so a type cannot drift from its prototype. The lists below carry the
   names only: X(name) once per entry point. Fields, resolve tables and tests are made from them,
   never written out again.
   CALYX_ENTRY_POINTS: what the link program resolves at start-up, in its resolve order (the first
   name missing is the one its alert reports).
   CALYX_EXTRA_ENTRY_POINTS: what the library exports besides, for the SAS side and the dialog
   program; the link program does not resolve them.
   CALYX_TEST_ENTRY_POINTS: the test hooks above.
   CALYX_ALL_ENTRY_POINTS: all three, which is every name the library exports. */
#define CALYX_ENTRY_POINTS(X)                                                                     \
  X(setpathtoblob) X(setreadwritemode) X(getlibdotmemberfromblob) X(getdslabelfromblob)          \
  X(setreadblobphase) X(getnobsnvarsfromblob) X(gethasreadpwdfromblob) X(getvartypefromblob)     \
  X(getvarnamefromblob) X(getvarlabelfromblob) X(getvarfmtfromblob) X(getvvallenfromblob)        \
  X(getsvalfromblob) X(getnvalfromblob) X(getnvalismissfromblob) X(getfmtnvalfromblob)           \
  X(getformattedtypesinblob) X(getnbytesperobsinblob) X(setlibdotmemberinblob) X(setnvarsinblob) \
  X(setnobsinblob) X(setdslabelinblob) X(setvnameinblob) X(setwriteblobphase)                    \
  X(setvvaln2missinblob) X(setvvalninblob) X(setvvalsinblob)
#define CALYX_EXTRA_ENTRY_POINTS(X)                                                               \
  X(getlasterrorfromblob) X(setvvalnmissinblob) X(setvvalsfmtinblob) X(setformattedtypesinblob)  \
  X(sethasreadpwdinblob) X(setvfmtleninblob)
#define CALYX_TEST_ENTRY_POINTS(X) X(calyxtest_forcesoftwarecrc) X(calyxtest_crc32c)
#define CALYX_ALL_ENTRY_POINTS(X) \
  CALYX_ENTRY_POINTS(X) CALYX_EXTRA_ENTRY_POINTS(X) CALYX_TEST_ENTRY_POINTS(X)

#ifdef __cplusplus
}
#endif

#endif /* CALYX_H */
