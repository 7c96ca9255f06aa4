#!/usr/bin/env bash
# The demo as a test: runs tools/demo.sh on the binaries of BUILDDIR and checks
# that the timeline shows the cameras captured, played back in order in play
# mode and then in path mode with the camera's distance from each view at its
# stamp, the tracking moves, the save, the second run bringing the cameras
# back, and the third filming the stand-in's race. Exits 77 (skipped) while
# BUILDDIR's shotwright is still the start-up stub, which does not report its
# connection on the console.
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:?usage: tools/demo_test.sh BUILDDIR}

# Another run may hold the port for a while; wait for it rather than fail.
for attempt in $(seq 20); do
  rm -f "$build_dir/demo/director.log" "$build_dir/demo/director-recover.log"
  out=$(./tools/demo.sh --no-build "$build_dir" 2>&1)
  rc=$?
  [[ "$out" == *"cannot listen on 127.0.0.1:29999"* ]] || break
  echo "port 29999 is taken (attempt $attempt); waiting"
  sleep 5
done
echo "$out"
log="$build_dir/demo/director.log"
if [[ -f "$log" ]] && ! grep -q "Its happening! Connected to LFS" "$log"; then
  echo "SKIP: $build_dir/shotwright does not report its connection; it is the start-up stub, not the full director yet"
  exit 77
fi
if ((rc != 0)); then
  echo "FAIL: the demo ended with $rc"
  exit 1
fi

# Each pattern must appear, in this order.
expected=(
  "connected: program \"Shotwright!\""
  "capture #1: the program asked for the camera view (TINY_SCP ReqI 1)"
  "capture #2: the program asked for the camera view (TINY_SCP ReqI 2)"
  "capture #3: the program asked for the camera view (TINY_SCP ReqI 3)"
  "seek: the program moved the replay to"
  "camera: capture #1"
  "at the stamp of capture #1"
  "camera: capture #2"
  "at the stamp of capture #2"
  "camera: capture #3"
  "at the stamp of capture #3"
  "screen: path: the camera glides through 3 cameras"
  "path: "
  "at the stamp of capture #1"
  "(on the path)"
  "at the stamp of capture #3"
  "(on the path)"
  "place tracking camera: the program asked for the camera view (TINY_SCP ReqI 177)"
  "tracking: "
  "screen: [New Camera] = insert new camera with current view at current time"
  "screen: saved 3 cameras as cameras/demo.json"
  "Summary: 3 captures"
  " path packets ("
  "At the captures' stamps, the camera's distance from their views: playing saved cameras #1 "
  "; on the path #1 "
  "2 cameras kept in cameras/autosave/"
  "cameras/demo.svg: open it in a browser"
  "starting the stand-in simulator with demo/recover.txt"
  "screen: type /o help for keys and help!"
  "screen: type /o recover to bring back the 2 cameras of an earlier run"
  "you: /o recover"
  "screen: recovered 2 cameras of an earlier run"
  "screen: loaded 3 cameras from cameras/demo.json"
  "screen: saved, newest first: demo"
  "Buttons on the screen at the end:"
  "[2 cam 2 at "
  "starting the stand-in simulator with demo/race.txt --race"
  "race: 12 players announced (IS_NPL)"
  "screen: scan: play the replay through the race (any replay speed); /o scan again ends it"
  "you: /o auto"
  "race: the start: 12 cars leave the grid for 7 laps (IS_RST)"
  "you: /o lock Mia"
  "race: Ruth Okafor and Tomas Berg touch at 4.5 m/s (IS_CON)"
  "you: speed 8"
  "race: Lena Hart and Jonas Ferreira touch at 1.8 m/s (IS_CON), too lightly to matter"
  "race: Dev Rao retires (IS_PLL)"
  "race: Kai Moreno enters the pit lane (IS_PLA Fact 1)"
  "race: Kai Moreno leaves the pit lane (IS_PLA Fact 0)"
  "race: Дмитрий Волков and Ivy Laurent touch at 6.0 m/s (IS_CON)"
  "race: Tomas Berg enters the pit lane (IS_PLA Fact 1)"
  "race: Mia Kovac takes the flag in P1 (IS_FIN)"
  "race: Mia Kovac's result is confirmed: P1 (IS_RES)"
  "Race summary: "
  "switches by the program: "
  "Race script: what the replay holds"
  "spin: Kai Moreno, the car's heading more than 45 deg off its direction of motion"
  "finish: Mia Kovac wins"
  "the replay ends (IS_RIP TTime)"
  "Result, as IS_RES confirms it"
  "  P1 Mia Kovac, 7 laps, "
  "starting the stand-in simulator with demo/film.txt --race"
  "you: /o plan demo_race 1"
  "screen: plan: 1:00 in "
  "you: /o film demo_race-1min"
  "screen: film: demo_race-1min ready: 1:00 in "
  "jump: the program moved the replay from "
  "screen: film: done: 1:00 filmed"
  "the script's incidents and overtakes"
)
rest=$out
for pattern in "${expected[@]}"; do
  if [[ "$rest" != *"$pattern"* ]]; then
    echo "FAIL: missing, in order: $pattern"
    exit 1
  fi
  rest=${rest#*"$pattern"}
done
# The director ran in the demo's folder, not here.
for file in demo.json demo.svg; do
  if [[ ! -s "$build_dir/demo/cameras/$file" ]]; then
    echo "FAIL: no $build_dir/demo/cameras/$file"
    exit 1
  fi
done
if ! grep -q "<svg" "$build_dir/demo/cameras/demo.svg"; then
  echo "FAIL: $build_dir/demo/cameras/demo.svg is no picture"
  exit 1
fi
# The scan ended by itself at the replay's end and wrote its log and chart.
if ! grep -q "^scan: 12 cars, .*: races/demo_race.json$" \
    "$build_dir/demo/director-race.log"; then
  echo "FAIL: the scan of the race did not say what it wrote"
  exit 1
fi
for file in demo_race.json demo_race.svg; do
  if [[ ! -s "$build_dir/demo/races/$file" ]]; then
    echo "FAIL: no $build_dir/demo/races/$file"
    exit 1
  fi
done
# The plan was written with its picture, and the film played it through.
for file in demo_race-1min.json demo_race-1min.svg; do
  if [[ ! -s "$build_dir/demo/plans/$file" ]]; then
    echo "FAIL: no $build_dir/demo/plans/$file"
    exit 1
  fi
done
# The reel opens on the start and ends on the winner at the line.
plan="$build_dir/demo/plans/demo_race-1min.json"
if [[ "$(grep -m1 '"time"' "$plan")" != *'"why": "the start"'* ]]; then
  echo "FAIL: the reel does not open on the start"
  exit 1
fi
if ! grep -q '"why": "the finish"' "$plan"; then
  echo "FAIL: the reel does not show the winner at the line"
  exit 1
fi
if [[ -e cameras ]]; then
  echo "FAIL: the demo wrote a cameras folder into $PWD"
  exit 1
fi
echo "PASS: the demo's timeline shows captures, playback in order in play and in path mode, tracking, a save, a recover, the race, its scan, and a plan of it filmed"
