#!/usr/bin/env bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# Whole jobs at the speed of the machine, side by side with their peers in one run, as ratios:
#   canvas   A4 300 DPI -> PDF from a 24-megapixel JPEG: Pillow + img2pdf, and the floor (one
#            djpeg of the source plus a synced write of a file of the output's size)
#   preview  A4 96 DPI -> PNG: Pillow
#   nup      40 pages, 4 per A4 sheet: mutool draw + ImageMagick + img2pdf, mutool draw of the
#            pages alone, and ours held to one core (taskset)
#   gang     30 designs -> PDF: maxrects-packer + Pillow + img2pdf, and ours on one core
#   memory   N-up of 400 pages and a 1200-copy gang job (189 sheets), ours once each
# Runs are round-robin (measure.py of the peer harness), medians, ratios taken round by round,
# peak memory from /usr/bin/time; the load average is written before and after. Writes
# bench/results/speed.md with the targets and whether they are met.
#
# The peers, the inputs and the runner are the shared peer harness (../shared/bench beside the
# checkout, or PEER_BENCH=DIR): the same tools and inputs the figures in the issues come from.
#
#   bench/speed_compare.sh [BUILD] [RUNS]        (defaults build and 3)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
# The harness sits beside the integration checkout; worktrees are one folder further down.
for h in "${PEER_BENCH:-}" "$ROOT/../shared/bench" "$ROOT/../../shared/bench"; do
  [ -n "$h" ] && [ -f "$h/measure.py" ] && { HARNESS=$(cd "$h" && pwd); break; }
done
[ -n "${HARNESS:-}" ] || { echo "speed_compare: no peer harness (set PEER_BENCH)" >&2; exit 1; }
P=$HARNESS/peers
PY=/usr/bin/python3
CLI=$BUILD/vantorel-cli
WORK=${WORK:-/tmp/vantorel-speed}
IN=$WORK/inputs
RES=$WORK/results-$(date +%Y%m%d-%H%M%S)
O=$RES/out
R=$RES/results.jsonl
mkdir -p "$O" "$WORK/tmp" "$WORK/appdata"
export TMPDIR=$WORK/tmp
export VBENCH_NPM=${VBENCH_NPM:-$WORK/npm}
[ -x "$CLI" ] || { echo "speed_compare: build $CLI first" >&2; exit 1; }

# --- inputs ---------------------------------------------------------------------------------
"$PY" "$HARNESS/make_inputs.py" "$IN" >/dev/null
J=$IN/photo_6000x4000.jpg
DOC=$IN/doc40.pdf
[ -f "$IN/doc400.pdf" ] || qpdf --empty --pages $(for _ in $(seq 10); do printf '%s ' "$DOC"; done) -- "$IN/doc400.pdf"
"$PY" - "$IN" <<'PY'
import json, sys
d = sys.argv[1]
job = json.load(open(f"{d}/gang_a4.json"))
for design in job["designs"]:
    design["copies"] *= 4
json.dump(job, open(f"{d}/gang_a4_1200.json", "w"), indent=1)
PY
if [ ! -f "$VBENCH_NPM/node_modules/maxrects-packer/package.json" ]; then
  mkdir -p "$VBENCH_NPM"
  (cd "$VBENCH_NPM" && npm install --no-audit --no-fund --silent maxrects-packer@2 >/dev/null)
fi
# Debian's ImageMagick policy caps memory at 256 MiB; raise only the resource limits, for these runs.
mkdir -p "$WORK/im-policy"
cat > "$WORK/im-policy/policy.xml" <<'EOF'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="disk" value="8GiB"/>
</policymap>
EOF
export MAGICK_CONFIGURE_PATH=$WORK/im-policy

