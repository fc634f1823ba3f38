#!/usr/bin/env bash
# Sets up the machine and builds into the folder given (default: build/): every target,
# or only the targets named after the folder. Shared by test.sh and demo.sh so both
# always build the same way.
# Usage: build.sh [--sanitize] [FOLDER [TARGET...]]; --sanitize builds with
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sanitize=OFF
if [[ "${1:-}" == --sanitize ]]; then sanitize=ON; shift; fi
build="${1:-$root/build}"
targets=("${@:2}")

bash "$root/scripts/setup.sh"
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
# Tests on whatever the folder's cache says: the tests and the demo both need them (the
# demo's server is built on the test doubles), and a folder configured without them would
# otherwise build and run nothing.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELBROOK_SANITIZE="$sanitize" \
  -DVELBROOK_BUILD_TESTS=ON "${launcher[@]}" >/dev/null
# CMAKE_BUILD_PARALLEL_LEVEL, when set, caps the jobs (a machine shared with other builds).
cmake --build "$build" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" ${targets[@]+--target "${targets[@]}"}
