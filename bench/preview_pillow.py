#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""The peer of `preview_bench`: the same 96 DPI preview canvases made with Pillow.

For each switch of product: open the file, ImageOps.fit with LANCZOS to the canvas size
(crop to fill, centred), mirror left to right. Prints "a4 MS" and "mug MS" per cycle, like
preview_bench, so the driver can take medians of both the same way.

    preview_pillow.py IMAGE [--cycles N] [--save PREFIX]
"""
import argparse
import time

from PIL import Image, ImageOps

DPI = 96


def cm_to_px(cm):
    return int(cm / 2.54 * DPI)


# The landscape photo turns the flexible A4 sheet to 29.7 x 21.0 cm; the mug is locked.
SIZES = {"a4": (cm_to_px(29.7), cm_to_px(21.0)), "mug": (cm_to_px(20), cm_to_px(9.5))}


def canvas(path, size):
    with Image.open(path) as img:
        fitted = ImageOps.fit(img, size, Image.LANCZOS)
    return ImageOps.mirror(fitted)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("image")
    parser.add_argument("--cycles", type=int, default=5)
    parser.add_argument("--save")
    args = parser.parse_args()
    for _ in range(args.cycles):
        for name, size in SIZES.items():
            t0 = time.perf_counter()
            out = canvas(args.image, size)
            print(f"{name} {(time.perf_counter() - t0) * 1000:.3f}", flush=True)
            if args.save:
                out.save(f"{args.save}-{name}.png")


if __name__ == "__main__":
    main()
