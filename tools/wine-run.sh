#!/usr/bin/env bash
# Runs a Windows program under Wine, quietly: the emulator CMake uses for the
# mingw preset's tests. tools/check.sh prepares the prefix and starts the
# server once; run by hand, the defaults below still apply.
#
# WINEDEBUG=-all and no winedbg: a crash must not print Wine's diagnostics or
# a debugger dump into the program's standard output.
set -euo pipefail
: "${WINEPREFIX:=$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}"
: "${WINEDEBUG:=-all}"
: "${WINEDLLOVERRIDES:=winedbg.exe=d}"
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
exec wine "$@"
