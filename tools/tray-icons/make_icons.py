#!/usr/bin/python3
"""Draws the two tray marks (the product's ring) as 44 x 44 RGBA PNG files:
white on transparent for a dark theme, black on transparent for a light one.

    python3 tools/tray-icons/make_icons.py config/icons
"""
import sys
from pathlib import Path

from PIL import Image, ImageDraw

SIZE = 44
SUPERSAMPLE = 8
OUTER = 17.0  # radius of the ring's outer edge, in icon pixels
INNER = 10.0  # radius of its inner edge


def ring_mask():
    big = SIZE * SUPERSAMPLE
    mask = Image.new("L", (big, big), 0)
    draw = ImageDraw.Draw(mask)
    centre = big / 2
    for radius, fill in ((OUTER, 255), (INNER, 0)):
        r = radius * SUPERSAMPLE
        draw.ellipse((centre - r, centre - r, centre + r, centre + r), fill=fill)
    return mask.resize((SIZE, SIZE), Image.LANCZOS)


def main(folder):
    mask = ring_mask()
    for name, colour in (("tray-dark.png", (255, 255, 255)), ("tray-light.png", (0, 0, 0))):
        image = Image.new("RGBA", (SIZE, SIZE), colour + (0,))
        image.putalpha(mask)
        image.save(Path(folder) / name, optimize=True)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "config/icons")
