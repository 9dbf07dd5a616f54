#!/usr/bin/env python3
# tests/messages/sent_messages.py -- every message the program can send, read from its sources:
# one line "Head::name" each, sorted, for the check that each has a text once the package is read.
#
#   sent_messages.py SRC
# A message is sent by an emitter of messages/ (putMessage ... answerSASNotRunning) or by hand
# (WSPutFunction "MessageName" followed by the symbol and the name). The function id and the
# message code of an emitter call are read as written: eFunctionID_x and eMessageCode_y, a ternary
# of them, a parameter of the routine that makes the call (followed to every call of that routine),
# or a local variable (followed to what it is given: its initialiser or assignments, and the return
# statements of a routine whose result it gets). A call whose function id or code cannot be read
# that way fails the check (exit 1), so that a new way of sending a message is looked at, not missed.
import os
import re
import sys

# emitter: (index of the function id or a fixed head, index of the code or a fixed name)
EMITTERS = {
    "putMessage": (0, 1),
    "putMessageInt": (0, 1),
    "putMessageIntInt": (0, 1),
    "putMessageStrInt": (0, 1),
    "answerMessage": (0, 1),
    "putMessageIntIntInt": ("eFunctionID_export", 0),
    "putMessageBatchStatusFull": ("eFunctionID_submit", "eMessageCode_SASSystemBatchStatusFull"),
    "putMessageOptionTooLong": ("eFunctionID_default", "eMessageCode_optionValueExceedsAllowedLen"),
    "answerInternal": ("eFunctionID_default", "eMessageCode_internalError"),
    "answerInternalError": ("eFunctionID_default", "eMessageCode_internalError"),
    "answerSASNotRunning": ("eFunctionID_default", "eMessageCode_SASIsNotRunning"),
}
# Messages of the kernel's own that the program asks the kernel to raise: not the program's texts.
KERNEL_OWN = {"$ParentLink"}

IDENT = re.compile(r"[A-Za-z_]\w*$")
FUNC_DEF = re.compile(r"^(?P<static>static\s+)?(?:inline\s+)?[A-Za-z_][\w\s\*&:<>,]*?\b(?P<name>[A-Za-z_]\w*)\s*\((?P<params>[^;{]*?)\)\s*(?:const\s*)?\{",
                      re.M | re.S)


class Unresolved(Exception):
    pass


def strip_comments(text):
    # Comments and the contents of string literals go; strings keep their quotes (empty).
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(" " + "\n" * text.count("\n", i, j))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1] if c == '"' else "' '")
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_args(text, start):
    # text[start] is just after "(": the top-level arguments and the index after ")".
    depth, args, cur, i = 0, [], [], start
    while i < len(text):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                args.append("".join(cur).strip())
                return [a for a in args if a != ""] if args == [""] else args, i + 1
            depth -= 1
        elif c == "," and depth == 0:
            args.append("".join(cur).strip())
            cur = []
            i += 1
            continue
        cur.append(c)
        i += 1
    raise Unresolved("unbalanced call")


class Source:
    def __init__(self, path, raw):
        self.path = path
        self.raw = raw
        self.text = strip_comments(raw)
        self.funcs = []  # (name, static, params, body start, body end)
        for m in FUNC_DEF.finditer(self.text):
            name = m.group("name")
            if name in ("if", "for", "while", "switch", "catch", "return", "sizeof"):
                continue
            body_start = m.end()
            depth, i = 1, body_start
            while i < len(self.text) and depth:
                depth += {"{": 1, "}": -1}.get(self.text[i], 0)
                i += 1
            params = [p.strip() for p in m.group("params").split(",") if p.strip() and p.strip() != "void"]
            names = []
            for p in params:
                p = p.split("=")[0].strip()
                pm = re.search(r"([A-Za-z_]\w*)\s*(\[[^\]]*\])?$", p)
                names.append(pm.group(1) if pm else "")
            self.funcs.append((name, bool(m.group("static")), names, body_start, i, path))

    def enclosing(self, pos):
        for f in self.funcs:
            if f[3] <= pos < f[4]:
                return f
        return None

    def line(self, pos):
        return self.text.count("\n", 0, pos) + 1


