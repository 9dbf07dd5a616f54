// tests/support/linktext.h -- expressions onto and off a link as text, for assertions; the kernel
// stand-in's reader and printer do the work.
#ifndef TESSEL_TEST_LINKTEXT_H
#define TESSEL_TEST_LINKTEXT_H

#include <functional>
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

// One call as the answer loop makes it: the arguments args (InputForm, without the braces) on a
// loopback link that is stdlink meanwhile, its head read, then work(link) writes the answer, whose
// packet is ended. The answer's text; in *pAfter what follows it ("Sentinel" when the call wrote
// exactly one answer).
std::string callAsAnswerLoop(const std::string &args, const std::function<void(WSLINK)> &work, std::string *pAfter);

#endif
