#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test with the environment
# the tests expect: temporary HOME and XDG folders, offscreen Qt, and for each test a
# private session bus with an unlocked keyring of its own. (The media backend is the
# program's own choice, made in its code, so the tests run the one the program runs.)
# --sanitize (first argument): builds a second tree, build-sanitize/ beside build/, with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the suite there; every report,
# a leak included, fails its test.
# Extra arguments go to CTest (for example: scripts/test.sh -L unit).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELBROOK_BUILD_DIR:-$root/build}"
sanitize=()
if [[ "${1:-}" == --sanitize ]]; then
  shift
  build="$build-sanitize"
  sanitize=(--sanitize)
fi

bash "$root/scripts/setup.sh" --tests
bash "$root/scripts/build.sh" "${sanitize[@]}" "$build"
# Where setup.sh put a Node for the TUS peer because the machine has none it runs on.
if [[ -d "$root/tests/peer/node/node_modules/.bin" ]]; then
  export PATH="$root/tests/peer/node/node_modules/.bin:$PATH"
fi

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch"/{home,data,cache,config,runtime}
chmod 700 "$scratch/runtime"
export HOME="$scratch/home"
export XDG_DATA_HOME="$scratch/data"
export XDG_CACHE_HOME="$scratch/cache"
export XDG_CONFIG_HOME="$scratch/config"
export XDG_RUNTIME_DIR="$scratch/runtime"
export QT_QPA_PLATFORM=offscreen

# Every test starts a bus and a keyring of its own: when they cannot start, this says why
# once, instead of every test failing with it.
"$root/tests/support/private-bus.sh" true
# A run that found no test (none registered, or none matching -R) fails: it tested nothing.
# CTEST_PARALLEL_LEVEL, when set, caps how many tests run at once (CMAKE_BUILD_PARALLEL_LEVEL
# caps only the build).
ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" --timeout 600 "$@"
