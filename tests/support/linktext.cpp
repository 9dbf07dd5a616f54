// tests/support/linktext.cpp -- reads expressions from a link as InputForm text.
#include "linktext.h"

#include <cctype>
#include <cstdio>
#include <vector>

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

// ---- Writing InputForm text ----

namespace {

// A tiny InputForm reader that builds the expression tree first, so that each function is put
// with its argument count known.
struct TextExpr {
    enum Kind { kInt, kReal, kString, kSymbol, kFunction } kind = kSymbol;
    std::string text; // digits, string contents, symbol name or head
    std::vector<TextExpr> args;
};

struct TextReader {
    const std::string &s;
    size_t i = 0;
    void skipBlanks()
    {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\n' || s[i] == '\t'))
            i++;
    }
    bool readList(char close, std::vector<TextExpr> &out)
    {
        skipBlanks();
        if (i < s.size() && s[i] == close) {
            i++;
            return true;
        }
        for (;;) {
            TextExpr e;
            if (!readRule(e))
                return false;
            out.push_back(std::move(e));
            skipBlanks();
            if (i < s.size() && s[i] == ',') {
                i++;
                continue;
            }
            if (i < s.size() && s[i] == close) {
                i++;
                return true;
            }
            return false;
        }
    }
    bool readRule(TextExpr &e)
    {
        TextExpr lhs;
        if (!readAtom(lhs))
            return false;
        skipBlanks();
        if (s.compare(i, 2, "->") == 0) {
            i += 2;
            TextExpr rhs;
            if (!readRule(rhs))
                return false;
            e.kind = TextExpr::kFunction;
            e.text = "Rule";
            e.args.push_back(std::move(lhs));
            e.args.push_back(std::move(rhs));
            return true;
        }
        e = std::move(lhs);
        return true;
    }
    bool readAtom(TextExpr &e)
    {
        skipBlanks();
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c == '{') {
            i++;
            e.kind = TextExpr::kFunction;
            e.text = "List";
            return readList('}', e.args);
        }
        if (c == '"') {
            i++;
            e.kind = TextExpr::kString;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size())
                    i++;
                e.text += s[i++];
            }
            if (i >= s.size())
                return false;
            i++;
            return true;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            size_t start = i++;
            bool real = false;
            while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.')) {
                real = real || s[i] == '.';
                i++;
            }
            e.kind = real ? TextExpr::kReal : TextExpr::kInt;
            e.text = s.substr(start, i - start);
            return true;
        }
        size_t start = i;
        while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '$' || s[i] == '`' || s[i] == '_'))
            i++;
        if (i == start)
            return false;
        e.kind = TextExpr::kSymbol;
        e.text = s.substr(start, i - start);
        skipBlanks();
        if (i < s.size() && s[i] == '[') {
            i++;
            e.kind = TextExpr::kFunction;
            return readList(']', e.args);
        }
        return true;
    }
};

bool putTextExpr(WSLINK link, const TextExpr &e)
{
    switch (e.kind) {
    case TextExpr::kInt: return WSPutInteger64(link, std::stoll(e.text)) != 0;
    case TextExpr::kReal: return WSPutDouble(link, std::stod(e.text)) != 0;
    case TextExpr::kString: return WSPutString(link, e.text.c_str()) != 0;
    case TextExpr::kSymbol: return WSPutSymbol(link, e.text.c_str()) != 0;
    case TextExpr::kFunction:
        if (!WSPutFunction(link, e.text.c_str(), static_cast<int>(e.args.size())))
            return false;
        for (const TextExpr &a : e.args)
            if (!putTextExpr(link, a))
                return false;
        return true;
    }
    return false;
}

} // namespace

bool putExpressionText(WSLINK link, const std::string &text)
{
    TextReader r{text};
    TextExpr e;
    if (!r.readRule(e))
        return false;
    r.skipBlanks();
    if (r.i != text.size())
        return false;
    return putTextExpr(link, e) && WSEndPacket(link) != 0;
}
