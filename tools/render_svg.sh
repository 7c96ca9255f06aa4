#!/usr/bin/env bash
# Renders an SVG file to a PNG with headless Chromium (Debian's `chromium`),
# 1280 px wide, as tall as the picture, so that a person can look at it.
#
# Usage: tools/render_svg.sh PICTURE.svg [OUT.png]   (default: PICTURE.png)
set -euo pipefail

if (($# < 1 || $# > 2)); then
  echo "usage: $0 PICTURE.svg [OUT.png]" >&2
  exit 2
fi
svg=$(realpath "$1")
out=${2:-${1%.svg}.png}
out=$(realpath -m "$out")

browser=$(command -v chromium || command -v chromium-browser || true)
if [[ -z $browser ]]; then
  echo "chromium is not installed: apt-get install -y chromium" >&2
  exit 1
fi

# The window is as tall as the picture's height attribute, plus the page's
# margin.
height=$(grep -o -m1 '<svg[^>]*height="[0-9.]*"' "$svg" |
         sed 's/.*height="\([0-9]*\).*/\1/')
height=$(( ${height:-800} + 16 ))

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
"$browser" --headless --no-sandbox --disable-gpu --disable-quic \
  --no-first-run --disable-background-networking --disable-component-update \
  --disable-sync --user-data-dir="$profile" --hide-scrollbars \
  --screenshot="$out" --window-size=1280,"$height" "file://$svg" \
  >/dev/null 2>&1
echo "$out"