OURS="env APPDATA=$WORK/appdata QT_QPA_PLATFORM=offscreen $CLI"
# One processor the process may use, for the one-core rows.
ONE_CPU=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
measure() { "$PY" "$HARNESS/measure.py" run --results "$R" --logdir "$RES/logs" "$@"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
LOAD_BEFORE=$(load)

# --- canvas and preview -----------------------------------------------------------------------
# The floor writes as many bytes as our PDF has, synced, after decoding the source once.
"$CLI" canvas "$J" --size 21x29.7 -o "$O/probe.pdf" >/dev/null
PDF_BYTES=$(stat -c %s "$O/probe.pdf")
measure --group canvas --title "canvas A4 300 DPI -> PDF" --runs "$RUNS" --warmup 1 \
  --cmd peer "Pillow + img2pdf" "$O/canvas-pil.pdf" "$PY $P/pil_peer.py canvas $J 21 29.7 300 $O/canvas-pil.pdf" \
  --cmd peer "floor: djpeg + synced write" "-" \
        "djpeg -outfile /dev/null $J && dd if=/dev/zero of=$O/floor.bin bs=$PDF_BYTES count=1 conv=fsync status=none" \
  --cmd ours "vantorel-cli canvas" "$O/canvas-ours.pdf" "$OURS canvas $J --size 21x29.7 -o $O/canvas-ours.pdf"
measure --group preview --title "preview A4 96 DPI -> PNG" --runs "$RUNS" --warmup 1 \
  --cmd peer "Pillow" "$O/preview-pil.png" "$PY $P/pil_peer.py canvas $J 21 29.7 96 $O/preview-pil.png" \
  --cmd ours "vantorel-cli canvas --dpi 96" "$O/preview-ours.png" \
        "$OURS canvas $J --size 21x29.7 --dpi 96 -o $O/preview-ours.png"

# --- N-up -------------------------------------------------------------------------------------
NUP="nup $DOC --per-sheet 4 --sheet 21x29.7"
measure --group nup --title "N-up 40 pages 4 per A4" --runs "$RUNS" --warmup 1 \
  --cmd peer "mutool draw + ImageMagick + img2pdf" "$O/nup-im.pdf" "$P/nup_mutool_im.sh $DOC 4 21 29.7 300 $O/nup-im.pdf" \
  --cmd peer "mutool draw -r 300 alone" "-" \
        "d=\$(mktemp -d); mutool draw -q -r 300 -c rgb -o \$d/p%04d.pnm $DOC 2>/dev/null; rc=\$?; rm -rf \$d; exit \$rc" \
  --cmd peer "ours on one core" "$O/nup-one.pdf" "taskset -c $ONE_CPU $OURS $NUP -o $O/nup-one.pdf" \
  --cmd ours "vantorel-cli nup" "$O/nup-ours.pdf" "$OURS $NUP -o $O/nup-ours.pdf"

# --- gang -------------------------------------------------------------------------------------
G30=$IN/gang_a4_30.json
measure --group gang --title "gang 30 designs -> PDF" --runs "$RUNS" --warmup 1 \
  --cmd peer "maxrects-packer + Pillow + img2pdf" "$O/gang-pil.pdf" \
        "node $P/pack_maxrects.mjs $G30 --layout $O/gang-layout.json >/dev/null && $PY $P/pil_peer.py gang $O/gang-layout.json 300 $O/gang-pil.pdf" \
  --cmd peer "ours on one core" "$O/gang-one.pdf" "taskset -c $ONE_CPU $OURS gang $G30 -o $O/gang-one.pdf" \
  --cmd ours "vantorel-cli gang" "$O/gang-ours.pdf" "$OURS gang $G30 -o $O/gang-ours.pdf"

# --- memory against the number of sheets --------------------------------------------------------
measure --group memory --title "memory: more sheets" --runs 1 --warmup 0 \
  --cmd ours "nup 400 pages (100 sheets)" "$O/nup400.pdf" \
        "$OURS nup $IN/doc400.pdf --per-sheet 4 --sheet 21x29.7 -o $O/nup400.pdf" \
  --cmd ours "gang 1200 copies" "$O/gang1200.pdf" "$OURS gang $IN/gang_a4_1200.json -o $O/gang1200.pdf"
LOAD_AFTER=$(load)

# --- report -------------------------------------------------------------------------------------
"$PY" - "$R" "$RES" "$(nproc)" "$LOAD_BEFORE" "$LOAD_AFTER" "$RUNS" "$BUILD" > "$RES/speed.md" <<'PY'
import json, sys
results, res, cores, before, after, runs, build = sys.argv[1:]
rows = [json.loads(l) for l in open(results)]
def row(group, label):
    r = next(r for r in rows if r["group"] == group and r["label"] == label)
    if not r["n"]:
        sys.exit(f"speed_compare: {label} failed ({r['fail']}); see the logs in {res}")
    return r
def mb(r):
    return r["rss_kb"] / 1024 if r["rss_kb"] else 0.0
canvas, floor, pil = row("canvas", "vantorel-cli canvas"), row("canvas", "floor: djpeg + synced write"), row("canvas", "Pillow + img2pdf")
prev, prev_pil = row("preview", "vantorel-cli canvas --dpi 96"), row("preview", "Pillow")
nup, nup_im = row("nup", "vantorel-cli nup"), row("nup", "mutool draw + ImageMagick + img2pdf")
mutool, nup_one = row("nup", "mutool draw -r 300 alone"), row("nup", "ours on one core")
gang, gang_pil, gang_one = row("gang", "vantorel-cli gang"), row("gang", "maxrects-packer + Pillow + img2pdf"), row("gang", "ours on one core")
nup400, gang1200 = row("memory", "nup 400 pages (100 sheets)"), row("memory", "gang 1200 copies")
def verdict(ok):
    return "met" if ok else "**not met**"
print("# Every job at the speed of the machine\n")
print(f"Reproduce: `bash bench/speed_compare.sh {build.rsplit('/', 1)[-1]} {runs}` (peers and inputs from the shared peer harness).")
print(f"{cores} cores shared with other developers' builds and tests; load average {before} before, {after} after.")
print(f"Runs interleaved round by round, {runs} per command after a warm-up; medians; ratios peer/ours taken round by round.\n")
print("| target | ours | peer | ratio | goal | |")
print("|---|---|---|---|---|---|")
f = lambda x: f"{x:.2f} s"
t = []
r = 1 / floor["ratio_wall"]
t.append(("canvas A4 300 DPI -> PDF vs the floor (djpeg + synced write)", f(canvas["wall"]), f(floor["wall"]), f"{r:.2f}x the floor", "at most 1.4x", r <= 1.4))
t.append(("canvas vs Pillow + img2pdf", f(canvas["wall"]), f(pil["wall"]), f"{pil['ratio_wall']:.1f}x", "at least 20x", pil["ratio_wall"] >= 20))
t.append(("preview A4 96 DPI vs Pillow", f(prev["wall"]), f(prev_pil["wall"]), f"{prev_pil['ratio_wall']:.1f}x", "at least 8x", prev_pil["ratio_wall"] >= 8))
t.append(("N-up 40 pages vs mutool draw + ImageMagick + img2pdf", f(nup["wall"]), f(nup_im["wall"]), f"{nup_im['ratio_wall']:.1f}x", "at least 20x", nup_im["ratio_wall"] >= 20))
t.append(("N-up 40 pages vs mutool draw alone", f(nup["wall"]), f(mutool["wall"]), f"{mutool['ratio_wall']:.2f}x", "above 1x", mutool["ratio_wall"] > 1))
t.append(("N-up peak memory, 40 pages", f"{mb(nup):.0f} MB", f"{mb(nup_im):.0f} MB", "", "at most 200 MB", mb(nup) <= 200))
t.append(("N-up peak memory, 400 pages", f"{mb(nup400):.0f} MB", "", f"{mb(nup400) / mb(nup):.2f}x the 40 pages'", "flat", mb(nup400) <= 1.1 * mb(nup)))
t.append(("gang 30 designs vs maxrects-packer + Pillow", f(gang["wall"]), f(gang_pil["wall"]), f"{gang_pil['ratio_wall']:.1f}x", "at least 25x", gang_pil["ratio_wall"] >= 25))
t.append(("gang 1200 copies (189 sheets), peak memory", f"{mb(gang1200):.0f} MB", "", f"{mb(gang1200) / mb(gang):.2f}x the 30 designs'", "at most 350 MB", mb(gang1200) <= 350))
t.append(("gang, all cores against one", f(gang["wall"]), f(gang_one["wall"]), f"{gang_one['ratio_wall']:.1f}x", "at least 8x", gang_one["ratio_wall"] >= 8))
t.append(("N-up, all cores against one", f(nup["wall"]), f(nup_one["wall"]), f"{nup_one['ratio_wall']:.1f}x", "at least 8x", nup_one["ratio_wall"] >= 8))
for name, ours, peer, ratio, goal, ok in t:
    print(f"| {name} | {ours} | {peer} | {ratio} | {goal} | {verdict(ok)} |")
print(f"\nCPU time (user + sys), ours: canvas {canvas['user'] + canvas['sys']:.2f} s, N-up {nup['user'] + nup['sys']:.2f} s, gang {gang['user'] + gang['sys']:.2f} s; "
      f"on one core N-up {nup_one['user'] + nup_one['sys']:.2f} s, gang {gang_one['user'] + gang_one['sys']:.2f} s.")
print(f"Peak memory: canvas {mb(canvas):.0f} MB, gang 30 designs {mb(gang):.0f} MB; peers: Pillow canvas {mb(pil):.0f} MB, "
      f"maxrects + Pillow gang {mb(gang_pil):.0f} MB.\n")
print("All rows:\n")
PY
"$PY" "$HARNESS/measure.py" table "$R" >> "$RES/speed.md"
mkdir -p bench/results
cp "$RES/speed.md" bench/results/speed.md
cat bench/results/speed.md
