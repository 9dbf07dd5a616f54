#!/usr/bin/env bash
# tests/sas/sas7bdat_readers.sh -- other readers on the SAS7BDAT writer's files: sas7bdatSamples.exe
# writes the samples and their descriptions, sas7bdat_readers.py reads them with readstat and
# pandas and compares. Each reader that is missing is installed with apt-get; exit 77 (skipped)
# when neither can be had.
#
#   sas7bdat_readers.sh WINEXEC TEMPLATE SAMPLES_EXE CHECK_PY
set -u
winexec=$1 template=$2 samples=$3 check=$4
. "$(cd "$(dirname "$0")" && pwd)/../support/readers-lib.sh"
ensure_readers
[ -x "$py" ] || { echo "SKIP: $py is needed to compare what the readers read"; exit 77; }
out=$(mktemp -d "${TMPDIR:-/tmp}/s7readers.XXXXXX")
trap 'rm -rf "$out"' EXIT
. "$(dirname "$winexec")/wineprefix.sh"
"$winexec" --template "$template" "$samples" "$(winpath "$out")" || { echo "FAIL: sas7bdatSamples.exe failed"; exit 1; }
"$py" "$check" "$out"
