#!/usr/bin/env bash
# tests/guide/guide-examples.sh -- every example of the user's guide is a real transcript: each
# session of examples runs in a fresh kernel stand-in and Wine prefix, and its transcript must equal
# the guide's lines (SAS log timing figures aside, as in every scenario).
#
#   guide-examples.sh PYTHON WINEXEC TEMPLATE KERNEL INSTALLDIR GUIDE
set -u
python=$1 winexec=$2 template=$3 kernel=$4 installdir=$5 guide=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-guide.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! "$python" "$here/guide_examples.py" "$guide" "$work" >"$work/sessions"; then
  echo "guide-examples: the guide's examples cannot be read (above)"; exit 1
fi
failed=0 n=0
while IFS= read -r session; do
  n=$((n + 1))
  "$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
    -sasexe "$(sas_exe_of "$kernel")" -timeout 60 "$(winpath "$work/$session.wl")" \
    >"$work/$session.actual" 2>"$work/$session.stderr"
  rc=$?
  if ! compare_transcript "$work/$session.expected" "$work/$session.actual" "$work/$session.stderr" \
       "$(basename "$guide") session $session" $rc; then
    echo "guide-examples: session $session differs from the guide (above: - guide, + transcript)"
    failed=1
  fi
done <"$work/sessions"
[ "$failed" = 0 ] && echo "guide-examples: $n sessions, each as the guide shows it"
exit $failed
