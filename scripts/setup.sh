#!/usr/bin/env bash
# Installs every Debian package the project needs that is not installed yet,
# and the pinned npm packages of the TUS test peer. Safe to run again: when
# nothing is missing it only checks and returns.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-httpserver-dev qt6-websockets-dev qt6-multimedia-dev
  qcoro-qt6-dev libsecret-1-dev libicu-dev
  gnome-keyring dbus libglib2.0-bin
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  openssl ca-certificates fontconfig fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null 2>&1; then
  echo "setup: Node.js 20.19 or newer is required for the TUS test peer but none was found" >&2
  exit 1
fi
node_version=$(node -p 'process.versions.node')
if ! node -e 'const [a,b]=process.versions.node.split(".").map(Number); process.exit(a>20||(a==20&&b>=19)?0:1)'; then
  echo "setup: Node.js $node_version is too old; the TUS test peer needs 20.19 or newer" >&2
  exit 1
fi

if [[ -f tests/peer/package-lock.json ]]; then
  if [[ ! -d tests/peer/node_modules ]] || [[ tests/peer/package-lock.json -nt tests/peer/node_modules/.package-lock.json ]]; then
    echo "setup: installing the TUS test peer"
    (cd tests/peer && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi
