#!/usr/bin/env bash
# Builds and runs every test, from a fresh clone, on Debian.
# Installs missing packages when run as root; otherwise names them.
#
# The builds are: gcc, mingw (Windows, tested under Wine), asan (clang's
# warnings and thread-safety analysis, with ASan and UBSan), tsan,
# release-program (the program as released) and fuzz (the libFuzzer
# targets, with ASan and UBSan, run last). They run
# as a pipeline: while one build's tests run, the next build compiles
# beside them at a lower priority, since the tests spend most of their time
# waiting on the clock and the compiler then has the cores. Each stage
# prints how long it took; the stages follow one another, so their times
# add up to the whole.
set -euo pipefail
cd "$(dirname "$0")/.."

# The build basics, plus the sanitizer runtime, and for Windows the MinGW-w64
# cross compiler with POSIX threads, GoogleTest's sources to build for it,
# and Wine to run what it makes; iproute2 brings up the loopback interface of
# the network namespaces the end-to-end tests run in; and OBS Studio, run
# headless under a virtual X server (xvfb-run, which needs xauth), with
# ffmpeg's ffprobe to measure what it records; and Chromium, headless, in
# which the graphics' page is tested.
./tools/deps.sh libclang-rt-14-dev libtinyxml2-dev g++-mingw-w64-x86-64-posix googletest \
  wine wine64 iproute2 obs-studio xvfb xauth ffmpeg chromium

JOBS=$(nproc)

