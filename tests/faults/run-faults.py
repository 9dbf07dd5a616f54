#!/usr/bin/env python3
# tests/faults/run-faults.py -- runs the fault-injection cases of cases.txt through the whole system
# and checks each against the rules every call keeps under a fault, then the table FAULTS.md.
#
#   run-faults.py [--all] [--write] [--show] [-j N] [--only FAULT[/FUNCTION],...] [--when-env NAME]
#                 WINEXEC TEMPLATE KERNEL INSTALLDIR
# --when-env NAME: skipped (exit 77) unless the variable NAME is 1 (the whole run takes minutes).
# --show: every case's transcript is printed, not only those of cases that broke a rule.
#
# Each case is one run of the kernel stand-in in a fresh Wine prefix of its own (cases run -j at a
# time, default 2): the fault is set up (a SAS stand-in knob, scripted dialog answers, the
# Documents folder, the registry), the function is called once, then tslCheckSAS[] as the next
# call, then the link is closed. The rules, per case:
#   one-answer  the call got exactly one answer, and no link timeout
#   message     an answer of failure comes with a message or an alert that says what happened
#   no-crash    tessel.exe did not end before the link was closed; the kernel read the whole script
#   no-hang     the run ended within its bound
#   next-call   the next call got exactly one answer
#   no-sas-left no sas.exe runs once the program has ended
#   keep-intact the library folder holds its one data set and nothing half-written beside it
#   debug-quiet no Debug alert that only verbose debug mode shows (alertDebug in src/) was shown:
#               verbose debug mode is off in every case
# Faults on a read-only folder or a full drive need mounts (the runner is root, and root ignores
# permission bits): a read-only bind mount over a folder of the prefix, or a small tmpfs mapped as
# drive T: through the prefix's dosdevices and filled to its last byte. Where mounting is not
# permitted those cases are skipped with a line that says so, and their committed rows, kept in a
# section of their own, are neither checked nor dropped by --write. An armed fault is set up right
# before the call: the script writes C:\faults\arm and waits for C:\faults\armed, which the runner
# writes once the mount or the filling is done.
# The table FAULTS.md (beside this file) lists what each function answered under each fault. A
# case's row that differs from the committed one fails the run. --write makes the table afresh
# from a run of every case (it implies --all). Exit 0 when every case kept every rule.
import argparse
import concurrent.futures
import errno
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
PREFIX_LIB = os.path.join(ROOT, "tools", "wineprefix.sh")
TABLE = os.path.join(HERE, "FAULTS.md")
KEEP = "C:\\\\faults\\\\keep"               # the library folder, as a string in a script
KEEP_FILE = KEEP + "\\\\a.sas7bdat"         # its one data set
CASE_SECONDS = 150                           # the bound of one case's run

START = "tslStartSAS[Path -> KernelTest`SASExe]"
ASSIGN = 'tslAssignLibname[Libname -> "keep", Path -> "%s"]' % KEEP

DIALOG_IMPORT = -104  # the "task" of a dialog function: minus the mode of its dialog

# The export's argument: two columns, two observations; its target is the library's one data set,
# which it replaces after the overwrite question, so that a half-replaced data set is seen.
EXPORT_VARS = '{{"Name" -> "x", "Type" -> "Numeric"}, {"Name" -> "y", "Type" -> "Character", "Width" -> 1}}'
EXPORT_ROWS = '{{3., "c"}, {4., "d"}}'


def export_call(target):
    return 'tslExport[{{%s"Variables" -> %s}, %s}]' % (target + ", " if target else "", EXPORT_VARS, EXPORT_ROWS)


# The package's reduce, replaced by one that closes the link instead of answering: the kernel goes
# away while the export reads its argument. The left side is the package's own, so it is replaced.
REDUCE_CLOSES = ("Tessel`TSLReduceXDataset[{Tessel`Private`m_List, Tessel`Private`data_}] := "
                 "(LinkClose[link]; $Failed);")


class Dialogs(list):
    """Scripted dialog answers. own: they answer the call's own dialogs and replace the function's
    answers; otherwise they follow the function's."""
    own = False


def dialogs(*answers, own=False):
    d = Dialogs(answers)
    d.own = own
    return d


# The lines that arm a fault right before the call (see the head of this file).
ARM = ['Export["C:\\\\faults\\\\arm", "arm", "Text"];', 'KernelTest`WaitForFile["C:\\\\faults\\\\armed", 60];']

