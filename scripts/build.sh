#!/bin/sh
# Configures and builds into build/<mode>. Modes:
#   release (default)  everything: the program, every test program, the picture program
#   core               release without Qt: the core, the program and the core tests, so a Qt include
#                      in the core fails to build
#   asan               AddressSanitizer + UBSan (clang): every test program and what it needs
#   tsan               ThreadSanitizer (clang): the test programs holding a suite whose name ends in
#                      "ThreadedTest" (the ones its run executes) and what they need
#   fuzz               the libFuzzer targets only, without the window (Qt Gui only for the style
#                      file reader's target)
# Extra arguments are passed to cmake at configure time.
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
                  -DKORVEX_SANITIZE=address,undefined "$@"
           targets="test-programs" ;;
  tsan)    set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                  -DKORVEX_SANITIZE=thread "$@"
           targets="test-programs:ThreadedTest" ;;
  fuzz)    set -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
                  -DKORVEX_BUILD_FUZZ=ON -DKORVEX_BUILD_TESTS=OFF -DKORVEX_WITH_QT=OFF "$@"
           targets="korvex_fuzz_targets" ;;
  *) echo "unknown mode: $mode" >&2; exit 2 ;;
esac

cmake -S . -B "build/$mode" -G Ninja -DKORVEX_WERROR=ON "$@"

# The test programs of build/$mode: the .cpp files below tests/<folder>/ are the program <folder>_tests (see
# tests/CMakeLists.txt); folders that make no such program in this configuration are skipped. With
# WORD, only the programs whose sources mention it. Test programs declare what they run (the program,
# helper programs, libraries they load) as dependencies, so building them builds that too.
test_programs() {
  for folder in tests/*/; do
    folder="${folder%/}"
    program="$(basename "$folder")_tests"
    [ -n "$(find "$folder" -name '*.cpp' -print -quit)" ] || continue
    [ -z "${1:-}" ] || grep -rqs --include='*.cpp' -- "$1" "$folder" || continue
    if ninja -C "build/$mode" -t query "$program" >/dev/null 2>&1; then
      echo "$program"
    fi
  done
  # A folder without a program (the last one looked at, say) is no failure of the list.
  return 0
}

case "$targets" in
  test-programs) targets="$(test_programs)" ;;
  test-programs:*) targets="$(test_programs "${targets#test-programs:}")" ;;
esac
if [ -n "$targets" ]; then
  echo "building: $(echo $targets)"
  # shellcheck disable=SC2086 # a list of target names
  cmake --build "build/$mode" --target $targets
else
  cmake --build "build/$mode"
fi
