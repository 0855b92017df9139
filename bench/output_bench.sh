#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The output benchmark, whole processes side by side in one run: a 21.0 x 29.7 cm canvas at
# 300 DPI from a 6000 x 4000 JPEG to a lossless PDF, mirrored.
#   ours      build/vantorel-cli canvas SRC --size 21x29.7 -o out.pdf
#   Pillow    Pillow crop to fill + mirror, PNG with dpi=(300, 300), img2pdf at the exact size
#   Magick    ImageMagick convert -resize WxH^ -extent -flop -density 300 to PNG, then img2pdf
#             (Debian's ImageMagick security policy forbids writing PDF directly)
#   libvips   vips thumbnail --crop centre to PNG alone (no mirror, no PDF)
# Runs are interleaved round-robin so that load from other work on the machine falls on all tools
# alike; medians of RUNS. Then the in-process split of our time, the encoder candidates, and the
# peak memory of a 50-page export against a 1-page one. Writes bench/results/output.md.
#
# usage: bench/output_bench.sh [BUILD] [RUNS]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
PY=/usr/bin/python3   # the system Python, which has Pillow and img2pdf
export QT_QPA_PLATFORM=offscreen

cmake --build "$BUILD" --target vantorel-cli output_bench >/dev/null
WORK=$(mktemp -d /tmp/vantorel-output-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export APPDATA="$WORK/appdata"
SRC="$BUILD/bench/output-source.jpg"
[ -f "$SRC" ] || "$PY" bench/output_source.py "$SRC"

names=(ours pillow magick vips)
declare -A cmd
cmd[ours]="\"$BUILD/vantorel-cli\" canvas \"$SRC\" --size 21x29.7 -o \"$WORK/ours.pdf\" >/dev/null"
cmd[pillow]="$PY bench/output_pillow_img2pdf.py \"$SRC\" \"$WORK/pillow.pdf\""
cmd[magick]="convert \"$SRC\" -resize 2480x3507^ -gravity center -extent 2480x3507 -flop -density 300 -units PixelsPerInch \"$WORK/magick.png\" && $PY bench/output_img2pdf.py \"$WORK/magick.png\" \"$WORK/magick.pdf\""
cmd[vips]="vips thumbnail \"$SRC\" \"$WORK/vips.png\" 2480 --height 3507 --crop centre"

for ((i = 0; i < RUNS; i++)); do
  for n in "${names[@]}"; do
    /usr/bin/time -f "%e %M" -o "$WORK/time.$n.$i" bash -c "${cmd[$n]}" 2>/dev/null
  done
done
qpdf --check "$WORK/ours.pdf" >/dev/null

"$PY" - "$WORK" "$RUNS" >"$WORK/table.md" <<'PY'
import os, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
label = {"ours": "vantorel-cli canvas -o out.pdf", "pillow": "Pillow + img2pdf",
         "magick": "ImageMagick + img2pdf", "vips": "libvips thumbnail to PNG (no PDF)"}
out = {"ours": "ours.pdf", "pillow": "pillow.pdf", "magick": "magick.pdf", "vips": "vips.png"}
res = {}
for n in label:
    t = [list(map(float, open(f"{work}/time.{n}.{i}").read().split())) for i in range(runs)]
    res[n] = (statistics.median(x[0] for x in t), statistics.median(x[1] for x in t) / 1024,
              os.path.getsize(f"{work}/{out[n]}") / 1e6)
print("| tool | median s | ours faster by | output MB | peak MB |")
print("|---|---:|---:|---:|---:|")
for n in label:
    s, mem, size = res[n]
    ratio = "" if n == "ours" else f"{s / res['ours'][0]:.1f}x"
    print(f"| {label[n]} | {s:.2f} | {ratio} | {size:.2f} | {mem:.0f} |")
PY

"$BUILD/bench/output_bench" export "$SRC" "$WORK/split.pdf" "$RUNS" >"$WORK/split.md" 2>/dev/null
"$BUILD/bench/output_bench" encoders "$SRC" "$RUNS" >"$WORK/encoders.md" 2>/dev/null
for n in 1 50; do
  /usr/bin/time -f "%M" -o "$WORK/mp.$n" "$BUILD/bench/output_bench" multipage "$n" "$WORK/mp.pdf" >/dev/null 2>&1
  rm -f "$WORK/mp.pdf"
done
mp1=$(( $(cat "$WORK/mp.1") / 1024 ))
mp50=$(( $(cat "$WORK/mp.50") / 1024 ))

mkdir -p bench/results
{
  echo "# Output: 300 DPI page to lossless PDF"
  echo
  echo "Reproduce: \`bash bench/output_bench.sh build $RUNS\` ($(date -u +%Y-%m-%d), $(nproc) cores shared with other work;"
  echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))."
  echo
  echo "## Whole process, side by side (median of $RUNS, interleaved)"
  echo
  echo "Canvas 21.0 x 29.7 cm at 300 DPI (2480 x 3507 px) from a 6000 x 4000 JPEG (bench/output_source.py),"
  echo "crop to fill, mirrored, to a lossless PDF of the exact page size."
  echo
  cat "$WORK/table.md"
  echo
  echo "## Our time, split (in process, median of $RUNS)"
  echo
  echo "| step | ms |"
  echo "|---|---:|"
  cat "$WORK/split.md"
  echo
  echo "## PNG encoder candidates on that canvas"
  echo
  cat "$WORK/encoders.md"
  echo
  echo "## Memory of a long export"
  echo
  echo "export_pdf of synthetic noisy A4 pages (each page 2480 x 3507 RGB32, 35 MB):"
  echo
  echo "| pages | peak MB |"
  echo "|---:|---:|"
  echo "| 1 | $mp1 |"
  echo "| 50 | $mp50 |"
  echo
  echo "50 pages hold $((mp50 - mp1)) MB more than one page (one page's canvas is 35 MB)."
} >bench/results/output.md
cat bench/results/output.md
