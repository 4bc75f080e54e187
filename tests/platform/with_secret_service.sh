#!/usr/bin/env bash
# Runs one test program inside a private D-Bus session with an unlocked Secret Service
# (gnome-keyring), its keyring files in a temporary home that is removed afterwards.
set -euo pipefail
program="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p -m 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/data" TALV_SECRET_SERVICE=1
dbus-run-session -- bash -c \
  'echo -n test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "$0"' "$program"
