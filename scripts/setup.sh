#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Safe to run again; runs apt only when something is missing, so a machine that has
# everything needs neither network nor root. Real package names only: dpkg never lists a
# virtual one as installed, which would send every run to apt.
set -euo pipefail

# firebird3.0-server: the shared-database tests start a server of their own from it, on a
# port of their own; they need no system service.
packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools
  qt6-l10n-tools libqt6sql6-ibase qt6-qpa-plugins
  libftdi1-dev libserialport-dev libusb-1.0-0-dev
  firebird3.0-server-core firebird3.0-server firebird3.0-utils libfbclient2
  libglib2.0-dev libgsf-1-dev libzip-dev libqcustomplot-dev
  libgtest-dev libgmock-dev libbenchmark-dev poppler-utils python3-xlrd gnumeric
  clang libclang-rt-14-dev clang-format libtsan2
  fonts-dejavu-core fonts-wine
  desktop-file-utils appstream
)

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}\n' "$p" 2>/dev/null | grep -qx installed || echo "$p"
  done
}

mapfile -t missing < <(missing_packages)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"

# apt can succeed without installing the very name asked for (a virtual package it
# resolved to another), so check again.
mapfile -t missing < <(missing_packages)
if [ ${#missing[@]} -ne 0 ]; then
  echo "setup.sh: still not installed: ${missing[*]}" >&2
  exit 1
fi
