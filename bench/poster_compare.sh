#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Poster benchmarks, written to the poster section of bench/results/pdfposter.md:
#  1. a 2 x 2 poster of A4 sheets with 5 mm overlap from a 6000 x 4000 JPEG, to PDF:
#     vantorel-cli poster side by side with Pillow + img2pdf (bench/poster_peer_pillow.py) and
#     ImageMagick resize/extent, -crop, img2pdf (bench/poster_peer_magick); runs interleaved,
#     medians, ratios and peak memory;
#  2. a 10 x 10 poster of A3 sheets saved, once: peak memory (the poster itself would be
#     1.7 gigapixels, so it must never be made whole).
# Without the PDF writer (its stub says "not available yet") the tiles are made and dropped
# instead (poster_bench tiles), and the report says so.
#
#   bench/poster_compare.sh [BUILD] [RUNS]      (defaults build and 3; BUILD configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
WORK=$BUILD/bench/poster_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target poster_bench vantorel-cli -j8 >/dev/null
BENCH=$BUILD/bench/poster_bench
CLI=$BUILD/vantorel-cli
export QT_QPA_PLATFORM=offscreen
DESIGN="$WORK/design.jpg"
[ -f "$DESIGN" ] || "$BENCH" design "$DESIGN" 2>/dev/null

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
measure() {
  local file=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
    cat "$WORK/stderr.txt" >&2
    return 1
  }
  cat "$WORK/time.txt" >>"$file"
}

if "$CLI" poster "$DESIGN" --sheet 2x2 --grid 2x2 -o "$WORK/probe.pdf" >/dev/null 2>&1; then
  MODE="to PDF"
  OURS_LABEL="vantorel-cli poster"
  OURS=("$CLI" poster "$DESIGN" --sheet 21x29.7 --grid 2x2 --overlap-mm 5 -o "$WORK/ours.pdf")
  BIG=("$CLI" poster "$DESIGN" --sheet 29.7x42 --grid 10x10 --overlap-mm 5 -o "$WORK/ours.pdf")
else
  MODE="tiles made only (PDF writer not merged yet)"
  OURS_LABEL="tiles made (poster_bench tiles)"
  OURS=("$BENCH" tiles "$DESIGN" 21 29.7 2 2 5 1)
  BIG=("$BENCH" tiles "$DESIGN" 29.7 42 10 10 5 1)
fi

: >"$WORK/ours.txt"
: >"$WORK/pillow.txt"
: >"$WORK/magick.txt"
for _ in $(seq "$RUNS"); do
  measure "$WORK/ours.txt" "${OURS[@]}"
  measure "$WORK/pillow.txt" /usr/bin/python3 bench/poster_peer_pillow.py "$DESIGN" "$WORK/pillow.pdf" 21 29.7 2 2 5
  measure "$WORK/magick.txt" bench/poster_peer_magick "$DESIGN" "$WORK/magick.pdf" 21 29.7 2 2 5
done
: >"$WORK/big.txt"
measure "$WORK/big.txt" "${BIG[@]}"
rm -f "$WORK/ours.pdf"

col() { cut -d' ' -f"$1" "$2" | median; }
OURS_S=$(col 1 "$WORK/ours.txt")
PIL_S=$(col 1 "$WORK/pillow.txt")
MAG_S=$(col 1 "$WORK/magick.txt")
mb() { awk '{printf "%.0f", $1 / 1024}'; }
OURS_MB=$(col 2 "$WORK/ours.txt" | mb)
PIL_MB=$(col 2 "$WORK/pillow.txt" | mb)
MAG_MB=$(col 2 "$WORK/magick.txt" | mb)
BIG_S=$(cut -d' ' -f1 "$WORK/big.txt")
BIG_MB=$(cut -d' ' -f2 "$WORK/big.txt" | mb)
FASTER=$(awk -v a="$PIL_S" -v b="$MAG_S" 'BEGIN {print (a < b) ? a : b}')
RATIO=$(awk -v p="$FASTER" -v o="$OURS_S" 'BEGIN {printf "%.1f", p / o}')

{
  echo "## Poster: 2 x 2 A4 sheets, 5 mm overlap, from a 6000 x 4000 JPEG ($MODE)"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores (shared), load $(cut -d' ' -f1-3 /proc/loadavg); $RUNS interleaved runs, medians."
  echo "Command: \`bench/poster_compare.sh $BUILD $RUNS\`. Design: a 24-megapixel photo-like JPEG made by poster_bench."
  echo
  echo "| | time | peak memory |"
  echo "|---|---|---|"
  echo "| $OURS_LABEL | $OURS_S s | $OURS_MB MB |"
  echo "| Pillow + img2pdf | $PIL_S s | $PIL_MB MB |"
  echo "| ImageMagick resize/extent, -crop, img2pdf | $MAG_S s | $MAG_MB MB |"
  echo "| $OURS_LABEL, 10 x 10 A3 sheets | $BIG_S s | $BIG_MB MB |"
  echo
  echo "Speed-up over the faster peer: **${RATIO}x**."
  echo
} | tee "$WORK/section.md"
cat "$BUILD"/bench/nup_work/section.md "$BUILD"/bench/poster_work/section.md 2>/dev/null \
  | sed '1i # PDF N-up and poster benchmarks\n' >bench/results/pdfposter.md
