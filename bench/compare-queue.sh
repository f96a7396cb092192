#!/bin/bash
# Side-by-side run of queue_bench (files through the shred queue and the worker thread) and GNU
# shred over identical copies of the same file sets, on the same disk-backed file system:
#   (a) FAST_COUNT files of 0..64 KiB, one pass:  queue_bench --solid-state on  vs  shred -n 1 -u
#   (b) FULL_COUNT files of 0..64 KiB, 35 passes: queue_bench --solid-state off vs  shred -n 35 -u
#   (c) SMALL_COUNT files of 4 KiB, 35 passes:     queue_bench --solid-state off vs  shred -n 35 -u
# Each tool gets all files in one call. The two take turns, the one that goes first alternating from
# round to round. Per run: wall time, bytes the process tree wrote to the device (write_bytes minus
# cancelled_write_bytes, collected by a wrapper shell after the reap). The ratio is the median over
# REPEATS rounds of each round's our time / shred's (targets: one pass <= 0.33, 35 passes <= 0.66,
# 4 KiB files <= 0.3). The work is done on an ext4 image of the script's own, loop-mounted (it needs
# root, and refuses otherwise), and every run of either tool must have that loop device count at
# least passes x data bytes written, or the script reports MISSED and exits 1.
#
#   bench/compare-queue.sh [--bench PATH/queue_bench] [--workdir DIR] [--image-mib N] [--repeats N]
#                          [--fast-count N] [--full-count N] [--small-count N] [--sets fast,full,small]
# --workdir: where the image is made (disk-backed; default beside queue_bench).
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench=""
workdir=""
repeats=3
fast_count=10000
full_count=1000
small_count=1000
sets=fast,full,small
image_mib=2048
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --image-mib) image_mib="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --fast-count) fast_count="$2"; shift 2 ;;
    --full-count) full_count="$2"; shift 2 ;;
    --small-count) small_count="$2"; shift 2 ;;
    --sets) sets="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench queue_bench
own_loop_device queue-compare-work "$image_mib"

# COUNT files of 0..64 KiB (sizes from a fixed seed, so every run sees the same set), or of exactly
# 4 KiB for the small set.
size_of_file() { if [ "$name" = small ]; then echo 4096; else echo $(( (RANDOM * 32768 + RANDOM) % 65537 )); fi; }
make_set() {
  local name="$1" count="$2" dir="$workdir/source/$1" i
  if [ -d "$dir" ] && [ "$(find "$dir" -type f | wc -l)" -eq "$count" ]; then return; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  RANDOM=42
  for i in $(seq 1 "$count"); do
    head -c "$(size_of_file)" /dev/urandom > "$dir/f$i.bin"
  done
}

run_set() {
  local set="$1" passes="$2" solid="$3" tool run result left
  for tool in ours shred; do : > "$workdir/$set.$tool.runs"; done
  for run in $(seq 1 "$repeats"); do
    for tool in $(run_order "$run" ours shred); do
      if [ "$tool" = ours ]; then
        measure_on_copy "$set" ours "$bench" --solid-state "$solid"
      else
        measure_on_copy "$set" shred shred -n "$passes" -u
      fi
      printf '%-6s %-5s run %d: %9.3f s  process %12.0f B  cancelled %10.0f B  disk %12.0f B  files left %d  load %s\n' \
        "$set" "$tool" "$run" $(cut -d' ' -f1-4 <<<"$result") "$left" "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
  local ours_t shred_t pairs
  ours_t="$(cut -d' ' -f1 "$workdir/$set.ours.runs" | median)"
  shred_t="$(cut -d' ' -f1 "$workdir/$set.shred.runs" | median)"
  pairs="$(pair_ratios "$workdir/$set.ours.runs" "$workdir/$set.shred.runs")"
  local target=0.66
  [ "$passes" -eq 1 ] && target=0.33
  [ "$set" = small ] && target=0.3
  awk -v set="$set" -v ot="$ours_t" -v st="$shred_t" -v pr="$(median <<<"$pairs")" -v all="$(tr '\n' ' ' <<<"$pairs")" \
      -v target="$target" 'BEGIN {
    printf "%-6s medians: ours %.3f s, shred %.3f s; ours/shred per round: %s\n", set, ot, st, all
    printf "%-6s median of the rounds'"'"' ours/shred %.3f (target <= %.2f: %s)\n", set, pr, target, (pr <= target) ? "met" : "MISSED"
  }'
  device_floor "$set" "$(( passes * $(find "$workdir/source/$set" -type f -printf '%s\n' | awk '{t += $1} END {print t}') ))"
}

echo "work folder: $workdir ($fstype, counters ${disk_stat:-none}); load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ours: $bench    theirs: $(shred --version | head -1)"
has_set() { [[ ",$sets," == *",$1,"* ]]; }
! has_set fast || make_set fast "$fast_count"
! has_set full || make_set full "$full_count"
! has_set small || make_set small "$small_count"
drop_caches
echo "page cache: $caches; repeats: $repeats"
! has_set fast || run_set fast 1 on
! has_set full || run_set full 35 off
! has_set small || run_set small 35 off
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "${floor_missed:-0}" = 0 ]
