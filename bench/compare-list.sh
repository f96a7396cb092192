#!/bin/bash
# Lists trees of FILES files (default 10,000, 100,000 and 1,000,000) three ways, each as a whole
# process with a warm cache, in REPEATS rounds whose order alternates (forward in odd rounds,
# reversed in even ones, so no way always goes first). Each round gives each way's wall time and
# processor time (user + system, which a loaded machine disturbs far less: there a pipeline that
# keeps blocking, as find | wc does, is scheduled ahead of a process that computes) and its ratios
# to find's in the same round; the medians of those per-round ratios are reported:
#   find DIR -type f | wc -l                  the peer
#   list_bench --keep DIR                     what a template runs (ListFolderFiles, items kept)
#   list_bench DIR                            the streamed walk (ForEachFolderFile, only counted)
# Prints per size the median times, the medians of the rounds' ratios to find's (targets: kept <=
# 1.0, streamed kept as it is), the peak resident memories, and the memory the kept walk grew by
# over the bytes of the item text it keeps (target <= 1.5), with the load before and after. Then a
# template from listing to the last file: TEMPLATE_FILES files (default 1,000,000) made below a
# short root (default a fresh /dev/shm/kXXXX, or /tmp/kXXXX without /dev/shm; --template-root DIR
# names another, which must not exist) listed, queued and shredded at one pass by queue_bench
# --template, whose peak memory over the path text is judged (target <= 1.5; the shorter the root,
# the less path text, so a short root is the hard case); --template-files 0 leaves it out. Exits 1
# when the kept walk's median wall ratio, its growth or the template's peak misses its target.
# Every target is a ratio to something measured in the same run (find's time in the same round,
# the item text the walk keeps), never an absolute time or a figure taken from one machine. The
# kept walk is also held within 1.5x of the streamed walk of the same rounds (keeping the items
# costs the walk little), which a kept walk twice as slow misses (KORVEX_BENCH_SLOWER=kept shows
# it, see bench-common.sh); find's target alone would pass it, as the walk beats find twice over.
# The trees are listed on the machine's own disk and on an ext4 image of the script's own,
# loop-mounted (needs root); nothing outside the work folder and the template's root is written,
# and no cache but the trees' own is touched.
#
#   bench/compare-list.sh [--bench PATH/list_bench] [--workdir DIR] [--files N[,N...]] [--repeats N]
#                         [--template-files N] [--template-root DIR] [--devices disk,loop] [--image-mib N]
set -euo pipefail

here="$(cd "$(dirname "$(readlink -f "$0")")" && pwd)"
bench=""
workdir=""
sizes=10000,100000,1000000
repeats=5
template_files=1000000
template_root=""
devices=disk,loop
image_mib=4096
while [ $# -gt 0 ]; do
  case "$1" in
    --bench) bench="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --files) sizes="$2"; shift 2 ;;
    --repeats) repeats="$2"; shift 2 ;;
    --template-files) template_files="$2"; shift 2 ;;
    --template-root) template_root="$2"; shift 2 ;;
    --devices) devices="$2"; shift 2 ;;
    --image-mib) image_mib="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
. "$here/bench-common.sh"
locate_bench list_bench
base_workdir="$workdir"

# timed WAY COMMAND...: runs COMMAND three times with its output dropped and prints "wall_s cpu_s
# peak_kib": the wall time of a plain run, the task clock of it and its children (perf stat), and
# GNU time's maximum resident size. KORVEX_BENCH_SLOWER may slow WAY's wall time (slowed).
timed() {
  local way="$1" start end out="$workdir/.perf-stat" peak
  shift
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  perf stat -x, -e task-clock -o "$out" "$@" >/dev/null
  peak="$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)"
  echo "$(slowed "$way" "$(echo "$end - $start" | bc -l)") $(awk -F, '/task-clock/ {print $1 / 1000}' "$out") $peak"
}
ratio() { printf "%.3f" "$(echo "$1 / $2" | bc -l)"; }
count_find() { find "$1" -type f | wc -l; }
field() { sed -n "s/.*$1 \([0-9]*\).*/\1/p" <<<"$2"; }

