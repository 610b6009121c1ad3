#!/usr/bin/env python3
"""Reads what `tmux capture-pane -e -p` prints and turns it back into the
pixels a person sees: every cell two pixels, one above the other, from the
upper and lower half blocks and spaces the display draws with."""

import re
import sys

UPPER_HALF, LOWER_HALF = "\u2580", "\u2584"
SGR = re.compile(r"\x1b\[([0-9;:]*)m")
OTHER_ESCAPE = re.compile(r"\x1b(\[[0-9;?]*[ -/]*[@-~]|[^\[])")

# xterm's default colours 0-15, for captures that use them
BASIC = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
         (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
         (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [0, 95, 135, 175, 215, 255]


def indexed(i):
    if i < 16:
        return BASIC[i]
    if i >= 232:
        g = 8 + 10 * (i - 232)
        return (g, g, g)
    i -= 16
    return (CUBE[i // 36], CUBE[i // 6 % 6], CUBE[i % 6])


def _colour(params, k):
    """The colour of an extended SGR colour at params[k] (5;n or 2;r;g;b), and the next index."""
    if k < len(params) and params[k] == 5:
        return indexed(params[k + 1]), k + 2
    if k < len(params) and params[k] == 2:
        return tuple(params[k + 1:k + 4]), k + 4
    return None, len(params)


class Cell:
    __slots__ = ("char", "fg", "bg")

    def __init__(self, char, fg, bg):
        self.char, self.fg, self.bg = char, fg, bg


def parse(text, default_fg=(229, 229, 229), default_bg=(0, 0, 0)):
    """The pane as rows of cells, each with its character and colours."""
    rows = []
    fg, bg = default_fg, default_bg
    for line in text.split("\n"):
        row = []
        pos = 0
        while pos < len(line):
            m = SGR.match(line, pos)
            if m:
                params = [int(p) if p else 0 for p in re.split("[;:]", m.group(1))] if m.group(1) else [0]
                k = 0
                while k < len(params):
                    p = params[k]
                    if p == 0:
                        fg, bg = default_fg, default_bg
                    elif p in (38, 48):
                        c, k = _colour(params, k + 1)
                        if c is not None:
                            if p == 38:
                                fg = c
                            else:
                                bg = c
                        continue
                    elif p == 39:
                        fg = default_fg
                    elif p == 49:
                        bg = default_bg
                    elif 30 <= p <= 37:
                        fg = BASIC[p - 30]
                    elif 40 <= p <= 47:
                        bg = BASIC[p - 40]
                    elif 90 <= p <= 97:
                        fg = BASIC[p - 90 + 8]
                    elif 100 <= p <= 107:
                        bg = BASIC[p - 100 + 8]
                    k += 1
                pos = m.end()
                continue
            m = OTHER_ESCAPE.match(line, pos)
            if m:
                pos = m.end()
                continue
            row.append(Cell(line[pos], fg, bg))
            pos += 1
        rows.append(row)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def pixels(rows, columns, height):
    """The pane as `height` cell rows of `columns` cells, two pixels each:
    a list of 2 * height rows of RGB tuples. Cells past a line's end are
    the default background."""
    out = []
    for r in range(height):
        cells = rows[r] if r < len(rows) else []
        upper, lower = [], []
        for c in range(columns):
            cell = cells[c] if c < len(cells) else Cell(" ", (229, 229, 229), (0, 0, 0))
            if cell.char == UPPER_HALF:
                upper.append(cell.fg)
                lower.append(cell.bg)
            elif cell.char == LOWER_HALF:
                upper.append(cell.bg)
                lower.append(cell.fg)
            elif cell.char == " ":
                upper.append(cell.bg)
                lower.append(cell.bg)
            else:  # any other character: say so with a colour no frame has
                upper.append((255, 0, 255))
                lower.append((0, 255, 255))
        out += [upper, lower]
    return out


def write_ppm(path, picture, scale=4):
    """The pixels as a binary PPM, each pixel scale x scale."""
    h, w = len(picture), len(picture[0])
    with open(path, "wb") as f:
        f.write(b"P6 %d %d 255\n" % (w * scale, h * scale))
        for row in picture:
            line = b"".join(bytes(p) * scale for p in row)
            f.write(line * scale)


def layout(columns, rows):
    """Where the 4:3 picture should be: left, top, width in cells, height in cell rows."""
    width = min(columns, 8 * rows // 3)
    cell_rows = min(rows, (3 * width + 4) // 8)
    return (columns - width) // 2, (rows - cell_rows) // 2, width, cell_rows


def is_black(c):
    return max(c) < 16


def is_flame(c):
    """Red, orange, yellow and the yellow-green tips, bright or dimmed by
    averaging with black: hues from red to yellow-green, little blue."""
    r, g, b = c
    return max(r, g) >= 24 and b <= 0.25 * max(r, g) and r >= 0.45 * g


def is_grey(c):
    return c[0] == c[1] == c[2] and c[0] > 0


def hue_class(c):
    """Which component leads a saturated colour, or None for a dull one."""
    if max(c) - min(c) < 100:
        return None
    return "rgb"[c.index(max(c))]


def check(rows, columns, height):
    """What a person would find wrong with the pane, as a list of sentences."""
    problems = []
    pic = pixels(rows, columns, height)
    others = sum(1 for row in rows for cell in row if cell.char not in (UPPER_HALF, LOWER_HALF, " "))
    if others:
        problems.append("%d cells hold characters other than blocks and spaces" % others)
    left, top, width, cell_rows = layout(columns, height)
    x0, x1, y0, y1 = left, left + width, 2 * top, 2 * (top + cell_rows)
    outside = [pic[y][x] for y in range(2 * height) for x in range(columns) if not (x0 <= x < x1 and y0 <= y < y1)]
    lit = sum(1 for c in outside if not is_black(c))
    if lit:
        problems.append("%d pixels outside the centred 4:3 picture are not black" % lit)
    # the picture's own edges: something must be drawn near each, or it is not where it should be
    if not any(not is_black(pic[y1 - 1][x]) for x in range(x0, x1)):
        problems.append("the bottom row of the picture (the fuel line) is black")

    def band(f0, f1):
        ys = range(y0 + int(f0 * (y1 - y0)), y0 + int(f1 * (y1 - y0)))
        return [pic[y][x] for y in ys for x in range(x0, x1)]

    bar = band(0.05, 0.17)
    greys = {c for c in bar if is_grey(c)}
    hues = {hue_class(c) for c in bar} - {None}
    if len(greys) < 4:
        problems.append("the bar shows %d grey levels, not a ramp" % len(greys))
    if len(hues) < 2:
        problems.append("the bar's letters are not in rainbow colours (hues %s)" % sorted(hues))
    captions = band(0.27, 0.56)
    flames = sum(1 for c in captions if is_flame(c))
    lit = sum(1 for c in captions if not is_black(c))
    if flames < 0.02 * len(captions) or flames < 0.8 * lit:
        problems.append("the captions' band has %d flame-coloured of %d lit pixels in %d" % (flames, lit, len(captions)))
    gap = band(0.58, 0.78)
    lit = sum(1 for c in gap if not is_black(c))
    if lit > 0.03 * len(gap):
        problems.append("%d of %d pixels between the captions and the fire are not black" % (lit, len(gap)))
    fire = band(0.9, 1.0)
    flames = sum(1 for c in fire if is_flame(c))
    lit = sum(1 for c in fire if not is_black(c))
    if flames < 0.3 * len(fire) or flames < 0.9 * lit:
        problems.append("the bottom fire has %d flame-coloured of %d lit pixels in %d" % (flames, lit, len(fire)))
    # The yellow-green tips, blended or not, with more green than red:
    # only the hottest colour (45) gives them.
    tips = sum(1 for c in fire if is_flame(c) and c[1] > c[0] + 8)
    if tips < 0.05 * len(fire):
        problems.append("the bottom fire has no yellow-green tips: %d such pixels in %d" % (tips, len(fire)))
    return problems


if __name__ == "__main__":
    if len(sys.argv) not in (5, 6) or sys.argv[1] not in ("check", "ppm"):
        sys.exit("usage: pane_picture.py check CAPTURE COLUMNS ROWS [OUT.ppm] | ppm CAPTURE COLUMNS ROWS OUT.ppm")
    with open(sys.argv[2], encoding="utf-8") as f:
        cells = parse(f.read())
    columns, height = int(sys.argv[3]), int(sys.argv[4])
    if len(sys.argv) == 6:
        write_ppm(sys.argv[5], pixels(cells, columns, height))
    if sys.argv[1] == "check":
        found = check(cells, columns, height)
        for p in found:
            print(p)
        sys.exit(1 if found else 0)
