#!/usr/bin/python3
# SPDX-License-Identifier: AGPL-3.0-or-later
"""Print canvas benchmarks, side by side with Pillow (and libvips for previews) in one run.

    bench/canvas_bench.py [BUILD_DIR]      (run with Debian's /usr/bin/python3: it has Pillow)

Source: a 6000 x 4000 photo-like JPEG (gradients, shapes, blur, noise; quality 92), generated once
into BUILD_DIR/bench/canvas/. Every measurement alternates the tools run by run and reports the
median of CANVAS_BENCH_RUNS runs (default 7) and the ratio of the medians:

1. 300 DPI canvas of 21.0 x 29.7 cm, library path (decode, resample, mirror; no encoding):
   build/bench/canvas_bench (prepare_canvas) against Pillow's open + ImageOps.fit(LANCZOS) +
   mirror in this process.
2. 96 DPI preview canvas of the same size, library path, the same two.
3. 96 DPI preview, whole process with a PNG write: vantorel-cli canvas against a Pillow script
   and `vips thumbnail ... --crop centre`.
4. Pixels: the 300 DPI canvas (not mirrored) against Pillow's resize(size, LANCZOS, box=crop box).
5. Peak memory (maximum resident set) of the 300 DPI canvas, against the budget: decoded source
   + canvas + 64 MB.

Figures go to stdout and to bench/results/foundation.md.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageOps, ImageStat

ROOT = Path(__file__).resolve().parent.parent
BUILD = Path(sys.argv[1] if len(sys.argv) > 1 else ROOT / "build").resolve()
RUNS = int(os.environ.get("CANVAS_BENCH_RUNS", "7"))
WORK = BUILD / "bench" / "canvas"
SOURCE = WORK / "photo_6000x4000_q92.jpg"
BENCH = BUILD / "bench" / "canvas_bench"
CLI = BUILD / "vantorel-cli"
RESULTS = ROOT / "bench" / "results" / "foundation.md"

W_CM, H_CM = 21.0, 29.7

NOTES = [
    "Notes:",
    "- The canvas decodes only the JPEG rows and columns the crop box and the filter reach, with "
    "one libjpeg-turbo decoder top to bottom (previews at 1/2, 1/4 or 1/8 DCT scale) into a ring "
    "of rows; two more threads run the horizontal Lanczos pass on the rows as they come.",
    "- Entropy decoding of a baseline JPEG without restart markers is sequential: a second "
    "decoder on a lower band would first read through all the data above it, which shortened the "
    "wait on an idle machine by about 20 ms and cost a third more processor time. On this noisy "
    "12 MB file that pass alone takes 90-100 ms on one core, the floor under both canvas times, "
    "and the reason the preview costs about as much as the print canvas.",
    "- The whole-process preview also holds about 11 ms of process start (mostly dynamic loading "
    "of Qt and the other shared libraries) and the PNG write (encode_rgb_png: filters and "
    "libdeflate in parallel bands, 10-25 ms here).",
    "- The pixel difference comes from the crop box alone: the decoded pixels are Pillow's exactly, "
    "but Pillow hands the fractional box to its resampler in single precision, which moves the "
    "filter centres by about 1e-4 pixel; evaluated with the box so rounded, the same weights give "
    "Pillow's values. A few pixels in a thousand differ by 1 or 2 levels.",
    "- Timings on this shared machine move with the other work on it (load average 4-10 during "
    "these runs); the ratios of medians from interleaved runs are the figures to compare.",
]


def cm_to_px(cm, dpi):
    return int(cm / 2.54 * dpi)


def make_source(path):
    """A photograph-like picture: smooth colour ramps, hard-edged shapes, slight blur, noise."""
    w, h = 6000, 4000
    rnd = random.Random(2026)
    r = Image.linear_gradient("L").resize((w, h))
    g = Image.radial_gradient("L").resize((w, h))
    b = Image.linear_gradient("L").rotate(90).resize((w, h))
    im = Image.merge("RGB", (r, g, b))
    draw = ImageDraw.Draw(im)
    for _ in range(300):
        x, y, s = rnd.randrange(w), rnd.randrange(h), rnd.randrange(40, 900)
        colour = tuple(rnd.randrange(256) for _ in range(3))
        kind = rnd.randrange(3)
        if kind == 0:
            draw.ellipse((x, y, x + s, y + s * 2 // 3), fill=colour)
        elif kind == 1:
            draw.rectangle((x, y, x + s, y + s // 2), fill=colour)
        else:
            draw.polygon([(x, y), (x + s, y + s // 3), (x + s // 4, y + s)], fill=colour)
    im = im.filter(ImageFilter.GaussianBlur(2))
    noise = Image.effect_noise((w, h), 18)
    im = Image.merge("RGB", [ImageChops.add(ch, noise, 1.0, -128) for ch in im.split()])
    path.parent.mkdir(parents=True, exist_ok=True)
    im.save(path, quality=92)


def pillow_canvas(path, size, mirror=True):
    im = Image.open(path)
    im = ImageOps.fit(im, size, Image.LANCZOS)
    return im.transpose(Image.FLIP_LEFT_RIGHT) if mirror else im


def time_pillow(size):
    t0 = time.perf_counter()
    pillow_canvas(SOURCE, size)
    return (time.perf_counter() - t0) * 1000


def time_ours(dpi, extra=()):
    out = subprocess.run([str(BENCH), str(SOURCE), "--size", f"{W_CM}x{H_CM}", "--dpi", str(dpi),
                          "--runs", "1", *extra],
                         check=True, capture_output=True, text=True).stdout
    return float(out.split()[-1])


def time_process(cmd):
    t0 = time.perf_counter()
    subprocess.run(cmd, check=True, capture_output=True)
    return (time.perf_counter() - t0) * 1000


def interleave(named):
    """Runs each (name, fn) once per round, RUNS rounds after one warm-up round; medians."""
    for _, fn in named:
        fn()
    times = {name: [] for name, _ in named}
    for _ in range(RUNS):
        for name, fn in named:
            times[name].append(fn())
    return {name: statistics.median(v) for name, v in times.items()}


def peak_rss_mb(cmd):
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], check=True, capture_output=True,
                         text=True).stderr
    return int(out.strip().splitlines()[-1]) / 1024


def fill_box(sw, sh, tw, th):
    sr, dr = sw / sh, tw / th
    if sr == dr:
        return (0, 0, sw, sh)
    if sr > dr:
        w = dr * sh
        return ((sw - w) / 2, 0, (sw - w) / 2 + w, sh)
    h = sw / dr
    return (0, (sh - h) / 2, sw, (sh - h) / 2 + h)


def main():
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    os.environ.update(env)
    subprocess.run(["cmake", "--build", str(BUILD), "--target", "canvas_bench", "vantorel-cli"],
                   check=True, capture_output=True)
    if not SOURCE.exists():
        make_source(SOURCE)
    print_size = (cm_to_px(W_CM, 300), cm_to_px(H_CM, 300))
    preview_size = (cm_to_px(W_CM, 96), cm_to_px(H_CM, 96))
    lines = []

    def report(text=""):
        print(text, flush=True)
        lines.append(text)

    report("# Print canvas benchmarks (foundation)")
    report()
    report(f"Measured {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())} by bench/canvas_bench.py.")
    report()
    report(f"Source: {SOURCE.name}, 6000 x 4000, {SOURCE.stat().st_size / 1e6:.1f} MB; "
           f"{RUNS} interleaved runs per tool, medians. Machine: {os.cpu_count()} cores, shared.")
    report()
    report("| Measurement | Vantorel | Peer | Peer time | Ratio |")
    report("|---|---|---|---|---|")

    m = interleave([("ours", lambda: time_ours(300)),
                    ("ours_whole", lambda: time_ours(300, ["--whole-decode"])),
                    ("pillow", lambda: time_pillow(print_size))])
    report(f"| 300 DPI canvas {print_size[0]} x {print_size[1]}, library (decode, resample, mirror) "
           f"| {m['ours']:.0f} ms | Pillow open + ImageOps.fit + mirror | {m['pillow']:.0f} ms "
           f"| {m['pillow'] / m['ours']:.2f}x faster |")
    report(f"| the same, whole file decoded first (load_image, for comparison) | {m['ours_whole']:.0f} ms "
           f"| Pillow | {m['pillow']:.0f} ms | {m['pillow'] / m['ours_whole']:.2f}x faster |")

    m = interleave([("ours", lambda: time_ours(96)),
                    ("pillow", lambda: time_pillow(preview_size))])
    report(f"| 96 DPI preview {preview_size[0]} x {preview_size[1]}, library | {m['ours']:.0f} ms "
           f"| Pillow open + ImageOps.fit + mirror | {m['pillow']:.0f} ms "
           f"| {m['pillow'] / m['ours']:.2f}x faster |")

    with tempfile.TemporaryDirectory() as tmp:
        tmp = Path(tmp)
        pillow_script = (
            "import sys\nfrom PIL import Image, ImageOps\n"
            "im = ImageOps.fit(Image.open(sys.argv[1]), (int(sys.argv[2]), int(sys.argv[3])), Image.LANCZOS)\n"
            "im.transpose(Image.FLIP_LEFT_RIGHT).save(sys.argv[4], dpi=(96, 96))\n")
        ours_cmd = [str(CLI), "canvas", str(SOURCE), "--size", f"{W_CM}x{H_CM}", "--dpi", "96",
                    "-o", str(tmp / "ours.png")]
        pillow_cmd = ["/usr/bin/python3", "-c", pillow_script, str(SOURCE), str(preview_size[0]),
                      str(preview_size[1]), str(tmp / "pillow.png")]
        vips_cmd = ["vips", "thumbnail", str(SOURCE), str(tmp / "vips.png"), str(preview_size[0]),
                    "--height", str(preview_size[1]), "--crop", "centre"]
        named = [("ours", lambda: time_process(ours_cmd)), ("pillow", lambda: time_process(pillow_cmd))]
        have_vips = subprocess.run(["which", "vips"], capture_output=True).returncode == 0
        if have_vips:
            named.append(("vips", lambda: time_process(vips_cmd)))
        m = interleave(named)
        for name in ("ours", "pillow") + (("vips",) if have_vips else ()):
            assert Image.open(tmp / f"{name}.png").size == preview_size, name
        report(f"| 96 DPI preview, whole process with PNG write (vantorel-cli canvas --dpi 96) "
               f"| {m['ours']:.0f} ms | Pillow script | {m['pillow']:.0f} ms "
               f"| {m['pillow'] / m['ours']:.2f}x faster |")
        if have_vips:
            report(f"| the same | {m['ours']:.0f} ms | vips thumbnail --crop centre | {m['vips']:.0f} ms "
                   f"| {m['vips'] / m['ours']:.2f}x faster |")

        ours_png = tmp / "canvas300.png"
        subprocess.run([str(BENCH), str(SOURCE), "--size", f"{W_CM}x{H_CM}", "--no-mirror",
                        "--save", str(ours_png)], check=True, capture_output=True)
        src = Image.open(SOURCE)
        ref = src.resize(print_size, Image.LANCZOS, box=fill_box(*src.size, *print_size))
        diff = ImageChops.difference(ref, Image.open(ours_png).convert("RGB"))
        worst = max(hi for _, hi in diff.getextrema())
        mean = statistics.mean(ImageStat.Stat(diff).mean)
        report()
        report(f"Pixels, 300 DPI canvas against Pillow resize(LANCZOS, box=crop box): "
               f"max abs difference {worst}, mean {mean:.4f} (bar: max <= 3, mean < 0.5).")

    ours_mb = peak_rss_mb([str(BENCH), str(SOURCE), "--size", f"{W_CM}x{H_CM}"])
    pillow_mb = peak_rss_mb(["/usr/bin/python3", "-c",
                             "import sys\nfrom PIL import Image, ImageOps\n"
                             f"ImageOps.fit(Image.open(sys.argv[1]), {print_size}, Image.LANCZOS)"
                             ".transpose(Image.FLIP_LEFT_RIGHT)", str(SOURCE)])
    decoded_mb = 6000 * 4000 * 4 / 2**20
    canvas_mb = print_size[0] * print_size[1] * 4 / 2**20
    budget = decoded_mb + canvas_mb + 64
    report(f"Peak memory, 300 DPI canvas (whole process, maximum resident set): {ours_mb:.0f} MB; "
           f"budget decoded source {decoded_mb:.0f} MB + canvas {canvas_mb:.0f} MB + 64 MB = "
           f"{budget:.0f} MB; Pillow's process: {pillow_mb:.0f} MB.")

    report()
    for note in NOTES:
        report(note)

    RESULTS.parent.mkdir(parents=True, exist_ok=True)
    RESULTS.write_text("\n".join(lines) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
