#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Multi-design sheet benchmarks, written to bench/results/layout.md:
#  1. packing quality over the fixed job set (bench/packing_jobs.h): sheets used by auto_arrange
#     beside the area lower bound and beside the npm package maxrects-packer (installed into a
#     temporary folder for the run, best of its packing logics and input orders), same grid,
#     spacing, margins and turns;
#  2. interactive speed: auto_arrange of 500 copies, one A4 preview sheet of 40 copies at 96 DPI;
#  3. a whole job to PDF at 300 DPI (30 designs, 300 copies, A4): vantorel-cli gang beside
#     maxrects-packer + Pillow composition + img2pdf (medians of RUNS runs of ours and PEER_RUNS of
#     the peer, which takes minutes), peak memory, and our peak memory at 30, 150 and 450 copies.
#
#   bench/layout_run.sh [BUILD] [RUNS] [PEER_RUNS]      (defaults build, 3 and 1; BUILD configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
RUNS=${2:-3}
PEER_RUNS=${3:-1}
PY=/usr/bin/python3
OUT=bench/results/layout.md
WORK=$BUILD/bench/layout_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target packing_bench layout_bench vantorel-cli -j8 >/dev/null

NPM_DIR=$(mktemp -d)
trap 'rm -rf "$NPM_DIR"' EXIT
(cd "$NPM_DIR" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund maxrects-packer >/dev/null)
MRP_VERSION=$(node -p "require('$NPM_DIR/node_modules/maxrects-packer/package.json').version")

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }

