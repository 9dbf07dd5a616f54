#!/usr/bin/env python3
# tests/roundtrip/readers.py -- the SAS7BDAT files tslExport writes, read by readstat and pandas.
#
#   readers.py script OUT_WIN [REALDATA_WIN INDEX]   writes the kernel script to standard output
#   readers.py check OUT [REALDATA INDEX]            reads what the script left in OUT and compares
#
# The script exports the data sets of CASES (every value kind the writer takes, as a list and as a
# Dataset) to OUT\<member>.sas7bdat, and, given the real files, imports each file of INDEX (paths
# under REALDATA) and exports its answer as it stands, only its Path replaced, to OUT\r<n>.sas7bdat.
# The check reads each written file with readstat and pandas: for CASES, names, labels, formats,
# the data set label and every value against the values given (dates as SAS day counts, datetimes
# as seconds, both from the calendar here); for a real file, the same against what both readers
# read from the original, except for the differences LIMITS names for that file (each kind
# checked for what it allows: rows marked deleted left out in order, texts with '?' for what the
# session's code page lacks, datetimes within a millisecond, a reader's misreading of the
# original, an export the rules refuse). A real file that does not import cleanly (its import printed a message)
# is left out and counted, and so is one whose column names are no SAS names (the export refuses
# them with its message). Exit 1 on any difference.
import csv
import datetime
import io
import math
import os
import re
import shutil
import subprocess
import sys

EPOCH = datetime.datetime(1960, 1, 1)
ABS_EPOCH = datetime.datetime(1900, 1, 1)


def sas_days(y, m, d):
    return float((datetime.date(y, m, d) - EPOCH.date()).days)


def sas_seconds(*c):
    c = list(c) + [0] * (6 - len(c))
    whole = datetime.datetime(c[0], c[1], c[2], c[3], c[4], int(c[5]))
    return (whole - EPOCH).total_seconds() + (c[5] - int(c[5]))


def abs_time(dt):
    return (dt - ABS_EPOCH).total_seconds()


# A value: (Wolfram Language text, expected stored number or text; None for missing).
def date_obj(*c):
    unit = {3: "Day", 4: "Hour", 5: "Minute", 6: "Instant"}[len(c)]
    parts = ", ".join(repr(x) if isinstance(x, float) else str(x) for x in c)
    return f'DateObject[{{{parts}}}, "{unit}", "Gregorian", 0.]'


BULLET = "Interpretation[Symbol[FromCharacterCode[8226]], Missing[]]"
D1 = datetime.datetime(2020, 1, 2)
T1 = datetime.datetime(2020, 1, 2, 3, 4, 5)

COLUMNS = [
    # name, numeric, length, label, format (as given), informat
    ("x", True, 8, "The x", "8.2", "8.2"),
    ("s", False, 9, "Some text", "$9.", ""),
    ("d", True, 8, "A day", "DATE9.", "DATE9."),
    ("t", True, 8, "", "DATETIME20.", ""),
    ("tm", True, 8, "Time of day", "TIME8.", ""),
    ("b", True, 8, "", "", ""),
]
ROWS = [
    [("Interpretation[\"1.50\", 1.5]", 1.5), ('"a"', "a"), (date_obj(2020, 1, 2), sas_days(2020, 1, 2)),
     (date_obj(2020, 1, 2, 3), sas_seconds(2020, 1, 2, 3)), ("3600", 3600.0), ("7", 7.0)],
    [("Missing[]", None), ('"bb cc"', "bb cc"), (f"DateObject[{abs_time(D1)!r}]", sas_days(2020, 1, 2)),
     (date_obj(2020, 1, 2, 3, 4), sas_seconds(2020, 1, 2, 3, 4)), ("Interpretation[\"1:00:01\", 3601.]", 3601.0),
     ("-2.5", -2.5)],
    [('Missing["NotAvailable"]', None), ('""', ""), (str(int(abs_time(D1))), sas_days(2020, 1, 2)),
     (date_obj(2020, 1, 2, 3, 4, 5.0), sas_seconds(2020, 1, 2, 3, 4, 5)), ("59.", 59.0), ("Missing[]", None)],
    [(BULLET, None), ('"x y z"', "x y z"), ("Interpretation[\"31DEC1959\", DateObject[1893283200.]]", -1.0),
     (str(int(abs_time(T1))), sas_seconds(2020, 1, 2, 3, 4, 5)), (BULLET, None), (BULLET, None)],
    [("-7", -7.0), ('"123456789"', "123456789"), (date_obj(1959, 12, 31), -1.0),
     (f"{abs_time(T1) + 0.25!r}", sas_seconds(2020, 1, 2, 3, 4, 5.25)), ("Missing[]", None), ("1.*^100", 1e100)],
]
# member, data set label, the observations' shape
CASES = [("lstkinds", "All kinds", "list"), ("dskinds", "As a Dataset", "dataset"), ("numkinds", "", "numbered")]


