#!/usr/bin/env bash
# Builds everything and runs every test: the README's test command.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh

jobs=$(nproc)
passed=0
# Runs ctest and adds its count to the closing summary; any failure ends the run.
run_ctest() {
  local log
  log=$(mktemp)
  ctest "$@" 2>&1 | tee "$log"
  local count
  count=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  passed=$((passed + ${count:-0}))
  rm -f "$log"
}

# The benchmarks are built too, so that a change that breaks or warns in them fails here.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERRIVEL_WERROR=ON \
  -DSKERRIVEL_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
QT_QPA_PLATFORM=offscreen run_ctest --test-dir build --output-on-failure -j "$jobs"

# Once more with clang, the window's layers and the benchmarks included: its thread-safety
# analysis checks that whatever is marked GUARDED_BY a mutex is touched only with it held, and its
# warnings are not gcc's. The package is built once, above.
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKERRIVEL_WERROR=ON -DSKERRIVEL_BUILD_BENCH=ON >/dev/null
cmake --build build-clang -j "$jobs"
QT_QPA_PLATFORM=offscreen run_ctest --test-dir build-clang --output-on-failure -j "$jobs" \
  --label-exclude packaging

# Once more under AddressSanitizer and UndefinedBehaviorSanitizer, the window included: the first
# report of either ends the test program with an error, and so the run.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERRIVEL_WERROR=ON \
  -DSKERRIVEL_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
# The packaging test builds a package, which the sanitizers have nothing to check in.
QT_QPA_PLATFORM=offscreen run_ctest --test-dir build-asan --output-on-failure -j "$jobs" \
  --label-exclude packaging

# Once more under ThreadSanitizer: the engine's scans in parts on several threads, its cancels, the
# command line and the window's runs on a worker. The first report ends the test program with an
# error, and so the run. Qt is not built for ThreadSanitizer: the suppressions cover reports that
# lie wholly inside Qt and the libraries under it (scripts/tsan.supp says why for each).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSKERRIVEL_WERROR=ON \
  -DSKERRIVEL_TSAN=ON -DSKERRIVEL_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp" \
  QT_QPA_PLATFORM=offscreen run_ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
  --label-exclude packaging

# A few seconds of each fuzz target (clang, libFuzzer, both sanitizers); longer runs: fuzz/README.md.
cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSKERRIVEL_WERROR=ON -DSKERRIVEL_SANITIZE=ON -DSKERRIVEL_BUILD_FUZZ=ON \
  -DSKERRIVEL_BUILD_GUI=OFF -DSKERRIVEL_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$jobs"
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  corpus=$(mktemp -d)
  echo "Fuzzing $(basename "$target") for a few seconds"
  # A finding (crash, sanitizer report, broken property, leak, timeout) makes libFuzzer fail.
  if ! "$target" -max_total_time=8 -timeout=25 -artifact_prefix="$corpus/" "$corpus" \
    >"$corpus.log" 2>&1; then
    tail -n 60 "$corpus.log"
    echo "$(basename "$target"): finding kept in $corpus" >&2
    exit 1
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE' "$corpus.log" | tail -n 1 || true
  rm -rf "$corpus" "$corpus.log"
  passed=$((passed + 1))
done

echo "tests: $passed passed, 0 failed"
