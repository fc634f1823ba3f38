#!/usr/bin/env bash
# Runs the program against the local development server: stand-ins of the service, its
# sign-in service and its storage on 127.0.0.1 with demo accounts and sessions.
# Sets up the machine, builds only what it runs (no Node.js needed), starts velbrook-devserver
# and, when the desktop app has been built, starts it pointed at the server; otherwise keeps
# the server in the foreground. Extra arguments go to velbrook-devserver (e.g. --port 8080).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELBROOK_BUILD_DIR:-$root/build}"

bash "$root/scripts/build.sh" "$build" demo

server="$build/tools/devserver/velbrook-devserver"
info_dir="$(mktemp -d)"
info_file="$info_dir/velbrook-info.json"
app="$(find "$build" -type f -name velbrook -perm -u+x 2>/dev/null | head -n 1 || true)"

if [[ -z "$app" ]]; then
  echo "demo: the desktop app is not built yet; running the development server alone (Ctrl-C stops it)."
  exec "$server" --info-file "$info_file" "$@"
fi

log="$info_dir/devserver.log"
"$server" --info-file "$info_file" "$@" >"$log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; rm -rf "$info_dir"' EXIT

for _ in $(seq 1 100); do
  grep -q '^ready ' "$log" && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    cat "$log" >&2
    echo "demo: the development server stopped" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q '^ready ' "$log" || { cat "$log" >&2; echo "demo: the development server did not start" >&2; exit 1; }
cat "$log"
echo "demo: starting $app (one-time codes keep arriving in $log)"
VELBROOK_INFO_FILE="$info_file" "$app"
