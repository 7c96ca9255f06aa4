#!/usr/bin/env bash
# `make demo`: builds the director and the stand-in simulator, then runs the
# session of demo/session.txt with the director connected to the stand-in on
# 127.0.0.1:29999, and prints the stand-in's timeline of what the director
# did. Ends by itself after about 25 seconds.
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
rm -f "$work/ready"

echo "== starting the stand-in simulator with demo/session.txt"
"$build_dir/shotwright-sim" --script demo/session.txt --port 29999 \
  --ready-file "$work/ready" --connect-timeout 15 &
sim=$!

# The director must find the stand-in listening, or it ends at once.
for _ in $(seq 150); do
  [[ -s "$work/ready" ]] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -s "$work/ready" ]]; then
  sim_rc=0
  wait "$sim" || sim_rc=$?
  echo "== the stand-in did not start listening (exit $sim_rc)"
  exit 1
fi

echo "== starting the director; its console log goes to $work/director.log"
"$build_dir/shotwright" >"$work/director.log" 2>&1 &
director=$!

sim_rc=0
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

lines=$(wc -l <"$work/director.log")
echo
echo "== the director's console log: $work/director.log, $lines lines; it begins:"
head -n 6 "$work/director.log" | sed 's/^/   | /'
exit "$sim_rc"
