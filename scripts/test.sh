#!/usr/bin/env bash
# Sets up the machine, builds and runs every test: the plain build first, then the tests
# labelled "memory" (C memory and untrusted input) under AddressSanitizer +
# UndefinedBehaviorSanitizer (leak checking included), then the tests labelled "concurrency"
# under ThreadSanitizer. Each sanitizer tree builds only what its tests need. Last, the fuzz
# targets (clang, libFuzzer) for a bounded time each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
bash "$root/scripts/setup.sh"

echo "== plain build"
bash "$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
bash "$root/scripts/build.sh" "$root/build-asan" -DPELORIN_SANITIZE=address --target memory_tests
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -L memory --no-tests=error

echo "== ThreadSanitizer"
bash "$root/scripts/build.sh" "$root/build-tsan" -DPELORIN_SANITIZE=thread --target concurrency_tests
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir "$root/build-tsan" --output-on-failure -j "$jobs" -L concurrency --no-tests=error

echo "== fuzzing (libFuzzer, clang): the fuzz targets and only what they need"
bash "$root/scripts/build.sh" "$root/build-fuzz" -DPELORIN_FUZZ=ON -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ --target pelorin_fuzz
ctest --test-dir "$root/build-fuzz" --output-on-failure -j "$jobs" -L fuzz --no-tests=error
