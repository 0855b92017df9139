#!/usr/bin/env bash
# The ImageMagick peer for a poster: resize and extent to the poster size (Lanczos), mirror,
# -crop each tile with overlap, img2pdf.
#   usage: poster_peer_magick.sh IN.jpg OUT.pdf SHEET_W_CM SHEET_H_CM COLS ROWS OVERLAP_MM
set -euo pipefail
in=$1 out=$2 w_cm=$3 h_cm=$4 cols=$5 rows=$6 overlap_mm=$7
read -r w h o tw th < <(/usr/bin/python3 -c "
w=int($w_cm/2.54*300); h=int($h_cm/2.54*300); o=int($overlap_mm/10/2.54*300) if $overlap_mm>0 else 0
print(w, h, o, $cols*w-($cols-1)*o, $rows*h-($rows-1)*o)")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert "$in" -filter Lanczos -resize "${tw}x${th}^" -gravity center -extent "${tw}x${th}" -flop \
  "$tmp/poster.mpc"
tiles=()
for ((r = 0; r < rows; r++)); do
  for ((c = 0; c < cols; c++)); do
    t=$(printf '%s/tile%03d_%03d.png' "$tmp" "$r" "$c")
    convert "$tmp/poster.mpc" -crop "${w}x${h}+$((c * (w - o)))+$((r * (h - o)))" +repage "$t"
    tiles+=("$t")
  done
done
/usr/bin/python3 -m img2pdf --pagesize "${w_cm}cmx${h_cm}cm" -o "$out" "${tiles[@]}"
