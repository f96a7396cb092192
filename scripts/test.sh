#!/bin/sh
# Installs what is missing, builds and runs the whole test suite.
# Optional mode: release (default), asan (AddressSanitizer + UBSan, all tests),
# tsan (ThreadSanitizer, the threaded tests: suites whose name ends in "ThreadedTest"; only their
# test programs are built).
set -eu
cd "$(dirname "$0")/.."
mode="${1:-release}"
./scripts/install-deps.sh
./scripts/build.sh "$mode"
jobs="$(nproc)"
status=0
case "$mode" in
  tsan) ctest --test-dir "build/$mode" --output-on-failure -j "$jobs" -R 'ThreadedTest' --no-tests=error || status=$? ;;
  *)    ctest --test-dir "build/$mode" --output-on-failure -j "$jobs" || status=$? ;;
esac
if [ "$status" -ne 0 ]; then
  ./scripts/failure-summary.sh "build/$mode"
  exit "$status"
fi
