#!/bin/bash
# Cost per file of the shred queue as the number of files grows: queue_bench (one solid-state pass)
# over SMALL and then LARGE tiny files, either all in one folder or spread over folders of 100,
# beside `shred -n 1 -u` on the same sets: a tool of its own paying the file system's cost of the
# same files (its open, write, sync, renames and unlink), which is what grows with the folder. With
# --fs-alone fs_alone_bench also runs, the worker's own system calls replayed without the program;
# it shows the file system's steps one by one, but shares our call pattern, so it is not the peer.
# Prints per tool and count the wall and kernel milliseconds per file, and each tool's growth
# large / small. The target: our growth is flat (<= 1.10) or at most 1.10 x shred's, in wall and in
# kernel time. Kernel time is the steadier figure on a busy machine. Every size is run several
# times (--small-runs, default 5; --large-runs, default 3), the tools taking turns in every round,
# the one that goes first alternating, and the medians are used.
# The files lie on an ext4 image of the script's own, loop-mounted (root needed; refuses otherwise).
#
#   bench/queue-flatness.sh [--bench PATH/queue_bench] [--workdir DIR] [--image-mib N] [--small N]
#                           [--large N] [--small-runs N] [--large-runs N] [--layout one-folder|spread]
#                           [--fs-alone]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench=""
workdir=""
small=1000
large=10000
small_runs=5
large_runs=3
layout=one-folder
tools="ours shred"
image_mib=1024
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --image-mib) image_mib="$2"; shift 2 ;;
    --small) small="$2"; shift 2 ;;
    --large) large="$2"; shift 2 ;;
    --small-runs) small_runs="$2"; shift 2 ;;
    --large-runs) large_runs="$2"; shift 2 ;;
    --layout) layout="$2"; shift 2 ;;
    --fs-alone) tools="ours shred fs"; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench queue_bench
fs_alone="$(dirname "$bench")/fs_alone_bench"
[ -x "$fs_alone" ] || { echo "fs_alone_bench not found beside $bench" >&2; exit 2; }
own_loop_device queue-flatness-work "$image_mib"
# The shell's own timing: milliseconds, where GNU time gives hundredths of a second.
TIMEFORMAT='%3R %3S'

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

# per_file TOOL COUNT: prints "wall_ms kernel_ms" per file of one run of TOOL over COUNT new files.
per_file() {
  local tool="$1" count="$2" figures
  make_set "$count"
  find "$workdir/run" -type f | sort > "$workdir/list"
  case "$tool" in
    ours) set -- "$bench" --solid-state on --list "$workdir/list" ;;
    fs) set -- "$fs_alone" --list "$workdir/list" ;;
    shred) set -- xargs -d '\n' -a "$workdir/list" shred -n 1 -u ;;
  esac
  figures="$({ time "$@" >"$workdir/out" 2>"$workdir/errors"; } 2>&1)" ||
    { cat "$workdir/errors" >&2; echo "$tool failed on $count files" >&2; exit 1; }
  [ "$(find "$workdir/run" -type f | wc -l)" -eq 0 ] || { echo "$tool left files behind" >&2; exit 1; }
  [ "$tool" != fs ] || grep '^us per file by step:' "$workdir/out" >> "$workdir/fs.steps.$count"
  awk -v n="$count" '{printf "%.4f %.4f\n", $1 * 1000 / n, $2 * 1000 / n}' <<<"$figures"
}

# medians FILE: the median wall and the median kernel figure of the runs in FILE.
medians() { echo "$(cut -d' ' -f1 "$1" | median) $(cut -d' ' -f2 "$1" | median)"; }

echo "work folder: $workdir ($fstype), layout $layout; load: $(cut -d' ' -f1-3 /proc/loadavg)"
rm -f "$workdir"/*.small "$workdir"/*.large "$workdir"/fs.steps.*
# The tools take turns in every round, so a change of load falls on all of them alike.
for ((i = 1; i <= small_runs; i++)); do
  for tool in $(run_order "$i" $tools); do per_file "$tool" "$small" >> "$workdir/$tool.small"; done
done
echo "load before the $large-file runs: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= large_runs; i++)); do
  for tool in $(run_order "$i" $tools); do per_file "$tool" "$large" >> "$workdir/$tool.large"; done
done
declare -A figures
for tool in $tools; do
  figures[$tool]="$(medians "$workdir/$tool.small") $(medians "$workdir/$tool.large")"
done
# The file system's own steps, averaged over the runs: which of them grows with the folder.
steps=""
[[ " $tools " != *" fs "* ]] ||
  steps="$(cat <(sed 's/^/small /' "$workdir/fs.steps.$small") <(sed 's/^/large /' "$workdir/fs.steps.$large"))"
rm -f "$workdir/out" "$workdir"/fs.steps.*
for tool in $tools; do
  echo "$tool ${figures[$tool]}"
done | awk -v r="$small_runs" -v lr="$large_runs" -v s="$small" -v l="$large" '
  BEGIN {
    name["ours"] = "queue_bench"; name["fs"] = "fs alone"; name["shred"] = "shred -n 1 -u"
    printf "ms per file (medians of %d and %d runs)   %8d wall  kernel  %8d wall  kernel   growth wall  kernel\n", r, lr, s, l
  }
  {
    gw[$1] = $4 / $2; gk[$1] = $5 / $3
    printf "%-40s %13.3f %7.3f %13.3f %7.3f %13.2f %7.2f\n", name[$1], $2, $3, $4, $5, gw[$1], gk[$1]
  }
  END {
    # Flat, or growing no more than shred does on the same files.
    wall = gw["ours"] <= 1.10 || gw["ours"] <= gw["shred"] * 1.10
    kernel = gk["ours"] <= 1.10 || gk["ours"] <= gk["shred"] * 1.10
    printf "our growth over shred'"'"'s: wall %.2f, kernel %.2f (target: flat <= 1.10 or <= 1.10 x shred'"'"'s: %s)\n",
      gw["ours"] / gw["shred"], gk["ours"] / gk["shred"], (wall && kernel) ? "met" : "MISSED"
  }'
[ -z "$steps" ] || awk -v s="$small" -v l="$large" '
  { runs[$1]++; for (i = 7; i < NF; i += 2) { name[i] = $i; total[$1, i] += $(i + 1) } }
  END {
    printf "fs alone, us per file by step (thread time, means), %d -> %d files:\n ", s, l
    for (i = 7; (i in name); i += 2) {
      a = total["small", i] / runs["small"]; b = total["large", i] / runs["large"]
      printf " %s %.0f -> %.0f (%.2f)", name[i], a, b, (a > 0 ? b / a : 0)
    }
    printf "\n"
  }' <<<"$steps"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
