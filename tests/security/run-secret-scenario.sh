#!/usr/bin/env bash
# tests/security/run-secret-scenario.sh -- runs a scenario as run-scenario.sh does, in a Wine
# prefix of its own, and then looks for the given secrets everywhere the run could have left them:
# every file of the prefix and its registry (the harness's answers file excepted), the command
# lines of every process of the prefix while the run went on (sas.exe, tesselGUI.exe, tessel.exe),
# and the transcript outside the lines that echo what the script typed (so in every answer,
# message, alert and dialog log line, Debug alerts of verbose mode included).
#
#   run-secret-scenario.sh WINEXEC TEMPLATE KERNEL INSTALLDIR SCRIPT EXPECTED SECRET...
set -u
winexec=$1 template=$2 kernel=$3 installdir=$4 script=$5 expected=$6
shift 6
here=$(cd "$(dirname "$0")" && pwd)
support=$here/../support
. "$support/scenario-lib.sh"
. "$(dirname "$winexec")/wineprefix.sh"
case $template in /*) ;; *) template=$PWD/$template ;; esac
ensure_template "$template" || { echo "cannot boot the Wine prefix"; exit 2; }
work=$(mktemp -d -t tessel-secrets.XXXXXX)
prefix=$work/prefix
watcher=
trap '[ -n "$watcher" ] && kill "$watcher" 2>/dev/null; drop_prefix "$prefix"; rm -rf "$work"' EXIT
fresh_prefix "$template" "$prefix"

python3 "$support/find-secret.py" watch "$prefix" "$@" >"$work/processes" 2>"$work/watch.err" &
watcher=$!
expand_expected "$expected" >"$work/expected"
"$winexec" --prefix "$prefix" "$kernel" -installdir "$(winpath "$installdir")" \
  -sasexe "$(sas_exe_of "$kernel")" -timeout 60 "$(winpath "$script")" >"$work/actual" 2>"$work/stderr"
rc=$?
kill -TERM "$watcher"
wait "$watcher"
watcher=
compare_transcript "$work/expected" "$work/actual" "$work/stderr" "$expected" $rc
same=$?

python3 "$support/find-secret.py" files "$prefix" --exclude dialog-answers.txt "$@" >"$work/files"
python3 "$support/find-secret.py" text "$work/actual" "$@" >"$work/text"
status=$same
for f in processes files text; do
  if [ -s "$work/$f" ]; then
    echo "--- a secret in clear ($f):"
    cat "$work/$f"
    status=1
  fi
done
# The process watch must have seen the run's processes, or it proves nothing.
for exe in tessel.exe sas.exe tesselgui.exe; do
  grep -q "seen:.* $exe\b" "$work/watch.err" || { echo "--- the process watch never saw $exe:"; cat "$work/watch.err"; status=1; }
done
exit $status
