#!/usr/bin/env python3
# tests/load/load.py -- the load run: writes the two kernels' scripts and checks their transcripts.
#
#   load.py script N SIDE OUT.wl      writes side A's (programs 1 and 2) or B's (3 and 4) script
#   load.py check N A.txt B.txt       checks both transcripts; prints the load figures
#
# Four link programs, two in each kernel stand-in, share one SAS session: program 1 starts it, the
# others join. Each program makes N mixed calls (export, import, exists, list members, submit,
# check) on a library of its own (libref ldP on the folder C:\tslload\libP), drawn from a seeded
# generator, so that the same N gives the same calls in script and check. The kernel is one thread,
# so each kernel's two programs take turns and the two kernels run at once: two calls are in flight
# on the session at any time. Then program 1 holds the session with a long task (the SAS stand-in
# delays its libref assignment) and both programs of kernel B, waiting behind it, cancel their
# waits in the progress window; every program then verifies every member of its library; program
# 1's Uninstall ends SAS, and every other program answers each kind of call with SASIsNotRunning.
#
# The check walks each transcript input by input: a fixed input must print exactly its expected
# lines; a call must print its expected message (an export's completion) and one result line
#   R <program> <call> <kind> <clock before> <clock after> <result>
# whose result is the comparison the script made (True) or, for a member listing, the names it gave.
# Anything else (a stray message, an answer missing or given twice, which shifts every later one)
# fails the run. The figures: calls per second over the mixed phase, and per kind the count, the
# mean and the longest time of one call (the longest includes the wait behind the other kernel's
# call).
import random
import re
import sys

ROOT = "C:\\tslload"
LONG_TASK_SECONDS = 16  # program 1's long task; kernel B's two cancelled waits fit well inside it
MANY_PROGRAMS = "[Tessel Warning] Multiple tessel.exe processes were found."
KINDS = ["export", "import", "exists", "members", "submit", "check"]
FUNCTION_INDEX = {"import": 0, "export": 1, "submit": 2, "startSAS": 4, "checkSAS": 6, "assignLibname": 8,
                  "exists": 10, "members": 11}
EXPORT_SLOTS = 8  # members m0..m7, written again and again
SUBMIT_SLOTS = 4  # members s0..s3, made by the DATA step of a submit


def wl_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def wl_real(x):
    text = repr(float(x))
    return text[:-1] if text.endswith(".0") else text  # 3.0 -> "3." as the kernel writes reals


def wl_rows(rows):
    return "{" + ", ".join("{" + wl_real(k) + ", " + wl_string(s) + "}" for k, s in rows) + "}"


def libpath(p):
    return ROOT + "\\lib" + str(p)


# ---- The plan: every call of every program, with what it must answer ----

class Call:
    def __init__(self, program, number, kind, code, expect, messages=()):
        self.program = program
        self.number = number
        self.kind = kind
        self.code = code          # the script's call, giving r
        self.expect = expect      # the script's test of r (a WL expression), or the member names
        self.messages = list(messages)


class Library:
    """What one program's library holds, as the calls so far have left it."""

    def __init__(self, program):
        self.program = program
        self.members = {}  # upper-case name -> rows

    def ref(self, name):
        return "ld%d.%s" % (self.program, name)


def link_of(p):
    return "l%d" % p


def call_packet(p, kind, args):
    return "KernelTest`CallPacket[%s, %d, %s]" % (link_of(p), FUNCTION_INDEX[kind], args)


def import_call(p, ldm):
    return call_packet(p, "import", "{LibDotMember -> %s, MMDataset -> False, \"\", \"\", {}, {}, False, True, 0}"
                       % wl_string(ldm))


def members_call(p):
    return call_packet(p, "members", "{Libname -> %s, MemType -> {\"DATA\"}}" % wl_string("ld%d" % p))


def member_names_expr():
    return "Map[Function[{x}, Part[x, 2]], Part[r, 2]]"