# FUNCTIONS: name -> (the task its knob acts on (a dialog function: minus its dialog's mode), the
# inputs before the call, the call[, the answers its own dialogs get]).
FUNCTIONS = {
    "tslStartSAS": (99, [], START),
    "tslExitSAS": (50, [START], "tslExitSAS[]"),
    "tslCheckSAS": (107, [START], "tslCheckSAS[]"),
    "tslResetSAS": (108, [START], "tslResetSAS[]"),
    "tslSubmit": (100, [START], "tslSubmit[Code -> \"libname keep '%s'; data keep.a; x = 3; y = \\\"c\\\"; run;\"]" % KEEP),
    "tslImport": (300, [START], 'tslImport[Path -> "%s"]' % KEEP_FILE),
    # A second start after a first one that failed under an armed fault (the fault is armed by the
    # inputs before the call, the call's own arming then finds it done): a start-up program cut
    # short by the first must not be taken for a whole one by the second.
    "tslStartSASAgain": (99, ARM + [START + ";"], START),
    # An import with a FormatWidth rule, which first writes the format-width file to the temp folder.
    "tslImportWidths": (300, [START], 'tslImport[Path -> "%s", FormatWidth -> {"x" -> 6}]' % KEEP_FILE),
    "tslListMembers": (110, [START, ASSIGN + ";"], 'tslListMembers[Libname -> "keep"]'),
    "tslDataSetExistsQ": (201, [START, ASSIGN + ";"], 'tslDataSetExistsQ[LibDotMember -> "keep.a"]'),
    "tslAssignLibname": (200, [START], ASSIGN),
    # The first submit of a session resets SAS (task 108) before it runs the program.
    "tslSubmitReset": (108, [START], "tslSubmit[Code -> \"data _null_; run;\"]"),
    # tslExport over the library's data set, Yes to the overwrite question; to a JMP table (its PROC
    # EXPORT is task 106), outside the library.
    "tslExport": (400, [START], export_call('"Path" -> "%s"' % KEEP_FILE), ["109 answer=yes"]),
    "tslExportJMP": (106, [START], export_call('"Path" -> "C:\\\\faults\\\\t.jmp"')),
    # The same functions through their dialogs.
    "tslStartSASDialog": (0, [], "tslStartSAS[]"),
    # The answers of the dialog functions choose the library's data set (faults of the dialogs
    # themselves bring their own).
    "tslImportDialog": (-104, [START], "tslImport[]", ["104 path=%s" % KEEP_FILE]),
    "tslAssignDialog": (-119, [START], "tslAssignLibname[]"),
    "tslExistsDialog": (0, [START], "tslDataSetExistsQ[]"),
    "tslExportDialog": (-108, [START], export_call(""), ["108 path=%s" % KEEP_FILE, "109 answer=yes"]),
    # tslStartSAS without a path reads the preferences' SAS path (its dialog is cancelled).
    "tslStartSASPrefs": (0, [], "tslStartSAS[]"),
    # An import whose answer is far over the kernel's lowered record limit.
    "tslImportBig": (0, [START, "tslSubmit[Code -> \"libname keep '%s'; data keep.big; do i = 1 to 300000; "
                                "x = i; y = 'abcdefgh'; z = i / 7; output; end; run;\"];" % KEEP,
                     "KernelTest`SetLinkRecordLimit[65536];"],
                     'tslImport[Path -> "%s\\\\big.sas7bdat"]' % KEEP),
    # An export whose reduce through the kernel never answers: the kernel closes the link instead.
    "tslExportReduce": (0, [START, REDUCE_CLOSES], export_call('"Path" -> "%s"' % KEEP_FILE)),
}

REG_KEY = '"HKCU\\\\Software\\\\Brindlemoor\\\\tessel\\\\3.0\\\\Options"'
SHELL = ['"HKCU\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\User Shell Folders"',
         '"HKCU\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders"']


def env(name, value):
    return 'KernelTest`SetEnvironment["%s", %s]' % (name, value)


def documents(path):
    return ['KernelTest`SetRegistryValue[%s, "Personal", "%s"]' % (k, path) for k in SHELL]


