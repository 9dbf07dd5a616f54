// files/files.h -- program and result files: the program files SAS runs, the format-width file,
// the print-to log and listing of the last run, and the existence test used everywhere.
//
// A routine that returns 0 after writing a message has discarded the rest of the incoming packet
// and opened the answer with CompoundExpression[Message[...], ; its caller writes the result and
// ends the packet. The exceptions say so.
#ifndef TESSEL_FILES_H
#define TESSEL_FILES_H

#include <windows.h>

// ---- The Win32 calls whose failure paths matter to the working files, reachable through a table ----
// Tests swap entries to inject a failed or short write or a size; the product never changes them.
struct FileSyscalls {
    HANDLE(WINAPI *pfnCreateFileA)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
    BOOL(WINAPI *pfnWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
    BOOL(WINAPI *pfnGetFileSizeEx)(HANDLE, PLARGE_INTEGER);
    BOOL(WINAPI *pfnDeleteFileA)(LPCSTR);
};
extern FileSyscalls g_fileSyscalls;
extern const FileSyscalls g_fileSyscallsReal; // the real calls, to restore the table

// 1 if the path names an existing file or folder, else 0; null or empty gives 0. Normalises the
// caller's string in place first: a backslash directly after a backslash is removed (scanning from
// the second character, so a run of three becomes two), then a trailing backslash is cut off,
// except the one of a drive root ("C:\\" stays as it is).
int fileExists(char *pszPath);

// Writes SAS program text to its file. Function id 3 (tslStartSAS) selects the start-up program
// file, which is written once and then kept (1 without writing when it exists); any other id the
// temporary program file, whose name is reused while the file exists. 1 when the text is in its
// file. 0: a temporary file that cannot be deleted shows an Error alert only (no message); every
// other failure opens the answer, a name that does not fit as a file that cannot be opened. A
// failed or short write deletes the cut file and forgets its name, so that the next call writes the
// program again instead of keeping a cut one.
int saveSASProgramToTempFile(int nFunctionId, const char *pszText);

// Overwrites the temporary program file with zero bytes over its whole length, then deletes it, so
// that a program holding a secret (a password typed into the user's code) does not stay readable on
// disk once its task has ended. The name stays: the next program builds a new file. 1 when the file
// is gone (also when there was none); 0 when it could not be overwritten or deleted (nothing is
// written to the kernel).
int wipeTempProgramFile(void);

// Writes pszText as a SAS string literal into pszOut (cbOut bytes, the terminator included): in
// single quotes, each single quote inside doubled. SAS takes such a literal as written wherever it
// stands, in a %let as in a statement: an & or % inside starts no macro reference or statement and a
// semicolon ends nothing, so a folder name reaches SAS as the user named it. 1 when it fits; 0
// leaves pszOut empty (a cut literal would name another file).
int quoteSASLiteral(const char *pszText, char *pszOut, size_t cbOut);

// Writes the FormatWidth rules for the SAS side; 1 also when there are none (nothing is touched).
int writeFormatWidthFile(void);

// Deletes the print-to log and listing of the last run; Error alerts on failure unless bQuiet. A
// file held open for a moment (another link program on the same SAS session reading it, SAS still
// closing it) is tried again, 20 attempts 50 ms apart, and shows no alert once it goes; a file
// another program deleted meanwhile is gone, not a failure.
void deletePrinttoFiles(int bQuiet);

// Read the whole print-to log (listing) into m_logContents (m_lstContents); 1 on success. A file
// held open by another process is tried four times, a second apart. A file of more than 0x7ffffffe
// bytes (the buffer's int length, with the terminator) is refused with outOfMem.
int readLogFile(const char *pszPath);
int readLstFile(const char *pszPath);

// Builds "<temp folder><prefix><UTC time as Y M D h m s, no leading zeros>_<process id>.sas" into
// pszPath (1025 bytes, limit 1024 with the terminator, so at most 1023 characters). The process id
// keeps the files of two link programs that share the temp folder apart. 1 when the name fits; 0
// leaves pszPath empty (a cut name would name another file).
int buildProgramFileName(char *pszPath, const char *pszPrefix);

// Deletes this program's own working files (its program files, exchange file, format-width file);
// at shut-down. Safe to repeat.
void deleteOwnWorkingFiles(void);
// Frees the log and listing buffers; safe to repeat.
void releaseResultBuffers(void);

#endif
