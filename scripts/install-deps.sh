#!/bin/sh
# Installs the Debian 12 packages the build and the tests need, skipping those already present.
set -eu

PACKAGES="
  build-essential cmake ninja-build lld clang libclang-rt-14-dev
  pkg-config
  libsqlite3-dev zlib1g-dev libpugixml-dev libpcre2-dev libfmt-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libssl-dev ca-certificates
  qt6-base-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  libicu-dev libfontconfig-dev
  xvfb xauth xdotool imagemagick gdb
  dbus-daemon
  xdg-desktop-portal xdg-desktop-portal-gtk dbus-tests
  python3 openssl
  sqlite3
  fonts-dejavu-core
  e2fsprogs btrfs-progs
  desktop-file-utils appstream dpkg-dev file lintian man-db
  time bc
  firefox-esr chromium
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
echo "Installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
