#!/usr/bin/env bash
# Makes sure the Debian packages for building are installed, with any further
# packages named as arguments. Installs the missing ones when run as root;
# otherwise names them and fails.
#
#   tools/deps.sh --program [PACKAGE...]  what the program and the stand-in need
#   tools/deps.sh [PACKAGE...]            that, plus the tests and benchmarks
set -euo pipefail

PACKAGES=(cmake ninja-build g++ nlohmann-json3-dev nettle-dev libwebsocketpp-dev libasio-dev)
if [[ ${1:-} == --program ]]; then
  shift
else
  PACKAGES+=(clang libgtest-dev libgmock-dev libbenchmark-dev libtinyxml2-dev)
fi
PACKAGES+=("$@")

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
