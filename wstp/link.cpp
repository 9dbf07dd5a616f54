/* wstp/link.cpp -- reading, writing, packets, marks and messages on one link.
 *
 * Every stream call first checks the link's error: after any error it answers 0 (or WSTKERROR,
 * ILLEGALPKT, WSWAITERROR) until WSClearError. A get either succeeds and moves the read position,
 * or fails and leaves the position (and the WSGetNext selection) exactly as it was.
 *
 * Puts encode as they go, into the outgoing expression's chunks; a complete expression goes to
 * the send queue (TCP), its chunks moved there as they are, or, still encoded, to the read queue
 * (loopback), where it is decoded into its readable form (expr.h) only when a get first needs it,
 * each chunk freed as it is decoded. Gets read tokens in place in that form and hand out strings
 * as pointers into it. Transfers of a whole held expression move its chunks on.
 */
#include <winsock2.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "expr.h"
#include "linkrec.h"
#include "transport.h"
#include "wstp.h"
#include "wstpfaults.h"

using wsi::Expr;
using wsi::Tok;
using wsi::Token;

namespace wsi {

int linkFail(WSLINK link, int err) {
  if (link->err == WSEOK) link->err = err;
  if (err == WSEDEAD || err == WSECLOSED || err == WSEPROTOCOL) link->dead = true;
  return 0;
}

void linkFree(WSLINK link) {
  for (WSMarkRec *m : link->marks) delete m;
  /* The expressions go first; the chunks that strings still point into go with the registry. */
  link->rxLarge.reset();
  link->in.clear();
  link->strings.clear();
  delete link;
}

/* Fault injection (wstpfaults.h): per call kind, how many calls still succeed before one fails;
 * -1 when disarmed. Tests run one link user at a time, so plain ints do. */
int g_faultSkips[WSFAULT_COUNT] = {-1, -1, -1, -1, -1, -1};

/* True when this call of the kind is the one to fail; counts the call otherwise. */
bool faultNow(WSFaultCall call) {
  int &n = g_faultSkips[call];
  if (n < 0) return false;
  if (n > 0) {
    --n;
    return false;
  }
  n = -1;
  return true;
}

} // namespace wsi

using wsi::linkFail;

