#!/bin/bash
# SPDX-License-Identifier: AGPL-3.0-or-later
# The Debian package's size and the installed programs' start-up time, written to
# bench/results/package.md: the package of BUILD, side by side with a baseline package when one
# is given (e.g. one built from an older commit with `make package`), as ratios new / baseline.
# Start-up is timed with hyperfine on the unpacked packages, runs interleaved per command:
#   vantorel --quit-after-start    the whole start: font, product list, main window shown
#   vantorel-cli presets           the command line loading the core library and the product list
#   vantorel-print (no arguments)  the print tool up to its usage message
#
#   bench/package_compare.sh [BUILD] [BASELINE.deb] [RUNS]     (defaults build, none, 30)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
BASELINE=${2:-}
RUNS=${3:-30}
WORK=$BUILD/bench/package_work
rm -rf "$WORK"
mkdir -p "$WORK" bench/results
cmake --build "$BUILD" -j "${JOBS:-4}" >/dev/null
cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$WORK/new" >/dev/null
new_deb=$(find "$WORK/new" -maxdepth 1 -name '*.deb' -print -quit)

export QT_QPA_PLATFORM=offscreen
export HOME="$WORK/home" APPDATA="$WORK/appdata" XDG_CONFIG_HOME="$WORK/home/.config"
mkdir -p "$HOME" "$APPDATA"

size_row() {   # LABEL DEB
  local kib
  kib=$(dpkg-deb -f "$2" Installed-Size)
  printf '%s\t%s\t%s\n' "$1" "$(stat -c %s "$2")" "$((kib * 1024))"
}
unpack() { dpkg-deb -x "$2" "$WORK/$1"; }

labels=(new)
unpack new "$new_deb"
size_row new "$new_deb" >"$WORK/sizes.tsv"
if [ -n "$BASELINE" ]; then
  labels=(baseline new)
  unpack baseline "$BASELINE"
  size_row baseline "$BASELINE" >>"$WORK/sizes.tsv"
fi

# One untimed start per root first: the user data folder is made once, as on a shop machine.
for label in "${labels[@]}"; do
  "$WORK/$label/usr/bin/vantorel" --quit-after-start >/dev/null 2>&1
done
commands=("vantorel --quit-after-start" "vantorel-cli presets" "vantorel-print")
for i in "${!commands[@]}"; do
  args=()
  for label in "${labels[@]}"; do
    args+=(-n "$label" "$WORK/$label/usr/bin/${commands[$i]}")
  done
  hyperfine -N -i -w 3 -r "$RUNS" --export-json "$WORK/start$i.json" "${args[@]}" >/dev/null
done

/usr/bin/python3 - "$WORK" "${#commands[@]}" "$BASELINE" "${commands[@]}" >bench/results/package.md <<'PY'
import json, statistics, sys
work, count, baseline = sys.argv[1], int(sys.argv[2]), sys.argv[3]
commands = sys.argv[4:4 + count]
sizes = {}
for line in open(f"{work}/sizes.tsv"):
    label, deb, installed = line.split()
    sizes[label] = (int(deb), int(installed))
mb = lambda b: f"{b / 1e6:.1f} MB"
print("# Package size and start-up time\n")
print("`bench/package_compare.sh`: the Debian package of the build"
      + (", beside the baseline package given" if baseline else "") + ".\n")
print("| | .deb | installed |")
print("|---|---|---|")
for label in ("baseline", "new"):
    if label in sizes:
        print(f"| {label} | {mb(sizes[label][0])} | {mb(sizes[label][1])} |")
if "baseline" in sizes:
    print(f"| new / baseline | {sizes['new'][0] / sizes['baseline'][0]:.2f} "
          f"| {sizes['new'][1] / sizes['baseline'][1]:.2f} |")
print("\nStart-up (hyperfine, median of the runs, milliseconds):\n")
print("| command | " + " | ".join(l for l in ("baseline", "new") if l in sizes)
      + (" | new / baseline |" if "baseline" in sizes else " |"))
print("|---" * (len(sizes) + 1 + ("baseline" in sizes)) + "|")
for i, command in enumerate(commands):
    results = {r["command"]: statistics.median(r["times"]) * 1000
               for r in json.load(open(f"{work}/start{i}.json"))["results"]}
    row = [f"{results[l]:.1f}" for l in ("baseline", "new") if l in results]
    if "baseline" in results:
        row.append(f"{results['new'] / results['baseline']:.2f}")
    print(f"| `{command}` | " + " | ".join(row) + " |")
PY
cat bench/results/package.md
