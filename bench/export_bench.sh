#!/usr/bin/env bash
# bench/export_bench.sh -- the whole export through the system: tslExport of 1,000,000 observations
# of 10 columns (8 numeric, 2 of them dates, 2 character) through the kernel stand-in, tessel.exe
# and the SAS stand-in, from a list and from a Dataset, a few times each; values per second for the
# whole call and its phases, the peak memory of the three programs, and beside them readstat
# writing the same table as a SAS7BDAT file natively.
#
#   export_bench.sh BUILD_DIR        figures on standard output and in BUILD_DIR/bench/export_bench.txt
#
# Environment: EXPORT_BENCH_ROWS (default 1000000), EXPORT_BENCH_REPS (default 3),
# EXPORT_BENCH_KEEP=1 keeps the work folder (transcript, task record, samples).
# The table is the import benchmark's (bench/import_data.py, cached in BUILD_DIR/bench/import): the
# kernel stand-in imports it once as a list and once as a Dataset (not timed), so the observations
# are what an import gives (dates as DateObject[t]), and exports each to work.xbench.
#
# How the figures are taken (bench/export_report.py puts them together and says so under its table):
# - whole: KernelTest`Clock[] printed before and after the call.
# - reduce: Tessel`TSLReduceXDataset on the same argument evaluated in the kernel stand-in alone,
#   between two more Clock[] lines after each call.
# - SAS: the SAS stand-in's task record with TESSEL_SAS_RECORD_TIMES=1 gives, for task 400, when it
#   was taken and when the reply was written.
# - writer: tessel.exe's writes of the exchange file, from bench/import_sampler.py's samples (5 ms).
# - memory: the sampler's peak resident set (VmHWM) of each process, reset when a call starts.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/wineprefix.sh"
rows=${EXPORT_BENCH_ROWS:-1000000}
reps=${EXPORT_BENCH_REPS:-3}
data=$build/bench/import
report=$build/bench/export_bench.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-xbench.XXXXXX")
sampler_stop=
cleanup() {
  [ -z "$sampler_stop" ] || touch "$sampler_stop"
  sleep 0.2
  [ -n "${EXPORT_BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$data"
python3 "$root/bench/import_data.py" "$rows" "$data" --fixed >/dev/null
python3 "$root/bench/import_data.py" 1000 "$data" >/dev/null # the warm-up call's table

quote() { winpath "$1" | sed 's/\\/\\\\/g'; }
: >"$work/record.txt"
{
  echo "KernelTest\`SetEnvironment[\"TESSEL_SAS_RECORD\", \"$(quote "$work/record.txt")\"]"
  echo 'KernelTest`SetEnvironment["TESSEL_SAS_RECORD_TIMES", "1"]'
  echo 'Needs["Tessel`"]'
  echo 'link = Install["tessel"]'
  echo 'tslStartSAS[Path -> KernelTest`SASExe]'
  # The argument of each shape: the import's columns and rows, to a lib.member.
  echo "a = tslImport[Path -> \"$(quote "$data/bench$rows.sas7bdat")\", MMDataset -> False];"
  echo "d = tslImport[Path -> \"$(quote "$data/bench$rows.sas7bdat")\"];"
  echo 'm = {"LibDotMember" -> "work.xbench", "Label" -> "Export benchmark", "Variables" -> Lookup[First[a], "Variables"]};'
  echo 'xlist = {m, Part[a, 2]}; xdataset = {m, Part[d, 2]};'
  echo 'Print["shape input ", Length[Part[a, 2]], " ", Head[Part[d, 2]]]; d = 0;'
  # The first export loads calyx.dll on both sides and starts the progress window once; not counted.
  echo "w = tslImport[Path -> \"$(quote "$data/bench1000.sas7bdat")\", MMDataset -> False];"
  echo 'tslExport[{{"LibDotMember" -> "work.warm", "Variables" -> Lookup[First[w], "Variables"]}, Part[w, 2]}]'
  for i in $(seq "$reps"); do
    for shape in list dataset; do
      echo "Print[\"t \", KernelTest\`Clock[]]; r = tslExport[x$shape]; Print[\"t \", KernelTest\`Clock[]]"
      echo "Print[\"shape $shape \", r]"
      echo "Print[\"u \", KernelTest\`Clock[]]; q = Length[Part[Tessel\`TSLReduceXDataset[x$shape], 2]]; Print[\"u \", KernelTest\`Clock[]]"
    done
  done
  # The last export read back: the same rows as the list exported.
  echo 'b = tslImport[LibDotMember -> "work.xbench", MMDataset -> False];'
  echo 'Print["roundtrip ", SameQ[Part[b, 2], Part[a, 2]], " ", Length[Part[b, 2]]]'
  echo 'tslExitSAS[]'
  echo 'Uninstall[link];'
} >"$work/bench.wl"
prefix=$work/prefix
fresh_prefix "$build/wine/template" "$prefix" >/dev/null
sampler_stop=$work/stop
python3 "$root/bench/import_sampler.py" "$prefix" "$work/out.txt" "$work/samples.txt" "$sampler_stop" &
sampler=$!
status=0
WINEPREFIX=$prefix WINEDEBUG=-all wine "$build/peers/kernel/kernel.exe" -installdir "$(winpath "$build/install")" \
  -sasexe "$(winpath "$build/sas/sas.exe")" -timeout 900 "$(winpath "$work/bench.wl")" >"$work/out.txt" || status=$?
touch "$sampler_stop"
wait "$sampler" || true
sampler_stop=
drop_prefix "$prefix"
[ $status -eq 0 ] || echo "export_bench: the kernel stand-in ended with $status" >&2
cp "$work/out.txt" "$build/bench/export_transcript.txt"

# readstat writing the same table as a SAS7BDAT file from its fixed-column text and SAS command
# file (import_data.py says why that form), three times, each alone.
for i in 1 2 3; do
  (cd "$data" && /usr/bin/time -v -o "$work/readstat_$i.time" readstat -f "bench$rows.txt" "bench$rows.sas" \
    "$work/readstat.sas7bdat" >/dev/null 2>&1) || true
  [ -s "$work/readstat.sas7bdat" ] || echo "export_bench: readstat made no SAS7BDAT file" >&2
  rm -f "$work/readstat.sas7bdat"
done

python3 "$root/bench/export_report.py" "$work" "$rows" "$reps" | tee "$report"