# FAULTS: name -> function(task) giving (inputs before Install, inputs right before the call).
FAULTS = {
    "exit-hold": lambda t: ([env("TESSEL_SAS_EXIT_DURING", '"%d:hold"' % t)], []),
    "exit-release": lambda t: ([env("TESSEL_SAS_EXIT_DURING", '"%d:release"' % t), dialogs("100 cancel-after=3")], []),
    "idle-abandoned": lambda t: ([env("TESSEL_SAS_EXIT_IDLE", '"4"')], ["KernelTest`Pause[6]"]),
    "code-5": lambda t: ([env("TESSEL_SAS_ANSWER", '"%d:5:0:"' % t)], []),
    "code-0": lambda t: ([env("TESSEL_SAS_ANSWER", '"%d:0:0:"' % t)], []),
    "code-max": lambda t: ([env("TESSEL_SAS_ANSWER", '"%d:2147483647:-9:garbage"' % t)], []),
    "status-oversize": lambda t: ([env("TESSEL_SAS_ANSWER", '"%d:1001:0:" <> StringRepeat["x", 3000]' % t)], []),
    "torn-exchange": lambda t: ([env("TESSEL_SAS_TEAR_EXCHANGE", '"300:100"')], []),
    "torn-exchange-0": lambda t: ([env("TESSEL_SAS_TEAR_EXCHANGE", '"300:0"')], []),
    "never-take": lambda t: ([env("TESSEL_SAS_NEVER_TAKE", '"%d"' % t), dialogs(*["100 cancel-after=2"] * 4)], []),
    "progress-killed": lambda t: ([env("TESSEL_SAS_DELAY", '"%d:8"' % t), dialogs("100 exit")], []),
    # The window that a task gets only while the SAS side has not taken it up dies; the next call's
    # window, where the same task never taken shows one, is cancelled.
    "progress-killed-pending": lambda t: ([env("TESSEL_SAS_NEVER_TAKE", '"%d"' % t),
                                           dialogs("100 exit", *["100 cancel-after=2"] * 3)], []),
    # A failure whose status is SAS's ERROR text.
    "sas-error": lambda t: ([env("TESSEL_SAS_ANSWER", '"%d:1001:0:ERROR: The task failed in SAS."' % t)], []),
    "dialog-dies": lambda t: ([dialogs("exit", own=True)], []),
    "dialog-slow": lambda t: ([dialogs("104 delay=3 path=C:\\\\faults\\\\keep\\\\a.sas7bdat", own=True)
                               if t == DIALOG_IMPORT else dialogs("119 delay=3 libref=keep path=C:\\\\faults\\\\keep", own=True)], []),
    "docs-missing": lambda t: (documents("C:\\\\no such folder\\\\Documents"), []),
    "docs-tessel-file": lambda t: (['KernelTest`SetDocumentsFolder["C:\\\\docs"]',
                                    'Export["C:\\\\docs\\\\Tessel", "in the way", "Text"];'], []),
    "docs-temp-file": lambda t: (['KernelTest`SetDocumentsFolder["C:\\\\docs"]',
                                  'KernelTest`SetDocumentsFolder["C:\\\\docs\\\\Tessel\\\\LogAlertStrings"]',
                                  'KernelTest`SetDocumentsFolder["C:\\\\docs"]',
                                  'Export["C:\\\\docs\\\\Tessel\\\\temp", "in the way", "Text"];'], []),
    "reg-missing": lambda t: ([dialogs("cancel")], []),
    "reg-wrong-types": lambda t: (['KernelTest`SetRegistryValue[%s, "PathToSASExe", 5]' % REG_KEY,
                                   'KernelTest`SetRegistryValue[%s, "StartSASOnInstall", "yes"]' % REG_KEY,
                                   dialogs("cancel")], []),
    "reg-oversize": lambda t: (['KernelTest`SetRegistryValue[%s, "PathToSASExe", StringRepeat["C:\\\\x", 4000]]' % REG_KEY,
                                'KernelTest`SetRegistryValue[%s, "StartSASOnInstall", 1]' % REG_KEY,
                                dialogs("cancel")], []),
    "reg-no-terminator": lambda t: (['KernelTest`SetRegistryValue[%s, "PathToSASExe", KernelTest`SASExe, '
                                     '"NoTerminator" -> True]' % REG_KEY, dialogs("cancel")], []),
    "link-closed": lambda t: ([], []),
    # The Documents folder read-only, or on a full drive, from the start; the temp folder made
    # read-only, or its drive filled, once SAS runs, right before the call.
    "docs-readonly": lambda t: (documents("C:\\\\rodocs"), []),
    "docs-full": lambda t: (documents("T:\\\\docs"), []),
    "temp-readonly": lambda t: (['KernelTest`SetDocumentsFolder["C:\\\\docs"]'], ARM),
    "temp-full": lambda t: (documents("T:\\\\docs"), ARM),
    # The temp folder's drive filled but for one page: room for a program file, none for its log.
    "temp-one-page": lambda t: (documents("T:\\\\docs"), ARM),
}

