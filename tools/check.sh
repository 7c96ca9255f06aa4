#!/usr/bin/env bash
# Builds and runs every test, from a fresh clone, on Debian.
# Installs missing packages when run as root; otherwise names them.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build basics, plus the sanitizer runtime, and for Windows the MinGW-w64
# cross compiler with POSIX threads, GoogleTest's sources to build for it,
# and Wine to run what it makes.
./tools/deps.sh libclang-rt-14-dev libtinyxml2-dev g++-mingw-w64-x86-64-posix googletest \
  wine wine64

JOBS=$(nproc)

# One configuration: configure, build, test.
run_preset() {
  local preset=$1
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  # The long run (label `long`) is left out; `make long-run` runs it.
  ctest --preset "$preset" -j "$JOBS" -LE long
}

# Each libFuzzer target, built by the fuzz preset, for a bounded number of
# inputs from its seed corpus. New inputs go to a scratch folder in the build
# tree, never into the committed corpus; a crash or a failed check fails.
run_fuzz() {
  echo "== fuzz: configure, build, run"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$JOBS"
  local target
  for target in insim_link_fuzzer dispatch_fuzzer race_log_fuzzer plan_fuzzer; do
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
# The optimised build that users get: some warnings and faults show only there.
timed run_preset release
# A quick pass of every benchmark (about 20 s) on the gcc build: it must run
# through; no figure fails it.
timed ./tools/bench.sh --quick
timed run_preset clang
# Sanitizers: any report ends the test binary with a failure status (see the
# test presets' *SAN_OPTIONS), so ctest fails; a report inside the program
# that an end-to-end test runs fails that test (the harness reads the
# program's standard error). Both run the whole suite: under TSan it takes
# about a minute, and it holds the two-thread and end-to-end tests.
timed run_preset asan
timed run_preset tsan
timed run_fuzz

# Windows: the cross-built .exe files run under Wine, in a prefix of their
# own under build/. Wine's server is started once for the whole section:
# otherwise every test pays about 3 s to start it, and helpers it leaves
# behind keep ctest's pipes open. Nothing of Wine may write into a test's
# output, so its diagnostics and its crash debugger are off.
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

run_windows() {
  local started=$SECONDS
  export WINEPREFIX="$PWD/build/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES=winedbg.exe=d
  mkdir -p "$WINEPREFIX"
  trap stop_wine EXIT
  echo "== mingw: starting Wine in $WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true  # may run already
  wineboot </dev/null >/dev/null 2>&1
  echo "   ready after $((SECONDS - started)) s"

  run_preset mingw

  # The end-to-end tests are a native program that starts the program under
  # test; here it starts the .exe under Wine, against the stand-in simulator
  # running natively.
  local e2e=build/gcc/shotwright_e2e_tests
  if [[ -x $e2e ]]; then
    echo "== mingw: end-to-end tests, shotwright.exe under Wine"
    SHOTWRIGHT_EXE="$PWD/build/mingw/shotwright.exe" \
      SHOTWRIGHT_COMMAND_PREFIX=wine "$e2e"
  else
    echo "== mingw: no $e2e, end-to-end tests under Wine skipped"
  fi

  stop_wine
  trap - EXIT
  echo "== mingw: Windows section took $((SECONDS - started)) s"
}

run_windows

echo "== all checks passed"
