#!/bin/bash
# Side-by-side run of queue_bench (files through the shred queue and the worker thread) and GNU
# shred over identical copies of the same file sets, on the same disk-backed file system:
#   (a) FAST_COUNT files of 0..64 KiB, one pass:  queue_bench --solid-state on  vs  shred -n 1 -u
#   (b) FULL_COUNT files of 0..64 KiB, 35 passes: queue_bench --solid-state off vs  shred -n 35 -u
#   (c) SMALL_COUNT files of 4 KiB, 35 passes:     queue_bench --solid-state off vs  shred -n 35 -u
# Each tool gets all files in one call, and so does the engine alone (shred_bench, the overwrite
# routine without the queue and the worker, at the set's passes). The three take turns, their order
# alternating from round to round. Per run: wall time, bytes the process tree wrote to the device
# (write_bytes minus cancelled_write_bytes, collected by a wrapper shell after the reap). Every
# guard is a ratio to a tool measured in the same rounds, never an absolute time or a figure taken
# from one machine: the median over REPEATS rounds of each round's our time / shred's, held to the
# set's target (one pass <= 0.33, 35 passes <= 0.66, 4 KiB files <= 0.3), and, at 35 passes (where
# both do the same work; at one pass the queue makes the solid-state pass the engine alone does
# not), of our time / the engine's, held to 1.2 (the queue and the worker cost the routine at most a
# fifth more). Shred and
# the engine swing with the machine's load as ours does, so the ratios hold on a busy machine, and
# our side running twice as slow misses the engine's (KORVEX_BENCH_SLOWER=ours shows it, see
# bench-common.sh). The file sets come from a fixed seed; before each run the copy's own files are
# written out and dropped from the page cache (no machine-wide drop). Each comparison runs on the
# machine's own disk (its counters shared with every other writer: device bytes not counted there)
# and on an ext4 image of the script's own, loop-mounted (it needs root, and refuses otherwise); on
# the image every run of each tool must have the device count at least passes x data bytes written.
# The script exits 1 when a target or a floor is missed.
#
#   bench/compare-queue.sh [--bench PATH/queue_bench] [--workdir DIR] [--image-mib N] [--repeats N]
#                          [--fast-count N] [--full-count N] [--small-count N] [--sets fast,full,small]
#                          [--devices disk,loop]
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
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench queue_bench
engine="$(dirname "$bench")/shred_bench"
[ -x "$engine" ] || { echo "shred_bench not found beside $bench" >&2; exit 2; }
base_workdir="$workdir"

# The sets: COUNT files of 0..64 KiB, or of exactly 4 KiB for the small set.
make_set() { make_file_set "$workdir/source/$1" "$2" "$([ "$1" = small ] && echo 4096 || echo 0..65536)"; }

# target_of SET PASSES: the set's target against shred.
target_of() {
  local target=0.66
  [ "$2" -eq 1 ] && target=0.33
  [ "$1" = small ] && target=0.3
  echo "$target"
}

run_set() {
  local set="$1" passes="$2" solid="$3" tool run result left
  for tool in ours engine shred; do : > "$workdir/$set.$tool.runs"; done
  for run in $(seq 1 "$repeats"); do
    for tool in $(run_order "$run" ours engine shred); do
      case "$tool" in
        ours) measure_on_copy "$set" ours "$bench" --solid-state "$solid" ;;
        engine) measure_on_copy "$set" engine "$engine" --passes "$passes" ;;
        shred) measure_on_copy "$set" shred shred -n "$passes" -u ;;
      esac
      printf '%-6s %-6s run %d: %9.3f s  process %12.0f B  cancelled %10.0f B  disk %14s  files left %d  load %s\n' \
        "$device $set" "$tool" "$run" $(cut -d' ' -f1-3 <<<"$result") "$(device_bytes "$(cut -d' ' -f4 <<<"$result")")" "$left" "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
  local ours_t engine_t shred_t pairs engine_pairs
  ours_t="$(cut -d' ' -f1 "$workdir/$set.ours.runs" | median)"
  engine_t="$(cut -d' ' -f1 "$workdir/$set.engine.runs" | median)"
  shred_t="$(cut -d' ' -f1 "$workdir/$set.shred.runs" | median)"
  pairs="$(pair_ratios "$workdir/$set.ours.runs" "$workdir/$set.shred.runs")"
  engine_pairs="$(pair_ratios "$workdir/$set.ours.runs" "$workdir/$set.engine.runs")"
  awk -v set="$device $set" -v ot="$ours_t" -v et="$engine_t" -v st="$shred_t" -v all="$(tr '\n' ' ' <<<"$pairs")" \
      -v eall="$(tr '\n' ' ' <<<"$engine_pairs")" 'BEGIN {
    printf "%-6s medians: ours %.3f s, engine %.3f s, shred %.3f s; per round ours/shred: %s ours/engine: %s\n",
           set, ot, et, st, all, eall }'
  judge "$device $set median of the rounds' ours/shred" "$(median <<<"$pairs")" "$(target_of "$set" "$passes")"
  # At one pass the queue makes the solid-state pass, which the engine alone does not: the two do
  # the same work only at 35 passes.
  if [ "$solid" = off ]; then
    judge "$device $set median of the rounds' ours/engine" "$(median <<<"$engine_pairs")" 1.2
  fi
  device_floor "$set" "$(( passes * $(find "$workdir/source/$set" -type f -printf '%s\n' | awk '{t += $1} END {print t}') ))" \
    ours engine shred
}

has_set() { [[ ",$sets," == *",$1,"* ]]; }
for device in ${devices//,/ }; do
  use_device "$device" queue-compare-work "$image_mib"
  echo "== $device: work folder $workdir ($fstype, counters ${disk_stat:-none}); load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "ours: $bench    theirs: $(shred --version | head -1)"
  ! has_set fast || make_set fast "$fast_count"
  ! has_set full || make_set full "$full_count"
  ! has_set small || make_set small "$small_count"
  echo "page cache: before each run, the run's own files are written out and dropped; repeats: $repeats"
  ! has_set fast || run_set fast 1 on
  ! has_set full || run_set full 35 off
  ! has_set small || run_set small 35 off
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
finish
