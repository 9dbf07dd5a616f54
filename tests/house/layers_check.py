#!/usr/bin/env python3
# tests/house/layers_check.py -- every #include of src/ against the layer table of the README.
#
#   layers_check.py README SRC
# The README's table under "## The layers of src/" lists the folders of src/ from the ground up, one
# row each: | layer | `folder/` | what it owns |. A file may include its own folder and the folders
# above its row; an include of a folder further down the table runs from a lower layer to a higher
# one and fails the check, as does a folder of src/ that the table does not name. Includes that name
# no folder of src/ (system headers, wstp.h, the companion library's header) are not checked.
import os
import re
import sys


def read_table(readme):
    order = []
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## The layers of src/\n(.*?)(?=^## |\Z)", text, re.S | re.M)
    if not m:
        sys.exit("layers_check: the README has no section '## The layers of src/'")
    for line in m.group(1).splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) >= 3 and re.fullmatch(r"\d+", cells[0]):
            fm = re.fullmatch(r"`([a-z0-9]+)/`", cells[1])
            if not fm:
                sys.exit("layers_check: a row names no folder: " + line)
            order.append(fm.group(1))
    if not order:
        sys.exit("layers_check: the layer table has no rows")
    return order


def check(src, order):
    rank = {name: i for i, name in enumerate(order)}
    faults = []
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for folder in sorted(os.listdir(src)):
        path = os.path.join(src, folder)
        if not os.path.isdir(path):
            continue
        if folder not in rank:
            faults.append("src/%s/ is not in the layer table" % folder)
            continue
        for name in sorted(os.listdir(path)):
            if not name.endswith((".h", ".cpp", ".rc")):
                continue
            with open(os.path.join(path, name), encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    target = os.path.normpath(os.path.join(folder, m.group(1))) if m.group(1).startswith("..") \
                        else m.group(1)
                    parts = target.split("/")
                    if len(parts) < 2 or parts[0] not in rank:
                        continue
                    if rank[parts[0]] > rank[folder]:
                        faults.append("src/%s/%s:%d includes %s, a higher layer" % (folder, name, n, m.group(1)))
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: layers_check.py README SRC")
    order = read_table(sys.argv[1])
    faults = check(sys.argv[2], order)
    for f in faults:
        print(f)
    print("layers_check: %d folders, %d faults" % (len(order), len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
