#!/usr/bin/env python3
"""Checks a screenshot of a terminal window (PPM) against what the terminal
display should show there:

  image SHOT FRAME TOLERANCE BORDER
                                an image of FRAME (320 x 200) at a whole scale,
                                rows stretched for 4:3, each channel within
                                TOLERANCE, centred, black (within TOLERANCE)
                                all around
  blocks SHOT BLOCKS LAYOUT BORDER
                                half blocks: each cell's upper and lower half
                                in its pixel's colour (the line between them
                                may blend the two), nothing else, margins
                                black (BORDER: pixels around the text area),
                                the picture 4:3 within 2 % in the window's
                                pixels
  cleared SHOT BORDER           one colour everywhere but the cursor's corner
  burning SHOT EARLIER BORDER KIND
                                the running demo: flames (red to yellow) over
                                at least 1 % of the text area, and not the
                                same pixels as EARLIER, a shot of the same
                                window taken before (the fire moves); every
                                flame colour there, each within 8 a channel
                                (KIND blocks, whose smaller pictures blend
                                neighbouring pixels: the two ends, pure red
                                and a yellow-green with more green than red,
                                which only the hottest colour gives)

Prints what is wrong, one line each; exit status 1 when anything is."""

import sys


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", path
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def pixel(data, width, x, y):
    i = (y * width + x) * 3
    return data[i], data[i + 1], data[i + 2]


def crop(width, height, data, border):
    """The text area: the window without BORDER pixels each side."""
    w, h = width - 2 * border, height - 2 * border
    rows = [data[((y + border) * width + border) * 3:((y + border) * width + border + w) * 3] for y in range(h)]
    return w, h, rows


