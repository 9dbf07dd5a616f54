#!/usr/bin/env bash
# tests/messages/message-texts.sh -- every message the program can send has a text once the kernel
# has installed the program and read the package.
#
#   message-texts.sh PYTHON SRCDIR WINEXEC TEMPLATE KERNEL INSTALLDIR
# sent_messages.py reads the messages from the sources; the kernel stand-in installs the program in
# a fresh Wine prefix, reads Tessel.wl and prints, for each message, whether sym::name has a text
# (a message without one stays unevaluated as sym::name). A message sent under an upper-case head
# (TSLSubmit::name) must also have its text in the package itself, Tessel`TSLSubmit::name, the same
# as the one the program installs (Global`TSLSubmit::name), so that a kernel that reads the package
# shows the program's text whichever was read first. Every status symbol that messages/ answers
# with (other than $Failed, the kernel's own) has a usage text in the package.
set -u
python=$1 src=$2 winexec=$3 template=$4 kernel=$5 installdir=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/scenario-lib.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tessel-texts.XXXXXX")
trap 'rm -rf "$work"' EXIT

if ! "$python" "$here/sent_messages.py" "$src" >"$work/sent"; then
  echo "message-texts: the sources send messages the check cannot read (above)"; exit 1
fi
n=$(wc -l <"$work/sent")
grep -ho '"\$[A-Z][A-Za-z]*"' "$src"/messages/*.cpp "$src"/messages/*.h | tr -d '"' | grep -vx '\$Failed' | sort -u >"$work/statuses"
[ -s "$work/statuses" ] || { echo "message-texts: no status symbol found in $src/messages"; exit 1; }
[ "$n" -gt 0 ] || { echo "message-texts: no message found in $src"; exit 1; }
{
  echo 'link = Install["tessel"];'
  echo 'Needs["Tessel`"];'
  while IFS= read -r m; do
    echo "Print[\"text $m \", StringQ[$m]]"
    case $m in
      TSL*) echo "Print[\"package $m \", StringQ[Tessel\`$m], \" \", SameQ[Tessel\`$m, Global\`$m]]" ;;
    esac
  done <"$work/sent"
  while IFS= read -r sym; do
    echo "Print[\"usage $sym \", StringQ[$sym::usage]]"
  done <"$work/statuses"
  echo 'Uninstall[link];'
} >"$work/texts.wl"
"$winexec" --template "$template" --fresh "$kernel" -installdir "$(winpath "$installdir")" \
  -sasexe "$(sas_exe_of "$kernel")" -timeout 60 "$(winpath "$work/texts.wl")" >"$work/out" 2>"$work/stderr"
tr -d '\r' <"$work/out" | sed -n 's/^text \([^ ]*\) True$/\1/p' | sort >"$work/with"
sort "$work/sent" >"$work/all"
grep '^TSL' "$work/all" >"$work/upper"
tr -d '\r' <"$work/out" | sed -n 's/^package \([^ ]*\) True True$/\1/p' | sort >"$work/inpackage"
missing=$(comm -23 "$work/all" "$work/with")
nousage=$(comm -23 "$work/statuses" <(tr -d '\r' <"$work/out" | sed -n 's/^usage \([^ ]*\) True$/\1/p' | sort))
unlike=$(comm -23 "$work/upper" "$work/inpackage")
if [ -n "$missing" ] || [ -n "$unlike" ] || [ -n "$nousage" ]; then
  [ -z "$nousage" ] || { echo "message-texts: status symbols without a usage text in Tessel.wl:"; echo "$nousage"; }
  [ -z "$missing" ] || { echo "message-texts: sent without a text:"; echo "$missing"; }
  [ -z "$unlike" ] || { echo "message-texts: sent under an upper-case head without the installed text in Tessel.wl:"; echo "$unlike"; }
  echo "--- kernel transcript:"; tail -n 20 "$work/out"; cat "$work/stderr"
  exit 1
fi
echo "message-texts: $n messages, each with its text; $(wc -l <"$work/upper") of them under upper-case heads, each also in Tessel.wl; $(wc -l <"$work/statuses") status symbols, each with its usage"
