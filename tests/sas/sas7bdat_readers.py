#!/usr/bin/env python3
# tests/sas/sas7bdat_readers.py -- reads every <member>.sas7bdat of a folder with readstat and with
# pandas and compares what they read with <member>.json, the description sas7bdatSamples.exe wrote
# beside it. A reader that is not installed is left out; exit 1 on any difference.
#
#   sas7bdat_readers.py FOLDER
#
# readstat (its command line): the table name, label, row and column counts and encoding of its
# summary; the column names and every value of its CSV output, which prints numbers with six
# decimals (compared within that) and every kind of missing value as an empty field.
# pandas (its SAS7BDAT reader, dates not converted): the data set name; each column's name, type,
# length, label and format name (pandas keeps no widths); every value exactly, any missing value
# as NaN.
import csv
import glob
import io
import json
import math
import os
import re
import shutil
import subprocess
import sys

failures = []


def fail(member, what):
    failures.append(f"{member}: {what}")


def format_name(f):
    """The name part of NAMEw.d, as the file keeps it apart from width and decimals."""
    if "." not in f:
        return f.upper()
    head = f[: f.rindex(".")]
    return re.sub(r"\d+$", "", head).upper()


def number_of(v):
    """The expected float of a JSON value, or None for any missing value."""
    return None if v is None or isinstance(v, dict) else float(v)


def check_readstat(path, d):
    m = d["member"]
    summary = subprocess.run(["readstat", path], capture_output=True, text=True)
    if summary.returncode != 0:
        fail(m, f"readstat cannot read the file: {summary.stderr.strip()}")
        return
    fields = dict(line.split(": ", 1) for line in summary.stdout.splitlines() if ": " in line)
    want = {"Table name": m.upper(), "Columns": str(len(d["columns"])), "Rows": str(len(d["rows"])),
            "Text encoding": "WINDOWS-1252", "Byte order": "little-endian"}
    if d["label"]:
        want["Table label"] = d["label"]
    for k, v in want.items():
        if fields.get(k) != v:
            fail(m, f"readstat {k}: {fields.get(k)!r}, written {v!r}")
    out = subprocess.run(["readstat", path, "-"], capture_output=True)
    if out.returncode != 0:
        fail(m, f"readstat cannot read the rows: {out.stderr.decode(errors='replace').strip()}")
        return
    csv.field_size_limit(1 << 20)
    rows = list(csv.reader(io.StringIO(out.stdout.decode("utf-8"))))
    names = [c["name"] for c in d["columns"]]
    if not rows or rows[0] != names:
        fail(m, "readstat's column names differ from the written ones")
        return
    if len(rows) - 1 != len(d["rows"]):
        fail(m, f"readstat read {len(rows) - 1} rows, written {len(d['rows'])}")
        return
    for r, (got, wanted) in enumerate(zip(rows[1:], d["rows"]), 1):
        for c, (g, w) in enumerate(zip(got, wanted)):
            col = d["columns"][c]
            if not col["numeric"]:
                if g != w:
                    fail(m, f"readstat row {r} {col['name']}: {g[:40]!r}, written {w[:40]!r}")
            else:
                x = number_of(w)
                if x is None:
                    if g != "":
                        fail(m, f"readstat row {r} {col['name']}: {g!r}, written a missing value")
                elif g == "" or abs(float(g) - x) > 1e-6 + 1e-12 * abs(x):
                    fail(m, f"readstat row {r} {col['name']}: {g!r}, written {x!r}")


def check_pandas(path, d):
    from pandas.io.sas.sas7bdat import SAS7BDATReader

    m = d["member"]
    try:
        with SAS7BDATReader(path, convert_dates=False, blank_missing=False, encoding="cp1252") as r:
            df = r.read()
            name, cols = r.name, r.columns
    except Exception as e:  # any refusal is the finding
        fail(m, f"pandas cannot read the file: {e}")
        return
    if name != m.upper():
        fail(m, f"pandas data set name {name!r}")
    if len(cols) != len(d["columns"]):
        fail(m, f"pandas read {len(cols)} columns, written {len(d['columns'])}")
        return
    for c, w in zip(cols, d["columns"]):
        got = (c.name, c.ctype, c.length, c.label, c.format)
        want = (w["name"], b"d" if w["numeric"] else b"s", w["length"], w["label"], format_name(w["format"]))
        if got != want:
            fail(m, f"pandas column {got}, written {want}")
    nrows = 0 if df is None else len(df)
    if nrows != len(d["rows"]):
        fail(m, f"pandas read {nrows} rows, written {len(d['rows'])}")
        return
    for c, col in enumerate(d["columns"]):
        values = [] if df is None else list(df.iloc[:, c])
        for r, (g, w) in enumerate(zip(values, (row[c] for row in d["rows"])), 1):
            if not col["numeric"]:
                if g != w:
                    fail(m, f"pandas row {r} {col['name']}: {str(g)[:40]!r}, written {w[:40]!r}")
                continue
            x = number_of(w)
            same = math.isnan(g) if x is None else (g == x and math.copysign(1, g) == math.copysign(1, x))
            if not same:
                fail(m, f"pandas row {r} {col['name']}: {g!r}, written {w!r}")


def main():
    folder = sys.argv[1]
    have_readstat = shutil.which("readstat") is not None
    try:
        import pandas  # noqa: F401
        have_pandas = True
    except ImportError:
        have_pandas = False
    files = sorted(glob.glob(os.path.join(folder, "*.sas7bdat")))
    if not files:
        print("FAIL: no SAS7BDAT files were written")
        return 1
    for path in files:
        with open(path[: -len(".sas7bdat")] + ".json", encoding="utf-8") as f:
            d = json.load(f)
        if have_readstat:
            check_readstat(path, d)
        if have_pandas:
            check_pandas(path, d)
    readers = " and ".join(n for n, h in (("readstat", have_readstat), ("pandas", have_pandas)) if h)
    for line in failures[:50]:
        print("FAIL:", line)
    if failures:
        print(f"{len(failures)} differences between {readers} and the written data sets")
        return 1
    print(f"{len(files)} data sets read by {readers} as written")
    return 0


if __name__ == "__main__":
    sys.exit(main())
