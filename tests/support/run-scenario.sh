#!/usr/bin/env bash
# tests/support/run-scenario.sh -- runs the kernel stand-in on a script in a fresh Wine prefix and
# compares its transcript with the expected one.
#
#   run-scenario.sh WINEXEC TEMPLATE KERNEL INSTALLDIR SCRIPT EXPECTED [KERNEL-OPTIONS...]
# Further arguments are given to the kernel; among them "--stdin" is not: it feeds SCRIPT to the
# kernel's standard input through a pipe instead of naming it (with -typed: input as typed).
# A line "@include FILE" in EXPECTED stands for the lines of FILE (relative to EXPECTED's folder),
# so that long fixed lists are held once in the test data. The kernel is given the SAS stand-in of
# the same build (KERNEL's build folder: build/peers/kernel/kernel.exe -> build/sas/sas.exe) as
# -sasexe, whether or not it has been built, and the folder of real SAS files (realdata_dir in
# scenario-lib.sh) as -realdata when it is there. A script whose first line is
# "(* needs: realdata *)" is skipped (exit code 77) when that folder is absent. The figures of SAS
# log timing lines ("real time 0.00 seconds") are never compared (compare_transcript).
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 script=$5 expected=$6
shift 6
kernel_opts=() stdin=0
for a in "$@"; do
  if [ "$a" = --stdin ]; then stdin=1; else kernel_opts+=("$a"); fi
done
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scenario-lib.sh"
realdata=$(realdata_dir)
if needs_realdata "$script" && [ -z "$realdata" ]; then
  echo "skipped: $(basename "$script") needs the real SAS files in ../shared/realdata beside the repository"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-scenario.XXXXXX")
trap 'rm -rf "$work"' EXIT

realdata_args=()
[ -n "$realdata" ] && realdata_args=(-realdata "$(winpath "$realdata")")
expand_expected "$expected" >"$work/expected"
if [ $stdin = 1 ]; then
  cat "$script" | "$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
    -sasexe "$(sas_exe_of "$kernel")" "${realdata_args[@]}" -timeout 60 "${kernel_opts[@]}" \
    >"$work/actual" 2>"$work/stderr"
  rc=${PIPESTATUS[1]}
else
  "$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
    -sasexe "$(sas_exe_of "$kernel")" "${realdata_args[@]}" -timeout 60 "${kernel_opts[@]}" "$(winpath "$script")" \
    >"$work/actual" 2>"$work/stderr"
  rc=$?
fi
compare_transcript "$work/expected" "$work/actual" "$work/stderr" "$expected" $rc
