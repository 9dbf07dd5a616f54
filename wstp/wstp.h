/* wstp/wstp.h -- the link library's C API: the documented WSTP names, types and constants.
 *
 * The program and the kernel stand-in are written against these declarations only, so that the
 * program builds unchanged against the vendor SDK. The transport underneath (TCP on 127.0.0.1 with
 * a one-time key, WXF-encoded top-level expressions, urgent message records) is described in
 * wstp/transport.h.
 *
 * Points the public reference leaves open, decided here for the program's needs:
 *  - WSGetString fails (WSEGSEQ) on a symbol and WSGetSymbol fails on a string.
 *  - A failed get consumes nothing; the link then answers 0 to everything until WSClearError.
 *  - Strings are byte strings and pass through unchanged. WSGetString and WSPutString see one up
 *    to its first zero byte; WSGetByteString and WSPutByteString see it whole. A character beyond
 *    ASCII is written in the documented string encoding, the escape \:xxxx (four hex digits of its
 *    code point); the library leaves it as it is and the reader of the string resolves it.
 *  - WSGetInteger, WSGetLongInteger and WSGetInteger64 round a real to the nearest integer (halves
 *    away from zero); a value outside the type (or a NaN or infinity) fails with WSEOVFL and is
 *    not consumed. WSGetDouble/WSGetReal accept an integer.
 *  - WSGetNext on an atom selects it: the matching get reads it, a further WSGetNext passes it. On
 *    a function it passes the function token; WSGetArgCount then gives the count, and the head is
 *    the next item. WSTestHead, WSCheckFunction and WSGetFunction read the function token and its
 *    symbol head together, and on failure (WSEGSEQ) leave the position where it was.
 *  - A packet ends where its writer called WSEndPacket. A get past the end of a packet fails with
 *    WSEGETENDPACKET and consumes nothing, until the reader leaves the packet with WSNewPacket or
 *    WSNextPacket; a get then starts the next top-level expression (waiting for it). Expressions
 *    written without WSEndPacket between them read on, one into the next. WSNewPacket skips the
 *    rest of the current top-level expression and leaves it; at its end it skips nothing, so it
 *    never skips a following one. To discard whole expressions use WSTransferExpression(0, link).
 *  - WSNextPacket at an expression that is no packet fails with WSEUNKNOWNPACKET after entering it
 *    (a function's head is consumed): WSClearError and WSNewPacket then discard it. With unread
 *    data in the current expression it fails with WSENEXTPACKET.
 *  - A get on a loopback link with nothing left to read fails at once with WSEGETENDEXPR.
 *  - Every expression is encoded as it is put. A loopback link keeps what is written to it
 *    encoded (about its size on the wire) until a get needs its parts; WSTransferExpression of a
 *    whole such expression hands its bytes over without decoding them, moving rather than copying
 *    them when the destination starts a new top-level expression and no mark of the source can
 *    return to it. An answer can so be built on a loopback link and sent only once it is whole.
 *  - WSWaitForLinkActivity answers WSWAITERROR on a link in error.
 *  - A listening link must be given -linkkey; a connecting link whose name names no local port
 *    opens, and WSConnect then fails with WSECONNECT.
 *  - WSScanString copies the arguments into *buf, which must hold strlen(*commandline) + 1 bytes;
 *    it fills argv up to *argv_end, sets *argv_end one past the last argument filled (and stores
 *    a null pointer there when there is room), and advances *commandline and *buf.
 *  - A string from WSGetString, WSGetByteString, WSGetSymbol or WSGetFunction points into the
 *    received expression (no copy) and stays valid until it is released or the link is closed,
 *    however far the reader goes meanwhile. Release each string once: a pointer that is none of
 *    the link's is ignored, but a second release of one may free the text of another still held.
 *  - One thread uses a link at a time; the yield function and the message handler run on it.
 */
#ifndef TESSEL_WSTP_H
#define TESSEL_WSTP_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Types ---------------------------------------------------------------------------------- */

