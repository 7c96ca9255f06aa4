#!/usr/bin/env bash
# Builds and runs every test, from a fresh clone, on Debian.
# Installs missing packages when run as root; otherwise names them.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev
          libclang-rt-14-dev)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "== installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "missing packages; install them with:"
    echo "  sudo apt-get install ${missing[*]}"
    exit 1
  fi
fi

JOBS=$(nproc)

# One configuration: configure, build, test.
run_preset() {
  local preset=$1
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  ctest --preset "$preset" -j "$JOBS"
}

# Each libFuzzer target, built by the fuzz preset, for a bounded number of
# inputs from its seed corpus. New inputs go to a scratch folder in the build
# tree, never into the committed corpus; a crash or a failed check fails.
run_fuzz() {
  echo "== fuzz: configure, build, run"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$JOBS"
  local target
  for target in insim_link_fuzzer dispatch_fuzzer; do
    if [[ ! -x build/fuzz/$target ]]; then
      echo "== fuzz: $target is not part of this build, skipped"
      continue
    fi
    local work=build/fuzz/corpus-$target
    rm -rf "$work" && mkdir -p "$work"
    local log=build/fuzz/$target.log
    if ! "build/fuzz/$target" "$work" "fuzz/corpus/$target" -runs=200000 \
        -max_total_time=300 -timeout=10 -close_fd_mask=1 \
        -artifact_prefix=build/fuzz/ >"$log" 2>&1; then
      tail -n 60 "$log"
      echo "== fuzz: $target failed; its input is in build/fuzz/"
      exit 1
    fi
    grep -E "INITED|^Done" "$log"
  done
}

timed() {
  local start=$SECONDS
  "$@"
  echo "== $* took $((SECONDS - start)) s"
}

timed run_preset gcc
timed run_preset clang
# Sanitizers: any report ends the test binary with a failure status (see the
# test presets' *SAN_OPTIONS), so ctest fails.
timed run_preset asan
timed run_preset tsan
timed run_fuzz

echo "== all checks passed"
