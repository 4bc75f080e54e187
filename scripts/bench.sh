#!/usr/bin/env bash
# Builds the benchmarks optimised (in build-bench, apart from the development build: build/bench is
# that build's own bench/ folder) and runs them; each prints its figures beside a bare baseline
# measured in the same run.
#   scripts/bench.sh [name...]   e.g. `bash scripts/bench.sh startup node_grid`; all without names
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

dir=build-bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALV_BUILD_BENCH=ON >/dev/null
if [ -z "${TALV_IMAGE_KEY:-}${TALV_IMAGE_KEY_FILE:-}" ] && [ -f "$dir/image.key" ]; then
  export TALV_IMAGE_KEY_FILE="$PWD/$dir/image.key"
fi
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for source in bench/*.cpp; do
    name=${source##*/}
    names+=("${name%.cpp}")
  done
fi
cmake --build "$dir" -j "${TALV_JOBS:-$(nproc)}" --target "${names[@]/#/bench_}"
for name in "${names[@]}"; do
  echo "== bench_$name"
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$dir/bench/bench_$name"
done