typedef struct WSEnvironmentRec *WSENV;  /* one library instance */
typedef struct WSLinkRec *WSLINK;        /* one link: TCP or loopback */
typedef struct WSMarkRec *WSMARK;        /* a recorded read position */
typedef void *WSEnvironmentParameter;    /* WSInitialize(0) is the usual call */
typedef int wsapi_packet;                /* packet code */
typedef int wsapi_token;                 /* token code */
typedef int wsapi_result;                /* nonzero success, 0 failure */
typedef long long wsint64;
typedef void *WSYieldParameters;         /* unused by this library; passed as 0 */
typedef long long mldlg_result;          /* WSAlert's answer */

#if defined(_WIN32)
#define WSAPI __stdcall
#else
#define WSAPI
#endif

/* Urgent message handler: called on the thread that is inside a link call. */
typedef void(WSAPI *WSMessageHandlerObject)(WSLINK link, int message, int param);
/* Yield function: called while a link call waits for data; nonzero backs out of the call
 * (it then fails with WSEABORT). */
typedef int(WSAPI *WSYieldFunctionObject)(WSLINK link, WSYieldParameters params);

/* ---- Constants ------------------------------------------------------------------------------ */

/* Packets */
#define ILLEGALPKT 0
#define INPUTPKT 1
#define TEXTPKT 2
#define RETURNPKT 3
#define RETURNTEXTPKT 4
#define MESSAGEPKT 5
#define MENUPKT 6
#define CALLPKT 7
#define INPUTNAMEPKT 8
#define OUTPUTNAMEPKT 9
#define SYNTAXPKT 10
#define DISPLAYPKT 11
#define DISPLAYENDPKT 12
#define EVALUATEPKT 13
#define ENTERTEXTPKT 14
#define ENTEREXPRPKT 15
#define RETURNEXPRPKT 16
#define SUSPENDPKT 17
#define RESUMEPKT 18
#define BEGINDLGPKT 19
#define ENDDLGPKT 20
#define INPUTSTRPKT 21

/* Tokens */
#define WSTKERROR 0
#define WSTKSTR 34   /* '"' */
#define WSTKSYM 35   /* '#' */
#define WSTKREAL 42  /* '*' */
#define WSTKINT 43   /* '+' */
#define WSTKFUNC 70  /* 'F' */
#define WSTKOLDINT 73
#define WSTKOLDREAL 82
#define WSTKOLDSTR 83
#define WSTKOLDSYM 89

/* Errors */
#define WSEUNKNOWN -1
#define WSEOK 0
#define WSEDEAD 1
#define WSEGBAD 2
#define WSEGSEQ 3
#define WSEPBTK 4
#define WSEPSEQ 5
#define WSEPBIG 6
#define WSEOVFL 7
#define WSEMEM 8
#define WSEACCEPT 9
#define WSECONNECT 10
#define WSECLOSED 11
#define WSEDEPTH 12
#define WSENODUPFCN 13
#define WSEGETENDEXPR 20
#define WSEPUTENDPACKET 21
#define WSENEXTPACKET 22
#define WSEUNKNOWNPACKET 23
#define WSEGETENDPACKET 24
#define WSEABORT 25
#define WSEINIT 32
#define WSEARGV 33
#define WSEPROTOCOL 34
#define WSEMODE 35
#define WSEUSER 1000

/* Urgent messages */
#define WSTerminateMessage 1
#define WSInterruptMessage 2
#define WSAbortMessage 3
#define WSEndPacketMessage 4
#define WSSynchronizeMessage 5
#define WSImDyingMessage 6

/* WSWaitForLinkActivity results */
#define WSWAITSUCCESS 1
#define WSWAITERROR 2
#define WSWAITTIMEOUT 3

/* ---- Environment ---------------------------------------------------------------------------- */

WSENV WSInitialize(WSEnvironmentParameter p);
void WSDeinitialize(WSENV env);
const char *WSErrorString(WSENV env, long err);
mldlg_result WSAlert(WSENV env, const char *message);
long WSScanString(char **argv, char ***argv_end, char **commandline, char **buf);

/* ---- Opening and closing -------------------------------------------------------------------- */

/* Link options (case-insensitive; unknown ones are ignored): -linkname <port>, -linkmode
 * connect|listen|launch, -linkconnect, -linkcreate, -linklaunch, -linkprotocol TCPIP,
 * -linkkey <hex>. A listening link with name 0 (or no name) takes a free port; WSName then
 * gives the port chosen. */
