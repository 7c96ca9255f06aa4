#!/usr/bin/env bash
# Builds and runs every test, from a fresh clone, on Debian.
# Installs missing packages when run as root; otherwise names them.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/deps.sh

JOBS=$(nproc)

# One configuration: configure, build, test.
run_preset() {
  local preset=$1
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  ctest --preset "$preset" -j "$JOBS"
}

run_preset gcc
run_preset clang

echo "== all checks passed"
