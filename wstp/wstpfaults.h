/* wstp/wstpfaults.h -- fault injection for tests of the callers' failure paths.
 *
 * Not part of the documented API, and nothing in the program calls it: a test arms a call kind so
 * that the call after nSkip successful ones fails once, as it fails when the library runs out of
 * memory (WSEMEM) or loses a mark (WSEGSEQ). The failure is set on the link as a real one is.
 * Arming a kind again replaces its count; nSkip < 0 disarms it.
 */
#ifndef TESSEL_WSTPFAULTS_H
#define TESSEL_WSTPFAULTS_H

enum WSFaultCall {
  WSFAULT_CREATEMARK, /* WSCreateMark answers a null mark, error WSEMEM */
  WSFAULT_SEEKTOMARK, /* WSSeekToMark answers a null mark, error WSEGSEQ, position unchanged */
  WSFAULT_PUT,        /* a put (WSPutFunction, WSPutSymbol, WSPutString, WSPutInteger..., WSPutDouble,
                         WSPutReal) answers 0, error WSEMEM, nothing put; on any link */
  WSFAULT_PUTBIG,     /* the same with error WSEPBIG, as when the put would take the expression past
                         the largest record a link carries */
  WSFAULT_COUNT
};

#ifdef __cplusplus
extern "C" {
#endif
void WSFailCallAfter(enum WSFaultCall call, int nSkip);
void WSDisarmFaults(void);
#ifdef __cplusplus
}
#endif

#endif
