#!/usr/bin/env bash
# tests/load/run-load.sh -- the load run: four link programs in two kernel stand-ins on one SAS
# session, N mixed calls each, every answer checked by load.py, which prints the load figures.
#
#   run-load.sh [--big] N WINEXEC TEMPLATE KERNEL INSTALLDIR
# Both kernels run at once in one fresh Wine prefix, each on the script load.py writes for its
# side. With --big the run is skipped (exit 77) unless TESSEL_BIG_TESTS=1, as the other runs of
# benchmark size are.
set -u
big=
if [ "${1:-}" = --big ]; then big=1; shift; fi
n=$1 winexec=$2 template=$3 kernel=$4 installdir=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
if [ -n "$big" ] && [ "${TESSEL_BIG_TESTS:-}" != 1 ]; then
  echo "skipped: set TESSEL_BIG_TESTS=1 for the load run of $n calls per program"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-load.XXXXXX")
prefix=$work/prefix
trap 'drop_prefix "$prefix"; rm -rf "$work"' EXIT

ensure_template "$template" || { echo "run-load: cannot boot the Wine prefix" >&2; exit 2; }
fresh_prefix "$template" "$prefix"
python3 "$here/load.py" script "$n" A "$work/a.wl" || exit 2
python3 "$here/load.py" script "$n" B "$work/b.wl" || exit 2
sas=$(sas_exe_of "$kernel")
run_one() { # run_one SIDE
  "$winexec" --prefix "$prefix" "$kernel" -installdir "$(winpath "$installdir")" -sasexe "$sas" \
    -timeout 120 "$(winpath "$work/$1.wl")" >"$work/actual-$1" 2>"$work/stderr-$1"
}
start=$(date +%s)
run_one a &
pid_a=$!
run_one b &
pid_b=$!
wait $pid_a
rc_a=$?
wait $pid_b
rc_b=$?
echo "the two kernels took $(($(date +%s) - start)) s"
status=0
for side in a b; do
  rc=rc_$side
  if [ "${!rc}" != 0 ]; then
    echo "--- kernel $side ended with code ${!rc}; its standard error:"
    cat "$work/stderr-$side"
    status=1
  fi
done
python3 "$here/load.py" check "$n" "$work/actual-a" "$work/actual-b" || status=1
if [ $status != 0 ] && [ -n "${TESSEL_LOAD_KEEP:-}" ]; then
  cp "$work/actual-a" "$work/actual-b" "$work/a.wl" "$work/b.wl" "$TESSEL_LOAD_KEEP/" 2>/dev/null
fi
exit $status
