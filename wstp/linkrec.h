/* wstp/linkrec.h -- the library's private records: environment, link, mark.
 *
 * The read position of a link is (cur, idx): the sequence number of the current top-level
 * expression and a byte offset in its readable form (expr.h). idx at or past the form's end (or
 * kEndOff, for an expression passed whole without being decoded) means "at its end". When the writer ended a packet there (WSEndPacket), a get fails with WSEGETENDPACKET until
 * the reader leaves it with WSNewPacket (which sets left) or WSNextPacket: a reader that reads one
 * element too many of a call gets an error instead of blocking on, or misreading, the next packet.
 * Otherwise the end is the boundary before the next expression of the same packet: a get there
 * moves into it (waiting for it). cur is -1 before the first expression.
 * Received expressions are kept in a queue from the oldest one that the position or a live mark
 * still needs; in the current one, the text chunks before both the position and every mark are
 * freed as the reader leaves them (a chunk that a string handed out still points into goes at the
 * string's release).
 */
#ifndef TESSEL_WSTP_LINKREC_H
#define TESSEL_WSTP_LINKREC_H

#include <winsock2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "expr.h"
#include "wstp.h"
#include "wstpfaults.h"

namespace wsi {

/* One record waiting to be sent: a short record whole in head, or a chunk record's header in head
 * and its payload in the encoded expression's own chunk (moved there, not copied). sent counts the
 * bytes gone out, head first. */
struct TxRecord {
  std::string head;
  std::unique_ptr<char[]> chunk;
  size_t chunkCap = 0; /* its capacity: one of kWireChunkMax goes to the kept buffers once sent */
  const char *body = nullptr;
  size_t bodyLen = 0;
  size_t sent = 0;
  size_t size() const { return head.size() + bodyLen; }
};

} // namespace wsi

struct WSEnvironmentRec {
  int links = 0; /* links opened and not closed, for information only */
};

struct WSMarkRec {
  int64_t seq;     /* the expression the mark lies in (-1: before the first) */
  size_t idx;      /* token index in it */
  bool selected;   /* WSGetNext had selected the atom at idx */
  bool pending;    /* WSGetNext had passed a function token, whose count is still to be read */
  size_t pendingAt; /* that token's offset */
  int pendingArgc; /* its count */
  bool left;       /* the reader had left the expression at seq with WSNewPacket */
};

struct WSLinkRec {
  WSENV env = nullptr;
  bool loopback = false;
  bool listening = false;  /* the listening end of a TCP link (else the connecting end) */
  std::string name;        /* as given on the command line, or the chosen port */
  std::string key;         /* one-time key, lower-case hex; empty: none given */
  int port = 0;            /* TCP port: listened on, or to connect to */
  std::string connectError; /* a connecting end whose name names no local port: why */

  /* Error state: nonzero err makes every stream call answer 0 until WSClearError; dead links
   * (closed, reset, malformed stream) cannot be cleared. */
  int err = WSEOK;
  bool dead = false;

  /* Incoming expressions and the read position (see above). */
  std::deque<wsi::Expr> in;   /* buffered expressions, in.front() has sequence number inBase */
  int64_t inBase = 0;
  int64_t cur = -1;
  size_t idx = 0;
  bool selected = false;      /* WSGetNext selected the atom at idx; a second WSGetNext skips it */
  bool pending = false;       /* WSGetNext passed the function token at pendingAt, just before idx */
  size_t pendingAt = 0;
  int pendingArgc = 0;        /* its argument count, for WSGetArgCount */
  bool left = false;          /* WSNewPacket left expression cur: a get may start the next one */
  bool endDue = false;        /* an expression went out since the last WSEndPacket */
  std::vector<WSMarkRec *> marks; /* live marks */
  int64_t spanSeq = -1;       /* the expression of the span WSGetSpan last answered (-1: none) */
  size_t spanAt = 0;          /* its start and length: WSSkipSpan moves within it */
  size_t spanLen = 0;
  int64_t spanCur = -1;       /* the read position when it was answered: a call that moved it since */
  size_t spanIdx = 0;         /* leaves no span to skip in */
  wsi::StringRegistry strings; /* the text chunks strings were handed out from (expr.h) */

  /* The outgoing expression being built, encoded as it is put: room for the record header, "8:",
   * then its tokens in WXF; empty when none is started. outToks counts its tokens, outOpen holds
   * the parts still to come of each open function. A complete expression goes to tx as it is
   * (TCP) or to in, still encoded (loopback). */
  wsi::Wire out;
  uint64_t outToks = 0;
  std::vector<uint64_t> outOpen;
  bool outHeld = false;         /* the outgoing expression may go out as it is built (WSHoldExpression) */
  bool outWhole = false;        /* ...and is whole: it waits in out for WSReleaseExpression */
  uint64_t outSent = 0;         /* its wire bytes (record header room first) gone to tx as chunk
                                   records after a 'B'; 0 while none have */
  std::deque<wsi::TxRecord> tx; /* records waiting to be sent, the front one possibly begun */
  size_t txBytes = 0;           /* their bytes not yet sent */

  /* Socket transport. */
  SOCKET sock = INVALID_SOCKET;   /* the connection */
  SOCKET lsock = INVALID_SOCKET;  /* the listening socket until a peer is accepted */
  bool connected = false;
  bool peerClosed = false;        /* the peer's side of the stream has ended (or was reset) */
  bool reset = false;             /* ...with an error rather than an orderly close */
  std::string rx;                 /* received bytes not yet turned into records */
  size_t rxOff = 0;               /* start of the unparsed part of rx */
  std::unique_ptr<wsi::WxfDecoder> rxLarge; /* the chunked record being received, decoded as its
                                               chunks come; null between records */
  uint64_t rxLargeLeft = 0;       /* its payload bytes still to come (begun with 'B': still allowed) */
  bool rxOpenEnded = false;       /* it was begun with 'B': its length comes with its 'E' */
  uint64_t rxLargeGot = 0;        /* its payload bytes taken in */

  /* Urgent messages received and not yet delivered; yield and message callbacks. */
  std::deque<std::pair<int, int>> messages;
  WSMessageHandlerObject handler = nullptr;
  WSYieldFunctionObject yield = nullptr;
  bool inHandler = false; /* a handler is running: messages are not delivered again meanwhile */
};

namespace wsi {

constexpr size_t kMaxQueuedMessages = 256; /* beyond this the oldest undelivered message is dropped */

/* Sets the link's error (the first one stays) and returns 0. Fatal errors also mark it dead. */
int linkFail(WSLINK link, int err);
/* Frees a link's marks and strings and the link. */
void linkFree(WSLINK link);
/* True when this call of the kind is the one an armed fault fails (wstpfaults.h). */
bool faultNow(WSFaultCall call);

} // namespace wsi

#endif /* TESSEL_WSTP_LINKREC_H */
