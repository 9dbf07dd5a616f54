#!/usr/bin/env python3
# bench/export_report.py -- the export benchmark's table, from what bench/export_bench.sh left in its
# work folder: the kernel stand-in's transcript (out.txt: "t <clock>" before and after each call, a
# "shape" line after it, "u <clock>" around the reduce alone, a "roundtrip" line at the end), the
# SAS stand-in's task record with times (record.txt), the sampler's lines (samples.txt), and
# /usr/bin/time -v of readstat.
#
#   export_report.py WORK ROWS REPS
import os
import re
import statistics
import sys

work, rows, reps = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
values = rows * 10
MB = 1024.0  # kB per MiB
WRITE_STEP = 64 * 1024  # bytes written between two samples: the exchange file, not the server's replies
WRITE_GAP = 100.0  # ms without such writes that ends a run of them


def median(xs):
    return statistics.median(xs) if xs else None


def rate(seconds):
    return values / seconds / 1e6 if seconds and seconds > 0 else None


out = open(os.path.join(work, "out.txt")).read().splitlines()
clocks = [float(l.split()[1]) for l in out if l.startswith("t ")]
reduces = [float(l.split()[1]) for l in out if l.startswith("u ")]
shapes = [l.split()[1:] for l in out if l.startswith("shape ") and not l.startswith("shape input")]
roundtrip = next((l.split()[1:] for l in out if l.startswith("roundtrip ")), ["?"])
times = []
for l in open(os.path.join(work, "record.txt")):
    p = l.split()
    if p[:2] == ["time", "400"]:
        times.append((float(p[2]), float(p[3])))
samples, peaks = [], {}
for l in open(os.path.join(work, "samples.txt")):
    p = l.split()
    if p[0] == "s":
        samples.append((float(p[1]), p[2], int(p[3]), int(p[4]), int(p[5]), int(p[6]), int(p[7])))
    elif p[0] == "p":
        peaks.setdefault(int(p[1]), {})[p[2]] = max(peaks.get(int(p[1]), {}).get(p[2], 0), int(p[4]))

