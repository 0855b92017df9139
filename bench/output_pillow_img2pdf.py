#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""The peer pipeline: Pillow crops to fill 21.0 x 29.7 cm at 300 DPI (Lanczos), mirrors, saves a
PNG tagged 300 DPI; img2pdf embeds that PNG losslessly in a page of exactly that size.

usage: output_pillow_img2pdf.py SOURCE.jpg OUT.pdf
"""
import os
import sys
import tempfile

import img2pdf
from PIL import Image, ImageOps

W_CM, H_CM, DPI = 21.0, 29.7, 300
w_px, h_px = int(W_CM / 2.54 * DPI), int(H_CM / 2.54 * DPI)

src = Image.open(sys.argv[1])
canvas = ImageOps.fit(src, (w_px, h_px), Image.LANCZOS).transpose(Image.FLIP_LEFT_RIGHT).convert("RGB")
fd, png = tempfile.mkstemp(suffix=".png")
os.close(fd)
try:
    canvas.save(png, dpi=(DPI, DPI))
    layout = img2pdf.get_layout_fun((img2pdf.cm_to_pt(W_CM), img2pdf.cm_to_pt(H_CM)))
    with open(sys.argv[2], "wb") as out:
        out.write(img2pdf.convert(png, layout_fun=layout))
finally:
    os.remove(png)
