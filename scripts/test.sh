#!/usr/bin/env bash
# Builds and runs every test: the normal build (warnings as errors), the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer,
# and each fuzz target for a bounded time.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc)"
fuzz_seconds="${QF_FUZZ_SECONDS:-20}"

"$here/scripts/install-deps.sh"

echo "== build and test"
"$here/scripts/build.sh" "$here/build/ci" -DQF_WERROR=ON
ctest --test-dir "$here/build/ci" -j"$jobs" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
"$here/scripts/build.sh" "$here/build/asan" -DQF_SANITIZE=address,undefined -DQF_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$here/build/asan" -j"$jobs" --output-on-failure

echo "== ThreadSanitizer (threaded tests)"
"$here/scripts/build.sh" "$here/build/tsan" -DQF_SANITIZE=thread -DQF_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/scripts/tsan.supp" \
  ctest --test-dir "$here/build/tsan" -j"$jobs" --output-on-failure -R 'Thread|E2E|e2e'

echo "== fuzz targets (${fuzz_seconds}s each)"
CC=clang-14 CXX=clang++-14 "$here/scripts/build.sh" "$here/build/fuzz" -DQF_FUZZ=ON -DQF_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
for f in "$here"/build/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name="$(basename "$f")"
  corpus="$here/build/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$here/fuzz/seeds/${name#fuzz_}" ] && seeds=("$here/fuzz/seeds/${name#fuzz_}")
  # XML readers get inputs long enough to nest past the depth limit many times over.
  limits=()
  case "$name" in fuzz_banlist | fuzz_manifest) limits=(-max_len=400000) ;; esac
  echo "-- $name"
  "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "${limits[@]}" "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
done
echo "all test stages passed"
