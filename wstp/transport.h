/* wstp/transport.h -- the byte stream between two link ends over TCP on 127.0.0.1.
 *
 * Connection. The listening end binds 127.0.0.1 only (never another interface) with exclusive use
 * of the port, and takes a free port when its name is 0 or absent. It must have a one-time key
 * (-linkkey, hex digits). The connecting end connects to 127.0.0.1:<port> and sends its key as the
 * first record. The listening end accepts one connection at a time and reads that record within
 * a few seconds; a connection whose first record is not the right key (wrong, empty, missing,
 * malformed or too slow) is closed and the end keeps waiting for the next one. Once a peer has
 * been accepted the listening socket is closed, so nothing else can take the link over.
 *
 * Records. After the connection is made, both directions carry a sequence of records:
 *
 *     kind    1 byte   'K' key, 'X' expression, 'L' large expression, 'C' chunk of it,
 *                      'P' end of packet, 'U' urgent message
 *     length  4 bytes  payload length, unsigned, little-endian
 *     payload length bytes
 *
 *   'K'  the key as ASCII hex digits, 0..512 bytes; only as the first record from the connecting
 *        end (hex digits are compared without regard to case).
 *   'X'  one complete top-level expression: the WXF header "8:" and one expression in WXF tokens:
 *          f <varint n> <head> <arg 1> ... <arg n>   a function
 *          s <varint len> <bytes>                    a symbol
 *          S <varint len> <bytes>                    a string (bytes pass through unchanged)
 *          C | j | i | L <1|2|4|8 bytes>             a signed integer, little-endian
 *          r <8 bytes>                               an IEEE double, little-endian
 *        A varint holds 7 bits per byte, least significant group first, the high bit set on every
 *        byte but the last. The writer uses the smallest integer width that holds the value; the
 *        reader accepts any. The payload must hold exactly one expression. The writer sends a
 *        payload of up to 1 MiB (kChunkPayload) this way; a reader takes up to 4 MiB.
 *   'L'  a larger expression follows in chunks: the payload is its length, 8 bytes unsigned
 *        little-endian, more than half a MiB and at most the reader's record limit (expr.h). The
 *        'C' records after it carry its payload, as 'X' would, in pieces of up to 4 MiB whose
 *        lengths add up to exactly that length; the reader decodes each as it comes, and the
 *        expression is readable once the last one is in. Between them only 'U' records may come.
 *        The writer makes one 'C' per chunk of the encoded expression (at most 1 MiB each) and
 *        sends it from that chunk, so that neither end ever holds a second whole copy.
 *   'B'  a held expression begins (empty payload): one that its writer sends as it builds it
 *        (WSHoldExpression), before its length is known. 'C' records carry its payload as after
 *        'L', and it ends with 'E' or 'A'; between them only 'U' records may come. The reader
 *        decodes each chunk as it comes, but nothing of the expression is readable before 'E'.
 *   'E'  the held expression is whole: the payload is its length, 8 bytes unsigned little-endian,
 *        which must be that of the chunks, and their bytes exactly one expression. It is then
 *        readable, as after the last chunk of 'L'.
 *   'A'  the held expression is abandoned (empty payload): the reader drops what it took of it,
 *        and reads on as if none of it had come. The writer ran out of room or memory, or the
 *        program dropped it (WSDropExpression): a failure part way through an answer sends the
 *        failure alone, whatever of the unfinished answer went before.
 *   'P'  end of packet, empty payload: the writer called WSEndPacket after the 'X' record before
 *        it. A reader gets no further than the end of that expression (WSEGETENDPACKET) until it
 *        calls WSNewPacket or WSNextPacket; expressions written without WSEndPacket between them
 *        read on, one into the next. A 'P' before any 'X' is a protocol error.
 *   'U'  an urgent message: payload of exactly 8 bytes, message code and parameter, each a 32-bit
 *        signed little-endian integer. It reaches the receiver's message handler while the
 *        receiver waits in a link call, independently of the expressions around it.
 *
 * Any other kind, a length past its limit, or a payload that does not decode ends the link with
 * WSEPROTOCOL, and so does a chunked expression that announces more than the record limit (refused
 * before any of it is taken in) or whose decoded form would pass it. A stream that ends inside a
 * record or between the chunks of one expression ends it with WSEDEAD; one that ends between
 * records with WSECLOSED once the buffered expressions have been read. Records are sent whole:
 * the sending side never leaves a record half-written between two link calls, so an urgent
 * message sent at once never lands inside another record (it may land between the chunks of a
 * large expression, which does not keep it waiting). The exceptions: a send that the yield
 * function backs out of while the peer is not reading (WSEABORT), and a chunk of a held
 * expression sent while it is built, which goes as far as the socket takes it at once: the rest
 * of the record is kept and goes first with the next send, urgent or not.
 */
#ifndef TESSEL_WSTP_TRANSPORT_H
#define TESSEL_WSTP_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "expr.h"
#include "wstp.h"

namespace wsi {

constexpr size_t kMaxKey = 512;              /* longest key accepted, in hex digits */
constexpr int kPollMs = 10;                  /* a waiting call checks yield and messages this often */
constexpr int kKeyWaitMs = 5000;             /* how long an accepted connection has to send its key */
constexpr size_t kRecordHeader = 5;          /* kind byte and 32-bit length */
constexpr size_t kUrgentPayload = 8;         /* message code and parameter */
constexpr size_t kLargeHeader = 8;           /* the length of a chunked expression */

/* Opens the listening socket on 127.0.0.1:port (0: a free port). Returns the port or 0 with *err. */
int transportListen(WSLINK link, int port, int *err);
/* Completes the connection: the connecting end connects and sends its key; the listening end
 * waits for a peer with the right key, calling the yield function while it waits. 1 or 0 (the
 * link's error is set). */
int transportActivate(WSLINK link);
/* Queues a short record (kind and payload) for sending. */
void transportQueue(WSLINK link, char kind, const char *payload, size_t n);
/* Queues a complete encoded expression (room for a record header, then its payload) for sending,
 * as one 'X' record or as 'L' and its 'C' records, taking the chunks of done; done is then empty.
 * When part of it has gone out held (link->outSent), the rest goes as 'C' records and 'E'.
 * 0 when memory ran out (WSEMEM; the link is then dead). */
int transportQueueExpression(WSLINK link, Wire &done);
/* The outgoing held expression out, past a chunk: 'B' first (when none of it has gone), then its
 * full chunks (all but the one being filled) as 'C' records, and as much of the send queue as the
 * socket takes without waiting. 0 when memory ran out or the link died. */
int transportStreamHeld(WSLINK link);
/* Sends the link's buffered records, asking the yield function while the peer's window is full.
 * 1 or 0 (WSEDEAD; WSEABORT when the yield function backed out, the unsent rest kept). */
int transportFlush(WSLINK link);
/* Queues 'A' for a held expression of which chunks have gone out, and forgets them. */
void transportAbandonHeld(WSLINK link);
/* Sends one urgent message record at once. */
int transportSendUrgent(WSLINK link, int message, int param);
/* Reads what has arrived without blocking and turns complete records into buffered expressions
 * and pending messages. 1, or 0 when the stream is malformed (the link is then dead). */
int transportPump(WSLINK link);
/* Waits up to kPollMs for data to arrive. */
void transportWait(WSLINK link);
/* Closes the sockets, sending buffered data first. */
void transportClose(WSLINK link);

} // namespace wsi

#endif /* TESSEL_WSTP_TRANSPORT_H */
