# SPDX-License-Identifier: AGPL-3.0-or-later
"""The peer's sheet composition for the whole-job PDF comparison: Pillow draws every sheet of a
layout at 300 DPI the way the shop's sheets are drawn (turn, crop to fill with Lanczos, mirror,
opaque paste, 2 px black cut guides drawn inward), saves each as PNG, and img2pdf binds them into
one PDF of the exact sheet size.

    layout_pillow.py LAYOUT.json OUT.pdf
"""
import json
import os
import sys
import tempfile

import img2pdf
from PIL import Image, ImageDraw, ImageOps

DPI = 300


def px(cm):
    return int(cm / 2.54 * DPI)


def main():
    layout = json.load(open(sys.argv[1]))
    out = sys.argv[2]
    sw, sh = layout["sheet_width_cm"], layout["sheet_height_cm"]
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for k, page in enumerate(layout["pages"]):
            sheet = Image.new("RGB", (px(sw), px(sh)), "white")
            draw = ImageDraw.Draw(sheet)
            sources = {}   # each image opened once per sheet
            for p in page:
                src = sources.get(p["image_path"])
                if src is None:
                    src = Image.open(p["image_path"]).convert("RGB")
                    sources[p["image_path"]] = src
                img = src.rotate(-p["rotation"], expand=True) if p["rotation"] else src
                box = (px(p["width_cm"]), px(p["height_cm"]))
                img = ImageOps.fit(img, box, Image.LANCZOS)
                img = ImageOps.mirror(img)
                x, y = px(p["x_cm"]), px(p["y_cm"])
                sheet.paste(img, (x, y))
                draw.rectangle([x, y, x + box[0] - 1, y + box[1] - 1], outline=(0, 0, 0), width=2)
            name = os.path.join(tmp, "sheet%04d.png" % k)
            sheet.save(name, dpi=(DPI, DPI))
            files.append(name)
        size = (img2pdf.cm_to_pt(sw), img2pdf.cm_to_pt(sh))
        with open(out, "wb") as f:
            f.write(img2pdf.convert(files, layout_fun=img2pdf.get_layout_fun(size)))


if __name__ == "__main__":
    main()
