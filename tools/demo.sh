#!/usr/bin/env bash
# `make demo`: builds the director and the stand-in simulator, then runs the
# session of demo/session.txt with the director connected to the stand-in on
# 127.0.0.1:29999, and prints the stand-in's timeline of what the director
# did. The session plays its cameras back twice, in play mode and in path
# mode, and the timeline's summary says how far the camera was from each
# camera's view at its time in each. A second, short session
# (demo/recover.txt) starts the director again in the same folder and
# brings the first run's cameras back. A third (demo/race.txt) lets the
# auto director film the stand-in's scripted race, the most of it at eight
# times the speed, while a scan records it, writes its log and draws its
# chart. A fourth (demo/film.txt) plans a one-minute reel of highlights
# from that scan and films it, its broadcast graphics served at the address
# it prints (docs/graphics.md). Ends by itself after about two and a half
# minutes.
#
# The director runs in the demo's work folder, BUILDDIR/demo, and keeps its
# cameras in the cameras folder there; each demo starts with none.
#
#   tools/demo.sh                      install packages, build, run
#   tools/demo.sh --no-build BUILDDIR  run the binaries in BUILDDIR as they are
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/demo
if [[ "${1:-}" == "--no-build" ]]; then
  build_dir=${2:?--no-build needs the build directory}
else
  # The program and the stand-in alone: no test or benchmark packages.
  ./tools/deps.sh --program
  echo "== building shotwright and shotwright-sim"
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSHOTWRIGHT_TESTS=OFF -DSHOTWRIGHT_BENCHMARKS=OFF >/dev/null
  cmake --build "$build_dir" -j "$(nproc)" --target shotwright shotwright-sim
fi

work="$build_dir/demo"
mkdir -p "$work"
rm -rf "$work/cameras"
director_exe="$(cd "$build_dir" && pwd)/shotwright"

# Runs the stand-in with the session script $1 (and any further stand-in
# options) and the director against it, in the work folder, its console log
# going to $work/$2. Returns the stand-in's exit status.
run_session() {
  local script=$1 log=$2
  shift 2
  rm -f "$work/ready"
  echo "== starting the stand-in simulator with $script${*:+ $*}"
  "$build_dir/shotwright-sim" --script "$script" --port 29999 \
    --ready-file "$work/ready" --connect-timeout 15 "$@" &
  local sim=$!

  # The director must find the stand-in listening, or it ends at once.
  for _ in $(seq 150); do
    [[ -s "$work/ready" ]] && break
    kill -0 "$sim" 2>/dev/null || break
    sleep 0.1
  done
  local sim_rc=0
  if [[ ! -s "$work/ready" ]]; then
    wait "$sim" || sim_rc=$?
    echo "== the stand-in did not start listening (exit $sim_rc)"
    return 1
  fi

  echo "== starting the director in $work; its console log goes to $work/$log"
  (cd "$work" && exec "$director_exe") >"$work/$log" 2>&1 &
  local director=$!

  wait "$sim" || sim_rc=$?

  # The director ends when the simulator closes the connection; give it a
  # moment, then stop it if it has not.
  for _ in $(seq 50); do
    kill -0 "$director" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$director" 2>/dev/null; then
    echo "== the director is still running; stopping it"
    kill "$director" 2>/dev/null || true
  fi
  wait "$director" 2>/dev/null || true

  local lines
  lines=$(wc -l <"$work/$log")
  echo
  echo "== the director's console log: $work/$log, $lines lines; it begins:"
  head -n 6 "$work/$log" | sed 's/^/   | /'
  echo "   | ..."
  echo "   and ends:"
  tail -n 2 "$work/$log" | sed 's/^/   | /'
  return "$sim_rc"
}

sim_rc=0
run_session demo/session.txt director.log || sim_rc=$?
if ((sim_rc == 0)); then
  echo
  echo "== the session saved its cameras in $work/cameras/demo.json"
  echo "   and drew them in $work/cameras/demo.svg: open it in a browser"
  echo
  run_session demo/recover.txt director-recover.log || sim_rc=$?
fi
if ((sim_rc == 0)); then
  echo
  rm -rf "$work/races"
  run_session demo/race.txt director-race.log --race || sim_rc=$?
fi
if ((sim_rc == 0)); then
  echo
  echo "== the scan of the race, recorded while the auto director filmed it:"
  grep -m1 "^scan: [0-9]* cars" "$work/director-race.log" | sed 's/^/   | /' || true
  echo "   the log is $work/races/demo_race.json, its chart"
  echo "   $work/races/demo_race.svg: open it in a browser"
  echo
  rm -rf "$work/plans"
  echo "== while the film runs, its graphics are at http://127.0.0.1:29990/overlay:"
  echo "   open it in a browser (tools/render_page.sh draws it over a black frame)"
  run_session demo/film.txt director-film.log --race || sim_rc=$?
fi
if ((sim_rc == 0)); then
  echo
  echo "== the one-minute reel of the race, planned from the scan and filmed:"
  grep -m1 "^plan: [0-9]" "$work/director-film.log" | sed 's/^/   | /' || true
  grep -m1 "^film: done" "$work/director-film.log" | sed 's/^/   | /' || true
  echo "   the plan is $work/plans/demo_race-1min.json, its picture"
  echo "   $work/plans/demo_race-1min.svg: open it in a browser"
fi
exit "$sim_rc"
