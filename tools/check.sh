#!/usr/bin/env bash
# Builds and runs every test, from a fresh clone, on Debian.
# Installs missing packages when run as root; otherwise names them.
#
# The builds are: gcc (with the benchmarks), mingw (Windows, tested under
# Wine), asan (clang's warnings and thread-safety analysis, with ASan and
# UBSan, and the libFuzzer targets), tsan and release-program (the program
# as released, -O3). The mingw, asan and tsan builds
# compile in unity batches (cmake/unity-build.cmake); gcc compiles file by
# file, so that a file that misses an include fails there. The builds run
# one after another in the background, those after the first only on the
# cores the tests leave idle, each as soon as the one before it has ended,
# while in the foreground the tests of each build run as soon as it is built
# and the tests before them have ended: the tests spend most of their time
# waiting on the clock and on each other, and the compiler then has the
# cores. The two sanitizer builds' tests run side by side, the fuzzers on
# what cores they leave.
# Each build and each build's tests say how long they took and how far into
# the check they ended; the check says its total.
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
# Tests at a time: twice the cores, since a test mostly waits (on the
# replay's clock, on the program under test, on Wine) and takes a core for
# moments only.
TEST_JOBS=$((2 * JOBS))

check_start=$SECONDS

# Says how far into the check we are.
since_start() { echo "$((SECONDS - check_start)) s into the check"; }

# The sections that have ended, one "NAME|SECONDS|ENDED" entry each, for
# the table at the end; and the section under way, which a failure names.
SECTIONS=()
section=
note_section() { SECTIONS+=("$1|$2|$3"); }

