#!/usr/bin/env bash
# Runs the program against the local development server: stand-ins of the service, its
# sign-in service and its storage on 127.0.0.1 with demo accounts and sessions.
# Sets up the machine, builds only what it runs (no Node.js needed), starts
# velbrook-devserver, then the desktop app pointed at it, and says how to share files
# with it. Ends, and stops the server, when the app quits (File → Quit or Ctrl-C here).
#
# Usage: scripts/demo.sh [--register-handler] [velbrook-devserver options: --port, --storage-port]
#   --register-handler  while the demo runs, velbrook-mac: links open this build's app (the
#                       Google and Apple sign-in returns through one; password and one-time
#                       code sign-in need none); the entry goes again when the demo ends.
#
# Where the session's Secret Service cannot keep a sign-in (none, no default keyring, or a
# locked one; scripts/keyring-check.sh), the app and the server run on a session bus of
# their own with a demo keyring, whose files stay in the demo's state folder from run to run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELBROOK_BUILD_DIR:-$root/build}"

# Nothing to show the app on: say so before minutes of setting up and building.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "demo: the app needs a display: run this in a desktop session (X11 or Wayland), with ssh -X, or under Xvfb with DISPLAY set" >&2
  exit 1
fi

register=false
if [[ "${1:-}" == --register-handler ]]; then
  register=true
  shift
fi

bash "$root/scripts/build.sh" "$build" demo

server="$build/tools/devserver/velbrook-devserver"
app="$build/bin/velbrook"
share="$build/bin/velbrook-share"
# What one run keeps for the next: the storage's port and the demo keyring.
state="${XDG_STATE_HOME:-$HOME/.local/state}/velbrook-demo"
scratch=""
server_pid=""
app_pid=""
bus_pid=""
keyring_pid=""
registered=false
# Seconds a program the demo started has to end after SIGTERM; then SIGKILL ends it.
grace=5
# What SIGKILL had to end, as "NAME (PID)".
killed=()

# True while bash has not reaped PID, a program the demo started (its job table still has
# it running): once reaped, the id may be another process's, and no signal may go to it.
unreaped() {
  [[ -n "$1" && $'\n'"$(jobs -rp)"$'\n' == *$'\n'"$1"$'\n'* ]]
}

# Clears the id of each program that has ended and been reaped since it started.
forget_reaped() {
  unreaped "$app_pid" || app_pid=""
  unreaped "$server_pid" || server_pid=""
  unreaped "$bus_pid" || bus_pid=""
  unreaped "$keyring_pid" || keyring_pid=""
}

# True while one of the processes given runs. Ends are read off the process table: bash's
# wait for one process misses an end that came together with the signal that started the
# cleanup, and then waits for ever.
any_running() {
  local pid
  for pid; do
    if kill -0 "$pid" 2>/dev/null; then return 0; fi
  done
  return 1
}

# True once none of the processes given runs, false when $grace seconds pass first.
ended_within_grace() {
  local tenths
  for ((tenths = 0; tenths < grace * 10; tenths++)); do
    any_running "$@" || return 0
    sleep 0.1
  done
  ! any_running "$@"
}

# Ends the processes given as NAME:PID: SIGTERM, and SIGKILL for those that still run
# $grace seconds later. Its error output, bash's note of each job killed, is dropped:
# cleanup names them in one line.
stop() {
  local named pids=()
  for named; do pids+=("${named##*:}"); done
  kill -TERM "${pids[@]}" || true
  ended_within_grace "${pids[@]}" && return 0
  for named; do
    # Ended within the grace: reaped, and not to be signalled again.
    unreaped "${named##*:}" || continue
    # Out of the job table first: bash would otherwise note the job it reaps as "Killed"
    # whenever it next looks, possibly after this function's error output is restored.
    disown "${named##*:}" || true
    if kill -KILL "${named##*:}"; then killed+=("${named%:*} (${named##*:})"); fi
  done
  # Only a process held in the kernel (a hung disk, say) outlives SIGKILL for long.
  ended_within_grace "${pids[@]}" || true
} 2>/dev/null

