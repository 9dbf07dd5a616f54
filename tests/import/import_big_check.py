#!/usr/bin/env python3
"""tests/import/import_big_check.py -- the rows import_big exported, value by value against the
formulas of its DATA step, and their checksum.

    import_big_check.py FILE ROWS

FILE holds the list of rows as the kernel stand-in exports it (InputForm). Every row is read into
its values (strings, reals, the formatted date with its DateObject seconds, the missing marker)
and compared with the row the formulas give; a SHA-256 over the rows in a fixed form is the
checksum, printed with the count. Exit 1 at the first row that differs, or a count that differs.
"""
import datetime
import hashlib
import re
import sys

# One value, or a row's opening or closing brace.
TOKEN = re.compile(
    r'(\{)|(\})|"((?:[^"\\]|\\.)*)"'
    r'|Interpretation\["((?:[^"\\]|\\.)*)", DateObject\[([^\]]+)\]\]'
    r'|(Interpretation\[Symbol\[FromCharacterCode\[8226\]\], Missing\[\]\])'
    r'|(-?[0-9.]+(?:\*\^-?[0-9]+)?)'
    r'|(, |\s+)')

MONTHS = "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC".split()
EPOCH = datetime.date(1960, 1, 1)
SECONDS_1900_TO_1960 = 1893369600
MISSING = ("missing",)


def real(text):
    return float(text.replace("*^", "e"))


def rows_of(text):
    """The rows of the exported list, each a tuple of values."""
    depth, row = 0, None
    pos = 0
    for m in TOKEN.finditer(text):
        if m.start() != pos:
            raise ValueError("unexpected text at %d: %r" % (pos, text[pos:pos + 60]))
        pos = m.end()
        if m.group(1):
            depth += 1
            if depth == 2:
                row = []
        elif m.group(2):
            depth -= 1
            if depth == 1:
                yield tuple(row)
        elif m.group(3) is not None:
            row.append(m.group(3))
        elif m.group(4) is not None:
            row.append(("date", m.group(4), real(m.group(5))))
        elif m.group(6):
            row.append(MISSING)
        elif m.group(7):
            row.append(real(m.group(7)))
    if pos != len(text) or depth != 0:
        raise ValueError("the list does not end where the file does")


def expected_row(i):
    m = i % 7
    dt = i % 40000
    day = EPOCH + datetime.timedelta(days=dt)
    text = "%02d%s%04d" % (day.day, MONTHS[day.month - 1], day.year)
    v = MISSING if i % 97 == 0 else float(i)
    return ("row%d" % i, "ABCDEFG"[m], ("date", text, float(dt * 86400 + SECONDS_1900_TO_1960)),
            float(i), i / 2, float(i % 1000), v, float(-i), float(4 * i), float(m))


def fixed_form(row):
    return repr(tuple(v.hex() if isinstance(v, float) else v for v in row)).encode()


def main():
    path, nrows = sys.argv[1], int(sys.argv[2])
    with open(path, encoding="latin-1") as f:
        text = f.read()
    digest = hashlib.sha256()
    n = 0
    for n, row in enumerate(rows_of(text), 1):
        want = expected_row(n)
        if row != want:
            print("row %d differs:\n  imported %r\n  expected %r" % (n, row, want))
            return 1
        digest.update(fixed_form(row))
    if n != nrows:
        print("%d rows imported, %d expected" % (n, nrows))
        return 1
    print("%d rows as the DATA step made them; checksum %s" % (n, digest.hexdigest()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
