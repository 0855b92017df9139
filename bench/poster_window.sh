#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The poster window's live preview and its save of a very large poster, timed on the real window
# offscreen; written to bench/results/posterwindow.md.
#  1. the preview redrawn after each change of a setting (spin-box steps, the overlap and mirror
#     check boxes, the sheet), a 24-megapixel JPEG loaded: target at most 100 ms median;
#  2. a 10 x 10 poster of A3 sheets (1.7 gigapixels at 300 DPI) saved from the window, once:
#     target a peak under 1 GB for the whole process.
#
#   bench/poster_window.sh [BUILD] [RUNS] [CYCLES]   (defaults build, 3 and 3; BUILD configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build
if [ $# -gt 0 ] && [ -d "$1" ]; then BUILD=$1; shift; fi
RUNS=${1:-3}
CYCLES=${2:-3}
OUT=bench/results/posterwindow.md
WORK=$BUILD/bench/poster_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target poster_window_bench poster_bench -j8 >/dev/null
BENCH=$BUILD/bench/poster_window_bench
export QT_QPA_PLATFORM=offscreen
DESIGN="$WORK/design.jpg"   # 6000 x 4000, photo-like, the poster comparison's design
[ -f "$DESIGN" ] || "$BUILD/bench/poster_bench" design "$DESIGN" 2>/dev/null

median() { sort -g | awk '{v[NR]=$1} END {printf "%.1f\n", (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
maximum() { sort -g | tail -1 | awk '{printf "%.1f\n", $1}'; }

: >"$WORK/window.txt"
for _ in $(seq "$RUNS"); do
  "$BENCH" preview "$DESIGN" --cycles "$CYCLES" >>"$WORK/window.txt" 2>"$WORK/window_info.txt"
done
changes() { awk '$1 != "pick" && $1 != "from-file" {print $2}' "$WORK/window.txt"; }
kind() { awk -v k="$1" '$1 == k {print $2}' "$WORK/window.txt" | median; }
ALL=$(changes | median)
WORST=$(changes | maximum)
N=$(changes | wc -l)
PICK=$(awk '$1 == "pick" {print $2}' "$WORK/window.txt" | median)
FROM_FILE=$(kind from-file)
PREVIEW_SIZE=$(grep -o 'preview [0-9x]*' "$WORK/window_info.txt" | head -1 | cut -d' ' -f2)

/usr/bin/time -f "%e %M" -o "$WORK/time.txt" \
  "$BENCH" save "$DESIGN" "$WORK/window_big.pdf" a3 10 10 5 >"$WORK/save.txt" 2>"$WORK/save_err.txt" || {
  cat "$WORK/save.txt" "$WORK/save_err.txt" >&2
  exit 1
}
SAVE_S=$(awk '$1 == "save" {print $2}' "$WORK/save.txt")
PEAK_MB=$(awk '{printf "%.0f", $2 / 1024}' "$WORK/time.txt")
PDF_MB=$(du -m "$WORK/window_big.pdf" | cut -f1)
rm -f "$WORK/window_big.pdf"

cat >"$OUT" <<MD
# Poster window: live preview and a very large save

Reproduce: \`bench/poster_window.sh $BUILD $RUNS $CYCLES\` (after the README's build commands), on
$(nproc) shared cores ($(lscpu | awk -F: '/Model name/ {gsub(/^ +/, "", $2); print $2; exit}')), $(date -u +%Y-%m-%d), load $(cut -d' ' -f1-3 /proc/loadavg).

The design is a 6000 x 4000 photo-like JPEG (\`poster_bench design\`), picked in the real window
offscreen on 2 x 2 A4 sheets. Each change is timed from the widget's step (as its arrow or
check box does it) to the end of the repaint: totals, warning, the ${PREVIEW_SIZE} preview drawn,
the pixmap fitted into the view. $RUNS processes, $CYCLES cycles of 11 changes each ($N changes).

| | median | worst |
|---|---|---|
| preview after a change of a setting (all kinds) | $ALL ms | $WORST ms |
| columns step | $(kind cols) ms | |
| rows step | $(kind rows) ms | |
| overlap switched on / off | $(kind overlap-on) / $(kind overlap-off) ms | |
| overlap 0.5 mm step | $(kind overlap-mm) ms | |
| mirror | $(kind mirror) ms | |
| sheet A4 / A3 | $(kind sheet) ms | |
| choosing the design (decode at the preview's scale, once per file) | $PICK ms | |
| for reference: \`generate_poster_preview\` from the file, every time | $FROM_FILE ms | |

Target: at most 100 ms median for a change. The window keeps the design decoded and shrunk to
the preview's 1200 px while the file is unchanged, so a change only redraws the grid over it.

## Saving 10 x 10 A3 sheets from the window

\`poster_window_bench save\`: A3, 10 x 10, 5 mm overlap, marks and mirror, through the window's
save button with the dialog answered; one run. The tiles are cut as the PDF writer asks for
them, one ahead of the one it writes.

| | time | peak memory (whole process) | PDF |
|---|---|---|---|
| 100 pages of 3507 x 4960 px | $SAVE_S s | $PEAK_MB MB | $PDF_MB MB |

Target: peak under 1 GB (the poster whole would be 1.7 gigapixels, 6.8 GB in RGB32).
MD
cat "$OUT"
