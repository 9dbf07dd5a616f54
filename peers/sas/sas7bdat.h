// peers/sas/sas7bdat.h -- reads SAS7BDAT data set files through the store's DatasetReader, and
// writes them (uncompressed, 64-bit, little-endian) for the store's writers.
//
// The reader streams the file a page at a time: open() reads the header and the pages that carry
// the column metadata, then next() decodes one row at a time from the current page, so a data set
// of any size needs one page and one row of memory. Uncompressed, RLE ("SASYZCRL") and RDC
// ("SASYZCR2") compressed rows are read, from 32- and 64-bit files of either byte order; rows
// marked deleted are skipped. Character data, names, labels and formats are converted from the
// file's encoding (header byte 70) into the session encoding, WINDOWS-1252.
#ifndef TESSEL_SAS_SAS7BDAT_H
#define TESSEL_SAS_SAS7BDAT_H

#include <memory>
#include <string>
#include <vector>

#include "sas/dataset.h"

namespace sas {

// The file at path as a data set; null with the reason in why when it is not a SAS7BDAT file the
// reader can read (damaged, truncated, a feature it does not know). Damage found later, while rows
// are read, ends next() with the reason in error().
std::unique_ptr<DatasetReader> openSas7bdat(const std::string &path, std::string *why);

// Writes one data set file at path, row by row. Nothing renames it: the store writes a temporary
// file and replaces the member once finish() has succeeded.
class Sas7bdatWriter {
 public:
  virtual ~Sas7bdatWriter() = default;  // without finish: the file is closed as it is
  virtual bool add(const std::vector<Value> &row) = 0;  // false on a write error (GetLastError says why)
  // Writes the last page and the counts and times; false with the reason.
  virtual bool finish(std::string *why) = 0;
};

// A writer of the data set info (info.nobs is ignored: rows are counted as they come) as a file
// whose header names the data set name; null with the reason in why (the file cannot be made, an
// observation too long for a page).
std::unique_ptr<Sas7bdatWriter> createSas7bdat(const std::string &path, const std::string &name,
                                               const DatasetInfo &info, std::string *why);

// The name of the encoding whose SAS code is code (header byte 70), e.g. 20 -> "UTF-8"; "" for a
// code the reader does not know (its data are then taken as they are).
std::string sas7bdatEncodingName(int code);

// Text in the Windows code page codePage converted to the session encoding (WINDOWS-1252);
// characters it cannot hold become '?'. Tests use it to compare text from UTF-8 files.
std::string toSessionEncoding(const std::string &text, unsigned codePage);

}  // namespace sas

#endif
