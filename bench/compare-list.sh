#!/bin/bash
# Lists a tree of FILES files (default 100,000) with the file kind of cleanup template (list_bench)
# and with `find DIR -type f | wc -l`, both with a warm cache, best of REPEATS runs each.
# Both sides are timed as whole processes; our paths stream past and are counted, as find's are
# by wc. Prints both times, the ratio ours / find (target <= 1.0), both peak resident memories
# (GNU time) and their ratio (target <= 2), and the machine's load.
#
#   bench/compare-list.sh [--bench PATH/list_bench] [--workdir DIR] [--files N] [--repeats N]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench=""
workdir=""
files=100000
repeats=5
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --files) files="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench list_bench
[ -n "$workdir" ] || workdir="$(dirname "$bench")/list-compare-work"

tree="$workdir/tree-$files"
if [ ! -d "$tree" ]; then
  "$bench" --create "$tree" "$files"
fi

# Warm the cache once for both.
find "$tree" -type f | wc -l >/dev/null

best_find=""
found=0
for _ in $(seq "$repeats"); do
  start=$(date +%s.%N)
  found=$(find "$tree" -type f | wc -l)
  end=$(date +%s.%N)
  t=$(echo "$end - $start" | bc -l)
  if [ -z "$best_find" ] || [ "$(echo "$t < $best_find" | bc -l)" = 1 ]; then best_find=$t; fi
done

# Whole processes on both sides, as find is timed: start-up and output included.
best_ours=""
listed=0
for _ in $(seq "$repeats"); do
  start=$(date +%s.%N)
  ours=$("$bench" --repeats 1 "$tree")
  end=$(date +%s.%N)
  listed=$(echo "$ours" | awk '{print $2}')
  t=$(echo "$end - $start" | bc -l)
  if [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc -l)" = 1 ]; then best_ours=$t; fi
done

peak_kib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
mem_find="$(peak_kib find "$tree" -type f)"
mem_ours="$(peak_kib "$bench" --repeats 1 "$tree")"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'find:       %s files, best %.4f s\n' "$found" "$best_find"
printf 'list_bench: %s files, best %.4f s\n' "$listed" "$best_ours"
printf 'ratio ours/find: %.2f (target <= 1.0)\n' "$(echo "$best_ours / $best_find" | bc -l)"
printf 'peak memory: find %s KiB, list_bench %s KiB, ratio %.2f (target <= 2.0)\n' "$mem_find" "$mem_ours" \
  "$(echo "$mem_ours / $mem_find" | bc -l)"
[ "$found" = "$listed" ] || { echo "file counts differ" >&2; exit 1; }
