#!/usr/bin/env bash
# Runs a test program against the desktop's real proxy settings: gsettings with the dconf backend
# on a private session bus, in a throw-away home and configuration folder, so that the settings
# of the user running the tests are never read or changed. When the tools for that are not
# installed, the program is told so and skips its tests.
set -euo pipefail

test_program="$1"
shift

if ! command -v dbus-run-session >/dev/null 2>&1 || [ ! -x /usr/bin/gsettings ] ||
  ! /usr/bin/gsettings list-keys org.gnome.system.proxy >/dev/null 2>&1; then
  TALV_DCONF=absent exec "$test_program" "$@"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"

export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_RUNTIME_DIR="$scratch/runtime" GSETTINGS_BACKEND=dconf TALV_DCONF=session
unset DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY
dbus-run-session -- "$test_program" "$@"
