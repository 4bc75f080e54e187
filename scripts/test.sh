#!/usr/bin/env bash
# Installs what the build needs, builds everything once with AddressSanitizer and
# UndefinedBehaviorSanitizer (build/test) and runs all tests there, then cross-builds the Windows
# platform code and runs its tests under wine. A sanitizer report fails the test that caused it.
# The benchmark programs are built too, so that they keep building; their figures come from the
# optimised build of scripts/bench.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
dir=build/test
# -g1: line tables for the sanitizers' stack traces, without the cost of full debug information.
# A unity build (each target's files compiled together in batches) and the LLVM linker: a
# fraction of the compile and link time of file-by-file builds linked by the default linker.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTALV_WERROR=ON -DTALV_SANITIZE=ON -DTALV_UNITY=ON \
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld \
  -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld >/dev/null
# intercept_tls_get_addr=0: the sanitizer's own record of the thread-local storage of libraries
# loaded at run time breaks when a worker thread uses it (the secret store's client on its keychain
# thread), and its leak check then crashes at exit. Without that record the check does not look in
# that storage, which can only add a leak report, never hide one.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake --build "$dir" -j "$jobs"
ctest --test-dir "$dir" --output-on-failure -j "$jobs"
TALV_JOBS="$jobs" bash scripts/win-test.sh
