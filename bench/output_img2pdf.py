#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Embeds a PNG losslessly in a one-page PDF of exactly 21.0 x 29.7 cm with img2pdf (the second
half of the ImageMagick peer pipeline).

usage: output_img2pdf.py IN.png OUT.pdf
"""
import sys

import img2pdf

layout = img2pdf.get_layout_fun((img2pdf.cm_to_pt(21.0), img2pdf.cm_to_pt(29.7)))
with open(sys.argv[2], "wb") as out:
    out.write(img2pdf.convert(sys.argv[1], layout_fun=layout))
