#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# What an output profile costs, whole processes side by side in one run, on an A4 300 DPI canvas
# (2480 x 3507) from a 6000 x 4000 JPEG, through colord's Adobe RGB (1998) profile:
#   plain       build/vantorel-cli canvas SRC --size 21x29.7 -o out.pdf
#   profile     the same with --profile PROFILE --intent perceptual
#   tificc      lcms2's own tool converting the same canvas as a TIFF (sRGB to PROFILE)
#   magick      ImageMagick convert canvas.tif -profile sRGB.icc -profile PROFILE
# The transform's cost is profile - plain, set against the canvas -> PDF time (the ratio the
# README gives) and against the peers' whole conversions. Runs interleaved round-robin, medians of
# RUNS. The processor time (user + system) is given beside the wall time: on a machine shared with
# other work the wall time follows the load, and the conversion's share of the work shows in the
# processor time. Writes bench/results/colour.md.
#
# usage: bench/colour_bench.sh [BUILD] [RUNS]
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-5}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
PY=/usr/bin/python3
export QT_QPA_PLATFORM=offscreen
PROFILE=/usr/share/color/icc/colord/AdobeRGB1998.icc
SRGB=/usr/share/color/icc/sRGB.icc

cmake --build "$BUILD" --target vantorel-cli >/dev/null
WORK=$(mktemp -d /tmp/vantorel-colour-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
export APPDATA="$WORK/appdata"
SRC="$BUILD/bench/output-source.jpg"
[ -f "$SRC" ] || "$PY" bench/output_source.py "$SRC"
# The peers convert the finished canvas: the same pixels, as an uncompressed TIFF.
"$BUILD/vantorel-cli" canvas "$SRC" --size 21x29.7 --no-mirror -o "$WORK/canvas.png" >/dev/null
convert "$WORK/canvas.png" -compress none "$WORK/canvas.tif"

names=(plain profile tificc magick)
declare -A cmd
cmd[plain]="\"$BUILD/vantorel-cli\" canvas \"$SRC\" --size 21x29.7 -o \"$WORK/plain.pdf\" >/dev/null"
cmd[profile]="\"$BUILD/vantorel-cli\" canvas \"$SRC\" --size 21x29.7 -o \"$WORK/profile.pdf\" --profile $PROFILE --intent perceptual >/dev/null"
cmd[tificc]="tificc -t0 -o$PROFILE \"$WORK/canvas.tif\" \"$WORK/tificc.tif\""
cmd[magick]="convert \"$WORK/canvas.tif\" -profile $SRGB -profile $PROFILE \"$WORK/magick.tif\""

for ((i = 0; i < RUNS; i++)); do
  for n in "${names[@]}"; do
    rm -f "$WORK/tificc.tif"
    /usr/bin/time -f "%e %U %S" -o "$WORK/time.$n.$i" bash -c "${cmd[$n]}" 2>/dev/null
  done
done

mkdir -p bench/results
"$PY" - "$WORK" "$RUNS" >bench/results/colour.md <<'PY'
import statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
def times(n):
    return [[float(v) for v in open(f"{work}/time.{n}.{i}").read().split()[:3]] for i in range(runs)]
names = ("plain", "profile", "tificc", "magick")
med = {n: statistics.median(t[0] for t in times(n)) for n in names}
cpu = {n: statistics.median(t[1] + t[2] for t in times(n)) for n in names}
cost = med["profile"] - med["plain"]
cpu_cost = cpu["profile"] - cpu["plain"]
print("# Output profile cost: A4 300 DPI canvas -> PDF (2480 x 3507 px), Adobe RGB (1998), perceptual\n")
print(f"Medians of {runs} interleaved runs.\n")
print("| what | median s | processor s |")
print("|---|---:|---:|")
print(f"| vantorel-cli canvas -o out.pdf | {med['plain']:.2f} | {cpu['plain']:.2f} |")
print(f"| the same with --profile | {med['profile']:.2f} | {cpu['profile']:.2f} |")
print(f"| the transform's cost (difference) | {cost:.2f} ({100 * cost / med['plain']:.0f} % of canvas -> PDF) "
      f"| {cpu_cost:.2f} ({100 * cpu_cost / cpu['plain']:.0f} %) |")
print(f"| tificc, the canvas TIFF alone | {med['tificc']:.2f} | {cpu['tificc']:.2f} |")
print(f"| ImageMagick -profile, the canvas TIFF alone | {med['magick']:.2f} | {cpu['magick']:.2f} |")
print()
# Our conversion runs beside the encoder, so its wall time can vanish in the noise (or below it):
# the processor time it adds is the figure that compares with the peers' whole conversions.
if cost > 0:
    print(f"Wall time added against the peers' whole conversions of the same pixels: "
          f"tificc {med['tificc'] / cost:.1f}x, ImageMagick {med['magick'] / cost:.1f}x as long.")
else:
    print("No wall time added: the conversion ran within the encoder's time.")
print(f"Processor time added against the peers' processor time for the same pixels: "
      f"tificc {cpu['tificc'] / max(cpu_cost, 1e-3):.1f}x, ImageMagick {cpu['magick'] / max(cpu_cost, 1e-3):.1f}x as much.")
with open("/proc/loadavg") as f:
    print(f"\nLoad average at the end: {f.read().split()[0]} on {__import__('os').cpu_count()} processors.")
PY
cat bench/results/colour.md
