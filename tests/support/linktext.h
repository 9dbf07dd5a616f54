// tests/support/linktext.h -- reads one expression from a link as InputForm text, for assertions.
#ifndef TESSEL_TEST_LINKTEXT_H
#define TESSEL_TEST_LINKTEXT_H

#include <string>

#include "wstp.h"

// The next expression on the link in InputForm (`f[a, "s", 1, 2.5]`), or "<error N>" when the
// link fails part way.
std::string readExpressionText(WSLINK link);

// Puts one expression written in InputForm on the link: integers, reals (1.5), strings with
// \" and \\ escapes, symbols, {a, b}, f[a, b], a -> b. It ends the packet (WSEndPacket).
// false when the text does not parse or a put fails. For tests only: no precedence beyond ->.
bool putExpressionText(WSLINK link, const std::string &text);

// A loopback link with its environment, released by the destructor; tests set stdlink to it.
struct LoopbackFixture {
    WSENV env = nullptr;
    WSLINK link = nullptr;
    LoopbackFixture();
    ~LoopbackFixture();
};

#endif
