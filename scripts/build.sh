#!/bin/sh
# Configures and builds into build/<mode>. Modes: release (default), asan, tsan, fuzz, and core
# (release without Qt: the core and its tests only, so a Qt include in the core fails to build).
# Extra arguments are passed to cmake at configure time.
# fuzz builds the libFuzzer targets only, without the window (no Qt but Qt Gui for the style file
# reader's target).
set -eu
cd "$(dirname "$0")/.."

mode="${1:-release}"
[ $# -gt 0 ] && shift
# What to build: everything unless the mode names targets.
targets=""

case "$mode" in
  release) set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" ;;
  core)    set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEX_WITH_QT=OFF "$@" ;;
  asan)    set -- -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                  -DKORVEX_SANITIZE=address,undefined "$@" ;;
  tsan)    set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                  -DKORVEX_SANITIZE=thread "$@" ;;
  fuzz)    set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                  -DKORVEX_BUILD_FUZZ=ON -DKORVEX_BUILD_TESTS=OFF -DKORVEX_WITH_QT=OFF "$@"
           targets="korvex_fuzz_targets" ;;
  *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac

cmake -S . -B "build/$mode" -G Ninja -DKORVEX_WERROR=ON "$@"
if [ -n "$targets" ]; then
  # shellcheck disable=SC2086 # a list of target names
  cmake --build "build/$mode" --target $targets
else
  cmake --build "build/$mode"
fi
