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
BIG = 256 * 1024  # bytes read between two samples: the exchange file, not the Wine server's replies
RSS_STEP = 1024  # kB
HELD_MIB = 32  # a resident set that grew more than this over the call held the answer whole
SPAN = 10  # samples over which tessel.exe's CPU time tells whether it is working
TICKS = os.sysconf("SC_CLK_TCK")  # clock ticks a second


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def fmt_rate(values, seconds):
    return f"{values / seconds / 1e6:7.2f}" if seconds and seconds > 0 else "      -"


def split_phases(c, ts, replied, t1):
    """The reader's phases from tessel.exe's samples after the SAS reply (ts).

    A socket's bytes are not counted in /proc/PID/io under Wine (sends and receives are not
    read or write calls), but the exchange file's are: reading it starts when tessel.exe has seen
    the reply and (from 10,000 observations) started the progress window. So: window = reply to
    the first read of the exchange file. Then one of two cases.
    - The answer is held until it is whole (a loopback link, then a transfer): tessel.exe's
      resident set climbs while it reads and encodes, peaks when the answer is whole and falls back
      as the answer is sent and freed. encode = the first read to the peak; send = the peak to the
      last fall of the resident set (within RSS_STEP of the final level).
    - The answer goes out as it is built (held on the link itself): the resident set stays flat,
      or grows by what waits to be sent while the kernel reads more slowly than tessel.exe writes.
      Flat: encode = the first read to the last read of the exchange file. Grown: as above.
    In both, the reader has not ended while tessel.exe still works (the last sample at which it
    used at least half a CPU over the last SPAN samples).
    """
    if len(ts) < 3:
        return
    reads = [ts[i][0] for i in range(1, len(ts)) if ts[i][5] - ts[i - 1][5] > BIG]
    if not reads:
        return
    start = reads[0]
    ipeak = max(range(len(ts)), key=lambda i: ts[i][3])
    final = ts[-1][3]
    held = (ts[ipeak][3] - ts[0][3]) / MB
    busy = [ts[i][0] for i in range(SPAN, len(ts))
            if ts[i][7] - ts[i - SPAN][7] >= (ts[i][0] - ts[i - SPAN][0]) / 1000.0 * TICKS / 2]
    if held >= HELD_MIB:
        encoded = ts[ipeak][0]
        settled = next((ts[i][0] for i in range(ipeak, len(ts)) if ts[i][3] - final <= RSS_STEP), ts[-1][0])
    else:
        encoded = settled = reads[-1]
    settled = max([settled] + [b for b in busy if b >= encoded])
    c["window"] = (start - replied) / 1000.0
    c["encode"] = (encoded - start) / 1000.0
    c["send"] = (settled - encoded) / 1000.0
    c["reader"] = (settled - replied) / 1000.0
    c["kernel"] = max(0.0, (t1 - settled) / 1000.0)
    c["held"] = held
    c["settled"] = settled
    c["read"] = (ts[-1][5] - ts[0][5]) / 1e6


def analyse(rows):
    run = os.path.join(work, f"run{rows}")
    out = open(os.path.join(run, "out.txt")).read().splitlines()
    clocks = [float(l.split()[1]) for l in out if l.startswith("t ")]
    # What each call printed between its two t lines: messages, debug lines, alerts.
    messages, inside = [], False
    for l in out:
        if l.startswith("t "):
            inside = not inside
            if inside:
                messages.append([])
        elif inside and not l.startswith("In["):
            messages[-1].append(l)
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
            ticks = int(p[8]) if len(p) > 8 else 0
            samples.append((float(p[1]), p[2], int(p[3]), int(p[4]), int(p[5]), int(p[6]), int(p[7]), ticks))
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
            split_phases(c, ts, replied, t1)
            # The kernel stand-in's resident set when tessel.exe has sent the answer: grown by about
            # the record when it has taken it in whole, before decoding it.
            ks = [s for s in samples if s[1] == "kernel.exe" and t0 - 10 <= s[0] <= t1 + 10]
            if ks and "settled" in c:
                at = [s[3] for s in ks if s[0] <= c["settled"]]
                if at:
                    c["kgrown"] = (at[-1] - ks[0][3]) / MB
        c["peak"] = peaks.get(2 * k + 1, {})
        c["other"] = c["whole"] - sum(c.get(key, 0) for key in ("sas", "reader", "kernel"))
        c["messages"] = messages[k] if k < len(messages) else []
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
head = (f"{'rows':>9} {'shape':<8} {'ok':<3} {'whole s':>7} {'Mval/s':>6} | {'SAS s':>6} {'Mval/s':>6} | "
        f"{'window':>6} {'encode':>6} {'send':>5} {'reader s':>8} {'Mval/s':>6} | {'kernel s':>8} {'Mval/s':>6} | "
        f"{'other':>5} | {'tessel':>6} {'held':>5} {'sas':>5} {'kernel':>6}")
