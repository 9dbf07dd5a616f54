// tests/support/memberListing.h -- the member listing a SAS side writes into the data exchange
// file (WORK.MEMLIST with NAME, character 32, and FILESIZE, numeric), through calyx.dll's own
// write API.
#ifndef TESSEL_TESTS_MEMBERLISTING_H
#define TESSEL_TESTS_MEMBERLISTING_H

#include <string>
#include <vector>

// Loads the library at dll and writes the listing of names into the exchange file blob; false when
// the library or an entry point is missing or a call of it fails.
bool writeMemberListing(const std::string &dll, const std::string &blob, const std::vector<std::string> &names);

#endif
