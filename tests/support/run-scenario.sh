#!/usr/bin/env bash
# tests/support/run-scenario.sh -- runs the kernel stand-in on a script in a fresh Wine prefix and
# compares its transcript with the expected one.
#
#   run-scenario.sh WINEXEC TEMPLATE KERNEL INSTALLDIR SCRIPT EXPECTED
# A line "@include FILE" in EXPECTED stands for the lines of FILE (relative to EXPECTED's folder),
# so that long fixed lists are held once in the test data.
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 script=$5 expected=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/wineprefix.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-scenario.XXXXXX")
trap 'rm -rf "$work"' EXIT

expdir=$(cd "$(dirname "$expected")" && pwd)
while IFS= read -r line || [ -n "$line" ]; do
  case $line in
    "@include "*) cat "$expdir/${line#@include }" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$expected" >"$work/expected"

"$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
  -timeout 60 "$(winpath "$script")" >"$work/actual" 2>"$work/stderr"
rc=$?
if ! diff -u "$work/expected" "$work/actual"; then
  echo "--- transcript differs from $(basename "$expected") (kernel exit code $rc)"
  [ -s "$work/stderr" ] && { echo "--- stderr:"; cat "$work/stderr"; }
  exit 1
fi
exit 0
