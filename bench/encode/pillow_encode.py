#!/usr/bin/python3
"""Screenshot-like fixtures and Pillow's read-back pipeline, for bench/encode/run.sh.

  pillow_encode.py gen FOLDER          writes ui-WxH.png for the benchmark sizes
  pillow_encode.py time REPS BOX FILE...   prints: FILE MEDIAN_MS WIDTHxHEIGHT (BOX: the size box's side)
"""
import base64
import io
import random
import statistics
import sys
import time

from PIL import Image, ImageDraw

SIZES = [(1366, 768), (2880, 1800), (5120, 2880)]


def ui_picture(width, height, seed=7):
    """Flat panels, a gradient header, text-like strokes and a few icons, as RGBA."""
    rng = random.Random(seed)
    img = Image.new("RGBA", (width, height), (246, 247, 249, 255))
    draw = ImageDraw.Draw(img)
    header = height // 12
    for y in range(header):
        t = y / max(1, header - 1)
        draw.line([(0, y), (width, y)], fill=(int(40 + 60 * t), int(90 + 50 * t), int(200 - 40 * t), 255))
    sidebar = width // 6
    draw.rectangle([0, header, sidebar, height], fill=(32, 36, 44, 255))
    scale = max(1, width // 1366)
    y = header + 20 * scale
    while y < height - 20 * scale:
        x = sidebar + 24 * scale
        line_end = rng.randint(width // 2, width - 24 * scale)
        while x < line_end:
            word = rng.randint(3, 10) * 6 * scale
            for cx in range(x, min(x + word, line_end), 6 * scale):
                h = rng.choice((7, 9, 11)) * scale
                draw.rectangle([cx, y + 11 * scale - h, cx + 3 * scale, y + 11 * scale], fill=(30, 30, 35, 255))
            x += word + 5 * scale
        if rng.random() < 0.15:
            draw.rounded_rectangle([sidebar + 24 * scale, y + 18 * scale, sidebar + 140 * scale, y + 44 * scale],
                                   radius=6 * scale, fill=(rng.randrange(256), 120, 220, 255))
            y += 30 * scale
        y += 22 * scale
    for i in range(8):
        cy = header + (40 + i * 36) * scale
        draw.ellipse([12 * scale, cy, 32 * scale, cy + 20 * scale], fill=(200, 200, 210, 255))
        draw.rectangle([44 * scale, cy + 6 * scale, sidebar - 20 * scale, cy + 14 * scale], fill=(150, 155, 165, 255))
    return img


def target_size(width, height, box):
    """Fitted to the box's edge, as the program does; a picture inside the box keeps its size."""
    if width > height:
        fitted = box, max(1, int(box / width * height))
    else:
        fitted = max(1, int(box / height * width)), box
    return (width, height) if fitted[0] > width or fitted[1] > height else fitted


def read_back(path, box):
    with open(path, "rb") as handle:
        data = handle.read()
    img = Image.open(io.BytesIO(data))
    img.load()
    size = target_size(*img.size, box)
    resized = img if size == img.size else img.resize(size, Image.LANCZOS)
    out = io.BytesIO()
    resized.save(out, format="PNG")
    return base64.b64encode(out.getvalue()).decode("ascii"), resized.size


def main():
    if sys.argv[1] == "gen":
        for width, height in SIZES:
            ui_picture(width, height).save(f"{sys.argv[2]}/ui-{width}x{height}.png")
    elif sys.argv[1] == "time":
        reps, box = int(sys.argv[2]), int(sys.argv[3])
        for path in sys.argv[4:]:
            times = []
            for _ in range(reps):
                start = time.perf_counter()
                _, size = read_back(path, box)
                times.append((time.perf_counter() - start) * 1000)
            print(f"{path} {statistics.median(times):.2f} {size[0]}x{size[1]}")


if __name__ == "__main__":
    main()
