#!/usr/bin/env bash
# Cross-builds the Qt-free Windows code of the platform layer and the program TALVERO.exe with
# mingw-w64 (build/win) and runs their tests under wine, inside an X server of its own (Xvfb) whose
# screen is large enough for the program's window at 144 DPI.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || ! command -v wine >/dev/null 2>&1; then
  echo "win-test: mingw-w64 or wine is missing; run scripts/install-deps.sh" >&2
  exit 1
fi

dir=build/win
cmake -S win -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" >/dev/null

# A wine prefix of our own inside the build folder: nothing in the user's home is touched, and the
# first run sets it up without the optional runtime installers, while the build runs (setting up
# mostly waits).
export WINEPREFIX="$PWD/$dir/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
boot=""
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  (
    wineboot --init >/dev/null 2>&1 || true
    wineserver -w || true
  ) &
  boot=$!
fi
cmake --build "$dir" -j "${TALV_JOBS:-$(nproc)}"
if [ -n "$boot" ]; then wait "$boot"; fi
# One wine server for the whole run, started with its system processes by a single program
# before the tests: tests that start together on a fresh prefix would each start them at once,
# and wine can hang there.
jobs="${TALV_JOBS:-$(nproc)}"
xvfb-run -a -s "-screen 0 6400x3600x24" bash -c '
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  status=0
  ctest --test-dir "$1" --output-on-failure -j "$2" || status=$?
  wineserver -k || true
  exit $status' win-tests "$dir" "$jobs"