# MOUNTED: fault -> (what is mounted, the folder under drive_c it acts on, when: "start" or "arm").
# "ro": that folder of the prefix, made beforehand, becomes a read-only bind mount of itself.
# "full": a tmpfs of FULL_BYTES is drive T: (holding the folder "docs"); "start" fills it before
# the run, "arm" when the script asks. "page": the same, but one page of the drive is left free.
MOUNTED = {
    "docs-readonly": ("ro", "rodocs", "start"),
    "temp-readonly": ("ro", "docs/Tessel/temp", "arm"),
    "docs-full": ("full", "docs", "start"),
    "temp-full": ("full", "docs", "arm"),
    "temp-one-page": ("page", "docs", "arm"),
}
FULL_BYTES = 256 * 1024
PAGE_BYTES = 4096  # tmpfs hands out space a page at a time

RULES = ["one-answer", "message", "no-crash", "no-hang", "next-call", "no-sas-left", "keep-intact", "debug-quiet"]


def with_answers(before, answers):
    """The inputs before Install with one set of dialog answers: the function's, then the fault's
    (or the fault's alone when they answer the call's own dialogs), where the fault put its own."""
    lines, merged, at = [], list(answers), None
    for item in before:
        if isinstance(item, Dialogs):
            merged = list(item) if item.own else list(answers) + list(item)
            at = len(lines)
        else:
            lines.append(item)
    if merged:
        text = "KernelTest`DialogAnswers[{%s}]" % ", ".join('"%s"' % a for a in merged)
        lines.insert(len(lines) if at is None else at, text)
    return lines


def script_of(fault, function):
    task, prelude, call = FUNCTIONS[function][:3]
    answers = FUNCTIONS[function][3] if len(FUNCTIONS[function]) > 3 else []
    before, at_call = FAULTS[fault](task)
    lines = ['Needs["Tessel`"]'] + with_answers(before, answers) + ["link = Install[\"tessel\"]"] + prelude + at_call
    if fault == "link-closed":
        # The kernel's record limit, lowered before the call, makes it close the link at the first
        # record of the answer that is over it, while the program is still sending; the program
        # must then end by itself and end its SAS.
        lines += ['Print["@@case"]', call, 'Print["@@next"]', "LinkClose[link]",
                  "KernelTest`Pause[8]", "KernelTest`ProcessRunningQ[link]", 'Print["@@end"]']
    else:
        lines += ['Print["@@case"]', call, 'Print["@@next"]', "tslCheckSAS[]", 'Print["@@end"]',
                  "tslExitSAS[];", "Uninstall[link];"]
    lines += ["KernelTest`Pause[1]", 'Print["@@sas"]', "KernelTest`SASProcesses[]",
              'Print["@@keep"]', 'FileNames["*", "%s"]' % KEEP]
    return "\n".join(lines) + "\n"


def sh(cmd, **kw):
    return subprocess.run(["bash", "-c", cmd], **kw)


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def new_prefix(template, prefix, fixture):
    q = lambda s: "'" + s.replace("'", "'\\''") + "'"
    sh(". %s; fresh_prefix %s %s" % (q(PREFIX_LIB), q(template), q(prefix)), check=True)
    keep = os.path.join(prefix, "drive_c", "faults", "keep")
    os.makedirs(keep, exist_ok=True)
    if fixture:
        shutil.copy(fixture, os.path.join(keep, "a.sas7bdat"))


def drop_prefix(prefix):
    sh(". '%s'; drop_prefix '%s'" % (PREFIX_LIB, prefix))


# The mounts made by this run, undone at the end of each case and, whatever happens, at exit.
_MOUNTS = []
_MOUNTS_LOCK = threading.Lock()