say(head)
say("-" * len(head))
failures = []
flat = {}
details = []
bench = []  # BENCH lines for bench/table.py, printed after the report


def bench_line(area, measure, value, unit, digits=2):
    shown = f"{value:.{digits}f}" if value is not None and value == value else "-"
    bench.append(f"BENCH {area} {measure} {shown} {unit}")


def rate_of(values, seconds, ok=True):
    return values / seconds / 1e6 if ok and seconds and seconds > 0 else None


for rows in rows_list:
    try:
        calls, run_peak, out = analyse(rows)
    except (OSError, IndexError, ValueError) as e:
        failures.append(f"{rows} rows: no figures ({e})")
        continue
    values = rows * NVARS
    for k, c in enumerate(calls):
        details.append(f"  {rows:>9} {c['shape']:<8} call {k}: " + ", ".join(
            f"{key} {c[key]:.3f}" for key in ("whole", "before", "sas", "window", "encode", "send", "kernel", "held", "kgrown")
            if key in c) + f"; answer {c['result']}")
    for shape in ("list", "dataset"):
        cs = [c for c in calls if c["shape"] == shape]
        if not cs:
            failures.append(f"{rows} rows, {shape}: no call was timed")
            continue
        ok = all(c["ok"] for c in cs)
        if not ok:
            failures.append(f"{rows} rows, {shape}: the answer was {sorted(set(c['result'] for c in cs))} "
                            f"(Head, Length of the data part, Length of its first part), not {rows} rows")
            held_max = max((c.get("held", 0) for c in cs if not c["ok"]), default=0)
            if held_max >= 250:
                failures.append(f"    tessel.exe's held answer had grown by {held_max:.0f} MiB when it failed: the link's "
                                f"record limit (the size of this machine's memory)")
            for m in sorted(set(m for c in cs if not c["ok"] for m in c["messages"])):
                failures.append(f"    the call printed: {m}")

        def med(key):
            v = [c[key] for c in cs if key in c]
            return median(v) if v else None
        whole, sas, reader, kernel = med("whole"), med("sas"), med("reader"), med("kernel")
        window, enc, send, held = med("window"), med("encode"), med("send"), med("held")
        other = med("other")
        pk = {p: max(c["peak"].get(p, 0) for c in cs) / MB for p in ("tessel.exe", "sas.exe", "kernel.exe")}
        flat.setdefault(shape, []).append((rows, pk["tessel.exe"], held))
        f = lambda x, w=8, d=2: f"{x:{w}.{d}f}" if x is not None else f"{'-':>{w}}"
        rate = lambda sec: fmt_rate(values, sec)[1:] if ok else "  fail"
        say(f"{rows:>9} {shape:<8} {'yes' if ok else 'NO':<3} {f(whole, 7)} {rate(whole)} | "
            f"{f(sas, 6)} {fmt_rate(values, sas)[1:]} | {f(window, 6)} {f(enc, 6)} {f(send, 5)} {f(reader)} "
            f"{rate((enc or 0) + (send or 0)) if enc is not None else '     -'} | "
            f"{f(kernel)} {rate(kernel)} | {f(other, 5)} | "
            f"{pk['tessel.exe']:6.0f} {f(held, 5, 0)} {pk['sas.exe']:5.0f} {pk['kernel.exe']:6.0f}")
        case = f"{shape}, {rows} rows"
        bench_line("import", f"{case}: whole call", rate_of(values, whole, ok), "Mval/s")
        bench_line("import", f"{case}: SAS task 300", rate_of(values, sas), "Mval/s")
        bench_line("import", f"{case}: window (progress window start)", window, "s")
        bench_line("import", f"{case}: encode", rate_of(values, enc, ok), "Mval/s")
        bench_line("import", f"{case}: send", rate_of(values, send, ok), "Mval/s")
        bench_line("import", f"{case}: reader and link (encode + send)",
                   rate_of(values, (enc or 0) + (send or 0), ok and enc is not None), "Mval/s")
        bench_line("import", f"{case}: kernel receipt", rate_of(values, kernel, ok), "Mval/s")
        for p in ("tessel.exe", "sas.exe", "kernel.exe"):
            bench_line("memory", f"{p}, import {case}", pk[p], "MiB", 0)
        bench_line("memory", f"tessel.exe held answer, import {case}", held, "MiB", 0)
