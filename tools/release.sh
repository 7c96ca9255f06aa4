#!/usr/bin/env bash
# Makes the release archives in build/release/:
#   shotwright-<version>-linux-x86_64.tar.gz   shotwright, README.md, LICENSE, docs/
#   shotwright-<version>-windows-x86_64.zip    shotwright.exe, README.md, LICENSE, docs/
# Each is built from scratch in a tree of its own, optimised and without the
# tests, the stand-in or the benchmarks; run tools/check.sh for those. The
# archives are flat: the program beside the README, the guides in docs/, so
# the README's links work in the unpacked folder.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/deps.sh --program g++-mingw-w64-x86-64-posix

OUT=build/release
JOBS=$(nproc)

# package <name> <archive suffix> [cmake arguments...]: configure, build and pack one archive.
package() {
  local name=$1 suffix=$2
  shift 2
  local tree=$OUT/$name
  echo "== release: $name"
  rm -rf "$tree"
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DSHOTWRIGHT_TESTS=OFF -DSHOTWRIGHT_STANDIN=OFF -DSHOTWRIGHT_BENCHMARKS=OFF \
    -DCMAKE_INSTALL_BINDIR=. -DCMAKE_INSTALL_DOCDIR=. "$@" >/dev/null
  cmake --build "$tree" -j "$JOBS"
  (cd "$tree" && cpack -B "$PWD/package" >/dev/null)
  mv "$tree"/package/shotwright-*."$suffix" "$OUT"/
}

mkdir -p "$OUT"
rm -f "$OUT"/shotwright-*.zip "$OUT"/shotwright-*.tar.gz
package linux tar.gz -DCMAKE_CXX_COMPILER=g++
package windows zip --toolchain cmake/mingw-w64-x86_64.cmake

echo "== release archives:"
for archive in "$OUT"/shotwright-*.tar.gz "$OUT"/shotwright-*.zip; do
  echo "$archive"
  cmake -E tar tf "$archive" | sed 's/^/    /'
done
