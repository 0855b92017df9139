#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""The Pillow peer for a poster: crop to fill the whole poster (Lanczos), mirror, cut the tiles
with overlap, save them as PNG and wrap them in a PDF with img2pdf.

usage: poster_peer_pillow.py IN.jpg OUT.pdf SHEET_W_CM SHEET_H_CM COLS ROWS OVERLAP_MM
"""
import os
import sys
import tempfile

import img2pdf
from PIL import Image, ImageOps

Image.MAX_IMAGE_PIXELS = None


def main():
    src, out = sys.argv[1], sys.argv[2]
    w_cm, h_cm, cols, rows, overlap_mm = (float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5]),
                                          int(sys.argv[6]), float(sys.argv[7]))
    w_px, h_px = int(w_cm / 2.54 * 300), int(h_cm / 2.54 * 300)
    o_px = int(overlap_mm / 10.0 / 2.54 * 300) if overlap_mm > 0 else 0
    total = (cols * w_px - (cols - 1) * o_px, rows * h_px - (rows - 1) * o_px)
    poster = ImageOps.fit(Image.open(src), total, Image.LANCZOS)
    poster = ImageOps.mirror(poster)
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for r in range(rows):
            for c in range(cols):
                x, y = c * (w_px - o_px), r * (h_px - o_px)
                name = os.path.join(tmp, f"tile{r:03d}_{c:03d}.png")
                poster.crop((x, y, x + w_px, y + h_px)).save(name, dpi=(300, 300))
                files.append(name)
        layout = img2pdf.get_layout_fun((img2pdf.cm_to_pt(w_cm), img2pdf.cm_to_pt(h_cm)))
        with open(out, "wb") as f:
            f.write(img2pdf.convert(files, layout_fun=layout))


main()
