#!/usr/bin/env bash
# Builds and runs every test, from a fresh clone, on Debian.
# Installs missing packages when run as root; otherwise names them.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build basics, plus the sanitizer runtime, and for Windows the MinGW-w64
# cross compiler with POSIX threads, GoogleTest's sources to build for it,
# and Wine to run what it makes; iproute2 brings up the loopback interface of
# the network namespaces the end-to-end tests run in.
./tools/deps.sh libclang-rt-14-dev libtinyxml2-dev g++-mingw-w64-x86-64-posix googletest \
  wine wine64 iproute2

JOBS=$(nproc)

# One configuration: configure, build, test. Where the configure step can
# make network namespaces (as root), the tests that use port 29999 each run
# in one of their own and so side by side (cmake/own-network.cmake).
run_preset() {
  local preset=$1
  echo "== $preset: configure, build, test"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
  # The long run (label `long`) is left out; `make long-run` runs it.
  ctest --preset "$preset" -j "$JOBS" -LE long
}

# Each libFuzzer target, built by the asan preset, side by side for a bounded
# number of inputs from its seed corpus, and for a bounded time. New inputs
# go to a scratch folder in the build tree, never into the committed corpus;
# a crash or a failed check fails.
FUZZ_SECONDS=60
run_fuzz() {
  echo "== fuzz: the asan build's targets, ${FUZZ_SECONDS} s at most each"
  local target
  local -A pids=()
  for target in insim_link_fuzzer dispatch_fuzzer race_log_fuzzer plan_fuzzer; do
    if [[ ! -x build/asan/$target ]]; then
      echo "== fuzz: $target is not part of this build, skipped"
      continue
    fi
    local work=build/asan/corpus-$target
    rm -rf "$work" && mkdir -p "$work"
    "build/asan/$target" "$work" "fuzz/corpus/$target" -runs=200000 \
      -max_total_time="$FUZZ_SECONDS" -timeout=10 -close_fd_mask=1 \
      -artifact_prefix=build/asan/ >"build/asan/$target.log" 2>&1 &
    pids[$target]=$!
  done
  local failed=0
  for target in "${!pids[@]}"; do
    local log=build/asan/$target.log
    if ! wait "${pids[$target]}"; then
      tail -n 60 "$log"
      echo "== fuzz: $target failed; its input is in build/asan/"
      failed=1
      continue
    fi
    echo "$target:"
    grep -E "INITED|^Done" "$log"
  done
  ((failed == 0))
}

timed() {
  local start=$SECONDS
  "$@"
  echo "== $* took $((SECONDS - start)) s"
}

check_start=$SECONDS
timed run_preset gcc
# The optimised build that users get, the program and the stand-in as the
# release archive holds them: some warnings show only there. The tests at
# that optimisation run in the Windows section below, whose cross build is
# g++ 12 at -O3 too; building them twice would add ten minutes and no
# check.
build_release_program() {
  echo "== release-program: configure, build"
  cmake --preset release-program >/dev/null
  cmake --build --preset release-program -j "$JOBS"
}
timed build_release_program
# A quick pass of every benchmark (about 20 s) on the gcc build: it must run
# through; no figure fails it.
timed ./tools/bench.sh --quick
# clang's build: its warnings as errors and the thread-safety analysis
# (-Wthread-safety, from our warnings target), compiled once with ASan and
# UBSan, which do not change what clang warns about; the libFuzzer targets
# are built in the same tree.
# Sanitizers: any report ends the test binary with a failure status (see the
# test presets' *SAN_OPTIONS), so ctest fails; a report inside the program
# that an end-to-end test runs fails that test (the harness reads the
# program's standard error). Both run the whole suite: under TSan it takes
# about a minute, and it holds the two-thread and end-to-end tests.
timed run_preset asan
timed run_fuzz
timed run_preset tsan

# Windows: the cross-built .exe files run under Wine, in a prefix of their
# own under build/. Wine's server is started once for the unit tests:
# otherwise every test pays about 3 s to start it, and helpers it leaves
# behind keep ctest's pipes open. Nothing of Wine may write into a test's
# output, so its diagnostics and its crash debugger are off.
WINE_PREFIX_ROOT=$PWD/build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winedbg.exe=d

stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

run_windows() {
  export WINEPREFIX=$WINE_PREFIX_ROOT
  mkdir -p "$WINEPREFIX"
  trap stop_wine EXIT
  # Making the prefix takes half a minute, most of it waiting; it is made
  # while the build runs. The build itself runs no Windows program: the
  # mingw preset lists each test program's tests when ctest starts.
  echo "== mingw: making Wine's prefix in $WINEPREFIX beside the build"
  local boot_started=$SECONDS
  (
    wineserver -p </dev/null >/dev/null 2>&1 || true # may run already
    wineboot </dev/null >/dev/null 2>&1
    echo "   Wine ready after $((SECONDS - boot_started)) s"
  ) &
  local boot=$!
  echo "== mingw: configure, build, test"
  cmake --preset mingw >/dev/null
  cmake --build --preset mingw -j "$JOBS"
  wait "$boot"
  ctest --preset mingw -j "$JOBS" -LE long
  stop_wine
  trap - EXIT

  run_windows_e2e
}

# The end-to-end tests are a native program that starts the program under
# test; here it starts the .exe under Wine, against the stand-in simulator
# running natively. Wine's server, not the program, makes the program's
# sockets, so the program's 127.0.0.1 is that of the network namespace the
# server runs in. Where network namespaces can be made (as root), the tests
# run in two shards side by side, each in a namespace of its own with a
# Wine server of its own there, on a prefix of its own; else one after
# another, on the machine's port 29999.
run_windows_e2e() {
  local e2e=build/gcc/shotwright_e2e_tests
  if [[ ! -x $e2e ]]; then
    echo "== mingw: no $e2e, end-to-end tests under Wine skipped"
    return
  fi
  export SHOTWRIGHT_EXE=$PWD/build/mingw/shotwright.exe
  export SHOTWRIGHT_COMMAND_PREFIX=wine
  # One after another on the machine's port 29999: Wine's server, not the
  # program, makes the program's sockets, so a network namespace per test
  # would need a server of its own in each.
  echo "== mingw: end-to-end tests, shotwright.exe under Wine"
  export WINEPREFIX=$WINE_PREFIX_ROOT
  trap stop_wine EXIT
  wineserver -p </dev/null >/dev/null 2>&1 || true
  local rc=0
  "$e2e" || rc=$?
  stop_wine
  trap - EXIT
  return "$rc"
}

timed run_windows

echo "== all checks passed in $((SECONDS - check_start)) s"