# The largest tree's files, with room to spare, are what the loop image must have inodes for.
most_files="$(tr ',' '\n' <<<"$sizes" | sort -n | tail -1)"
for device in ${devices//,/ }; do
  use_device "$device" list-compare-work "$image_mib" $((most_files + most_files / 4 + 10000))
  echo "== $device: work folder $workdir ($fstype); load $(cut -d' ' -f1-3 /proc/loadavg)"
  for files in ${sizes//,/ }; do
    tree="$workdir/tree-$files"
    [ -d "$tree" ] || "$bench" --create "$tree" "$files" >/dev/null
    count_find "$tree" >/dev/null # warms the cache for all three
    load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
    declare -A wall=() cpu=() peak=() wall_ratio=() cpu_ratio=()
    keeping_ratio=""
    for round in $(seq "$repeats"); do
      declare -A round_wall=() round_cpu=()
      for way in $(run_order "$round" find kept streamed); do
        case "$way" in
          find) figures="$(timed find sh -c 'find "$1" -type f | wc -l' sh "$tree")" ;;
          kept) figures="$(timed kept "$bench" --repeats 1 --keep "$tree")" ;;
          streamed) figures="$(timed streamed "$bench" --repeats 1 "$tree")" ;;
        esac
        read -r w c m <<<"$figures"
        round_wall[$way]="$w"
        round_cpu[$way]="$c"
        wall[$way]+="$w "
        cpu[$way]+="$c "
        peak[$way]="$m"
      done
      for way in kept streamed; do
        wall_ratio[$way]+="$(ratio "${round_wall[$way]}" "${round_wall[find]}") "
        cpu_ratio[$way]+="$(ratio "${round_cpu[$way]}" "${round_cpu[find]}") "
      done
      keeping_ratio+="$(ratio "${round_wall[kept]}" "${round_wall[streamed]}") "
    done
    med() { tr ' ' '\n' <<<"$1" | grep . | median; }
    found="$(count_find "$tree")"
    kept="$("$bench" --repeats 1 --keep "$tree")"
    streamed="$("$bench" --repeats 1 "$tree")"
    grew_kib="$(field grew "$kept")"
    text_bytes="$(sed -n 's/.*path text \([0-9]*\) bytes.*/\1/p' <<<"$kept")"
    echo "== $device $files files ($tree); load before $load_before, after $(cut -d' ' -f1-3 /proc/loadavg)"
    printf 'find | wc -l:     %s files, median wall %.3f s, median cpu %.3f s, peak %s KiB\n' "$found" \
      "$(med "${wall[find]}")" "$(med "${cpu[find]}")" "${peak[find]}"
    for way in kept streamed; do
      printf '%-17s %s files, median wall %.3f s, median cpu %.3f s, peak %s KiB; median of the rounds'"'"' ratios to find: wall %.2f, cpu %.2f%s\n' \
        "$way:" "$(field files "${!way}")" "$(med "${wall[$way]}")" "$(med "${cpu[$way]}")" "${peak[$way]}" \
        "$(med "${wall_ratio[$way]}")" "$(med "${cpu_ratio[$way]}")" "$([ "$way" = kept ] && echo ' (target <= 1.0)')"
      echo "  $way/find per round: wall ${wall_ratio[$way]}; cpu ${cpu_ratio[$way]}"
    done
    judge "$device $files files: kept walk's median of the rounds' wall ratios to find" "$(med "${wall_ratio[kept]}")" 1.0
    # The kept walk beats find about twice over, so find's target alone passes it twice as slow:
    # it is also held to the streamed walk of the same rounds, which lists alike and keeps nothing.
    echo "  kept/streamed per round: wall $keeping_ratio"
    judge "$device $files files: kept walk's median of the rounds' wall ratios to the streamed walk" \
      "$(med "$keeping_ratio")" 1.5
    judge "$device $files files: kept walk grew $grew_kib KiB for $text_bytes bytes of item text: ratio" \
      "$(printf '%.2f' "$(echo "$grew_kib * 1024 / $text_bytes" | bc -l)")" 1.5
    [ "$found" = "$(field files "$kept")" ] && [ "$found" = "$(field files "$streamed")" ] ||
      { echo "file counts differ" >&2; exit 1; }
  done
done
# The loop image goes before the template, whose clean-up takes the script's end.
[ -z "${own_loop:-}" ] || { release_loop_device; own_loop=""; }

# The template from listing to the last file, on a tree of its own below a short root.
if [ "$template_files" -gt 0 ]; then
  queue_bench="$(dirname "$bench")/queue_bench"
  [ -x "$queue_bench" ] || { echo "queue_bench not found beside $bench" >&2; exit 2; }
  if [ -z "$template_root" ]; then
    template_root="$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)/kXXXX")"
  else
    [ ! -e "$template_root" ] || { echo "$template_root exists; name a new folder" >&2; exit 2; }
    mkdir -p "$template_root"
  fi
  trap 'rm -rf "$template_root"' EXIT
  "$bench" --create "$template_root" "$template_files" >/dev/null
  echo "== template of $template_files files below $template_root ($(stat -f -c %T "$template_root")); load before $(cut -d' ' -f1-3 /proc/loadavg)"
  template="$("$queue_bench" --solid-state on --template "$template_root" || true)"
  echo "$template; load after $(cut -d' ' -f1-3 /proc/loadavg)"
  grep -q "files left 0" <<<"$template" || { echo "the template left files or failed" >&2; target_missed=1; }
  judge "template of $template_files files: peak memory over its path text" \
    "$(sed -n 's/.*(\([0-9.]*\)x the path text.*/\1/p' <<<"$template")" 1.5
fi
finish
