// tests/options/optionsTestSupport.h -- drives the option parsers through a loopback link as stdlink.
//
// A call is put on the loopback link as the kernel sends an argument list, and its List head is
// read as the dispatcher reads it; the parser then reads the rest. A failing parser opens the
// answer; the test completes it with $Failed and reads the whole answer back as InputForm text.
#ifndef TESSEL_TEST_OPTIONSTESTSUPPORT_H
#define TESSEL_TEST_OPTIONSTESTSUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "core/LinkContext.h"
#include "linktext.h"
#include "wstp.h"

class LinkCallTest : public ::testing::Test {
protected:
    LoopbackFixture m_loop;

    void SetUp() override
    {
        ASSERT_NE(m_loop.link, nullptr);
        stdlink = m_loop.link;
        tsl.m_hInstance = GetModuleHandleA(nullptr);
        tsl.m_bVerboseDebugMode = 0;
    }
    void TearDown() override { stdlink = nullptr; }

    // Puts the argument list text (a List) and reads its head; false when that fails.
    bool sendCall(const std::string &list)
    {
        int n = 0;
        return putExpressionText(m_loop.link, list) && WSTestHead(m_loop.link, "List", &n);
    }
    // Completes an open answer with result and reads the whole answer back.
    std::string finishAnswer(const char *result = "$Failed")
    {
        WSPutSymbol(m_loop.link, result);
        WSEndPacket(m_loop.link);
        std::string answer = readExpressionText(m_loop.link);
        WSNewPacket(m_loop.link); // done with the answer, as the kernel is
        return answer;
    }
    // The rest of the call as the parser left it, up to the end of the packet.
    std::string nextElement() { return readExpressionText(m_loop.link); }
    void endCall()
    {
        WSNewPacket(m_loop.link);
        WSClearError(m_loop.link);
    }
};

// The opening every failure answer shares, and the whole expected answer.
inline std::string tesselMessage(const std::string &name, const std::string &args = "")
{
    return "CompoundExpression[Message[MessageName[Tessel, \"" + name + "\"]" + (args.empty() ? "" : ", " + args)
        + "], $Failed]";
}

inline std::string exportMessage(const std::string &name, const std::string &args = "")
{
    return "CompoundExpression[Message[MessageName[TSLExport, \"" + name + "\"]" + (args.empty() ? "" : ", " + args)
        + "], $Failed]";
}

inline std::string quoted(const std::string &s)
{
    return "\"" + s + "\"";
}

#endif
