#!/usr/bin/env python3
# bench/import_report.py -- the import benchmark's table, from what bench/import_bench.sh left in
# its work folder: per row count the kernel stand-in's transcript (out.txt, "t <clock>" before and
# after each call, a "shape" line after it), the SAS stand-in's task record with times
# (record.txt), the sampler's lines (samples.txt), and /usr/bin/time -v of the native readers.
#
#   import_report.py WORK "ROWS..." REPS
import os
import re
import statistics
import sys

work, rows_list, reps = sys.argv[1], [int(r) for r in sys.argv[2].split()], int(sys.argv[3])
NVARS = 10
MB = 1024.0  # kB per MiB
BIG = 32 * 1024  # bytes written between two samples that are part of the answer


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def fmt_rate(values, seconds):
    return f"{values / seconds / 1e6:7.2f}" if seconds and seconds > 0 else "      -"


def analyse(rows):
    run = os.path.join(work, f"run{rows}")
    out = open(os.path.join(run, "out.txt")).read().splitlines()
    clocks = [float(l.split()[1]) for l in out if l.startswith("t ")]
    shapes = [l.split()[1:] for l in out if l.startswith("shape ")]
    times = []
    for l in open(os.path.join(run, "record.txt")):
        p = l.split()
        if p[:2] == ["time", "300"]:
            times.append((float(p[2]), float(p[3])))
    samples, peaks, marks = [], {}, {}
    for l in open(os.path.join(run, "samples.txt")):
        p = l.split()
        if p[0] == "s":
            samples.append((float(p[1]), p[2], int(p[3]), int(p[4]), int(p[5]), int(p[6]), int(p[7])))
        elif p[0] == "p":
            peaks.setdefault(int(p[1]), {})[p[2]] = max(peaks.get(int(p[1]), {}).get(p[2], 0), int(p[4]))
        elif p[0] == "t":
            marks[int(p[2])] = float(p[1])
    calls = []
    for k in range(len(clocks) // 2):
        t0, t1 = clocks[2 * k], clocks[2 * k + 1]
        # shape <list|dataset> <Head of the data part> <its Length> <Length of its first part>
        shape = shapes[k] if k < len(shapes) else ["?", "?", "?", "?"]
        c = {"shape": shape[0], "result": " ".join(shape[1:]), "whole": (t1 - t0) / 1000.0}
        n = shape[3] if len(shape) > 3 and shape[1] == "Dataset" else shape[2] if len(shape) > 2 else "?"
        ok = n == str(rows)
        c["ok"] = ok
        sas = [t for t in times if t0 <= t[0] <= t1]
        if sas:
            taken, replied = sas[0]
            c["sas"] = (replied - taken) / 1000.0
            c["before"] = (taken - t0) / 1000.0
            # tessel.exe's writes after the reply: the answer on its link.
            ts = [s for s in samples if s[1] == "tessel.exe" and replied - 10 <= s[0] <= t1 + 50]
            # Wine processes also write small requests to the Wine server all the time, so the
            # answer is the run of samples whose wchar grew by more than BIG since the one before.
            big = [(ts[i - 1][0], ts[i][0], ts[i][6] - ts[i - 1][6]) for i in range(1, len(ts))
                   if ts[i][6] - ts[i - 1][6] > BIG]
            if big:
                c["sent"] = sum(b[2] for b in big) / 1e6
                c["reader"] = (big[-1][1] - replied) / 1000.0
                c["kernel"] = max(0.0, (t1 - big[-1][1]) / 1000.0)
                c["encode"] = (big[0][0] - replied) / 1000.0
                c["send"] = (big[-1][1] - big[0][0]) / 1000.0
            # tessel.exe reading the exchange file: its rchar over the call.
            if ts:
                c["read"] = (ts[-1][5] - ts[0][5]) / 1e6
        c["peak"] = peaks.get(2 * k + 1, {})
        calls.append(c)
    # The largest VmHWM each program reached over the run, and the largest sampled VmRSS.
    run_peak = {}
    for s in samples:
        run_peak[s[1]] = max(run_peak.get(s[1], 0), s[4])
    return calls, run_peak, out


def time_v(path):
    t = open(path).read()
    wall = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", t)
    secs = (int(wall.group(1) or 0) * 3600 + int(wall.group(2)) * 60 + float(wall.group(3))) if wall else float("nan")
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", t).group(1))
    status = int(re.search(r"Exit status: (\d+)", t).group(1))
    return secs, rss, status


lines = []
say = lines.append
say("Import benchmark: tslImport[Path -> file] of a SAS7BDAT file of 10 columns (8 numeric, 2 of them")
say("dates, 2 character) through kernel.exe, tessel.exe and sas.exe under Wine; readstat and pandas")
say("reading the same file natively. Rates in millions of values (rows x 10) per second; times are")
say(f"medians of {reps} calls; memory in MiB (peak resident set, VmHWM, of the call).")
say("")
head = (f"{'rows':>9} {'shape':<8} {'ok':<3} {'whole s':>8} {'Mval/s':>7} | {'SAS s':>6} {'Mval/s':>7} | "
        f"{'reader s':>8} {'Mval/s':>7} {'(encode':>7} {'send)':>6} | {'kernel s':>8} {'Mval/s':>7} | "
        f"{'other s':>7} | {'tessel':>7} {'sas':>6} {'kernel':>7}")
say(head)
say("-" * len(head))
failures = []
flat = {}
for rows in rows_list:
    calls, run_peak, out = analyse(rows)
    values = rows * NVARS
    for shape in ("list", "dataset"):
        cs = [c for c in calls if c["shape"] == shape]
        if not cs:
            failures.append(f"{rows} rows, {shape}: no call was timed")
            continue
        ok = all(c["ok"] for c in cs)
        if not ok:
            failures.append(f"{rows} rows, {shape}: the answer was {sorted(set(c['result'] for c in cs))} "
                            f"(Head, Length of the data part, Length of its first part), not {rows} rows")
        def med(key):
            v = [c[key] for c in cs if key in c]
            return median(v) if v else None
        whole, sas, reader, kernel = med("whole"), med("sas"), med("reader"), med("kernel")
        enc, send, before = med("encode"), med("send"), med("before")
        other = whole - sum(x for x in (sas, reader, kernel) if x is not None)
        pk = {p: max(c["peak"].get(p, 0) for c in cs) / MB for p in ("tessel.exe", "sas.exe", "kernel.exe")}
        flat.setdefault(shape, []).append((rows, pk["tessel.exe"], med("sent")))
        f = lambda x, w=8, d=2: f"{x:{w}.{d}f}" if x is not None else f"{'-':>{w}}"
        say(f"{rows:>9} {shape:<8} {'yes' if ok else 'NO':<3} {f(whole)} {fmt_rate(values, whole)} | "
            f"{f(sas, 6)} {fmt_rate(values, sas)} | {f(reader)} {fmt_rate(values, reader)} {f(enc, 7)} {f(send, 6)} | "
            f"{f(kernel)} {fmt_rate(values, kernel)} | {f(other, 7)} | "
            f"{pk['tessel.exe']:7.0f} {pk['sas.exe']:6.0f} {pk['kernel.exe']:7.0f}")
say("")
say("whole: Clock[] before and after the call. SAS: task 300 from taken to reply (the SAS stand-in's")
say("record with TESSEL_SAS_RECORD_TIMES=1). reader: from that reply to tessel.exe's last byte on its")
say("link (sampled wchar, 5 ms), of which encode is until the first MiB was sent (reading the exchange")
say("file and building the held answer) and send the rest. kernel: from that last byte to Clock[] after")
say("the call (the kernel stand-in taking in the rest, decoding, assigning). other: whole minus those")
say("three: the package and the task request before SAS takes the task up.")
say("")
say("tessel.exe peak memory against rows (flat apart from the held answer?):")
for shape, pts in flat.items():
    for rows, peak, sent in pts:
        held = f"{sent:8.1f} MB sent on the link" if sent is not None else "  (no answer sent)"
        say(f"  {shape:<8} {rows:>9} rows: peak {peak:7.0f} MiB, {held}, peak - answer "
            f"{(peak - (sent or 0) * 1e6 / 1048576):7.0f} MiB")
if len(next(iter(flat.values()), [])) >= 2:
    for shape, pts in flat.items():
        (r0, p0, s0), (r1, p1, s1) = pts[0], pts[-1]
        if s0 and s1:
            say(f"  {shape}: peak grows {(p1 - p0) / ((r1 - r0) / 1e6):.0f} MiB per million rows; the answer "
                f"{(s1 - s0) * 1e6 / 1048576 / ((r1 - r0) / 1e6):.0f} MiB per million rows")
say("")
say("Native readers of the same file (/usr/bin/time -v, median of 3 runs; whole process):")
base = time_v(os.path.join(work, "pandas_import.time"))
for rows in rows_list:
    values = rows * NVARS
    rs = [time_v(os.path.join(work, f"readstat_{rows}_{i}.time")) for i in (1, 2, 3)]
    pd = [time_v(os.path.join(work, f"pandas_{rows}_{i}.time")) for i in (1, 2, 3)]
    inner = []
    for i in (1, 2, 3):
        m = re.search(r"read ([\d.]+) (\d+)", open(os.path.join(work, f"pandas_{rows}_{i}.out")).read())
        if m:
            inner.append(float(m.group(1)))
    rt, rm = median([r[0] for r in rs]), max(r[1] for r in rs) / MB
    pt, pm = median([p[0] for p in pd]), max(p[1] for p in pd) / MB
    pi = median(inner)
    if any(r[2] for r in rs):
        failures.append(f"readstat at {rows} rows exited with {[r[2] for r in rs]}")
    say(f"  {rows:>9} rows  readstat to CSV: {rt:6.2f} s {fmt_rate(values, rt)} Mval/s, peak {rm:6.0f} MiB")
    say(f"  {rows:>9} rows  pandas.read_sas: {pt:6.2f} s (read_sas alone {pi:6.2f} s, {fmt_rate(values, pi)} Mval/s), "
        f"peak {pm:6.0f} MiB (interpreter and pandas alone {base[1] / MB:.0f} MiB)")
say("")
if failures:
    say("Failures:")
    for f in failures:
        say("  " + f)
else:
    say("Every call gave all its rows.")
print("\n".join(lines))
