// peers/sas/dataset.h -- data sets of the SAS stand-in and the one store that keeps them in library
// folders.
//
// Every step that reads or makes a data set goes through this interface; nothing else knows how a
// data set is laid out on disk. The store keeps every member as a SAS7BDAT file,
// "<member>.sas7bdat", read through sas7bdat.cpp and written through sas7bdatWrite.cpp.
//
// Values: a numeric value is a double; a missing numeric value carries its kind (".", ".A" to ".Z",
// "._") in `missing` and its number is not used. A character value is its bytes, padded with blanks
// to the variable's length when stored (trailing blanks are not significant, as in SAS).
#ifndef TESSEL_SAS_DATASET_H
#define TESSEL_SAS_DATASET_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sas {

struct Value {
  double num = 0;
  char missing = 0;  // numeric: 0 = a value, '.' '_' 'A'..'Z' = which missing value
  std::string str;   // character
  static Value number(double d) {
    Value v;
    v.num = d;
    return v;
  }
  static Value missingNumber(char kind = '.') {
    Value v;
    v.missing = kind;
    return v;
  }
  static Value text(std::string s) {
    Value v;
    v.str = std::move(s);
    return v;
  }
};

struct Variable {
  std::string name;  // as first written (case kept); matched without regard to case
  bool numeric = true;
  int length = 8;        // bytes: numeric 3..8, character 1..32767
  std::string label;     // empty: none
  std::string format;    // as written, e.g. "DATE9." or "$CHAR10." or "BEST12."; empty: none
  std::string informat;  // same shape as format; empty: none
};

// What a data set is, apart from its rows.
struct DatasetInfo {
  std::string label;  // the data set label; empty: none
  std::vector<Variable> vars;
  int64_t nobs = 0;
  int64_t created = 0;   // seconds since 1970-01-01 UTC
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
  std::string encoding;     // the encoding the file's text was in ("UTF-8", "WINDOWS-1252"); empty: the session's
  std::string compression;  // "NO", "CHAR" (RLE) or "BINARY" (RDC) for a SAS7BDAT file; empty: not told
  // The index of the variable named name (without regard to case), or -1.
  int find(const std::string &name) const;
};

// A member of a library as PROC DATASETS lists it.
struct MemberInfo {
  std::string name;     // upper case
  std::string memtype;  // "DATA" or "CATALOG"
  int64_t fileSize = 0;
  int64_t modified = 0;  // seconds since 1970-01-01 UTC
};

// Reads a data set row by row. Rows come in storage order; each row holds one Value per variable.
class DatasetReader {
 public:
  virtual ~DatasetReader() = default;
  virtual const DatasetInfo &info() const = 0;
  // The next row into row (resized as needed); false at the end or on a read error (then error()
  // says why in SAS's words).
  virtual bool next(std::vector<Value> *row) = 0;
  virtual const std::string &error() const = 0;
};

// Writes a data set row by row into a temporary file that replaces the member only at commit, so
// that a step that fails leaves the old data set as it was.
class DatasetWriter {
 public:
  virtual ~DatasetWriter() = default;  // without commit: nothing is replaced
  virtual bool add(const std::vector<Value> &row) = 0;
  // Replaces (or creates) the member; false with SAS's reason.
  virtual bool commit(std::string *why) = 0;
};

// ---- The store: members of the library whose folder is given ----
// Member names are matched without regard to case; files are written in lower case as SAS does.

bool datasetExists(const std::string &folder, const std::string &member);
// null with SAS's reason ("File WORK.X.DATA does not exist." is the caller's to word: why holds
// the detail) when it cannot be opened.
std::unique_ptr<DatasetReader> openDataset(const std::string &folder, const std::string &member, std::string *why);
// info.nobs is ignored (counted as rows are added); created/modified are set at commit.
std::unique_ptr<DatasetWriter> createDataset(const std::string &folder, const std::string &member,
                                             const DatasetInfo &info, std::string *why);
bool deleteDataset(const std::string &folder, const std::string &member);
// The members of a library, by name; memtype "ALL" or "" lists every kind.
std::vector<MemberInfo> listMembers(const std::string &folder, const std::string &memtype);

// Whole data sets, for steps that need all rows at once (PROC SORT, PROC MEANS with BY).
struct Dataset {
  DatasetInfo info;
  std::vector<std::vector<Value>> rows;
};
bool readDataset(const std::string &folder, const std::string &member, Dataset *out, std::string *why);
bool writeDataset(const std::string &folder, const std::string &member, const Dataset &ds, std::string *why);

}  // namespace sas

#endif