WSLINK WSOpenArgcArgv(WSENV env, int argc, char **argv, int *errp);
WSLINK WSLoopbackOpen(WSENV env, int *errp);
void WSClose(WSLINK link); /* sends buffered data first */
int WSConnect(WSLINK link);
int WSActivate(WSLINK link); /* a listening link: waits for the peer and checks its key */
const char *WSName(WSLINK link);

/* ---- Errors --------------------------------------------------------------------------------- */

int WSError(WSLINK link);
int WSClearError(WSLINK link); /* fails for a dead or closed link */
const char *WSErrorMessage(WSLINK link);

/* ---- Packets and flow ----------------------------------------------------------------------- */

int WSFlush(WSLINK link);
int WSReady(WSLINK link);                 /* nonzero when data can be read without waiting */
int WSWaitForLinkActivity(WSLINK link);   /* WSWAITSUCCESS or WSWAITERROR */
int WSNextPacket(WSLINK link);            /* packet code; ILLEGALPKT on failure */
int WSNewPacket(WSLINK link);
int WSEndPacket(WSLINK link);

/* ---- Reading -------------------------------------------------------------------------------- */

int WSGetNext(WSLINK link);  /* token type of the next item, advancing past a function's mark */
int WSGetType(WSLINK link);  /* token type of the next item, without advancing */
int WSGetArgCount(WSLINK link, int *n);
int WSGetInteger(WSLINK link, int *i);
int WSGetLongInteger(WSLINK link, long *i);
int WSGetInteger64(WSLINK link, wsint64 *i);
int WSGetDouble(WSLINK link, double *d);
int WSGetReal(WSLINK link, double *d);
int WSGetString(WSLINK link, const char **s);
void WSReleaseString(WSLINK link, const char *s);
/* A string as its bytes and their number, a zero byte among them included (the bytes are followed
 * by one more zero byte); spec, the code for characters above 255, has no use with byte strings. */
int WSGetByteString(WSLINK link, const unsigned char **s, int *n, long spec);
void WSReleaseByteString(WSLINK link, const unsigned char *s, int n);
int WSGetSymbol(WSLINK link, const char **s);
void WSReleaseSymbol(WSLINK link, const char *s);
int WSGetFunction(WSLINK link, const char **head, int *n); /* release head with WSReleaseSymbol */
int WSTestHead(WSLINK link, const char *head, int *n);
int WSCheckFunction(WSLINK link, const char *name, long *n);

/* ---- Writing -------------------------------------------------------------------------------- */

int WSPutFunction(WSLINK link, const char *head, int argc);
int WSPutSymbol(WSLINK link, const char *s);
int WSPutString(WSLINK link, const char *s);
int WSPutByteString(WSLINK link, const unsigned char *s, int n); /* n bytes, zero bytes included */
int WSPutInteger(WSLINK link, int i);
int WSPutLongInteger(WSLINK link, long i);
int WSPutInteger64(WSLINK link, wsint64 i);
int WSPutDouble(WSLINK link, double d);
int WSPutReal(WSLINK link, double d);

/* ---- Extension: an opening encoded once and put many times ---------------------------------- */

/* Not in the documented API; a program that uses it tests WS_EXT_ENCODED_PUTS and keeps the plain
 * calls for a library without it. An answer that opens many of its parts alike (the
 * Rule[key, ...] around every value of a table) has the opening encoded once and puts those
 * bytes for each part: one copy in place of the calls it stands for, and the same bytes on the
 * link as those calls give.
 *
 * WSEncodeFunctionStart encodes WSPutFunction(link, head, argc) followed, when s is not null, by
 * WSPutByteString(link, s, n) as the function's first argument. It answers the number of bytes
 * the encoding takes and writes them to buf only when cap is at least that; 0 for a null head,
 * argc < 0, or a string with argc < 1 or n < 0. The bytes depend on nothing but the arguments
 * and may be put on any link of the process.
 * WSPutEncoded(link, bytes, n) puts n such bytes as those calls would: the function is then open
 * for its remaining arguments (argc, less one for the string), or complete when none remain. It
 * fails as a put does (WSEPBIG past the record limit, WSEMEM, the put faults of wstpfaults.h), and
 * with WSEPBTK on bytes that WSEncodeFunctionStart did not make. */
