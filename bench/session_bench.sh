#!/usr/bin/env bash
# bench/session_bench.sh -- time per task through the whole system: 100 tslResetSAS[] calls (one
# task each) through the kernel stand-in, tessel.exe and the SAS stand-in; median and 90th
# percentile milliseconds per call.
#   session_bench.sh BUILD_DIR
set -euo pipefail
build=$1
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wineprefix.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-bench.XXXXXX")
prefix=$work/prefix
trap 'drop_prefix "$prefix"; rm -rf "$work"' EXIT
fresh_prefix "$build/wine/template" "$prefix" >/dev/null
{
  echo 'Needs["Tessel`"]'
  echo 'link = Install["tessel"]'
  echo 'tslStartSAS[Path -> KernelTest`SASExe]'
  echo 'tslResetSAS[]' # the first task warms the path up; not counted
  for i in $(seq 100); do
    echo 'Print["t ", KernelTest`Clock[]]; tslResetSAS[]; Print["t ", KernelTest`Clock[]]'
  done
  echo 'tslExitSAS[]'
  echo 'Uninstall[link];'
} >"$work/bench.wl"
WINEPREFIX=$prefix WINEDEBUG=-all wine "$build/peers/kernel/kernel.exe" -installdir "$(winpath "$build/install")" \
  -sasexe "$(winpath "$build/sas/sas.exe")" -timeout 120 "$(winpath "$work/bench.wl")" >"$work/out.txt"
if grep -q 'Failed\|internalError' "$work/out.txt"; then
  echo "session_bench: a call failed:" >&2
  grep -B2 'Failed\|internalError' "$work/out.txt" | head -20 >&2
  exit 1
fi
python3 - "$work/out.txt" <<'PY'
import sys
t = [float(l.split()[1]) for l in open(sys.argv[1]) if l.startswith("t ")]
d = sorted(t[i + 1] - t[i] for i in range(0, len(t) - 1, 2))
n = len(d)
print(f"tslResetSAS[] through the kernel stand-in: {n} calls")
print(f"  median {d[n // 2]:.1f} ms, 90th percentile {d[int(n * 0.9)]:.1f} ms, min {d[0]:.1f} ms, max {d[-1]:.1f} ms")
print("  (a task that polls once a second, as a fixed one-second wait would, costs at least 1000 ms)")
PY
