#!/usr/bin/env python3
# bench/table.py -- the benchmarks' one table: reads the BENCH lines they print and writes them as a
# markdown table, grouped by area.
#
#   table.py [FILE ...]        reads FILEs (standard input without any); the table on standard output
#
# A benchmark adds a row with one line of output in this form:
#
#   BENCH <area> <measure ...> <value> <unit>
#
# area is one word (the group: task, submit, import, export, memory, native, ...), measure is the
# words between it and the value (what was measured, on which case), value is a number as the
# benchmark wants it shown, or "-" when the case gave no figure, and unit is one word (ms, s,
# Mval/s, MiB, ...). Other lines are ignored, and a carriage return before the line's end (a
# Windows program's output) is dropped. The areas named in AREAS come first in that order, with
# their titles; any other area follows in the order it first appears, under its own word. Inside an
# area the rows keep the order of their first line. The same area, measure and unit given again
# makes one row: the median of the figures, marked with how many there were.
#
# A BENCH line not in that form is named on standard error with its file and line number; the
# table of the good lines is still written, and the exit status is then 1 (also when there was no
# BENCH line at all).
import statistics
import sys

# The areas in the order the table shows them, and their titles.
AREAS = [
    ("task", "Task round trip"),
    ("submit", "Submit"),
    ("import", "Import (whole system)"),
    ("export", "Export"),
    ("memory", "Peak memory"),
    ("native", "Native readers, same files"),
    ("reader", "Import reader onto a link"),
    ("kernel", "Kernel stand-in's receipt"),
    ("sasimport", "SAS stand-in's task 300"),
    ("exchange", "Exchange file (calyx.dll)"),
    ("sas7bdat", "SAS stand-in's SAS7BDAT reader"),
    ("sasprogram", "SAS stand-in's interpreter"),
]


def parse_line(text):
    """(area, measure, value, unit) of a BENCH line; value is a float or None for "-".

    Raises ValueError with the reason when the line is not in the form."""
    words = text.split()
    if len(words) < 5:
        raise ValueError("needs BENCH, an area, a measure, a value and a unit")
    area, measure, value, unit = words[1], " ".join(words[2:-2]), words[-2], words[-1]
    if value == "-":
        return area, measure, None, unit
    try:
        number = float(value)
    except ValueError:
        raise ValueError(f"the value {value!r} is not a number or '-'") from None
    if number != number or number in (float("inf"), float("-inf")):
        raise ValueError(f"the value {value!r} is not a finite number")
    return area, measure, value, unit


def read_lines(sources):
    """The parsed BENCH lines of every source, in order, and the faults found (one text each)."""
    rows, faults = [], []
    for name, stream in sources:
        for number, line in enumerate(stream, 1):
            line = line.rstrip("\r\n").rstrip("\r")
            if not line.startswith("BENCH ") and line != "BENCH":
                continue
            try:
                rows.append(parse_line(line))
            except ValueError as e:
                faults.append(f"{name}:{number}: {e}: {line}")
    return rows, faults


def shown(values):
    """The figure a row shows: the one value as written, or the median of several."""
    figures = [v for v in values if v is not None]
    if len(values) == 1:
        return values[0] if values[0] is not None else "-"
    if not figures:
        return "-"
    m = statistics.median(float(v) for v in figures)
    # As many decimals as the most precise of the figures.
    decimals = max((len(v.split(".")[1]) if "." in v else 0) for v in figures)
    return f"{m:.{decimals}f}"


def cell(text):
    return text.replace("|", "\\|")


def make_table(rows):
    """The markdown table of parsed rows (see the top of the file for the order)."""
    groups = {}  # area -> {(measure, unit): [values]} in order of first appearance
    for area, measure, value, unit in rows:
        groups.setdefault(area, {}).setdefault((measure, unit), []).append(value)
    titles = dict(AREAS)
    order = [a for a, _ in AREAS if a in groups] + [a for a in groups if a not in titles]
    out = ["| Area | Measure | Value | Unit |", "|---|---|---:|---|"]
    for area in order:
        title = titles.get(area, area)
        for (measure, unit), values in groups[area].items():
            label = measure
            if len(values) > 1:
                label += f" (median of {len([v for v in values if v is not None])})"
            out.append(f"| {cell(title)} | {cell(label)} | {shown(values)} | {cell(unit)} |")
    return "\n".join(out)


def main(argv):
    if len(argv) > 1:
        sources = []
        for path in argv[1:]:
            try:
                sources.append((path, open(path, encoding="utf-8", errors="replace")))
            except OSError as e:
                print(f"table.py: cannot read {path}: {e.strerror}", file=sys.stderr)
                return 1
    else:
        sources = [("<stdin>", sys.stdin)]
    rows, faults = read_lines(sources)
    for f in faults:
        print(f"table.py: {f}", file=sys.stderr)
    if not rows:
        print("table.py: no BENCH line was read", file=sys.stderr)
        return 1
    print(make_table(rows))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
