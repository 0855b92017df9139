#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Roll packing benchmark, written to bench/results/roll.md: the length of roll arrange_on_roll
# uses on the fixed roll jobs (bench/roll_jobs.h) beside the area bound and beside the npm package
# maxrects-packer (installed into a temporary folder for the run; bins of the roll's usable width
# by the longest page, its best of packing logics, input orders and smart sizing), same grid,
# spacing, margins and turns; and the time to arrange each job.
#
#   bench/roll_run.sh [BUILD]      (default build; BUILD configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PY=/usr/bin/python3
OUT=bench/results/roll.md
WORK=$BUILD/bench/roll_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target roll_bench -j8 >/dev/null

NPM_DIR=$(mktemp -d)
trap 'rm -rf "$NPM_DIR"' EXIT
(cd "$NPM_DIR" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund maxrects-packer >/dev/null)
MRP_VERSION=$(node -p "require('$NPM_DIR/node_modules/maxrects-packer/package.json').version")

"$BUILD"/bench/roll_bench --repeats 11 --jobs-json "$WORK/jobs.json" --results-json "$WORK/ours.json" >/dev/null
MAXRECTS_DIR="$NPM_DIR" node bench/roll_maxrects.mjs "$WORK/jobs.json" "$WORK/theirs.json" >/dev/null

"$PY" - "$WORK/jobs.json" "$WORK/ours.json" "$WORK/theirs.json" >"$WORK/table.md" <<'PYEOF'
import json, sys
jobs = json.load(open(sys.argv[1]))
ours = json.load(open(sys.argv[2]))
theirs = json.load(open(sys.argv[3]))

def width_fill_bound(job):
    # No line across the roll meets copies wider in sum than the widest sum of copy sides that
    # fits the width, so the copies' area over that sum bounds the length too.
    W = job["width"]
    reach = [False] * (W + 1)
    reach[0] = True
    sides = sorted({s for w, h, n in job["rects"] if n > 0 for s in (w, h) if s <= W})
    for v in range(W + 1):
        if reach[v]:
            for s in sides:
                if v + s <= W:
                    reach[v + s] = True
    best = max(v for v in range(W + 1) if reach[v])
    area = sum(w * h * n for w, h, n in job["rects"])
    pages = -(-area // (best * job["page_length"]))
    return (area / best + pages * job["page_cost"]) / 100.0

print("| job | roll × longest page | copies | area bound | width-fill bound | maxrects-packer (best variant) | ours | ours vs peer | peer over bound | ours over bound | our time |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
tb = tt = to = tw = 0.0
longer = 0
hard = hard_met = 0
slowest = 0.0
for j, o, t in zip(jobs, ours, theirs):
    assert j["name"] == o["name"] == t["name"]
    b, L, P = o["lower_bound_cm"], o["length_cm"], t["length_cm"]
    wb = width_fill_bound(j)
    tb += b; to += L; tt += P; tw += wb
    longer += L > P + 1e-9
    pe, oe = 100 * (P - b) / b, 100 * (L - b) / b
    if pe >= 5:
        hard += 1
        hard_met += oe <= pe / 2
    if o["copies"] >= 1000:
        slowest = max(slowest, o["ms"])
    variant = t["logic"] + ", " + t["order"] + (", smart" if t["smart"] else "")
    print(f"| {o['name']} | {o['roll_width_cm']:g} × {o['longest_page_cm']:g} cm | {o['copies']} | {b:.1f} | {wb:.1f} "
          f"| {P:.1f} ({variant}) | {L:.1f} | {100 * (L - P) / P:+.2f} % | {pe:.2f} % | {oe:.2f} % | {o['ms']:.1f} ms |")
print(f"| **total** | | | **{tb:.1f}** | **{tw:.1f}** | **{tt:.1f}** | **{to:.1f}** | **{100 * (to - tt) / tt:+.2f} %** | **{100 * (tt - tb) / tb:.2f} %** | **{100 * (to - tb) / tb:.2f} %** | |")
print()
print(f"Jobs where ours is longer than maxrects-packer: {longer} of {len(ours)}. Total length {to:.1f} cm "
      f"against {tt:.1f} cm ({tt - to:.1f} cm less); excess over the area bound {to - tb:.1f} cm against "
      f"{tt - tb:.1f} cm ({100 * (to - tb) / (tt - tb):.0f} % of the peer's). Jobs where the peer is at least "
      f"5 % over the bound: {hard}; ours at most half its excess on {hard_met} of them. "
      f"Over the width-fill bound: ours {to - tw:.1f} cm, the peer {tt - tw:.1f} cm "
      f"({100 * (to - tw) / (tt - tw):.0f} % of the peer's). Slowest job of 1000 copies: {slowest:.1f} ms.")
PYEOF

{
  echo "# Roll packing: length of roll against maxrects-packer and the area bound"
  echo
  echo "Reproduce: \`bench/roll_run.sh $BUILD\` (installs maxrects-packer into a temporary folder for"
  echo "the run). Machine: $(nproc) cores, shared; $(date -u +%Y-%m-%d)."
  echo "Peer: maxrects-packer $MRP_VERSION (npm) on the same 100-units-per-cm grid: bins of the roll's"
  echo "width less the margins by the longest page less the margins (each with the one spacing that"
  echo "needs no paper after the last copy), each rectangle the copy plus 0.2 cm spacing, 90° turns"
  echo "allowed; its best of packing logics (max area, max edge, fill width) × input orders (its own"
  echo "sort, job order, area, longer side, height, width, perimeter) × smart sizing on and off. A"
  echo "page's length, for both, is its lowest copy's bottom edge plus the 0.3 cm margin."
  echo
  echo "Area bound: the copies' area with spacing over the usable width, plus 0.4 cm (the two"
  echo "margins less the spacing below the lowest copy) for each of the fewest pages that area needs."
  echo "Width-fill bound, for reading the single-product rows: the same area over the widest sum of"
  echo "copy sides that fits across the roll (no line across the roll can meet more), which no"
  echo "packer can beat either. Times: median of 11 runs of arrange_on_roll."
  echo
  cat "$WORK/table.md"
  echo
  echo "Reading the figures: on a single-product run both packers put the most copies across the roll"
  echo "that fit (five 5.2 cm keychains on 30.1 cm, six 9.2 cm coasters on 60.6 cm) and lose the rest of"
  echo "the width on every row; the area bound counts that width as usable, the width-fill bound does"
  echo "not, and both packers end within a row or two of it. There no packer can halve the excess"
  echo "over the area bound, and those rows hold most of the total excess. The difference lies in the"
  echo "mixed orders, where small copies fill the width the large ones leave and the last page is"
  echo "packed on its own."
} >"$OUT"
cat "$OUT"
