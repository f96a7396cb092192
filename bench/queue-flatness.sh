#!/bin/bash
# Cost per file of the shred queue as the number of files grows: queue_bench (one solid-state pass)
# over SMALL and then LARGE tiny files, either all in one folder or spread over folders of 100.
# Prints per run the wall and kernel milliseconds per file, and the ratio large / small of both
# (target <= 1.15: flat). Kernel time is the steadier figure on a busy machine. The small set is
# run --small-runs times (default 5) and its medians are used: a thousand files take well under a
# second of kernel time, so one run of it swings by a third and would decide the ratio alone.
# Give --workdir a folder on a loop-mounted image with inodes for twice LARGE files.
#
#   bench/queue-flatness.sh [--bench PATH/queue_bench] [--workdir DIR] [--small N] [--large N]
#                           [--small-runs N] [--layout one-folder|spread]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench=""
workdir=""
small=1000
large=10000
small_runs=5
layout=one-folder
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --small) small="$2"; shift 2 ;;
    --large) large="$2"; shift 2 ;;
    --small-runs) small_runs="$2"; shift 2 ;;
    --layout) layout="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench queue_bench
prepare_device_workdir queue-flatness-work
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed" >&2; exit 2; }

# make_set COUNT: COUNT one-byte files below $workdir/run, laid out as asked.
make_set() {
  local count="$1" i folder
  rm -rf "$workdir/run"
  mkdir -p "$workdir/run"
  for ((i = 0; i < count; i++)); do
    folder="$workdir/run"
    if [ "$layout" = spread ]; then
      folder="$workdir/run/d$((i / 100))"
      [ $((i % 100)) -ne 0 ] || mkdir -p "$folder"
    fi
    printf x > "$folder/f$i.bin"
  done
  sync
}

# per_file COUNT: prints "wall_ms kernel_ms" per file of one queue_bench run over COUNT files.
per_file() {
  local count="$1" figures
  make_set "$count"
  find "$workdir/run" -type f | sort > "$workdir/list"
  figures="$(/usr/bin/time -f '%e %S' "$bench" --solid-state on --list "$workdir/list" 2>&1 >/dev/null | tail -1)"
  awk -v n="$count" '{printf "%.4f %.4f\n", $1 * 1000 / n, $2 * 1000 / n}' <<<"$figures"
}

echo "work folder: $workdir ($fstype), layout $layout; load: $(cut -d' ' -f1-3 /proc/loadavg)"
# median_per_file COUNT RUNS: the median wall and the median kernel figure of RUNS runs.
median_per_file() {
  local count="$1" runs="$2" i figures
  figures="$(for ((i = 0; i < runs; i++)); do per_file "$count"; done)"
  median_of() { sort -g | sed -n "$(((runs + 1) / 2))p"; }
  echo "$(cut -d' ' -f1 <<<"$figures" | median_of) $(cut -d' ' -f2 <<<"$figures" | median_of)"
}

read -r small_wall small_sys < <(median_per_file "$small" "$small_runs")
read -r large_wall large_sys < <(per_file "$large")
rm -rf "$workdir/run" "$workdir/list"
awk -v r="$small_runs" -v s="$small" -v l="$large" -v sw="$small_wall" -v ss="$small_sys" -v lw="$large_wall" -v ls="$large_sys" 'BEGIN {
  printf "%8d files: %.3f ms per file, kernel %.3f ms per file (medians of %d runs)\n", s, sw, ss, r
  printf "%8d files: %.3f ms per file, kernel %.3f ms per file\n", l, lw, ls
  printf "large/small: wall %.2f, kernel %.2f (target <= 1.15: %s)\n", lw / sw, ls / ss,
    (lw <= sw * 1.15 && ls <= ss * 1.15) ? "met" : "MISSED"
}'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
