#!/usr/bin/env bash
# tests/kernel/dies-test.sh -- the kernel stand-in dies while a program it installed runs, and that
# program has started one of its own: the kernel must end with an error, and nothing it started may
# outlive it.
#
#   dies-test.sh WINEXEC TEMPLATE KERNEL INSTALLDIR SASEXE SCRIPT EXPECTED
# SCRIPT ends the kernel with KernelTest`Crash[Environment["KT_CRASH"]]; it runs once per way of
# dying, each in a fresh prefix. The transcript up to the crash must equal EXPECTED, the kernel's
# exit code must be 3, and every process of the prefix must be gone within a few seconds (the
# program's child waits a minute unless something ends it).
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 sasexe=$5 script=$6 expected=$7
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/wineprefix.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/kernel-dies.XXXXXX")
trap 'drop_prefix "$work/prefix"; rm -rf "$work"' EXIT
ensure_template "$template" || { echo "dies-test: cannot boot the Wine prefix" >&2; exit 2; }
status=0
for crash in AccessViolation StackOverflow; do
  drop_prefix "$work/prefix"
  fresh_prefix "$template" "$work/prefix"
  KT_CRASH=$crash timeout 120 "$winexec" --prefix "$work/prefix" "$kernel" \
    -installdir "$(winpath "$installdir")" -sasexe "$(winpath "$sasexe")" -timeout 30 \
    "$(winpath "$script")" >"$work/actual" 2>"$work/stderr"
  rc=$?
  if ! diff -u "$expected" "$work/actual"; then
    echo "dies-test ($crash): the transcript differs from $expected" >&2
    status=1
  fi
  if [ $rc != 3 ]; then
    echo "dies-test ($crash): the kernel's exit code is $rc, not 3" >&2
    status=1
  fi
  grep -q "kernel: fatal error" "$work/stderr" || {
    echo "dies-test ($crash): no fatal error line on standard error:" >&2
    cat "$work/stderr" >&2
    status=1
  }
  # The prefix's server ends once its last process has ended.
  if ! WINEPREFIX=$work/prefix timeout 20 wineserver -w; then
    echo "dies-test ($crash): processes of the prefix outlived the kernel by 20 s" >&2
    status=1
  fi
done
exit $status
