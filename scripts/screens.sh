#!/usr/bin/env bash
# Draws every registered control and screen in each of its states, offscreen, at design size and
# at 1.5x, into build/screens/<name>@1x.png and <name>@1.5x.png. An argument limits the shots to
# the names that match it (a regular expression), e.g. `bash scripts/screens.sh kit_overlay`.
# Screens add their shots in tests/gallery/<folder>_shots.cpp (see tests/gallery/gallery.h).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TALV_BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${TALV_JOBS:-3}" --target talv_gallery
if [ -z "${TALV_IMAGE_KEY:-}${TALV_IMAGE_KEY_FILE:-}" ] && [ -f "$build/image.key" ]; then
  export TALV_IMAGE_KEY_FILE="$PWD/$build/image.key"
fi
QT_QPA_PLATFORM=offscreen "$build/tests/talv_gallery" --out "$build/screens" "$@"
