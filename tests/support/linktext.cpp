// tests/support/linktext.cpp -- reads expressions from a link as InputForm text.
#include "linktext.h"

#include <cstdio>

static bool readInto(WSLINK link, std::string &out)
{
    switch (WSGetType(link)) {
    case WSTKFUNC: {
        const char *head = nullptr;
        int n = 0;
        if (!WSGetFunction(link, &head, &n))
            return false;
        out += head;
        WSReleaseSymbol(link, head);
        out += "[";
        for (int i = 0; i < n; i++) {
            if (i > 0)
                out += ", ";
            if (!readInto(link, out))
                return false;
        }
        out += "]";
        return true;
    }
    case WSTKSTR: {
        const char *s = nullptr;
        if (!WSGetString(link, &s))
            return false;
        out += '"';
        for (const char *p = s; *p; p++) {
            if (*p == '"' || *p == '\\')
                out += '\\';
            out += *p;
        }
        out += '"';
        WSReleaseString(link, s);
        return true;
    }
    case WSTKSYM: {
        const char *s = nullptr;
        if (!WSGetSymbol(link, &s))
            return false;
        out += s;
        WSReleaseSymbol(link, s);
        return true;
    }
    case WSTKINT: {
        wsint64 i = 0;
        if (!WSGetInteger64(link, &i))
            return false;
        out += std::to_string(i);
        return true;
    }
    case WSTKREAL: {
        double d = 0;
        if (!WSGetDouble(link, &d))
            return false;
        char buf[40];
        snprintf(buf, sizeof buf, "%.17g", d);
        out += buf;
        return true;
    }
    default:
        return false;
    }
}

std::string readExpressionText(WSLINK link)
{
    std::string out;
    if (!readInto(link, out))
        return "<error " + std::to_string(WSError(link)) + ">";
    return out;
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
