# tests/support/readers-lib.sh -- sourced by the tests that read SAS7BDAT files with the other
# readers (readstat, pandas): ensure_readers installs each that is missing with apt-get and exits
# 77 (skipped) when neither can be had.
py=/usr/bin/python3
have_readstat() { command -v readstat >/dev/null; }
have_pandas() { [ -x "$py" ] && "$py" -c 'import pandas' 2>/dev/null; }
install_packages() {
  local sudo=
  [ "$(id -u)" = 0 ] || sudo="sudo -n"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$@" >/dev/null 2>&1 || {
    $sudo apt-get update >/dev/null 2>&1
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "$@" >/dev/null 2>&1
  }
}
ensure_readers() {
  have_readstat || install_packages readstat
  have_pandas || install_packages python3-pandas
  if ! have_readstat && ! have_pandas; then
    echo "SKIP: neither readstat nor python3-pandas is installed or can be installed"
    exit 77
  fi
}