def wl_str(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def variables_wl():
    out = []
    for name, numeric, length, label, fmt, infmt in COLUMNS:
        r = [f'"Name" -> "{name}"', f'"Type" -> "{"Numeric" if numeric else "Character"}"']
        if not numeric:
            r.append(f'"Width" -> {length}')
        if label:
            r.append(f'"Label" -> {wl_str(label)}')
        if fmt:
            r.append(f'"Fmt" -> "{fmt}"')
        if infmt:
            r.append(f'"InFmt" -> "{infmt}"')
        out.append("{" + ", ".join(r) + "}")
    return "{" + ", ".join(out) + "}"


def data_wl(shape):
    if shape == "list":
        return "{" + ", ".join("{" + ", ".join(v for v, _ in row) + "}" for row in ROWS) + "}"
    assoc = ["<|" + ", ".join(f'"{c[0]}" -> {v}' for c, (v, _) in zip(COLUMNS, row)) + "|>" for row in ROWS]
    if shape == "dataset":
        return "Dataset[{" + ", ".join(assoc) + "}]"
    return "Dataset[<|" + ", ".join(f"{i} -> {a}" for i, a in enumerate(assoc, 1)) + "|>]"


def write_script(out_win, realdata_win, index):
    p = print
    p('Needs["Tessel`"]')
    p('link = Install["tessel"]')
    p('tslStartSAS[Path -> KernelTest`SASExe];')
    p('retarget[info_, key_, target_] := Function[{r}, If[SameQ[Part[r, 1], key], target, r]] /@ info')
    for member, label, shape in CASES:
        meta = f'"Path" -> {wl_str(out_win + chr(92) + member + ".sas7bdat")}'
        if label:
            meta += f', "Label" -> {wl_str(label)}'
        p(f'tslExport[{{{{{meta}, "Variables" -> {variables_wl()}}}, {data_wl(shape)}}}]')
    if index:
        for n, rel in enumerate(index, 1):
            src = realdata_win + "\\" + rel.replace("/", "\\")
            dst = f"{out_win}\\r{n}.sas7bdat"
            p(f'Print["@@import {n}"]; r = tslImport[Path -> {wl_str(src)}, MMDataset -> False]; Print["@@export {n}"]; '
              f'If[SameQ[Length[r], 2], tslExport[{{retarget[First[r], "Path", "Path" -> {wl_str(dst)}], Part[r, 2]}}], Null];')
        p('Print["@@end"]')
    p('tslExitSAS[];')
    p('Uninstall[link];')


failures = []


def fail(what):
    failures.append(what)


def format_name(f):
    if not f:
        return ""
    head = f[: f.rindex(".")] if "." in f else f
    return re.sub(r"\d+$", "", head).upper()


def read_readstat(path):
    """(summary fields, header, rows) or None after a failure."""
    s = subprocess.run(["readstat", path], capture_output=True, text=True)
    if s.returncode != 0:
        fail(f"{path}: readstat cannot read it: {s.stderr.strip()}")
        return None
    fields = dict(line.split(": ", 1) for line in s.stdout.splitlines() if ": " in line)
    o = subprocess.run(["readstat", path, "-"], capture_output=True)
    if o.returncode != 0:
        fail(f"{path}: readstat cannot read the rows: {o.stderr.decode(errors='replace').strip()}")
        return None
    csv.field_size_limit(1 << 24)
    rows = list(csv.reader(io.StringIO(o.stdout.decode("utf-8", errors="replace"))))
    return fields, (rows[0] if rows else []), rows[1:]


def read_pandas(path, encoding):
    from pandas.io.sas.sas7bdat import SAS7BDATReader

    try:
        with SAS7BDATReader(path, convert_dates=False, blank_missing=False, encoding=encoding) as r:
            df = r.read()
            cols = [(c.name, c.ctype, c.label, c.format) for c in r.columns]
            return r.name, None, cols, ([] if df is None else [list(df.iloc[i]) for i in range(len(df))])
    except Exception as e:  # any refusal is the finding
        fail(f"{path}: pandas cannot read it: {e}")
        return None


def same_number(g, w):
    if w is None:
        return g is None or (isinstance(g, float) and math.isnan(g))
    return g is not None and not (isinstance(g, float) and math.isnan(g)) and abs(g - w) <= 1e-9 * max(1.0, abs(w))


def check_case(path, member, label, have_rs, have_pd):
    if have_rs:
        got = read_readstat(path)
        if got:
            fields, header, rows = got
            want = {"Table name": member.upper(), "Columns": str(len(COLUMNS)), "Rows": str(len(ROWS))}
            if label:
                want["Table label"] = label
            for k, v in want.items():
                if fields.get(k) != v:
                    fail(f"{member}: readstat {k} {fields.get(k)!r}, exported {v!r}")
            if header != [c[0] for c in COLUMNS]:
                fail(f"{member}: readstat column names {header}")
            for r, (g, w) in enumerate(zip(rows, ROWS), 1):
                for c, (gv, (_, wv)) in enumerate(zip(g, w)):
                    if not COLUMNS[c][1]:
                        if gv != wv:
                            fail(f"{member}: readstat row {r} {COLUMNS[c][0]} {gv!r}, exported {wv!r}")
                    elif not same_number(None if gv == "" else float(gv), wv) and not (
                            wv is not None and gv != "" and abs(float(gv) - wv) <= 1e-6 * max(1.0, abs(wv))):
                        fail(f"{member}: readstat row {r} {COLUMNS[c][0]} {gv!r}, exported {wv!r}")
            if len(rows) != len(ROWS):
                fail(f"{member}: readstat read {len(rows)} rows")
    if have_pd:
        got = read_pandas(path, "cp1252")
        if got:
            name, flabel, cols, rows = got
            if name != member.upper():
                fail(f"{member}: pandas data set name {name!r}")
            want = [(c[0], b"d" if c[1] else b"s", c[3], format_name(c[4])) for c in COLUMNS]
            if cols != want:
                fail(f"{member}: pandas columns {cols}, exported {want}")
            if len(rows) != len(ROWS):
                fail(f"{member}: pandas read {len(rows)} rows")
            for r, (g, w) in enumerate(zip(rows, ROWS), 1):
                for c, (gv, (_, wv)) in enumerate(zip(g, w)):
                    ok = gv == wv if not COLUMNS[c][1] else same_number(gv, wv)
                    if not ok:
                        fail(f"{member}: pandas row {r} {COLUMNS[c][0]} {gv!r}, exported {wv!r}")


def cells_equal(a, b):
    if isinstance(a, float) or isinstance(b, float):
        if not isinstance(a, float) or not isinstance(b, float):
            return False
        if math.isnan(a) or math.isnan(b):
            return math.isnan(a) and math.isnan(b)
        return a == b
    return a == b


# What the round trip of a real file may change, by design or through a reader, named per file:
# {file: {kind: reason}}. Any other difference, in these files too, fails.
DELETED = "rows marked deleted are dropped by the import, as SAS's own reading drops them"
OUTSIDE = "text outside the session's code page (Windows-1252) is imported with '?' for what it lacks"
MS = "datetimes travel as absolute time, a double in seconds since 1900, exact to within a millisecond"
LIMITS = {
    "pandas/load_log.sas7bdat": {"deleted": DELETED},
    "parso/all_rand_normal_with_deleted.sas7bdat": {"deleted": DELETED},
    "parso/all_rand_normal_with_deleted2.sas7bdat": {"deleted": DELETED},
    "parso/data_page_with_deleted.sas7bdat": {"deleted": DELETED},
    "parso/comp_deleted.sas7bdat": {
        "unreadable": "neither reader reads the original (a compression they do not take); the new file "
                      "must hold the rows of its counterpart .csv, the deleted ones left out"},
    "pandas/test16.sas7bdat": {"outside": OUTSIDE},
    "readstat-rs/malformed_utf8.sas7bdat": {"outside": OUTSIDE + " (here: bytes that are no UTF-8)"},
    "saslib/data_big5/cp950.sas7bdat": {"outside": OUTSIDE},
    "saslib/data_reikoch/extr.sas7bdat": {"outside": OUTSIDE},
    "parso/dates/date_format_datetime.sas7bdat": {"ms": MS},
    "parso/dates/date_format_dtdate.sas7bdat": {"ms": MS},
    "parso/dates/date_format_dtmonyy.sas7bdat": {"ms": MS},
    "parso/dates/date_format_dtyear.sas7bdat": {"ms": MS},
    "readstat-rs/all_types.sas7bdat": {"ms": MS},
    "pandas/many_columns.sas7bdat": {
        "pandas-columns": ({"nvitl2", "nvitl3", "nvitl4"}, "pandas reads no format for these columns of the "
                           "original, whose format subheaders name TIME (as the MANIFEST's reader says: TIME x4)")},
    "saslib/data_AHS2013/omov.sas7bdat": {
        "pandas-columns": ({"DBUGROUP", "DBGRPCNT"}, "pandas reads these labels of the original from the wrong "
                           "text block (bytes of other subheaders); every column is labelled")},
    "saslib/data_AHS2013/ratiov.sas7bdat": {
        "pandas-columns": ({"ROTHE", "RGROC", "RCLOT", "RCARP", "RKIDC", "RMEDI", "RUTIL", "RCOST", "CONTROL"},
                           "pandas reads the labels of the original from the first text block, not the second "
                           "that holds them (bytes of names, or nothing); every column is labelled")},
    "saslib/data_misc/types.sas7bdat": {
        "pandas-rows": "pandas misreads the rows of this file of another program (its rows start right after "
                       "the subheader pointers); readstat must find the original and the new file equal"},
    "pandas/zero_rows.sas7bdat": {"empty": "an export of no observations is refused: the original has no rows"},
    "parso/mix_data_with_longchar.sas7bdat": {
        "wide": "a character column wider than 256 bytes is refused by the export (Width 1 to 256)"},
}


def session_text(s):
    # What the import makes of a text in the session's code page.
    return "".join(c if c.encode("cp1252", errors="ignore") else "?" for c in s)


def deleted_count(path):
    # The count of rows marked deleted, from the row size subheader of the file's first pages.
    import struct
    d = open(path, "rb").read()
    u64, little = d[32] == 0x33, d[37] == 0x01
    a1 = 4 if d[35] == 0x33 else 0
    e = "<" if little else ">"
    hl, pl = struct.unpack_from(e + "II", d, 196 + a1)
    n, pbo, ptr = (8, 32, 24) if u64 else (4, 16, 12)
    word = (e + "Q") if u64 else (e + "I")
    for p in range(min(8, (len(d) - hl) // pl)):
        base = hl + p * pl
        count = struct.unpack_from(e + "H", d, base + pbo + 4)[0]
        for k in range(count):
            off, ln = struct.unpack_from(e + ("QQ" if u64 else "II"), d, base + pbo + 8 + k * ptr)
            if ln and d[base + off: base + off + 4] == b"\xf7\xf7\xf7\xf7":
                return struct.unpack_from(word, d, base + off + 7 * n)[0]
    return None


def subsequence(short, long, same):
    # Whether `short` is `long` with some rows left out, in order.
    i = 0
    for row in long:
        if i < len(short) and len(row) == len(short[i]) and all(same(p, q) for p, q in zip(row, short[i])):
            i += 1
    return i == len(short)


def cell_rule(limits, encoding):
    """The equality of one cell of the original (a) and of the new file (b) under the file's limits."""
    def same(a, b):
        if isinstance(a, str) and isinstance(b, str) and a == b:
            return True
        if not isinstance(a, str) and cells_equal(a, b):
            return True
        if "ms" in limits:
            try:
                x, y = float(a), float(b)
                if abs(x - y) < 1e-3:
                    return True
            except (TypeError, ValueError):
                pass
        if "outside" in limits:
            if isinstance(a, bytes) and isinstance(b, bytes) and encoding:
                return session_text(a.decode(encoding, errors="replace")).encode("cp1252") == b
            if isinstance(a, str) and isinstance(b, str):
                return session_text(a) == b
        return False
    return same


def compare_rows(rel, reader, a, b, same):
    if len(a) != len(b):
        fail(f"{rel}: {reader} read {len(b)} rows, the original {len(a)}")
    for r, (x, y) in enumerate(zip(a, b), 1):
        bad = [i for i, (p, q) in enumerate(zip(x, y)) if not same(p, q)]
        if len(x) != len(y) or bad:
            fail(f"{rel}: {reader} row {r}: {[y[i] for i in bad[:3]]}, the original {[x[i] for i in bad[:3]]}")
            return


def check_real(orig, new, rel, have_rs, have_pd):
    limits = LIMITS.get(rel, {})
    if "unreadable" in limits:
        check_unreadable(orig, new, rel, have_rs, have_pd)
        return
    deleted = deleted_count(orig) if "deleted" in limits else 0
    if "deleted" in limits and not deleted:
        fail(f"{rel}: named for rows marked deleted, but the file marks none")
    encoding = None
    if have_rs:
        a, b = read_readstat(orig), read_readstat(new)
        if a and b:
            encoding = a[0].get("Text encoding")
            for k in ("Columns", "Rows", "Table label"):
                want = a[0].get(k)
                if k == "Rows" and deleted and want is not None:
                    want = str(int(want) - deleted)
                if want != b[0].get(k):
                    fail(f"{rel}: readstat {k} {b[0].get(k)!r}, the original {want!r}")
            if a[1] != b[1]:
                fail(f"{rel}: readstat column names differ")
            same = cell_rule(limits, None)
            if deleted:
                if len(b[2]) != len(a[2]) - deleted or not subsequence(b[2], a[2], same):
                    fail(f"{rel}: readstat rows are not the original's less {deleted} deleted ones")
            else:
                compare_rows(rel, "readstat", a[2], b[2], same)
    if have_pd:
        a, b = read_pandas(orig, None), read_pandas(new, None)
        if a and b:
            misread = limits.get("pandas-columns", (set(), ""))[0]
            diff = [(x, y) for x, y in zip(a[2], b[2]) if x != y and not (
                x[0] in misread and x[:2] == y[:2])]
            if diff or len(a[2]) != len(b[2]):
                fail(f"{rel}: pandas columns {[y for _, y in diff[:3]]}, the original {[x for x, _ in diff[:3]]}")
            for name in misread:
                if not [x for x, y in zip(a[2], b[2]) if x[0] == name and x != y]:
                    fail(f"{rel}: pandas is named as misreading column {name} of the original, and reads it as the new file")
            if encoding:
                try:
                    import codecs
                    encoding = codecs.lookup(encoding).name
                except LookupError:
                    encoding = None
            same = cell_rule(limits, encoding)
            if "pandas-rows" in limits:
                pass  # readstat has compared the rows above
            elif deleted:
                if len(b[3]) != len(a[3]) - deleted or not subsequence(b[3], a[3], same):
                    fail(f"{rel}: pandas rows are not the original's less {deleted} deleted ones")
            else:
                compare_rows(rel, "pandas", a[3], b[3], same)
    if "pandas-rows" in limits and not have_rs:
        fail(f"{rel}: its rows need readstat, which is not installed")


def check_unreadable(orig, new, rel, have_rs, have_pd):
    # The counterpart .csv beside the original: a header line, then one line per row.
    with open(orig[: -len(".sas7bdat")] + ".csv", encoding="utf-8", errors="replace") as f:
        want = [[float(v) for v in row] for row in list(csv.reader(f))[1:]]
    got = []
    if have_rs:
        r = read_readstat(new)
        if r:
            got.append(("readstat", [[float(v) for v in row] for row in r[2]]))
    if have_pd:
        r = read_pandas(new, None)
        if r:
            got.append(("pandas", r[3]))
    for reader, rows in got:
        if rows != want:
            fail(f"{rel}: {reader} reads {rows[:3]}, the counterpart .csv {want[:3]}")


def check_refusal(orig, rel, answer, limits, have_rs, have_pd):
    # An export that the rules refuse: its message, and the original showing why.
    if "empty" in limits:
        if "nObs==0" not in answer or "::exportCompleted:" in answer:
            fail(f"{rel}: an original without rows, exported: {answer.strip()[:200]}")
        if have_rs:
            r = read_readstat(orig)
            if r and r[0].get("Rows") != "0":
                fail(f"{rel}: named as having no rows, readstat reads {r[0].get('Rows')}")
    if "wide" in limits:
        m = re.search(r"^TSLExport::colWidthInvalid: Column width (\d+) is invalid", answer, re.M)
        if not m or int(m.group(1)) <= 256:
            fail(f"{rel}: not refused for a width over 256: {answer.strip()[:200]}")
        elif have_pd:
            from pandas.io.sas.sas7bdat import SAS7BDATReader
            with SAS7BDATReader(orig) as r:
                widths = [c.length for c in r.columns if c.ctype == b"s"]
            if int(m.group(1)) not in widths:
                fail(f"{rel}: refused for width {m.group(1)}, which no column of the original has ({max(widths)})")


def check(out, realdata, index):
    have_rs = shutil.which("readstat") is not None
    try:
        import pandas  # noqa: F401
        have_pd = True
    except ImportError:
        have_pd = False
    for member, label, _ in CASES:
        path = os.path.join(out, member + ".sas7bdat")
        if not os.path.exists(path):
            fail(f"{member}: tslExport wrote no file")
            continue
        check_case(path, member, label, have_rs, have_pd)
    skipped = compared = named = 0
    refused = []
    if index:
        with open(os.path.join(out, "transcript"), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for n, rel in enumerate(index, 1):
            m = re.search(rf"^@@import {n}\n(.*?)^@@export {n}\n(.*?)(?=^@@)", text, re.S | re.M)
            imported = m and not re.search(r"^\S+::\S+:", m.group(1), re.M)
            new = os.path.join(out, f"r{n}.sas7bdat")
            if not imported:
                skipped += 1
                continue
            if re.search(r"^TSLExport::varName\w*:", m.group(2), re.M):
                refused.append(rel)
                continue
            limits = LIMITS.get(rel, {})
            if "empty" in limits or "wide" in limits:
                check_refusal(os.path.join(realdata, rel), rel, m.group(2), limits, have_rs, have_pd)
                named += 1
                continue
            if not os.path.exists(new) or "::exportCompleted:" not in m.group(2):
                fail(f"{rel}: imported cleanly but its answer was not exported again: {m.group(2).strip()[:300]}")
                continue
            named += bool(limits)
            compared += 1
            check_real(os.path.join(realdata, rel), new, rel, have_rs, have_pd)
    readers = " and ".join(n for n, h in (("readstat", have_rs), ("pandas", have_pd)) if h)
    for line in failures[:200]:
        print("FAIL:", line)
    print(f"{len(CASES)} exported data sets and {compared} real files exported again, read by {readers}; "
          f"{skipped} real files did not import cleanly and were left out; {len(refused)} were refused by the "
          f"export for column names that are no SAS names ({', '.join(refused)}); {named} files differ only as LIMITS "
          f"names for them; {len(failures)} differences")
    return 1 if failures else 0


def main():
    mode, out = sys.argv[1], sys.argv[2]
    realdata = sys.argv[3] if len(sys.argv) > 4 else ""
    index = []
    if len(sys.argv) > 4:
        with open(sys.argv[4], encoding="utf-8") as f:
            index = [line.rstrip("\n") for line in f if line.strip()]
    if mode == "script":
        write_script(out, realdata, index)
        return 0
    return check(out, realdata, index)


if __name__ == "__main__":
    sys.exit(main())
