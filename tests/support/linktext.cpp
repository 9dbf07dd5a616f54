// tests/support/linktext.cpp -- expressions onto and off a link as text, through the kernel
// stand-in's own reader, printer and link puts and gets (peers/kernel, library kernelexpr).
#include "linktext.h"

#include "kernel/linkio.h"
#include "kernel/parser.h"
#include "kernel/printer.h"

std::string readExpressionText(WSLINK link)
{
    kernel::Expr e;
    int got = kernel::getExpr(link, &e);
    if (got == 2)
        return "<error too deep>";
    if (got != 1)
        return "<error " + std::to_string(WSError(link)) + ">";
    return kernel::fullForm(e);
}

bool putExpressionText(WSLINK link, const std::string &text)
{
    kernel::Expr e = kernel::parseExpression(text);
    return e && kernel::putExpr(link, e) && WSEndPacket(link) != 0;
}

LoopbackFixture::LoopbackFixture()
{
    env = WSInitialize(nullptr);
    int err = 0;
    link = WSLoopbackOpen(env, &err);
}

LoopbackFixture::~LoopbackFixture()
{
    if (link != nullptr)
        WSClose(link);
    if (env != nullptr)
        WSDeinitialize(env);
}

std::string callAsAnswerLoop(const std::string &args, const std::function<void(WSLINK)> &work, std::string *pAfter)
{
    LoopbackFixture lb;
    stdlink = lb.link;
    putExpressionText(lb.link, "{" + args + "}");
    int n = 0;
    WSTestHead(lb.link, "List", &n);
    work(lb.link);
    WSEndPacket(lb.link);
    WSPutSymbol(lb.link, "Sentinel");
    WSEndPacket(lb.link);
    WSNewPacket(lb.link);
    std::string text = readExpressionText(lb.link);
    WSNewPacket(lb.link);
    *pAfter = readExpressionText(lb.link);
    stdlink = nullptr;
    return text;
}
