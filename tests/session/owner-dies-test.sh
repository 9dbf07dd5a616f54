#!/usr/bin/env bash
# tests/session/owner-dies-test.sh -- two kernel stand-ins on one Wine prefix, the first of which
# dies (taking its programs and their sas.exe with it) while the second has joined the SAS session
# that the first one's program owns.
#
#   owner-dies-test.sh WINEXEC TEMPLATE KERNEL INSTALLDIR SCRIPT_A EXPECTED_A SCRIPT_B EXPECTED_B
# As run-scenario-pair.sh, except that the first kernel must end with the exit code of a kernel
# that died (3) after a transcript equal to EXPECTED_A; the second must read its whole script.
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4
script_a=$5 expected_a=$6 script_b=$7 expected_b=$8
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-owner-dies.XXXXXX")
prefix=$work/prefix
trap 'drop_prefix "$prefix"; rm -rf "$work"' EXIT

ensure_template "$template" || { echo "owner-dies-test: cannot boot the Wine prefix" >&2; exit 2; }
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
if [ $rc_a != 3 ]; then
  echo "--- the first kernel ended with code $rc_a, not 3 (a kernel that died)"
  status=1
fi
compare_transcript "$work/expected-a" "$work/actual-a" "$work/stderr-a" "$expected_a" 0 || status=1
compare_transcript "$work/expected-b" "$work/actual-b" "$work/stderr-b" "$expected_b" $rc_b || status=1
exit $status
