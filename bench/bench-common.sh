# Shared by the compare-*.sh scripts (sourced, not run). The scripts find it beside their own real
# location, in bench/ or copied into the build folder's bench/ beside the programs.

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

# own_loop_device DEFAULT_NAME MIB [INODES]: gives the run a device of its own. Makes an ext4
# image of MIB MiB (with room for INODES files when given) in $workdir (default beside the bench
# program, on a disk-backed file system), loop-mounts it and points $workdir at the mount and $disk_stat at the loop device's counters, which then count
# what this run's file system sent down and nothing any other process wrote. Refuses (exit 2) when
# it cannot make one (not root, no mkfs.ext4 or losetup): the device floor is never read from a
# shared disk. The image goes when the script ends.
own_loop_device() {
  local mib="$2" inodes="${3:-}"
  prepare_device_workdir "$1"
  [ "$(id -u)" = 0 ] || { echo "refusing: the device floor needs a loop device of the bench's own (run as root)" >&2; exit 2; }
  command -v mkfs.ext4 >/dev/null && command -v losetup >/dev/null ||
    { echo "refusing: mkfs.ext4 and losetup are needed for the bench's own device" >&2; exit 2; }
  own_image="$workdir/own-device.img"
  own_mount="$workdir/own-device"
  umount "$own_mount" 2>/dev/null || true
  rm -f "$own_image"
  truncate -s "${mib}M" "$own_image"
  mkfs.ext4 -q -F ${inodes:+-N "$inodes"} "$own_image"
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

# use_device disk|loop DEFAULT_NAME MIB [INODES]: points $workdir, $fstype and $disk_stat at the
# device a comparison runs on. disk: the machine's own disk under $base_workdir (default beside
# the bench program); its counters are not read ($disk_stat empty, device bytes "not counted"):
# every other writer on the machine adds to them, so a figure from them would not be this run's;
# loop: an ext4 image of the bench's own (own_loop_device), whose counters count this run's bytes
# alone. Loop devices flatter no tool equally (their flushes cost far more than a disk's), so
# each comparison's time is run and judged on both; the device floor on the loop image.
use_device() {
  local device="$1" name="$2" mib="$3" inodes="${4:-}"
  workdir="$base_workdir"
  case "$device" in
    disk)
      prepare_device_workdir "$name"
      workdir="$workdir/disk"
      mkdir -p "$workdir"
      find_disk_stat
      disk_stat=""
      fstype="$fstype on the machine's own disk $source_dev, its counters shared: device bytes not counted" ;;
    loop)
      [ -z "${own_loop:-}" ] || release_loop_device
      own_loop_device "$name" "$mib" "$inodes" ;;
    *) echo "unknown device: $device (disk or loop)" >&2; exit 2 ;;
  esac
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

