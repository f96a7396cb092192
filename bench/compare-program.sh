#!/bin/bash
# The built program as the user runs it, beside its engine and GNU shred, on identical copies of
# one file set (COUNT files of 4 KiB from a fixed seed, 35 passes):
#   program      Korvex3Shredder -- FILE...   offscreen, on throw-away stores, timed from its start
#                                             to the last unlink (then ended)
#   engine       queue_bench --solid-state off FILE...   the same files through the queue and worker
#   shred        shred -n 35 -u FILE...
# The three take turns, their order alternating from round to round. Per run: wall time, processor
# time (the program's up to the last unlink) and the bytes the device counted. Judged on the
# medians of the rounds' ratios, each to a tool measured in the same rounds (never an absolute time
# or a figure taken from one machine): program / engine <= 1.2 and program / shred <= 0.3 on every
# device. The engine and shred swing with the machine's load as the program does, so the ratios
# hold on a busy machine, and a program twice as slow misses the engine's
# (KORVEX_BENCH_SLOWER=program shows it, see bench-common.sh). The floor, on the loop image: every
# run of each tool had the device count at least 35 x data bytes, and the program's bytes stay
# within 1.15x of it. Before each run the copy's own files are written out and dropped from the
# page cache (no machine-wide drop). Runs on the machine's own disk (counters shared with every
# other writer: device bytes not counted there) and on an ext4 image of the script's own (needs
# root). Exits 1 when a target
# or a floor is missed.
#
#   bench/compare-program.sh [--program PATH/Korvex3Shredder] [--bench PATH/queue_bench] [--workdir DIR]
#                            [--count N] [--repeats N] [--devices disk,loop] [--image-mib N]
set -euo pipefail

here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
bench=""
program=""
workdir=""
count=1000
repeats=3
devices=disk,loop
image_mib=1024
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --count) count="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --devices) devices="$2"; shift 2 ;;
    --image-mib) image_mib="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench queue_bench
[ -n "$program" ] || program="$(dirname "$bench")/../app/Korvex3Shredder"
[ -x "$program" ] || { echo "the program is not built: $program; pass --program" >&2; exit 2; }
program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")"
base_workdir="$workdir"
passes=35

# ratio_median A B: the median of the rounds' ratios of tool A's times to tool B's.
ratio_median() { pair_ratios "$workdir/small.$1.runs" "$workdir/small.$2.runs" | median; }

run_device() {
  local tool run expected
  for tool in program engine shred; do : > "$workdir/small.$tool.runs"; done
  for run in $(seq 1 "$repeats"); do
    for tool in $(run_order "$run" program engine shred); do
      case "$tool" in
        program) measure_on_copy small program program ;;
        engine) measure_on_copy small engine "$bench" --solid-state off ;;
        shred) measure_on_copy small shred shred -n "$passes" -u ;;
      esac
      printf '%-12s %-7s run %d: %8.3f s  cpu %6.2f s  disk %14s  files left %d  load %s\n' \
        "$device small" "$tool" "$run" "$(cut -d' ' -f1 <<<"$result")" "$(cut -d' ' -f5 <<<"$result")" \
        "$(device_bytes "$(cut -d' ' -f4 <<<"$result")")" "$left" "$(cut -d' ' -f1 /proc/loadavg)"
      [ "$left" -eq 0 ] || { echo "$tool left $left files" >&2; target_missed=1; }
    done
  done
  for tool in program engine shred; do
    printf '%-12s %-7s medians: wall %.3f s, cpu %.2f s\n' "$device small" "$tool" \
      "$(cut -d' ' -f1 "$workdir/small.$tool.runs" | median)" "$(cut -d' ' -f5 "$workdir/small.$tool.runs" | median)"
  done
  judge "$device program/engine, median of the rounds' ratios" "$(ratio_median program engine)" 1.2
  judge "$device program/shred, median of the rounds' ratios" "$(ratio_median program shred)" 0.3
  expected=$((passes * count * 4096))
  device_floor small "$expected" program engine shred
  if [ "$device" = loop ]; then
    judge "loop program disk bytes over the floor, most of any run" \
      "$(awk -v ex="$expected" '{r = $4 / ex; if (r > m) m = r} END {printf "%.3f", m}' "$workdir/small.program.runs")" 1.15
  fi
}

for device in ${devices//,/ }; do
  use_device "$device" program-compare-work "$image_mib"
  echo "== $device: work folder $workdir ($fstype, counters ${disk_stat:-none}); load $(cut -d' ' -f1-3 /proc/loadavg)"
  echo "program: $program    engine: $bench    shred: $(shred --version | head -1)"
  make_file_set "$workdir/source/small" "$count" 4096
  run_device
  echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
done
finish