def _mount(*argv, target):
    p = subprocess.run(["mount"] + list(argv) + [target], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if p.returncode != 0:
        raise OSError("mount %s %s: %s" % (" ".join(argv), target, p.stdout.decode("utf-8", "replace").strip()))


def mount_readonly(folder):
    """folder becomes a read-only bind mount of itself."""
    _mount("--bind", folder, target=folder)
    with _MOUNTS_LOCK:
        _MOUNTS.append(folder)
    _mount("-o", "remount,ro,bind", target=folder)


def mount_small(folder):
    """A tmpfs of FULL_BYTES at folder."""
    _mount("-t", "tmpfs", "-o", "size=%d" % FULL_BYTES, "tmpfs", target=folder)
    with _MOUNTS_LOCK:
        _MOUNTS.append(folder)


def unmount(folders):
    """Undoes the mounts at folders, the last made first; a busy one is detached lazily."""
    for folder in reversed(folders):
        with _MOUNTS_LOCK:
            if folder not in _MOUNTS:
                continue
            _MOUNTS.remove(folder)
        if subprocess.run(["umount", folder], stderr=subprocess.DEVNULL).returncode != 0:
            subprocess.run(["umount", "-l", folder], stderr=subprocess.DEVNULL)


def unmount_all():
    with _MOUNTS_LOCK:
        left = list(_MOUNTS)
    unmount(left)


def _unmount_and_exit(signum, _frame):
    unmount_all()
    sys.exit(128 + signum)


def fill(folder, spare=0):
    """Fills the drive of folder to its last byte (but spare bytes): whole pages, then single bytes."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as f:
        for size in (65536, 4096, 1):
            chunk = b"f" * size
            try:
                while True:
                    f.write(chunk)
            except OSError as e:
                if e.errno != errno.ENOSPC:
                    raise
        if spare:
            f.truncate(f.tell() - spare)


def mounts_work(work):
    """'' when both kinds of mount can be made here, else why not."""
    probe = os.path.join(work, "probe")
    os.makedirs(probe)
    try:
        mount_small(probe)
        unmount([probe])
        mount_readonly(probe)
        try:
            open(os.path.join(probe, "x"), "w").close()
            return "a read-only bind mount could still be written"
        except OSError:
            return ""
        finally:
            unmount([probe])
    except OSError as e:
        return str(e)
    finally:
        unmount_all()


def mount_setup(fault, work, name, prefix):
    """Sets up fault's mounts for a case: (mount points, what to do when armed, or None)."""
    kind, sub, when = MOUNTED[fault]
    if kind == "ro":
        folder = os.path.join(prefix, "drive_c", *sub.split("/"))
        if when == "start":
            os.makedirs(folder, exist_ok=True)
            mount_readonly(folder)
            return [folder], None
        return [folder], lambda: mount_readonly(folder)
    drive = os.path.join(work, name + ".drive")
    os.makedirs(drive)
    mount_small(drive)
    os.makedirs(os.path.join(drive, *sub.split("/")))
    os.symlink(drive, os.path.join(prefix, "dosdevices", "t:"))
    spare = PAGE_BYTES if kind == "page" else 0
    if when == "start":
        fill(drive, spare)
        return [drive], None
    return [drive], lambda: fill(drive, spare)


def arm_when_asked(proc, prefix, arm, errors):
    """Waits for the script's arm file, then arms the fault and writes the armed file."""
    faults = os.path.join(prefix, "drive_c", "faults")
    while proc.poll() is None:
        if os.path.exists(os.path.join(faults, "arm")):
            try:
                arm()
            except OSError as e:
                errors.append("setup: the fault could not be armed: %s" % e)
            open(os.path.join(faults, "armed"), "w").close()
            return
        time.sleep(0.05)


def run_kernel(args, work, name, text, fixture, timeout=60, fault=None):
    """Runs one script in a fresh prefix: (transcript, exit code or None for a hang, prefix kept,
    errors of the fault's setup). A fault of MOUNTED has its mounts undone before the return."""
    script = os.path.join(work, name + ".wl")
    with open(script, "w") as f:
        f.write(text)
    prefix = os.path.join(work, name + ".prefix")
    new_prefix(args.template, prefix, fixture)
    cmd = [args.winexec, "--prefix", prefix, args.kernel, "-installdir", winpath(args.installdir),
           "-sasexe", winpath(os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(args.kernel))), "sas", "sas.exe")),
           "-timeout", str(timeout), winpath(script)]
    mounted, arm, errors = [], None, []
    try:
        if fault in MOUNTED:
            try:
                mounted, arm = mount_setup(fault, work, name, prefix)
            except OSError as e:
                errors.append("setup: the fault could not be set up: %s" % e)
        with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
            watcher = None
            if arm:
                watcher = threading.Thread(target=arm_when_asked, args=(proc, prefix, arm, errors))
                watcher.start()
            try:
                out, _ = proc.communicate(timeout=CASE_SECONDS)
                out, rc = out.decode("utf-8", "replace"), proc.returncode
            except subprocess.TimeoutExpired:
                # The prefix's Wine programs hold the output open after the kernel is killed.
                proc.kill()
                sh("WINEPREFIX='%s' wineserver -k >/dev/null 2>&1" % prefix)
                out, _ = proc.communicate()
                out, rc = (out or b"").decode("utf-8", "replace"), None
            if watcher:
                watcher.join()
    finally:
        if mounted:
            # Wine's server keeps files open on the mounts until it ends.
            sh("WINEPREFIX='%s' wineserver -k >/dev/null 2>&1" % prefix)
            unmount(mounted)
    return out, rc, prefix, errors


