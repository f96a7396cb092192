#!/bin/bash
# Side-by-side run of queue_bench (files through the shred queue and the worker thread) and GNU
# shred over identical copies of the same file sets, on the same disk-backed file system:
#   (a) FAST_COUNT files of 0..64 KiB, one pass:  queue_bench --solid-state on  vs  shred -n 1 -u
#   (b) FULL_COUNT files of 0..64 KiB, 35 passes: queue_bench --solid-state off vs  shred -n 35 -u
#   (c) SMALL_COUNT files of 4 KiB, 35 passes:     queue_bench --solid-state off vs  shred -n 35 -u
# Each tool gets all files in one call. The two take turns, the one that goes first alternating from
# round to round. Per run: wall time, bytes the process tree wrote to the device (write_bytes minus
# cancelled_write_bytes, collected by a wrapper shell after the reap). The ratio is the median over
# REPEATS rounds of each round's our time / shred's, held to the lower of the set's target (one pass
# <= 0.33, 35 passes <= 0.66, 4 KiB files <= 0.3) and its guard on that device (about 1.5x what this
# machine measured). Shred's own time swings with the machine's load as much as ours, so the ratio
# alone lets a slower program through on a busy machine: our median time per file is also held to
# a ceiling per set and device (about 1.4x this machine's figure; --time-guards, in ms per file),
# which our side running twice as slow fails. The file sets come from a fixed
# seed. Each comparison runs on the machine's own disk (its counters shared with other writers:
# the floor there is a lower bound) and on an ext4 image of the script's own, loop-mounted (it
# needs root, and refuses otherwise); on either, every run of either tool must have the device
# count at least passes x data bytes written. The script exits 1 when a target or a floor is missed.
#
#   bench/compare-queue.sh [--bench PATH/queue_bench] [--workdir DIR] [--image-mib N] [--repeats N]
#                          [--fast-count N] [--full-count N] [--small-count N] [--sets fast,full,small]
#                          [--devices disk,loop] [--guards "SET:DEVICE=RATIO ..."]
#                          [--time-guards "SET:DEVICE=MS ..."]
# --workdir: where the disk's sets and the image are made (disk-backed; default beside queue_bench).
set -euo pipefail

here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
bench=""
workdir=""
repeats=3
fast_count=10000
full_count=1000
small_count=1000
sets=fast,full,small
devices=disk,loop
guards="fast:disk=0.15 fast:loop=0.05 full:disk=0.42 full:loop=0.11 small:disk=0.11 small:loop=0.15"
time_guards="fast:disk=1.1 fast:loop=2.8 full:disk=7.3 full:loop=13.6 small:disk=6.2 small:loop=19.2"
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
    --devices) devices="$2"; shift 2 ;;
    --guards) guards="$2"; shift 2 ;;
    --time-guards) time_guards="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench queue_bench
base_workdir="$workdir"

# The sets: COUNT files of 0..64 KiB, or of exactly 4 KiB for the small set.
make_set() { make_file_set "$workdir/source/$1" "$2" "$([ "$1" = small ] && echo 4096 || echo 0..65536)"; }

# target_of SET PASSES: the lower of the set's target and its guard on $device.
target_of() {
  local target=0.66 guard
  [ "$2" -eq 1 ] && target=0.33
  [ "$1" = small ] && target=0.3
  guard="$(tr ' ' '\n' <<<"$guards" | sed -n "s/^$1:$device=//p")"
  awk -v t="$target" -v g="${guard:-$target}" 'BEGIN {print (g < t) ? g : t}'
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
        "$device $set" "$tool" "$run" $(cut -d' ' -f1-4 <<<"$result") "$left" "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
  local ours_t shred_t pairs
  ours_t="$(cut -d' ' -f1 "$workdir/$set.ours.runs" | median)"
  shred_t="$(cut -d' ' -f1 "$workdir/$set.shred.runs" | median)"
  pairs="$(pair_ratios "$workdir/$set.ours.runs" "$workdir/$set.shred.runs")"
  awk -v set="$device $set" -v ot="$ours_t" -v st="$shred_t" -v all="$(tr '\n' ' ' <<<"$pairs")" 'BEGIN {
    printf "%-6s medians: ours %.3f s, shred %.3f s; ours/shred per round: %s\n", set, ot, st, all }'
  judge "$device $set median of the rounds' ours/shred" "$(median <<<"$pairs")" "$(target_of "$set" "$passes")"
  judge "$device $set our median ms per file" \
    "$(awk -v t="$ours_t" -v n="$(find "$workdir/source/$set" -type f | wc -l)" 'BEGIN {printf "%.2f", t * 1000 / n}')" \
    "$(tr ' ' '\n' <<<"$time_guards" | sed -n "s/^$set:$device=//p")"
  device_floor "$set" "$(( passes * $(find "$workdir/source/$set" -type f -printf '%s\n' | awk '{t += $1} END {print t}') ))"
}

has_set() { [[ ",$sets," == *",$1,"* ]]; }
for device in ${devices//,/ }; do
  use_device "$device" queue-compare-work "$image_mib"
  echo "== $device: work folder $workdir ($fstype, counters ${disk_stat:-none}); load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "ours: $bench    theirs: $(shred --version | head -1)"
  ! has_set fast || make_set fast "$fast_count"
  ! has_set full || make_set full "$full_count"
  ! has_set small || make_set small "$small_count"
  drop_caches
  echo "page cache: $caches; repeats: $repeats"
  ! has_set fast || run_set fast 1 on
  ! has_set full || run_set full 35 off
  ! has_set small || run_set small 35 off
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
finish
