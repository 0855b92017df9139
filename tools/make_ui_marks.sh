#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Draws the theme's small marks (the tick of a checked box, the spin boxes' arrows) into
# assets/ui/ at 1x and 2x, so the style sheet needs no image plugin. Run again after a change;
# needs ImageMagick.
set -euo pipefail
OUT=$(cd "$(dirname "$0")/.." && pwd)/assets/ui
mkdir -p "$OUT"
S=8   # drawn large, then shrunk: smooth edges

mark() {   # name width height draw-command
  local name=$1 w=$2 h=$3 draw=$4
  for scale in 1 2; do
    local suffix=""; [ "$scale" = 2 ] && suffix="@2x"
    local big_w=$((w * scale * S)) big_h=$((h * scale * S)) k=$((scale * S))
    convert -size "${big_w}x${big_h}" xc:none -fill none -stroke none \
      -draw "scale $k,$k $draw" -resize "$((w * scale))x$((h * scale))" \
      -strip "PNG32:$OUT/$name$suffix.png"
  done
}

mark check 14 14 "stroke white stroke-width 2.2 stroke-linecap round stroke-linejoin round fill none polyline 3,7.4 6,10.4 11,4"
mark arrow_up 9 5 "fill #cbd5e1 polygon 0,5 4.5,0 9,5"
mark arrow_down 9 5 "fill #cbd5e1 polygon 0,0 4.5,5 9,0"
