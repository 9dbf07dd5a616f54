# tools/wineprefix.sh -- makes the build's booted Wine prefix and cheap fresh copies of it.
#
# Sourced by ./run and tools/winexec. A booted prefix is ~700 MB, nearly all of it the DLL folders
# system32, syswow64 and winsxs, which nothing writes: a fresh copy hard-links those three and
# copies everything else (registry files, users, the rest of windows), which takes a fraction of a
# second. Hidden files matter: Wine re-runs its set-up when .update-timestamp is missing.

# Written into DIR/.tessel-ready; a template of another version is made anew.
TESSEL_PREFIX_VERSION=2

prefix_ready() {
  [ -f "$1/.tessel-ready" ] && [ "$(cat "$1/.tessel-ready")" = "$TESSEL_PREFIX_VERSION" ]
}

# ensure_template DIR: boot a prefix in DIR once (null graphics driver), no-op when it is there.
ensure_template() {
  local dir=$1
  case $dir in /*) ;; *) dir=$PWD/$dir ;; esac # Wine needs an absolute prefix path
  prefix_ready "$dir" && return 0
  mkdir -p "$(dirname "$dir")"
  (
    flock 9
    prefix_ready "$dir" && exit 0
    rm -rf "$dir"
    WINEPREFIX=$dir WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || exit 1
    WINEPREFIX=$dir WINEDEBUG=-all wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || exit 1
    # The server writes the registry files when it ends: end it now and wait for it, so that the
    # copies taken from the template hold the whole registry.
    WINEPREFIX=$dir wineserver -k >/dev/null 2>&1
    WINEPREFIX=$dir wineserver -w
    grep -q '"Graphics"="null"' "$dir/user.reg" || { echo "wineprefix: the registry of $dir is incomplete" >&2; exit 1; }
    # Wine links the user's Documents, Desktop and the like to the Unix home folder; every copy
    # of the template would then share one Documents folder with the others and with the host.
    # Real, empty folders keep each prefix's files its own.
    local link
    for link in "$dir"/drive_c/users/*/*; do
      if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
    done
    echo "$TESSEL_PREFIX_VERSION" >"$dir/.tessel-ready"
  ) 9>"$dir.lock"
}

# fresh_prefix SRC DST: a private copy of the template SRC at DST.
fresh_prefix() {
  local src=$1 dst=$2 e b
  mkdir -p "$dst/drive_c/windows"
  (
    shopt -s dotglob nullglob
    for e in "$src"/*; do
      b=${e##*/}
      # Not the ready mark: a prefix is ready when its maker says so, after the whole copy; a mark
      # copied first would let a waiting test start Wine on a half-made prefix. Not the server's
      # socket-folder file either: that is the template's own (see the end of this function).
      case $b in drive_c|wineserver|.tessel-ready) ;; *) cp -a "$e" "$dst/" ;; esac
    done
    for e in "$src"/drive_c/*; do
      b=${e##*/}
      [ "$b" = windows ] || cp -a "$e" "$dst/drive_c/"
    done
    for e in "$src"/drive_c/windows/*; do
      b=${e##*/}
      case $b in
        system32|syswow64|winsxs) cp -al "$e" "$dst/drive_c/windows/" ;;
        *) cp -a "$e" "$dst/drive_c/windows/" ;;
      esac
    done
  )
  # Debian's Wine keeps the server's socket folder in a mkdtemp folder whose name it writes into
  # DIR/wineserver on first use. Wine processes that start together in a prefix without that file
  # each make a folder and overwrite the file, and all but one fail ("chdir to ... No such file",
  # "fixed a temporary directory error"). Asking for the server here, before anything runs in the
  # copy, writes the file once; with no server running the call only does that and returns.
  WINEPREFIX=$dst wineserver -k >/dev/null 2>&1 || true
}

# drop_prefix DIR: stop its wineserver and remove it.
drop_prefix() {
  local dir=$1
  [ -d "$dir" ] || return 0
  WINEPREFIX=$dir wineserver -k >/dev/null 2>&1 || true
  # The server's socket folder that DIR/wineserver names (see fresh_prefix) goes with it.
  local sock
  sock=$(cat "$dir/wineserver" 2>/dev/null || true)
  case $sock in
    wine-??????) if [ -d "${TMPDIR:-/tmp}/$sock" ] && [ -O "${TMPDIR:-/tmp}/$sock" ]; then rm -rf "${TMPDIR:-/tmp}/$sock"; fi ;;
  esac
  rm -rf "$dir"
}

# winpath UNIXPATH: the same file as Wine's Z: drive names it.
winpath() {
  local p
  p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${p//\//\\}"
}
