#!/usr/bin/env python3
# tests/guide/guide_examples.py -- the examples of the user's guide, as kernel scripts and the
# transcripts they must give.
#
#   guide_examples.py GUIDE OUTDIR
# An example is a fenced block whose info string is "tessel SESSION": a transcript of the kernel
# stand-in, each input on its "In[n]:= " line, followed by what the kernel printed. The blocks of one
# SESSION, in the order they stand in the guide, are one run of a fresh kernel: for each session the
# script SESSION.wl (the inputs) and SESSION.expected (the blocks' lines) are written into OUTDIR, and
# the session names are printed one a line, in order. A block "tessel-pending SESSION" is an example
# of a function that does not answer yet: it is counted on standard error, not run. Exit 1 when an
# example is malformed: no input, a line before the first input, an input number out of sequence,
# or a session name that is not a plain word.
import os
import re
import sys

FENCE = re.compile(r"^```(\S*)\s*(.*?)\s*$")
INPUT = re.compile(r"^In\[(\d+)\]:= (.*)$")
NAME = re.compile(r"^[A-Za-z0-9_-]+$")


def blocks(lines):
    # (kind, session, first line number, body lines) of every fenced block.
    i = 0
    while i < len(lines):
        m = FENCE.match(lines[i])
        if not m or not m.group(1):
            i += 1
            continue
        kind, session, start = m.group(1), m.group(2), i + 1
        body = []
        i += 1
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        i += 1
        yield kind, session, start, body


def main():
    guide, outdir = sys.argv[1], sys.argv[2]
    lines = open(guide, encoding="utf-8").read().split("\n")
    sessions, order, pending, faults = {}, [], 0, []
    for kind, session, start, body in blocks(lines):
        if kind == "tessel-pending":
            pending += 1
            continue
        if kind != "tessel":
            continue
        if not NAME.match(session):
            faults.append("%s:%d: the example's session name %r is not a plain word" % (guide, start, session))
            continue
        if session not in sessions:
            sessions[session] = {"inputs": [], "lines": []}
            order.append(session)
        s = sessions[session]
        if not body or not INPUT.match(body[0]):
            faults.append("%s:%d: an example must start with an In[n]:= line" % (guide, start))
            continue
        for k, line in enumerate(body):
            m = INPUT.match(line)
            if m:
                if int(m.group(1)) != len(s["inputs"]) + 1:
                    faults.append("%s:%d: In[%s] where In[%d] comes next in session %s"
                                  % (guide, start + 1 + k, m.group(1), len(s["inputs"]) + 1, session))
                s["inputs"].append(m.group(2))
            s["lines"].append(line)
    if not order and not faults:
        faults.append("%s: no example" % guide)
    for f in faults:
        print(f, file=sys.stderr)
    if faults:
        return 1
    for name in order:
        with open(os.path.join(outdir, name + ".wl"), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(sessions[name]["inputs"]) + "\n")
        with open(os.path.join(outdir, name + ".expected"), "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(sessions[name]["lines"]) + "\n")
        print(name)
    if pending:
        print("%d example(s) wait for their function and are not run" % pending, file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
