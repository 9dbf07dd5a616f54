#!/usr/bin/env bash
# tests/messages/format-checks.sh -- the compiler refuses a printf-style call whose format and
# arguments do not fit, as it does for the program's own sources.
#
#   format-checks.sh CXX SRCDIR FILE
# FILE must compile as it is, and each of its TSL_BAD_CALL variants must fail with a format error.
set -u
cxx=$1 src=$2 file=$3
flags=(-std=c++17 -fsyntax-only "-I$src" -Wformat -Wformat-nonliteral -Werror=format -Werror=format-nonliteral)
if ! out=$("$cxx" "${flags[@]}" "$file" 2>&1); then
  echo "format-checks: the good calls do not compile:"; echo "$out"; exit 1
fi
status=0
for bad in 1 2 3; do
  if out=$("$cxx" "${flags[@]}" -DTSL_BAD_CALL=$bad "$file" 2>&1); then
    echo "format-checks: bad call $bad compiles"; status=1
  elif ! grep -q -e 'Werror=format' <<<"$out"; then
    echo "format-checks: bad call $bad fails, but not with a format error:"; echo "$out"; status=1
  else
    echo "format-checks: bad call $bad refused: $(grep -m1 -e 'Werror=format' <<<"$out" | sed 's/^.*error: //')"
  fi
done
exit $status
