#!/usr/bin/env bash
# tests/support/run-scenario-pair.sh -- runs two kernel stand-ins at the same time, each on its own
# script, in one fresh Wine prefix, and compares each transcript with its expected one.
#
#   run-scenario-pair.sh [--first-exits N] WINEXEC TEMPLATE KERNEL INSTALLDIR SCRIPT_A EXPECTED_A SCRIPT_B EXPECTED_B
# For tests where two link programs must act at once (they share the prefix's named objects,
# registry and Documents folder, as two kernels of one user do). Both kernels start together; the
# scripts meet where they need to through files (Export on one side, KernelTest`WaitForFile on the
# other). EXPECTED files take "@include" lines as in run-scenario.sh; each kernel gets -sasexe
# the same way. Exit 0 when both transcripts are as expected. With --first-exits N the first
# kernel must end with exit code N (3: a kernel that died, taking its programs with it) after a
# transcript equal to EXPECTED_A.
set -u
first_exits=
if [ "${1:-}" = --first-exits ]; then first_exits=$2; shift 2; fi
winexec=$1 template=$2 kernel=$3 installdir=$4
script_a=$5 expected_a=$6 script_b=$7 expected_b=$8
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scenario-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-scenario.XXXXXX")
prefix=$work/prefix
trap 'drop_prefix "$prefix"; rm -rf "$work"' EXIT

ensure_template "$template" || { echo "run-scenario-pair: cannot boot the Wine prefix" >&2; exit 2; }
fresh_prefix "$template" "$prefix"
expand_expected "$expected_a" >"$work/expected-a"
expand_expected "$expected_b" >"$work/expected-b"
sas=$(sas_exe_of "$kernel")
run_one() { # run_one SCRIPT SIDE
  "$winexec" --prefix "$prefix" "$kernel" -installdir "$(winpath "$installdir")" -sasexe "$sas" \
    -timeout 60 "$(winpath "$1")" >"$work/actual-$2" 2>"$work/stderr-$2"
}
run_one "$script_a" a &
pid_a=$!
run_one "$script_b" b &
pid_b=$!
wait $pid_a
rc_a=$?
wait $pid_b
rc_b=$?
status=0
if [ -n "$first_exits" ]; then
  if [ $rc_a != "$first_exits" ]; then
    echo "--- the first kernel ended with code $rc_a, not $first_exits"
    status=1
  fi
  rc_a=0
fi
compare_transcript "$work/expected-a" "$work/actual-a" "$work/stderr-a" "$expected_a" $rc_a || status=1
compare_transcript "$work/expected-b" "$work/actual-b" "$work/stderr-b" "$expected_b" $rc_b || status=1
exit $status
