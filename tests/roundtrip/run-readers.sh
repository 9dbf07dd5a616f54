#!/usr/bin/env bash
# tests/roundtrip/run-readers.sh -- the SAS7BDAT files tslExport writes, read by readstat and pandas
# (readers.py says what is compared). With the real SAS files beside the repository, each of them
# is imported and its answer exported again, and the new file must read as the original does.
#
#   run-readers.sh WINEXEC TEMPLATE KERNEL INSTALLDIR READERS_PY [real]
# Without "real" only the test's own data sets are exported and read; with it the real files too
# (exit 77 without them).
# A reader that is missing is installed with apt-get; exit 77 (skipped) when neither can be had.
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 readers=$5 mode=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
. "$here/../support/readers-lib.sh"
ensure_readers
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-readers.XXXXXX")
trap 'rm -rf "$work"' EXIT
realdata=
[ "$mode" = real ] && realdata=$(realdata_dir)
if [ "$mode" = real ] && [ -z "$realdata" ]; then
  echo "skipped: the real SAS files are not in ../shared/realdata beside the repository"
  exit 77
fi
index=()
if [ -n "$realdata" ]; then
  (cd "$realdata/sas7bdat" && find . -name '*.sas7bdat' -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/index.txt"
  index=("$(winpath "$realdata/sas7bdat")" "$work/index.txt")
fi
"$py" "$readers" script "$(winpath "$work")" "${index[@]}" >"$work/readers.wl" || exit 1
"$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
  -sasexe "$(sas_exe_of "$kernel")" -timeout 120 "$(winpath "$work/readers.wl")" \
  >"$work/transcript" 2>"$work/stderr"
rc=$?
if [ $rc != 0 ]; then
  echo "--- the kernel ended with code $rc"; tail -50 "$work/transcript"; cat "$work/stderr"; exit 1
fi
[ -n "$realdata" ] && index=("$realdata/sas7bdat" "$work/index.txt")
"$py" "$readers" check "$work" "${index[@]}" || { echo "--- transcript (tail)"; tail -20 "$work/transcript"; exit 1; }
