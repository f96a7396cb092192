#!/bin/bash
# Side-by-side run of shred_bench and `shred -n 35 -u` on identical copies of the same file sets,
# on the same disk-backed file system:
#   (a) one file of BIG_MIB MiB      (b) SMALL_COUNT files of 4 KiB
# For each run: wall time, bytes the process tree wrote to the device (write_bytes minus
# cancelled_write_bytes of a wrapper shell, which collects its reaped child's accounting) and the
# sectors the disk itself reports written. Medians over REPEATS runs; ratio = ours / shred.
#
#   bench/compare-shred.sh [--bench PATH/shred_bench] [--workdir DIR] [--repeats N]
#                          [--big-mib N] [--small-count N] [--passes N]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench=""
workdir=""
repeats=3
big_mib=256
small_count=1000
passes=35
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --big-mib) big_mib="$2"; shift 2 ;;
    --small-count) small_count="$2"; shift 2 ;;
    --passes) passes="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench shred_bench
prepare_device_workdir shred-compare-work
find_disk_stat

make_sets() {
  mkdir -p "$workdir/source/big" "$workdir/source/small"
  [ -f "$workdir/source/big/big.bin" ] && [ "$(stat -c %s "$workdir/source/big/big.bin")" -eq $((big_mib << 20)) ] ||
    head -c $((big_mib << 20)) /dev/urandom > "$workdir/source/big/big.bin"
  if [ "$(find "$workdir/source/small" -type f | wc -l)" -ne "$small_count" ]; then
    rm -f "$workdir/source/small"/*
    for i in $(seq 1 "$small_count"); do head -c 4096 /dev/urandom > "$workdir/source/small/f$i.bin"; done
  fi
}

run_set() {
  local set="$1" expected="$2" tool run result left
  for tool in ours shred; do : > "$workdir/$set.$tool.runs"; done
  for run in $(seq 1 "$repeats"); do
    for tool in ours shred; do
      if [ "$tool" = ours ]; then
        measure_on_copy "$set" ours "$bench" --passes "$passes"
      else
        measure_on_copy "$set" shred shred -n "$passes" -u
      fi
      printf '%-6s %-5s run %d: %8.3f s  device %12.0f B  disk %12.0f B  files left %d\n' \
        "$set" "$tool" "$run" $(cut -d' ' -f1,2,4 <<<"$result") "$left"
    done
  done
  local ours_t shred_t ours_b shred_b
  ours_t="$(cut -d' ' -f1 "$workdir/$set.ours.runs" | median)"
  shred_t="$(cut -d' ' -f1 "$workdir/$set.shred.runs" | median)"
  ours_b="$(cut -d' ' -f2 "$workdir/$set.ours.runs" | median)"
  shred_b="$(cut -d' ' -f2 "$workdir/$set.shred.runs" | median)"
  awk -v set="$set" -v ot="$ours_t" -v st="$shred_t" -v ob="$ours_b" -v sb="$shred_b" -v ex="$expected" 'BEGIN {
    printf "%-6s median: ours %.3f s, shred %.3f s, ours/shred %.3f (target <= %.3f: %s)\n",
      set, ot, st, ot / st, 1 / 0.9, (ot <= st / 0.9) ? "met" : "MISSED"
    printf "%-6s device bytes: ours %.0f, shred %.0f, needed %.0f (%s)\n",
      set, ob, sb, ex, (ob >= ex) ? "met" : "MISSED"
  }'
}

echo "work folder: $workdir ($fstype on $source_dev)"
echo "ours: $bench --passes $passes    theirs: $(shred --version | head -1), shred -n $passes -u"
make_sets
drop_caches
echo "page cache: $caches"
run_set big $((passes * (big_mib << 20)))
run_set small $((passes * small_count * 4096))
