#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The multi-design window on a job of 30 designs, written to bench/results/multi_layout.md:
#  1. one copies edit with 300 copies on the sheets (re-arrange every copy, recompose the shown
#     sheet at 96 DPI): median of EDITS edits, in each of RUNS runs;
#  2. saving the job as a PDF at 300 DPI through the window's own save button, at 11 and at 150 A4
#     sheets: seconds and the process's peak memory, RUNS runs of each, interleaved.
#
#   bench/multi_layout_run.sh [BUILD] [RUNS] [EDITS]      (defaults build, 3 and 31)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
EDITS=${3:-31}
OUT=bench/results/multi_layout.md
WORK=$BUILD/bench/multi_layout_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target multi_layout_bench -j8 >/dev/null
export QT_QPA_PLATFORM=offscreen

LOAD=$(cut -d' ' -f1 /proc/loadavg)
median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

: >"$WORK/edits.txt"
for _ in $(seq "$RUNS"); do
  "$BUILD"/bench/multi_layout_bench --edits "$EDITS" 2>/dev/null | tee -a "$WORK/edits.txt"
done
EDIT_MS=$(sed -n 's/.*median \([0-9.]*\) ms.*/\1/p' "$WORK/edits.txt" | median)

for n in 11 150; do : >"$WORK/save_$n.txt"; done
for _ in $(seq "$RUNS"); do
  for n in 11 150; do
    "$BUILD"/bench/multi_layout_bench --save-sheets "$n" 2>/dev/null | tee -a "$WORK/save_$n.txt"
  done
done
field() { sed -n "$2" "$WORK/save_$1.txt" | median; }
S11=$(field 11 's/.*: \([0-9.]*\) s,.*/\1/p'); S150=$(field 150 's/.*: \([0-9.]*\) s,.*/\1/p')
M11=$(field 11 's/.*, \([0-9]*\) MB after.*/\1/p'); M150=$(field 150 's/.*, \([0-9]*\) MB after.*/\1/p')
B11=$(field 11 's/.*memory \([0-9]*\) MB before.*/\1/p'); B150=$(field 150 's/.*memory \([0-9]*\) MB before.*/\1/p')
P11=$(sed -n 's/^save \([0-9]*\) sheets.*/\1/p' "$WORK/save_11.txt" | head -1)
P150=$(sed -n 's/^save \([0-9]*\) sheets.*/\1/p' "$WORK/save_150.txt" | head -1)
DIFF=$((M150 - M11))

{
  echo "# Multi-design window: edits and streamed output"
  echo
  echo "Reproduce: \`bench/multi_layout_run.sh $BUILD $RUNS $EDITS\`. Machine: $(nproc) cores, shared"
  echo "(load average $LOAD at the start); $(date -u +%Y-%m-%d). The real window, offscreen at"
  echo "1280 x 750, driven through its own widgets (\`bench/multi_layout_bench.cpp\`): 30 designs made"
  echo "at their products' size at 300 DPI (mug wraps, coasters, phone covers, keychains, tiles; JPEG"
  echo "and PNG), on A4."
  echo
  echo "## One copies edit"
  echo
  echo "Each edit re-arranges all copies and recomposes the shown sheet at 96 DPI from the files."
  echo "Median of $EDITS edits per run, $RUNS runs; target at most 50 ms."
  echo
  echo '```'
  cat "$WORK/edits.txt"
  echo '```'
  echo
  echo "Median: **$EDIT_MS ms**."
  echo
  echo "## Saving through the save button"
  echo
  echo "Sheets are composed at 300 DPI as the PDF writer asks for them, one ahead of the one it writes. Peak memory is"
  echo "the process's high-water mark (\`getrusage\`), before saving (window, 30 decoded-and-dropped"
  echo "designs, previews) and after. Medians of $RUNS runs; target: the long job within 50 MB of the"
  echo "short one."
  echo
  echo "| job | sheets | time | peak before saving | peak after saving |"
  echo "|---|---:|---:|---:|---:|"
  echo "| short | $P11 | $S11 s | $B11 MB | $M11 MB |"
  echo "| long | $P150 | $S150 s | $B150 MB | $M150 MB |"
  echo
  echo "The long job's peak is **$DIFF MB** above the short one's. Holding its $P150 sheets in memory"
  echo "before writing would take $((P150 * 2480 * 3507 * 3 / 1048576)) MB of pixels alone. Without the"
  echo "cap of two malloc arenas (\`share_worker_arenas\` in \`core/base/big_buffers.h\`) the fresh"
  echo "compose threads' arenas let the long job peak some 50 MB above the short one."
  echo
  echo '```'
  cat "$WORK/save_11.txt" "$WORK/save_150.txt"
  echo '```'
} >"$OUT"
echo "wrote $OUT"
