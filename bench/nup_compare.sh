#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# N-up benchmarks, written to the N-up section of bench/results/pdfposter.md:
#  1. a 40-page PDF, 4 pages per A4 sheet at 300 DPI, to PDF: vantorel-cli nup side by side with
#     mutool draw -r 300 + ImageMagick montage + img2pdf (bench/nup_peer), runs interleaved,
#     medians, ratio and peak memory; mutool's rendering alone for reference;
#  2. peak memory of the same job for 40 and 400 pages (it must not grow with the document);
#  3. thumbnails of a 200-page PDF.
# Without the PDF writer (its stub says "not available yet") the sheets are composed and
# dropped instead (nup_bench compose), and the report says so.
#
#   bench/nup_compare.sh [BUILD] [RUNS]      (defaults build and 3; BUILD configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
WORK=$BUILD/bench/nup_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target nup_bench vantorel-cli -j8 >/dev/null
BENCH=$BUILD/bench/nup_bench
CLI=$BUILD/vantorel-cli
export QT_QPA_PLATFORM=offscreen
[ -f "$WORK/text400.pdf" ] || "$BENCH" fixtures "$WORK" 2>/dev/null

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
# measure FILE CMD...: appends "seconds peak_kB" of one run to FILE.
measure() {
  local file=$1
  shift
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$@" >/dev/null 2>"$WORK/stderr.txt" || {
    cat "$WORK/stderr.txt" >&2
    return 1
  }
  cat "$WORK/time.txt" >>"$file"
}

if "$CLI" nup "$WORK/text40.pdf" --per-sheet 4 --sheet 21x29.7 --dpi 20 -o "$WORK/probe.pdf" \
  2>/dev/null; then
  MODE="to PDF"
  OURS_LABEL="vantorel-cli nup"
  OURS40=("$CLI" nup "$WORK/text40.pdf" --per-sheet 4 --sheet 21x29.7 -o "$WORK/ours40.pdf")
  OURS400=("$CLI" nup "$WORK/text400.pdf" --per-sheet 4 --sheet 21x29.7 -o "$WORK/ours400.pdf")
else
  MODE="composed only (PDF writer not merged yet)"
  OURS_LABEL="sheets composed (nup_bench compose)"
  OURS40=("$BENCH" compose "$WORK/text40.pdf" 4 1)
  OURS400=("$BENCH" compose "$WORK/text400.pdf" 4 1)
fi

: >"$WORK/ours.txt"
: >"$WORK/peer.txt"
: >"$WORK/mutool.txt"
for _ in $(seq "$RUNS"); do
  measure "$WORK/ours.txt" "${OURS40[@]}"
  measure "$WORK/peer.txt" bench/nup_peer "$WORK/text40.pdf" "$WORK/peer.pdf"
  measure "$WORK/mutool.txt" mutool draw -q -r 300 -o "$WORK/m%04d.png" "$WORK/text40.pdf"
done
rm -f "$WORK"/m*.png
: >"$WORK/ours400.txt"
measure "$WORK/ours400.txt" "${OURS400[@]}"
rm -f "$WORK"/ours*.pdf

OURS_S=$(cut -d' ' -f1 "$WORK/ours.txt" | median)
PEER_S=$(cut -d' ' -f1 "$WORK/peer.txt" | median)
MUTOOL_S=$(cut -d' ' -f1 "$WORK/mutool.txt" | median)
OURS_MB=$(cut -d' ' -f2 "$WORK/ours.txt" | median | awk '{printf "%.0f", $1 / 1024}')
PEER_MB=$(cut -d' ' -f2 "$WORK/peer.txt" | median | awk '{printf "%.0f", $1 / 1024}')
OURS400_S=$(cut -d' ' -f1 "$WORK/ours400.txt")
OURS400_MB=$(cut -d' ' -f2 "$WORK/ours400.txt" | awk '{printf "%.0f", $1 / 1024}')
RATIO=$(awk -v p="$PEER_S" -v o="$OURS_S" 'BEGIN {printf "%.1f", p / o}')
THUMBS=$("$BENCH" thumbs "$WORK/text200.pdf" 5 2>/dev/null)

{
  echo "## N-up: 40 pages, 4 per A4 sheet at 300 DPI ($MODE)"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores (shared), load $(cut -d' ' -f1-3 /proc/loadavg); $RUNS interleaved runs, medians."
  echo "Command: \`bench/nup_compare.sh $BUILD $RUNS\`. Fixtures: hand-written A4 PDFs of text and vector shapes."
  echo
  echo "| | time | peak memory |"
  echo "|---|---|---|"
  echo "| $OURS_LABEL, 40 pages | $OURS_S s | $OURS_MB MB |"
  echo "| mutool draw -r 300 + ImageMagick montage + img2pdf | $PEER_S s | $PEER_MB MB |"
  echo "| (mutool draw -r 300 alone) | $MUTOOL_S s | |"
  echo "| $OURS_LABEL, 400 pages | $OURS400_S s | $OURS400_MB MB |"
  echo
  echo "Speed-up over the peer pipeline: **${RATIO}x**. Peak memory 40 vs 400 pages: $OURS_MB MB vs $OURS400_MB MB."
  echo
  echo "Thumbnails (140 px): $THUMBS."
} | tee "$WORK/section.md"
cat "$BUILD"/bench/nup_work/section.md "$BUILD"/bench/poster_work/section.md 2>/dev/null \
  | sed '1i # PDF N-up and poster benchmarks\n' >bench/results/pdfposter.md
