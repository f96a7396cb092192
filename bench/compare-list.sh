#!/bin/bash
# Lists trees of FILES files (default 10,000, 100,000 and 1,000,000) three ways, each as a whole
# process with a warm cache, back to back in every round, best of REPEATS rounds (wall time, and
# processor time, user + system, which a loaded machine disturbs far less: there a pipeline that
# keeps blocking, as find | wc does, is scheduled ahead of a process that computes):
#   find DIR -type f | wc -l                  the peer
#   list_bench --keep DIR                     what a template runs (ListFolderFiles, items kept)
#   list_bench DIR                            the streamed walk (ForEachFolderFile, only counted)
# Prints per size the times, their ratios to find's (targets: kept <= 1.0, streamed kept as it is),
# the peak resident memories, and the memory the kept walk grew by over the bytes of the item text
# it keeps (target <= 1.5), with the load before and after.
#
#   bench/compare-list.sh [--bench PATH/list_bench] [--workdir DIR] [--files N[,N...]] [--repeats N]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
bench=""
workdir=""
sizes=10000,100000,1000000
repeats=5
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --files) sizes="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench list_bench
[ -n "$workdir" ] || workdir="$(dirname "$bench")/list-compare-work"

# timed COMMAND...: runs it three times with its output dropped and prints "wall_s cpu_s peak_kib":
# the wall time of a plain run, the task clock of it and its children (perf stat), and GNU time's
# maximum resident size.
timed() {
  local start end out="$workdir/.perf-stat" peak
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  perf stat -x, -e task-clock -o "$out" "$@" >/dev/null
  peak="$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)"
  echo "$(echo "$end - $start" | bc -l) $(awk -F, '/task-clock/ {print $1 / 1000}' "$out") $peak"
}
lower() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
ratio() { echo "$1 / $2" | bc -l; }
count_find() { find "$1" -type f | wc -l; }
field() { sed -n "s/.*$1 \([0-9]*\).*/\1/p" <<<"$2"; }

for files in ${sizes//,/ }; do
  tree="$workdir/tree-$files"
  [ -d "$tree" ] || "$bench" --create "$tree" "$files" >/dev/null
  count_find "$tree" >/dev/null # warms the cache for all three
  load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
  declare -A wall=() cpu=() peak=()
  for _ in $(seq "$repeats"); do
    for way in find kept streamed; do
      case "$way" in
        find) figures="$(timed sh -c 'find "$1" -type f | wc -l' sh "$tree")" ;;
        kept) figures="$(timed "$bench" --repeats 1 --keep "$tree")" ;;
        streamed) figures="$(timed "$bench" --repeats 1 "$tree")" ;;
      esac
      read -r w c m <<<"$figures"
      wall[$way]="$(lower "${wall[$way]:-}" "$w")"
      cpu[$way]="$(lower "${cpu[$way]:-}" "$c")"
      peak[$way]="$m"
    done
  done
  found="$(count_find "$tree")"
  kept="$("$bench" --repeats 1 --keep "$tree")"
  streamed="$("$bench" --repeats 1 "$tree")"
  grew_kib="$(field grew "$kept")"
  text_bytes="$(sed -n 's/.*path text \([0-9]*\) bytes.*/\1/p' <<<"$kept")"
  echo "== $files files ($tree); load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
  printf 'find | wc -l:     %s files, best wall %.3f s, best cpu %.3f s, peak %s KiB\n' "$found" "${wall[find]}" \
    "${cpu[find]}" "${peak[find]}"
  for way in kept streamed; do
    printf '%-17s %s files, best wall %.3f s, best cpu %.3f s, peak %s KiB; ratio to find: wall %.2f, cpu %.2f%s\n' \
      "$way:" "$(field files "${!way}")" "${wall[$way]}" "${cpu[$way]}" "${peak[$way]}" \
      "$(ratio "${wall[$way]}" "${wall[find]}")" "$(ratio "${cpu[$way]}" "${cpu[find]}")" \
      "$([ "$way" = kept ] && echo ' (target <= 1.0)')"
  done
  printf 'kept walk grew %s KiB for %s bytes of item text: ratio %.2f (target <= 1.5)\n' "$grew_kib" "$text_bytes" \
    "$(echo "$grew_kib * 1024 / $text_bytes" | bc -l)"
  [ "$found" = "$(field files "$kept")" ] && [ "$found" = "$(field files "$streamed")" ] ||
    { echo "file counts differ" >&2; exit 1; }
done