def check_image(shot, frame, tolerance, border):
    w, h, rows = crop(*read_ppm(shot), border)
    fw, fh, f = read_ppm(frame)
    # Black, within the tolerance: a terminal whose 24-bit colours are near
    # (mlterm) shows the black around the image as (1, 2, 3).
    def lit_pixels(row):
        return [x for x in range(w) if max(row[3 * x:3 * x + 3]) > tolerance]
    lit = [y for y in range(h) if lit_pixels(rows[y])]
    if not lit:
        return ["nothing but black in the window"]
    spans = [lit_pixels(rows[y]) for y in lit]
    lit_left = min(span[0] for span in spans)
    lit_right = max(span[-1] for span in spans)
    scale = round((lit_right - lit_left + 1) / fw)
    if scale < 1:
        return ["the picture is %d pixels wide" % (lit_right - lit_left + 1)]
    width, height = scale * fw, scale * fh * 6 // 5

    def expected_row(y):  # the rows spread over 6 for 5 at the final size, each showing the frame row under its middle
        source = (2 * y + 1) * fh // (2 * height)
        return b"".join(f[(source * fw + x // scale) * 3:(source * fw + x // scale) * 3 + 3] for x in range(width))
    expected = [expected_row(y) for y in range(height)]

    def differences(left, top, step):
        wrong = 0
        for y in range(0, height, step):
            got, want = rows[top + y][3 * left:3 * (left + width)], expected[y]
            if got == want:
                continue
            wrong += sum(1 for x in range(0, len(got), 3)
                         if max(abs(got[x + k] - want[x + k]) for k in range(3)) > tolerance)
        return wrong

    # The picture's corner: where it matches best, near where the lit pixels say.
    candidates = [(left, top) for left in range(max(0, lit_right + 1 - width), min(lit_left, w - width) + 1)
                  for top in range(max(0, max(lit) + 1 - height - 2 * scale), min(min(lit), h - height) + 1)]
    if not candidates:
        return ["no room for a %d x %d picture around the lit pixels" % (width, height)]
    left, top = min(candidates, key=lambda c: differences(c[0], c[1], 9))
    print("picture at %d,%d, %d x %d (scale %d, aspect %.3f) in a text area of %d x %d"
          % (left, top, width, height, scale, width / height, w, h))
    problems = []
    right, bottom = w - left - width, h - top - height
    if abs(left - right) > 24 or abs(top - bottom) > 40:
        problems.append("not centred: margins %d left, %d right, %d above, %d below" % (left, right, top, bottom))
    wrong = differences(left, top, 1)
    if wrong:
        problems.append("%d pixels of the picture differ from the frame by more than %d" % (wrong, tolerance))
    outside = sum(1 for y in range(h) for x in range(w)
                  if not (top <= y < top + height and left <= x < left + width)
                  and max(rows[y][3 * x:3 * x + 3]) > tolerance)
    if outside:
        problems.append("%d pixels outside the picture are not black" % outside)
    return problems


def check_blocks(shot, blocks, layout, border):
    w, h, s = read_ppm(shot)
    bw, bh, b = read_ppm(blocks)
    columns, rows, left, top, width, height = (int(v) for v in open(layout).read().split())
    cw, ch = (w - 2 * border) // columns, (h - 2 * border) // rows
    aspect = width * cw / (height // 2 * ch) if height else 0
    print("cells of %d x %d pixels, %d x %d cells, the picture %d x %d pixels: aspect %.3f"
          % (cw, ch, columns, rows, width * cw, height // 2 * ch, aspect))
    if (w - 2 * border) % columns or (h - 2 * border) % rows:
        return ["the window is not a whole number of cells: %d x %d" % (w, h)]
    black = (0, 0, 0)

    def halves(r, c):
        px, py = c - left, 2 * (r - top)
        if 0 <= px < width and 0 <= py < height:
            return pixel(b, bw, px, py), pixel(b, bw, px, py + 1)
        return black, black
    wrong_picture = wrong_margin = seams = 0
    for r in range(rows):
        for c in range(columns):
            upper, lower = halves(r, c)
            # A half block's glyph may reach one pixel into the next cell
            # (DejaVu Sans Mono in xterm, st's font): that column may blend
            # the cell's colour with the left neighbour's.
            overhang = halves(r, c - 1) if c > 0 else (upper, lower)
            for dy in range(ch):
                y = border + r * ch + dy
                for dx in range(cw):
                    got = pixel(s, w, border + c * cw + dx, y)
                    want = upper if dy < ch // 3 else lower if dy >= ch - ch // 3 else None
                    if want is None:  # near the line between the halves: either colour or a blend
                        ok = all(min(u, l) <= g <= max(u, l) for g, u, l in zip(got, upper, lower))
                    else:
                        ok = got == want
                    if not ok and dx == 0:
                        ok = any(all(min(a, n) <= g <= max(a, n) for g, a, n in zip(got, own, neighbour))
                                 for own in (upper, lower) for neighbour in overhang)
                    if ok:
                        continue
                    if upper == lower == black:
                        wrong_margin += 1
                    elif upper == lower:
                        seams += 1
                    else:
                        wrong_picture += 1
    problems = []
    if abs(aspect / (4 / 3) - 1) > 0.02:
        problems.append("the picture's aspect is %.3f, not 4:3 within 2 %%" % aspect)
    if wrong_margin:
        problems.append("%d pixels drawn in the black margins and areas" % wrong_margin)
    if seams:
        problems.append("%d pixels of seams in cells of one colour" % seams)
    if wrong_picture:
        problems.append("%d pixels of two-colour cells wrong" % wrong_picture)
    return problems


def check_cleared(shot, border):
    w, h, s = read_ppm(shot)
    background = pixel(s, w, w // 2, h // 2)
    other = sum(1 for y in range(border, h - border) for x in range(border, w - border)
                if (x >= 40 or y >= 40) and pixel(s, w, x, y) != background)
    return ["%d pixels not the background away from the cursor" % other] if other else []


# The flame colours 40-45 of the default palette, widened to 8 bits.
FLAME_COLOURS = [(255, 0, 0), (255, 65, 0), (255, 125, 0), (255, 190, 0), (255, 255, 0), (190, 255, 0)]


def check_burning(shot, earlier, border, kind):
    w, h, rows = crop(*read_ppm(shot), border)
    flames = sum(1 for row in rows for x in range(0, len(row), 3)
                 if row[x] >= 200 and row[x + 2] <= 64 and row[x + 1] <= row[x])
    problems = []
    if flames * 100 < w * h:
        problems.append("%d flame-coloured pixels of %d, fewer than 1 %%" % (flames, w * h))
    # Each colour on at least 1 pixel in 2000 (each is some 1 % of the window).
    if kind == "blocks":
        ends = {"red": lambda p: p[0] >= 200 and p[1] <= 40 and p[2] <= 40,
                "yellow-green": lambda p: p[1] >= 150 and p[1] > p[0] + 8 and p[2] <= 64}
    else:
        ends = {str(40 + i): lambda p, c=c: max(abs(a - b) for a, b in zip(p, c)) <= 8
                for i, c in enumerate(FLAME_COLOURS)}
    seen = dict.fromkeys(ends, 0)
    for row in rows:
        for x in range(0, len(row), 3):
            p = row[x], row[x + 1], row[x + 2]
            if p[0] >= 150 or p[1] >= 150:
                for name, matches in ends.items():
                    seen[name] += matches(p)
    missing = [name for name, n in seen.items() if n * 2000 < w * h]
    if missing:
        problems.append("flame colours missing: %s (pixels of each: %s)" % (", ".join(missing), seen))
    if crop(*read_ppm(earlier), border)[2] == rows:
        problems.append("the picture is the same as in the earlier shot: the fire does not move")
    else:
        print("%d flame-coloured pixels of %d" % (flames, w * h))
    return problems


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "image":
        problems = check_image(args[0], args[1], int(args[2]), int(args[3]))
    elif command == "blocks":
        problems = check_blocks(args[0], args[1], args[2], int(args[3]))
    elif command == "burning":
        problems = check_burning(args[0], args[1], int(args[2]), args[3])
    elif command == "cleared":
        problems = check_cleared(args[0], int(args[1]))
    else:
        sys.exit("unknown command " + command)
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
