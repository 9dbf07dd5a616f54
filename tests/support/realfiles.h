// tests/support/realfiles.h -- the real SAS files beside the repository (../shared/realdata) and
// the values their source projects published for them, for the tests that read those files: the
// SAS7BDAT reader's own test and the import through the whole system.
//
// Beside a file "<name>.sas7bdat" its source may have put "<name>.csv" (values, some written
// through their formats) and "<name>_meta.csv" (names, types, lengths, formats, labels); a few
// files have values written by another reader elsewhere (expectedCsvs). A value is compared the
// way the CSV wrote it: numbers as far as the text rounds them, dates as the same calendar day,
// texts byte for byte in the session encoding (WINDOWS-1252), missing as missing.
#ifndef TESSEL_TESTS_REALFILES_H
#define TESSEL_TESTS_REALFILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "sas/dataset.h"

namespace realfiles {

// Every file under dir/rel whose name ends in ext (without regard to case), as paths relative to
// dir with '/' separators, in the order the folder lists them.
void listFiles(const std::string &dir, const std::string &rel, const std::string &ext, std::vector<std::string> *out);

// s without trailing blanks and NULs.
std::string rstrip(std::string s);
// A CSV text (a UTF-8 byte order mark skipped; quoted cells with doubled quotes; CR LF or LF) as
// rows of cells; lines without any cell are left out.
std::vector<std::vector<std::string>> parseCsv(std::string text);
// Days from 1960-01-01 to the given day of the proleptic Gregorian calendar.
int64_t sasDay(int64_t y, int64_t m, int64_t d);
// UTF-8 text (as the CSVs are written) in the session encoding.
std::string fromUtf8(const std::string &s);

enum class Verdict { same, differs, notCompared };
// A numeric value against the CSV's text of it: a number (as rounded there), a percentage, a
// calendar date, a date and time, or a time of day. Texts of other formatted shapes are not
// compared. var gives the format and the stored length (8 when not known).
Verdict compareNumber(const sas::Value &v, const sas::Variable &var, const std::string &cell, bool formatted);

// The CSVs of expected values for file (a path under root, as listFiles gives it).
std::vector<std::string> expectedCsvs(const std::string &root, const std::string &file);
// Whether file is one its source project keeps as damaged, which a reader must refuse.
bool isRefused(const std::string &file);
// Whether a file is a data set without variables: it reads (its observations hold nothing), but
// the import refuses it, since a table needs a column.
bool hasNoVariables(const std::string &file);

// The rows against a CSV whose first line names the columns: every cell that can be compared must
// be equal (a failure names file, row and column; at most 10 per file). Counts the cells compared
// and those written in formats not compared. Without missingKinds the rows say only that a number is
// missing, not which missing value (.A to .Z, ._) it is, and any missing value of the CSV matches.
void compareWithCsv(const std::string &file, const std::vector<sas::Variable> &vars,
                    const std::vector<std::vector<sas::Value>> &rows, const std::string &csvPath, int *compared,
                    int *skipped, bool missingKinds = true);
// The variables against a "_meta.csv": number, name, type, length, format, label. Without
// numericLengths the lengths of numeric variables are not compared (where they are not known).
void compareWithMeta(const std::string &file, const std::vector<sas::Variable> &vars, const std::string &metaPath,
                     bool numericLengths);

}  // namespace realfiles

#endif
