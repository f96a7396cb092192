#!/bin/sh
# Builds the libFuzzer targets (scripts/build.sh fuzz) and runs each one for a few seconds, so that
# they keep building and the obvious crashes show up in continuous integration.
# KORVEX_FUZZ_BUILD_DIR=<dir> skips the build and runs the targets already built in <dir>.
# KORVEX_FUZZ_SECONDS=<n> changes the time per target (default 5).
set -eu
cd "$(dirname "$0")/.."

if [ -n "${KORVEX_FUZZ_BUILD_DIR:-}" ]; then
  build_dir="$KORVEX_FUZZ_BUILD_DIR"
else
  ./scripts/build.sh fuzz
  build_dir="build/fuzz"
fi
seconds="${KORVEX_FUZZ_SECONDS:-5}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT INT TERM

found=0
for target in "$build_dir"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  found=$((found + 1))
  name="$(basename "$target")"
  mkdir -p "$work/$name" "$work/artifacts"
  set -- "$work/$name"
  # Seed inputs and a dictionary, when the target has them (fuzz/corpus/<name>, fuzz/<name>.dict).
  [ -d "fuzz/corpus/$name" ] && set -- "$@" "fuzz/corpus/$name"
  dict="fuzz/${name#fuzz_}.dict"
  [ -f "$dict" ] && set -- "$@" "-dict=$dict"
  echo "== $name for ${seconds}s"
  "$target" "$@" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/" -print_final_stats=1 2>"$work/$name.log" || {
    tail -n 60 "$work/$name.log" >&2
    echo "fuzz target $name failed; the input is under $build_dir/fuzz-artifacts" >&2
    mkdir -p "$build_dir/fuzz-artifacts"
    cp "$work"/artifacts/* "$build_dir/fuzz-artifacts/" 2>/dev/null || true
    exit 1
  }
  grep -E '^stat::number_of_executed_units' "$work/$name.log" || true
done

if [ "$found" -eq 0 ]; then
  echo "no fuzz targets found in $build_dir/fuzz" >&2
  exit 1
fi
