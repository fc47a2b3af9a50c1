// Sets a picture as the desktop's background the way desktop tools do: the root window's
// background pixmap and the _XROOTPMAP_ID / ESETROOT_PMAP_ID properties naming it, kept after this
// program exits (RetainPermanent). A compositing manager paints the desktop from that pixmap; a
// background set only on the root window (ImageMagick's `display -window root`, which frees its
// pixmap) leaves picom without one, painting black and leaving uncovered areas as they were.
//
// Usage: root_picture WIDTH HEIGHT RGB_FILE   (RGB_FILE: WIDTH*HEIGHT*3 bytes, as `convert x rgb:-`)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s WIDTH HEIGHT RGB_FILE\n", argv[0]);
    return 2;
  }
  const int width = atoi(argv[1]), height = atoi(argv[2]);
  FILE* in = fopen(argv[3], "rb");
  unsigned char* rgb = malloc((size_t)width * (size_t)height * 3);
  if (!in || !rgb || fread(rgb, 3, (size_t)width * (size_t)height, in) != (size_t)width * (size_t)height) {
    fprintf(stderr, "root_picture: cannot read %s\n", argv[3]);
    return 1;
  }
  fclose(in);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "root_picture: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), (unsigned)DefaultDepth(display, screen),
                               ZPixmap, 0, NULL, (unsigned)width, (unsigned)height, 32, 0);
  image->data = malloc((size_t)image->bytes_per_line * (size_t)height);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const unsigned char* p = rgb + ((size_t)y * (size_t)width + (size_t)x) * 3;
      XPutPixel(image, x, y, ((unsigned long)p[0] << 16) | ((unsigned long)p[1] << 8) | p[2]);
    }
  }
  const Pixmap pixmap =
      XCreatePixmap(display, root, (unsigned)width, (unsigned)height, (unsigned)DefaultDepth(display, screen));
  GC gc = XCreateGC(display, pixmap, 0, NULL);
  XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, (unsigned)width, (unsigned)height);
  XFreeGC(display, gc);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  const char* names[] = {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"};
  for (int i = 0; i < 2; i++) {
    XChangeProperty(display, root, XInternAtom(display, names[i], False), XA_PIXMAP, 32, PropModeReplace,
                    (const unsigned char*)&pixmap, 1);
  }
  XSetCloseDownMode(display, RetainPermanent);
  XCloseDisplay(display);
  return 0;
}
