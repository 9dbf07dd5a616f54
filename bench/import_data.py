#!/usr/bin/env python3
# bench/import_data.py -- the import benchmark's data: ROWS observations of 10 columns (8 numeric,
# 2 of them dates, and 2 character) as a CSV file with its JSON column metadata (types, labels,
# formats), and the same data as a SAS7BDAT file made by readstat.
#
#   import_data.py ROWS DIR          writes DIR/bench<ROWS>.csv, .json and .sas7bdat (kept when there)
#   import_data.py ROWS DIR --fixed  also keeps readstat's input, DIR/bench<ROWS>.txt and .sas
#
# readstat reads a CSV file with JSON metadata only into Stata and SPSS files; to a SAS7BDAT file
# that form fails (1.1.8: "Unsupported file format"), and through a Stata file the SAS formats are
# lost. So the SAS7BDAT file is made by readstat's other text form: the same rows in fixed columns
# with a SAS command file (INPUT, FORMAT and LABEL statements) written from the JSON metadata, which
# keeps the date formats and the labels.
import json
import os
import subprocess
import sys
from datetime import date, timedelta

ROWS = int(sys.argv[1])
DIR = os.path.abspath(sys.argv[2])
KEEP_FIXED = sys.argv[3:] == ["--fixed"]
base = os.path.join(DIR, f"bench{ROWS}")
EPOCH = date(1960, 1, 1)

# name, type, label, format (JSON form), SAS format, width in the fixed-column file
COLUMNS = [
    ("id", "NUMERIC", "Observation number", None, "BEST12.", 12),
    ("amount", "NUMERIC", "Amount in euros", "NUMBER", "COMMA12.", 16),
    ("born", "NUMERIC", "Date of birth", "DATE", "DATE9.", 10),
    ("name", "STRING", "Family name", None, None, 12),
    ("score", "NUMERIC", "Test score", None, None, 24),
    ("visit", "NUMERIC", "Date of the visit", "DATE", "YYMMDD10.", 10),
    ("ratio", "NUMERIC", "Share of the whole", None, None, 24),
    ("code", "STRING", "Region code", None, None, 4),
    ("count", "NUMERIC", "Visits so far", None, None, 8),
    ("weight", "NUMERIC", "Weight in kg", None, None, 24),
]
NAMES = ["Smith", "Wu", "Johnson", "Garcia", "Okafor", "Nguyen", "Lindqvist", "Moreau", "", "Kowalski"]
CODES = ["NW", "SE", "N", "", "S", "EAST"]


def row(i):
    # Deterministic values that differ from row to row; some missing (an empty CSV field).
    born = EPOCH + timedelta(days=(i * 37) % 30000 - 10000)
    visit = EPOCH + timedelta(days=20000 + i % 4000)
    return [
        str(i + 1),
        "" if i % 23 == 0 else f"{(i * 7919) % 1000000 / 100:.2f}",
        born.isoformat(),
        NAMES[i % len(NAMES)],
        "" if i % 17 == 0 else repr((i * 2654435761 % 1000003) / 997.0),
        visit.isoformat(),
        repr((i % 1000) / 999.0),
        CODES[i % len(CODES)],
        str(i % 50),
        repr(40.0 + (i * 13 % 600) / 10.0),
    ]


def write_csv():
    with open(base + ".csv", "w", newline="") as f:
        f.write(",".join(c[0] for c in COLUMNS) + "\n")
        for i in range(ROWS):
            f.write(",".join(row(i)) + "\n")
    meta = {"type": "SAS", "variables": []}
    for name, typ, label, fmt, _, _ in COLUMNS:
        v = {"type": typ, "name": name, "label": label}
        if fmt == "DATE":
            v["format"] = "DATE"
        elif fmt == "NUMBER":
            v["format"] = "NUMBER"
            v["decimals"] = 2
        meta["variables"].append(v)
    with open(base + ".json", "w") as f:
        json.dump(meta, f, indent=1)


def write_sas7bdat():
    meta = json.load(open(base + ".json"))
    kinds = {v["name"]: v for v in meta["variables"]}
    fixed = base + ".txt"
    lrecl = sum(c[5] for c in COLUMNS)
    with open(base + ".csv") as src, open(fixed, "w") as dst:
        src.readline()
        for line in src:
            out = []
            for (name, _, _, _, _, width), v in zip(COLUMNS, line.rstrip("\n").split(",")):
                if kinds[name].get("format") == "DATE" and v:
                    v = str((date.fromisoformat(v) - EPOCH).days)
                out.append(v.rjust(width) if kinds[name]["type"] == "NUMERIC" else v.ljust(width))
            dst.write("".join(out) + "\n")
    inputs, formats, labels, pos = [], [], [], 1
    for name, typ, _, _, sasfmt, width in COLUMNS:
        dollar = "$" if typ == "STRING" else ""
        inputs.append(f"{name} {dollar}{pos}-{pos + width - 1}")
        pos += width
        if sasfmt:
            formats.append(f"{name} {sasfmt}")
        labels.append(f'{name} = "{kinds[name]["label"]}"')
    with open(base + ".sas", "w") as f:
        f.write(f'DATA bench;\nINFILE "{os.path.basename(fixed)}" LRECL={lrecl};\n')
        f.write("INPUT " + " ".join(inputs) + ";\n")
        f.write("FORMAT " + " ".join(formats) + ";\n")
        f.write("LABEL " + " ".join(labels) + ";\nRUN;\n")
    tmp = base + ".part.sas7bdat"
    subprocess.run(["readstat", "-f", fixed, base + ".sas", tmp], check=True, stdout=subprocess.DEVNULL,
                   cwd=DIR)
    if not os.path.exists(tmp):  # readstat exits 0 after some failures
        sys.exit("import_data.py: readstat made no SAS7BDAT file")
    os.replace(tmp, base + ".sas7bdat")
    if not KEEP_FIXED:
        os.remove(fixed)


os.makedirs(DIR, exist_ok=True)
if not os.path.exists(base + ".sas7bdat") or (KEEP_FIXED and not os.path.exists(base + ".txt")):
    if not os.path.exists(base + ".json"):
        write_csv()
    write_sas7bdat()
print(base + ".sas7bdat")