namespace {

bool usable(WSLINK link) { return link && link->err == WSEOK; }

/* Room for the record header and the payload's "8:" at the start of every encoded expression. */
constexpr size_t kWireStart = wsi::kRecordHeader + 2;

/* The buffered expression seq as it is kept (a held one not decoded), or null. */
Expr *slotAt(WSLINK link, int64_t seq) {
  if (seq < link->inBase || seq >= link->inBase + static_cast<int64_t>(link->in.size())) return nullptr;
  return &link->in[static_cast<size_t>(seq - link->inBase)];
}

/* Turns a held expression into its readable form, freeing each encoded chunk once decoded; false
 * for one handed on (or a corrupt one, or when memory ran out). */
bool decodeHeld(Expr &e) {
  if (!e.held()) return !e.handedOn;
  bool packetEnd = e.packetEnd;
  size_t len = e.wire.size() - wsi::kRecordHeader;
  bool ok = false;
  try {
    wsi::WxfDecoder d(len, UINT64_MAX);
    wsi::WxfDecoder::Status st = wsi::WxfDecoder::kMore;
    e.wire.drain(wsi::kRecordHeader, [&](const char *p, size_t n) {
      st = d.feed(p, n);
      return st == wsi::WxfDecoder::kMore || st == wsi::WxfDecoder::kDone;
    });
    if (st == wsi::WxfDecoder::kDone) {
      size_t toks = e.wireToks;
      e = std::move(d.expr());
      e.wireToks = toks;
      ok = true;
    }
  } catch (const std::bad_alloc &) {
  }
  if (!ok) {
    e.wire.clear();
    e.handedOn = true; /* unreadable from now on */
  }
  e.packetEnd = packetEnd;
  return ok;
}

/* The buffered expression seq in readable form, or null. */
Expr *exprAt(WSLINK link, int64_t seq) {
  Expr *e = slotAt(link, seq);
  return e && decodeHeld(*e) ? e : nullptr;
}

bool atEnd(WSLINK link, int64_t seq, size_t idx) {
  if (seq < 0) return true;
  return idx >= slotAt(link, seq)->count();
}

bool atEnd(WSLINK link) { return atEnd(link, link->cur, link->idx); }

/* Data that a get can read now: unread tokens in the current expression or a whole next one. */
bool readable(WSLINK link) { return !atEnd(link) || slotAt(link, link->cur + 1) != nullptr; }

/* The offset before which the reader of expression seq never returns from (seq, idx) with this
 * pending state: the function token WSGetNext passed is still transferred whole. */
size_t keepFrom(size_t idx, bool pending, size_t pendingAt) { return pending ? pendingAt : idx; }

/* Drops received expressions that neither the position nor a live mark can return to, and
 * passes the current expression's chunks that lie wholly before both. */
void trim(WSLINK link) {
  if (link->inBase < link->cur) {
    int64_t keep = link->cur;
    for (const WSMarkRec *m : link->marks) keep = std::min(keep, m->seq);
    while (!link->in.empty() && link->inBase < keep) {
      link->in.pop_front();
      ++link->inBase;
    }
  }
  Expr *e = slotAt(link, link->cur);
  if (!e) return;
  size_t limit = keepFrom(link->idx, link->pending, link->pendingAt);
  if (limit < e->passEnd()) return;
  for (const WSMarkRec *m : link->marks) {
    if (m->seq < link->cur) return; /* a mark before it reads it again from its start */
    if (m->seq == link->cur) limit = std::min(limit, keepFrom(m->idx, m->pending, m->pendingAt));
  }
  while (e->passed < e->text.size()) {
    wsi::TextChunk *c = e->text[e->passed];
    if (c->start + c->len > limit) break;
    wsi::passChunk(c);
    ++e->passed;
  }
}

WSMarkRec saveState(WSLINK link) {
  return WSMarkRec{link->cur, link->idx, link->selected, link->pending, link->pendingAt, link->pendingArgc, link->left};
}

void restoreState(WSLINK link, const WSMarkRec &s) {
  link->cur = s.seq;
  link->idx = s.idx;
  link->selected = s.selected;
  link->pending = s.pending;
  link->pendingAt = s.pendingAt;
  link->pendingArgc = s.pendingArgc;
  link->left = s.left;
}

/* Moves the read position to offset idx of expression seq, with no selection. The usual move,
 * within the current expression and short of the end of its first chunk not yet passed, has
 * nothing to trim: that is decided here without looking the expression up again. */
void commit(WSLINK link, int64_t seq, size_t idx, Expr *e = nullptr) {
  bool bSame = seq == link->cur && link->inBase >= seq;
  link->cur = seq;
  link->idx = idx;
  link->selected = false;
  link->pending = false;
  link->left = false;
  if (bSame && e && idx < e->passEnd()) return;
  trim(link);
}

/* Hands pending urgent messages to the handler, on this thread. */
void deliverMessages(WSLINK link) {
  if (!link->handler || link->inHandler) return;
  while (!link->messages.empty()) {
    std::pair<int, int> m = link->messages.front();
    link->messages.pop_front();
    link->inHandler = true;
    link->handler(link, m.first, m.second);
    link->inHandler = false;
  }
}

/* Waits until done() holds: flushes, then polls the socket in short steps, delivering messages and
 * asking the yield function (nonzero: WSEABORT) at each. 1, or 0 with the link's error set. */
template <class Done> int waitFor(WSLINK link, Done done) {
  if (!wsi::transportFlush(link) || !wsi::transportActivate(link)) return 0;
  for (;;) {
    if (!wsi::transportPump(link)) return 0;
    deliverMessages(link);
    if (link->err != WSEOK) return 0;
    if (done()) return 1;
    if (link->loopback) return linkFail(link, WSEGETENDEXPR); /* nothing will ever arrive */
    if (link->peerClosed)
      return linkFail(link, link->reset || link->rxOff < link->rx.size() || link->rxLarge ? WSEDEAD : WSECLOSED);
    if (link->yield && link->yield(link, nullptr)) return linkFail(link, WSEABORT);
    wsi::transportWait(link);
  }
}

struct Pos {
  int64_t seq;
  size_t idx;
};

/* Finds the token a get reads from (seq, idx) in the current expression: the one there, or the
 * first one of the next expression when that is the end of its expression (waiting for it).
 * Flushes first. Moves nothing. */
int peekFrom(WSLINK link, int64_t seq, size_t idx, Pos &p, Tok &t, Expr *&e) {
  if (!link->tx.empty() && !wsi::transportFlush(link)) return 0;
  if (!atEnd(link, seq, idx)) {
    p = Pos{seq, idx};
  } else {
    /* At the end of a packet the reader must leave it first (WSNewPacket, WSNextPacket). */
    auto packetEnded = [&] { return seq >= 0 && !link->left && slotAt(link, seq)->packetEnd; };
    int64_t next = seq + 1;
    if (!waitFor(link, [&] { return packetEnded() || slotAt(link, next) != nullptr; })) return 0;
    if (packetEnded()) return linkFail(link, WSEGETENDPACKET);
    p = Pos{next, 0};
  }
  e = exprAt(link, p.seq);
  if (!e) return linkFail(link, WSEGSEQ);
  wsi::readTok(e->at(p.idx), t);
  return 1;
}

int peek(WSLINK link, Pos &p, Tok &t, Expr *&e) {
  /* The usual case first: a token inside the current expression, already readable (a held or
   * handed-on one has no readable bytes). */
  if (link->cur >= 0 && link->tx.empty()) {
    Expr *c = slotAt(link, link->cur);
    if (link->idx < c->len) {
      p = Pos{link->cur, link->idx};
      e = c;
      wsi::readTok(c->at(p.idx), t);
      return 1;
    }
  }
  return peekFrom(link, link->cur, link->idx, p, t, e);
}

/* Index one past the subexpression that starts at offset off of e. */
size_t skipEnd(Expr &e, size_t off) {
  uint64_t parts = 1;
  while (parts) {
    Tok t;
    wsi::readTok(e.at(off), t);
    off += t.size;
    if (t.type == WSTKFUNC) parts += t.a; /* it is one part, and brings its head and arguments */
    else --parts;
  }
  return off;
}

/* Hands out the text of token t at offset off of e: a pointer into its chunk, valid until it is
 * released. 0 when memory ran out. */
int handOut(WSLINK link, Expr &e, size_t off, const Tok &t, const char **s) {
  if (!link->strings.handOut(e.chunkAt(off))) return linkFail(link, WSEMEM);
  *s = t.text;
  return 1;
}

/* Reads a string or symbol token. */
int getText(WSLINK link, int type, const char **s, int *n = nullptr) {
  if (!usable(link)) return 0;
  Pos p;
  Tok t;
  Expr *e;
  if (!peek(link, p, t, e)) return 0;
  if (t.type != type) return linkFail(link, WSEGSEQ);
  if (s && !handOut(link, *e, p.idx, t, s)) return 0;
  if (n) *n = static_cast<int>(t.a);
  commit(link, p.seq, p.idx + t.size, e);
  return 1;
}

/* Reads an integer token, or a real rounded to the nearest integer (halves away from zero);
 * WSEOVFL when the value lies outside [lo, hi]. */
int getInt(WSLINK link, int64_t lo, int64_t hi, int64_t *out) {
  if (!usable(link)) return 0;
  Pos p;
  Tok t;
  Expr *e;
  if (!peek(link, p, t, e)) return 0;
  int64_t v;
  if (t.type == WSTKINT) {
    v = static_cast<int64_t>(t.b);
  } else if (t.type == WSTKREAL) {
    double d;
    std::memcpy(&d, &t.b, sizeof d);
    d = std::round(d);
    /* 2^63 is exact as a double; every finite double below it converts without overflow. */
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return linkFail(link, WSEOVFL);
    v = static_cast<int64_t>(d);
  } else {
    return linkFail(link, WSEGSEQ);
  }
  if (v < lo || v > hi) return linkFail(link, WSEOVFL);
  *out = v;
  commit(link, p.seq, p.idx + t.size, e);
  return 1;
}

/* Reads a function header: the function token and a symbol head (also when WSGetNext has already
 * passed the function token). Moves nothing; the head is at headAt, end is the offset after it. */
int peekFunction(WSLINK link, Pos &p, Expr *&e, Tok &head, size_t &headAt, int &argc, size_t &end) {
  if (link->pending) {
    p = Pos{link->cur, link->idx};
    e = exprAt(link, p.seq);
    headAt = p.idx;
    argc = link->pendingArgc;
  } else {
    Tok t;
    if (!peek(link, p, t, e)) return 0;
    if (t.type != WSTKFUNC) return linkFail(link, WSEGSEQ);
    headAt = p.idx + t.size;
    argc = static_cast<int>(t.a);
  }
  wsi::readTok(e->at(headAt), head);
  if (head.type != WSTKSYM) return linkFail(link, WSEGSEQ);
  end = headAt + head.size;
  return 1;
}

/* Whether the n bytes at text are the zero-terminated name, compared in one pass (a head test is
 * made for almost every value of a large argument). */
bool sameText(const char *text, size_t n, const char *name) {
  for (size_t k = 0; k < n; ++k)
    if (name[k] != text[k] || name[k] == '\0') return false;
  return name[n] == '\0';
}

int readHead(WSLINK link, const char *name, int *n) {
  if (!usable(link)) return 0;
  if (!name) return linkFail(link, WSEGSEQ);
  Pos p;
  Expr *e;
  Tok head;
  size_t headAt, end;
  int argc;
  if (!peekFunction(link, p, e, head, headAt, argc, end)) return 0;
  if (!sameText(head.text, head.a, name)) return linkFail(link, WSEGSEQ);
  if (n) *n = argc;
  commit(link, p.seq, end, e);
  return 1;
}

/* ---- The outgoing expression ---------------------------------------------------------------- */

/* An expression that would pass the record limit, or for which memory ran out, is refused whole:
 * the part built so far is dropped, so that once the caller clears the error (WSEPBIG, WSEMEM) the
 * next put starts a new top-level expression and the link goes on as before. Nothing of it was
 * sent. */
int refuseOut(WSLINK link, int err) {
  wsi::transportAbandonHeld(link); /* what of it went out held is dropped at the other end too */
  link->outHeld = link->outWhole = false;
  link->out.clear();
  link->outToks = 0;
  link->outOpen.clear();
  return linkFail(link, err);
}

int refuseTooBig(WSLINK link) { return refuseOut(link, WSEPBIG); }

int emitExpression(WSLINK link);

/* A held expression that is whole goes as any complete one. */
int releaseHeld(WSLINK link) {
  link->outHeld = link->outWhole = false;
  return emitExpression(link);
}

/* Starts the outgoing expression when none is under way (a whole held one goes first). */
bool startOut(WSLINK link) {
  if (link->outWhole && !releaseHeld(link)) return false;
  if (!link->out.empty() || link->outSent) return true;
  link->outToks = 0;
  return link->out.append("X\0\0\0\0" "8:", kWireStart);
}

/* True when n more encoded bytes would take the outgoing expression past the record limit. */
bool outTooBig(WSLINK link, uint64_t n) {
  return link->outSent + link->out.size() - wsi::kRecordHeader + n > wsi::recordLimit();
}

/* Starts the outgoing expression and checks that n more bytes may go into it: 1, or 0 after the
 * expression was refused. */
int outRoom(WSLINK link, uint64_t n) {
  if (!startOut(link)) return refuseOut(link, WSEMEM);
  if (outTooBig(link, n)) return refuseTooBig(link);
  /* A held expression goes out a chunk at a time once it has passed one. */
  if (link->outHeld && (link->outSent ? link->out.chunkCount() > 1 : link->out.size() > wsi::kChunkPayload) &&
      !wsi::transportStreamHeld(link))
    return refuseOut(link, link->err != WSEOK ? link->err : WSEDEAD);
  return 1;
}

/* A top-level expression is complete: queue it for sending as it was encoded, its chunks moved to
 * the send queue, or on a loopback link keep it, still encoded, to be read back. A long one starts
 * going out at once, so that a peer that does not read shows now, while the caller can still back
 * out (the yield function); a flush that fails leaves the rest queued whole. */
int emitExpression(WSLINK link) {
  if (link->outHeld) { /* it waits for WSReleaseExpression */
    link->outWhole = true;
    return 1;
  }
  uint64_t sent = link->outSent;
  if (sent + link->out.size() - wsi::kRecordHeader > wsi::recordLimit()) return refuseTooBig(link); /* refused whole */
  wsi::Wire done = std::move(link->out);
  uint64_t nToks = link->outToks;
  link->outToks = 0;
  link->outHeld = false;
  link->endDue = true;
  if (link->loopback) {
    try {
      link->in.emplace_back();
    } catch (const std::bad_alloc &) {
      return linkFail(link, WSEMEM);
    }
    Expr &e = link->in.back();
    e.wire = std::move(done);
    e.wireToks = static_cast<size_t>(nToks);
    return 1;
  }
  if (!wsi::transportQueueExpression(link, done)) return 0;
  if (link->txBytes > (4u << 20)) return wsi::transportFlush(link);
  return 1;
}

/* One part (an atom, or a function whose last part just arrived) is complete. */
int completePart(WSLINK link) {
  for (;;) {
    if (link->outOpen.empty()) return emitExpression(link);
    if (--link->outOpen.back()) return 1;
    link->outOpen.pop_back();
  }
}

int putAtom(WSLINK link, Token t, const char *s = nullptr) {
  if (!usable(link)) return 0;
  /* The tag, a length of at most 10 bytes, and the text or at most 8 bytes of number. */
  if (!outRoom(link, 11 + (s ? t.a : 8))) return 0;
  if (!wsi::encodeToken(link->out, t, s)) return refuseOut(link, WSEMEM);
  ++link->outToks;
  return completePart(link);
}

/* A string or symbol of n bytes (a zero byte among them is one more byte). */
int putText(WSLINK link, int type, const char *s, size_t n) {
  if (!usable(link)) return 0;
  if (!s) return linkFail(link, WSEPBTK);
  if (n > wsi::recordLimit() || n >= UINT32_MAX) return refuseTooBig(link); /* a text is under 4 GiB */
  Token t{static_cast<uint8_t>(type), static_cast<uint32_t>(n), 0};
  if (n > 4096) return putAtom(link, t, s);
  /* A short text, the usual one, in one step. */
  if (!outRoom(link, 11 + n)) return 0;
  char *p = link->out.room(11 + n);
  if (!p) return refuseOut(link, WSEMEM);
  size_t k = wsi::tokenHead(p, t);
  std::memcpy(p + k, s, n);
  link->out.advance(k + n);
  ++link->outToks;
  return completePart(link);
}

int beginFunction(WSLINK link, int argc) {
  if (!usable(link)) return 0;
  if (argc < 0) return linkFail(link, WSEPBTK);
  if (!outRoom(link, 11)) return 0;
  if (!wsi::encodeToken(link->out, Token{WSTKFUNC, static_cast<uint32_t>(argc), 0}, nullptr)) return refuseOut(link, WSEMEM);
  ++link->outToks;
  link->outOpen.push_back(static_cast<uint64_t>(argc) + 1);
  return 1;
}

/* Puts the held expression h of src, whole, onto dst as encoded. When no mark of src can return
 * to it its chunks are moved (as a whole top-level expression, or spliced into the one dst is
 * building), else copied. */
int putHeld(WSLINK dst, WSLINK src, Expr &h) {
  if (!usable(dst)) return 0;
  size_t body = h.wire.size() - kWireStart;
  bool move = src->marks.empty();
  if (move && dst->out.empty() && !dst->outSent && dst->outOpen.empty()) {
    dst->out = std::move(h.wire);
    h.handedOn = true;
    dst->outToks = h.wireToks;
    return emitExpression(dst);
  }
  if (!outRoom(dst, body)) return 0;
  if (move) {
    if (!dst->out.spliceFrom(h.wire, kWireStart)) return refuseOut(dst, WSEMEM);
    h.handedOn = true;
  } else if (!dst->out.appendFrom(h.wire, kWireStart)) {
    return refuseOut(dst, WSEMEM);
  }
  dst->outToks += h.wireToks;
  return completePart(dst);
}

/* Puts the subexpression of e that starts at offset from onto link, token by token; its end in
 * end. */
int putSub(WSLINK link, Expr &e, size_t from, size_t &end) {
  uint64_t parts = 1;
  size_t off = from;
  while (parts) {
    Tok t;
    wsi::readTok(e.at(off), t);
    off += t.size;
    int ok;
    if (t.type == WSTKFUNC) {
      ok = beginFunction(link, static_cast<int>(t.a));
      parts += t.a;
    } else {
      if (t.type == WSTKSYM || t.type == WSTKSTR)
        ok = putAtom(link, Token{static_cast<uint8_t>(t.type), t.a, 0}, t.text);
      else
        ok = putAtom(link, Token{static_cast<uint8_t>(t.type), 0, t.b});
      --parts;
    }
    if (!ok) return 0;
  }
  end = off;
  return 1;
}

struct PacketName {
  const char *name;
  int code;
};

const PacketName kPackets[] = {
    {"InputPacket", INPUTPKT},
    {"TextPacket", TEXTPKT},
    {"ReturnPacket", RETURNPKT},
    {"ReturnTextPacket", RETURNTEXTPKT},
    {"MessagePacket", MESSAGEPKT},
    {"MenuPacket", MENUPKT},
    {"CallPacket", CALLPKT},
    {"InputNamePacket", INPUTNAMEPKT},
    {"OutputNamePacket", OUTPUTNAMEPKT},
    {"SyntaxPacket", SYNTAXPKT},
    {"DisplayPacket", DISPLAYPKT},
    {"DisplayEndPacket", DISPLAYENDPKT},
    {"EvaluatePacket", EVALUATEPKT},
    {"EnterTextPacket", ENTERTEXTPKT},
    {"EnterExpressionPacket", ENTEREXPRPKT},
    {"ReturnExpressionPacket", RETURNEXPRPKT},
    {"SuspendPacket", SUSPENDPKT},
    {"ResumePacket", RESUMEPKT},
    {"BeginDialogPacket", BEGINDLGPKT},
    {"EndDialogPacket", ENDDLGPKT},
    {"InputStringPacket", INPUTSTRPKT},
};

/* The packet code of a head symbol (with or without the System` context), or ILLEGALPKT. */
int packetCode(const char *s, size_t n) {
  static const char kSystem[] = "System`";
  if (n > sizeof kSystem - 1 && std::memcmp(s, kSystem, sizeof kSystem - 1) == 0) {
    s += sizeof kSystem - 1;
    n -= sizeof kSystem - 1;
  }
  for (const PacketName &p : kPackets)
    if (std::strlen(p.name) == n && std::memcmp(p.name, s, n) == 0) return p.code;
  return ILLEGALPKT;
}

bool liveMark(WSLINK link, WSMARK mark) {
  return mark && std::find(link->marks.begin(), link->marks.end(), mark) != link->marks.end();
}

} // namespace

