#!/usr/bin/env bash
# tests/support/run-scenario.sh -- runs the kernel stand-in on a script in a fresh Wine prefix and
# compares its transcript with the expected one.
#
#   run-scenario.sh WINEXEC TEMPLATE KERNEL INSTALLDIR SCRIPT EXPECTED
# A line "@include FILE" in EXPECTED stands for the lines of FILE (relative to EXPECTED's folder),
# so that long fixed lists are held once in the test data. The kernel is given the SAS stand-in of
# the same build (KERNEL's build folder: build/peers/kernel/kernel.exe -> build/sas/sas.exe) as
# -sasexe, whether or not it has been built.
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 script=$5 expected=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scenario-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-scenario.XXXXXX")
trap 'rm -rf "$work"' EXIT

expand_expected "$expected" >"$work/expected"
"$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
  -sasexe "$(sas_exe_of "$kernel")" -timeout 60 "$(winpath "$script")" >"$work/actual" 2>"$work/stderr"
rc=$?
compare_transcript "$work/expected" "$work/actual" "$work/stderr" "$expected" $rc