def mixed_call(lib, rng, number):
    p = lib.program
    kind = rng.choice(KINDS)
    # Calls on a member need one; a listing of an empty library has no member to name.
    if kind in ("import", "members") and not lib.members:
        kind = "export"
    if kind == "export":
        slot = "m%d" % rng.randrange(EXPORT_SLOTS)
        rows = [(p * 100000 + number * 10 + i + 0.25, "p%dv%dr%d" % (p, number, i)) for i in range(1 + number % 4)]
        meta = ("{\"LibDotMember\" -> %s, \"Variables\" -> {{\"Name\" -> \"k\", \"Type\" -> \"Numeric\"}, "
                "{\"Name\" -> \"s\", \"Type\" -> \"Character\", \"Width\" -> 12}}}" % wl_string(lib.ref(slot)))
        lib.members[slot.upper()] = rows
        return Call(p, number, kind, call_packet(p, "export", "{{%s, %s}}" % (meta, wl_rows(rows))),
                    "r === $Success",
                    ["TSLExport::exportCompleted: Mathematica list was exported to SAS data set %s." % lib.ref(slot)])
    if kind == "import":
        name = rng.choice(sorted(lib.members))
        return Call(p, number, kind, import_call(p, lib.ref(name.lower())),
                    "Part[r, 2] === " + wl_rows(lib.members[name]))
    if kind == "exists":
        if lib.members and rng.random() < 0.5:
            return Call(p, number, kind, call_packet(p, "exists", "{LibDotMember -> %s, \"\"}"
                                                     % wl_string(lib.ref(rng.choice(sorted(lib.members)).lower()))),
                        "r === 1")
        return Call(p, number, kind, call_packet(p, "exists", "{LibDotMember -> %s, \"\"}"
                                                 % wl_string(lib.ref("never%d" % number))), "r === 0")
    if kind == "members":
        return Call(p, number, kind, members_call(p), sorted(lib.members))
    if kind == "submit":
        slot = "s%d" % rng.randrange(SUBMIT_SLOTS)
        text = "p%ds%d" % (p, number)
        code = "data %s; k = %d; s = \"%s\"; run;" % (lib.ref(slot), number, text)
        lib.members[slot.upper()] = [(float(number), text)]
        return Call(p, number, kind, call_packet(p, "submit", "{Code -> %s, SASResults -> {\"None\"}, {}, {}, \"\"}"
                                                 % wl_string(code)), "r === $Completed")
    return Call(p, number, kind, call_packet(p, "checkSAS", "{\"No\"}"), "r === $NoErrorDetected")


def plan(n):
    """The mixed calls and the closing verification of each program: {program: ([mixed], [verify])}."""
    result = {}
    for p in (1, 2, 3, 4):
        rng = random.Random(7919 * p)
        lib = Library(p)
        mixed = [mixed_call(lib, rng, i) for i in range(n)]
        verify = [Call(p, n, "members", members_call(p), sorted(lib.members))]
        for k, name in enumerate(sorted(lib.members)):
            verify.append(Call(p, n + 1 + k, "import", import_call(p, lib.ref(name.lower())),
                               "Part[r, 2] === " + wl_rows(lib.members[name])))
        verify.append(Call(p, n + 1 + len(lib.members), "check", call_packet(p, "checkSAS", "{\"No\"}"),
                           "r === $NoErrorDetected"))
        result[p] = (mixed, verify)
    return result


# ---- The scripts: fixed inputs with their expected lines, and calls ----

def call_input(c):
    shown = c.expect if isinstance(c.expect, str) else member_names_expr()
    return ("t0 = KernelTest`Clock[]; r = %s; t1 = KernelTest`Clock[]; Print[\"R %d %d %s \", t0, \" \", t1, \" \", %s]"
            % (c.code, c.program, c.number, c.kind, shown))


def meet(name):
    return ("Export[FileNameJoin[{%s, %s}], \"x\", \"Text\"];" % (wl_string(ROOT), wl_string(name)), [])


