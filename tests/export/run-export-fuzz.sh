#!/usr/bin/env bash
# tests/export/run-export-fuzz.sh -- seeded malformed tslExport calls through the kernel stand-in,
# the link program and the SAS stand-in, in a fresh Wine prefix; export_fuzz.py writes the script
# and checks the transcript.
#
#   run-export-fuzz.sh WINEXEC TEMPLATE KERNEL INSTALLDIR FUZZ_PY
# 1,000 bad calls (about a minute), 5,000 with TESSEL_BIG_TESTS=1. The seed is new each run and
# printed; TESSEL_FUZZ_SEED=N runs that seed again.
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 fuzz=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
seed=${TESSEL_FUZZ_SEED:-$(( ($(date +%s) * 1000 + RANDOM) % 1000000007 ))}
count=1000
[ "${TESSEL_BIG_TESTS:-0}" = 1 ] && count=5000
echo "export fuzz: seed $seed, $count bad calls (TESSEL_FUZZ_SEED=$seed runs them again)"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 "$fuzz" script "$seed" "$count" >"$work/fuzz.wl" || exit 1
"$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
  -sasexe "$(sas_exe_of "$kernel")" -timeout 60 "$(winpath "$work/fuzz.wl")" \
  >"$work/transcript" 2>"$work/stderr"
rc=$?
if ! python3 "$fuzz" check "$seed" "$count" "$work/transcript"; then
  echo "--- seed $seed: the kernel ended with code $rc; the transcript's last lines:"
  tail -20 "$work/transcript" | cut -c1-300
  cat "$work/stderr"
  exit 1
fi
if [ $rc != 0 ]; then
  echo "--- seed $seed: the kernel ended with code $rc"; cat "$work/stderr"; exit 1
fi
# The check must fail on copies of this transcript with a fault put in, or its pass says nothing.
python3 "$fuzz" selftest "$seed" "$count" "$work/transcript" || exit 1
echo "export fuzz: seed $seed passed"