def make_fixture(args, work):
    """The library's one data set, made once by the SAS stand-in in a session of its own."""
    text = "\n".join(['Needs["Tessel`"]', 'link = Install["tessel"]', START,
                      "tslSubmit[Code -> \"libname keep '%s'; data keep.a; x = 1; y = 'b'; output; x = 2; output; run;\"]" % KEEP,
                      "tslExitSAS[]", "Uninstall[link];"]) + "\n"
    out, rc, prefix, _ = run_kernel(args, work, "fixture", text, None)
    made = os.path.join(prefix, "drive_c", "faults", "keep", "a.sas7bdat")
    fixture = os.path.join(work, "a.sas7bdat")
    ok = rc == 0 and os.path.exists(made)
    if ok:
        shutil.copy(made, fixture)
    drop_prefix(prefix)
    if not ok:
        sys.exit("run-faults: the library's data set could not be made:\n" + out)
    return fixture


def blocks(transcript):
    """The transcript's parts after each @@ marker: marker -> lines up to the next marker."""
    parts, current = {}, None
    for line in transcript.split("\n"):
        if line.startswith("@@"):
            current = line[2:].strip()
            parts[current] = []
        elif current is not None:
            parts[current].append(line)
    return parts


MESSAGE = re.compile(r"^([A-Za-z`$]+::[A-Za-z0-9]+):")
ALERT = re.compile(r"^\[([^\]]+)\] ")
FAILURES = ("$Failed", "$UnableToRun", "$ErrorDetected", "{}", "List[]", "-1")
# A dialog program that ends without answering cannot be told from a person who closed the dialog:
# the answer of a cancelled dialog says what happened.
CANCELLED_OK = {"dialog-dies": ("{}", "$Cancelled")}


def call_block(lines):
    """The call's own lines: from its In line up to the next In line."""
    out, seen = [], False
    for line in lines:
        if line.startswith("In["):
            if seen:
                break
            seen = True
            continue
        if seen:
            out.append(line)
    return out


def answer(lines):
    outs = [l.split("= ", 1)[1] if "= " in l else "" for l in lines if l.startswith("Out[")]
    msgs = []
    for l in lines:
        m = MESSAGE.match(l)
        if m:
            msgs.append(m.group(1))
        a = ALERT.match(l)
        if a and a.group(1) not in ("dialog",) and not l.startswith("[tessel.exe exited"):
            msgs.append("[" + a.group(1) + "]")
    return outs, msgs


def debug_texts(name):
    """The first lines of the literal texts that src/ passes to name (alertDebug, alertDebugAlways)."""
    found = set()
    call = re.compile(r"\b%s\(\s*\"((?:[^\"\\\\]|\\\\.)*)\"" % name)
    for folder, _, files in os.walk(os.path.join(ROOT, "src")):
        for f in files:
            if f.endswith((".cpp", ".h")):
                with open(os.path.join(folder, f), encoding="utf-8", errors="replace") as src:
                    for m in call.finditer(src.read()):
                        text = m.group(1).replace('\\"', '"').replace("\\\\", "\\")
                        found.add(re.split(r"\\[rn]", text)[0])
    return found


# The Debug alerts that only verbose debug mode shows; a text also shown always is not one of them.
VERBOSE_ONLY = debug_texts("alertDebug") - debug_texts("alertDebugAlways")


