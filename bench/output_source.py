#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Writes the benchmark's source photo: 6000 x 4000, gradients, shapes and noise, JPEG quality 92.

Deterministic (fixed seed), so every run and every machine encodes the same pixels.
usage: output_source.py OUT.jpg
"""
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

W, H = 6000, 4000
rng = random.Random(20261220)

# Colour gradients: red across, green down, blue from a corner.
r = Image.linear_gradient("L").rotate(90).resize((W, H))
g = Image.linear_gradient("L").resize((W, H))
b = Image.radial_gradient("L").resize((W, H))
img = Image.merge("RGB", (r, g, b))

draw = ImageDraw.Draw(img)
for _ in range(140):
    x0, y0 = rng.randrange(W), rng.randrange(H)
    x1, y1 = x0 + rng.randrange(80, 1400), y0 + rng.randrange(80, 1400)
    colour = tuple(rng.randrange(256) for _ in range(3))
    shape = rng.randrange(3)
    if shape == 0:
        draw.ellipse((x0, y0, x1, y1), fill=colour)
    elif shape == 1:
        draw.rectangle((x0, y0, x1, y1), fill=colour)
    else:
        draw.line((x0, y0, x1, y1), fill=colour, width=rng.randrange(4, 60))
img = img.filter(ImageFilter.GaussianBlur(1.5))

# Sensor-like noise: a grey noise field blended in at low strength.
noise = Image.effect_noise((W, H), 40).convert("RGB")
img = Image.blend(img, noise, 0.12)
img.save(sys.argv[1], quality=92)
