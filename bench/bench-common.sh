# Shared by the compare-*.sh scripts (sourced, not run).

# locate_bench NAME: sets $bench to the given --bench path or the first built NAME found, as an
# absolute path; exits when there is none.
locate_bench() {
  local name="$1" candidate
  if [ -z "$bench" ]; then
    for candidate in "$here/$name" "$here"/../build*/bench/"$name"; do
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

drop_caches() {
  sync
  if [ -w /proc/sys/vm/drop_caches ] && echo 3 > /proc/sys/vm/drop_caches 2>/dev/null; then
    caches="dropped"
  else
    caches="not dropped (no permission)"
  fi
}

median() { sort -g | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
