// tests/sas/sas7bdatSamples.h -- the data sets the SAS7BDAT writer's tests write: numbers with
// every kind of missing value, character values up to 32767 bytes, thousands of columns, many
// pages of rows, no rows; with formats, informats, labels and data set labels.
//
// The round trip test reads them back through the stand-in's reader; sas7bdatSamples.exe writes
// them with a JSON description of what they hold, for the check with other readers.
#ifndef TESSEL_TESTS_SAS7BDAT_SAMPLES_H
#define TESSEL_TESTS_SAS7BDAT_SAMPLES_H

#include <string>
#include <vector>

#include "sas/dataset.h"

namespace samples {

struct Sample {
  std::string member;  // lower case, the file's base name
  sas::Dataset ds;
};

std::vector<Sample> writerSamples();

// The sample as JSON: {"member", "label", "columns": [{name, numeric, length, label, format,
// informat}], "rows": [[number | null | {"missing": "A"} | "text"]]}; a character value without
// its trailing blanks, a "." missing value as null.
std::string describe(const Sample &s);

}  // namespace samples

#endif
