#!/usr/bin/env bash
# Makes sure the Debian packages for building and testing are installed,
# with any further packages named as arguments. Installs the missing ones
# when run as root; otherwise names them and fails.
set -euo pipefail

PACKAGES=(cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev
          nlohmann-json3-dev
          "$@")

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
