#!/bin/bash
# Side-by-side run of queue_bench (files through the shred queue and the worker thread) and GNU
# shred over identical copies of the same file sets, on the same disk-backed file system:
#   (a) FAST_COUNT files of 0..64 KiB, one pass:  queue_bench --solid-state on  vs  shred -n 1 -u
#   (b) FULL_COUNT files of 0..64 KiB, 35 passes: queue_bench --solid-state off vs  shred -n 35 -u
# Each tool gets all files in one call. Per run: wall time, bytes the process tree wrote to the
# device (write_bytes minus cancelled_write_bytes, collected by a wrapper shell after the reap).
# Medians over REPEATS runs; ratio = our time / shred's (targets: one pass <= 0.33, 35 passes <= 0.66).
#
#   bench/compare-queue.sh [--bench PATH/queue_bench] [--workdir DIR] [--repeats N]
#                          [--fast-count N] [--full-count N]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench=""
workdir=""
repeats=3
fast_count=10000
full_count=1000
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --fast-count) fast_count="$2"; shift 2 ;;
    --full-count) full_count="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench queue_bench
prepare_device_workdir queue-compare-work

# COUNT files of 0..64 KiB (sizes from a fixed seed, so every run sees the same set).
make_set() {
  local name="$1" count="$2" dir="$workdir/source/$1" i
  if [ -d "$dir" ] && [ "$(find "$dir" -type f | wc -l)" -eq "$count" ]; then return; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  RANDOM=42
  for i in $(seq 1 "$count"); do
    head -c $(( (RANDOM * 32768 + RANDOM) % 65537 )) /dev/urandom > "$dir/f$i.bin"
  done
}

run_set() {
  local set="$1" passes="$2" solid="$3" tool run result left
  for tool in ours shred; do : > "$workdir/$set.$tool.runs"; done
  for run in $(seq 1 "$repeats"); do
    for tool in ours shred; do
      if [ "$tool" = ours ]; then
        measure_on_copy "$set" ours "$bench" --solid-state "$solid"
      else
        measure_on_copy "$set" shred shred -n "$passes" -u
      fi
      printf '%-6s %-5s run %d: %9.3f s  device %12.0f B  cancelled %10.0f B  files left %d\n' \
        "$set" "$tool" "$run" $(cut -d' ' -f1-3 <<<"$result") "$left"
    done
  done
  local ours_t shred_t
  ours_t="$(cut -d' ' -f1 "$workdir/$set.ours.runs" | median)"
  shred_t="$(cut -d' ' -f1 "$workdir/$set.shred.runs" | median)"
  local target=0.66
  [ "$passes" -eq 1 ] && target=0.33
  awk -v set="$set" -v ot="$ours_t" -v st="$shred_t" -v target="$target" 'BEGIN {
    printf "%-6s median: ours %.3f s, shred %.3f s, ours/shred %.3f (target <= %.2f: %s)\n",
      set, ot, st, ot / st, target, (ot / st <= target) ? "met" : "MISSED"
  }'
}

echo "work folder: $workdir ($fstype)"
echo "ours: $bench    theirs: $(shred --version | head -1)"
make_set fast "$fast_count"
make_set full "$full_count"
drop_caches
echo "page cache: $caches; repeats: $repeats"
run_set fast 1 on
run_set full 35 off
