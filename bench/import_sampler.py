#!/usr/bin/env python3
# bench/import_sampler.py -- samples the memory and I/O counters of the Wine processes of one Wine
# prefix (tessel.exe, sas.exe, kernel.exe) while a kernel stand-in script runs, and the peak memory
# of each between the script's "t <clock>" lines.
#
#   import_sampler.py PREFIX TRANSCRIPT OUT STOPFILE [INTERVAL_MS]
#
# Wine processes are Linux processes: a process is ours when its command line names one of the
# programs and its environment names PREFIX as WINEPREFIX (other prefixes may run beside it).
# Lines written to OUT:
#   s <ms> <program> <pid> <VmRSS kB> <VmHWM kB> <rchar> <wchar> <cpu>   every INTERVAL_MS (default 5);
#     cpu is the process's user and system time in clock ticks (utime + stime of /proc/PID/stat)
#   t <ms> <n> <clock>                   the script printed its n-th "t <clock>" line (0-based)
#   p <n> <program> <pid> <VmHWM kB>     at an odd-numbered t line: the process's peak since t n-1
# <ms> is CLOCK_MONOTONIC_RAW in milliseconds, the clock Wine's performance counter (and so the
# kernel stand-in's Clock[]) reads. rchar and wchar count the bytes of read and write calls,
# sockets included, so they show when a process reads a file or sends on its link. At each
# even-numbered t line (a call starts) the peaks are reset (/proc/PID/clear_refs), so that the
# peak at the next one is the call's own (within the few milliseconds the sampler takes to notice).
import os
import sys
import time

prefix, transcript, out_path, stop = sys.argv[1:5]
interval = (float(sys.argv[5]) if len(sys.argv) > 5 else 5.0) / 1000.0
PROGRAMS = ("tessel.exe", "sas.exe", "kernel.exe")
want = os.path.realpath(prefix)


def program_of(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            cmd = f.read().split(b"\0")[0].decode("latin-1").lower()
        name = cmd.replace("\\", "/").rsplit("/", 1)[-1]
        if name not in PROGRAMS:
            return None
        with open(f"/proc/{pid}/environ", "rb") as f:
            env = f.read().split(b"\0")
        for e in env:
            if e.startswith(b"WINEPREFIX=") and os.path.realpath(e[11:].decode("latin-1")) == want:
                return name
        return None
    except OSError:
        return None


def status(pid):
    rss = hwm = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
            elif line.startswith("VmHWM:"):
                hwm = int(line.split()[1])
    return rss, hwm


def cpu(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15 of the line)


def io(pid):
    rchar = wchar = 0
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("rchar:"):
                rchar = int(line.split()[1])
            elif line.startswith("wchar:"):
                wchar = int(line.split()[1])
    return rchar, wchar


tracked = {}  # pid -> program
last_scan = 0.0
marks = 0
pending = ""
tf = None
with open(out_path, "w") as out:
    while not os.path.exists(stop):
        now = time.clock_gettime(time.CLOCK_MONOTONIC_RAW)
        if now - last_scan > 0.1:
            last_scan = now
            for d in os.listdir("/proc"):
                if d.isdigit() and int(d) not in tracked:
                    name = program_of(int(d))
                    if name:
                        tracked[int(d)] = name
        for pid, name in list(tracked.items()):
            try:
                rss, hwm = status(pid)
                rchar, wchar = io(pid)
                ticks = cpu(pid)
            except (OSError, ValueError, IndexError):
                del tracked[pid]
                continue
            out.write(f"s {now * 1000:.1f} {name} {pid} {rss} {hwm} {rchar} {wchar} {ticks}\n")
        if tf is None and os.path.exists(transcript):
            tf = open(transcript)
        if tf is not None:
            pending += tf.read()
            while "\n" in pending:
                line, pending = pending.split("\n", 1)
                if not line.startswith("t "):
                    continue
                out.write(f"t {now * 1000:.1f} {marks} {line.split()[1]}\n")
                for pid, name in list(tracked.items()):
                    try:
                        if marks % 2:
                            out.write(f"p {marks} {name} {pid} {status(pid)[1]}\n")
                        else:
                            with open(f"/proc/{pid}/clear_refs", "w") as f:
                                f.write("5")
                    except OSError:
                        pass
                marks += 1
        out.flush()
        time.sleep(interval)
