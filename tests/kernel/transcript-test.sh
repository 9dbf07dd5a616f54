#!/usr/bin/env bash
# tests/kernel/transcript-test.sh -- runs the kernel stand-in on a script and compares its
# transcript with the expected one.
#
#   transcript-test.sh EXPECTED INSTALLDIR SCRIPT [KERNEL-OPTIONS...] -- COMMAND...
# COMMAND runs kernel.exe (through tools/winexec); INSTALLDIR and SCRIPT are given to it as Wine
# (Z:) paths, and so is every kernel option that is an absolute path of this machine. Exit 0 when
# the transcripts are equal, else the diff and 1.
set -u
expected=$1 installdir=$2 script=$3
shift 3
opts=()
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tools/wineprefix.sh"
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  case $1 in /*) opts+=("$(winpath "$1")") ;; *) opts+=("$1") ;; esac
  shift
done
[ "${1:-}" = -- ] || { echo "transcript-test: missing -- before the command" >&2; exit 2; }
shift
out=$(mktemp "${TMPDIR:-/tmp}/kernel-transcript.XXXXXX")
trap 'rm -f "$out"' EXIT
"$@" -installdir "$(winpath "$installdir")" "${opts[@]}" "$(winpath "$script")" >"$out"
rc=$?
if ! diff -u "$expected" "$out"; then
  echo "transcript-test: the transcript differs from $expected (kernel exit code $rc)" >&2
  exit 1
fi
[ $rc -eq 0 ] || { echo "transcript-test: kernel exit code $rc" >&2; exit 1; }
exit 0
