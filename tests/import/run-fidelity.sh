#!/usr/bin/env bash
# tests/import/run-fidelity.sh -- every real SAS data set beside the repository imported through the
# whole system (kernel stand-in, tessel.exe, the SAS stand-in, the data exchange file), its answer
# then compared with the values its source published.
#
#   run-fidelity.sh WINEXEC TEMPLATE KERNEL INSTALLDIR CHECK
# Makes a kernel script that imports each ../shared/realdata/sas7bdat/**/*.sas7bdat with
# tslImport[Path -> file, MMDataset -> False] and Exports each answer's InputForm to <n>.txt;
# the messages printed for import n go to <n>.msg, the file's path under sas7bdat/ to index.txt.
# CHECK (tests/import/import_fidelity_check.cpp) reads them back and compares. Exit 77 (skipped)
# without the real files.
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 check=$5
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
realdata=$(realdata_dir)
if [ -z "$realdata" ]; then
  echo "skipped: the real SAS files are not in ../shared/realdata beside the repository"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-fidelity.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/out"
root=$realdata/sas7bdat
(cd "$root" && find . -name '*.sas7bdat' -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/out/index.txt"
wl() { printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g'; }
{
  echo 'Needs["Tessel`"]'
  echo 'link = Install["tessel"]'
  echo 'tslStartSAS[Path -> KernelTest`SASExe];'
  n=0
  while IFS= read -r f; do
    n=$((n + 1))
    echo "Print[\"@@import $n\"]; Export[\"$(wl "$(winpath "$work/out")\\$n.txt")\", tslImport[Path -> \"$(wl "$(winpath "$root/$f")")\", MMDataset -> False], \"Text\"];"
  done <"$work/out/index.txt"
  echo 'Print["@@end"]'
  echo 'tslExitSAS[];'
  echo 'Uninstall[link];'
} >"$work/fidelity.wl"
"$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
  -sasexe "$(sas_exe_of "$kernel")" -realdata "$(winpath "$realdata")" -timeout 120 "$(winpath "$work/fidelity.wl")" \
  >"$work/transcript" 2>"$work/stderr"
rc=$?
if [ $rc != 0 ]; then
  echo "--- the kernel ended with code $rc"; cat "$work/transcript" "$work/stderr"; exit 1
fi
# The lines printed while import n ran (its messages), between its marker and the next.
awk -v dir="$work/out" '
  /^@@import [0-9]+$/ { n = $2; printf "" > (dir "/" n ".msg"); next }
  /^@@end$/ { n = 0; next }
  /^In\[/ || /^Out\[/ { next }
  n { print >> (dir "/" n ".msg") }
' "$work/transcript"
TESSEL_FIDELITY_DIR=$(winpath "$work/out") TESSEL_FIDELITY_REALDATA=$(winpath "$root") \
  "$winexec" --template "$template" "$check"