#define WS_EXT_ENCODED_PUTS 1
long WSEncodeFunctionStart(unsigned char *buf, long cap, const char *head, int argc, const unsigned char *s, int n);
int WSPutEncoded(WSLINK link, const unsigned char *bytes, long n);

/* ---- Extension: an expression sent as it is built, readable only once whole ----------------- */

/* Not in the documented API; a program that uses it tests WS_EXT_HELD_EXPRESSIONS. An answer that
 * must reach the peer whole or not at all, but is too large to build aside first, is put straight
 * on the link and goes out as it is built: the peer takes it in as it comes and can read none of
 * it until it is whole; an answer dropped part way leaves the peer as if none of it had come.
 *
 * WSHoldExpression(link) marks the next top-level expression put on link so: 1, or 0 when an
 * expression is under way on the link (or the link is in error), which is then left as it is.
 * Puts then go on as usual, and so do the failures that refuse an expression (WSEPBIG, WSEMEM):
 * what went of it is dropped at the peer as well. Once whole it waits, so that the program can
 * still drop it after its last part, until WSReleaseExpression(link) (or the next put or
 * WSEndPacket on the link) lets the peer read it: 1, or 0 when the link is in error or the
 * expression could not be queued (WSEMEM). WSDropExpression(link) drops the outgoing
 * expression under way, held or not, whatever of it went out, even on a link in error (the error
 * stays): the next put starts a new top-level expression. 1 (0 for a null link). On a loopback link
 * nothing goes anywhere before the expression is whole, so holding changes nothing there. */
#define WS_EXT_HELD_EXPRESSIONS 1
int WSHoldExpression(WSLINK link);
int WSReleaseExpression(WSLINK link);
int WSDropExpression(WSLINK link);

/* ---- Extension: the received tokens read in place ------------------------------------------- */

/* Not in the documented API; a reader that uses it tests WS_EXT_SPANS. A reader of a large
 * expression that takes every token of it, as it comes, reads the tokens where the link keeps
 * them instead of one get call per token.
 *
 * WSGetSpan(link, &p) finds the token that a get would read next, exactly as a get does (waiting
 * for the next expression when the current one has been read, failing with WSEGETENDPACKET at the
 * end of a packet, and as a get fails otherwise), and answers the number of bytes from it to the
 * end of the piece of the expression's readable form that holds it (at least 1), *p pointing at
 * them; 0 on failure. The bytes are the expression's tokens in WXF as they travel (transport.h),
 * with one zero byte after the bytes of every string and symbol; no token is cut by the end of a
 * span. A span ends at the end of its expression at the latest. It fails with WSEGSEQ while
 * WSGetNext has selected an atom or passed a function token.
 * WSSkipSpan(link, n) moves the read position n bytes on within the span that the last WSGetSpan
 * answered, to a token's end: the link then stands where gets of those tokens would have left it.
 * n past the span, or no span to skip in, fails with WSEGSEQ. The span's bytes stay valid until
 * the next call on the link. */
#define WS_EXT_SPANS 1
long WSGetSpan(WSLINK link, const char **p);
int WSSkipSpan(WSLINK link, long n);

/* ---- Marks and transfer --------------------------------------------------------------------- */

WSMARK WSCreateMark(WSLINK link);
WSMARK WSSeekToMark(WSLINK link, WSMARK mark, int n);
WSMARK WSSeekMark(WSLINK link, WSMARK mark, int n);
void WSDestroyMark(WSLINK link, WSMARK mark);
int WSTransferExpression(WSLINK dst, WSLINK src); /* dst may equal src, or be 0 (discard) */

/* ---- Urgent messages, yielding -------------------------------------------------------------- */

int WSSetMessageHandler(WSLINK link, WSMessageHandlerObject h);
int WSSetYieldFunction(WSLINK link, WSYieldFunctionObject f);
WSMessageHandlerObject WSMessageHandler(WSLINK link);
WSYieldFunctionObject WSYieldFunction(WSLINK link);
int WSPutMessage(WSLINK link, int message);
int WSPutMessageWithArg(WSLINK link, int message, int param);
int WSMessageReady(WSLINK link);

/* ---- Install glue (defined by the installable program, not by this library) ----------------- */

extern WSLINK stdlink;
extern WSENV stdenv;
extern int WSAbort;
extern int WSDone;

#ifdef __cplusplus
}
#endif

#endif /* TESSEL_WSTP_H */
