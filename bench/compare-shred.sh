#!/bin/bash
# Side-by-side run of shred_bench and `shred -n 35 -u` on identical copies of the same file sets,
# on the same disk-backed file system:
#   (a) one file of BIG_MIB MiB      (b) SMALL_COUNT files of 4 KiB
# For each run: wall time, bytes the process tree wrote (write_bytes minus cancelled_write_bytes of
# a wrapper shell, which collects its reaped child's accounting) and the bytes the disk itself
# reports written. The two take turns, the one that goes first alternating from round to round;
# the time ratio is the median over REPEATS rounds of each round's ours / shred, held to the set's
# target (big <= 1.11, small <= 0.6): a ratio to shred measured in the same rounds, never an absolute
# time or a figure taken from one machine, so the script judges alike on any machine and load.
# Shred is far slower than ours, so those targets alone pass ours twice as slow: a third tool in
# the same rounds, the floor (fs_alone_bench --passes: per file the worker's own system calls, the
# data written and synced once a pass, as many files at a time as the worker runs, nothing else),
# holds ours to the median of the rounds' ours/floor <= 1.5 (clean 1.05-1.26 on the disk and the
# loop image; KORVEX_BENCH_SLOWER=ours, see bench-common.sh, gave 1.7-2.3 and exit 1). The sets come
# from a fixed seed; before each run
# the copy's own files are written out and dropped from the page cache (no machine-wide drop).
# Each comparison runs on the machine's own disk (its counters shared with every other writer:
# device bytes not counted there) and on an ext4 image of the script's own, loop-mounted (it needs
# root, and refuses otherwise), whose loop device only this run writes to. The floor, on the loop
# image: in every run of either tool the device counted at least passes x data bytes written. The
# script exits 1 when a target or a floor is missed.
#
# shred_bench runs the overwrite routine alone, without the queue, the controller and the worker;
# compare-queue.sh measures the program's path. --big-mib 0 leaves out the big file; --workdir is
# where the image is made (disk-backed; default beside shred_bench).
#
#   bench/compare-shred.sh [--bench PATH/shred_bench] [--workdir DIR] [--image-mib N] [--repeats N]
#                          [--big-mib N] [--small-count N] [--passes N] [--devices disk,loop]
set -euo pipefail

here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
bench=""
workdir=""
repeats=3
big_mib=256
small_count=1000
passes=35
devices=disk,loop
image_mib=2048
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --image-mib) image_mib="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --big-mib) big_mib="$2"; shift 2 ;;
    --small-count) small_count="$2"; shift 2 ;;
    --passes) passes="$2"; shift 2 ;;
    --devices) devices="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench shred_bench
floor_bench="$(dirname "$bench")/fs_alone_bench"
[ -x "$floor_bench" ] || { echo "fs_alone_bench not found beside $bench" >&2; exit 2; }
base_workdir="$workdir"

make_sets() {
  [ "$big_mib" -eq 0 ] || make_file_set "$workdir/source/big" 1 $((big_mib << 20))
  make_file_set "$workdir/source/small" "$small_count" 4096
}

run_set() {
  local set="$1" expected="$2" tool run result left
  for tool in ours shred floor; do : > "$workdir/$set.$tool.runs"; done
  for run in $(seq 1 "$repeats"); do
    for tool in $(run_order "$run" ours shred floor); do
      case "$tool" in
        ours) measure_on_copy "$set" ours "$bench" --passes "$passes" ;;
        shred) measure_on_copy "$set" shred shred -n "$passes" -u ;;
        floor) measure_on_copy "$set" floor "$floor_bench" --passes "$passes" ;;
      esac
      printf '%-6s %-5s run %d: %8.3f s  process %12.0f B  disk %14s  files left %d  load %s\n' \
        "$device $set" "$tool" "$run" $(cut -d' ' -f1,2 <<<"$result") "$(device_bytes "$(cut -d' ' -f4 <<<"$result")")" "$left" "$(cut -d' ' -f1 /proc/loadavg)"
    done
  done
  local ours_t shred_t ours_b shred_b ours_d shred_d
  ours_t="$(cut -d' ' -f1 "$workdir/$set.ours.runs" | median)"
  shred_t="$(cut -d' ' -f1 "$workdir/$set.shred.runs" | median)"
  ours_b="$(cut -d' ' -f2 "$workdir/$set.ours.runs" | median)"
  shred_b="$(cut -d' ' -f2 "$workdir/$set.shred.runs" | median)"
  ours_d="$(cut -d' ' -f4 "$workdir/$set.ours.runs" | median)"
  shred_d="$(cut -d' ' -f4 "$workdir/$set.shred.runs" | median)"
  local pairs
  pairs="$(pair_ratios "$workdir/$set.ours.runs" "$workdir/$set.shred.runs")"
  awk -v set="$device $set" -v ot="$ours_t" -v st="$shred_t" -v ob="$ours_b" -v sb="$shred_b" -v ex="$expected" \
      -v od="$ours_d" -v sd="$shred_d" -v all="$(tr '\n' ' ' <<<"$pairs")" 'BEGIN {
    printf "%-6s medians: ours %.3f s, shred %.3f s; ours/shred per round: %s\n", set, ot, st, all
    printf "%-6s process write_bytes (pages dirtied): ours %.0f, shred %.0f, passes x data %.0f\n", set, ob, sb, ex
    if (sd > 0)
      printf "%-6s disk bytes: ours %.0f, shred %.0f, ours/shred %.3f\n", set, od, sd, od / sd
  }'
  judge "$device $set median of the rounds' ours/shred" "$(median <<<"$pairs")" "$time_target"
  local floor_pairs
  floor_pairs="$(pair_ratios "$workdir/$set.ours.runs" "$workdir/$set.floor.runs")"
  echo "$device $set ours/floor per round: $(tr '\n' ' ' <<<"$floor_pairs")(floor median $(cut -d' ' -f1 "$workdir/$set.floor.runs" | median) s)"
  judge "$device $set median of the rounds' ours/floor" "$(median <<<"$floor_pairs")" "$floor_target"
  device_floor "$set" "$expected"
}

for device in ${devices//,/ }; do
  use_device "$device" shred-compare-work "$image_mib"
  echo "== $device: work folder $workdir ($fstype, counters ${disk_stat:-none}); load: $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "ours: $bench --passes $passes    theirs: $(shred --version | head -1), shred -n $passes -u"
  make_sets
  echo "page cache: before each run, the run's own files are written out and dropped"
  time_target=1.11 floor_target=1.5
  [ "$big_mib" -eq 0 ] || run_set big $((passes * (big_mib << 20)))
  time_target=0.6 floor_target=1.5
  run_set small $((passes * small_count * 4096))
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
finish
