#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Runs a fixed set of jobs of every command through two vantorel-cli builds and compares the
# outputs byte for byte: a change that should keep every output (a restructure, a faster path)
# shows here first. Exit 0 when every output is identical.
#
# usage: bench/compare_outputs.sh OLD_CLI NEW_CLI [WORK_DIR]
set -euo pipefail
OLD=$(realpath "$1"); NEW=$(realpath "$2")
WORK=${3:-$(mktemp -d /tmp/vantorel-compare.XXXXXX)}
mkdir -p "$WORK/in"
export APPDATA="$WORK/appdata" QT_QPA_PLATFORM=offscreen

/usr/bin/python3 - "$WORK/in" <<'PY'
import sys, random
from PIL import Image, ImageDraw
d = sys.argv[1]; rng = random.Random(7)
def photo(w, h, seed):
    r = random.Random(seed); img = Image.new("RGB", (w, h), (200, 220, 240)); dr = ImageDraw.Draw(img)
    for _ in range(60):
        x, y = r.randrange(w), r.randrange(h)
        dr.ellipse((x, y, x + r.randrange(20, w // 2), y + r.randrange(20, h // 2)),
                   fill=tuple(r.randrange(256) for _ in range(3)))
    return img
photo(1800, 1200, 1).save(f"{d}/landscape.jpg", quality=90)
photo(900, 1400, 2).save(f"{d}/portrait.png")
a = photo(600, 600, 3).convert("RGBA"); a.putalpha(128); a.save(f"{d}/alpha.png")
photo(700, 500, 4).convert("L").save(f"{d}/grey.tif")
PY
cat > "$WORK/in/job.json" <<JSON
{"sheet": "a4", "designs": [
  {"image_path": "$WORK/in/landscape.jpg", "size": "mug_11oz", "copies": 3},
  {"image_path": "$WORK/in/portrait.png", "size": "9x9", "copies": 5, "rotation": 90},
  {"image_path": "$WORK/in/alpha.png", "size": "4x4", "copies": 12, "mirror": false}]}
JSON

run_jobs() {   # CLI OUT_DIR
    local cli=$1 out=$2; mkdir -p "$out"
    "$cli" presets > "$out/presets.txt"
    "$cli" canvas "$WORK/in/landscape.jpg" --size mug_11oz -o "$out/canvas.pdf" > "$out/canvas.txt"
    "$cli" canvas "$WORK/in/portrait.png" --size 10x15 --flexible -o "$out/canvas.png" > "$out/canvas_png.txt"
    "$cli" canvas "$WORK/in/alpha.png" --size 8x8 --no-mirror --dpi 150 -o "$out/alpha.png" > /dev/null
    "$cli" canvas "$WORK/in/grey.tif" --size a5 -o "$out/grey.pdf" > /dev/null
    "$cli" split "$WORK/in/landscape.jpg" "$WORK/in/portrait.png" --size 20x9.5 --ratio 0.4 \
        --zoom-a 1.3 --pan-a 0.2,0.7 -o "$out/split.pdf"
    "$cli" split "$WORK/in/grey.tif" "$WORK/in/alpha.png" --size 10x15 --direction horizontal \
        --no-mirror -o "$out/split.png"
    "$cli" gang "$WORK/in/job.json" --layout-json -o "$out/gang.pdf" > "$out/gang.json"
    "$cli" gang "$WORK/in/job.json" --no-guides --dpi 150 -o "$out/gang_noguides.pdf" > /dev/null
    "$cli" poster "$WORK/in/landscape.jpg" --sheet a4 --grid 2x2 --overlap-mm 5 --marks \
        --preview "$out/poster_preview.png" -o "$out/poster.pdf" > "$out/poster.txt"
    "$cli" nup "$WORK/in/doc.pdf" --per-sheet 4 --sheet a4 --pages "1, 3-4, 2" -o "$out/nup.pdf"
    "$cli" nup "$WORK/in/doc.pdf" --per-sheet 3 --sheet a5 --no-guides -o "$out/nup3.pdf"
    # Commands a build may not have yet are skipped for both builds alike.
    if "$cli" gang "$WORK/in/job.json" --roll --layout-json -o "$out/gang_roll.pdf" > "$out/gang_roll.json" 2>/dev/null; then :; else rm -f "$out"/gang_roll.*; fi
    for page in nozzle purge calibration; do
        "$cli" maintenance "$page" -o "$out/maintenance_$page.pdf" > /dev/null 2>&1 || rm -f "$out/maintenance_$page.pdf"
    done
    "$cli" prompt --name "Ahmad" > "$out/prompt.txt" 2>/dev/null || rm -f "$out/prompt.txt"
}
# A four-page document for the N-up jobs, made once by the new build.
"$NEW" poster "$WORK/in/portrait.png" --sheet a5 --grid 2x2 -o "$WORK/in/doc.pdf" > /dev/null

run_jobs "$OLD" "$WORK/old"
run_jobs "$NEW" "$WORK/new"
# Byte for byte, except the time a layout listing says its search took: a measurement of the run,
# not an output, which differs between two runs of one build.
same() {   # OLD NEW
    case $1 in
    *.json)
        local untimed='s/"search_seconds":[0-9.eE+-]+/"search_seconds":_/g'
        [ -e "$2" ] && cmp -s <(sed -E "$untimed" "$1") <(sed -E "$untimed" "$2") ;;
    *) cmp -s "$1" "$2" ;;
    esac
}
status=0
for f in "$WORK"/old/*; do
    name=$(basename "$f")
    if same "$f" "$WORK/new/$name"; then echo "same      $name"; else echo "DIFFERENT $name"; status=1; fi
done
for f in "$WORK"/new/*; do
    [ -e "$WORK/old/$(basename "$f")" ] || echo "new only  $(basename "$f")"
done
exit $status