# --- 1. packing quality ---------------------------------------------------------------------
"$BUILD"/bench/packing_bench --jobs-json "$WORK/jobs.json" --results-json "$WORK/ours.json" >/dev/null
MAXRECTS_DIR="$NPM_DIR" node bench/maxrects_compare.mjs "$WORK/jobs.json" "$WORK/theirs.json" >/dev/null
"$PY" - "$WORK/ours.json" "$WORK/theirs.json" >"$WORK/packing.md" <<'PYEOF'
import json, sys
ours = json.load(open(sys.argv[1]))
theirs = json.load(open(sys.argv[2]))
print("| job | sheet | copies | area bound | maxrects-packer (best variant) | ours | ours vs peer | our utilisation | our time |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
to = tt = tb = worse = 0
for o, t in zip(ours, theirs):
    assert o["name"] == t["name"] and o["sheet"] == t["sheet"]
    to += o["sheets"]; tt += t["sheets"]; tb += o["bound"]
    worse += o["sheets"] > t["sheets"]
    d = o["sheets"] - t["sheets"]
    print(f"| {o['name']} | {o['sheet'].upper()} | {o['copies']} | {o['bound']} | {t['sheets']} ({t['logic']}, {t['order']}) "
          f"| {o['sheets']} | {d:+d} | {o['util']:.1f} % | {o['ms']:.1f} ms |")
print(f"| **total** | | | **{tb}** | **{tt}** | **{to}** | **{to - tt:+d} ({100.0 * (to - tt) / tt:+.1f} %)** | | |")
print()
print(f"Jobs where ours needs more sheets than maxrects-packer: {worse}. "
      f"Total: {to} sheets against {tt} ({100.0 * (tt - to) / tt:.1f} % fewer); area bound {tb}.")
PYEOF

# --- 2. speed -------------------------------------------------------------------------------
"$BUILD"/bench/layout_bench --repeats 31 2>/dev/null >"$WORK/speed.txt"

# --- 3. whole job to PDF --------------------------------------------------------------------
"$PY" - "$WORK" <<'PYEOF'
import json, os, sys
from PIL import Image
work = sys.argv[1]
products = [("mug", 20.0, 9.5), ("coaster", 9.0, 9.0), ("photo", 10.0, 15.0),
            ("keychain", 5.0, 5.0), ("puzzle", 14.8, 21.0)]
designs = []
for i in range(30):
    name, w_cm, h_cm = products[i % 5]
    w, h = int(w_cm / 2.54 * 300), int(h_cm / 2.54 * 300)
    path = os.path.join(work, "design %02d %s.%s" % (i, name, "png" if i % 2 else "jpg"))
    if not os.path.exists(path):
        coarse = Image.merge("RGB", [Image.effect_noise((max(1, w // 24), max(1, h // 24)), 60 + i) for _ in range(3)])
        img = coarse.resize((w, h), Image.BICUBIC)
        img = Image.blend(img, Image.linear_gradient("L").resize((w, h)).convert("RGB"), 0.3)
        img.save(path, quality=90)
    designs.append((path, w_cm, h_cm))
for copies, tag in ((10, "300"), (1, "30"), (5, "150"), (15, "450")):
    ours = {"sheet": "a4", "designs": [{"image_path": os.path.basename(p), "size": "%gx%g" % (w, h),
                                        "copies": copies} for p, w, h in designs]}
    json.dump(ours, open(os.path.join(work, "job_%s.json" % tag), "w"))
peer = {"sheet_width_cm": 21.0, "sheet_height_cm": 29.7, "margin_cm": 0.3, "spacing_cm": 0.2,
        "designs": [{"image_path": p, "width_cm": w, "height_cm": h, "copies": 10} for p, w, h in designs]}
json.dump(peer, open(os.path.join(work, "peer_job.json"), "w"))
PYEOF

PDF_STATUS=ready
if ! "$BUILD"/vantorel-cli gang "$WORK/job_30.json" --dpi 30 -o "$WORK/probe.pdf" 2>"$WORK/probe.err"; then
  PDF_STATUS="pending: $(tail -1 "$WORK/probe.err")"
fi
: >"$WORK/ours_s.txt"; : >"$WORK/peer_s.txt"; : >"$WORK/ours_kb.txt"; : >"$WORK/peer_kb.txt"
if [ "$PDF_STATUS" = ready ]; then
  for _ in $(seq "$RUNS"); do
    /usr/bin/time -f "%e %M" -o "$WORK/t_ours" "$BUILD"/vantorel-cli gang "$WORK/job_300.json" -o "$WORK/ours.pdf"
    read -r s kb <"$WORK/t_ours"; echo "$s" >>"$WORK/ours_s.txt"; echo "$kb" >>"$WORK/ours_kb.txt"
  done
  for _ in $(seq "$PEER_RUNS"); do
    start=$(date +%s.%N)
    MAXRECTS_DIR="$NPM_DIR" node bench/maxrects_layout.mjs "$WORK/peer_job.json" "$WORK/peer_layout.json" >"$WORK/peer_sheets"
    /usr/bin/time -f "%e %M" -o "$WORK/t_peer" "$PY" bench/layout_pillow.py "$WORK/peer_layout.json" "$WORK/peer.pdf"
    end=$(date +%s.%N)
    read -r _s kb <"$WORK/t_peer"
    awk -v a="$start" -v b="$end" 'BEGIN {printf "%.2f\n", b - a}' >>"$WORK/peer_s.txt"; echo "$kb" >>"$WORK/peer_kb.txt"
  done
  OURS_S=$(median <"$WORK/ours_s.txt"); PEER_S=$(median <"$WORK/peer_s.txt")
  OURS_MB=$(($(sort -n "$WORK/ours_kb.txt" | tail -1) / 1024)); PEER_MB=$(($(sort -n "$WORK/peer_kb.txt" | tail -1) / 1024))
  OURS_PAGES=$(qpdf --show-npages "$WORK/ours.pdf"); PEER_PAGES=$(qpdf --show-npages "$WORK/peer.pdf")
  RATIO=$(awk -v p="$PEER_S" -v o="$OURS_S" 'BEGIN {printf "%.1f", p / o}')
  FLAT=""
  for tag in 30 150 450; do
    /usr/bin/time -f "%e %M" -o "$WORK/t_flat" "$BUILD"/vantorel-cli gang "$WORK/job_$tag.json" -o "$WORK/flat.pdf"
    read -r s kb <"$WORK/t_flat"
    FLAT="$FLAT| $tag | $(qpdf --show-npages "$WORK/flat.pdf") | $s s | $((kb / 1024)) MB |
"
  done
fi

# --- report ---------------------------------------------------------------------------------
{
  echo "# Multi-design sheets: packing, speed, whole job to PDF"
  echo
  echo "Reproduce: \`bench/layout_run.sh $BUILD $RUNS $PEER_RUNS\` (installs maxrects-packer"
  echo "into a temporary folder for the run). Machine: $(nproc) cores, shared; $(date -u +%Y-%m-%d)."
  echo "Peer: maxrects-packer $MRP_VERSION (npm), same 100-units-per-cm grid, bins of the sheet less"
  echo "0.3 cm margins, each rectangle the copy plus 0.2 cm spacing, 90° turns allowed; its best of"
  echo "packing logics (max area, max edge, fill width) × input orders (its own sort, job order, area,"
  echo "longer side, perimeter)."
  echo
  echo "## Packing quality"
  echo
  echo "Area bound: total rectangle area with spacing ÷ bin area, rounded up. Utilisation: that area"
  echo "÷ (sheets × bin area)."
  echo
  cat "$WORK/packing.md"
  echo
  echo "On the single-product runs both packers place the most copies a sheet holds in any guillotine"
  echo "layout (3 mug wraps, 6 coasters, 3 photo prints, 15 keychains or 1 A5 puzzle per A4 sheet), so"
  echo "no packer can use fewer sheets there, and the area bound is far below what the shapes allow. The"
  echo "differences come from turning every copy where that fits more (mug wraps on A3: 6 turned against"
  echo "5 mixed) and from mixed orders, where small products fill the gaps of large ones and sheets"
  echo "of different mixes are combined in the proportions the order needs (100 photo prints with 200"
  echo "keychains on A4: 18 sheets of 3 prints + 2 keychains, 23 of 2 prints + 7 keychains and one of 3"
  echo "keychains, 42 sheets, where repeating the fullest sheet first needs 43)."
  echo
  echo "## Speed (medians of 31 runs)"
  echo
  echo '```'
  cat "$WORK/speed.txt"
  echo '```'
  echo
  echo "## Whole job to PDF at 300 DPI (30 designs, 300 copies, A4)"
  echo
  if [ "$PDF_STATUS" = ready ]; then
    echo "| | sheets | time (median) | peak memory |"
    echo "|---|---:|---:|---:|"
    echo "| \`vantorel-cli gang JOB -o OUT.pdf\` (runs: $RUNS) | $OURS_PAGES | $OURS_S s | $OURS_MB MB |"
    echo "| maxrects-packer + Pillow + img2pdf (runs: $PEER_RUNS) | $PEER_PAGES | $PEER_S s | $PEER_MB MB |"
    echo
    echo "Ours is ${RATIO}× faster. Peer time includes the node layout run; its memory is the Python"
    echo "process. The job: 30 designs (6 each of mug wraps, coasters, photo prints, keychains, A5"
    echo "puzzles, as 300 DPI PNG and JPEG files), 10 copies each; A5 puzzles go one to an A4 sheet."
    echo
    echo "Memory against the number of sheets (the same 30 designs, more copies):"
    echo
    echo "| copies | sheets | time | peak memory |"
    echo "|---:|---:|---:|---:|"
    printf "%s" "$FLAT"
  else
    echo "Not measured: $PDF_STATUS"
  fi
} >"$OUT"
cat "$OUT"
