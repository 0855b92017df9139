#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Draws the packaged icons from the logo's drawing: the freedesktop hicolor sizes
(packaging/icons/NxN/vantorel.png) and the Windows icon with its usual sizes
(packaging/windows/vantorel.ico). Each size is scaled down from the supersampled drawing, not
from the 256 px logo, so small icons stay sharp. Run with Debian's /usr/bin/python3 (python3-pil).
"""
from pathlib import Path

from PIL import Image

import make_logo

HICOLOR_SIZES = (16, 24, 32, 48, 64, 128, 256)
ICO_SIZES = (16, 24, 32, 48, 64, 128, 256)


def main():
    root = Path(__file__).resolve().parent.parent / "packaging"
    big = make_logo.draw()
    for size in HICOLOR_SIZES:
        out = root / "icons" / f"{size}x{size}" / "vantorel.png"
        out.parent.mkdir(parents=True, exist_ok=True)
        big.resize((size, size), Image.LANCZOS).save(out, optimize=True)
    big.resize((256, 256), Image.LANCZOS).save(
        root / "windows" / "vantorel.ico", sizes=[(s, s) for s in ICO_SIZES])


if __name__ == "__main__":
    main()
