#!/usr/bin/env bash
# Runs a test program against a real Secret Service: a private session bus with an unlocked
# keyring daemon, in a throw-away home folder. When the tools for that are not installed, the
# program is told so and skips its tests.
set -euo pipefail

test_program="$1"
shift

if ! command -v dbus-run-session >/dev/null 2>&1 || ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
  TALV_KEYRING=absent exec "$test_program" "$@"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/runtime"
chmod 700 "$scratch/runtime"

export HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" TALV_KEYRING=session
unset XDG_DATA_HOME XDG_CONFIG_HOME DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- bash -c \
  'echo -n pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$0" "$@"' \
  "$test_program" "$@"
