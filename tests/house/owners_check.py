#!/usr/bin/env python3
# tests/house/owners_check.py -- every field of the record is written only in its owner's folder.
#
#   owners_check.py SRC
# The record (SRC/core/LinkContext.h) is split into sections, each opened by a comment
# "/* folder/ : what it holds */" naming the folder that writes its fields. A field that another
# folder must write too says so at the field: "also written by folder/, folder/: why". The check
# reads every source of SRC for writes of tsl's fields: assignments (=, +=, ..., ++ and --, also
# into an element), the copy routines' destination (snprintf, strcpy, memcpy, memset, ...), and
# the address of a field handed to a routine (&tsl.m_x, taken as a write: closeHandleSafely and the
# like reset what they get). The "also written by" note stands in the field's own comment, in a
# comment line just above the field, or in the section's heading for all of its fields. A write in a folder that neither owns the field nor is named at it
# fails the check. Fields the record does not declare in a section fail it too.
import os
import re
import sys

SECTION = re.compile(r"^\s*/\*\s*([a-z0-9]+)/\s*:")
FIELD = re.compile(r"^\s*[A-Za-z_][\w\s\*:<>,]*?[\s\*](m_\w+)\s*(\[[^\]]*\])*\s*(=|;|\{)")
ALSO = re.compile(r"also written by ((?:[a-z0-9]+/(?:,\s*|\s+and\s+)?)+)")

WRITE_PATTERNS = [
    re.compile(r"\btsl\.(m_\w+)(?:\[[^\]]*\])*\s*(?:[-+*/|&^]?=(?!=)|\+\+|--)"),
    re.compile(r"(?:\+\+|--)\s*tsl\.(m_\w+)"),
    re.compile(r"\b(?:snprintf|_snprintf|sprintf|vsnprintf|strcpy|strncpy|strcat|strncat|memcpy|memmove|memset|"
               r"lstrcpynA|lstrcpyA|ZeroMemory|SecureZeroMemory|GetModuleFileNameA)\s*\(\s*tsl\.(m_\w+)"),
    re.compile(r"(?<!&)&\s*tsl\.(m_\w+)(?!\w)(?!\s*\[)"),
]


def read_record(path):
    owners, also = {}, {}
    section = None
    note = None  # an "also written by" comment line waiting for its field
    section_also = None  # an "also written by" of the whole section, in its heading
    in_heading = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = SECTION.match(line)
            if m or in_heading:
                if m:
                    section = m.group(1)
                    section_also = None
                a = ALSO.search(line)
                section_also = a if a else section_also
                in_heading = "*/" not in line
                note = None
                continue
            if line.strip().startswith("//"):
                a = ALSO.search(line)
                note = a if a else note
                continue
            m = FIELD.match(line)
            if m and section is not None and "(" not in line.split("//")[0]:
                owners[m.group(1)] = section
                a = ALSO.search(line) or note or section_also
                if a:
                    also[m.group(1)] = set(re.findall(r"([a-z0-9]+)/", a.group(1)))
            note = None
    return owners, also


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: owners_check.py SRC")
    src = sys.argv[1]
    owners, also = read_record(os.path.join(src, "core", "LinkContext.h"))
    if not owners:
        sys.exit("owners_check: no sectioned fields found in core/LinkContext.h")
    faults = []
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".cpp", ".h")):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                lines = strip_comments(f.read()).split("\n")
            for n, line in enumerate(lines, 1):
                for pat in WRITE_PATTERNS:
                    for m in pat.finditer(line):
                        field = m.group(1)
                        if field not in owners:
                            faults.append("src/%s/%s:%d writes %s, which no section of the record declares"
                                          % (folder, name, n, field))
                        elif folder != owners[field] and folder not in also.get(field, ()):
                            faults.append("src/%s/%s:%d writes %s, owned by %s/"
                                          % (folder, name, n, field, owners[field]))
    for f in sorted(set(faults)):
        print(f)
    print("owners_check: %d fields, %d faults" % (len(owners), len(set(faults))))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
