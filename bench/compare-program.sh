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
# --slow-store adds a fourth tool, the program with every sync of its stores (settings, log,
# figures; not the files it shreds) held 300 ms by hold_syncs.so, and holds its fastest run to at
# most 1 s over the program's fastest; both then keep their stores from round to round, as a
# user's are, so only the first round is a first start.
#
#   bench/compare-program.sh [--program PATH/Korvex3Shredder] [--bench PATH/queue_bench] [--workdir DIR]
#                            [--count N] [--repeats N] [--devices disk,loop] [--image-mib N] [--slow-store]
set -euo pipefail

here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
bench=""
program=""
workdir=""
count=1000
repeats=3
devices=disk,loop
slow_store=0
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
    --slow-store) slow_store=1; shift ;;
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
hold_library="$(dirname "$bench")/hold_syncs.so"
[ "$slow_store" -eq 0 ] || [ -f "$hold_library" ] || { echo "no $hold_library for --slow-store" >&2; exit 2; }

# ratio_median A B: the median of the rounds' ratios of tool A's times to tool B's.
ratio_median() { pair_ratios "$workdir/small.$1.runs" "$workdir/small.$2.runs" | median; }

run_device() {
  local tool run expected tools=(program engine shred) kept_stores=""
  # Beside a slow store both runs of the program keep their stores from round to round, as a
  # user's do: a first start (settings written for the first time) is once in a profile's life.
  if [ "$slow_store" -eq 1 ]; then
    tools+=(slow-store)
    kept_stores="$(mktemp -d "${TMPDIR:-/tmp}/program-stores-kept.XXXXXX")"
  fi
  for tool in "${tools[@]}"; do : > "$workdir/small.$tool.runs"; done
  for run in $(seq 1 "$repeats"); do
    for tool in $(run_order "$run" "${tools[@]}"); do
      case "$tool" in
        program) program_stores="${kept_stores:+$kept_stores/program}" measure_on_copy small program program ;;
        slow-store) program_stores="$kept_stores/slow-store" program_store_hold="$hold_library" \
                      measure_on_copy small slow-store program ;;
        engine) measure_on_copy small engine "$bench" --solid-state off ;;
        shred) measure_on_copy small shred shred -n "$passes" -u ;;
      esac
      printf '%-12s %-7s run %d: %8.3f s  cpu %6.2f s  disk %14s  files left %d  load %s\n' \
        "$device small" "$tool" "$run" "$(cut -d' ' -f1 <<<"$result")" "$(cut -d' ' -f5 <<<"$result")" \
        "$(device_bytes "$(cut -d' ' -f4 <<<"$result")")" "$left" "$(cut -d' ' -f1 /proc/loadavg)"
      [ "$left" -eq 0 ] || { echo "$tool left $left files" >&2; target_missed=1; }
    done
  done
  for tool in "${tools[@]}"; do
    printf '%-12s %-7s medians: wall %.3f s, cpu %.2f s\n' "$device small" "$tool" \
      "$(cut -d' ' -f1 "$workdir/small.$tool.runs" | median)" "$(cut -d' ' -f5 "$workdir/small.$tool.runs" | median)"
  done
  judge "$device program/engine, median of the rounds' ratios" "$(ratio_median program engine)" 1.2
  judge "$device program/shred, median of the rounds' ratios" "$(ratio_median program shred)" 0.3
  if [ "$slow_store" -eq 1 ]; then
    # A slow store may cost the run the sync of its start (the single-instance lock), no more: the
    # figures are stored beside the worker, never in its way. The program's own writes swing a run
    # by seconds either way, so the runs are set side by side at their fastest: load only adds.
    echo "$device slow store minus fast, per round (s): $(paste -d' ' <(cut -d' ' -f1 "$workdir/small.slow-store.runs") \
      <(cut -d' ' -f1 "$workdir/small.program.runs") | awk '{printf "%.3f ", $1 - $2}')"
    judge "$device slow store: seconds longer than the fast store, fastest run against fastest run" \
      "$(awk '{print $1}' "$workdir/small.slow-store.runs" | sort -g | head -1 |
         awk -v fast="$(awk '{print $1}' "$workdir/small.program.runs" | sort -g | head -1)" '{printf "%.3f", $1 - fast}')" 1.0
  fi
  expected=$((passes * count * 4096))
  device_floor small "$expected" program engine shred
  if [ "$device" = loop ]; then
    judge "loop program disk bytes over the floor, most of any run" \
      "$(awk -v ex="$expected" '{r = $4 / ex; if (r > m) m = r} END {printf "%.3f", m}' "$workdir/small.program.runs")" 1.15
  fi
  [ -z "$kept_stores" ] || rm -rf "$kept_stores"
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
