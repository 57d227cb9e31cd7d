#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the program's largest XPM icon into the icon theme's scalable picture.

Each run of equal pixels in a row becomes one rectangle, so the SVG draws exactly the pixels of
the icon resource at any size (crisp edges, no smoothing between them).
Usage: xpm_to_svg.py INPUT.xpm OUTPUT.svg
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res", "desktop"))
from xpm_to_png import read_xpm  # noqa: E402


def svg_text(width, height, pixels):
    shapes = []
    for y, row in enumerate(pixels):
        x = 0
        while x < width:
            colour = row[x]
            end = x
            while end < width and row[end] == colour:
                end += 1
            if colour[3]:
                shapes.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" '
                              f'fill="#{colour[0]:02x}{colour[1]:02x}{colour[2]:02x}"/>')
            x = end
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}" shape-rendering="crispEdges">\n' +
            "\n".join(shapes) + "\n</svg>\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[2], "w", encoding="ascii") as out:
        out.write(svg_text(*read_xpm(sys.argv[1])))
