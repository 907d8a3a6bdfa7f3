#!/usr/bin/env bash
# Builds the game and runs the whole test suite: once as built, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. The window test runs under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVAREN_APP=ON -DTOLVAREN_BENCH=ON -DTOLVAREN_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTOLVAREN_APP=ON -DTOLVAREN_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests =="
(cd build && ctest --output-on-failure -j"$jobs")
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
(cd build-asan && ctest --output-on-failure -j"$jobs")
