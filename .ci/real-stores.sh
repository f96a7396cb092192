#!/bin/sh
# Lists every entry of the real stores the program uses when nothing redirects them (the user's and
# the machine's registry, the event log, the task store and the autostart folder) with its type,
# size and modification time. The CI run lists them before and after the suite: any difference
# means a test reached a real store.
set -eu

# An XDG base folder as the program resolves it: an absolute value, else the folder under $HOME.
base_folder() {
  case "${1:-}" in
    /*) printf '%s\n' "$1" ;;
    *)  printf '%s\n' "${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}$2" ;;
  esac
}

config="$(base_folder "${XDG_CONFIG_HOME:-}" /.config)"
state="$(base_folder "${XDG_STATE_HOME:-}" /.local/state)"

for folder in "$config/pellmarsh-registry" /etc/pellmarsh-registry "$state/pellmarsh-eventlog" \
              "$config/pellmarsh-tasks" "$config/autostart" /etc/pellmarsh-tasks /etc/xdg/autostart; do
  if [ -e "$folder" ]; then
    find "$folder" -printf '%p %y %s %T@\n' 2>&1 | LC_ALL=C sort
  else
    printf '%s absent\n' "$folder"
  fi
done
