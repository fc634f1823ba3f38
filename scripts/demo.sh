#!/usr/bin/env bash
# Runs the program against the local development server: stand-ins of the service, its
# sign-in service and its storage on 127.0.0.1 with demo accounts and sessions.
# Sets up the machine, builds only what it runs (no Node.js needed), starts
# velbrook-devserver, then the desktop app pointed at it, and says how to share files
# with it. Ends, and stops the server, when the app quits (File → Quit or Ctrl-C here).
#
# Usage: scripts/demo.sh [--register-handler] [velbrook-devserver options, e.g. --port 8080]
#   --register-handler  while the demo runs, velbrook-mac: links open this build's app (the
#                       Google and Apple sign-in returns through one; password and one-time
#                       code sign-in need none); the entry goes again when the demo ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELBROOK_BUILD_DIR:-$root/build}"
register=false
if [[ "${1:-}" == --register-handler ]]; then
  register=true
  shift
fi

bash "$root/scripts/build.sh" "$build" demo
# Without a usable keyring every sign-in fails: say so now, in one line, and go on.
bash "$root/scripts/keyring-check.sh" || true

server="$build/tools/devserver/velbrook-devserver"
app="$build/bin/velbrook"
share="$build/bin/velbrook-share"
scratch="$(mktemp -d)"
info_file="$scratch/velbrook-info.json"
log="$scratch/devserver.log"
server_pid=""
app_pid=""

cleanup() {
  trap - EXIT INT TERM HUP
  # SIGTERM ends the app as its Quit does; the server stays until the app has ended.
  if [[ -n "$app_pid" ]]; then kill -TERM "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [[ -n "$server_pid" ]]; then kill "$server_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  if $register; then bash "$root/scripts/url-handler.sh" unregister || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
# A signal ends the wait below at once; the EXIT trap then stops both programs.
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# True once the server serves; otherwise it is stopped and its log shown.
start_server() {
  "$server" --info-file "$info_file" "$@" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    grep -q '^ready ' "$log" && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
  cat "$log" >&2
  return 1
}

# A delivery cut off in one run names that run's storage. The next run's storage listens
# on the same port when it is free, so that the app can start such a delivery afresh.
state="${XDG_STATE_HOME:-$HOME/.local/state}/velbrook-demo"
storage_port_file="$state/storage-port"
remembered=()
if [[ " $* " != *" --storage-port"* && -f "$storage_port_file" ]]; then
  saved="$(cat "$storage_port_file")"
  if [[ "$saved" =~ ^[0-9]{1,5}$ ]]; then remembered=(--storage-port "$saved"); fi
fi
if ! start_server "${remembered[@]}" "$@"; then
  if ((${#remembered[@]} == 0)); then
    echo "demo: the development server did not start" >&2
    exit 1
  fi
  echo "demo: port ${remembered[1]}, where the last run's storage listened, is taken: a delivery that run left unfinished will fail (remove it and share the file again); the storage listens on another port" >&2
  start_server "$@" || { echo "demo: the development server did not start" >&2; exit 1; }
fi
cat "$log"
storage_port="$(sed -n 's|^ *storage *http://127\.0\.0\.1:\([0-9]*\).*|\1|p' "$log")"
if [[ -n "$storage_port" ]]; then
  mkdir -p "$state" && printf '%s\n' "$storage_port" >"$storage_port_file"
fi

if $register; then
  bash "$root/scripts/url-handler.sh" register "$app" "$info_file" "$root/src/ui_kit/artwork/AppIcon.svg"
  echo "demo: velbrook-mac: links open this build until the demo ends"
fi

VELBROOK_INFO_FILE="$info_file" "$app" &
app_pid=$!
echo "demo: started $app (one-time codes keep arriving in $log)"
echo "demo: to deliver files, sign in as an Engineer, then from another terminal run"
printf '  VELBROOK_INFO_FILE=%q %q FILE...\n' "$info_file" "$share"
wait "$app_pid"
