#!/usr/bin/env bash
# Builds the game and runs the whole test suite: once as built, once under AddressSanitizer and
# UndefinedBehaviorSanitizer. The window test runs under Xvfb. Then each fuzz target under fuzz/ runs for
# about a minute (TOLVAREN_FUZZ_SECONDS), built with clang under both sanitizers in build-fuzz/.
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

echo "== fuzzing (clang, AddressSanitizer and UndefinedBehaviorSanitizer) =="
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTOLVAREN_FUZZ=ON \
  -DTOLVAREN_APP=OFF -DTOLVAREN_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
seconds=${TOLVAREN_FUZZ_SECONDS:-60}
# Runs one target over its seeds and past findings; what it learns stays in build-fuzz/corpus. A crash, a
# leak, an input running over 10 s or memory beyond 2 GB fails it, its input kept in build-fuzz/findings.
fuzz() {
  local target=$1 maxlen=$2
  shift 2
  local dirs=("build-fuzz/corpus/$target" "fuzz/corpus/$target" "$@")
  [ -d "fuzz/findings/$target" ] && dirs+=("fuzz/findings/$target")
  mkdir -p "build-fuzz/corpus/$target" build-fuzz/findings
  if "build-fuzz/$target" "${dirs[@]}" -max_total_time="$seconds" -max_len="$maxlen" -rss_limit_mb=2048 \
      -timeout=10 -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=1 \
      >"build-fuzz/$target.log" 2>&1; then
    awk -v t="$target" '/stat::number_of_executed_units/ {n = $2} /stat::average_exec_per_sec/ {r = $2}
      END {print t ": " n " inputs, " r " a second, no finding"}' "build-fuzz/$target.log"
  else
    tail -n 60 "build-fuzz/$target.log"
    echo "$target found a fault: its input is in build-fuzz/findings/; once mended, keep it in fuzz/findings/$target/"
    return 1
  fi
}
# The three run side by side, a core each.
fuzz StoreRecordFuzz 16384 & record=$!
fuzz DuelIdFuzz 256 & duel=$!
fuzz SymbolLibraryFuzz 8192 assets/symbols & symbols=$!
failed=0
for pid in $record $duel $symbols; do wait "$pid" || failed=1; done
exit "$failed"