def calls_of(sources, name, owner):
    # Every call of routine name: in owner's file when it is static there, else in every file that
    # does not define a static routine of its own with that name.
    pattern = re.compile(r"(?<![\w.>])" + re.escape(name) + r"\s*\(")
    static_in = {s.path for s in sources for f in s.funcs if f[0] == name and f[1]}
    for s in sources:
        if owner[1] and s.path != owner[5]:
            continue
        if not owner[1] and s.path in static_in:
            continue
        for m in pattern.finditer(s.text):
            f = s.enclosing(m.start())
            if f is not None and f[0] == name and f[3] > m.start():
                continue
            if f is None:
                continue  # a declaration or the definition itself
            args, _ = split_args(s.text, m.end())
            yield s, m.start(), args


def resolve(sources, src, pos, expr, kind, depth=0):
    # The set of eFunctionID_/eMessageCode_ names expr can hold at pos in src.
    if depth > 12:
        raise Unresolved("too deep")
    expr = expr.strip()
    while expr.startswith("(") and expr.endswith(")"):
        expr = expr[1:-1].strip()
    prefix = "eFunctionID_" if kind == "fid" else "eMessageCode_"
    if kind == "fid" and expr == "0":
        return {"eFunctionID_default"}
    if IDENT.match(expr) and expr.startswith(prefix):
        return {expr}
    m = re.match(r"^(.*?)\?(.*):(.*)$", expr, re.S)
    if m:
        return resolve(sources, src, pos, m.group(2), kind, depth + 1) | resolve(sources, src, pos, m.group(3), kind, depth + 1)
    f = src.enclosing(pos)
    if f is None:
        raise Unresolved(expr)
    call = re.match(r"^([A-Za-z_]\w*)\s*\((.*)\)$", expr, re.S)
    if call:
        return returns_of(sources, call.group(1), kind, depth)
    if not IDENT.match(expr):
        raise Unresolved(expr)
    body = src.text[f[3]:f[4]]
    values = set()
    for a in re.finditer(r"(?<![\w.>])" + re.escape(expr) + r"\s*=(?!=)\s*([^;,]+(?:\([^;]*\))?)\s*[;,)]", body):
        values |= resolve(sources, src, f[3] + a.start(), a.group(1), kind, depth + 1)
    if values:
        return values
    if expr in f[2]:
        index = f[2].index(expr)
        for s, p, args in calls_of(sources, f[0], f):
            if index < len(args):
                values |= resolve(sources, s, p, args[index], kind, depth + 1)
        if values:
            return values
    raise Unresolved(expr)


def is_parameter(src, pos, expr):
    f = src.enclosing(pos)
    expr = expr.strip()
    if f is None or not IDENT.match(expr) or expr not in f[2]:
        return None
    body = src.text[f[3]:f[4]]
    if re.search(r"(?<![\w.>])" + re.escape(expr) + r"\s*=(?!=)", body):
        return None  # given a value in the routine: followed as a local variable
    return f, f[2].index(expr)


def resolve_pair(sources, src, pos, fexpr, cexpr, depth=0):
    # The (function id, code) pairs a call can send. Where the id or the code is a parameter of the
    # routine that makes the call, each call of that routine is followed with its own arguments, so
    # that an id and a code passed together stay together.
    if depth > 12:
        raise Unresolved("too deep")
    fp = is_parameter(src, pos, fexpr)
    cp = is_parameter(src, pos, cexpr)
    if fp is None and cp is None:
        return {(f, c) for f in resolve(sources, src, pos, fexpr, "fid") for c in resolve(sources, src, pos, cexpr, "code")}
    fset = None if fp is not None else resolve(sources, src, pos, fexpr, "fid")
    cset = None if cp is not None else resolve(sources, src, pos, cexpr, "code")
    routine = (fp or cp)[0]
    pairs = set()
    for s, p, args in calls_of(sources, routine[0], routine):
        try:
            fvals = [args[fp[1]]] if fp is not None else sorted(fset)
            cvals = [args[cp[1]]] if cp is not None else sorted(cset)
        except IndexError:
            continue  # a default argument of a wrapper that sends no message by it
        for fv in fvals:
            for cv in cvals:
                pairs |= resolve_pair(sources, s, p, fv, cv, depth + 1)
    if not pairs:
        raise Unresolved("no call of " + routine[0])
    return pairs


