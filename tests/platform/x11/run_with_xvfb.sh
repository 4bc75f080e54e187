#!/usr/bin/env bash
# Runs a test program inside an X server of its own (Xvfb) with a throw-away home, so that key
# grabs and injected key presses never reach the display of the user running the tests. Without
# Xvfb the program is told so and skips its tests.
set -euo pipefail

test_program="$1"
shift

if ! command -v xvfb-run >/dev/null 2>&1; then
  TALV_XVFB=absent exec "$test_program" "$@"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch" TALV_XVFB=running
unset WAYLAND_DISPLAY XDG_SESSION_TYPE
exec xvfb-run -a -s "-screen 0 640x480x24 -noreset" "$test_program" "$@"
