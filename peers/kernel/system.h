// peers/kernel/system.h -- what the kernel does to the machine for its scripts: files and
// folders, copies of the installation folder, the user's Documents folder, and registry values.
//
// Every routine reports a failure with a reason (the system's message for the error) instead of
// throwing; the evaluator turns the reason into a message line.
#ifndef TESSEL_KERNEL_SYSTEM_H
#define TESSEL_KERNEL_SYSTEM_H

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace kernel {

// The system's text for a Windows error code, without its line end, e.g. "The system cannot find
// the file specified. (error 2)".
std::string systemErrorText(DWORD code);

// ---- Files and folders ----------------------------------------------------------------------

// The parts joined with backslashes; no separator is doubled where a part already ends (or the
// next begins) with one, and empty parts are left out.
std::string fileNameJoin(const std::vector<std::string> &parts);
bool directoryQ(const std::string &path);
bool fileExistsQ(const std::string &path);  // a file or a folder

// The names (not paths) of the files and folders directly in `dir` that match `pattern` (* and ?),
// sorted by their bytes; "." and ".." are left out. A folder that does not exist has no names.
// 0 with *why when the pattern holds a separator.
int listNames(const std::string &dir, const std::string &pattern, std::vector<std::string> *names,
              std::string *why);

// Writes `bytes` as the whole content of `path` (created or replaced). *why is the system's
// text for the error (without the path), as for deleteOneFile.
int writeFileBytes(const std::string &path, const std::string &bytes, std::string *why);
// The whole lines a file written by another process has gained since *offset (bytes already
// taken), without their CR LF or LF; *offset moves past them. A line still being written (no line
// end yet) is taken next time; a file that became shorter (replaced) is read from its start; a
// file that cannot be opened gives none.
std::vector<std::string> readNewLines(const std::string &path, unsigned long long *offset);
// The whole content of the file `path`; 0 with *why when it cannot be read or holds more than
// `limit` bytes.
int readFileBytes(const std::string &path, size_t limit, std::string *bytes, std::string *why);
// Copies the file `from` to `to`, which must not exist yet.
int copyOneFile(const std::string &from, const std::string &to, std::string *why);
// The paths, relative to `dir` ("a.log", "sub\\b.txt"), of the files in `dir` and its subfolders
// whose bytes hold `text` (not empty), matched without regard to case (ASCII letters), sorted by
// their bytes. Links to folders are not followed; a file that cannot be read counts as holding it,
// so that a search for a secret never passes over what it could not look into.
int filesContaining(const std::string &dir, const std::string &text, std::vector<std::string> *paths,
                    std::string *why);
// Deletes a file; *notFound is set when there was none.
int deleteOneFile(const std::string &path, bool *notFound, std::string *why);

// A new folder with a unique name below `parent`; "" with *why when none could be made.
std::string makeUniqueFolder(const std::string &parent, const std::string &prefix, std::string *why);
// Removes a folder with everything in it. Links to folders (reparse points) are removed, not
// followed. Best effort: what cannot be removed stays.
void removeTree(const std::string &path);

// A copy of the folder `from` (which must exist) into the new folder `to`, recursively, with the
// entries named in `omit` left out and those named in `rename` copied under their new names.
// Names are paths relative to `from` ("Tessel.wl", "sub\\x.txt"), compared without regard to case;
// a new name is a plain file name. Every name given must exist in `from`.
int copyInstallation(const std::string &from, const std::string &to,
                     const std::vector<std::string> &omit,
                     const std::vector<std::pair<std::string, std::string>> &rename,
                     std::string *why);

// ---- The Documents folder -------------------------------------------------------------------

// The user's Documents folder (CSIDL_PERSONAL) without a trailing backslash; "" when the system
// cannot say.
std::string documentsFolder();
// Makes `path` (made absolute) the user's Documents folder for the programs started afterwards:
// the "Personal" value under Explorer's "User Shell Folders" and "Shell Folders" keys of the
// current user, and the folder itself (with its parents). *made receives the absolute path.
int setDocumentsFolder(const std::string &path, std::string *made, std::string *why);

// ---- Registry values ------------------------------------------------------------------------

// "HKCU\\Software\\X" (also HKEY_CURRENT_USER, HKLM, HKEY_LOCAL_MACHINE, HKCR, HKU): the root key
// and the path below it. 0 when the root is unknown or no path follows it.
int parseRegistryKey(const std::string &key, HKEY *root, std::string *subKey);

struct RegistryValue {
  enum Kind { Missing, Integer, String, Other } kind = Missing;
  unsigned long long integer = 0;  // REG_DWORD, REG_QWORD
  std::string text;                // REG_SZ, REG_EXPAND_SZ (not expanded), up to the first zero
  DWORD type = REG_NONE;           // the stored type
};

// The key is created when it does not exist.
int setRegistryDword(const std::string &key, const std::string &name, DWORD value, std::string *why);
// REG_SZ; with `terminator` the stored bytes end with a zero byte, as they normally do.
int setRegistryString(const std::string &key, const std::string &name, const std::string &text,
                      bool terminator, std::string *why);
// Missing when the key or the value does not exist; 0 with *why on other errors.
int readRegistryValue(const std::string &key, const std::string &name, RegistryValue *out,
                      std::string *why);
// 1 deleted, 0 there was none, -1 an error (*why).
int deleteRegistryValue(const std::string &key, const std::string &name, std::string *why);

}  // namespace kernel

#endif
