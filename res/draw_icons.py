#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the program's icons into the XPM pictures the resource script names:

  icons/alvora{16,32,64}.xpm  the program's icon: an alarm clock, up to 256 colours
  icons/alert{16,32,64}.xpm   the alert's icon: a bell, black and white
  icons/alvora{48,128,256}.png  the desktop's larger sizes of the program's icon, each drawn at
                                its size with smooth edges
  icons/alvora.svg            the same drawing as vector shapes, for the scalable icon

Run it from anywhere (python3 res/draw_icons.py) after changing a drawing; the pictures are kept
in the repository so the build does not need this script.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per pixel and axis


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r_out, r_in):
    return lambda x, y: r_in * r_in < (x - cx) ** 2 + (y - cy) ** 2 <= r_out * r_out


def segment(x0, y0, x1, y1, width):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        px, py = x0 + t * dx - x, y0 + t * dy - y
        return px * px + py * py <= (width / 2) ** 2
    return inside


def polygon(points):
    def inside(x, y):
        result, j = False, len(points) - 1
        for i, (xi, yi) in enumerate(points):
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


def render(shapes, size):
    """Rows of (r, g, b) or None: each pixel takes the average colour of its covered samples,
    and is transparent when less than half of it is covered."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            covered = []
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        covered.append(colour)
            if len(covered) * 2 < SAMPLES * SAMPLES:
                row.append(None)
            else:
                row.append(tuple(round(sum(c[i] for c in covered) / len(covered)) for i in range(3)))
        rows.append(row)
    return rows


def quantize(rows, step):
    return [[None if c is None else tuple(min(255, round(v / step) * step) for v in c) for c in row]
            for row in rows]


def write_xpm(path, name, comment, rows):
    colours = []
    for row in rows:
        for c in row:
            if c not in colours:
                colours.append(c)
    if len(colours) > 256:
        raise SystemExit(f"{path}: {len(colours)} colours do not fit a 256-colour table")
    alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    cpp = 1 if len(colours) <= len(alphabet) else 2
    keys = {}
    for i, c in enumerate(colours):
        if c is None:
            keys[c] = " " * cpp
        elif cpp == 1:
            keys[c] = alphabet[i]
        else:
            keys[c] = alphabet[i // len(alphabet)] + alphabet[i % len(alphabet)]
    size = len(rows)
    lines = ["/* XPM */", f"/* {comment} Drawn by draw_icons.py. */",
             f"static const char* {name}[] = {{", f'"{size} {size} {len(colours)} {cpp}",']
    for c in colours:
        value = "None" if c is None else "#%02X%02X%02X" % c
        lines.append(f'"{keys[c]} c {value}",')
    body = ['"' + "".join(keys[c] for c in row) + '"' for row in rows]
    lines += [b + "," for b in body[:-1]] + [body[-1], "};"]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def clock_drawing():
    """The alarm clock as shapes on the unit square, back to front: ("circle", cx, cy, r) and
    ("segment", x0, y0, x1, y1, width) with round ends, each with its colour."""
    red, dark_red, white, ink, grey = (224, 80, 42), (176, 48, 24), (255, 255, 255), (32, 32, 32), \
        (72, 72, 72)
    hour = math.radians(210)  # the hour hand at seven, the minute hand at twelve
    shapes = [
        (("circle", 0.22, 0.2, 0.15), red), (("circle", 0.78, 0.2, 0.15), red),
        (("segment", 0.5, 0.1, 0.5, 0.2, 0.08), grey),
        (("segment", 0.3, 0.8, 0.18, 0.94, 0.08), grey),
        (("segment", 0.7, 0.8, 0.82, 0.94, 0.08), grey),
        (("circle", 0.5, 0.56, 0.39), dark_red), (("circle", 0.5, 0.56, 0.31), white),
    ]
    for k in range(4):
        a = math.radians(90 * k)
        shapes.append(
            (("circle", 0.5 + 0.25 * math.sin(a), 0.56 - 0.25 * math.cos(a), 0.025), grey))
    shapes += [
        (("segment", 0.5, 0.56, 0.5 + 0.15 * math.sin(hour), 0.56 - 0.15 * math.cos(hour), 0.065),
         ink),
        (("segment", 0.5, 0.56, 0.5, 0.33, 0.05), ink),
        (("circle", 0.5, 0.56, 0.045), ink),
    ]
    return shapes


def alarm_clock():
    made = {"circle": circle, "segment": segment}
    return [(made[shape[0]](*shape[1:]), colour) for shape, colour in clock_drawing()]


def render_rgba(shapes, size, samples=8):
    """Rows of (r, g, b, a): the colour of the covered samples and their share as the alpha, so
    that the larger icons have smooth edges."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            covered = []
            for sy in range(samples):
                for sx in range(samples):
                    x = (px + (sx + 0.5) / samples) / size
                    y = (py + (sy + 0.5) / samples) / size
                    colour = None
                    for inside, c in shapes:
                        if inside(x, y):
                            colour = c
                    if colour is not None:
                        covered.append(colour)
            if not covered:
                row.append((0, 0, 0, 0))
            else:
                rgb = tuple(round(sum(c[i] for c in covered) / len(covered)) for i in range(3))
                row.append(rgb + (round(255 * len(covered) / (samples * samples)),))
        rows.append(row)
    return rows


