#!/usr/bin/env bash
# Builds the fuzzers with clang (build/fuzz) and runs each for the given seconds (default 60)
# from the seed corpus in tests/fuzz/corpus/<name>. New inputs go to build/fuzz/corpus/<name>;
# a crash leaves its input in build/fuzz/artifacts/ and fails the script.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
fuzzers=(core_lines core_replies)

bash scripts/install-deps.sh

dir=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALV_FUZZ=ON -DTALV_BUILD_TESTS=ON -DTALV_BUILD_BENCH=OFF \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
cmake --build "$dir" --target "${fuzzers[@]/#/fuzz_}"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$dir/artifacts"
# The fuzzers run side by side (each uses one core); each one's output is shown when it ends.
pids=()
for name in "${fuzzers[@]}"; do
  mkdir -p "$dir/corpus/$name"
  echo "fuzzing $name for ${seconds}s"
  "$dir/tests/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$dir/artifacts/$name-" \
    "$dir/corpus/$name" "tests/fuzz/corpus/$name" >"$dir/fuzz_$name.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[$i]}
  if ! wait "${pids[$i]}"; then
    status=1
    echo "fuzz_$name FAILED" >&2
  fi
  echo "== fuzz_$name"
  cat "$dir/fuzz_$name.log"
done
exit $status