def wait_for(name, seconds=600):
    return ("KernelTest`WaitForFile[FileNameJoin[{%s, %s}], %d]" % (wl_string(ROOT), wl_string(name), seconds),
            ["Out[#]= True"])


def not_running_inputs(p):
    """Every kind of call after the session's end: SASIsNotRunning, then each function's result."""
    msg = "Tessel::SASIsNotRunning: SAS is not running. You must call tslStartSAS[] first."
    cases = [
        (import_call(p, "ld%d.m0" % p), "{}"),
        (call_packet(p, "export", "{{{\"LibDotMember\" -> \"ld%d.m0\", \"Variables\" -> {{\"Name\" -> \"k\", "
                                  "\"Type\" -> \"Numeric\"}}}, {{1.}}}}" % p), "$Failed"),
        (call_packet(p, "exists", "{LibDotMember -> \"ld%d.m0\", \"\"}" % p), "-1"),
        (members_call(p), "$Failed"),
        (call_packet(p, "submit", "{Code -> \"data _null_; run;\", SASResults -> {\"None\"}, {}, {}, \"\"}"), "$Failed"),
        (call_packet(p, "checkSAS", "{\"No\"}"), "$UnableToRun"),
    ]
    return [(code, [msg, "Out[#]= " + result]) for code, result in cases]


def start_inputs(programs, owner):
    items = []
    for p in programs:
        items.append(("%s = Install[\"tessel\"]" % link_of(p), ["Out[#]= LinkObject[\"tessel\", %d, %d]"
                                                              % (programs.index(p) + 1, programs.index(p) + 1)]))
    for p in programs:
        lines = []
        if p == owner:
            lines += ["TSLStartSAS::startSessionSucceeded: SAS session has started.", "Out[#]= $Success"]
        else:
            lines += ["Tessel::SASIsAlreadyRunning: SAS is already running.", "Out[#]= $SASIsAlreadyRunning"]
        items.append((call_packet(p, "startSAS", "{Path -> KernelTest`SASExe}"), lines))
    for p in programs:
        code = "libname ld%d '%s';" % (p, libpath(p))
        items.append((call_packet(p, "submit", "{Code -> %s, SASResults -> {\"None\"}, {}, {}, \"\"}" % wl_string(code)),
                      ["Out[#]= $Completed"]))
    return items


