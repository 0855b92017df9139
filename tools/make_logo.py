#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Draws assets/logo.png: the application icon, a heat press closing on a mug.

An orange rounded square (the interface's accent colour) with a white mug, its handle, and the
press's platen above it, with three heat lines between them. Drawn at four times the size and
scaled down so the edges are smooth. Run with Debian's /usr/bin/python3 (python3-pil).
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw

SIZE = 256
K = 4                       # supersampling factor
ACCENT = (255, 95, 56, 255)  # #ff5f38
WHITE = (255, 255, 255, 255)
DARK = (11, 15, 25, 255)     # #0b0f19, the window background


def s(*values):
    return [v * K for v in values]


def draw():
    """The logo at SIZE * K pixels a side, to be scaled down."""
    img = Image.new("RGBA", (SIZE * K, SIZE * K), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(s(8, 8, 248, 248), radius=48 * K, fill=ACCENT)

    # The press: a column on the right, an arm over the top, the platen hanging from it.
    d.rounded_rectangle(s(186, 40, 204, 214), radius=6 * K, fill=DARK)
    d.rounded_rectangle(s(60, 40, 204, 58), radius=6 * K, fill=DARK)
    d.rectangle(s(106, 56, 120, 68), fill=DARK)
    d.rounded_rectangle(s(56, 66, 170, 84), radius=6 * K, fill=WHITE)

    # Heat lines between the platen and the mug.
    for x in (84, 112, 140):
        d.line(s(x, 94, x + 6, 104, x, 114), fill=WHITE, width=5 * K, joint="curve")

    # The mug: body and handle, standing on the press's base.
    d.rounded_rectangle(s(64, 124, 150, 206), radius=12 * K, fill=WHITE)
    d.ellipse(s(136, 138, 176, 190), outline=WHITE, width=11 * K)
    d.rounded_rectangle(s(44, 210, 214, 222), radius=6 * K, fill=DARK)

    return img


def main(out_path):
    draw().resize((SIZE, SIZE), Image.LANCZOS).save(out_path)


if __name__ == "__main__":
    default = Path(__file__).resolve().parent.parent / "assets" / "logo.png"
    main(sys.argv[1] if len(sys.argv) > 1 else default)
