#!/usr/bin/env python3
"""Draws the program icon (a padlock over a document) and writes ostrilan.ico: 32x32 and 16x16, 32-bit."""
import os
import struct

GOLD = (232, 176, 48)
GOLD_DARK = (160, 112, 16)
STEEL = (120, 128, 140)
PAPER = (250, 250, 246)
PAPER_EDGE = (96, 104, 120)
INK = (40, 40, 48)
LINE = (150, 170, 210)


def draw(size):
    s = size / 32.0
    pixels = [[None] * size for _ in range(size)]

    def box(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), int(y1 * s)):
            for x in range(int(x0 * s), int(x1 * s)):
                if 0 <= x < size and 0 <= y < size:
                    pixels[y][x] = colour

    # the document behind the lock
    box(3, 1, 21, 29, PAPER_EDGE)
    box(4, 2, 20, 28, PAPER)
    for row in (6, 10, 14):
        box(6, row, 18, row + 1, LINE)
    # the shackle: a thick arch
    cx, cy, outer, inner = 22 * s, 16 * s, 7.5 * s, 4.5 * s
    for y in range(size):
        for x in range(size):
            dx, dy = x + 0.5 - cx, y + 0.5 - cy
            d2 = dx * dx + dy * dy
            if dy <= 0 and inner * inner <= d2 <= outer * outer:
                pixels[y][x] = STEEL
    box(14.5, 16, 17.5, 19, STEEL)
    box(26.5, 16, 29.5, 19, STEEL)
    # the body with its keyhole
    box(12, 17, 32, 31, GOLD_DARK)
    box(13, 18, 31, 30, GOLD)
    box(20.5, 21, 23.5, 24.5, INK)
    box(21.3, 24, 22.7, 28, INK)
    return pixels


def ico_image(pixels):
    size = len(pixels)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = bytearray()
    for y in reversed(range(size)):
        for x in range(size):
            p = pixels[y][x]
            colour += bytes((p[2], p[1], p[0], 255)) if p else bytes(4)
    mask_row = ((size + 31) // 32) * 4
    mask = bytearray()
    for y in reversed(range(size)):
        bits = bytearray(mask_row)
        for x in range(size):
            if pixels[y][x] is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + bytes(colour) + bytes(mask)


def write_ico(path, sizes):
    images = [ico_image(draw(n)) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    write_ico(os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ostrilan.ico'), [32, 16])
