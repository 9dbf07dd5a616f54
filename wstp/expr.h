/* wstp/expr.h -- one top-level expression as a flat token list, and its WXF encoding.
 *
 * A link reads and writes whole top-level expressions. Each is held as a token list in prefix
 * order (a function token, then its head, then its arguments, each possibly nested) plus one byte
 * buffer that holds the bytes of every string and symbol. A function token knows the index one
 * past its last argument, so skipping a subexpression is one step. The read position inside an
 * expression is a token index.
 */
#ifndef TESSEL_WSTP_EXPR_H
#define TESSEL_WSTP_EXPR_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wsi {

/* Largest accepted record payload (one encoded top-level expression): 256 MiB. Anything bigger is
 * refused on both sides rather than allocated. */
constexpr size_t kMaxRecord = 256u * 1024u * 1024u;

struct Token {
  uint8_t type;  /* WSTKFUNC, WSTKSYM, WSTKSTR, WSTKINT or WSTKREAL */
  uint32_t a;    /* FUNC: argument count; SYM/STR: byte length */
  uint64_t b;    /* FUNC: index one past the last argument; SYM/STR: offset in Expr::bytes;
                    INT: the value as int64 bits; REAL: the value as double bits */
};

struct Expr {
  std::vector<Token> toks; /* prefix order */
  std::string bytes;       /* string and symbol bytes (for a decoded expression: the payload) */
  bool packetEnd = false;  /* the writer ended a packet after this expression (WSEndPacket) */

  /* An expression written to a loopback link is held as it was encoded: its record (room for the
   * record header, then the payload) in wire, toks and bytes empty, until a get needs its tokens.
   * A transfer of the whole expression copies or moves the encoded bytes and never decodes them, so
   * that an answer built on a loopback link costs its size on the wire, not a token per atom. */
  std::string wire;
  size_t wireToks = 0;     /* token count of the held expression */
  bool handedOn = false;   /* its wire was moved whole to another link: nothing can read it again */

  bool held() const { return !wire.empty(); }
  size_t count() const { return held() || handedOn ? wireToks : toks.size(); }

  /* Index one past the subexpression that starts at token i. */
  size_t skipEnd(size_t i) const { return toks[i].type == 70 /* WSTKFUNC */ ? toks[i].b : i + 1; }
  const char *str(const Token &t) const { return bytes.data() + t.b; }
};

/* Decodes one record payload ("8:" and exactly one expression) into out. False when the payload is
 * malformed: unknown token, truncated, a length past the payload's end, trailing bytes. */
bool decodeWxf(std::string payload, Expr &out);

/* Appends the payload for e ("8:" and its tokens) to out. */
void encodeWxf(const Expr &e, std::string &out);

/* Appends the encoding of one token (its text for a symbol or string; a function token carries only
 * its argument count) to out. */
void encodeToken(std::string &out, const Token &t, const char *text);

/* The WXF varint (7 bits per byte, least significant group first). */
void putVarint(std::string &out, uint64_t v);

} // namespace wsi

#endif /* TESSEL_WSTP_EXPR_H */