def script_items(n, side):
    """The inputs of one side, in order: (text, expected lines) for fixed ones, Call for calls."""
    work = plan(n)
    programs = (1, 2) if side == "A" else (3, 4)
    items = [("Needs[\"Tessel`\"]", [])]
    if side == "A":
        # The library folders and the shared Documents folder, made before any program starts (the
        # Documents folder is the prefix's, so only this side moves it, before kernel B starts).
        for p in (1, 2, 3, 4):
            items.append(("KernelTest`SetDocumentsFolder[%s]" % wl_string(libpath(p)), []))
        items.append(("KernelTest`SetDocumentsFolder[%s]" % wl_string(ROOT), []))
        items.append(("KernelTest`SetEnvironment[\"TESSEL_SAS_DELAY\", \"200:%d\"]" % LONG_TASK_SECONDS, []))
        items.append(("KernelTest`DialogAnswers[{\"100\"}]", []))
        items += start_inputs(programs, 1)
        items.append(meet("a up.txt"))
        items.append(wait_for("b up.txt"))
    else:
        items.append(wait_for("a up.txt"))
        items.append(("KernelTest`DialogAnswers[{\"100 cancel-after=0.5\", \"100 cancel-after=0.5\"}]", []))
        items += start_inputs(programs, None)
        items.append(meet("b up.txt"))
        items.append(wait_for("a up.txt"))
    for i in range(n):
        for p in programs:
            items.append(work[p][0][i])
    mine, other = ("a", "b") if side == "A" else ("b", "a")
    items.append(meet(mine + " mixed.txt"))
    items.append(wait_for(other + " mixed.txt"))
    if side == "A":
        # The long task: kernel B's programs wait behind it and cancel; B says so before it ends.
        items.append(meet("a long.txt"))
        items.append((call_packet(1, "assignLibname", "{Libname -> \"lw\", Path -> %s}" % wl_string(libpath(1))),
                      ['TSLAssignLibname::assignLibnameSucceeded: Libname "lw" was assigned.',
                       "Out[#]= $Success"]))
        items.append(("KernelTest`WaitForDialogs[10]", ["[dialog] 100 task=200 => closed by command 3",
                                                        "Out[#]= True"]))
        items.append(("FileExistsQ[FileNameJoin[{%s, \"b cancelled.txt\"}]]" % wl_string(ROOT), ["Out[#]= True"]))
        items.append(meet("a long done.txt"))
    else:
        items.append(wait_for("a long.txt"))
        items.append(("KernelTest`Pause[1]", []))
        items.append((call_packet(3, "checkSAS", "{\"No\"}"),
                      ["[dialog] 100 task=601 => cancel",
                       "Tessel::userCancelledProcess: User cancelled tslCheckSAS process.", "Out[#]= $Cancelled"]))
        items.append((members_call(4),
                      ["[dialog] 100 task=601 => cancel",
                       "Tessel::userCancelledProcess: User cancelled tslListMembers process.", "Out[#]= $Cancelled"]))
        items.append(("FileExistsQ[FileNameJoin[{%s, \"a long done.txt\"}]]" % wl_string(ROOT), ["Out[#]= False"]))
        items.append(meet("b cancelled.txt"))
        items.append(wait_for("a long done.txt"))
    for p in programs:
        items += work[p][1]
    items.append(meet(mine + " verified.txt"))
    items.append(wait_for(other + " verified.txt"))
    if side == "A":
        items.append(("Uninstall[l1]", ["[tessel.exe exited with code 1]", "Out[#]= \"tessel\""]))
        items.append(meet("owner gone.txt"))
        items += not_running_inputs(2)
        items.append(("Uninstall[l2]", ["[tessel.exe exited with code 1]", "Out[#]= \"tessel\""]))
    else:
        items.append(wait_for("owner gone.txt"))
        for p in programs:
            items += not_running_inputs(p)
        for p in programs:
            items.append(("Uninstall[%s]" % link_of(p), ["[tessel.exe exited with code 1]", "Out[#]= \"tessel\""]))
    return items


def write_script(n, side, path):
    with open(path, "w", newline="\n") as f:
        f.write("(* the load run, side %s, %d calls per program: written by tests/load/load.py *)\n" % (side, n))
        for item in script_items(n, side):
            f.write((call_input(item) if isinstance(item, Call) else item[0]) + "\n")


# ---- The check ----

R_LINE = re.compile(r"^R (\d+) (\d+) (\w+) (\S+) (\S+) (.*)$")


def blocks(path):
    """The transcript as a list of (input line, [lines printed for it])."""
    result = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f.read().split("\n"):
            if line.startswith("In["):
                result.append((line, []))
            elif result:
                result[-1][1].append(line)
            elif line:
                result.append(("", [line]))
    if result and result[-1][1] and result[-1][1][-1] == "":
        result[-1][1].pop()
    return result


def parse_names(text):
    if not (text.startswith("{") and text.endswith("}")):
        return None
    inner = text[1:-1].strip()
    if not inner:
        return []
    names = [x.strip() for x in inner.split(",")]
    if not all(len(x) >= 2 and x[0] == '"' and x[-1] == '"' for x in names):
        return None
    return sorted(x[1:-1] for x in names)


