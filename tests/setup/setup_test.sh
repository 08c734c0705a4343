#!/usr/bin/env bash
# Runs scripts/setup.sh against fake apt-get and sudo, first on PATH.
#   setup_test.sh offline   everything installed: setup.sh succeeds and calls neither
#   setup_test.sh unmet     a package is still missing after apt "installed" it: setup.sh fails
# Runs on a machine where the real setup has already installed everything.
set -euo pipefail
case_name=$1
setup="$(dirname "$0")/../../scripts/setup.sh"

fakes=$(mktemp -d)
trap 'rm -rf "$fakes"' EXIT
calls="$fakes/calls"
: >"$calls"

# fake <command> <exit status>: logs every call, then exits with that status.
fake() {
  cat >"$fakes/$1" <<SCRIPT
#!/bin/sh
echo "$1 \$*" >>"$calls"
echo "fake $1 called: $1 \$*" >&2
exit $2
SCRIPT
  chmod +x "$fakes/$1"
}

case $case_name in
offline)
  fake apt-get 97
  fake apt 97
  fake sudo 97
  if ! PATH="$fakes:$PATH" bash "$setup"; then
    echo "FAIL: setup.sh failed on a machine that has every package" >&2
    exit 1
  fi
  if [ -s "$calls" ]; then
    echo "FAIL: setup.sh called apt or sudo although nothing was missing:" >&2
    cat "$calls" >&2
    exit 1
  fi
  ;;
unmet)
  # cmake stays missing whatever apt does.
  real_dpkg_query=$(command -v dpkg-query)
  cat >"$fakes/dpkg-query" <<SCRIPT
#!/bin/sh
for a; do [ "\$a" = cmake ] && exit 1; done
exec "$real_dpkg_query" "\$@"
SCRIPT
  chmod +x "$fakes/dpkg-query"
  fake apt-get 0
  cat >"$fakes/sudo" <<'SCRIPT'
#!/bin/sh
exec "$@"
SCRIPT
  chmod +x "$fakes/sudo"
  if PATH="$fakes:$PATH" bash "$setup"; then
    echo "FAIL: setup.sh succeeded although cmake is still missing" >&2
    exit 1
  fi
  if ! grep -qE '^apt-get install( .*)? cmake( |$)' "$calls"; then
    echo "FAIL: setup.sh did not ask apt-get to install cmake:" >&2
    cat "$calls" >&2
    exit 1
  fi
  ;;
*)
  echo "usage: $0 offline|unmet" >&2
  exit 2
  ;;
esac
echo "PASS: $case_name"
