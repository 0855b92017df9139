#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The packers on the generated instances of the packing literature (bench/classic_instances.h),
# written to bench/results/classic.md: per class and item count the bins used beside the lower
# bounds, per perfect-packing strip the length beside the optimum, for the quick arrangement
# (what the multi-design window shows at once), the deep search (what the command line runs to
# its end) and the npm package maxrects-packer (installed into a temporary folder for the run,
# its best of every variant), compared instance by instance. bench/results/classic_baseline.json
# holds the figures of the packer before the deep search, for the before/after columns.
#
#   bench/classic_run.sh [BUILD]      (default build; BUILD configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PY=/usr/bin/python3
OUT=bench/results/classic.md
WORK=$BUILD/bench/classic_work
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" --target classic_bench -j4 >/dev/null

NPM_DIR=$(mktemp -d)
trap 'rm -rf "$NPM_DIR"' EXIT
(cd "$NPM_DIR" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund maxrects-packer >/dev/null)
MRP_VERSION=$(node -p "require('$NPM_DIR/node_modules/maxrects-packer/package.json').version")

"$BUILD"/bench/classic_bench --search quick --jobs-json "$WORK/jobs.json" --results-json "$WORK/quick.json"
"$BUILD"/bench/classic_bench --search deep --results-json "$WORK/deep.json"
MAXRECTS_DIR="$NPM_DIR" node bench/classic_maxrects.mjs "$WORK/jobs.json" "$WORK/peer.json"

BASELINE=bench/results/classic_baseline.json
[ -f "$BASELINE" ] || BASELINE="$WORK/quick.json"
"$PY" bench/classic_tables.py "$BASELINE" "$WORK/quick.json" "$WORK/deep.json" "$WORK/peer.json" \
  "$MRP_VERSION" "$(nproc)" >"$OUT"
cat "$OUT"