# The table of the sections: how long each took, and how far into the
# check it ended. The builds ran in the background, beside the tests.
print_sections() {
  ((${#SECTIONS[@]})) || return 0
  echo "== the sections (s: how long each took, and how far into the check it ended)"
  printf '   %-22s %6s %6s\n' section took ended
  local name seconds ended entry
  for entry in "${SECTIONS[@]}"; do
    IFS='|' read -r name seconds ended <<<"$entry"
    printf '   %-22s %6s %6s\n' "$name" "$seconds" "$ended"
  done
}

# Configures and builds one preset.
build_preset() {
  local preset=$1
  echo "== $preset: configure, build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$JOBS"
}

# Runs one preset's tests. Where the configure step can make network
# namespaces (as root), the tests that use port 29999 each run in one of
# their own and so side by side (cmake/own-network.cmake). A fresh tree has
# no times of its tests for ctest to start the longest first by; the gcc
# build's tests, run first, give them (the same tests natively).
test_preset() {
  local preset=$1
  shift
  echo "== $preset: test"
  local times=Testing/Temporary/CTestCostData.txt
  if [[ $preset != gcc && -f build/gcc/$times && ! -f build/$preset/$times ]]; then
    mkdir -p "build/$preset/Testing/Temporary"
    cp "build/gcc/$times" "build/$preset/$times"
  fi
  # The long run (label `long`) is left out; `make long-run` runs it.
  ctest --preset "$preset" -j "${CTEST_JOBS:-$TEST_JOBS}" \
    -LE "${SKIP_LABELS:-long}" "$@"
}

# The builds, in the order their tests run. Each is built by build_NAME.
BUILDS=(gcc mingw asan tsan release-program)

# Lowers the priority of the calling shell and what it starts to the
# scheduler's idle class, where a process runs only on a core that nothing
# else wants: a test that waits on the clock then gets its core the moment
# it wakes, as it would on an idle machine, however busy the compiler is.
# Where the idle class cannot be had, the lowest nice value.
idle_priority() {
  chrt --idle -p 0 "$BASHPID" >/dev/null 2>&1 ||
    renice -n 19 -p "$BASHPID" >/dev/null
}

# Runs the builds one after another. The first has the cores to itself;
# those after it run at idle priority, so that the tests beside them get a
# core whenever they want one. Each build's output goes to build/NAME.log; when
# it ends, build/NAME.status says its exit status, its seconds and how far
# into the check it ended. Stops at the first build that fails.
run_builds() {
  local name started status
  for name in "${BUILDS[@]}"; do
    [[ $name == "${BUILDS[0]}" ]] || idle_priority
    started=$SECONDS
    status=0
    # In the background and waited for, so that it runs under set -e.
    "build_$name" >"build/$name.log" 2>&1 </dev/null &
    wait $! || status=$?
    echo "$status $((SECONDS - started)) $((SECONDS - check_start))" \
      >"build/$name.status.new"
    mv "build/$name.status.new" "build/$name.status"
    ((status == 0)) || return "$status"
  done
}

# Starts the builds in the background, in a process group of their own, so
# that they can be stopped whole if the check ends early.
start_builds() {
  mkdir -p build
  local name
  for name in "${BUILDS[@]}"; do
    rm -f "build/$name.status" "build/$name.status.new"
  done
  set -m
  run_builds &
  builder=$!
  set +m
  echo "== the builds, one after another in the background: ${BUILDS[*]}" \
    "(their output: build/NAME.log)"
}

# Stops the builds where they stand, and lets them go on.
pause_builds() {
  [[ -n ${builder:-} ]] && kill -STOP -- -"$builder" 2>/dev/null || true
}
resume_builds() {
  [[ -n ${builder:-} ]] && kill -CONT -- -"$builder" 2>/dev/null || true
}

stop_builds() {
  if [[ -n ${builder:-} ]] && kill -0 "$builder" 2>/dev/null; then
    kill -- -"$builder" 2>/dev/null || true
    # A build that stands still takes its signal when it goes on.
    kill -CONT -- -"$builder" 2>/dev/null || true
    wait "$builder" 2>/dev/null || true
  fi
}

# Waits until the build NAME has ended, then says how long it took, or shows
# its log and fails if it failed.
wait_for_build() {
  local name=$1 from=$SECONDS
  section="$name build"
  until [[ -f build/$name.status ]]; do
    if ! kill -0 "$builder" 2>/dev/null; then
      # Wait for the status the builder may have written as it ended.
      [[ -f build/$name.status ]] && break
      echo "== $name: the builds stopped before it"
      return 1
    fi
    sleep 1
  done
  local status seconds ended
  read -r status seconds ended <"build/$name.status"
  if ((status != 0)); then
    cat "build/$name.log"
    echo "== $name: configure, build failed (its log: build/$name.log)"
    return 1
  fi
  echo "== $name: configure, build took $seconds s in the background," \
    "ended $ended s into the check: $(tail -n 1 "build/$name.log")"
  note_section "$name build" "$seconds" "$ended"
  if ((SECONDS - from > 0)); then
    echo "   (the tests waited $((SECONDS - from)) s for it)"
  fi
}

# Each libFuzzer target, built in the asan tree (ASan and UBSan, and the
# fuzzers' instrumentation), side by side for a bounded number of inputs
# from its seed corpus, and for a bounded time. New inputs go to a scratch
# folder in the build tree, never into the committed corpus; a crash or a
# failed check fails.
FUZZ_SECONDS=60
FUZZ_TARGETS=(insim_link_fuzzer dispatch_fuzzer race_log_fuzzer plan_fuzzer
  obs_session_fuzzer name_decoder_fuzzer feed_fuzzer)
run_fuzz() {
  echo "== fuzz: the asan build's fuzz targets, ${FUZZ_SECONDS} s at most each"
  local target
  local -A pids=()
  for target in "${FUZZ_TARGETS[@]}"; do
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

# Windows: the cross-built .exe files run under Wine, in prefixes of their
# own under build/. Nothing of Wine may write into a test's output, so its
# diagnostics and its crash debugger are off.
WINE_PREFIX_ROOT=$PWD/build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES=winedbg.exe=d
# The Windows end-to-end tests run in this many shards side by side, each
# with a Wine server of its own in a network namespace of its own: three
# from twelve cores, two from eight; one shard is the tests one after
# another, eleven minutes. Below eight cores the programs under Wine need
# the cores whole: on two, two shards beside a build at idle priority took
# 1.4 cores of the two, starved the build, and left the program under Wine
# unable to answer a keep-alive for 10 s. So there one shard runs, and the
# builds stand still while it does (WINE_ALONE).
WINE_SHARDS=${WINE_SHARDS:-$((JOBS >= 12 ? 3 : JOBS >= 8 ? 2 : 1))}
WINE_ALONE=${WINE_ALONE:-$((JOBS < 8 ? 1 : 0))}

# The prefixes: the one the mingw build makes, and a copy for each shard.
wine_prefixes() {
  echo "$WINE_PREFIX_ROOT"
  local shard
  for ((shard = 0; shard < WINE_SHARDS; ++shard)); do
    echo "$WINE_PREFIX_ROOT-$shard"
  done
}

stop_wine() {
  local prefix
  while read -r prefix; do
    [[ -d $prefix ]] || continue
    WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1 || true
  done < <(wine_prefixes)
}

# Makes Wine's prefix; half a minute, most of it waiting, so it runs beside
# the build. The build itself runs no Windows program: the mingw preset lists
# each test program's tests when ctest starts.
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

# Starts the Wine server of the prefix WINEPREFIX and its services, which
# then stay for the tests: services started by a test's first program would
# hold that test's pipes open, and the test would wait on them for ever.
start_wine() {
  wineserver -p </dev/null >/dev/null 2>&1 || true # may run already
  wineboot </dev/null >/dev/null 2>&1
}

# A copy of the prefix the mingw build made for each shard of the end-to-end
# tests: its files linked, not copied, but its registry copied, as each
# server writes its own; and no note of the first prefix's server, so that
# each copy gets a server of its own.
copy_wine_prefix() {
  local shard prefix
  for ((shard = 0; shard < WINE_SHARDS; ++shard)); do
    prefix=$WINE_PREFIX_ROOT-$shard
    rm -rf "$prefix"
    cp -al "$WINE_PREFIX_ROOT" "$prefix"
    rm -f "$prefix"/*.reg "$prefix/wineserver"
    cp "$WINE_PREFIX_ROOT"/*.reg "$prefix/"
  done
}

# The Windows tests: the end-to-end tests in their shards, then the unit
# tests on the prefix the build made. Each unit test starts a Wine program,
# which takes a core for a while: beside the end-to-end tests, the starts
# kept the end-to-end tests' own programs from starting for half a minute
# on two busy cores. So the unit tests come after them, and no more of them
# at a time than there are cores.
run_windows() {
  copy_wine_prefix
  local e2e=0 unit=0
  if ((WINE_ALONE)); then
    echo "== mingw: the builds stand still while the end-to-end tests run"
    pause_builds
  fi
  run_windows_e2e || e2e=$?
  ((WINE_ALONE)) && resume_builds
  # Now and then Wine fails to start a test program at all: it ends at
  # once, having written nothing, not even GoogleTest's first line. Such a
  # test runs once more; a test that fails in the program fails twice.
  (
    export WINEPREFIX=$WINE_PREFIX_ROOT
    start_wine
    CTEST_JOBS=$JOBS test_preset mingw --repeat until-pass:2
  ) || unit=$?
  stop_wine
  ((unit == 0 && e2e == 0))
}

# The end-to-end tests under Wine, one "PROGRAM TEST SECONDS" line each:
# every test of the end-to-end program, then the recorder's film test
# against a real OBS. The seconds are those the test took natively in this
# check's gcc tests, 1 where it did not run there.
windows_e2e_tests() {
  local e2e=$1 obs=$2 listing
  local times=build/gcc/Testing/Temporary/CTestCostData.txt
  listing=$("$e2e" --gtest_list_tests) || {
    echo "== mingw: $e2e cannot list its tests" >&2
    return 1
  }
  {
    awk -v program="$e2e" '
      /^[^ ].*\.$/ { suite = $1; next }
      /^  [^ ]/ { print program, suite $1 }' <<<"$listing"
    echo "$obs RecorderTest.FilmsAShortPlanIntoOneCutVideoWithChapters"
  } | awk -v times="$times" '
    BEGIN {
      while ((getline line < times) > 0) {
        if (line == "---") break
        split(line, f, " ")
        seconds[f[1]] = f[3]
      }
    }
    { print $1, $2, ($2 in seconds) ? seconds[$2] : 1 }'
}

# Deals "PROGRAM TEST SECONDS" lines out to SHARDS shards, the longest test
# first, each to the shard with the fewest seconds so far: prints
# "SHARD PROGRAM TEST SECONDS" lines.
deal_tests() {
  sort -k3,3gr | awk -v shards="$1" '{
    best = 0
    for (i = 1; i < shards; ++i)
      if (load[i] < load[best]) best = i
    load[best] += $3
    print best, $0
  }'
}

# Runs a shard's tests, "PROGRAM TEST" lines on standard input, in the
# network namespace and under the Wine server of its prefix (WINEPREFIX):
# one run of each program with a filter of its tests. Wine's server, not the
# program, makes the program's sockets, so the program's 127.0.0.1 is that
# of the namespace its server runs in: a server of its own in each.
run_shard() {
  local tests programs program failed=0
  tests=$(cat)
  start_wine
  programs=$(awk '!seen[$1]++ { print $1 }' <<<"$tests")
  for program in $programs; do
    local filter
    filter=$(awk -v p="$program" '$1 == p { print $2 }' <<<"$tests" |
      paste -sd:)
    "$program" --gtest_filter="$filter" || failed=1
  done
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  ((failed == 0))
}

# The end-to-end tests are native programs that start the program under
# test; here they start the .exe under Wine, against the stand-in simulator
# running natively (and, for the recorder's film test, a real OBS). Each
# shard runs in a network namespace of its own, with its own Wine server on
# its own copy of the prefix, so that the shards each have a port 29999 and
# run side by side. Without namespaces (not root) they run one after
# another on the machine's port.
run_windows_e2e() {
  # Named from here, where the shards run too: the lists split on blanks.
  local e2e=build/gcc/shotwright_e2e_tests
  local obs=build/gcc/shotwright_obs_tests
  if [[ ! -x $e2e || ! -x $obs ]]; then
    echo "== mingw: no $e2e or $obs, end-to-end tests under Wine skipped"
    return
  fi
  local shards=$WINE_SHARDS
  local -a launcher=(e2e/own_network.sh)
  if ! e2e/own_network.sh true 2>/dev/null; then
    shards=1
    launcher=()
  fi
  echo "== mingw: end-to-end tests, shotwright.exe under Wine, in $shards" \
    "shards side by side"
  local dealt
  dealt=$(windows_e2e_tests "$e2e" "$obs" | deal_tests "$shards") || return
  local shard
  local -a shard_pids=()
  for ((shard = 0; shard < shards; ++shard)); do
    awk -v s="$shard" '$1 == s { n++; t += $4 }
      END { printf "   shard %d: %d tests, %d s natively\n", s, n, t }' \
      <<<"$dealt"
    awk -v s="$shard" '$1 == s { print $2, $3 }' <<<"$dealt" |
      WINEPREFIX=$WINE_PREFIX_ROOT-$shard \
        SHOTWRIGHT_EXE=$PWD/build/mingw/shotwright.exe \
        SHOTWRIGHT_COMMAND_PREFIX=wine "${launcher[@]}" bash -c \
        "$(declare -f start_wine run_shard); run_shard" \
        >"build/mingw/e2e-shard-$shard.log" 2>&1 &
    shard_pids+=($!)
  done
  local failed=0
  for ((shard = 0; shard < shards; ++shard)); do
    local log=build/mingw/e2e-shard-$shard.log
    if wait "${shard_pids[$shard]}"; then
      cat "$log"
      echo "== mingw: end-to-end shard $shard passed"
    else
      cat "$log"
      echo "== mingw: end-to-end shard $shard failed (its log: $log)"
      failed=1
    fi
  done
  ((failed == 0))
}

# timed NAME COMMAND...: runs a stage of tests, NAME in the table, and says
# how long it took, or that it failed.
timed() {
  local name=$1 start=$SECONDS
  shift
  section=$name
  if ! "$@"; then
    echo "== $name failed after $((SECONDS - start)) s, $(since_start)"
    return 1
  fi
  echo "== $name took $((SECONDS - start)) s, ended $(since_start)"
  note_section "$name" "$((SECONDS - start))" "$((SECONDS - check_start))"
}

# The builds. Each joins its commands with && so that a failure counts even
# where the caller runs them in a condition.

build_gcc() { build_preset gcc; }
build_asan() { build_preset asan; }
build_tsan() { build_preset tsan; }

# The optimised program that users get, built as they get it, file by
# file: some warnings show only there. The tests at that optimisation run in
# the Windows stage, whose cross build is g++ 12 at -O3 too; building them
# twice would add minutes and no check. A third more than -O2 on every file
# of the gcc build, which the tests wait for, it comes last, beside them.
build_release-program() { build_preset release-program; }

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
# about. Its libFuzzer targets run after its tests.
# The tests against a real OBS (label `obs`) run once, in the gcc build: the
# recorder's thread and its WebSocket run under both sanitizers in every
# film of the end-to-end tests, and OBS adds nothing they could find.
asan_tests() {
  SKIP_LABELS='long|obs' test_preset asan
}

tsan_tests() {
  SKIP_LABELS='long|obs' test_preset tsan
}

# start_stage NAME COMMAND...: starts a stage of tests in the background,
# its output in build/NAME.out; when it ends, build/NAME.stage says its exit
# status, its seconds and how far into the check it ended. Its pid is in $!
# for end_stage.
start_stage() {
  local name=$1
  shift
  rm -f "build/$name.stage"
  (
    started=$SECONDS status=0
    "$@" >"build/$name.out" 2>&1 </dev/null || status=$?
    echo "$status $((SECONDS - started)) $((SECONDS - check_start))" \
      >"build/$name.stage"
  ) &
}

# end_stage NAME PID: waits for a stage that start_stage started, shows its
# output, and says how long it took and how far into the check it ended, or
# that it failed.
end_stage() {
  local name=$1 pid=$2 status took ended
  section=$name
  wait "$pid" || true
  cat "build/$name.out"
  if [[ ! -f build/$name.stage ]]; then
    echo "== $name ended without a word, $(since_start)"
    return 1
  fi
  read -r status took ended <"build/$name.stage"
  if ((status != 0)); then
    echo "== $name failed after $took s, $ended s into the check"
    return 1
  fi
  echo "== $name took $took s, ended $ended s into the check"
  note_section "$name" "$took" "$ended"
}

# The fuzzers at idle priority: they take what cores the tests beside them
# leave, up to their bound of inputs or time.
idle_fuzz() {
  idle_priority
  run_fuzz
}

# The two sanitizer builds' tests side by side, each in network namespaces
# of its own, and the fuzzers beside them; the tsan tests start once their
# build, which runs beside the asan tests, is done.
sanitizer_tests() {
  start_stage "asan tests" asan_tests
  local asan=$!
  start_stage fuzz idle_fuzz
  local fuzz=$!
  local failed=0
  if wait_for_build tsan; then
    start_stage "tsan tests" tsan_tests
    local tsan=$!
    end_stage "tsan tests" "$tsan" || failed=1
  else
    failed=1
  fi
  end_stage "asan tests" "$asan" || failed=1
  end_stage fuzz "$fuzz" || failed=1
  ((failed == 0))
}

# On the way out, pass or fail: the builds and Wine stopped, the table of
# the sections, and the section that failed.
finish() {
  local status=$?
  stop_builds
  stop_wine
  if ((status != 0)); then
    print_sections
    echo "== the check FAILED in ${section:-its set-up}, after $((SECONDS - check_start)) s"
  fi
  return "$status"
}
trap finish EXIT
start_builds
wait_for_build gcc
timed "gcc tests, bench" gcc_tests_and_bench
wait_for_build mingw
timed "Windows tests" run_windows
wait_for_build asan
sanitizer_tests
wait_for_build release-program

section=
note_section total "$((SECONDS - check_start))" "$((SECONDS - check_start))"
print_sections
echo "== all checks passed in $((SECONDS - check_start)) s"
