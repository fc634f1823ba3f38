#!/usr/bin/env bash
# Runs a command on a session bus of its own with an unlocked keyring of its own.
# CTest runs every test inside one (tests/CMakeLists.txt); scripts/test.sh starts one
# first, so that a bus or keyring that cannot start stops it at once with one line.
# VELBROOK_TEST_BUS names the bus, so that a test can tell it from a desktop's own bus.
set -euo pipefail
unset DBUS_SESSION_BUS_ADDRESS

# The keyring files and control socket stay apart from those of any other bus. What the
# bus daemon and the services it starts print goes to a log, not between the test
# results: the keyring's prompter, started when a test locks the keyring, cannot open a
# display here and says so each time.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/data" "$home/runtime"

status=0
dbus-run-session -- bash -c '
  set -euo pipefail
  exec 2>&3 3>&-
  home="$1"
  shift
  touch "$home/bus-started"
  # The daemon takes its name on the bus after it has gone to the background.
  if ! echo "" | XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/runtime" \
      gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null 2>"$home/keyring.log" ||
    ! gdbus wait --session --timeout 20 org.freedesktop.secrets 2>>"$home/keyring.log"; then
    reason="$(paste -sd " " "$home/keyring.log")"
    echo "private-bus: the keyring daemon (gnome-keyring-daemon) did not start on the private session bus${reason:+: $reason}" >&2
    exit 1
  fi
  export VELBROOK_TEST_BUS="$DBUS_SESSION_BUS_ADDRESS"
  "$@"
' private-bus "$home" "$@" 3>&2 2>"$home/bus.log" || status=$?
if [[ ! -e "$home/bus-started" ]]; then
  echo "private-bus: the session bus (dbus-run-session) did not start: $(paste -sd " " "$home/bus.log")" >&2
fi
exit "$status"
