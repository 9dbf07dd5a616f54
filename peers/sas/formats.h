// peers/sas/formats.h -- SAS formats: how a value is written by PUT, PROC PRINT and the other
// procedures. A format text is "NAMEw.d" ("BEST12.", "8.2", "DATE9.", "$CHAR10.", a user format
// "SEXFMT."): a name (with "$" for a character format), an optional width, a period and optional
// decimals.
#ifndef TESSEL_SAS_FORMATS_H
#define TESSEL_SAS_FORMATS_H

#include <string>

#include "sas/dataset.h"

namespace sas {

class Session;

struct FormatSpec {
  std::string name;   // upper case, without width and decimals; "" for the w.d format; "$" alone for $w.
  bool character = false;
  int width = 0;      // 0: not given (the format's default applies)
  int decimals = -1;  // -1: not given
};

// Splits a format text; false when it is not of the NAMEw.d shape.
bool parseFormatSpec(const std::string &text, FormatSpec *spec);

// The text of a value under a format, width characters wide when the format has a width (numbers
// right-aligned, as SAS writes them). A format the session does not know writes as BEST. (numeric)
// or $. (character); known is false then.
std::string formatValue(const Value &v, bool numeric, const FormatSpec &spec, const Session *session,
                        bool *known = nullptr);

// A numeric value (not missing) under a built-in numeric format; the format's default width when
// spec has none.
std::string formatNumber(double d, const FormatSpec &spec);
// Whether the session can write a value under the format: one built in here (the w.d format
// included) or a user format of PROC FORMAT found through FMTSEARCH. SAS refuses any other where a
// program names it (ERROR 48-59 in a DATA step) rather than write the value without it.
bool formatIsKnown(const FormatSpec &spec, const Session *session);
// The log text for a format that is not known: "The format NAME was not found or could not be loaded."
std::string formatNotFoundText(const FormatSpec &spec);

// The default width of a built-in format (0 for a name it does not know).
int defaultFormatWidth(const std::string &name);
// Whether name (upper case, "$" first for a character format) is a format built in here.
bool isBuiltinFormat(const std::string &name);

// BESTw.: the most precise text of d that fits w characters (w from 1 to 32), right-aligned.
std::string formatBest(double d, int width);

// How a missing numeric value is written: "." for ordinary missing, the letter or "_" for the
// special ones.
std::string missingText(char kind);

}  // namespace sas

#endif