# drop_file_caches FILE...: the FILEs' dirty pages go to their device and their pages leave the
# page cache (drop_file_cache, beside the bench programs: fdatasync and posix_fadvise DONTNEED), so
# each run starts alike; no other file's cache is touched.
drop_file_caches() {
  local dropper
  dropper="$(dirname "$bench")/drop_file_cache"
  [ -x "$dropper" ] || { echo "drop_file_cache not found beside $bench" >&2; exit 2; }
  [ $# -eq 0 ] || printf '%s\0' "$@" | xargs -0 "$dropper"
  caches="each run's own files written out and dropped"
}

# slowed TOOL SECONDS: SECONDS, or twice that after sleeping as long again when TOOL is named in
# $KORVEX_BENCH_SLOWER (comma-separated): a build twice as slow in that tool's path, made by the
# bench alone (the program is never touched), to show that the script's guards catch it.
slowed() {
  if [[ ",${KORVEX_BENCH_SLOWER:-}," == *",$1,"* ]]; then
    sleep "$2"
    awk -v s="$2" 'BEGIN {printf "%.3f", 2 * s}'
  else
    echo "$2"
  fi
}

# judge WHAT VALUE TARGET: prints whether VALUE is at most TARGET and marks the run as failed
# (target_missed=1, the script's exit status) when it is not.
judge() {
  if awk -v v="$2" -v t="$3" 'BEGIN {exit !(v <= t)}'; then
    echo "$1 $2 (target <= $3: met)"
  else
    echo "$1 $2 (target <= $3: MISSED)"
    target_missed=1
  fi
}

# finish: the script's exit status: 1 when a time target or a device floor was missed.
finish() {
  [ "${floor_missed:-0}" = 0 ] && [ "${target_missed:-0}" = 0 ] && return 0
  echo "FAILED: ${target_missed:+a time target was missed }${floor_missed:+a device floor was missed}"
  exit 1
}

# file_set_sizes COUNT SIZE: fills $set_sizes with COUNT sizes, each SIZE or, for SIZE "0..N", one
# of 0..N drawn from a fixed seed (no subshell, whose RANDOM would be seeded anew), and
# $set_bytes with their sum.
file_set_sizes() {
  local count="$1" size="$2" seed=42 i
  set_sizes=()
  set_bytes=0
  for ((i = 0; i < count; i++)); do
    if [ "${size%%..*}" != "$size" ]; then
      seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
      set_sizes[i]=$(( (seed >> 8) % (${size#*..} + 1) ))
    else
      set_sizes[i]="$size"
    fi
    set_bytes=$((set_bytes + set_sizes[i]))
  done
}

# make_file_set DIR COUNT SIZE: COUNT files f1.bin.. in DIR sized as file_set_sizes gives, their
# bytes cut from a stream of a fixed key, so every run and every device sees the same set. A set
# already there with the right count and bytes is kept.
make_file_set() {
  local dir="$1" count="$2" pool="$1.pool" i pool_bytes=$((1 << 22))
  file_set_sizes "$count" "$3"
  if [ -d "$dir" ] && [ "$(find "$dir" -type f | wc -l)" -eq "$count" ] &&
     [ "$(find "$dir" -type f -printf '%s\n' | awk '{t += $1} END {print t + 0}')" -eq "$set_bytes" ]; then
    return
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  head -c "$pool_bytes" /dev/zero |
    openssl enc -aes-128-ctr -K 0000000000000000000000000000002a -iv 00000000000000000000000000000000 -nosalt > "$pool"
  for ((i = 0; i < count; i++)); do
    if [ "${set_sizes[i]}" -gt $((pool_bytes / 2)) ]; then
      # Larger than a cut from the pool can be (it would come out cut short at the pool's end):
      # the key's own stream from the file's number, as long as the file.
      head -c "${set_sizes[i]}" /dev/zero |
        openssl enc -aes-128-ctr -K 0000000000000000000000000000002a -iv "$(printf '%032x' $((i + 1)))" -nosalt \
        > "$dir/f$((i + 1)).bin"
      continue
    fi
    # head stops reading early; tail's broken pipe is no failure
    { tail -c +$(( (i * 4099) % (pool_bytes - set_sizes[i]) + 1 )) "$pool" 2>/dev/null || true; } |
      head -c "${set_sizes[i]}" > "$dir/f$((i + 1)).bin"
  done
  rm -f "$pool"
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

# device_bytes BYTES: BYTES as the device counted them, or "not counted" without counters.
device_bytes() { if [ -n "${disk_stat:-}" ]; then printf '%.0f B' "$1"; else echo "not counted"; fi; }

sectors_written() { if [ -n "${disk_stat:-}" ]; then awk '{print $7}' "$disk_stat"; else echo 0; fi; }

# measure_on_copy SET TOOL COMMAND...: runs COMMAND under measure on a fresh copy of the source set
# SET ($workdir/run-TOOL) with the copy's files appended in name order, and appends the figures to
# $workdir/SET.TOOL.runs. Sets $result to the figures and $left to how many files the command left.
# COMMAND "program" runs the built program instead (measure_program, $program). The copy's files
# are written out and dropped from the cache first; KORVEX_BENCH_SLOWER may slow TOOL (slowed).
measure_on_copy() {
  local set="$1" tool="$2" copy="$workdir/run-$2" runs="$workdir/$1.$2.runs" files
  shift 2
  rm -rf "$copy"
  cp -r "$workdir/source/$set" "$copy"
  mapfile -t files < <(find "$copy" -type f | sort)
  drop_file_caches "${files[@]}"
  if [ "$1" = program ]; then
    result="$(measure_program "$copy" "${files[@]}")"
  else
    result="$(measure "$@" "${files[@]}")"
  fi
  result="$(slowed "$tool" "${result%% *}") ${result#* }"
  left="$(find "$copy" -type f | wc -l)"
  rm -rf "$copy"
  echo "$result" >> "$runs"
}

# Runs "$@" under a shell that prints its cumulative I/O accounting and its reaped children's
# processor time once the command has been reaped. Prints: seconds device_bytes cancelled_bytes
# disk_bytes cpu_seconds (disk_bytes 0 without a disk).
measure() {
  local before after start end io
  before="$(sectors_written)"
  start="$(date +%s.%N)"
  io="$(sh -c '"$@" >/dev/null || echo "command failed" >&2; cat /proc/$$/io /proc/$$/stat' sh "$@")"
  end="$(date +%s.%N)"
  after="$(sectors_written)"
  awk -v s="$start" -v e="$end" -v b="$before" -v a="$after" -v hz="$(getconf CLK_TCK)" '
    /^write_bytes:/ {w=$2} /^cancelled_write_bytes:/ {c=$2} /^[0-9]+ \(/ {cpu=($16 + $17) / hz}
    END {printf "%.3f %.0f %.0f %.0f %.2f\n", e - s, w - c, c, (a - b) * 512, cpu}' <<<"$io"
}

# store_environment ROOT: the environment (NAME=VALUE, one a line) that points every store the
# program writes to (home, XDG folders, registry, event log, tasks, autostart) into ROOT, made here.
store_environment() {
  local pair
  for pair in HOME=home XDG_CONFIG_HOME=config XDG_DATA_HOME=data XDG_STATE_HOME=state XDG_CACHE_HOME=cache \
              XDG_RUNTIME_DIR=runtime KORVEX_REGISTRY_USER_DIR=registry-user \
              KORVEX_REGISTRY_MACHINE_DIR=registry-machine KORVEX_EVENTLOG_DIR=eventlog KORVEX_TASKS_DIR=tasks \
              KORVEX_AUTOSTART_DIR=autostart KORVEX_MACHINE_TASKS_DIR=machine-tasks \
              KORVEX_SYSTEM_AUTOSTART_DIR=system-autostart; do
    mkdir -p "$1/${pair#*=}"
    echo "${pair%%=*}=$1/${pair#*=}"
  done
  chmod 700 "$1/runtime"
}

# measure_program DIR FILE...: starts the built program ($program, offscreen, on throw-away stores
# in a temporary folder of its own under $TMPDIR or /tmp, where the engine's bench keeps its
# stores too: a user's settings and log live in the home folder, not on the device being shredded,
# and on a loop image every sync of them would cost the program alone a flush of that device)
# with FILE... after "--" and times it from the start to the moment DIR holds no file (the last
# unlink), then ends it. Prints the figures measure prints; device_bytes and
# cancelled_bytes are 0 (the process is still running when they would be read), cpu_seconds is
# the program's processor time up to the last unlink.
measure_program() {
  local dir="$1" stores before after start end pid cpu env tick
  shift
  # $program_stores, when set, is a folder of stores kept from run to run (a user's second start);
  # otherwise every run is a first start on stores of its own.
  if [ -n "${program_stores:-}" ]; then
    stores="$program_stores"
    mkdir -p "$stores"
  else
    stores="$(mktemp -d "${TMPDIR:-/tmp}/program-stores.XXXXXX")"
  fi
  mapfile -t env < <(store_environment "$stores")
  exec {tick}<> <(:)
  before="$(sectors_written)"
  start="$(date +%s.%N)"
  # $program_store_hold (hold_syncs.so), when set, makes every sync of the stores a slow one.
  [ -z "${program_store_hold:-}" ] ||
    env+=("LD_PRELOAD=$program_store_hold" "KORVEX_HOLD_SYNCS_UNDER=$stores/" KORVEX_HOLD_SYNCS_US=300000)
  env "${env[@]}" QT_QPA_PLATFORM=offscreen "$program" -- "$@" >/dev/null 2>&1 &
  pid=$!
  shopt -s nullglob dotglob
  while files=("$dir"/*); [ ${#files[@]} -gt 0 ]; do
    kill -0 "$pid" 2>/dev/null || { echo "the program ended with ${#files[@]} files left" >&2; break; }
    read -r -t 0.005 -u "$tick" || true
  done
  shopt -u nullglob dotglob
  end="$(date +%s.%N)"
  after="$(sectors_written)"
  cpu="$(awk -v hz="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / hz}' "/proc/$pid/stat" 2>/dev/null || echo 0)"
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  exec {tick}<&-
  [ -n "${program_stores:-}" ] || rm -rf "$stores"
  awk -v s="$start" -v e="$end" -v b="$before" -v a="$after" -v cpu="$cpu" \
    'BEGIN {printf "%.3f 0 0 %.0f %s\n", e - s, (a - b) * 512, cpu}'
}

# device_floor SET EXPECTED [TOOL...]: whether the disk behind $workdir counted at least EXPECTED bytes
# written (passes x data) during every run of each TOOL (ours and shred) in $workdir/SET.TOOL.runs, i.e.
# every pass reached the device. The device's own counters are read, not the process's write_bytes
# (which counts pages dirtied, written or not), on the loop device own_loop_device made, which
# nothing else writes to. Sets floor_missed=1 when a run fell short, or when a device of the
# bench's own has no counters; on the machine's shared disk it says the floor is not counted there.
device_floor() {
  local set="$1" expected="$2" tool tools=(ours shred)
  shift 2
  [ $# -eq 0 ] || tools=("$@")
  if [ -z "${disk_stat:-}" ]; then
    if [ "${device:-}" = disk ]; then
      echo "${device} $set device floor: not counted on the machine's shared disk (judged on the loop image)"
    else
      echo "${device:+$device }$set device floor: NOT CHECKED (no device counters for $workdir)"
      floor_missed=1
    fi
    return
  fi
  for tool in "${tools[@]}"; do
    awk -v set="${device:+$device }$set" -v tool="$tool" -v ex="$expected" '
      { if ($4 < ex) short++; if (NR == 1 || $4 < least) least = $4 }
      END { printf "%-6s %-5s disk bytes: least %.0f over %d runs, floor (passes x data) %.0f, least/floor %.3f (%s)\n",
              set, tool, least, NR, ex, least / ex, short ? "MISSED" : "met"; exit short ? 1 : 0 }' \
      "$workdir/$set.$tool.runs" || floor_missed=1
  done
}
