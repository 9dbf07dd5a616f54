# tests/support/scenario-lib.sh -- what the scenario runners share: the expected transcript with its
# includes, the SAS stand-in's path beside the kernel, and the comparison, in which the figures of
# SAS log timing lines ("real time 0.00 seconds", "cpu time ...") are never compared.
#
# Sourced by run-scenario.sh and run-scenario-pair.sh (after which tools/wineprefix.sh is sourced
# too).
_scenario_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$_scenario_here/../../tools/wineprefix.sh"

# expand_expected FILE: FILE with each line "@include NAME" replaced by the lines of NAME (relative
# to FILE's folder).
expand_expected() {
  local expdir line
  expdir=$(cd "$(dirname "$1")" && pwd)
  while IFS= read -r line || [ -n "$line" ]; do
    case $line in
      "@include "*) cat "$expdir/${line#@include }" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$1"
}

# sas_exe_of KERNEL: the Wine path of the build's SAS stand-in (KERNEL is BUILD/peers/kernel/
# kernel.exe; the stand-in BUILD/sas/sas.exe), which need not exist.
sas_exe_of() {
  local build
  build=$(cd "$(dirname "$1")/../.." && pwd)
  printf '%s\\sas\\sas.exe' "$(winpath "$build")"
}

# realdata_dir: the folder of real SAS files used by tests, ../shared/realdata beside the repository
# (absolute), or nothing when it is not there.
realdata_dir() {
  local d=$_scenario_here/../../../shared/realdata
  [ -d "$d" ] && (cd "$d" && pwd)
}

# needs_realdata SCRIPT: whether SCRIPT's first line is the marker "(* needs: realdata *)".
needs_realdata() {
  local first
  IFS= read -r first <"$1" || true
  [ "${first%$'\r'}" = "(* needs: realdata *)" ]
}

# timing_normalised FILE: FILE with the figure of every SAS log timing line replaced by "#":
# "real time           0.00 seconds" reads "real time           # seconds", "cpu time  1:02.03"
# reads "cpu time  #" (also "user cpu time", "system cpu time"). A figure is digits with an optional
# run of ":dd" and a decimal part; the words, the spaces and the unit around it stay as they are,
# wherever the line stands (a log printed line by line, or inside a string with \r\n escapes).
timing_normalised() {
  sed -E 's/((real|cpu) time +)[0-9]+(:[0-9]{2})*\.[0-9]+/\1#/g' "$1"
}

# compare_transcript EXPECTED ACTUAL STDERR NAME RC: 0 when the transcripts are equal and the
# kernel ended with code 0 (it does after reading the whole script), else the diff or the code,
# the kernel's standard error and 1. How long a SAS step took is never compared: both transcripts
# are compared after timing_normalised (the diff shows them so), everything else byte for byte.
compare_transcript() {
  timing_normalised "$1" >"$1.compared"
  timing_normalised "$2" >"$2.compared"
  if ! diff -u "$1.compared" "$2.compared"; then
    echo "--- transcript differs from $(basename "$4") (kernel exit code $5; SAS timing figures shown as #)"
    [ -s "$3" ] && { echo "--- stderr:"; cat "$3"; }
    return 1
  fi
  if [ "$5" != 0 ]; then
    echo "--- the transcript is as in $(basename "$4"), but the kernel ended with code $5"
    [ -s "$3" ] && { echo "--- stderr:"; cat "$3"; }
    return 1
  fi
  return 0
}