def short(text, n=48):
    text = text.replace("|", "\\|")
    return text if len(text) <= n else text[:n - 3] + "..."


def check(fault, function, transcript, rc):
    """(row cells, broken rules with reasons) for one case."""
    parts = blocks(transcript)
    broken = []
    case = call_block(parts.get("case", []))
    outs, msgs = answer(case)
    if rc is None:
        broken.append("no-hang: the run did not end within %d s" % CASE_SECONDS)
    elif rc != 0:
        broken.append("no-crash: the kernel ended with code %d" % rc)
    if "end" not in parts:
        broken.append("no-crash: the script was not read to its end")
    link_msgs = [m for m in msgs if m.startswith("LinkObject::")]
    if fault == "link-closed":
        if outs != ["$Failed"] or link_msgs != ["LinkObject::linkd"]:
            broken.append("one-answer: the kernel did not close the link under the answer (%s)" % short(str(outs + msgs), 200))
        running = [l for l in parts.get("next", []) if l.startswith("Out[")]
        if not running or not running[-1].endswith("= False"):
            broken.append("no-crash: tessel.exe still runs after its link was closed")
        nexts = ["False" if running and running[-1].endswith("= False") else "True"]
    else:
        if len(outs) != 1 or link_msgs:
            broken.append("one-answer: %d answers %s" % (len(outs), link_msgs))
        if outs and outs[0] in FAILURES and outs[0] not in CANCELLED_OK.get(fault, ()) and \
                not [m for m in msgs if not m.startswith("LinkObject::")]:
            broken.append("message: %s without a message" % outs[0])
        before_end = parts.get("case", []) + parts.get("next", [])
        if any(l.startswith("[tessel.exe exited") for l in before_end):
            broken.append("no-crash: tessel.exe ended before its link was closed")
        nouts, nmsgs = answer(call_block(parts.get("next", [])))
        if len(nouts) != 1 or [m for m in nmsgs if m.startswith("LinkObject::")]:
            broken.append("next-call: %d answers" % len(nouts))
        nexts = [nouts[0] if nouts else "(none)"] + nmsgs
    sas = [l for l in parts.get("sas", []) if l.startswith("Out[")]
    if not sas or not sas[-1].endswith("= 0"):
        broken.append("no-sas-left: %s" % (sas[-1] if sas else "not counted"))
    keep = [l for l in parts.get("keep", []) if l.startswith("Out[")]
    keep_text = keep[-1].split("= ", 1)[1] if keep else "(none)"
    wanted = ['{"a.sas7bdat", "big.sas7bdat"}'] if function == "tslImportBig" else ['{"a.sas7bdat"}']
    if keep_text not in wanted:
        broken.append("keep-intact: the library folder holds %s" % keep_text)
    for line in transcript.split("\n"):
        if line.startswith("[Tessel Debug] ") and line[len("[Tessel Debug] "):] in VERBOSE_ONLY:
            broken.append("debug-quiet: a verbose-only Debug alert was shown: %s" % short(line, 120))
    row = [fault, function, short(outs[0] if outs else "(none)"), short(", ".join(dict.fromkeys(msgs)) or "-", 80),
           short(" ".join([nexts[0]] + list(dict.fromkeys(nexts[1:]))), 64)]
    return row, broken


def read_cases(all_tiers, only):
    cases = []
    with open(os.path.join(HERE, "cases.txt")) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            fault, function, tier = line.split()
            if fault not in FAULTS or function not in FUNCTIONS or tier not in ("quick", "full"):
                sys.exit("run-faults: cases.txt: unknown fault, function or tier: " + line)
            if only and not {fault, fault + "/" + function} & set(only.split(",")):
                continue
            if all_tiers or tier == "quick":
                cases.append((fault, function))
    return cases


HEADER = ["| Fault | Function | Answer | Messages and alerts | Next call (tslCheckSAS[]) |",
          "|---|---|---|---|---|"]


def read_table():
    rows = {}
    if os.path.exists(TABLE):
        with open(TABLE) as f:
            for line in f:
                if line.startswith("| ") and not line.startswith("| Fault ") and not line.startswith("|---"):
                    cells = [c.strip() for c in re.split(r"(?<!\\)\|", line.strip())[1:-1]]
                    rows[(cells[0], cells[1])] = cells
    return rows


