// tests/support/linktext.h -- reads one expression from a link as InputForm text, for assertions.
#ifndef TESSEL_TEST_LINKTEXT_H
#define TESSEL_TEST_LINKTEXT_H

#include <string>

#include "wstp.h"

// The next expression on the link in InputForm (`f[a, "s", 1, 2.5]`), or "<error N>" when the
// link fails part way.
std::string readExpressionText(WSLINK link);

// A loopback link with its environment, released by the destructor; tests set stdlink to it.
struct LoopbackFixture {
    WSENV env = nullptr;
    WSLINK link = nullptr;
    LoopbackFixture();
    ~LoopbackFixture();
};

#endif
