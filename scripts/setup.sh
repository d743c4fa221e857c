#!/usr/bin/env bash
# Installs the Debian packages Pelorn needs to build, test and run (Qt's own
# translations; the X server, window manager and input tool for the tests
# that need a real display); only the missing ones. Works as root on a fresh
# Debian 12 machine (uses sudo otherwise).
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-qpa-plugins libqt6opengl6-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-wqy-microhei qt6-translations-l10n libxcb1-dev libfontconfig-dev
  xvfb openbox xdotool
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
