#!/usr/bin/env python3
"""Draws the news popup's skin, bitmap 130: 150 x 100 pixels, 24 bits, magenta as key.

Layout (x, y, width, height):
  0, 0, 80, 60      frame template; the stretchable centre is (35, 25)-(45, 30)
  0/40/80, 60, 40, 18    close button: normal, hovered, pressed
  0/50/100, 80, 50, 20   view button: normal, hovered, pressed
  80, 0, 70, 60     unused
The two characters of the view button come from ImageMagick with the WenQuanYi Sharp
font; everything else is drawn here. Run: python3 res/news_skin.py res/news_skin.bmp
"""
import struct
import subprocess
import sys

WIDTH, HEIGHT = 150, 100
MAGENTA = (255, 0, 255)
BORDER = (23, 62, 122)
HEADER_TOP = (52, 118, 205)
HEADER_BOTTOM = (168, 204, 240)
BODY = (243, 248, 254)
WHITE = (255, 255, 255)
DARK_BLUE = (20, 62, 120)
LIGHT_BLUE = (40, 140, 240)


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


class Canvas:
    def __init__(self, width, height, fill):
        self.width, self.height = width, height
        self.rows = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def get(self, x, y):
        return self.rows[y][x]

    def fill(self, x0, y0, w, h, colour):
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                self.put(x, y, colour)

    def save_bmp(self, path):
        stride = (self.width * 3 + 3) & ~3
        pixels = bytearray()
        for row in reversed(self.rows):  # bottom-up
            line = bytearray()
            for r, g, b in row:
                line += bytes((b, g, r))
            pixels += line + b"\0" * (stride - len(line))
        header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
        info = struct.pack("<IiiHHIIiiII", 40, self.width, self.height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
        with open(path, "wb") as out:
            out.write(header + info + pixels)


def outside_corner(x, y, w, h, radius):
    """Whether (x, y) lies outside a rounded rectangle of size w x h."""
    cx = radius if x < radius else (w - 1 - radius if x > w - 1 - radius else x)
    cy = radius if y < radius else (h - 1 - radius if y > h - 1 - radius else y)
    return (x - cx) ** 2 + (y - cy) ** 2 > radius * radius + radius * 0.6


def draw_frame(c):
    w, h, radius = 80, 60, 3
    for y in range(h):
        for x in range(w):
            if outside_corner(x, y, w, h, radius):
                continue
            on_border = (x in (0, w - 1) or y in (0, h - 1) or
                         outside_corner(x - 1, y, w - 2, h, radius) or outside_corner(x, y - 1, w, h - 2, radius) or
                         outside_corner(x + 1, y, w, h, radius) or outside_corner(x, y + 1, w, h, radius))
            if on_border:
                c.put(x, y, BORDER)
            elif y < 21:
                c.put(x, y, blend(HEADER_TOP, HEADER_BOTTOM, (y - 1) / 19))
            elif y < 25:
                c.put(x, y, blend(HEADER_BOTTOM, BODY, (y - 20) / 4))
            else:
                c.put(x, y, BODY)


def draw_close_button(c, x0, background):
    c.fill(x0, 60, 40, 18, background)
    for i in range(-4, 5):
        for t in (0, 1):
            c.put(x0 + 20 + i + t, 60 + 9 + i, WHITE)
            c.put(x0 + 20 - i + t, 60 + 9 + i, WHITE)


def glyph_mask(text, w, h):
    """Coverage of text rendered white on black, one byte per pixel."""
    raw = subprocess.run(
        ["convert", "-size", f"{w}x{h}", "xc:black", "-font", "WenQuanYi-Zen-Hei-Sharp", "-pointsize", "12",
         "-fill", "white", "-gravity", "center", "-annotate", "+0+0", text, "-depth", "8", "gray:-"],
        check=True, capture_output=True).stdout
    return [[raw[y * w + x] for x in range(w)] for y in range(h)]


def draw_view_button(c, x0, ink, background, mask):
    y0 = 80
    c.fill(x0, y0, 50, 20, background)
    for x in range(x0 + 1, x0 + 49):
        c.put(x, y0, ink)
        c.put(x, y0 + 19, ink)
    for y in range(y0 + 1, y0 + 19):
        c.put(x0, y, ink)
        c.put(x0 + 49, y, ink)
    # Magnifying glass: a ring and a handle.
    gx, gy = x0 + 9, y0 + 8
    for y in range(gy - 5, gy + 6):
        for x in range(gx - 5, gx + 6):
            d = ((x - gx) ** 2 + (y - gy) ** 2) ** 0.5
            if 3.0 <= d <= 4.4:
                c.put(x, y, ink)
    for i in range(4):
        c.put(gx + 3 + i, gy + 3 + i, ink)
        c.put(gx + 4 + i, gy + 3 + i, ink)
    # The characters, blended onto the background.
    for y, row in enumerate(mask):
        for x, cover in enumerate(row):
            if cover:
                px, py = x0 + 17 + x, y0 + 3 + y
                c.put(px, py, blend(c.get(px, py), ink, cover / 255))


def main():
    c = Canvas(WIDTH, HEIGHT, MAGENTA)
    draw_frame(c)
    draw_close_button(c, 0, (58, 118, 200))
    draw_close_button(c, 40, (214, 52, 52))
    draw_close_button(c, 80, (140, 20, 20))
    mask = glyph_mask("查看", 28, 14)
    draw_view_button(c, 0, DARK_BLUE, BODY, mask)
    draw_view_button(c, 50, LIGHT_BLUE, (226, 238, 252), mask)
    draw_view_button(c, 100, LIGHT_BLUE, (204, 224, 248), mask)
    c.save_bmp(sys.argv[1] if len(sys.argv) > 1 else "news_skin.bmp")


if __name__ == "__main__":
    main()