# Runs whole however the demo ends: further signals are ignored, so a second Ctrl-C cannot
# leave the link handler registered to a removed folder, or the folder itself behind. A
# program that does not end on SIGTERM (an app stuck on its main thread) is killed.
cleanup() {
  trap '' INT TERM HUP
  trap - EXIT
  forget_reaped
  # SIGTERM ends the app as its Quit does; the server and the keyring stay until it has ended.
  if [[ -n "$app_pid" ]]; then stop "the app:$app_pid"; fi
  # Another may have ended while the app did.
  forget_reaped
  local rest=()
  if [[ -n "$server_pid" ]]; then rest+=("the server:$server_pid"); fi
  if [[ -n "$keyring_pid" ]]; then rest+=("the demo's keyring:$keyring_pid"); fi
  if [[ -n "$bus_pid" ]]; then rest+=("the demo's bus:$bus_pid"); fi
  if ((${#rest[@]})); then stop "${rest[@]}"; fi
  if ((${#killed[@]})); then
    local named list=""
    for named in "${killed[@]}"; do list+="${list:+, }$named"; done
    echo "demo: killed what had not ended $grace s after SIGTERM: $list" >&2
  fi
  if $registered; then bash "$root/scripts/url-handler.sh" unregister || true; fi
  if [[ -n "$scratch" ]]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
# A signal ends the wait below at once; the EXIT trap then stops everything.
trap 'trap "" INT TERM HUP; exit 130' INT
trap 'trap "" INT TERM HUP; exit 143' TERM HUP

# The launcher of the link handler lives here: its path goes unquoted into a desktop entry.
temporary="${TMPDIR:-/tmp}"
[[ "$temporary" =~ ^/[A-Za-z0-9/._+-]+$ ]] || temporary=/tmp
scratch="$(mktemp -d "$temporary/velbrook-demo.XXXXXXXX")"
info_file="$scratch/velbrook-info.json"
log="$scratch/devserver.log"

# The environment of every program the demo starts: a runtime folder where the session
# has none (ssh, a bare machine), and the demo's bus when it has one. Qt would otherwise
# warn in each program and make a folder of its own in /tmp that stays; the app's
# hand-off socket is in it, so the share tool and the link's launcher get the same.
demo_env=()
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  mkdir -m 700 "$scratch/runtime"
  demo_env+=("XDG_RUNTIME_DIR=$scratch/runtime")
fi

# A session bus with an unlocked keyring of the demo's own, as the tests have
# (tests/support/private-bus.sh), but with the keyring's files kept in the state folder.
# Both run in sessions of their own, out of reach of Ctrl-C: the app may still be saving
# when it comes. True once the keyring serves.
start_demo_bus() {
  local keyring="$1" config="$scratch/bus.conf" ready="$scratch/bus-ready"
  mkdir -p "$keyring" && chmod 700 "$keyring"
  mkdir -m 700 "$scratch/keyring-runtime"
  # Nothing is started on demand on this bus: what runs on it is the keyring alone.
  cat >"$config" <<EOF
<busconfig>
  <type>session</type>
  <listen>unix:path=$scratch/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  mkfifo "$ready"
  setsid dbus-daemon --config-file="$config" --nofork --print-address=1 >"$ready" 2>"$scratch/bus.log" &
  bus_pid=$!
  read -r bus_address <"$ready" || true
  [[ -n "$bus_address" ]] || return 1
  DBUS_SESSION_BUS_ADDRESS="$bus_address" XDG_DATA_HOME="$keyring" XDG_RUNTIME_DIR="$scratch/keyring-runtime" \
    setsid gnome-keyring-daemon --foreground --unlock --components=secrets <<<"" >"$scratch/keyring.log" 2>&1 &
  keyring_pid=$!
  DBUS_SESSION_BUS_ADDRESS="$bus_address" gdbus wait --session --timeout 20 org.freedesktop.secrets 2>/dev/null
}

if ! reason="$(bash "$root/scripts/keyring-check.sh")"; then
  keyring="$state/keyring"
  if ! start_demo_bus "$keyring"; then
    echo "demo: $reason, and the demo's own keyring did not start: $(cat "$scratch/bus.log" "$scratch/keyring.log" | paste -sd " ")" >&2
    exit 1
  fi
  demo_env+=("DBUS_SESSION_BUS_ADDRESS=$bus_address")
  echo "demo: $reason, so the app and the server run on a session bus of their own with a demo keyring; its files, and with them the demo's saved sign-ins, are in $keyring"
fi

# True once the server serves; otherwise it is stopped and its log shown.
start_server() {
  env ${demo_env[@]+"${demo_env[@]}"} "$server" --info-file "$info_file" --no-start-hint "$@" >"$log" 2>&1 &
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
  # Registered whole or not at all: a Ctrl-C now waits until it is done.
  registered=true
  # Why it could not goes into the demo's own line about it.
  if why="$(
    trap '' INT TERM HUP
    exec bash "$root/scripts/url-handler.sh" register "$scratch/open-link" "$app" "$info_file" \
      "$root/src/ui_kit/artwork/AppIcon.svg" ${demo_env[@]+"${demo_env[@]}"} 2>&1
  )"; then
    echo "demo: velbrook-mac: links open this build until the demo ends"
  else
    why="${why#url-handler: }"
    echo "demo: ${why:-the link handler script failed}, so the demo goes on without the link handler: Google and Apple sign-in cannot return to this build" | paste -sd " " >&2
  fi
fi

env ${demo_env[@]+"${demo_env[@]}"} VELBROOK_INFO_FILE="$info_file" "$app" &
app_pid=$!
echo "demo: started $app (one-time codes keep arriving in $log)"
echo "demo: to deliver files, sign in as an Engineer, then from another terminal run"
printf '  '
if ((${#demo_env[@]})); then printf '%q ' "${demo_env[@]}"; fi
printf 'VELBROOK_INFO_FILE=%q %q FILE...\n' "$info_file" "$share"
status=0
wait "$app_pid" || status=$?
# Reaped: from now on its id may be another process's.
app_pid=""
exit "$status"
