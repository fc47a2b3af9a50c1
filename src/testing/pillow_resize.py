#!/usr/bin/python3
"""Reference resize for file_test: Pillow's LANCZOS (Lanczos, radius 3).

  pillow_resize.py IN WIDTH HEIGHT OUT
"""
import sys

from PIL import Image

source, width, height, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with Image.open(source) as picture:
    # Pillow premultiplies RGBA around the filter itself.
    picture.resize((width, height), Image.LANCZOS).save(target)
