#!/usr/bin/env python3
"""Draws the program's images into res/images as PNG files (no third-party modules).

    icon128.png    32 x 32, the program's icon
    bitmap136.png  64 x 16, the tree's four 16 x 16 images; magenta is the transparent colour
    bitmap141.png  64 x 64, the main dialog's decorative picture

Run it again after changing a drawing: python3 res/tools/make_images.py
"""

import os
import struct
import zlib

MAGENTA = (255, 0, 255, 255)
CLEAR = (0, 0, 0, 0)


class Canvas:
    def __init__(self, width, height, fill):
        self.width = width
        self.height = height
        self.pixels = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            if len(colour) == 4 and colour[3] < 255 and self.pixels[y][x][3] > 0:
                colour = blend(self.pixels[y][x], colour)
            self.pixels[y][x] = colour

    def fill(self, x0, y0, x1, y1, colour):
        """Fills the rectangle with corners (x0, y0) and (x1, y1), both inclusive."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.put(x, y, colour)

    def frame(self, x0, y0, x1, y1, colour):
        self.fill(x0, y0, x1, y0, colour)
        self.fill(x0, y1, x1, y1, colour)
        self.fill(x0, y0, x0, y1, colour)
        self.fill(x1, y0, x1, y1, colour)

    def disc(self, cx, cy, r, colour):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.put(x, y, colour)

    def rounded(self, x0, y0, x1, y1, r, colour_at):
        """Fills a rounded rectangle; colour_at(x, y) gives each pixel's colour."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                cx = min(max(x + 0.5, x0 + r), x1 + 1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 + 1 - r)
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                if d <= r - 0.5:
                    self.put(x, y, colour_at(x, y))
                elif d <= r + 0.5:
                    c = colour_at(x, y)
                    self.put(x, y, (c[0], c[1], c[2], int(c[3] * (r + 0.5 - d))))

    def write_png(self, path, alpha):
        rows = []
        for row in self.pixels:
            line = bytearray([0])
            for p in row:
                line.extend(p[:4] if alpha else p[:3])
            rows.append(bytes(line))
        raw = b"".join(rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6 if alpha else 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", header))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def blend(under, over):
    a = over[3] / 255.0
    out_a = a + under[3] / 255.0 * (1 - a)
    if out_a <= 0:
        return CLEAR
    mix = [int(round((over[i] * a + under[i] * under[3] / 255.0 * (1 - a)) / out_a)) for i in range(3)]
    return (mix[0], mix[1], mix[2], int(round(out_a * 255)))


def mix(c0, c1, t):
    return tuple(int(round(c0[i] + (c1[i] - c0[i]) * t)) for i in range(len(c0)))


def tree_symbol(canvas, ox, oy, colour, inside):
    """Four boxes joined by lines: one box above, a bar, three boxes below (16 x 16)."""
    canvas.fill(ox + 5, oy + 1, ox + 10, oy + 5, inside)
    canvas.frame(ox + 5, oy + 1, ox + 10, oy + 5, colour)
    canvas.fill(ox + 7, oy + 6, ox + 8, oy + 7, colour)
    canvas.fill(ox + 1, oy + 8, ox + 14, oy + 8, colour)
    for bx in (0, 6, 12):
        canvas.fill(ox + bx + 1, oy + 9, ox + bx + 2, oy + 9, colour)
        canvas.fill(ox + bx, oy + 10, ox + bx + 3, oy + 14, inside)
        canvas.frame(ox + bx, oy + 10, ox + bx + 3, oy + 14, colour)


def tree_images():
    canvas = Canvas(64, 16, MAGENTA)
    colours = [(0, 0, 0, 255), (0, 0, 255, 255), (0, 128, 0, 255), (255, 0, 0, 255)]
    for i, colour in enumerate(colours):
        tree_symbol(canvas, i * 16, 0, colour, (255, 255, 255, 255))
    return canvas


def icon():
    canvas = Canvas(32, 32, CLEAR)
    top, bottom = (40, 110, 200, 255), (15, 55, 130, 255)
    canvas.rounded(1, 1, 30, 30, 6, lambda x, y: mix(top, bottom, y / 31.0))
    white = (255, 255, 255, 255)
    # The tree symbol at the icon's size.
    inside = (170, 205, 250, 255)
    canvas.fill(11, 4, 20, 10, white)
    canvas.fill(13, 6, 18, 8, inside)
    canvas.fill(15, 11, 16, 14, white)
    canvas.fill(5, 15, 26, 16, white)
    for bx in (2, 12, 22):
        canvas.fill(bx + 3, 17, bx + 4, 18, white)
        canvas.fill(bx, 19, bx + 7, 24, white)
        canvas.fill(bx + 2, 21, bx + 5, 22, inside)
    # A green bus line along the bottom.
    canvas.fill(5, 26, 26, 27, (90, 200, 90, 255))
    return canvas


def picture():
    canvas = Canvas(64, 64, CLEAR)
    # The converter's housing, lit from above.
    light, dark = (236, 238, 242, 255), (170, 176, 188, 255)
    canvas.rounded(8, 10, 55, 53, 6, lambda x, y: mix(light, dark, (y - 10) / 43.0))
    canvas.rounded(11, 13, 52, 24, 3, lambda x, y: (40, 70, 140, 255))
    # Label stripes on the front plate.
    canvas.fill(15, 17, 34, 18, (210, 225, 250, 255))
    canvas.fill(15, 20, 28, 20, (150, 175, 220, 255))
    # Status LEDs.
    canvas.disc(45, 18.5, 2.2, (80, 230, 90, 255))
    canvas.disc(45, 18.5, 0.9, (220, 255, 220, 255))
    # Serial connector on the left side.
    canvas.rounded(2, 29, 9, 42, 2, lambda x, y: (90, 95, 105, 255))
    for py in (32, 35, 38):
        canvas.fill(4, py, 6, py + 1, (200, 205, 215, 255))
    # Bus terminal block with its red and dark grey clamps, and the bus wire leaving it.
    canvas.rounded(20, 40, 43, 50, 2, lambda x, y: (60, 60, 66, 255))
    canvas.rounded(23, 42, 30, 48, 1, lambda x, y: (210, 40, 40, 255))
    canvas.rounded(33, 42, 40, 48, 1, lambda x, y: (110, 110, 118, 255))
    canvas.fill(26, 51, 27, 62, (210, 40, 40, 255))
    canvas.fill(36, 51, 37, 62, (80, 80, 88, 255))
    return canvas


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(os.path.dirname(here), "images")
    os.makedirs(out, exist_ok=True)
    icon().write_png(os.path.join(out, "icon128.png"), alpha=True)
    tree_images().write_png(os.path.join(out, "bitmap136.png"), alpha=False)
    picture().write_png(os.path.join(out, "bitmap141.png"), alpha=True)


if __name__ == "__main__":
    main()
