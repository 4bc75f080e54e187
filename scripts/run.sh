#!/usr/bin/env bash
# Installs what the client needs, builds it and runs it (the program build/release/bin/TALVERO,
# with its application library in bin/data/ and the core beside it).
# The core-channel demo is still built: build/release/bin/channel_demo.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALV_BUILD_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)"
exec build/release/bin/TALVERO "$@"
