#!/usr/bin/env bash
# Runs every benchmark and prints one table: the function benchmarks
# (Google Benchmark) and the driver that times the running program against
# the stand-in simulator on 127.0.0.1:29999.
#
#   tools/bench.sh [--quick]      (make bench)
#
# As root it runs inside a network namespace of its own, so that port 29999
# is never shared with anything else on the machine. Google Benchmark's own
# report goes to build/gcc/bench.log.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) == 0 && -z ${SHOTWRIGHT_BENCH_NETNS:-} ]]; then
  ./tools/deps.sh
  exec env SHOTWRIGHT_BENCH_NETNS=1 unshare -n bash -c \
    'ip link set lo up && exec "$0" "$@"' "$0" "$@"
fi

# Five repetitions, of which the median counts: the machine may be shared.
quick=(--benchmark_repetitions=5)
driver=()
if [[ ${1:-} == --quick ]]; then
  quick=(--benchmark_min_time=0.05)
  driver=(--quick)
fi

cmake --preset gcc >/dev/null
cmake --build --preset gcc -j "$(nproc)" --target shotwright \
  shotwright_benchmarks shotwright_perftest >/dev/null

echo "shotwright benchmarks, $(nproc) cores," \
  "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
  "Linux $(uname -r)"
# The header once; each program prints its rows in the same columns
# (bench/perf_table.h).
printf '%-44s %14s %14s %8s  %s\n' figure measured baseline ratio goal
build/gcc/shotwright_benchmarks "${quick[@]}" 2>build/gcc/bench.log
build/gcc/shotwright_perftest "${driver[@]}"
