#!/usr/bin/env bash
# tests/import/run-big.sh -- import_big: 1,000,000 rows of 10 columns through the whole system as a
# list and as a Dataset; run only when TESSEL_BIG_TESTS=1 (it takes minutes and gigabytes).
#
#   run-big.sh WINEXEC TEMPLATE KERNEL INSTALLDIR SCRIPT EXPECTED CHECK
# The kernel stand-in runs SCRIPT in a fresh Wine prefix (each wait bounded at 20 minutes) and its
# transcript must equal EXPECTED but for the lines of the task dispatch's progress window; the list
# of rows it exports to the file named by TESSEL_BIG_OUT is then compared with the DATA step's
# formulas by CHECK (import_big_check.py). Exit 77 (skipped) without TESSEL_BIG_TESTS=1.
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 script=$5 expected=$6 check=$7
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
if [ "${TESSEL_BIG_TESTS:-}" != 1 ]; then
  echo "skipped: set TESSEL_BIG_TESTS=1 to import a million rows through the whole system"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-big.XXXXXX")
trap 'rm -rf "$work"' EXIT
start=$(date +%s)
TESSEL_BIG_OUT=$(winpath "$work/rows.txt") "$winexec" --template "$template" --fresh "$kernel" \
  -installdir "$(winpath "$installdir")" -sasexe "$(sas_exe_of "$kernel")" -timeout 1200 "$(winpath "$script")" \
  >"$work/actual" 2>"$work/stderr"
rc=$?
echo "the kernel stand-in's run took $(($(date +%s) - start)) s"
# The task dispatch's progress window shows when a task takes more than a few seconds, which a
# step of a million rows may or may not on a given machine: its lines are not compared.
expand_expected "$expected" | grep -v '^\[dialog window\]' >"$work/expected"
grep -v '^\[dialog window\]' "$work/actual" >"$work/actual.compared"
compare_transcript "$work/expected" "$work/actual.compared" "$work/stderr" "$expected" $rc || exit 1
python3 "$check" "$work/rows.txt" 1000000
