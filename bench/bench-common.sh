# Shared by the compare-*.sh scripts (sourced, not run).

# locate_bench NAME: sets $bench to the given --bench path or the first built NAME found, as an
# absolute path; exits when there is none.
locate_bench() {
  local name="$1" candidate
  if [ -z "$bench" ]; then
    for candidate in "$here/$name" "$here"/../build*/bench/"$name" "$here"/../build/*/bench/"$name"; do
      if [ -x "$candidate" ]; then bench="$candidate"; break; fi
    done
  fi
  [ -x "$bench" ] || { echo "$name not found; pass --bench" >&2; exit 2; }
  bench="$(cd "$(dirname "$bench")" && pwd)/$(basename "$bench")"
}

# prepare_device_workdir DEFAULT_NAME: makes $workdir (default beside the bench program) absolute and
# refuses memory-backed file systems, where no byte would ever reach a device.
prepare_device_workdir() {
  [ -n "$workdir" ] || workdir="$(dirname "$bench")/$1"
  command -v shred >/dev/null || { echo "shred is not installed" >&2; exit 2; }
  mkdir -p "$workdir"
  workdir="$(cd "$workdir" && pwd)"
  fstype="$(stat -f -c %T "$workdir")"
  case "$fstype" in
    tmpfs|ramfs) echo "$workdir is on $fstype: nothing would reach a device" >&2; exit 2 ;;
  esac
}

# own_loop_device DEFAULT_NAME MIB: gives the run a device of its own. Makes an ext4 image of MIB
# MiB in $workdir (default beside the bench program, on a disk-backed file system), loop-mounts it
# and points $workdir at the mount and $disk_stat at the loop device's counters, which then count
# what this run's file system sent down and nothing any other process wrote. Refuses (exit 2) when
# it cannot make one (not root, no mkfs.ext4 or losetup): the device floor is never read from a
# shared disk. The image goes when the script ends.
own_loop_device() {
  local mib="$2"
  prepare_device_workdir "$1"
  [ "$(id -u)" = 0 ] || { echo "refusing: the device floor needs a loop device of the bench's own (run as root)" >&2; exit 2; }
  command -v mkfs.ext4 >/dev/null && command -v losetup >/dev/null ||
    { echo "refusing: mkfs.ext4 and losetup are needed for the bench's own device" >&2; exit 2; }
  own_image="$workdir/own-device.img"
  own_mount="$workdir/own-device"
  umount "$own_mount" 2>/dev/null || true
  rm -f "$own_image"
  truncate -s "${mib}M" "$own_image"
  mkfs.ext4 -q -F "$own_image"
  own_loop="$(losetup --find --show "$own_image")"
  trap release_loop_device EXIT
  mkdir -p "$own_mount"
  mount "$own_loop" "$own_mount"
  workdir="$own_mount"
  source_dev="$own_loop"
  fstype="ext4 on $own_loop (image $own_image)"
  disk_stat="/sys/class/block/$(basename "$own_loop")/stat"
  [ -r "$disk_stat" ] || { echo "refusing: no counters for $own_loop" >&2; exit 2; }
}

release_loop_device() {
  umount "$own_mount" 2>/dev/null || true
  losetup -d "$own_loop" 2>/dev/null || true
  rm -f "$own_image"
}

# run_order RUN TOOL...: the tools in the order they take in round RUN: as given in odd rounds,
# reversed in even ones, so neither goes first more often (the first run after a pause, and a
# cache one tool warms for the next, would otherwise always fall on the same one).
run_order() {
  local run="$1" tools i
  shift
  if [ $((run % 2)) -eq 1 ]; then echo "$@"; else tools=("$@"); for ((i = ${#tools[@]} - 1; i >= 0; i--)); do printf '%s ' "${tools[i]}"; done; echo; fi
}

drop_caches() {
  sync
  if [ -w /proc/sys/vm/drop_caches ] && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then
    caches="dropped"
  else
    caches="not dropped (no permission)"
  fi
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

# pair_ratios A B: the ratio of each line of A to the same line of B (one pair per round), one a line.
pair_ratios() { paste -d' ' <(cut -d' ' -f1 "$1") <(cut -d' ' -f1 "$2") | awk '{printf "%.3f\n", $1 / $2}'; }

# Sets $disk_stat to the sysfs stat file of the disk behind $workdir, or empty when there is none.
find_disk_stat() {
  source_dev="$(readlink -f "$(df --output=source "$workdir" | tail -1)")"
  disk_stat="/sys/class/block/$(basename "$source_dev")/stat"
  [ -r "$disk_stat" ] || disk_stat=""
}

sectors_written() { if [ -n "${disk_stat:-}" ]; then awk '{print $7}' "$disk_stat"; else echo 0; fi; }

# measure_on_copy SET TOOL COMMAND...: runs COMMAND under measure on a fresh copy of the source set
# SET ($workdir/run-TOOL) with the copy's files appended in name order, and appends the figures to
# $workdir/SET.TOOL.runs. Sets $result to the figures and $left to how many files the command left.
measure_on_copy() {
  local set="$1" copy="$workdir/run-$2" runs="$workdir/$1.$2.runs" files
  shift 2
  rm -rf "$copy"
  cp -r "$workdir/source/$set" "$copy"
  mapfile -t files < <(find "$copy" -type f | sort)
  result="$(measure "$@" "${files[@]}")"
  left="$(find "$copy" -type f | wc -l)"
  rm -rf "$copy"
  echo "$result" >> "$runs"
}

# Runs "$@" under a shell that prints its cumulative I/O accounting once the command has been
# reaped. Prints: seconds device_bytes cancelled_bytes disk_bytes (disk_bytes 0 without a disk).
measure() {
  local before after start end io
  drop_caches
  before="$(sectors_written)"
  start="$(date +%s.%N)"
  io="$(sh -c '"$@" >/dev/null || echo "command failed" >&2; cat /proc/$$/io' sh "$@")"
  end="$(date +%s.%N)"
  after="$(sectors_written)"
  awk -v s="$start" -v e="$end" -v b="$before" -v a="$after" '
    /^write_bytes:/ {w=$2} /^cancelled_write_bytes:/ {c=$2}
    END {printf "%.3f %.0f %.0f %.0f\n", e - s, w - c, c, (a - b) * 512}' <<<"$io"
}

# device_floor SET EXPECTED: whether the disk behind $workdir counted at least EXPECTED bytes
# written (passes x data) during every run of ours and of shred in $workdir/SET.TOOL.runs, i.e.
# every pass reached the device. The device's own counters are read, not the process's write_bytes
# (which counts pages dirtied, written or not), on the loop device own_loop_device made, which
# nothing else writes to. Sets floor_missed=1 when a run fell short or there are no counters.
device_floor() {
  local set="$1" expected="$2" tool
  if [ -z "${disk_stat:-}" ]; then
    echo "$set device floor: NOT CHECKED (no device counters for $workdir)"
    floor_missed=1
    return
  fi
  for tool in ours shred; do
    awk -v set="$set" -v tool="$tool" -v ex="$expected" '
      { if ($4 < ex) short++; if (NR == 1 || $4 < least) least = $4 }
      END { printf "%-6s %-5s disk bytes: least %.0f over %d runs, floor (passes x data) %.0f, least/floor %.3f (%s)\n",
              set, tool, least, NR, ex, least / ex, short ? "MISSED" : "met"; exit short ? 1 : 0 }' \
      "$workdir/$set.$tool.runs" || floor_missed=1
  done
}
