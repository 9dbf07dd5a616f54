// peers/sas/protect.h -- data set options in a "lib.member(...)" text, and the passwords of data
// sets: kept as salted hashes in a side file "<member>.pwd" beside the data set, checked when a
// data set is read or replaced, and blanked in echoed source lines.
//
// Passwords are SAS names of 1 to 8 characters and, like SAS names, match without regard to case.
// The side file holds no password in the clear: per level a random 16-byte salt and the SHA-256 of
// the salt and the upper-cased password, hashed again 4096 times. ENCRYPT=YES is kept as a flag in
// the same file (the rows themselves are not enciphered here).
#ifndef TESSEL_SAS_PROTECT_H
#define TESSEL_SAS_PROTECT_H

#include <cstdint>
#include <string>

#include "sas/text.h"

namespace sas {

// The data set options this stand-in takes, as given (passwords as typed; never logged).
struct DsOptions {
  bool hasRead = false, hasWrite = false, hasAlter = false;
  std::string read, write, alter;  // READ=, WRITE=, ALTER= (PW= sets all three)
  bool encrypt = false;            // ENCRYPT=YES
  bool hasLabel = false;
  std::string label;  // LABEL=
  int64_t obs = -1;   // OBS=n; -1: not given
  bool setsPasswords() const { return hasRead || hasWrite || hasAlter; }
};

// Parses the text inside the parentheses of a data set options clause ("read=x label='a b'") into
// *out, adding to what it holds. false with SAS's ERROR text (without "ERROR: ") for an option it
// does not know or a bad value; *out is then unchanged.
bool parseDsOptions(const std::string &text, DsOptions *out, std::string *why);

// A "lib.member" text as the link program sends it: an optional libref (WORK when none), the
// member, an optional options clause. The member is a SAS name or a name literal ('54-cookie'n,
// "it's"n) of an extended member name: a task's text takes literals as if VALIDMEMNAME=EXTEND held.
// Librefs and SAS names upper case, the name of a literal as written (memberKey). false with the
// ERROR text when it is not of that shape.
struct LibMember {
  std::string lib, member;
  DsOptions options;
  std::string name() const { return datasetText(lib, member); }  // "LIB.MEMBER", "LIB.'54-cookie'n"
};
bool parseLibMember(const std::string &text, LibMember *out, std::string *why);

// What a data set's side file says.
struct Protection {
  bool read = false, write = false, alter = false;  // a password is set at that level
  bool encrypted = false;
  bool damaged = false;  // the side file is there but cannot be read: every access is refused
};
Protection protectionOf(const std::string &folder, const std::string &member);

enum class Access { Read, Replace };

// Whether the options' passwords open the member for that access. false with SAS's ERROR text
// ("Invalid or missing READ password on member WORK.X.DATA."); name is "LIB.MEMBER".
bool checkAccess(const std::string &folder, const std::string &member, const std::string &name, Access access,
                 const DsOptions &options, std::string *why);

// Writes (or, without passwords, removes) the side file of a data set just made from options.
// false with the reason.
bool storeProtection(const std::string &folder, const std::string &member, const DsOptions &options,
                     std::string *why);
// Changes the passwords of an existing data set (PROC DATASETS MODIFY): the levels the options
// give get their new password, the others keep theirs; the ENCRYPT flag stays as it was made.
bool updateProtection(const std::string &folder, const std::string &member, const DsOptions &options,
                      std::string *why);
// Removes the side file (the data set is gone).
void dropProtection(const std::string &folder, const std::string &member);

// A source line with the value of every READ=, WRITE=, ALTER=, PW= and ENCRYPTKEY= replaced by
// XXXXXXXX, as SAS echoes it.
std::string maskPasswords(const std::string &line);
// Whether the text holds a password option (maskPasswords would change it).
bool hasPasswordOption(const std::string &text);

// The SHA-256 of data, as 32 bytes (exposed for tests).
std::string sha256(const std::string &data);

}  // namespace sas

#endif
