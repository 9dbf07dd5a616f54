#!/usr/bin/env bash
# bench/import_bench.sh -- the whole import through the system: tslImport[Path -> file] of a
# SAS7BDAT file of 10 columns (8 numeric, 2 of them dates, 2 character) through the kernel stand-in,
# tessel.exe and the SAS stand-in, as a list (MMDataset -> False) and as a Dataset, a few times each
# at 250,000, 1,000,000 and 3,000,000 rows; values per second for the whole call and its phases, the
# peak memory of the three programs, and beside them readstat and pandas reading the same file.
#
#   import_bench.sh BUILD_DIR        figures on standard output and in BUILD_DIR/bench/import_bench.txt
#
# Environment: IMPORT_BENCH_ROWS (default "250000 1000000 3000000"), IMPORT_BENCH_REPS (default 3),
# IMPORT_BENCH_KEEP=1 keeps the work folder (transcripts, task records, samples) for a closer look.
# The data (CSV, JSON metadata, SAS7BDAT) is made once into BUILD_DIR/bench/import and kept.
#
# How the figures are taken (bench/import_report.py puts them together and says so under its table):
# - whole: KernelTest`Clock[] printed before and after the call.
# - SAS: the SAS stand-in's task record with TESSEL_SAS_RECORD_TIMES=1 gives, for task 300, when
#   it was taken and when the reply was written, on the same clock.
# - reader: from the SAS reply until tessel.exe has read the exchange file, built the held answer
#   and sent it, from bench/import_sampler.py's samples of its reads and resident set (5 ms).
# - kernel: from then to the Clock[] after the call: the kernel stand-in's receipt and decoding.
# - memory: the sampler resets each process's peak (VmHWM) when a call starts and reads it when
#   the call ends.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wineprefix.sh"
rows_list=${IMPORT_BENCH_ROWS:-"250000 1000000 3000000"}
reps=${IMPORT_BENCH_REPS:-3}
data=$build/bench/import
report=$build/bench/import_bench.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-ibench.XXXXXX")
sampler_stop=
cleanup() {
  [ -z "$sampler_stop" ] || touch "$sampler_stop"
  sleep 0.2
  [ -n "${IMPORT_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$data"

for rows in $rows_list; do
  python3 "$root/bench/import_data.py" "$rows" "$data" >/dev/null
done
python3 "$root/bench/import_data.py" 1000 "$data" >/dev/null # the warm-up call's file

# The whole system, one kernel stand-in run per row count: list and Dataset calls alternate.
for rows in $rows_list; do
  file=$(winpath "$data/bench$rows.sas7bdat")
  warm=$(winpath "$data/bench1000.sas7bdat")
  run=$work/run$rows
  mkdir -p "$run"
  : >"$run/record.txt"
  {
    echo "KernelTest\`SetEnvironment[\"TESSEL_SAS_RECORD\", \"$(winpath "$run/record.txt" | sed 's/\\/\\\\/g')\"]"
    echo 'KernelTest`SetEnvironment["TESSEL_SAS_RECORD_TIMES", "1"]'
    echo 'Needs["Tessel`"]'
    echo 'link = Install["tessel"]'
    echo 'tslStartSAS[Path -> KernelTest`SASExe]'
    echo "f = \"$(echo "$file" | sed 's/\\/\\\\/g')\""
    # The first import loads calyx.dll on both sides; not counted.
    echo "w = tslImport[Path -> \"$(echo "$warm" | sed 's/\\/\\\\/g')\"]; Length[Part[w, 2]]"
    for i in $(seq "$reps"); do
      for shape in list dataset; do
        opt=; [ $shape = list ] && opt=', MMDataset -> False'
        echo "Print[\"t \", KernelTest\`Clock[]]; r = tslImport[Path -> f$opt]; Print[\"t \", KernelTest\`Clock[]]"
        echo "Print[\"shape $shape \", Head[Part[r, 2]], \" \", Length[Part[r, 2]], \" \", Length[Part[r, 2, 1]]]"
        echo 'r = 0;'
      done
    done
    echo 'tslExitSAS[]'
    echo 'Uninstall[link];'
  } >"$run/bench.wl"
  prefix=$run/prefix
  fresh_prefix "$build/wine/template" "$prefix" >/dev/null
  sampler_stop=$run/stop
  python3 "$root/bench/import_sampler.py" "$prefix" "$run/out.txt" "$run/samples.txt" "$sampler_stop" &
  sampler=$!
  status=0
  WINEPREFIX=$prefix WINEDEBUG=-all wine "$build/peers/kernel/kernel.exe" -installdir "$(winpath "$build/install")" \
    -sasexe "$(winpath "$build/sas/sas.exe")" -timeout 600 "$(winpath "$run/bench.wl")" >"$run/out.txt" || status=$?
  touch "$sampler_stop"
  wait "$sampler" || true
  sampler_stop=
  drop_prefix "$prefix"
  [ $status -eq 0 ] || echo "import_bench: the kernel stand-in ended with $status at $rows rows" >&2
  cp "$run/out.txt" "$build/bench/import_transcript_$rows.txt"
done

# The native readers of the same file, each three times.
for rows in $rows_list; do
  f=$data/bench$rows.sas7bdat
  for i in 1 2 3; do
    /usr/bin/time -v -o "$work/readstat_${rows}_$i.time" readstat -f "$f" "$work/readstat.csv" >/dev/null 2>&1
    rm -f "$work/readstat.csv"
    /usr/bin/time -v -o "$work/pandas_${rows}_$i.time" /usr/bin/python3 -c '
import sys, time
import pandas
t = time.perf_counter()
df = pandas.read_sas(sys.argv[1])
print(f"read {time.perf_counter() - t:.3f} {len(df)} {len(df.columns)}")
' "$f" >"$work/pandas_${rows}_$i.out"
  done
done
/usr/bin/time -v -o "$work/pandas_import.time" /usr/bin/python3 -c 'import pandas' # the interpreter and pandas alone

python3 "$root/bench/import_report.py" "$work" "$rows_list" "$reps" | tee "$report"
