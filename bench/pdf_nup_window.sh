#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The N-up window's own figures, written to bench/results/pdf_nup_window.md:
#  1. opening a 200-page PDF until every thumbnail is in the list and shown (budget 0.5 s);
#  2. applying a typed page list to a 500-page document (budget 50 ms);
#  3. saving every page 4 to an A4 sheet at 300 DPI through the window, 40 and 400 pages, with
#     the process's peak memory (budget: 400 pages within 50 MB of 40).
# Fixtures: hand-written A4 PDFs of text and vector shapes (pdf_nup_window_bench fixtures).
#
#   bench/pdf_nup_window.sh [BUILD] [RUNS]      (defaults build and 5; BUILD configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-5}
WORK=$BUILD/bench/nup_window_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target pdf_nup_window_bench -j8 >/dev/null
BENCH=$BUILD/bench/pdf_nup_window_bench
export QT_QPA_PLATFORM=offscreen
[ -f "$WORK/text500.pdf" ] || "$BENCH" fixtures "$WORK" 2>/dev/null

OPEN=$("$BENCH" open "$WORK/text200.pdf" "$RUNS" 2>/dev/null)
TYPED=$("$BENCH" typed "$WORK/text500.pdf" "$RUNS" 2>/dev/null)
OPEN_MS=$(sed -E 's/.*median ([0-9.]+) ms.*/\1/' <<<"$OPEN")
TYPED_MS=$(sed -E 's/.*median ([0-9.]+) ms to apply.*/\1/' <<<"$TYPED")
TYPED_SHOWN_MS=$(sed -E 's/.* ([0-9.]+) ms with the list.*/\1/' <<<"$TYPED")

# save N: "seconds peak_MB" of one run of the whole process.
save() {
  /usr/bin/time -f "%e %M" -o "$WORK/time.txt" "$BENCH" save "$WORK/text$1.pdf" 4 "$WORK/out$1.pdf" \
    >/dev/null 2>"$WORK/stderr.txt" || { cat "$WORK/stderr.txt" >&2; return 1; }
  awk '{printf "%s %.0f", $1, $2 / 1024}' "$WORK/time.txt"
}
read -r S40 M40 <<<"$(save 40)"
read -r S400 M400 <<<"$(save 400)"
PAGES400=$(pdfinfo "$WORK/out400.pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')
rm -f "$WORK"/out*.pdf

{
  echo "# PDF N-up window"
  echo
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores (shared), load $(cut -d' ' -f1-3 /proc/loadavg)."
  echo "Command: \`bench/pdf_nup_window.sh $BUILD $RUNS\`. The window offscreen, driven through its widgets;"
  echo "fixtures: hand-written A4 PDFs of text and vector shapes."
  echo
  echo "| Measurement | Figure | Budget |"
  echo "|---|---|---|"
  echo "| open a 200-page PDF until every thumbnail is listed and shown, median of $RUNS | $OPEN_MS ms | 500 ms |"
  echo "| apply a typed page list to a 500-page document, median of $RUNS | $TYPED_MS ms ($TYPED_SHOWN_MS ms with the list laid out and painted) | 50 ms |"
  echo "| save 40 pages, 4 per A4 sheet at 300 DPI (10 sheets), whole process | $S40 s, $M40 MB peak | |"
  echo "| save 400 pages, the same ($PAGES400 sheets) | $S400 s, $M400 MB peak | within 50 MB of 40 pages |"
  echo
  echo "Peak memory 400 pages against 40: $((M400 - M40)) MB more (the 360 further thumbnails, 140 px, held by the list)."
} | tee bench/results/pdf_nup_window.md
