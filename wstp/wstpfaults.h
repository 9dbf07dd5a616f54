/* wstp/wstpfaults.h -- fault injection for tests of the callers' failure paths.
 *
 * Not part of the documented API, and nothing in the program calls it: a test arms a call kind so
 * that the call after nSkip successful ones fails once, as it fails when the library runs out of
 * memory (WSEMEM), loses a mark (WSEGSEQ) or loses its connection part way through a long send.
 * The failure is set on the link as a real one is.
 * Arming a kind again replaces its count; nSkip < 0 disarms it.
 */
#ifndef TESSEL_WSTPFAULTS_H
#define TESSEL_WSTPFAULTS_H

enum WSFaultCall {
  WSFAULT_CREATEMARK, /* WSCreateMark answers a null mark, error WSEMEM */
  WSFAULT_SEEKTOMARK, /* WSSeekToMark answers a null mark, error WSEGSEQ, position unchanged */
  WSFAULT_PUT,        /* a put (WSPutFunction, WSPutSymbol, WSPutString, WSPutInteger..., WSPutDouble,
                         WSPutReal, WSPutEncoded) answers 0, error WSEMEM, nothing put; on any link */
  WSFAULT_PUTBIG,     /* the same with error WSEPBIG, as when the put would take the expression past
                         the largest record a link carries */
  WSFAULT_SENDCLOSE,  /* the connection closes at the start of a record sent on a TCP link, as when
                         the network or the peer goes away: that send fails with WSEDEAD and the
                         peer sees its stream end at a record boundary; counted in records */
  WSFAULT_SENDSHORT,  /* the same after the first half of the record has gone out: a short write
                         by a link that then dies, so the peer's stream ends inside a record */
  WSFAULT_COUNT
};

#ifdef __cplusplus
extern "C" {
#endif
void WSFailCallAfter(enum WSFaultCall call, int nSkip);
void WSDisarmFaults(void);
/* The most memory one record may take (wstp/expr.h), on every link of this process; a test lowers
 * it to reach the refusals with small records. 0 restores the machine's figure. */
unsigned long long WSRecordLimit(void);
void WSSetRecordLimit(unsigned long long bytes);
#ifdef __cplusplus
}
#endif

#endif
