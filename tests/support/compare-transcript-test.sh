#!/usr/bin/env bash
# tests/support/compare-transcript-test.sh -- compare_transcript (scenario-lib.sh): the figures of
# SAS log timing lines never decide a comparison, everything else still does.
#
# Each case is an expected line, an actual line and whether the two transcripts must compare equal;
# each line stands in a transcript between fixed lines, once as a log printed line by line and once
# inside a string with \r\n escapes, as a whole answer prints it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scenario-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

cases=(
  # expected | actual | equal?
  "      real time           0.00 seconds|      real time           0.03 seconds|yes"
  "      cpu time            0.00 seconds|      cpu time            12.50 seconds|yes"
  "      real time           0.00 seconds|      real time           1:02.03|no"
  "      real time           1:02.03|      real time           1:02:03.45|yes"
  "      user cpu time       0.00 seconds|      user cpu time       0.01 seconds|yes"
  "      real time           0.00 seconds|      real time            0.00 seconds|no"
  "      real time           0.00 seconds|      cpu time            0.00 seconds|no"
  "      real time           0.00 seconds|      real time           0.00 minutes|no"
  "NOTE: The data set WORK.A has 5 observations.|NOTE: The data set WORK.A has 6 observations.|no"
  "NOTE: DATA statement used (Total process time):|NOTE: DATA statement used (Total process time): |no"
  "Elapsed 0.00 seconds|Elapsed 0.01 seconds|no"
)
failures=0
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r exp act want <<<"$c"
  for form in lines string; do
    n=$((n + 1))
    if [ $form = lines ]; then
      printf 'In[1]:= x\n%s\nOut[1]= 1\n' "$exp" >"$work/expected"
      printf 'In[1]:= x\n%s\nOut[1]= 1\n' "$act" >"$work/actual"
    else
      printf 'Out[1]= TextCell["a\\r\\n%s\\r\\n"]\n' "$exp" >"$work/expected"
      printf 'Out[1]= TextCell["a\\r\\n%s\\r\\n"]\n' "$act" >"$work/actual"
    fi
    : >"$work/stderr"
    if compare_transcript "$work/expected" "$work/actual" "$work/stderr" case.expected 0 >"$work/out"; then
      got=yes
    else
      got=no
    fi
    if [ "$got" != "$want" ]; then
      echo "case $n ($form): \"$exp\" against \"$act\" compared equal: $got, expected $want"
      cat "$work/out"
      failures=$((failures + 1))
    fi
  done
done
# The kernel's exit code still decides when the transcripts are equal.
printf 'x\n' >"$work/expected"
printf 'x\n' >"$work/actual"
if compare_transcript "$work/expected" "$work/actual" "$work/stderr" case.expected 3 >/dev/null; then
  echo "equal transcripts with kernel exit code 3 compared as passing"
  failures=$((failures + 1))
fi
[ $failures = 0 ] && echo "compare_transcript: $n cases and the exit code as expected"
[ $failures = 0 ]
