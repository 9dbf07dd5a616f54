// tests/support/linktext.h -- expressions onto and off a link as text, for assertions; the kernel
// stand-in's reader and printer do the work.
#ifndef TESSEL_TEST_LINKTEXT_H
#define TESSEL_TEST_LINKTEXT_H

#include <string>

#include "wstp.h"

// The next expression on the link in FullForm (`f[a, "s", 1, 2.5, Rule[b, 2.]]`, strings escaped
// as the kernel prints them), or "<error N>" when the link fails part way.
std::string readExpressionText(WSLINK link);

// Puts one expression written in InputForm (the kernel stand-in's input language: {a, b},
// f[a, b], a -> b, strings with escapes, ...) on the link and ends the packet (WSEndPacket).
// false when the text does not parse or a put fails.
bool putExpressionText(WSLINK link, const std::string &text);

// A loopback link with its environment, released by the destructor; tests set stdlink to it.
struct LoopbackFixture {
    WSENV env = nullptr;
    WSLINK link = nullptr;
    LoopbackFixture();
    ~LoopbackFixture();
};

#endif
