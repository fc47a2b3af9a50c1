#!/usr/bin/python3
"""A Wayland window whose every pixel is known: red = x mod 256, green = y mod 256, blue = 160,
in window coordinates. Usage: pattern_window.py WIDTH HEIGHT"""
import sys

import gi
gi.require_version('Gtk', '3.0')
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GdkPixbuf, GLib, Gtk  # noqa: E402

GLib.set_prgname('notewick-pattern')
width, height = int(sys.argv[1]), int(sys.argv[2])
pixels = bytearray()
for y in range(height):
    for x in range(width):
        pixels += bytes((x % 256, y % 256, 160))
pixbuf = GdkPixbuf.Pixbuf.new_from_bytes(GLib.Bytes.new(bytes(pixels)), GdkPixbuf.Colorspace.RGB, False, 8,
                                         width, height, width * 3)
window = Gtk.Window(title='notewick-pattern')
window.set_decorated(False)
window.add(Gtk.Image.new_from_pixbuf(pixbuf))
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
