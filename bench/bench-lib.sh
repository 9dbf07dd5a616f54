# bench/bench-lib.sh -- what the whole-system benchmarks share: a kernel stand-in script run in a
# fresh Wine prefix with the build's SAS stand-in, a check that no call failed, and the figures of
# the intervals between "t <clock>" lines the script prints.
#
# Sourced by the benchmark scripts after `set -euo pipefail`; bench_run sets bench_work (removed
# at exit).

# bench_run BUILD SCRIPT OUT NAME: runs SCRIPT, transcript into OUT; exits 1 after a failed call.
bench_run() {
  local build=$1 script=$2 out=$3 name=$4
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  . "$root/tools/wineprefix.sh"
  local prefix=$bench_work/prefix
  fresh_prefix "$build/wine/template" "$prefix" >/dev/null
  WINEPREFIX=$prefix WINEDEBUG=-all wine "$build/peers/kernel/kernel.exe" -installdir "$(winpath "$build/install")" \
    -sasexe "$(winpath "$build/sas/sas.exe")" -timeout 300 "$(winpath "$script")" >"$out"
  drop_prefix "$prefix"
  if grep -q 'Failed\|internalError' "$out"; then
    echo "$name: a call failed:" >&2
    grep -B2 'Failed\|internalError' "$out" | head -20 >&2
    exit 1
  fi
}

bench_work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-bench.XXXXXX")
trap 'rm -rf "$bench_work"' EXIT

# bench_figures OUT FIRST COUNT LABEL AREA MEASURE: median and 90th percentile of COUNT intervals,
# starting with interval FIRST (0-based), each between a pair of "t" lines; the two also as BENCH
# lines for bench/table.py, in AREA under MEASURE.
bench_figures() {
  python3 - "$@" <<'PY'
import sys
out, first, count, label = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
area, measure = sys.argv[5], sys.argv[6]
t = [float(l.split()[1]) for l in open(out) if l.startswith("t ")]
d = [t[i + 1] - t[i] for i in range(0, len(t) - 1, 2)][first:first + count]
d.sort()
n = len(d)
print(f"{label}: {n} calls")
print(f"  median {d[n // 2]:.1f} ms, 90th percentile {d[int(n * 0.9)]:.1f} ms, min {d[0]:.1f} ms, max {d[-1]:.1f} ms")
print(f"BENCH {area} {measure}, median of {n} {d[n // 2]:.1f} ms")
print(f"BENCH {area} {measure}, 90th percentile of {n} {d[int(n * 0.9)]:.1f} ms")
PY
}
