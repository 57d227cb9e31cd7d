#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the double-size bitmaps that a screen of 144 DPI and more draws its pictures from, so that
they keep their size there and stay sharp (the program scales each to its DPI):

  bitmaps/today_2x.xpm, tod_2x.xpm         the today markers, 12 x 38 and 12 x 22
  bitmaps/corner_line_2x.xpm, _wedge_2x    the slanted band corners, 64 x 16
  bitmaps/logo_2x.xpm                      the maker's logo, 18 x 18

The letters are drawn for the double size (two-pixel strokes, rounded bowls), not doubled; the
corner line is one device pixel thin like the grid's other lines. Run it from anywhere
(python3 res/draw_bitmaps.py); the pictures are kept in the repository.
"""

import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Upright capitals, 6 wide and 12 high.
GLYPHS = {
    "T": ["######", "######"] + ["..##.."] * 10,
    "O": [".####.", "######"] + ["##..##"] * 8 + ["######", ".####."],
    "D": ["#####.", "######"] + ["##..##"] * 8 + ["######", "#####."],
    "A": ["..##..", ".####.", "##..##", "##..##", "##..##", "######", "######"] + ["##..##"] * 5,
    "Y": ["##..##", "##..##", "##..##", ".####.", "..##.."] + ["..##.."] * 7,
}


def marker(word):
    """The word turned to read upwards: its first letter at the bottom, each letter's top at the
    left, two empty rows between letters."""
    rows = []
    for i, letter in enumerate(reversed(word)):
        if i:
            rows += ["." * 12] * 2
        glyph = GLYPHS[letter]
        width = len(glyph[0])
        # Turned a quarter to the left: the glyph's column x becomes row width - 1 - x.
        for x in reversed(range(width)):
            rows.append("".join(glyph[y][x] for y in range(12)))
    return rows


def corner_line():
    """A curve from the top left falling to the row above the bottom at the right, as the small
    picture's steps do, one pixel thin and without gaps."""
    width, height, last = 64, 16, 14
    ys = [round(last * math.sqrt(x / (width - 1))) for x in range(width)]
    rows = [["."] * width for _ in range(height)]
    for x, y in enumerate(ys):
        top = ys[x - 1] + 1 if x and ys[x - 1] + 1 < y else y
        for yy in range(top, y + 1):
            rows[yy][x] = "#"
    return ["".join(r) for r in rows], ys


def corner_wedge(ys):
    """Everything below the line: row y holds the columns whose line lies above it."""
    return ["".join("#" if ys[x] < y and not line_at(ys, x, y) else "." for x in range(64))
            for y in range(16)]


def line_at(ys, x, y):
    top = ys[x - 1] + 1 if x and ys[x - 1] + 1 < ys[x] else ys[x]
    return top <= y <= ys[x]


def logo():
    """The logo's V of two blues around an orange spark, drawn for 18 x 18."""
    small = [
        "bb     bb",
        "bl     lb",
        " bl   lb ",
        " bl o lb ",
        "  bl lb  ",
        "  blolb  ",
        "   bob   ",
        "   bbb   ",
        "    b    ",
    ]
    rows = []
    for line in small:
        doubled = "".join(c * 2 for c in line)
        rows += [doubled, doubled]
    # The spark as a small diamond rather than two squares.
    rows = [list(r) for r in rows]
    for y, x in ((6, 8), (6, 9), (13, 8), (13, 9)):
        rows[y][x] = " "
    return ["".join(r) for r in rows]


def write(name, comment, rows, colours):
    path = os.path.join(HERE, "bitmaps", name + ".xpm")
    with open(path, "w", encoding="ascii") as out:
        out.write("/* XPM */\n/* %s */\nstatic const char* %s[] = {\n" % (comment, name))
        out.write('"%d %d %d 1",\n' % (len(rows[0]), len(rows), len(colours)))
        for key, value in colours:
            out.write('"%s c %s",\n' % (key, value))
        out.write(",\n".join('"%s"' % r for r in rows) + "\n};\n")


def main():
    mono = [(".", "#FFFFFF"), ("#", "#000000")]
    write("today_2x", "TODAY of today.xpm drawn for twice the size.", marker("TODAY"), mono)
    write("tod_2x", "TOD of tod.xpm drawn for twice the size.", marker("TOD"), mono)
    line, ys = corner_line()
    write("corner_line_2x", "The slanted edge of a band at twice the size.", line, mono)
    write("corner_wedge_2x", "The wedge below corner_line_2x.", corner_wedge(ys), mono)
    write("logo_2x", "The maker's logo at twice the size.", logo(),
          [(" ", "#FFFFFF"), ("b", "#1F4E9C"), ("l", "#7FA7E0"), ("o", "#F28C28")])


if __name__ == "__main__":
    main()