def write_table(rows):
    """rows in the order of cases.txt; those of MOUNTED faults go to a section of their own."""
    plain = [r for r in rows if r[0] not in MOUNTED]
    mounted = [r for r in rows if r[0] in MOUNTED]
    with open(TABLE, "w") as f:
        f.write("# tests/faults/FAULTS.md -- what each function answered under each injected fault.\n\n")
        f.write("Made by `tests/faults/run-faults.py --write` from a run of every case of `cases.txt`; the\n"
                "suite fails when a case answers otherwise. Every case kept the rules of the runner: one\n"
                "answer, a message for a failure, no crash, no hang, the next call answered, no `sas.exe`\n"
                "left, the library folder intact, no Debug alert that only verbose debug mode shows. Answers\n"
                "and texts are cut at a fixed width.\n\n")
        f.write("\n".join(HEADER) + "\n")
        for r in plain:
            f.write("| " + " | ".join(r) + " |\n")
        f.write("\n## Read-only folders and full drives\n\n"
                "These cases need mounts (a read-only bind mount, a small tmpfs as drive T:). Where mounting\n"
                "is not permitted the runner skips them and says so; their rows stay as they are here.\n\n")
        f.write("\n".join(HEADER) + "\n")
        for r in mounted:
            f.write("| " + " | ".join(r) + " |\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--all", action="store_true")
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--show", action="store_true")
    ap.add_argument("--only")
    ap.add_argument("-j", type=int, default=2)
    ap.add_argument("--when-env")
    ap.add_argument("winexec")
    ap.add_argument("template")
    ap.add_argument("kernel")
    ap.add_argument("installdir")
    args = ap.parse_args()
    if args.when_env and os.environ.get(args.when_env) != "1":
        print("skipped: set %s=1 to run every fault case" % args.when_env)
        return 77
    if args.write:
        args.all = True
    sh(". '%s'; ensure_template '%s'" % (PREFIX_LIB, args.template), check=True)
    cases = read_cases(args.all, args.only)
    work = tempfile.mkdtemp(prefix="tessel-faults.", dir=os.environ.get("TMPDIR", "/tmp"))
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, _unmount_and_exit)
    skipped = []
    try:
        if any(fault in MOUNTED for fault, _ in cases):
            why = mounts_work(work)
            if why:
                skipped = [c for c in cases if c[0] in MOUNTED]
                cases = [c for c in cases if c[0] not in MOUNTED]
                print("skipped: %d cases of a read-only folder or a full drive, since mounts cannot be "
                      "made here (%s)" % (len(skipped), why))
        fixture = make_fixture(args, work)

        def one(case):
            fault, function = case
            name = "%s.%s" % case
            out, rc, prefix, errors = run_kernel(args, work, name, script_of(fault, function), fixture,
                                                 timeout=60, fault=fault)
            drop_prefix(prefix)
            row, broken = check(fault, function, out, rc)
            return case, row, errors + broken, out

        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.j)) as pool:
            results = list(pool.map(one, cases))
    finally:
        unmount_all()
        shutil.rmtree(work, ignore_errors=True)
    committed = read_table()
    status = 0
    for case, row, broken, out in results:
        if not args.write and case in committed and committed[case] != row:
            broken.append("table: FAULTS.md has | %s |, the run gave | %s |" % (" | ".join(committed[case]), " | ".join(row)))
        if not args.write and case not in committed:
            broken.append("table: FAULTS.md has no row for this case")
        if broken:
            status = 1
            print("FAIL %s / %s" % case)
            for b in broken:
                print("    " + b)
            print("    --- transcript:\n" + "\n".join("    " + l for l in out.split("\n")))
        else:
            print("ok   %s / %s" % case)
            if args.show:
                print("    --- transcript:\n" + "\n".join("    " + l for l in out.split("\n")))
    for case in skipped:
        print("skip %s / %s (needs mounts)" % case)
    if args.write:
        # Cases not run (another --only, or skipped for want of mounts) keep their committed rows.
        ran = {case: row for case, row, _, _ in results}
        every = read_cases(True, None)
        write_table([ran[c] if c in ran else committed[c] for c in every if c in ran or c in committed])
    print("%d cases, %d broke a rule%s" % (len(results), sum(1 for r in results if r[2]),
                                          ", %d skipped" % len(skipped) if skipped else ""))
    return status


if __name__ == "__main__":
    sys.exit(main())
