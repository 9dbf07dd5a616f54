#!/usr/bin/env bash
# bench/submit_bench.sh -- tslSubmit through the whole system (kernel stand-in, tessel.exe, SAS
# stand-in): 50 submits of a one-line program, each answered with its output and log, median and
# 90th percentile milliseconds per call; then a program whose log is 10 MB, and the display of that
# log alone (tslReportLastRun[]: read, clean and send), five times each.
#   submit_bench.sh BUILD_DIR
set -euo pipefail
build=$1
. "$(dirname "$0")/bench-lib.sh"
{
  echo 'Needs["Tessel`"]'
  echo 'link = Install["tessel"]'
  echo 'tslStartSAS[Path -> KernelTest`SASExe]'
  echo 'r = tslSubmit[Code -> "%put warm;"];' # the first submit defines the macro and resets SAS; not counted
  for i in $(seq 50); do
    echo 'Print["t ", KernelTest`Clock[]]; r = tslSubmit[Code -> "%put one line;"]; Print["t ", KernelTest`Clock[]]'
  done
  # A 10 MB log: nested macros, 2 x 10 x 10 x 10 calls of one that puts five lines of 1000 bytes.
  echo 'x = StringRepeat["x", 1000];'
  echo 'm = "%macro m1;\\012" <> StringRepeat["%put " <> x <> ";\\012", 5] <> "%mend;\\012%macro m2; %m1 %m1 %m1 %m1 %m1 %m1 %m1 %m1 %m1 %m1 %mend;\\012%macro m3; %m2 %m2 %m2 %m2 %m2 %m2 %m2 %m2 %m2 %m2 %mend;\\012%macro m4; %m3 %m3 %m3 %m3 %m3 %m3 %m3 %m3 %m3 %m3 %mend;\\012%macro m5; %m4 %m4 %mend;\\012%m5;";'
  for i in $(seq 5); do
    echo 'Print["t ", KernelTest`Clock[]]; r = tslSubmit[Code -> m, SASResults -> {"SASLog"}]; Print["t ", KernelTest`Clock[]]'
  done
  echo 'StringLength[Part[r, 1, 1, 1, 1, 1]]'
  for i in $(seq 5); do
    echo 'Print["t ", KernelTest`Clock[]]; r = tslReportLastRun[]; Print["t ", KernelTest`Clock[]]'
  done
  echo 'StringLength[Part[r, 1, 2, 1, 1, 1]]'
  echo 'tslExitSAS[]'
  echo 'Uninstall[link];'
} >"$bench_work/bench.wl"
bench_run "$build" "$bench_work/bench.wl" "$bench_work/out.txt" submit_bench
bench_figures "$bench_work/out.txt" 0 50 'tslSubmit[Code -> "%put one line;"] through the kernel stand-in' \
  submit 'one-line tslSubmit'
log_bytes=$(grep -A1 '^In.*StringLength' "$bench_work/out.txt" | sed -n '2s/^Out\[[0-9]*\]= //p' | tr -d '\r')
bench_figures "$bench_work/out.txt" 50 5 "tslSubmit of a program whose log is $log_bytes bytes (SASLog)" \
  submit "tslSubmit with a log of $log_bytes bytes"
bench_figures "$bench_work/out.txt" 55 5 "tslReportLastRun[] showing that log" submit "tslReportLastRun[] of that log"
