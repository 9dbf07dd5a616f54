#!/usr/bin/env bash
# bench/session_bench.sh -- time per task through the whole system: 100 tslResetSAS[] calls (one
# task each) through the kernel stand-in, tessel.exe and the SAS stand-in; median and 90th
# percentile milliseconds per call.
#   session_bench.sh BUILD_DIR
set -euo pipefail
build=$1
. "$(dirname "$0")/bench-lib.sh"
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
} >"$bench_work/bench.wl"
bench_run "$build" "$bench_work/bench.wl" "$bench_work/out.txt" session_bench
bench_figures "$bench_work/out.txt" 0 100 "tslResetSAS[] through the kernel stand-in" task "tslResetSAS[] (one task)"
echo "  (a task that polls once a second, as a fixed one-second wait would, costs at least 1000 ms)"
