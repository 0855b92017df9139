#!/usr/bin/env bash
# The peer pipeline for N-up, 4 pages per A4 sheet at 300 DPI: mutool renders every page,
# ImageMagick fits them into a 2 x 2 grid (Lanczos, 1193 x 1707 cells, 23 px gaps, 35 px margin)
# and img2pdf wraps the sheets in a PDF.   usage: nup_peer.sh IN.pdf OUT.pdf
set -euo pipefail
in=$1 out=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mutool draw -q -r 300 -o "$tmp/page%04d.png" "$in"
pages=("$tmp"/page*.png)
sheets=()
for ((i = 0; i < ${#pages[@]}; i += 4)); do
  sheet=$(printf '%s/sheet%04d.png' "$tmp" "$i")
  montage "${pages[@]:i:4}" -filter Lanczos -tile 2x2 -geometry 1193x1707+11+11 \
    -background white png:- \
    | convert - -gravity center -background white -extent 2480x3507 "$sheet"
  sheets+=("$sheet")
done
/usr/bin/python3 -m img2pdf --pagesize A4 -o "$out" "${sheets[@]}"
