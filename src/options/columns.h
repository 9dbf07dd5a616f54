// options/columns.h -- the per-column arrays of the data set being read or written, and the
// classification of SAS formats into dates, datetimes and times.
#ifndef TESSEL_COLUMNS_H
#define TESSEL_COLUMNS_H

enum eSASFormatClass {
    eSASFormatClass_other = 0,    // not a date, time or datetime format (also every refused text)
    eSASFormatClass_date = 1,     // SAS dates: days since 1 January 1960
    eSASFormatClass_datetime = 2, // SAS datetimes: seconds since 1 January 1960 00:00:00
    eSASFormatClass_time = 3      // SAS times: seconds since midnight
};

constexpr int kFormatClassBufferSize = 128; // classified texts have at most 127 characters

// The class of a format or informat text such as DATE9. or DATETIME20., decided by the name at
// its start. Null, shorter than 3, longer than 127, starting with a blank or without a "." give 0.
// The text is not changed.
int classifySASFormat(const char *szFormat);

// Makes the seven arrays for n columns (n >= 1), every text entry null; frees earlier arrays
// first. 1 on success; 0 when out of memory (or n < 1), with no array left and m_nCols 0.
unsigned allocColumnArrays(int n);
// Frees every text of the arrays and the arrays; nulls them and sets m_nCols 0. Safe to repeat.
void freeColumnArrays(void);

#endif