def returns_of(sources, name, kind, depth):
    values = set()
    for s in sources:
        for f in s.funcs:
            if f[0] != name:
                continue
            body = s.text[f[3]:f[4]]
            for r in re.finditer(r"\breturn\s+([^;]+);", body):
                e = r.group(1).strip()
                if e == "0" and kind == "code":
                    continue  # no message
                values |= resolve(sources, s, f[3] + r.start(), e, kind, depth + 1)
    if not values:
        raise Unresolved(name + "()")
    return values


def symbols(src_dir):
    # eFunctionID_x -> the symbol getFunctionSymbol gives; the default for any other id.
    text = open(os.path.join(src_dir, "messages", "messages.cpp"), encoding="utf-8").read()
    table = dict(re.findall(r"case\s+(eFunctionID_\w+):\s*return\s+\"(\w+)\";", text))
    default = re.search(r"default:\s*return\s+\"(\w+)\";", text).group(1)
    return table, default


def main():
    src_dir = sys.argv[1]
    sources = []
    for root, _, files in os.walk(src_dir):
        for name in sorted(files):
            if name.endswith(".cpp"):
                path = os.path.join(root, name)
                sources.append(Source(os.path.relpath(path, src_dir), open(path, encoding="utf-8").read()))
    sym_table, sym_default = symbols(src_dir)
    sent, faults = set(), []
    call = re.compile(r"(?<![\w.>])(" + "|".join(EMITTERS) + r")\s*\(")
    for s in sources:
        if s.path == os.path.join("messages", "messages.cpp"):
            continue  # the emitters themselves
        for m in call.finditer(s.text):
            f = s.enclosing(m.start())
            if f is None or f[3] > m.start():
                continue  # a declaration
            args, _ = split_args(s.text, m.end())
            fid_at, code_at = EMITTERS[m.group(1)]
            try:
                fexpr = fid_at if fid_at.__class__ is str else args[fid_at]
                cexpr = code_at if code_at.__class__ is str else args[code_at]
                pairs = resolve_pair(sources, s, m.start(), fexpr, cexpr)
            except (Unresolved, IndexError) as e:
                faults.append("%s:%d: %s: cannot tell which message it sends (%s)" % (s.path, s.line(m.start()), m.group(1), e))
                continue
            for fid, code in pairs:
                sent.add("%s::%s" % (sym_table.get(fid, sym_default), code[len("eMessageCode_"):]))
        # Messages written by hand: MessageName, then the symbol and the name.
        for m in re.finditer(r'WSPutFunction\(\s*\w+\s*,\s*"MessageName"', s.raw):
            raw_line = s.raw.count("\n", 0, m.start()) + 1
            rest = s.raw.split("\n")[raw_line - 1:raw_line + 3]
            found = re.search(r'WSPutSymbol\(\s*\w+\s*,\s*"([^"]+)"\s*\).*?WSPutString\(\s*\w+\s*,\s*"([^"]+)"', " ".join(rest), re.S)
            if not found:
                faults.append("%s:%d: MessageName written by hand: cannot tell which message" % (s.path, raw_line))
            elif found.group(1) not in KERNEL_OWN:
                sent.add("%s::%s" % (found.group(1), found.group(2)))
    for fault in faults:
        print(fault, file=sys.stderr)
    for name in sorted(sent):
        print(name)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