extern "C" {

/* ---- Errors --------------------------------------------------------------------------------- */

int WSError(WSLINK link) { return link ? link->err : WSEUNKNOWN; }

int WSClearError(WSLINK link) {
  if (!link || link->dead) return 0;
  link->err = WSEOK;
  return 1;
}

const char *WSErrorMessage(WSLINK link) { return WSErrorString(link ? link->env : nullptr, WSError(link)); }

const char *WSName(WSLINK link) { return link ? link->name.c_str() : nullptr; }

/* ---- Packets and flow ----------------------------------------------------------------------- */

int WSFlush(WSLINK link) {
  if (!usable(link)) return 0;
  if (!wsi::transportFlush(link) || !wsi::transportPump(link)) return 0;
  deliverMessages(link);
  return link->err == WSEOK;
}

int WSReady(WSLINK link) {
  if (!usable(link)) return 0;
  if (!wsi::transportFlush(link) || !wsi::transportPump(link)) return 0;
  return readable(link);
}

int WSWaitForLinkActivity(WSLINK link) {
  if (!usable(link)) return WSWAITERROR;
  return waitFor(link, [&] { return readable(link); }) ? WSWAITSUCCESS : WSWAITERROR;
}

int WSNextPacket(WSLINK link) {
  if (!usable(link)) return ILLEGALPKT;
  if (!atEnd(link)) return linkFail(link, WSENEXTPACKET);
  int64_t next = link->cur + 1;
  if (!waitFor(link, [&] { return slotAt(link, next) != nullptr; })) return ILLEGALPKT;
  Expr *e = exprAt(link, next);
  if (!e) return linkFail(link, WSEGSEQ);
  Tok t;
  wsi::readTok(e->at(0), t);
  if (t.type != WSTKFUNC) {
    /* A bare atom: the position enters it unread, so that WSNewPacket discards it. */
    commit(link, next, 0);
    return linkFail(link, WSEUNKNOWNPACKET);
  }
  Tok head;
  wsi::readTok(e->at(t.size), head);
  int code = head.type == WSTKSYM ? packetCode(head.text, head.a) : ILLEGALPKT;
  commit(link, next, skipEnd(*e, t.size)); /* the head is consumed either way */
  if (code == ILLEGALPKT) return linkFail(link, WSEUNKNOWNPACKET);
  return code;
}

int WSNewPacket(WSLINK link) {
  if (!usable(link)) return 0;
  if (!atEnd(link)) commit(link, link->cur, slotAt(link, link->cur)->count());
  link->selected = link->pending = false;
  link->left = link->cur >= 0;
  return 1;
}

int WSEndPacket(WSLINK link) {
  if (!usable(link)) return 0;
  if (link->outWhole && !releaseHeld(link)) return 0;
  if (!link->outOpen.empty()) return linkFail(link, WSEPSEQ);
  if (!link->endDue) return 1; /* nothing written since the last end: nothing to end */
  link->endDue = false;
  if (link->loopback) {
    link->in.back().packetEnd = true;
    return 1;
  }
  wsi::transportQueue(link, 'P', nullptr, 0);
  return 1;
}

/* ---- Reading -------------------------------------------------------------------------------- */

int WSGetNext(WSLINK link) {
  if (!usable(link)) return WSTKERROR;
  /* An atom selected before is passed; nothing moves unless this call succeeds. */
  size_t from = link->idx;
  if (link->selected) {
    Tok sel;
    wsi::readTok(exprAt(link, link->cur)->at(from), sel);
    from += sel.size;
  }
  Pos p;
  Tok t;
  Expr *e;
  if (!peekFrom(link, link->cur, from, p, t, e)) return WSTKERROR;
  if (t.type == WSTKFUNC) {
    link->cur = p.seq;
    link->idx = p.idx + t.size;
    link->selected = link->left = false;
    link->pending = true;
    link->pendingAt = p.idx;
    link->pendingArgc = static_cast<int>(t.a);
    trim(link);
    return WSTKFUNC;
  }
  commit(link, p.seq, p.idx);
  link->selected = true;
  return t.type;
}

int WSGetType(WSLINK link) {
  if (!usable(link)) return WSTKERROR;
  Pos p;
  Tok t;
  Expr *e;
  if (!peek(link, p, t, e)) return WSTKERROR;
  return t.type;
}

int WSGetArgCount(WSLINK link, int *n) {
  if (!usable(link)) return 0;
  if (link->pending) {
    if (n) *n = link->pendingArgc;
    link->pending = false;
    return 1;
  }
  Pos p;
  Tok t;
  Expr *e;
  if (!peek(link, p, t, e)) return 0;
  if (t.type != WSTKFUNC) return linkFail(link, WSEGSEQ);
  if (n) *n = static_cast<int>(t.a);
  commit(link, p.seq, p.idx + t.size, e);
  return 1;
}

int WSGetInteger64(WSLINK link, wsint64 *i) {
  int64_t v;
  if (!getInt(link, INT64_MIN, INT64_MAX, &v)) return 0;
  if (i) *i = v;
  return 1;
}

int WSGetInteger(WSLINK link, int *i) {
  int64_t v;
  if (!getInt(link, INT_MIN, INT_MAX, &v)) return 0;
  if (i) *i = static_cast<int>(v);
  return 1;
}

int WSGetLongInteger(WSLINK link, long *i) {
  int64_t v;
  if (!getInt(link, LONG_MIN, LONG_MAX, &v)) return 0;
  if (i) *i = static_cast<long>(v);
  return 1;
}

int WSGetDouble(WSLINK link, double *d) {
  if (!usable(link)) return 0;
  Pos p;
  Tok t;
  Expr *e;
  if (!peek(link, p, t, e)) return 0;
  double v;
  if (t.type == WSTKREAL)
    std::memcpy(&v, &t.b, sizeof v);
  else if (t.type == WSTKINT)
    v = static_cast<double>(static_cast<int64_t>(t.b));
  else
    return linkFail(link, WSEGSEQ);
  if (d) *d = v;
  commit(link, p.seq, p.idx + t.size, e);
  return 1;
}

int WSGetReal(WSLINK link, double *d) { return WSGetDouble(link, d); }

int WSGetString(WSLINK link, const char **s) { return getText(link, WSTKSTR, s); }

int WSGetByteString(WSLINK link, const unsigned char **s, int *n, long) {
  return getText(link, WSTKSTR, reinterpret_cast<const char **>(s), n);
}

void WSReleaseByteString(WSLINK link, const unsigned char *s, int) {
  WSReleaseString(link, reinterpret_cast<const char *>(s));
}
int WSGetSymbol(WSLINK link, const char **s) { return getText(link, WSTKSYM, s); }

void WSReleaseString(WSLINK link, const char *s) {
  if (link && s) link->strings.release(s);
}

void WSReleaseSymbol(WSLINK link, const char *s) { WSReleaseString(link, s); }

int WSGetFunction(WSLINK link, const char **head, int *n) {
  if (!usable(link)) return 0;
  Pos p;
  Expr *e;
  Tok h;
  size_t headAt, end;
  int argc;
  if (!peekFunction(link, p, e, h, headAt, argc, end)) return 0;
  if (head && !handOut(link, *e, headAt, h, head)) return 0;
  if (n) *n = argc;
  commit(link, p.seq, end, e);
  return 1;
}

int WSTestHead(WSLINK link, const char *head, int *n) { return readHead(link, head, n); }

int WSCheckFunction(WSLINK link, const char *name, long *n) {
  int argc;
  if (!readHead(link, name, &argc)) return 0;
  if (n) *n = argc;
  return 1;
}

/* ---- Writing -------------------------------------------------------------------------------- */

using wsi::faultNow;

/* An armed put fault: this put fails as when memory runs out (or the record limit is reached),
 * and nothing is put. */
static bool putFault(WSLINK link) {
  if (!usable(link)) return false;
  if (faultNow(WSFAULT_PUT)) {
    linkFail(link, WSEMEM);
    return true;
  }
  if (faultNow(WSFAULT_PUTBIG)) {
    refuseTooBig(link);
    return true;
  }
  return false;
}

int WSPutFunction(WSLINK link, const char *head, int argc) {
  if (!usable(link) || putFault(link)) return 0;
  if (!head) return linkFail(link, WSEPBTK);
  size_t n = std::strlen(head);
  if (argc < 0) return linkFail(link, WSEPBTK);
  if (n > 64) return beginFunction(link, argc) && putText(link, WSTKSYM, head, n);
  /* The function token and its head in one step: the heads of an answer's rows and rules. */
  if (!outRoom(link, 22 + n)) return 0;
  char *p = link->out.room(22 + n);
  if (!p) return refuseOut(link, WSEMEM);
  size_t k = wsi::tokenHead(p, Token{WSTKFUNC, static_cast<uint32_t>(argc), 0});
  k += wsi::tokenHead(p + k, Token{WSTKSYM, static_cast<uint32_t>(n), 0});
  std::memcpy(p + k, head, n);
  link->out.advance(k + n);
  link->outToks += 2;
  if (argc > 0) {
    link->outOpen.push_back(static_cast<uint64_t>(argc));
    return 1;
  }
  return completePart(link);
}

int WSPutSymbol(WSLINK link, const char *s) {
  return !putFault(link) && putText(link, WSTKSYM, s, s ? std::strlen(s) : 0);
}
int WSPutString(WSLINK link, const char *s) {
  return !putFault(link) && putText(link, WSTKSTR, s, s ? std::strlen(s) : 0);
}
int WSPutByteString(WSLINK link, const unsigned char *s, int n) {
  if (putFault(link)) return 0;
  if (n < 0) return linkFail(link, WSEPBTK);
  return putText(link, WSTKSTR, reinterpret_cast<const char *>(s), static_cast<size_t>(n));
}

int WSPutInteger64(WSLINK link, wsint64 i) {
  if (putFault(link)) return 0;
  return putAtom(link, Token{WSTKINT, 0, static_cast<uint64_t>(i)});
}
int WSPutInteger(WSLINK link, int i) { return WSPutInteger64(link, i); }
int WSPutLongInteger(WSLINK link, long i) { return WSPutInteger64(link, i); }

int WSPutDouble(WSLINK link, double d) {
  if (putFault(link)) return 0;
  Token t{WSTKREAL, 0, 0};
  std::memcpy(&t.b, &d, sizeof d);
  return putAtom(link, t);
}
int WSPutReal(WSLINK link, double d) { return WSPutDouble(link, d); }

/* ---- Extension: an opening encoded once and put many times ---------------------------------- */

/* The bytes WSEncodeFunctionStart makes: a header of kEncodedHeader bytes (the tag, the number of
 * tokens encoded, the arguments still open as 4 bytes little-endian, two zero bytes), then the
 * tokens as they go on the wire. */
static const unsigned char kEncodedTag = 0xE5;
static const size_t kEncodedHeader = 8;

/* n bytes copied in steps of a known size: the openings are a few dozen bytes, for which a call of
 * the C library's memcpy costs more than the copy. */
static inline void copyShort(char *d, const char *s, size_t n) {
  if (n > 64) {
    std::memcpy(d, s, n);
    return;
  }
  for (; n >= 8; n -= 8, d += 8, s += 8) std::memcpy(d, s, 8);
  if (n >= 4) {
    std::memcpy(d, s, 4);
    d += 4, s += 4, n -= 4;
  }
  if (n >= 2) {
    std::memcpy(d, s, 2);
    d += 2, s += 2, n -= 2;
  }
  if (n) *d = *s;
}

long WSEncodeFunctionStart(unsigned char *buf, long cap, const char *head, int argc, const unsigned char *s, int n) {
  if (!head || argc < 0 || (s && (argc < 1 || n < 0))) return 0;
  size_t nHead = std::strlen(head);
  if (nHead >= UINT32_MAX) return 0;
  char fn[16], sym[16], str[16];
  size_t kFn = wsi::tokenHead(fn, Token{WSTKFUNC, static_cast<uint32_t>(argc), 0});
  size_t kSym = wsi::tokenHead(sym, Token{WSTKSYM, static_cast<uint32_t>(nHead), 0});
  size_t kStr = s ? wsi::tokenHead(str, Token{WSTKSTR, static_cast<uint32_t>(n), 0}) : 0;
  size_t nString = s ? static_cast<size_t>(n) : 0;
  size_t need = kEncodedHeader + kFn + kSym + nHead + kStr + nString;
  if (need > static_cast<size_t>(LONG_MAX)) return 0;
  if (buf && cap >= static_cast<long>(need)) {
    uint32_t open = static_cast<uint32_t>(argc - (s ? 1 : 0));
    unsigned char *p = buf;
    *p++ = kEncodedTag;
    *p++ = static_cast<unsigned char>(s ? 3 : 2);
    wsi::leInto(reinterpret_cast<char *>(p), open, 4);
    p += 4;
    *p++ = 0;
    *p++ = 0;
    std::memcpy(p, fn, kFn), p += kFn;
    std::memcpy(p, sym, kSym), p += kSym;
    std::memcpy(p, head, nHead), p += nHead;
    if (s) {
      std::memcpy(p, str, kStr), p += kStr;
      std::memcpy(p, s, nString);
    }
  }
  return static_cast<long>(need);
}

int WSPutEncoded(WSLINK link, const unsigned char *bytes, long n) {
  if (!usable(link) || putFault(link)) return 0;
  if (!bytes || n <= static_cast<long>(kEncodedHeader) || bytes[0] != kEncodedTag || (bytes[1] != 2 && bytes[1] != 3) ||
      bytes[6] != 0 || bytes[7] != 0)
    return linkFail(link, WSEPBTK);
  uint32_t open = 0;
  for (int k = 0; k < 4; ++k) open |= static_cast<uint32_t>(bytes[2 + k]) << (8 * k);
  if (open > INT32_MAX) return linkFail(link, WSEPBTK);
  size_t len = static_cast<size_t>(n) - kEncodedHeader;
  const char *src = reinterpret_cast<const char *>(bytes) + kEncodedHeader;
  if (!outRoom(link, len)) return 0;
  if (len <= wsi::kWireChunkMax) {
    char *p = link->out.room(len);
    if (!p) return refuseOut(link, WSEMEM);
    copyShort(p, src, len);
    link->out.advance(len);
  } else if (!link->out.append(src, len)) {
    return refuseOut(link, WSEMEM);
  }
  link->outToks += bytes[1];
  if (open > 0) {
    link->outOpen.push_back(open);
    return 1;
  }
  return completePart(link);
}

/* ---- Extension: an expression sent as it is built, readable only once whole ----------------- */

int WSHoldExpression(WSLINK link) {
  if (!usable(link) || !link->out.empty() || link->outSent || !link->outOpen.empty()) return 0;
  link->outHeld = true;
  return 1;
}

int WSReleaseExpression(WSLINK link) {
  if (!usable(link)) return 0;
  if (!link->outWhole) {
    link->outHeld = false;
    return 1;
  }
  return releaseHeld(link);
}

int WSDropExpression(WSLINK link) {
  if (!link) return 0;
  if (link->out.empty() && !link->outSent && link->outOpen.empty()) {
    link->outHeld = false;
    return 1;
  }
  wsi::transportAbandonHeld(link);
  link->outHeld = link->outWhole = false;
  link->out.clear();
  link->outToks = 0;
  link->outOpen.clear();
  return 1;
}

/* ---- Extension: the received tokens read in place ------------------------------------------- */

long WSGetSpan(WSLINK link, const char **p) {
  link->spanSeq = -1;
  if (!usable(link)) return 0;
  if (link->selected || link->pending) return linkFail(link, WSEGSEQ);
  Pos at;
  Tok t;
  Expr *e;
  if (!peek(link, at, t, e)) return 0;
  wsi::TextChunk *c = e->chunkAt(at.idx);
  size_t end = std::min(c->start + c->len, e->len);
  link->spanSeq = at.seq;
  link->spanAt = at.idx;
  link->spanLen = end - at.idx;
  link->spanCur = link->cur;
  link->spanIdx = link->idx;
  if (p) *p = c->p.get() + (at.idx - c->start);
  return static_cast<long>(std::min<size_t>(link->spanLen, LONG_MAX));
}

int WSSkipSpan(WSLINK link, long n) {
  if (!usable(link)) return 0;
  int64_t seq = link->spanSeq;
  link->spanSeq = -1;
  bool moved = link->cur != link->spanCur || link->idx != link->spanIdx || link->selected || link->pending;
  if (seq < 0 || moved || n < 0 || static_cast<size_t>(n) > link->spanLen || !slotAt(link, seq))
    return linkFail(link, WSEGSEQ);
  if (n > 0) commit(link, seq, link->spanAt + static_cast<size_t>(n));
  return 1;
}

/* ---- Marks and transfer --------------------------------------------------------------------- */

void WSFailCallAfter(enum WSFaultCall call, int nSkip) {
  if (call >= 0 && call < WSFAULT_COUNT) wsi::g_faultSkips[call] = nSkip < 0 ? -1 : nSkip;
}

void WSDisarmFaults(void) {
  for (int &n : wsi::g_faultSkips) n = -1;
}

unsigned long long WSRecordLimit(void) { return wsi::recordLimit(); }
void WSSetRecordLimit(unsigned long long bytes) { wsi::setRecordLimit(bytes); }

WSMARK WSCreateMark(WSLINK link) {
  if (!usable(link)) return nullptr;
  if (faultNow(WSFAULT_CREATEMARK)) {
    linkFail(link, WSEMEM);
    return nullptr;
  }
  WSMARK m = new WSMarkRec(saveState(link));
  link->marks.push_back(m);
  return m;
}

int WSTransferExpression(WSLINK dst, WSLINK src) {
  if (!usable(src) || (dst && !usable(dst))) return 0;
  /* The next expression of a loopback link, whole and still encoded: its bytes go over as they
   * are. (At the end of a packet the normal path below refuses as every get does.) */
  if (!src->pending && atEnd(src) && !(src->cur >= 0 && !src->left && slotAt(src, src->cur)->packetEnd)) {
    Expr *h = slotAt(src, src->cur + 1);
    if (h && h->held()) {
      if (dst && !putHeld(dst, src, *h)) return 0;
      if (!dst && src->marks.empty()) { /* discarded, and nothing can return to it */
        h->wire.clear();
        h->handedOn = true;
      }
      commit(src, src->cur + 1, wsi::kEndOff);
      return 1;
    }
  }
  Pos p;
  Expr *e;
  if (src->pending) {
    /* WSGetNext has passed the function token: the expression is the whole function. */
    p = Pos{src->cur, src->pendingAt};
    e = exprAt(src, p.seq);
  } else {
    Tok t;
    if (!peek(src, p, t, e)) return 0;
  }
  /* e stays valid while dst grows: expressions live in a deque, and appending a new one (dst may
   * be src's own loopback) moves none. */
  size_t end;
  if (dst) {
    if (!putSub(dst, *e, p.idx, end)) return 0;
  } else {
    end = skipEnd(*e, p.idx);
  }
  commit(src, p.seq, end);
  return 1;
}

WSMARK WSSeekToMark(WSLINK link, WSMARK mark, int n) {
  if (!usable(link)) return nullptr;
  if (!liveMark(link, mark) || n < 0 || faultNow(WSFAULT_SEEKTOMARK)) {
    linkFail(link, WSEGSEQ);
    return nullptr;
  }
  restoreState(link, *mark);
  for (int k = 0; k < n; ++k)
    if (!WSTransferExpression(nullptr, link)) return nullptr;
  return mark;
}

WSMARK WSSeekMark(WSLINK link, WSMARK mark, int n) { return WSSeekToMark(link, mark, n); }

void WSDestroyMark(WSLINK link, WSMARK mark) {
  if (!link || !liveMark(link, mark)) return;
  link->marks.erase(std::find(link->marks.begin(), link->marks.end(), mark));
  delete mark;
  trim(link);
}

/* ---- Urgent messages, yielding -------------------------------------------------------------- */

int WSSetMessageHandler(WSLINK link, WSMessageHandlerObject h) {
  if (!link) return 0;
  link->handler = h;
  return 1;
}

int WSSetYieldFunction(WSLINK link, WSYieldFunctionObject f) {
  if (!link) return 0;
  link->yield = f;
  return 1;
}

WSMessageHandlerObject WSMessageHandler(WSLINK link) { return link ? link->handler : nullptr; }
WSYieldFunctionObject WSYieldFunction(WSLINK link) { return link ? link->yield : nullptr; }

int WSPutMessageWithArg(WSLINK link, int message, int param) {
  if (!usable(link)) return 0;
  if (link->loopback) {
    if (link->messages.size() >= wsi::kMaxQueuedMessages) link->messages.pop_front();
    link->messages.emplace_back(message, param);
    return 1;
  }
  return wsi::transportSendUrgent(link, message, param);
}

int WSPutMessage(WSLINK link, int message) { return WSPutMessageWithArg(link, message, 0); }

int WSMessageReady(WSLINK link) {
  if (!usable(link) || !wsi::transportPump(link)) return 0;
  return !link->messages.empty();
}

} // extern "C"