# Configures and builds one preset.
build_preset() {
  local preset=$1
  echo "== $preset: configure, build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

# Runs one preset's tests. Where the configure step can make network
# namespaces (as root), the tests that use port 29999 each run in one of
# their own and so side by side (cmake/own-network.cmake).
test_preset() {
  local preset=$1
  shift
  echo "== $preset: test"
  # The long run (label `long`) is left out; `make long-run` runs it.
  ctest --preset "$preset" -j "$JOBS" -LE "${SKIP_LABELS:-long}" "$@"
}

# beside_build BUILDER COMMAND...: runs COMMAND while BUILDER (a function)
# configures and builds beside it, niced, so that the tests in COMMAND get
# a core whenever they want one. The build's output goes to
# build/BUILDER.log, shown whole when it fails. Fails when either fails.
beside_build() {
  local builder=$1
  shift
  local log=build/$builder.log
  mkdir -p build
  (
    renice -n 10 -p "$BASHPID" >/dev/null
    started=$SECONDS
    "$builder"
    echo "$((SECONDS - started))" >"build/$builder.seconds"
  ) >"$log" 2>&1 &
  local building=$!
  local ran=0 built=0 start=$SECONDS
  "$@" || ran=$?
  local tested=$((SECONDS - start))
  wait "$building" || built=$?
  if ((built == 0)); then
    echo "== $builder: done beside it: $(tail -n 1 "$log")"
    echo "== $builder took $(cat "build/$builder.seconds") s, beside $* ($tested s)"
  else
    cat "$log"
    echo "== $builder: failed (its log: $log)"
  fi
  ((ran == 0 && built == 0))
}

# Each libFuzzer target, built by the fuzz preset (ASan and UBSan), side by
# side for a bounded number of inputs from its seed corpus, and for a bounded
# time. New inputs go to a scratch folder in the build tree, never into the
# committed corpus; a crash or a failed check fails.
FUZZ_SECONDS=60
FUZZ_TARGETS=(insim_link_fuzzer dispatch_fuzzer race_log_fuzzer plan_fuzzer
  obs_session_fuzzer name_decoder_fuzzer feed_fuzzer)
run_fuzz() {
  echo "== fuzz: the fuzz build's targets, ${FUZZ_SECONDS} s at most each"
  local target
  local -A pids=()
  for target in "${FUZZ_TARGETS[@]}"; do
    if [[ ! -x build/fuzz/$target ]]; then
      echo "== fuzz: $target is not part of this build, skipped"
      continue
    fi
    local work=build/fuzz/corpus-$target
    rm -rf "$work" && mkdir -p "$work"
    "build/fuzz/$target" "$work" "fuzz/corpus/$target" -runs=200000 \
      -max_total_time="$FUZZ_SECONDS" -timeout=10 -close_fd_mask=1 \
      -artifact_prefix=build/fuzz/ >"build/fuzz/$target.log" 2>&1 &
    pids[$target]=$!
  done
  local failed=0
  for target in "${!pids[@]}"; do
    local log=build/fuzz/$target.log
    if ! wait "${pids[$target]}"; then
      tail -n 60 "$log"
      echo "== fuzz: $target failed; its input is in build/fuzz/"
      failed=1
      continue
    fi
    echo "$target:"
    grep -E "INITED|^Done" "$log"
  done
  ((failed == 0))
}

# Windows: the cross-built .exe files run under Wine, in a prefix of their
# own under build/. Wine's server is started once for the unit tests:
# otherwise every test pays about 3 s to start it, and helpers it leaves
# behind keep ctest's pipes open. Nothing of Wine may write into a test's
# output, so its diagnostics and its crash debugger are off.
WINE_PREFIX_ROOT=$PWD/build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winedbg.exe=d

stop_wine() {
  WINEPREFIX=$WINE_PREFIX_ROOT wineserver -k >/dev/null 2>&1 || true
  WINEPREFIX=$WINE_PREFIX_ROOT wineserver -w >/dev/null 2>&1 || true
}

# Makes Wine's prefix and starts its server, which stays for the unit
# tests; half a minute, most of it waiting, so it runs beside the build.
# The build itself runs no Windows program: the mingw preset lists each
# test program's tests when ctest starts.
boot_wine() {
  local started=$SECONDS
  mkdir -p "$WINE_PREFIX_ROOT"
  WINEPREFIX=$WINE_PREFIX_ROOT wineserver -p </dev/null >/dev/null 2>&1 ||
    true # may run already
  WINEPREFIX=$WINE_PREFIX_ROOT wineboot </dev/null >/dev/null 2>&1
  echo "   Wine's prefix in $WINE_PREFIX_ROOT ready after" \
    "$((SECONDS - started)) s"
}

# The mingw build with Wine's prefix made beside it. The server it started
# ends with it: it ran at the build's lower priority.
build_mingw() {
  boot_wine >build/wine-boot.log 2>&1 &
  local boot=$!
  build_preset mingw
  wait "$boot"
  cat build/wine-boot.log
  stop_wine
}

# The Windows tests: the unit tests and the end-to-end tests side by side,
# on one Wine server. The server and its services start here, away from the
# tests: services started by a test's first program would hold that test's
# pipes open, and the test would wait on them for ever.
run_windows() {
  WINEPREFIX=$WINE_PREFIX_ROOT wineserver -p </dev/null >/dev/null 2>&1 ||
    true # may run already
  WINEPREFIX=$WINE_PREFIX_ROOT wineboot </dev/null >/dev/null 2>&1
  # Now and then Wine fails to start a test program at all: it ends at
  # once, having written nothing, not even GoogleTest's first line. Such a
  # test runs once more; a test that fails in the program fails twice.
  local units_log=build/mingw-tests.log
  WINEPREFIX=$WINE_PREFIX_ROOT test_preset mingw --repeat until-pass:2 \
    >"$units_log" 2>&1 &
  local units=$!
  local e2e=0 unit=0
  run_windows_e2e || e2e=$?
  wait "$units" || unit=$?
  cat "$units_log"
  stop_wine
  ((unit == 0 && e2e == 0))
}

# The end-to-end tests are a native program that starts the program under
# test; here it starts the .exe under Wine, against the stand-in simulator
# running natively. Wine's server, not the program, makes the program's
# sockets, so the program's 127.0.0.1 is that of the network namespace the
# server runs in: the tests run one after another, on the machine's port
# 29999. Then the recorder's film test, against a real OBS.
run_windows_e2e() {
  local e2e=build/gcc/shotwright_e2e_tests
  if [[ ! -x $e2e ]]; then
    echo "== mingw: no $e2e, end-to-end tests under Wine skipped"
    return
  fi
  # One after another on the machine's port 29999: Wine's server, not the
  # program, makes the program's sockets, so a network namespace per test
  # would need a server of its own in each.
  echo "== mingw: end-to-end tests, shotwright.exe under Wine"
  WINEPREFIX=$WINE_PREFIX_ROOT SHOTWRIGHT_EXE=$PWD/build/mingw/shotwright.exe \
    SHOTWRIGHT_COMMAND_PREFIX=wine "$e2e" &&
    echo "== mingw: shotwright.exe records a film with OBS, under Wine" &&
    WINEPREFIX=$WINE_PREFIX_ROOT SHOTWRIGHT_EXE=$PWD/build/mingw/shotwright.exe \
      SHOTWRIGHT_COMMAND_PREFIX=wine build/gcc/shotwright_obs_tests \
      --gtest_filter='RecorderTest.FilmsAShortPlanIntoOneCutVideoWithChapters'
}

timed() {
  local start=$SECONDS
  "$@"
  echo "== $* took $((SECONDS - start)) s"
}

# The stages. Each joins its commands with && so that a failure counts even
# where the caller runs them in a condition.

build_gcc() { build_preset gcc; }
build_asan() { build_preset asan; }
build_tsan() { build_preset tsan; }

# The optimised build that users get, the program and the stand-in as the
# release archive holds them: some warnings show only there. The tests at
# that optimisation run in the Windows stage, whose cross build is g++ 12
# at -O3 too; building them twice would add ten minutes and no check.
build_release() { build_preset release-program; }

# The libFuzzer targets alone, in a tree of their own: the fuzz preset has
# ASan and UBSan as the asan preset has, and the fuzzers' instrumentation.
build_fuzz() {
  echo "== fuzz: configure, build"
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$JOBS" --target "${FUZZ_TARGETS[@]}"
}

# The last build: the release program, then the fuzzers, beside the tsan
# tests, which leave the most of the cores of any stage.
build_release_and_fuzz() { build_release && build_fuzz; }

# A quick pass of every benchmark (about 20 s) on the gcc build: it must run
# through; no figure fails it (a build beside it makes the figures noisy).
gcc_tests_and_bench() {
  test_preset gcc && ./tools/bench.sh --quick
}

# Sanitizers: any report ends the test binary with a failure status (see the
# test presets' *SAN_OPTIONS), so ctest fails; a report inside the program
# that an end-to-end test runs fails that test (the harness reads the
# program's standard error). Both run the whole suite, which holds the
# two-thread and end-to-end tests.
# The asan build is also clang's: its warnings as errors and the
# thread-safety analysis (-Wthread-safety, from our warnings target),
# compiled once with ASan and UBSan, which do not change what clang warns
# about. The libFuzzer targets are built in a tree of their own, beside the
# tsan tests, and run last.
# The tests against a real OBS (label `obs`) run once, in the gcc build: the
# recorder's thread and its WebSocket run under both sanitizers in every
# film of the end-to-end tests, and OBS adds nothing they could find.
asan_tests() {
  SKIP_LABELS='long|obs' test_preset asan
}

tsan_tests() {
  SKIP_LABELS='long|obs' test_preset tsan
}

trap stop_wine EXIT
check_start=$SECONDS
# Each build goes beside the tests that leave it the most of the cores: the
# Windows tests, which mostly wait on Wine and the clock, beside the asan
# build, the heaviest.
timed build_gcc
timed beside_build build_mingw gcc_tests_and_bench
timed beside_build build_asan run_windows
timed beside_build build_tsan asan_tests
timed beside_build build_release_and_fuzz tsan_tests
timed run_fuzz

echo "== all checks passed in $((SECONDS - check_start)) s"
