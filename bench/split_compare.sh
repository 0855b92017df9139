#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Two-zone benchmarks, written to bench/results/split.md:
#  1. compose_split_zones at 300 DPI (a 20 x 9.5 cm mug wrap from two 24-megapixel JPEGs) side by
#     side with the same composition in Pillow, runs interleaved, medians and their ratio, and the
#     pixel difference between the two results;
#  2. the preview's recomposition per mouse move while dragging (two 1600 px copies into a
#     720 x 500 render, overlay and paint included), pinned to two cores.
#
# usage: bench/split_compare.sh [BUILD] [RUNS] [MOVES]   (defaults build, 7 and 120)
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-7}
MOVES=${3:-120}
cd "$(dirname "$0")/.."
PY=/usr/bin/python3
OUT=bench/results/split.md
WORK=$BUILD/bench/split_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target split_bench -j8 >/dev/null
BENCH=$BUILD/bench/split_bench
export QT_QPA_PLATFORM=offscreen

# Photo-like 24-megapixel JPEGs (smooth colour fields, fine grain, a gradient), made once.
"$PY" - "$WORK" <<'PYEOF'
import os, sys
from PIL import Image
work = sys.argv[1]
for name, (w, h), sigma in (("photo_a.jpg", (6000, 4000), 70), ("photo_b.jpg", (4000, 6000), 90)):
    path = os.path.join(work, name)
    if os.path.exists(path):
        continue
    coarse = Image.merge("RGB", [Image.effect_noise((w // 24, h // 24), sigma) for _ in range(3)])
    img = coarse.resize((w, h), Image.BICUBIC)
    img = Image.blend(img, Image.effect_noise((w, h), 25).convert("RGB"), 0.2)
    img = Image.blend(img, Image.linear_gradient("L").resize((w, h)).convert("RGB"), 0.3)
    img.save(path, quality=90)
PYEOF
A="$WORK/photo_a.jpg"
B="$WORK/photo_b.jpg"

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

: >"$WORK/ours.txt"
: >"$WORK/pillow.txt"
for _ in $(seq "$RUNS"); do
  "$BENCH" compose "$A" "$B" --size 20x9.5 --save "$WORK/ours.png" >>"$WORK/ours.txt" 2> >(grep -v QStandardPaths >&2)
  "$PY" bench/split_pillow.py "$A" "$B" --size 20x9.5 --save "$WORK/pillow.png" >>"$WORK/pillow.txt"
done
OURS=$(median <"$WORK/ours.txt")
PIL_MS=$(median <"$WORK/pillow.txt")
RATIO=$(awk -v p="$PIL_MS" -v o="$OURS" 'BEGIN {printf "%.2f", p / o}')
DIFF=$("$PY" - "$WORK/ours.png" "$WORK/pillow.png" <<'PYEOF'
import sys
from PIL import Image, ImageChops, ImageStat
a, b = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
assert a.size == b.size, (a.size, b.size)
d = ImageChops.difference(a, b)
print(f"{a.size[0]} x {a.size[1]} px, max difference {max(hi for lo, hi in d.getextrema())} levels, "
      f"mean {sum(ImageStat.Stat(d).mean) / 3:.3f}")
PYEOF
)

# Two cores: pinned with taskset. hardware_concurrency() ignores the affinity mask, so the
# resampler would still start 15 workers on those two cores; a two-core machine starts two. The
# second run reports two processors, as such a machine would.
printf 'int get_nprocs(void) { return 2; }\nint get_nprocs_conf(void) { return 2; }\n' >"$WORK/nprocs2.c"
cc -shared -fPIC -O2 "$WORK/nprocs2.c" -o "$WORK/libnprocs2.so"
drag_row() {   # label, image A, image B, preload
  LD_PRELOAD=$4 taskset -c 0,1 "$BENCH" drag "$2" "$3" --moves "$MOVES" >"$WORK/drag.txt" 2>>"$WORK/drag_info.txt"
  local d p f s
  d=$(awk '$1 == "divider" {print $2}' "$WORK/drag.txt" | median)
  p=$(awk '$1 == "pan" {print $2}' "$WORK/drag.txt" | median)
  f=$(awk '$1 == "full-copies" {print $2}' "$WORK/drag.txt" | median)
  s=$(awk '$1 == "set_zone_image" {print $2}' "$WORK/drag.txt" | median)
  echo "| $1 | $d ms | $p ms | $f ms | $s ms |"
}
: >"$WORK/drag_info.txt"
DRAG_ROWS=$(
  drag_row "landscape + portrait, 15 workers" "$A" "$B" ""
  drag_row "landscape + portrait, 2 workers" "$A" "$B" "$(cd "$WORK" && pwd)/libnprocs2.so"
  drag_row "two landscapes, 15 workers" "$A" "$A" ""
  drag_row "two landscapes, 2 workers" "$A" "$A" "$(cd "$WORK" && pwd)/libnprocs2.so"
)
DRAG_INFO=$(grep -v QStandardPaths "$WORK/drag_info.txt" | sort -u | paste -sd ';' | sed 's/;/; /g')

cat >"$OUT" <<MD
# Two-zone benchmarks

Reproduce: \`bench/split_compare.sh $BUILD $RUNS $MOVES\` (after the README's build commands), on
$(nproc) cores ($(lscpu | awk -F: '/Model name/ {gsub(/^ +/, "", $2); print $2; exit}')), $(date -u +%Y-%m-%d).

## 300 DPI composition, side by side with Pillow $("$PY" -c 'import PIL; print(PIL.__version__)')

A 20 x 9.5 cm mug wrap (2362 x 1122 px) at ratio 0.5 from two 24-megapixel JPEGs
(6000 x 4000 and 4000 x 6000, quality 90), each zone cropped to fill: read both files, crop the
visible window, Lanczos resize, paste on white. $RUNS runs each, interleaved; wall time per run.

| | median |
|---|---|
| \`compose_split_zones\` | $OURS ms |
| Pillow (open, convert RGB, crop, resize LANCZOS, paste) | $PIL_MS ms |
| **speed-up** | **${RATIO}x** |

Results compared: $DIFF.

## Preview recomposition per mouse move, two cores (\`taskset -c 0,1\`)

$DRAG_INFO; $MOVES moves per drag. Each move composes, mirrors if needed, converts to a pixmap,
draws the overlay and repaints the label. Divider: swept 3 px per move between the middle and a
third of the width, both zones starting at their fit zoom. Pan: zone A at 150 % of its fill zoom,
2 px per move. Reference: the same canvas composed straight from the 1600 px copies with
\`compose_split_images\` (no reductions, nothing reused). Last column: choosing a 24-megapixel
JPEG for zone A (header, decode at reduced DCT scale, the 1600 px copy and its reductions).

| images, resampler workers | divider drag, median per move | pan drag | reference | choosing image A (\`set_zone_image\`) |
|---|---|---|---|---|
$DRAG_ROWS

Target: at most 8 ms per move (60 frames per second on two cores).
MD
cat "$OUT"
