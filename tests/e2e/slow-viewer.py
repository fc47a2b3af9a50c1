#!/usr/bin/python3
"""Shows a picture in a window that takes DELAY_MS to draw each time it is exposed, as a busy
program does. Usage: slow-viewer.py PICTURE DELAY_MS TITLE X Y"""
import sys
import time

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GdkPixbuf, Gtk  # noqa: E402

picture, delay_ms, title, x, y = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
pixbuf = GdkPixbuf.Pixbuf.new_from_file(picture)


def draw(_widget, cr):
    time.sleep(delay_ms / 1000)
    Gdk.cairo_set_source_pixbuf(cr, pixbuf, 0, 0)
    cr.paint()
    return False


window = Gtk.Window(title=title)
window.set_decorated(False)
window.move(x, y)
area = Gtk.DrawingArea()
area.set_size_request(pixbuf.get_width(), pixbuf.get_height())
area.connect("draw", draw)
window.add(area)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