calls = []
for k in range(len(clocks) // 2):
    t0, t1 = clocks[2 * k], clocks[2 * k + 1]
    shape = shapes[k] if k < len(shapes) else ["?", "?"]
    c = {"shape": shape[0], "result": " ".join(shape[1:]), "whole": (t1 - t0) / 1000.0}
    c["ok"] = c["result"] == "$Success"
    if 2 * k + 1 < len(reduces):
        c["reduce"] = (reduces[2 * k + 1] - reduces[2 * k]) / 1000.0
    sas = [t for t in times if t0 <= t[0] <= t1]
    if sas:
        taken, replied = sas[0]
        c["sas"] = (replied - taken) / 1000.0
        c["after"] = (t1 - replied) / 1000.0
        c["totask"] = (taken - t0) / 1000.0
        ts = [s for s in samples if s[1] == "tessel.exe" and t0 - 10 <= s[0] <= taken + 10]
        writes = [i for i in range(1, len(ts)) if ts[i][6] - ts[i - 1][6] > WRITE_STEP]
        # The writer's run of writes: the last one before the task and those before it with no
        # pause longer than WRITE_GAP ms (a stray write earlier in the call is not the writer's).
        while len(writes) > 1 and ts[writes[1]][0] - ts[writes[0]][0] > WRITE_GAP:
            writes.pop(0)
        for j in range(len(writes) - 1, 0, -1):
            if ts[writes[j]][0] - ts[writes[j - 1]][0] > WRITE_GAP:
                writes = writes[j:]
                break
        if writes:
            start, end = ts[writes[0] - 1][0], ts[writes[-1]][0]
            c["before"] = (start - t0) / 1000.0
            c["writer"] = (end - start) / 1000.0
            c["written"] = (ts[writes[-1]][6] - ts[writes[0] - 1][6]) / 1e6
    if "reduce" in c and "totask" in c:
        c["link"] = c["totask"] - c["reduce"]
    c["peak"] = peaks.get(2 * k + 1, {})
    calls.append(c)

lines, bench, failures = [], [], []
say = lines.append


def bench_line(area, measure, value, unit, digits=2):
    shown = f"{value:.{digits}f}" if value is not None and value == value else "-"
    bench.append(f"BENCH {area} {measure} {shown} {unit}")


def f(x, w=7, d=2):
    return f"{x:{w}.{d}f}" if x is not None else f"{'-':>{w}}"


say(f"Export benchmark: tslExport of {rows} observations of 10 columns (8 numeric, 2 of them dates as")
say("DateObject[t], 2 character) to a lib.member through kernel.exe, tessel.exe and sas.exe under Wine;")
say(f"readstat writing the same table natively. Medians of {reps} calls; rates in millions of values per second.")
say("")
head = (f"{'shape':<8} {'ok':<3} {'whole s':>7} {'Mval/s':>7} | {'reduce':>7} {'Mval/s':>7} | {'to task':>7} "
        f"{'link+wr':>7} {'Mval/s':>7} | {'before':>7} {'writer':>7} {'Mval/s':>7} | {'SAS s':>7} {'Mval/s':>7} | "
        f"{'after':>5} | {'tessel':>6} {'sas':>5} {'kernel':>6}")
say(head)
say("-" * len(head))
for shape in ("list", "dataset"):
    cs = [c for c in calls if c["shape"] == shape]
    if not cs:
        failures.append(f"{shape}: no call was timed")
        continue
    ok = all(c["ok"] for c in cs)
    if not ok:
        failures.append(f"{shape}: the answers were {sorted(set(c['result'] for c in cs))}, not $Success")

    def med(key):
        return median([c[key] for c in cs if key in c])
    whole, red, totask, link = med("whole"), med("reduce"), med("totask"), med("link")
    before, writer, sas, after = med("before"), med("writer"), med("sas"), med("after")
    pk = {p: max(c["peak"].get(p, 0) for c in cs) / MB for p in ("tessel.exe", "sas.exe", "kernel.exe")}
    r = (lambda s: rate(s) if ok else None)
    say(f"{shape:<8} {'yes' if ok else 'NO':<3} {f(whole)} {f(r(whole))} | {f(red)} {f(rate(red))} | {f(totask)} "
        f"{f(link)} {f(r(link))} | {f(before)} {f(writer)} {f(r(writer))} | {f(sas)} {f(r(sas))} | {f(after, 5)} | "
        f"{pk['tessel.exe']:6.0f} {pk['sas.exe']:5.0f} {pk['kernel.exe']:6.0f}")
    case = f"{shape}, {rows} obs"
    bench_line("export", f"{case}: whole call", r(whole), "Mval/s")
    bench_line("export", f"{case}: reduce in the kernel stand-in, alone", rate(red), "Mval/s")
    bench_line("export", f"{case}: link and writer (to task 400, less the reduce)", r(link), "Mval/s")
    bench_line("export", f"{case}: writer (exchange file written)", r(writer), "Mval/s")
    bench_line("export", f"{case}: SAS task 400", r(sas), "Mval/s")
    for p in ("tessel.exe", "sas.exe", "kernel.exe"):
        bench_line("memory", f"{p}, export {case}", pk[p], "MiB", 0)
say("")
say("Seconds; Mval/s = millions of values (rows x 10) per second; memory in MiB.")
say("whole: KernelTest`Clock[] before and after the call.")
say("reduce: Tessel`TSLReduceXDataset on the same argument, evaluated in the kernel stand-in alone after")
say("  the call (the reduce inside the call is the same evaluation, not timed apart).")
say("to task: from the call until the SAS stand-in takes task 400 (its task record): the argument to")
say("  tessel.exe, to a loopback link and back to the kernel, the reduce, its answer back to tessel.exe,")
say("  the metadata, the progress window's start and the writer. link+wr: to task less the reduce alone.")
say("before, writer: tessel.exe's writes of the exchange file in its samples (5 ms): before = from the call")
say("  until the first write; writer = from then until the last, the observations read off the link and")
say("  written through calyx.dll.")
say("SAS: task 400 from taken to replied: the SAS stand-in reading the exchange file and writing the")
say("  SAS7BDAT file. after: from the reply until the call's answer is in (the task poll, the answer).")
say("tessel, sas, kernel: peak resident set (VmHWM, reset at the call's start) during the call, the")
say("  largest of the calls; the kernel stand-in holds the argument of both shapes all along.")
say("")
say("Each call:")
for k, c in enumerate(calls):
    say(f"  {c['shape']:<8} call {k}: " + ", ".join(
        f"{key} {c[key]:.3f}" for key in ("whole", "reduce", "totask", "before", "writer", "sas", "after", "written")
        if key in c) + f"; answer {c['result']}")
say(f"Read back after the last call: the same rows as the list exported: {' '.join(roundtrip)}")
if not roundtrip or roundtrip[0] != "True":
    failures.append(f"the data set read back is not the list exported ({' '.join(roundtrip)})")
say("")


def time_v(path):
    t = open(path).read()
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", t)
    secs = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))) if wall else None
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", t).group(1))
    status = int(re.search(r"Exit status: (\d+)", t).group(1))
    return secs, rss, status


try:
    rs = [time_v(os.path.join(work, f"readstat_{i}.time")) for i in (1, 2, 3)]
    rt, rm = median([r[0] for r in rs if r[0] is not None]), max(r[1] for r in rs) / MB
    if any(r[2] for r in rs):
        failures.append(f"readstat exited with {[r[2] for r in rs]}")
    say(f"readstat writing the same table as a SAS7BDAT file (from its fixed-column text; /usr/bin/time -v,")
    say(f"median of 3 runs, whole process): {f(rt)} s, {f(rate(rt))} Mval/s, peak {rm:.0f} MiB")
    bench_line("native", f"readstat writing SAS7BDAT, {rows} rows", rate(rt), "Mval/s")
    bench_line("memory", f"readstat writing SAS7BDAT, {rows} rows", rm, "MiB", 0)
except (OSError, AttributeError) as e:
    failures.append(f"readstat: no figures ({e})")
say("")
if failures:
    say("Failures:")
    for x in failures:
        say("  " + x)
else:
    say("Every call answered $Success.")
print("\n".join(lines))
print("\n".join(bench))
sys.exit(1 if failures else 0)
