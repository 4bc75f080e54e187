#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs all tests.
#   scripts/test.sh             normal build (build/test)
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build (build/asan)
# The normal mode also cross-builds the Windows platform code and runs its tests under wine.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=normal
if [ "${1:-}" = "--sanitize" ]; then mode=sanitize; fi

bash scripts/install-deps.sh

jobs=$(nproc)
if [ "$mode" = sanitize ]; then
  dir=build/asan
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALV_WERROR=ON -DTALV_SANITIZE=ON \
    -DTALV_BUILD_BENCH=OFF >/dev/null
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  dir=build/test
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALV_WERROR=ON >/dev/null
fi
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
if [ "$mode" = normal ]; then
  TALV_JOBS="$jobs" bash scripts/win-test.sh
fi
