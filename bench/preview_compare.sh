#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The main window's preview rebuild after a change of product, side by side with Pillow making
# the same 96 DPI canvas; written to bench/results/mainwindow.md.
#
#   bench/preview_compare.sh [BUILD] [RUNS] [CYCLES]   (defaults build, 5 and 3; BUILD configured)
#
# RUNS processes of each tool, interleaved; each switches CYCLES times between the A4 sheet and
# the mug. Medians over every switch.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build
if [ $# -gt 0 ] && [ -d "$1" ]; then BUILD=$1; shift; fi
RUNS=${1:-5}
CYCLES=${2:-3}
PY=/usr/bin/python3
OUT=bench/results/mainwindow.md
WORK=$BUILD/bench/preview_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target preview_bench -j8 >/dev/null
BENCH=$BUILD/bench/preview_bench

# A 24-megapixel photo-like JPEG (gradients, shapes, grain), quality 92, made once.
"$PY" - "$WORK/photo_24mp.jpg" <<'PYEOF'
import os, random, sys
from PIL import Image, ImageDraw
path = sys.argv[1]
if not os.path.exists(path):
    w, h = 6000, 4000
    img = Image.merge("RGB", [Image.linear_gradient("L").resize((w, h)),
                              Image.linear_gradient("L").rotate(90).resize((w, h)),
                              Image.radial_gradient("L").resize((w, h))])
    draw = ImageDraw.Draw(img)
    rnd = random.Random(92)
    for _ in range(60):
        x, y = rnd.randrange(w), rnd.randrange(h)
        r = rnd.randrange(80, 900)
        colour = tuple(rnd.randrange(256) for _ in range(3))
        (draw.ellipse if rnd.random() < 0.5 else draw.rectangle)((x - r, y - r // 2, x + r, y + r // 2), fill=colour)
    img = Image.blend(img, Image.effect_noise((w, h), 40).convert("RGB"), 0.15)
    img.save(path, quality=92)
PYEOF
IMG="$WORK/photo_24mp.jpg"

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

: >"$WORK/ours.txt"
: >"$WORK/pillow.txt"
for _ in $(seq "$RUNS"); do
  "$BENCH" "$IMG" --cycles "$CYCLES" >>"$WORK/ours.txt" 2>"$WORK/ours_info.txt"
  "$PY" bench/preview_pillow.py "$IMG" --cycles "$CYCLES" >>"$WORK/pillow.txt"
done
row() {   # product
  local o p c
  o=$(awk -v k="$1" '$1 == k {print $2}' "$WORK/ours.txt" | median)
  c=$(awk -v k="canvas-$1" '$1 == k {print $2}' "$WORK/ours.txt" | median)
  p=$(awk -v k="$1" '$1 == k {print $2}' "$WORK/pillow.txt" | median)
  echo "| $2 | $o ms | $c ms | $p ms | **$(awk -v p="$p" -v o="$o" 'BEGIN {printf "%.1f", p / o}')x** |"
}
ROWS=$(
  row a4 "A4 sheet, turned to 29.7 x 21.0 cm (1122 x 793 px)"
  row mug "11 oz mug, 20 x 9.5 cm (755 x 359 px)"
)
DECODE=$(awk '$1 == "decode" {print $2}' "$WORK/ours.txt" | median)
RESAMPLE=$(awk '$1 == "resample" {print $2}' "$WORK/ours.txt" | median)
INFO=$(grep -v -e QStandardPaths -e propagateSizeHints "$WORK/ours_info.txt" | sort -u | paste -sd ';' | sed 's/;/; /g')

cat >"$OUT" <<MD
# Main window: preview rebuild after a change of product

Reproduce: \`bench/preview_compare.sh $BUILD $RUNS $CYCLES\` (after the README's build commands), on
$(nproc) cores ($(lscpu | awk -F: '/Model name/ {gsub(/^ +/, "", $2); print $2; exit}')), $(date -u +%Y-%m-%d).

A 6000 x 4000 JPEG (quality 92; gradients, shapes, grain) is loaded in the main window, offscreen;
the product list is then switched between the flexible A4 sheet and the 11 oz mug. Ours: the time
of the product list's handler on the real window (orientation and resolution checks from the
header, the 96 DPI canvas, the pixmap, the fit into the view, the heat-press row); beside it, for
reference, \`prepare_canvas\` from the file alone at the same size. Pillow $("$PY" -c 'import PIL; print(PIL.__version__)'): open, \`ImageOps.fit\`
with LANCZOS, \`ImageOps.mirror\`. $RUNS processes of each, interleaved, $CYCLES switches to each
product per process; medians over all switches. ($INFO.)

| product | window rebuild | prepare_canvas from the file | Pillow | speed-up |
|---|---|---|---|---|
$ROWS

Target: at least 4x faster than Pillow.

Where the time goes: the reduced decode of the JPEG alone (\`load_image_for_preview\` for the
A4 canvas) takes a median $DECODE ms; the A4 canvas made from that decoded copy, without reading
the file, $RESAMPLE ms; the pixmap and the fit take the rest. The window keeps the design decoded
at the preview's scale while the file is unchanged (same size and modification time), so a change
of product or mirror costs one resample; only choosing an image (or editing it on disk) pays the
decode, whose floor is the entropy decoding of the whole 24-megapixel file.
MD
cat "$OUT"
