#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the client need.
# Run as root (or through sudo); safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-httpserver-dev qt6-websockets-dev
  qt6-multimedia-dev qtkeychain-qt6-dev
  libssl-dev openssl libqrencode-dev libzxing-dev libyaml-dev v2ray
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-format lld
  dbus dbus-x11 gnome-keyring libsecret-tools
  gsettings-desktop-schemas dconf-gsettings-backend libglib2.0-bin
  xvfb xauth fonts-noto-cjk fonts-noto-cjk-extra libxcb1-dev libxcb-xtest0-dev
  sox libsox-fmt-mp3
  g++-mingw-w64-x86-64-posix osslsigncode
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
# wine is large and only the Windows cross-build tests use it; keep its recommends out.
if ! command -v wine >/dev/null 2>&1; then
  $SUDO apt-get install -y -qq --no-install-recommends wine64 wine >/dev/null
fi
