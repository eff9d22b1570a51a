#!/usr/bin/env bash
# Builds and runs the whole test suite twice: a normal build and one under
# AddressSanitizer and UndefinedBehaviorSanitizer. Fails on any failing test or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
jobs=$(nproc)
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTYVO_SANITIZE=ON -DTYVO_BENCH=OFF >/dev/null
cmake --build build-sanitize -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests (release build)"
ctest --test-dir build --output-on-failure -j "$jobs"
echo "== tests (sanitizer build)"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