def check_side(n, side, path, timings, faults):
    items = script_items(n, side)
    got = blocks(path)
    number = 0
    warnings = 0
    for k, item in enumerate(items):
        number += 1
        if k >= len(got):
            faults.append("%s: the transcript ends before input %d (%s...)" % (side, number, text_of(item)[:80]))
            return
        head, lines = got[k]
        want_head = "In[%d]:= %s" % (number, text_of(item))
        if head != want_head:
            faults.append("%s: input %d is %r, not %r" % (side, number, head[:120], want_head[:120]))
            return
        lines = [re.sub(r"^Out\[\d+\]=", "Out[#]=", x) for x in lines]
        if not isinstance(item, Call):
            # Every program after a kernel's first warns at its start that other programs run; the
            # watcher's record of that alert lands in whichever input is printing then.
            warnings += lines.count(MANY_PROGRAMS)
            lines = [x for x in lines if x != MANY_PROGRAMS]
            if lines != item[1]:
                faults.append("%s: input %d (%s...) printed %r, not %r" % (side, number, item[0][:60], lines, item[1]))
            continue
        results = [m for m in map(R_LINE.match, lines) if m]
        others = [x for x in lines if not R_LINE.match(x)]
        label = "%s: program %d call %d (%s)" % (side, item.program, item.number, item.kind)
        if len(results) != 1 or others != item.messages:
            faults.append("%s printed %r" % (label, lines[:6]))
            continue
        m = results[0]
        if (int(m.group(1)), int(m.group(2)), m.group(3)) != (item.program, item.number, item.kind):
            faults.append("%s: the result line is another call's: %s" % (label, m.group(0)[:100]))
            continue
        if isinstance(item.expect, str):
            ok = m.group(6) == "True"
        else:
            ok = parse_names(m.group(6)) == item.expect
        if not ok:
            faults.append("%s answered wrongly: %s" % (label, m.group(6)[:200]))
        timings.append((item.kind, item.number < n, float(m.group(4)), float(m.group(5)), item.program))
    if warnings != (1 if side == "A" else 2):
        faults.append("%s: %d warnings that other programs run" % (side, warnings))
    if len(got) > len(items):
        faults.append("%s: %d more inputs than the script has: %r" % (side, len(got) - len(items), got[len(items)][0][:80]))


def text_of(item):
    return call_input(item) if isinstance(item, Call) else item[0]


def check(n, path_a, path_b):
    timings, faults = [], []
    check_side(n, "A", path_a, timings, faults)
    check_side(n, "B", path_b, timings, faults)
    mixed = [t for t in timings if t[1]]
    if mixed:
        span = (max(t[3] for t in mixed) - min(t[2] for t in mixed)) / 1000.0
        print("load run: 4 programs in 2 kernels, %d mixed calls each: %d calls in %.1f s, %.1f calls/s"
              % (n, len(mixed), span, len(mixed) / span if span > 0 else 0.0))
        print("%-8s %7s %10s %10s %12s" % ("kind", "calls", "calls/s", "mean ms", "longest ms"))
        for kind in KINDS:
            ms = [t[3] - t[2] for t in mixed if t[0] == kind]
            if ms:
                print("%-8s %7d %10.1f %10.1f %12.1f" % (kind, len(ms), len(ms) / span if span > 0 else 0.0,
                                                         sum(ms) / len(ms), max(ms)))
        longest = max(mixed, key=lambda t: t[3] - t[2])
        print("longest call: program %d, %s, %.1f ms" % (longest[4], longest[0], longest[3] - longest[2]))
    print("verified at the end: %d calls" % sum(1 for t in timings if not t[1]))
    for f in faults[:40]:
        print("FAULT " + f)
    if len(faults) > 40:
        print("... and %d more faults" % (len(faults) - 40))
    print("faults: %d" % len(faults))
    return 1 if faults or len(mixed) != 4 * n else 0


def main(argv):
    if len(argv) == 5 and argv[1] == "script" and argv[3] in ("A", "B"):
        write_script(int(argv[2]), argv[3], argv[4])
        return 0
    if len(argv) == 5 and argv[1] == "check":
        return check(int(argv[2]), argv[3], argv[4])
    sys.stderr.write("usage: load.py script N A|B OUT.wl | load.py check N A.txt B.txt\n")
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