say("")
say("Seconds; Mval/s = millions of values (rows x 10) per second; memory in MiB.")
say("whole: KernelTest`Clock[] before and after the call.")
say("SAS: task 300 from taken to replied (the SAS stand-in's task record, TESSEL_SAS_RECORD_TIMES=1).")
say("reader: from that reply until tessel.exe has sent and freed the answer, from its samples (5 ms):")
say("  window = until it reads the exchange file: seeing the reply and starting the progress window")
say("  (tesselGUI.exe; showProgressWin pauses 1 s for it from 10,000 observations on); encode = reading the exchange")
say("  file and building the answer: until tessel.exe's resident set peaks (an answer held whole, 'held' above")
say(f"  {HELD_MIB} MiB) or until its last read of the file (an answer sent as it is built); send = from then until the")
say("  resident set is back down (held whole) or until tessel.exe stops using CPU (sent as built): what of the")
say("  answer was still to go, paced by the kernel's reading. Its Mval/s is for encode + send.")
say("kernel: from then until Clock[] after the call: the kernel stand-in's receipt and decoding, and the")
say("  assignment (kgrown in the calls below: how much its resident set had grown by the end of send;")
say("  about the held answer means the record was in, and the phase is decoding; after an earlier large")
say("  call the kernel reuses memory it kept, so the figure says nothing there).")
say("A call that failed has no rates but the whole, SAS and reader (and encode) times until it failed.")
say("other: whole minus SAS, reader and kernel: the package and the tasks before task 300 (the libref).")
say("tessel, sas, kernel: peak resident set (VmHWM, reset at the call's start) during the call, the")
say("  largest of the calls; held: tessel.exe's resident set at its peak minus before the call.")
say("")
say("tessel.exe peak memory against rows (is it flat apart from the held answer?):")
for shape, pts in flat.items():
    for rows, peak, held in pts:
        say(f"  {shape:<8} {rows:>9} rows: peak {peak:6.0f} MiB, held answer {held or 0:6.0f} MiB, "
            f"peak - held {peak - (held or 0):6.0f} MiB")
say("")
say("Each call:")
lines.extend(details)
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
    bench_line("native", f"readstat to CSV, {rows} rows", rate_of(values, rt), "Mval/s")
    bench_line("native", f"pandas.read_sas alone, {rows} rows", rate_of(values, pi), "Mval/s")
    bench_line("native", f"pandas.read_sas, whole process, {rows} rows", pt, "s")
    bench_line("memory", f"readstat, {rows} rows", rm, "MiB", 0)
    bench_line("memory", f"pandas.read_sas, {rows} rows", pm, "MiB", 0)
say("")
if failures:
    say("Failures:")
    for f in failures:
        say("  " + f)
else:
    say("Every call gave all its rows.")
print("\n".join(lines))
print("\n".join(bench))
