"""The words on a grab of the screen, read by tesseract: the Wayland rigs run the real binary,
whose page no WebDriver reaches, so what it says is read off the screen as a user would."""
import io
import re
import subprocess

from PIL import Image, ImageOps

# The page's advice where nothing presses the shortcut, as tesseract reads it (it may join "a key").
BIND_ADVICE = re.compile(r"Bind a ?key to notewick -+capture in your desktop.s keyboard settings")


def words(image, box=None):
    """The text in `box` (left, top, right, bottom) of `image`, on one line, spaces collapsed;
    '' when tesseract reads nothing. Enlarged and in grey first: tesseract reads small UI text
    (light on a coloured badge, dark on light) far better so."""
    part = image.crop(box) if box else image
    grey = ImageOps.autocontrast(ImageOps.grayscale(part))
    grey = grey.resize((grey.width * 3, grey.height * 3), Image.LANCZOS)
    result = subprocess.run(['tesseract', 'stdin', 'stdout', '--psm', '3'], input=_png(grey),
                            capture_output=True, timeout=60)
    text = result.stdout.decode('utf-8', 'replace')
    text = text.replace('\u2014', '--').replace('\u2013', '-')
    return re.sub(r'\s+', ' ', text).strip()


# The badge that names the shortcut's keys (var(--badge) of main-view.css, light and dark).
BADGE_COLOURS = {(0x25, 0x63, 0xeb), (0x60, 0xa5, 0xfa)}


def badge_box(image):
    """Where the page's shortcut badge is on `image` (left, top, right, bottom), or None."""
    pixels = image.convert('RGB').load()
    xs, ys = [], []
    for y in range(0, image.height):
        for x in range(0, image.width, 2):
            if pixels[x, y] in BADGE_COLOURS:
                xs.append(x)
                ys.append(y)
    if len(xs) < 40:
        return None
    return (min(xs), min(ys), max(xs) + 2, max(ys) + 1)


def badge_text(image):
    """The keys the badge names, or None without a badge. Its light text is read alone, redrawn
    dark on white: each pixel of the pill as far as it is from the badge's colour, the page around
    the rounded ends left out (tesseract reads the ends' curves as brackets otherwise)."""
    box = badge_box(image)
    if box is None:
        return None
    crop = image.convert('RGB').crop(box)
    colour = crop.getpixel((crop.width // 2, 1))
    pixels, text = crop.load(), Image.new('L', crop.size, 255)
    drawn = text.load()
    for y in range(crop.height):
        pill = [x for x in range(crop.width) if pixels[x, y] == colour]
        for x in range(min(pill), max(pill) + 1) if pill else ():
            distance = max(abs(a - b) for a, b in zip(pixels[x, y], colour))
            drawn[x, y] = 255 - min(255, distance * 2)
    text = ImageOps.expand(text.resize((text.width * 3, text.height * 3), Image.LANCZOS), 20, fill=255)
    result = subprocess.run(['tesseract', 'stdin', 'stdout', '--psm', '7'], input=_png(text),
                            capture_output=True, timeout=60)
    return re.sub(r'\s+', '', result.stdout.decode('utf-8', 'replace'))


def _png(image):
    out = io.BytesIO()
    image.save(out, 'PNG')
    return out.getvalue()
