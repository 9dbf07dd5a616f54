// peers/sas/text.h -- small text helpers of the SAS stand-in: case, blanks, numbers and the system's
// error texts.
#ifndef TESSEL_SAS_TEXT_H
#define TESSEL_SAS_TEXT_H

#include <cstdint>
#include <string>
#include <vector>

namespace sas {

std::string upper(std::string s);
std::string lower(std::string s);
bool iequals(const std::string &a, const std::string &b);
std::string trim(const std::string &s); // blanks, tabs, CR and LF at both ends
std::string rtrim(const std::string &s); // blanks at the end removed
// Blanks added in front of (padLeft) or after (padRight) s up to w characters; longer s unchanged.
std::string padLeft(const std::string &s, size_t w);
std::string padRight(std::string s, size_t w);
bool isBlank(char c);                   // a blank, a tab, CR or LF
bool isNameStart(char c);               // a letter or an underscore
bool isNameChar(char c);                // a letter, a digit or an underscore
// A SAS name of 1 to max characters: a letter or underscore, then letters, digits, underscores.
bool isSASName(const std::string &s, size_t max);
// A member name under VALIDMEMNAME=EXTEND: 1 to 32 bytes, no NUL, not starting with a blank or a
// dot, none of / \ * ? " < > | : in it. Every SAS name of at most 32 characters is one.
bool isExtendedMemberName(const std::string &s);
// A member as the store and the notes take it. A SAS name is upper-cased; any other extended name
// is kept as written (its file is the name lower-cased, and it matches without regard to case).
std::string memberKey(const std::string &name);
// A data set as SAS's notes name it: "LIB.MEMBER", or "LIB.'member'n" (a quote inside doubled) for
// a member that is no SAS name.
std::string datasetText(const std::string &lib, const std::string &member);
// The libref and member of a datasetText; false when text is not of that shape.
bool splitDatasetText(const std::string &text, std::string *lib, std::string *member);
// A whole optional sign and digits that fit a 64-bit integer.
bool parseInteger(const std::string &s, int64_t *value);
// A decimal number of seconds (digits, an optional fraction), 0 to 86400.
bool parseSeconds(const std::string &s, double *seconds);
// The text between a pair of double quotes at both ends, else the text unchanged.
std::string unquote(const std::string &s);
// The value of s when the whole of it is one SAS literal ('...' or "..."): the text between the
// quotes, each doubled quote made one, as SAS's DEQUOTE gives it. Else s unchanged.
std::string dequote(const std::string &s);
// The system's text for a Windows error code, without its line end.
std::string systemErrorText(unsigned long code);
// Whether a file (not a folder) exists at path.
bool fileExists(const std::string &path);
bool folderExists(const std::string &path);
// Reads a whole file; false when it cannot be opened.
bool readWholeFile(const std::string &path, std::string *text);
// Writes text as the whole content of path (created or replaced); false with the system's reason,
// and no half-written file left behind.
bool writeWholeFile(const std::string &path, const std::string &text, std::string *why);

// A text as one field of a tab-separated line: backslash, tab, CR and LF written \\ \t \r \n
// (the stand-in's own catalog and JMP table files), and back; unescapeField is false for a
// backslash that starts none of them.
std::string escapeField(const std::string &s);
bool unescapeField(const std::string &s, std::string *out);
// The fields of a tab-separated line.
std::vector<std::string> splitFields(const std::string &line);
// The lines of a text with LF line ends (a CR before the LF is dropped); no empty last line.
std::vector<std::string> splitLines(const std::string &text);

}  // namespace sas

#endif
