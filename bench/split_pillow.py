#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""The peer of `split_bench compose`: the same two-zone composition done with Pillow.

Reads both files, converts them to RGB, and for each zone crops the visible window on whole
pixels, resizes it with Lanczos and pastes it onto a white canvas, with the same geometry
(halves rounded to even, Python's round). Prints one wall time in milliseconds per run.

    split_pillow.py IMAGE_A IMAGE_B --size WxH [--ratio R] [--runs N] [--save OUT.png]
"""
import argparse
import time

from PIL import Image

DPI = 300


def zone_boxes(width_px, height_px, split_ratio):
    split_px = max(1, min(width_px - 1, round(width_px * split_ratio)))
    return (split_px, height_px), (0, 0), (width_px - split_px, height_px), (split_px, 0)


def crop_zoomed(img, zone_w, zone_h, zoom=1.0, pan_x=0.5, pan_y=0.5):
    img_w, img_h = img.size
    scale = max(max(zone_w / img_w, zone_h / img_h) * zoom, 0.000001)
    scaled_w, scaled_h = img_w * scale, img_h * scale
    left_crop, crop_w_scaled = ((scaled_w - zone_w) * pan_x, zone_w) if scaled_w > zone_w else (0, scaled_w)
    top_crop, crop_h_scaled = ((scaled_h - zone_h) * pan_y, zone_h) if scaled_h > zone_h else (0, scaled_h)
    crop_w, crop_h = crop_w_scaled / scale, crop_h_scaled / scale
    left = max(0, min(left_crop / scale, img_w - crop_w))
    top = max(0, min(top_crop / scale, img_h - crop_h))
    part = img.crop((round(left), round(top), round(left + crop_w), round(top + crop_h)))
    part = part.resize((max(1, round(crop_w * scale)), max(1, round(crop_h * scale))), Image.LANCZOS)
    x_off = 0 if scaled_w > zone_w else (zone_w - scaled_w) * pan_x
    y_off = 0 if scaled_h > zone_h else (zone_h - scaled_h) * pan_y
    zone = Image.new("RGB", (zone_w, zone_h), "white")
    zone.paste(part, (round(x_off), round(y_off)))
    return zone


def compose(path_a, path_b, width_cm, height_cm, ratio):
    w, h = int(width_cm / 2.54 * DPI), int(height_cm / 2.54 * DPI)
    with Image.open(path_a) as a, Image.open(path_b) as b:
        a, b = a.convert("RGB"), b.convert("RGB")
        canvas = Image.new("RGB", (w, h), "white")
        size_a, off_a, size_b, off_b = zone_boxes(w, h, ratio)
        canvas.paste(crop_zoomed(a, *size_a), off_a)
        canvas.paste(crop_zoomed(b, *size_b), off_b)
        return canvas


def main():
    p = argparse.ArgumentParser()
    p.add_argument("a")
    p.add_argument("b")
    p.add_argument("--size", default="20x9.5")
    p.add_argument("--ratio", type=float, default=0.5)
    p.add_argument("--runs", type=int, default=1)
    p.add_argument("--save")
    args = p.parse_args()
    w_cm, h_cm = (float(v) for v in args.size.split("x"))
    for _ in range(args.runs):
        t0 = time.perf_counter()
        canvas = compose(args.a, args.b, w_cm, h_cm, args.ratio)
        print(f"{(time.perf_counter() - t0) * 1000:.3f}", flush=True)
    if args.save:
        canvas.save(args.save)


if __name__ == "__main__":
    main()