def write_png(path, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(
            ">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    size = len(rows)
    raw = b"".join(b"\0" + bytes(v for pixel in row for v in pixel) for row in rows)
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(data)


def write_svg(path, shapes):
    """The drawing as vector shapes on a 64-unit canvas."""
    def n(v):
        return f"{v * 64:.2f}".rstrip("0").rstrip(".")
    lines = ['<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">',
             "  <title>Alvora: an alarm clock set to seven</title>"]
    for shape, colour in shapes:
        fill = "#%02X%02X%02X" % colour
        if shape[0] == "circle":
            _, cx, cy, r = shape
            lines.append(f'  <circle cx="{n(cx)}" cy="{n(cy)}" r="{n(r)}" fill="{fill}"/>')
        else:
            _, x0, y0, x1, y1, width = shape
            lines.append(f'  <line x1="{n(x0)}" y1="{n(y0)}" x2="{n(x1)}" y2="{n(y1)}" '
                         f'stroke="{fill}" stroke-width="{n(width)}" stroke-linecap="round"/>')
    lines.append("</svg>")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def bell(outline):
    """A bell; outline widens every part so a white edge can be drawn around the black one."""
    o = outline
    body = polygon([(0.27 - o, 0.4), (0.73 + o, 0.4), (0.82 + o, 0.74), (0.18 - o, 0.74)])
    return [circle(0.5, 0.4, 0.23 + o), body,
            segment(0.1, 0.76, 0.9, 0.76, 0.09 + 2 * o),
            circle(0.5, 0.87, 0.08 + o), circle(0.5, 0.13, 0.06 + o)]


def main():
    black, white = (0, 0, 0), (255, 255, 255)
    for size in (16, 32, 64):
        rows = quantize(render(alarm_clock(), size), 16)
        write_xpm(os.path.join(HERE, "icons", f"alvora{size}.xpm"), f"alvora{size}",
                  f"The program's icon, an alarm clock set to seven, {size} x {size}.", rows)
        edge = 1.0 / size if size < 64 else 2.0 / size
        shapes = [(s, white) for s in bell(edge)] + [(s, black) for s in bell(0.0)]
        rows = render(shapes, size)
        rows = [[None if c is None else (black if sum(c) < 384 else white) for c in row]
                for row in rows]
        write_xpm(os.path.join(HERE, "icons", f"alert{size}.xpm"), f"alert{size}",
                  f"The alert's icon, a black bell edged in white, {size} x {size}.", rows)
    for size in (48, 128, 256):
        write_png(os.path.join(HERE, "icons", f"alvora{size}.png"),
                  render_rgba(alarm_clock(), size))
    write_svg(os.path.join(HERE, "icons", "alvora.svg"), clock_drawing())


if __name__ == "__main__":
    main()
