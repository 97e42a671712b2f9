#!/usr/bin/env python3
"""Draws the program's pictures: a flat look in the program's blue, white and greys.

usage: artgen.py OUTDIR          writes every picture (PNG, or BMP for bitmap resources) into OUTDIR
       artgen.py --rc FILE       writes the resource script that embeds them by name
       artgen.py --rc-bitmaps PREFIX FILE
                                 writes a resource script of only the bitmaps and cursors whose names start
                                 with PREFIX

Only the standard library is used (zlib and struct write the PNG and BMP files).
"""
import struct
import sys
import zlib

BLUE = (0x1F, 0x5F, 0x9F)
BLUE_LIGHT = (0x3A, 0x7C, 0xC0)
BLUE_DARK = (0x17, 0x48, 0x7A)
WHITE = (0xFF, 0xFF, 0xFF)
GREY_LIGHT = (0xEC, 0xEC, 0xEC)
GREY = (0xC8, 0xC8, 0xC8)
GREY_DARK = (0x80, 0x80, 0x80)
GREY_TEXT = (0x4C, 0x4C, 0x4C)
GREEN = (0x3C, 0x9A, 0x3C)
RED = (0xC0, 0x39, 0x2B)
YELLOW = (0xF2, 0xC1, 0x2E)


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if not (0 <= x < self.w and 0 <= y < self.h) or a <= 0:
            return
        p = self.px[y * self.w + x]
        da = p[3] / 255.0
        sa = min(a, 1.0)
        oa = sa + da * (1 - sa)
        for i in range(3):
            p[i] = round((rgb[i] * sa + p[i] * da * (1 - sa)) / oa) if oa else 0
        p[3] = round(oa * 255)

    def round_rect(self, x0, y0, x1, y1, r, rgb, alpha=1.0):
        """Fills [x0, x1) x [y0, y1) with corners of radius r, edges anti-aliased."""
        for y in range(max(y0, 0), min(y1, self.h)):
            for x in range(max(x0, 0), min(x1, self.w)):
                cx = min(max(x + 0.5, x0 + r), x1 - r)
                cy = min(max(y + 0.5, y0 + r), y1 - r)
                d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                cover = max(0.0, min(1.0, r - d + 0.5)) if r > 0 else 1.0
                self.blend(x, y, rgb, cover * alpha)

    def gradient(self, x0, y0, x1, y1, top, bottom, r=0):
        for y in range(y0, y1):
            t = (y - y0) / max(1, y1 - y0 - 1)
            rgb = tuple(round(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
            for x in range(x0, x1):
                self.blend(x, y, rgb, 1.0)
        if r:
            # cut the corners back out
            for y in range(y0, y1):
                for x in range(x0, x1):
                    cx = min(max(x + 0.5, x0 + r), x1 - r)
                    cy = min(max(y + 0.5, y0 + r), y1 - r)
                    d = ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5
                    if d > r - 0.5:
                        p = self.px[y * self.w + x]
                        p[3] = round(p[3] * max(0.0, min(1.0, r - d + 0.5)))

    def frame(self, x0, y0, x1, y1, rgb, alpha=1.0):
        for x in range(x0, x1):
            self.blend(x, y0, rgb, alpha)
            self.blend(x, y1 - 1, rgb, alpha)
        for y in range(y0 + 1, y1 - 1):
            self.blend(x0, y, rgb, alpha)
            self.blend(x1 - 1, y, rgb, alpha)

    def polygon(self, pts, rgb, alpha=1.0):
        """Even-odd fill, 4x4 supersampled."""
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        for y in range(max(0, int(min(ys))), min(self.h, int(max(ys)) + 1)):
            for x in range(max(0, int(min(xs))), min(self.w, int(max(xs)) + 1)):
                hits = 0
                for sy in range(4):
                    for sx in range(4):
                        px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        inside = False
                        for i in range(len(pts)):
                            ax, ay = pts[i]
                            bx, by = pts[i - 1]
                            if (ay > py) != (by > py) and px < (bx - ax) * (py - ay) / (by - ay) + ax:
                                inside = not inside
                        hits += inside
                self.blend(x, y, rgb, alpha * hits / 16)

    def png(self):
        raw = b"".join(
            b"\x00" + bytes(c for p in self.px[y * self.w:(y + 1) * self.w] for c in p) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))

    def bmp(self):
        """24-bit bottom-up BMP; transparent pixels become magenta, the key colour of bitmap glyphs."""
        stride = (self.w * 3 + 3) & ~3
        rows = []
        for y in range(self.h - 1, -1, -1):
            row = bytearray()
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                row += bytes((b, g, r)) if a >= 128 else bytes((255, 0, 255))
            rows.append(bytes(row) + b"\x00" * (stride - len(row)))
        data = b"".join(rows)
        header = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
        return b"BM" + struct.pack("<IHHI", 14 + 40 + len(data), 0, 0, 54) + header + data

    def bmp1(self):
        """1-bit bottom-up BMP: black where the drawing covers, white elsewhere (the glyph's key colour)."""
        stride = ((self.w + 31) // 32) * 4
        rows = []
        for y in range(self.h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(self.w):
                if self.px[y * self.w + x][3] < 128:
                    row[x // 8] |= 0x80 >> (x % 8)
            rows.append(bytes(row))
        data = b"".join(rows)
        palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
        header = struct.pack("<IiiHHIIiiII", 40, self.w, self.h, 1, 1, 0, len(data), 2835, 2835, 2, 2)
        offset = 14 + 40 + len(palette)
        return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + header + palette + data


# --- the looks --------------------------------------------------------------------------------------------

def state_colour(base, state):
    """Hot is lighter, down is darker, disabled is grey."""
    if state == "k":
        return tuple(min(255, c + 28) for c in base)
    if state == "n":
        return tuple(max(0, c - 30) for c in base)
    if state == "b":
        return GREY
    return base


def button(w, h, base, state, focused, border):
    c = Canvas(w, h)
    fill = state_colour(base, state)
    top = tuple(min(255, v + 18) for v in fill)
    c.round_rect(0, 0, w, h, 4, border)
    c.round_rect(1, 1, w - 1, h - 1, 3, fill)
    c.gradient(2, 2, w - 2, h // 2, top, fill)
    if focused:
        c.frame(3, 3, w - 3, h - 3, BLUE_LIGHT if base != BLUE else WHITE, 0.8)
    return c


def radio(w, h, on, state, focused, check=False):
    c = Canvas(w, h)
    ring = BLUE if on else (GREY_DARK if state != "k" else BLUE_LIGHT)
    if state == "b":
        ring = GREY
    r = min(w, h) / 2
    if check:
        c.round_rect(1, 1, w - 1, h - 1, 2, ring)
        c.round_rect(2, 2, w - 2, h - 2, 1, WHITE if state != "n" else GREY_LIGHT)
    else:
        c.round_rect(1, 1, w - 1, h - 1, r - 1, ring)
        c.round_rect(2, 2, w - 2, h - 2, r - 2, WHITE if state != "n" else GREY_LIGHT)
    if on:
        c.round_rect(5, 5, w - 5, h - 5, 0 if check else r - 5, ring)
    if focused:
        c.frame(0, 0, w, h, BLUE_LIGHT, 0.5)
    return c


def panel(w, h, fill, border, r=6):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, r, border)
    c.round_rect(1, 1, w - 1, h - 1, max(0, r - 1), fill)
    return c


def line(w, top, bottom):
    """A two-row line: its top row in one colour, its bottom row in another."""
    c = Canvas(w, 2)
    c.round_rect(0, 0, w, 1, 0, top)
    c.round_rect(0, 1, w, 2, 0, bottom)
    return c


def splash(w, h, see_through):
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, 14, BLUE_DARK, 0.55 if see_through else 1.0)
    c.round_rect(6, 6, w - 6, h - 6, 10, BLUE)
    c.gradient(6, 6, w - 6, 200, BLUE_LIGHT, BLUE, r=10)
    logo(c, 40, 60, 120)
    if see_through:
        # a soft glass band the desktop shows through
        c.round_rect(20, h - 70, w - 20, h - 20, 8, WHITE, 0.25)
    return c


def logo(c, x, y, size):
    """A shield with a check mark."""
    s = size / 100
    shield = [(x + 50 * s, y), (x + 95 * s, y + 15 * s), (x + 90 * s, y + 60 * s), (x + 50 * s, y + 100 * s),
              (x + 10 * s, y + 60 * s), (x + 5 * s, y + 15 * s)]
    c.polygon(shield, WHITE)
    tick = [(x + 28 * s, y + 50 * s), (x + 42 * s, y + 64 * s), (x + 74 * s, y + 30 * s), (x + 80 * s, y + 37 * s),
            (x + 42 * s, y + 76 * s), (x + 22 * s, y + 56 * s)]
    c.polygon(tick, BLUE)


def window_shadow(w, h, strength):
    """A soft shadow round a window that covers (26, 25)-(w - 26, h - 31): dark slate, fading outwards over
    the margins, a little deeper below; it keeps its tint so colour handling shows."""
    c = Canvas(w, h)
    x0, y0, x1, y1, r = 26, 25, w - 26, h - 31, 6
    for y in range(h):
        for x in range(w):
            cx = min(max(x + 0.5, x0 + r), x1 - r)
            cy = min(max(y + 0.5, y0 + r), y1 - r)
            d = max(0.0, ((x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2) ** 0.5 - r)
            reach = 31.0 if y + 0.5 > y1 else 25.0
            t = max(0.0, 1.0 - d / reach)
            c.blend(x, y, (0x1A, 0x2A, 0x3A), strength * t * t)
    return c


def hint_panel(w, h):
    """The chart hint: a white card with a soft edge and a pointer at the bottom left, towards the point."""
    c = Canvas(w, h)
    for i in range(6):
        c.round_rect(i, i, w - i, h - 14 - i, 10 - i, (0x40, 0x50, 0x60), 0.05)
    c.round_rect(6, 6, w - 6, h - 20, 7, GREY)
    c.round_rect(7, 7, w - 7, h - 21, 6, WHITE, 0.96)
    c.polygon([(30, h - 21), (50, h - 21), (40, h - 8)], GREY)
    c.polygon([(31, h - 22), (49, h - 22), (40, h - 10)], WHITE, 0.96)
    # the rule under the date, high enough to leave room for a head of two lines below it
    c.round_rect(20, 40, w - 20, 41, 0, (0xE3, 0xE3, 0xE3))
    return c


def chart_point(w, h):
    """The marker on the chart's line: a ring in the program's blue."""
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, w / 2, BLUE)
    c.round_rect(2, 2, w - 2, h - 2, w / 2 - 2, WHITE)
    return c


def arrow(w, h, direction, rgb):
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    a = min(w, h) / 2 - 1
    if direction in ("down", "up") and h < w:
        # A flat box (the combo box's 9 x 5 glyph) takes the arrow across its width: sized by its height
        # alone the triangle shrank to a dot.
        a = min(w / 2 - 1, h - 1)
    pts = {"down": [(cx - a, cy - a / 2), (cx + a, cy - a / 2), (cx, cy + a / 2)],
           "up": [(cx - a, cy + a / 2), (cx + a, cy + a / 2), (cx, cy - a / 2)],
           "left": [(cx + a / 2, cy - a), (cx + a / 2, cy + a), (cx - a / 2, cy)],
           "right": [(cx - a / 2, cy - a), (cx - a / 2, cy + a), (cx + a / 2, cy)]}[direction]
    c.polygon(pts, rgb)
    return c


def icon16(rgb, mark):
    c = Canvas(16, 16)
    c.round_rect(1, 1, 15, 15, 7, rgb)
    if mark == "check":
        c.polygon([(4, 8), (7, 11), (12, 5), (13, 6), (7, 13), (3, 9)], WHITE)
    elif mark == "cross":
        c.polygon([(4, 5), (5, 4), (12, 11), (11, 12)], WHITE)
        c.polygon([(11, 4), (12, 5), (5, 12), (4, 11)], WHITE)
    return c


def menu_check(rgb):
    """A bare tick for the menu's mark column: the caption starts 12 pixels right of the mark, so the tick
    keeps to the left 8 and leaves clear space before the first letter."""
    c = Canvas(8, 16)
    c.polygon([(0.5, 8), (3, 10.5), (7, 4), (8, 5.5), (3, 12.5), (0, 9.5)], rgb)
    return c


def stop_button(w, h, state):
    """The advert tile's stop button: a small light button that carries its dark cross itself."""
    c = button(w, h, WHITE, state, False, GREY)
    cx, cy, r, t = w / 2, h / 2, min(w, h) / 2 - 3.5, 1.1
    c.polygon([(cx - r - t, cy - r + t), (cx - r + t, cy - r - t), (cx + r + t, cy + r - t),
               (cx + r - t, cy + r + t)], GREY_TEXT)
    c.polygon([(cx + r - t, cy - r - t), (cx + r + t, cy - r + t), (cx - r + t, cy + r + t),
               (cx - r - t, cy + r - t)], GREY_TEXT)
    return c


def about_body(w, h):
    """The About page: the page's own dark grey, its light texts below a band with the program's shield."""
    c = Canvas(w, h)
    c.round_rect(0, 0, w, h, 0, GREY_TEXT)
    c.gradient(0, 0, w, 120, (0x5A, 0x5A, 0x5A), GREY_TEXT)
    logo(c, 40, 24, 80)
    c.round_rect(40, 126, w - 60, 127, 0, (0x60, 0x60, 0x60))
    return c


def app_icon(n):
    """The program's icon: the blue shield with the white tick, on a clear ground."""
    c = Canvas(n, n)
    s = (n - 2) / 100
    x = y = 1
    shield = [(x + 50 * s, y), (x + 95 * s, y + 15 * s), (x + 90 * s, y + 60 * s), (x + 50 * s, y + 100 * s),
              (x + 10 * s, y + 60 * s), (x + 5 * s, y + 15 * s)]
    c.polygon(shield, BLUE)
    tick = [(x + 26 * s, y + 48 * s), (x + 42 * s, y + 62 * s), (x + 74 * s, y + 28 * s), (x + 82 * s, y + 37 * s),
            (x + 42 * s, y + 78 * s), (x + 18 * s, y + 56 * s)]
    c.polygon(tick, WHITE)
    return c


def ico(canvases):
    """An icon file of 32-bit images with their masks, one per canvas."""
    images = []
    for c in canvases:
        xor = b"".join(bytes(v for p in c.px[y * c.w:(y + 1) * c.w] for v in (p[2], p[1], p[0], p[3]))
                       for y in range(c.h - 1, -1, -1))
        stride = ((c.w + 31) // 32) * 4
        mask = bytearray()
        for y in range(c.h - 1, -1, -1):
            row = bytearray(stride)
            for x in range(c.w):
                if c.px[y * c.w + x][3] < 128:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        header = struct.pack("<IiiHHIIiiII", 40, c.w, 2 * c.h, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
        images.append(header + xor + bytes(mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, data in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


# Icon files: name -> the sizes drawn into it.
ICONS = {"zorvane": (16, 32, 48)}


def strip(count, size, draw):
    c = Canvas(count * size, size)
    for i in range(count):
        draw(c, i * size, i)
    return c


# The tree's check images, 25 of 16 x 16 in one strip: 0 empty; radio buttons 1-4 unchecked and 5-8 checked;
# check boxes 9-12 unchecked, 13-16 checked and 17-20 mixed; push buttons 21-24; each group of four is
# normal, hot, pressed and disabled. Colour-mapped strips use only white, silver, grey and black, which
# the tree maps to the system's window, face, shadow and text colours when it loads them; edges stay hard
# so no blended colour escapes the mapping.
SILVER = (0xC0, 0xC0, 0xC0)
GREY_MAP = (0x80, 0x80, 0x80)
BLACK = (0x00, 0x00, 0x00)


def check_strip(style):
    mapped = style != "xp"
    dark = style in ("dark-check", "dark-tick")
    ring = BLACK if dark else GREY_MAP
    if style == "xp":
        ring = BLUE_DARK
    if style == "flat":
        ring = GREY_MAP

    def fill_for(state):
        if not mapped:
            return {0: WHITE, 1: (0xDD, 0xEC, 0xFA), 2: (0xB8, 0xD4, 0xF0), 3: GREY_LIGHT}[state]
        return {0: WHITE, 1: WHITE, 2: SILVER, 3: SILVER}[state]

    def mark_for(state):
        if not mapped:
            return GREY_DARK if state == 3 else BLUE
        return GREY_MAP if state == 3 else BLACK

    def box(c, x0, y0, x1, y1, rgb):
        for y in range(y0, y1):
            for x in range(x0, x1):
                c.blend(x, y, rgb, 1.0)

    def disc(c, x, cx, cy, r, rgb):
        for y in range(16):
            for xx in range(16):
                if (xx + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    c.blend(x + xx, y, rgb, 1.0)

    def tick(c, x, rgb, heavy):
        # A check mark from the lower left up to the right; the tick style draws it one pixel heavier.
        pts = [(4, 8), (5, 9), (6, 10), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5)]
        for px, py in pts:
            for dy in range(3 if heavy else 2):
                c.blend(x + px, py + dy - 1, rgb, 1.0)

    def cross(c, x, rgb):
        for i in range(6):
            c.blend(x + 5 + i, 5 + i, rgb, 1.0)
            c.blend(x + 10 - i, 5 + i, rgb, 1.0)
            c.blend(x + 6 + i, 5 + i, rgb, 1.0)
            c.blend(x + 9 - i, 5 + i, rgb, 1.0)

    def one(c, x, i):
        if i == 0:
            return
        if i <= 8:
            state, checked = (i - 1) % 4, i >= 5
            disc(c, x, 8, 8, 6, ring)
            disc(c, x, 8, 8, 5, fill_for(state))
            if checked:
                disc(c, x, 8, 8, 2.5, mark_for(state))
            return
        if i <= 20:
            state, kind = (i - 9) % 4, (i - 9) // 4
            if style == "flat" or style == "xp":
                box(c, x + 2, 2, x + 14, 14, ring)
            else:
                # Sunken: shadow on the top and left, the face's highlight on the bottom and right.
                box(c, x + 2, 2, x + 14, 14, WHITE if mapped else ring)
                box(c, x + 2, 2, x + 13, 13, ring)
            box(c, x + 3, 3, x + 13, 13, fill_for(state))
            if kind == 1:
                if style in ("light-tick", "dark-tick"):
                    tick(c, x, mark_for(state), True)
                elif style in ("light-check", "dark-check"):
                    cross(c, x, mark_for(state))
                else:
                    tick(c, x, mark_for(state), False)
            elif kind == 2:
                box(c, x + 5, 5, x + 11, 11, GREY_MAP if mapped else BLUE_LIGHT)
            return
        state = i - 21
        box(c, x + 1, 1, x + 15, 15, BLACK if mapped else BLUE_DARK)
        box(c, x + 1, 1, x + 14, 14, WHITE)
        box(c, x + 2, 2, x + 14, 14, GREY_MAP if mapped else GREY)
        box(c, x + 2, 2, x + 13, 13, fill_for(state) if state != 0 else (SILVER if mapped else GREY_LIGHT))
    return strip(25, 16, one)


def utilities():
    """The header's glyphs: drop marks 0 and 1, sort arrows 2 and 4 descending, 3 and 5 ascending, and the
    three pieces 6 to 8 of a hot cell's underline, drawn in their top three rows."""
    def one(c, x, i):
        if i in (0, 1):
            c.round_rect(x + 7, 0, x + 9, 16, 0, BLUE)
        elif i in (2, 3, 4, 5):
            sub = arrow(16, 16, "down" if i in (2, 4) else "up", GREY_DARK)
            for yy in range(16):
                for xx in range(16):
                    p = sub.px[yy * 16 + xx]
                    c.blend(x + xx, yy, p[:3], p[3] / 255)
        else:
            left = 1 if i == 6 else 0
            right = 15 if i == 8 else 16
            c.round_rect(x + left, 0, x + right, 3, 0, BLUE_LIGHT)
            if i == 6:
                c.round_rect(x, 1, x + 1, 2, 0, BLUE_LIGHT)
            if i == 8:
                c.round_rect(x + 15, 1, x + 16, 2, 0, BLUE_LIGHT)
    return strip(9, 16, one)


def panning_mark(horizontal, vertical):
    """The wheel-panning origin: a round plate with arrows in the directions the tree can scroll."""
    c = Canvas(32, 32)
    for y in range(32):
        for x in range(32):
            d = ((x + 0.5 - 16) ** 2 + (y + 0.5 - 16) ** 2) ** 0.5
            if d <= 15:
                c.blend(x, y, GREY_DARK if d > 13.5 else WHITE, 1.0)
    c.round_rect(14, 14, 18, 18, 0, GREY_TEXT)

    def tri(points):
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        for y in range(min(ys), max(ys) + 1):
            for x in range(min(xs), max(xs) + 1):
                (x0, y0), (x1, y1), (x2, y2) = points
                d0 = (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0)
                d1 = (x2 - x1) * (y - y1) - (y2 - y1) * (x - x1)
                d2 = (x0 - x2) * (y - y2) - (y0 - y2) * (x - x2)
                if (d0 >= 0 and d1 >= 0 and d2 >= 0) or (d0 <= 0 and d1 <= 0 and d2 <= 0):
                    c.blend(x, y, BLUE, 1.0)
    if vertical:
        tri([(16, 4), (11, 10), (21, 10)])
        tri([(16, 27), (11, 21), (21, 21)])
    if horizontal:
        tri([(4, 16), (10, 11), (10, 21)])
        tri([(27, 16), (21, 11), (21, 21)])
    return c


PANNING_DIRECTIONS = {"N": (0, -1), "S": (0, 1), "E": (1, 0), "W": (-1, 0),
                      "NE": (1, -1), "NW": (-1, -1), "SE": (1, 1), "SW": (-1, 1)}


def panning_cursor(directions):
    """A panning pointer: a dot at the hot spot and an arrow head for every direction the view moves in."""
    c = Canvas(32, 32)
    for outline, grow, colour in ((True, 1.6, WHITE), (False, 0.0, (0, 0, 0))):
        for name in directions:
            dx, dy = PANNING_DIRECTIONS[name]
            n = (dx * dx + dy * dy) ** 0.5
            dx, dy = dx / n, dy / n
            tip = (16 + (13 + grow) * dx, 16 + (13 + grow) * dy)
            base = (16 + (6 - grow) * dx, 16 + (6 - grow) * dy)
            w = 5 + grow
            c.polygon([tip, (base[0] - w * dy, base[1] + w * dx), (base[0] + w * dy, base[1] - w * dx)], colour)
        r = 3 if outline else 2
        c.round_rect(16 - r, 16 - r, 16 + r, 16 + r, r, colour)
    return c


def cur(canvas, hot_x, hot_y):
    """A cursor file: an icon file whose one image carries its hot spot."""
    data = bytearray(ico([canvas]))
    struct.pack_into("<H", data, 2, 2)
    struct.pack_into("<HH", data, 6 + 4, hot_x, hot_y)
    return bytes(data)


# Cursor files: name -> the directions its arrows point in; every hot spot is the centre.
CURSORS = {"VT_MOVEALL": ("N", "S", "E", "W"), "VT_MOVEEW": ("E", "W"), "VT_MOVENS": ("N", "S")}
CURSORS.update(("VT_MOVE" + d, (d,)) for d in ("N", "S", "E", "W", "NE", "NW", "SE", "SW"))


def expand_button(plus):
    c = Canvas(9, 9)
    c.frame(0, 0, 9, 9, GREY_DARK)
    c.round_rect(1, 1, 8, 8, 0, WHITE)
    c.round_rect(2, 4, 7, 5, 0, GREY_TEXT)
    if plus:
        c.round_rect(4, 2, 5, 7, 0, GREY_TEXT)
    return c


def menu_glyph(kind):
    """The pop-up menu's monochrome glyphs: sub-menu arrow, check mark, radio dot."""
    if kind == "submenu":
        c = Canvas(4, 7)
        for y in range(7):
            for x in range(4 - abs(3 - y)):
                c.blend(x, y, (0, 0, 0), 1.0)
        return c
    c = Canvas(16, 16)
    if kind == "check":
        c.polygon([(4, 8), (7, 11), (12, 5), (13, 7), (7, 13), (3, 10)], (0, 0, 0))
    else:
        c.round_rect(5, 5, 11, 11, 3, (0, 0, 0))
    return c


# --- the catalogue: name -> (width, height, kind, drawing) ------------------------------------------------

PICTURES = {}
BITMAPS = {}
MONOCHROME = set()


def add(name, w, h, draw):
    PICTURES[name] = (w, h, draw)


def add_family(stem, w, h, states, make):
    for suffix in states:
        state = suffix.replace("_fk", "").strip("_")
        add(stem + suffix, w, h, lambda w=w, h=h, state=state, fk="_fk" in suffix: make(w, h, state, fk))


FULL = ["", "_fk", "_k", "_k_fk", "_n", "_n_fk", "_b"]

add("startwnd", 527, 434, lambda: splash(527, 434, False))
add("startwnd_transp", 527, 434, lambda: splash(527, 434, True))
add("logomain", 180, 40, lambda: (lambda c: (logo(c, 2, 2, 36), c)[1])(Canvas(180, 40)))
add("fon", 747, 710, lambda: panel(747, 710, WHITE, GREY, 8))
add("shadow", 110, 110, lambda: window_shadow(110, 110, 0.5))
add("shadow_bt", 110, 110, lambda: window_shadow(110, 110, 0.38))
add("radio", 267, 176, lambda: hint_panel(267, 176))
add("chartpoint", 10, 10, lambda: chart_point(10, 10))
add_family("tabbutton", 103, 30, ["", "_fk", "_k", "_k_fk"], lambda w, h, s, f: button(w, h, GREY_LIGHT, s, f, GREY))
add_family("tabbuttonon", 103, 30, ["", "_fk"], lambda w, h, s, f: button(w, h, BLUE, s, f, BLUE_DARK))
add_family("btnwhite3", 90, 25, FULL, lambda w, h, s, f: button(w, h, WHITE, s, f, GREY))
add_family("btnwhite3(2)", 90, 25, ["", "_fk"], lambda w, h, s, f: button(w, h, GREY_LIGHT, s, f, GREY))
add_family("btnblue1", 90, 25, FULL, lambda w, h, s, f: button(w, h, BLUE, s, f, BLUE_DARK))
add_family("btnyellow", 90, 25, FULL, lambda w, h, s, f: button(w, h, YELLOW, s, f, GREY_DARK))
add_family("btnaboutblue", 90, 25, ["", "_k", "_n", "_b"], lambda w, h, s, f: button(w, h, BLUE_LIGHT, s, f, BLUE))
add_family("btnaboutgreen", 90, 25, ["", "_k", "_n"], lambda w, h, s, f: button(w, h, GREEN, s, f, GREY_DARK))
add_family("btnaboutblack", 90, 25, ["", "_k", "_n"], lambda w, h, s, f: button(w, h, GREY_TEXT, s, f, (0, 0, 0)))
add_family("btnnizsplitup2", 167, 29, ["_k", "_n"], lambda w, h, s, f: button(w, h, GREY_LIGHT, s, f, GREY))
add_family("btnprogress", 17, 14, [""], lambda w, h, s, f: stop_button(w, h, s))
for side, d in (("l", "left"), ("r", "right")):
    add_family("btnnizarrow" + side, 14, 50, ["", "_k", "_n", "_b"],
               lambda w, h, s, f, d=d: arrow(w, h, d, state_colour(GREY_DARK, s)))
add_family("btnradio", 16, 16, FULL, lambda w, h, s, f: radio(w, h, False, s, f))
add_family("btnradioon", 16, 16, FULL, lambda w, h, s, f: radio(w, h, True, s, f))
add_family("btncheck", 16, 16, FULL, lambda w, h, s, f: radio(w, h, False, s, f, True))
add_family("btncheckon", 16, 16, FULL, lambda w, h, s, f: radio(w, h, True, s, f, True))
add("edit", 100, 24, lambda: panel(100, 24, WHITE, GREY, 3))
add("edit_fk", 100, 24, lambda: panel(100, 24, WHITE, BLUE_LIGHT, 3))
add("glyphup", 16, 16, lambda: arrow(16, 16, "up", GREY_DARK))
add("glyphdown", 16, 16, lambda: arrow(16, 16, "down", GREY_DARK))
add("menuarrow", 8, 8, lambda: arrow(8, 8, "right", GREY_TEXT))
add("menuarrow_sel", 8, 8, lambda: arrow(8, 8, "right", WHITE))
add("menugap", 150, 3, lambda: (lambda c: (c.round_rect(4, 1, 146, 2, 0, GREY), c)[1])(Canvas(150, 3)))
add("popupchk", 8, 16, lambda: menu_check(GREY_TEXT))
add("popupchk_sel", 8, 16, lambda: menu_check(WHITE))
add("tabmain", 747, 40, lambda: panel(747, 40, GREY_LIGHT, GREY, 0))
add("tabmainbody", 747, 500, lambda: panel(747, 500, WHITE, GREY, 0))
add("aboutbody", 747, 500, lambda: about_body(747, 500))
add("trustedminiicon", 16, 16, lambda: icon16(GREEN, "check"))
add("blockedminiicon", 16, 16, lambda: icon16(RED, "cross"))
# The settings and network pages show these frames stretched over their places, so each is drawn at its
# place's size: stretched, their rounded corners and ends would smear.
# The pages' title bars carry a white bold title: blue, as the dialogs' headers, so the title reads.
add("tabtop_set", 727, 82, lambda: panel(727, 82, BLUE, BLUE_DARK, 4))
add("bodybevel_set", 727, 408, lambda: panel(727, 408, WHITE, GREY, 4))
add("panelbevel_set", 687, 73, lambda: panel(687, 73, WHITE, GREY, 6))
add("gridbevel", 687, 300, lambda: panel(687, 300, WHITE, GREY, 2))
add("gridbevelnet", 687, 367, lambda: panel(687, 367, WHITE, GREY, 2))
add("editsearch_bevel", 687, 30, lambda: panel(687, 30, WHITE, GREY, 14))
add("cb_bevel", 120, 22, lambda: panel(120, 22, WHITE, GREY, 3))
add_family("cb_btn", 20, 22, ["", "_k", "_n"], lambda w, h, s, f: button(w, h, GREY_LIGHT, s, f, GREY))
for suffix, rgb in (("", GREY_DARK), ("_k", BLUE), ("_n", BLUE_DARK)):
    add("cb_arrow" + suffix, 9, 5, lambda rgb=rgb: arrow(9, 5, "down", rgb))
# The advert strip's two lines either side of its split button: an engraved line, grey over white.
for side in ("nizsplit_l", "nizsplit_r"):
    add(side, 240, 2, lambda: line(240, GREY, WHITE))
add("nizadvertbottom", 221, 20, lambda: panel(221, 20, GREY_LIGHT, GREY, 3))
add("nizadvertbottom_cur", 221, 20, lambda: panel(221, 20, (0xFF, 0xED, 0xA4), YELLOW, 3))
for fon in ("dlgaccess_fon", "dlgtradd_fon", "dlgbldelete_fon", "dlgbleditapp_fon", "dlgbleditip_fon"):
    add(fon, 480, 300, lambda: panel(480, 300, WHITE, GREY, 6))
for top in ("dlgbladd_top", "dlgbleditapp_top"):
    add(top, 480, 60, lambda: panel(480, 60, BLUE, BLUE_DARK, 6))
add("dlgaccesslogo", 64, 64, lambda: (lambda c: (logo(c, 4, 2, 58), c)[1])(Canvas(64, 64)))
# The band behind the chosen option of the add dialog.
add("dlgbladd_radio", 461, 86, lambda: panel(461, 86, (0xEC, 0xEC, 0xEC), (0xDC, 0xDC, 0xDC), 6))

# The main window's tab row, mode and trust-filter buttons, advert strip and tiles, list headers.
add_family("tabbtn", 103, 38, FULL, lambda w, h, s, f: button(w, h, (0xF4, 0xF4, 0xF4), s, f, GREY))
add_family("tabbtnon", 103, 38, FULL, lambda w, h, s, f: button(w, h, BLUE, s, f, BLUE_DARK))
add_family("btnsplitdown", 167, 29, FULL, lambda w, h, s, f: button(w, h, (0xED, 0xED, 0xED), s, f, GREY))
add_family("btnsplitup", 167, 29, FULL, lambda w, h, s, f: button(w, h, (0xE2, 0xE2, 0xE2), s, f, GREY))


def mode_button(w, h, base, active, state, mark):
    c = Canvas(w, h)
    fill = state_colour(base, "k" if state == "k" else "")
    if active:
        fill = tuple(max(0, v - 45) for v in base)
    c.round_rect(0, 0, w, h, 6, tuple(max(0, v - 60) for v in base))
    c.round_rect(1, 1, w - 1, h - 1, 5, fill)
    c.gradient(2, 2, w - 2, h // 3, tuple(min(255, v + 30) for v in fill), fill, r=4)
    if mark:
        size = min(44, h - 8) if h < 100 else 44
        x = (w - size) // 2 if h >= 100 else 6
        y = 8 if h >= 100 else (h - size) // 2
        c.round_rect(x, y, x + size, y + size, size // 2, WHITE, 0.9)
        c.round_rect(x + 4, y + 4, x + size - 4, y + size - 4, size // 2 - 4, fill)
        if active:
            c.polygon([(x + size * .25, y + size * .5), (x + size * .42, y + size * .68), (x + size * .75, y + size * .3),
                       (x + size * .8, y + size * .38), (x + size * .42, y + size * .8), (x + size * .2, y + size * .56)], WHITE)
    if h >= 100:
        # The mode's description is grey (166, 166, 166): it stands on a band of the mode's colour dark enough
        # to read it, in either state.
        c.round_rect(1, 74, w - 1, h - 1, 5, tuple(round(v * 0.28) for v in fill))
    return c


for stem, base in (("o", (0xE0, 0x8A, 0x1E)), ("r", (0x4C, 0x9A, 0x2A)), ("b", (0xC0, 0x39, 0x2B)),
                   ("b2", (0x3A, 0x6E, 0xA8)), ("r2", (0x8A, 0x4C, 0x9A))):
    w, h = (151, 125) if len(stem) == 1 else (183, 50)
    for suffix, active, state in (("_RES", False, ""), ("_k_RES", False, "k"), ("_n_RES", True, "")):
        add(stem + suffix, w, h, lambda w=w, h=h, base=base, active=active, state=state:
            mode_button(w, h, base, active, state, True))


def advert_tile(rgb):
    c = Canvas(225, 109)
    c.round_rect(0, 0, 225, 109, 6, GREY)
    c.round_rect(1, 1, 224, 108, 5, (0xEC, 0xEC, 0xEC))
    c.gradient(2, 2, 223, 40, WHITE, (0xEC, 0xEC, 0xEC), r=4)
    c.round_rect(12, 30, 56, 74, 10, rgb)
    logo(c, 16, 34, 36)
    return c


for tile, rgb in (("nizadvert1", BLUE), ("nizadvert2", GREY_DARK), ("nizadvert3", GREEN), ("nizadvert4", YELLOW)):
    add(tile, 225, 109, lambda rgb=rgb: advert_tile(rgb))

# The lists' header cells (the sort glyphs sit at x 52 ascending and 64 descending, y 17 to 22), row edge,
# expand glyphs and row icons.
def header_cell(state, sort):
    c = Canvas(79, 38)
    top, bottom = {"": ((0xFA, 0xFA, 0xFA), (0xE6, 0xE6, 0xE6)), "k": ((0xFF, 0xFF, 0xFF), (0xEE, 0xEE, 0xEE)),
                   "n": ((0xDC, 0xDC, 0xDC), (0xEA, 0xEA, 0xEA))}[state]
    if sort:
        top, bottom = tuple(max(0, v - 12) for v in top), tuple(max(0, v - 12) for v in bottom)
    c.gradient(0, 0, 79, 38, top, bottom)
    c.round_rect(0, 37, 79, 38, 0, GREY)
    c.polygon([(52, 22), (61, 22), (56.5, 17)], GREY_DARK)
    c.polygon([(64, 17), (73, 17), (68.5, 22)], GREY_DARK)
    return c


for suffix, state, sort in (("", "", False), ("_k", "k", False), ("_n", "n", False), ("_fk", "", True),
                            ("_k_fk", "k", True), ("_n_fk", "n", True)):
    add("imgcol" + suffix, 79, 38, lambda state=state, sort=sort: header_cell(state, sort))
add("imgcolfirst", 23, 38, lambda: (lambda c: (c.gradient(0, 0, 23, 38, (0xFA, 0xFA, 0xFA), (0xE6, 0xE6, 0xE6)),
                                             c.round_rect(0, 0, 2, 38, 0, GREY), c)[2])(Canvas(23, 38)))
add("imgcollast", 16, 38, lambda: header_cell("", False).crop(16) if hasattr(Canvas, "crop") else
    (lambda c: (c.gradient(0, 0, 16, 38, (0xFA, 0xFA, 0xFA), (0xE6, 0xE6, 0xE6)), c)[1])(Canvas(16, 38)))
add("imgrowedge", 2, 30, lambda: panel(2, 30, BLUE_LIGHT, BLUE_LIGHT, 0))
for suffix, rgb in (("", GREY_DARK), ("_k", BLUE), ("_fk", GREY_DARK), ("_k_fk", BLUE)):
    add("imgrow" + suffix, 23, 28, lambda suffix=suffix, rgb=rgb:
        (lambda c: (c.polygon([(8, 9), (16, 9), (12, 17)] if "fk" in suffix else [(9, 8), (9, 18), (15, 13)], rgb),
                    c)[1])(Canvas(23, 28)))
add("listicon_app", 24, 24, lambda: (lambda c: (c.round_rect(2, 4, 22, 20, 2, BLUE), c.round_rect(4, 8, 20, 18, 0, WHITE), c)[2])(Canvas(24, 24)))
add("listicon_ip", 24, 24, lambda: (lambda c: (c.round_rect(2, 2, 22, 22, 10, GREEN), c.round_rect(6, 6, 18, 18, 6, WHITE),
                                             c.round_rect(11, 2, 13, 22, 0, GREEN), c)[3])(Canvas(24, 24)))
add("listicon_req", 24, 24, lambda: (lambda c: (c.round_rect(3, 3, 21, 21, 3, YELLOW), c.round_rect(6, 8, 18, 10, 0, WHITE),
                                              c.round_rect(6, 13, 15, 15, 0, WHITE), c)[3])(Canvas(24, 24)))

# Bitmap resources (key colour magenta where transparent).
BITMAPS["glyphtech"] = (16, 16, lambda: icon16(BLUE, "check"))
BITMAPS["VT_UTILITIES"] = (144, 16, utilities)
BITMAPS["VT_CHECK_LIGHT"] = (400, 16, lambda: check_strip("light-check"))
BITMAPS["VT_CHECK_DARK"] = (400, 16, lambda: check_strip("dark-check"))
BITMAPS["VT_TICK_LIGHT"] = (400, 16, lambda: check_strip("light-tick"))
BITMAPS["VT_TICK_DARK"] = (400, 16, lambda: check_strip("dark-tick"))
BITMAPS["VT_FLAT"] = (400, 16, lambda: check_strip("flat"))
BITMAPS["VT_XP"] = (400, 16, lambda: check_strip("xp"))
BITMAPS["VT_MOVEALL"] = (32, 32, lambda: panning_mark(True, True))
BITMAPS["VT_MOVEEW"] = (32, 32, lambda: panning_mark(True, False))
BITMAPS["VT_MOVENS"] = (32, 32, lambda: panning_mark(False, True))
BITMAPS["VT_XPBUTTONPLUS"] = (9, 9, lambda: expand_button(True))
BITMAPS["VT_XPBUTTONMINUS"] = (9, 9, lambda: expand_button(False))
BITMAPS["ADVSUBMENUITEM"] = (4, 7, lambda: menu_glyph("submenu"))
BITMAPS["ADVCHECKITEM"] = (16, 16, lambda: menu_glyph("check"))
BITMAPS["ADVRADIOITEM"] = (16, 16, lambda: menu_glyph("radio"))
MONOCHROME.update(("ADVSUBMENUITEM", "ADVCHECKITEM", "ADVRADIOITEM"))


def file_name(name, ext):
    return name.replace("(", "_").replace(")", "_") + ext


def write_all(outdir):
    import os
    os.makedirs(outdir, exist_ok=True)
    for name, (w, h, draw) in PICTURES.items():
        c = draw()
        assert (c.w, c.h) == (w, h), name
        with open(os.path.join(outdir, file_name(name, ".png")), "wb") as f:
            f.write(c.png())
    for name, (w, h, draw) in BITMAPS.items():
        c = draw()
        assert (c.w, c.h) == (w, h), name
        with open(os.path.join(outdir, file_name(name, ".bmp")), "wb") as f:
            f.write(c.bmp1() if name in MONOCHROME else c.bmp())
    for name, sizes in ICONS.items():
        with open(os.path.join(outdir, name + ".ico"), "wb") as f:
            f.write(ico([app_icon(n) for n in sizes]))
    for name, directions in CURSORS.items():
        with open(os.path.join(outdir, name + ".cur"), "wb") as f:
            f.write(cur(panning_cursor(directions), 16, 16))


def write_rc(path):
    # The resource compiler joins adjacent string literals, so a quoted name (needed only for names with
    # brackets) gets a LANGUAGE statement between it and the file name before it; plain names are bare.
    # The program's icon comes first, with the first id: Explorer shows it for the program file.
    lines = ["// The program's pictures, drawn by tools/artgen.py into art/ of the build tree.", "",
             "LANGUAGE 0, 0"]
    for i, name in enumerate(ICONS):
        lines.append('%d ICON "art/%s.ico"' % (i + 1, name))
    for name in PICTURES:
        if name.replace("_", "").isalnum():
            lines.append('%s RCDATA "art/%s"' % (name.upper(), file_name(name, ".png")))
        else:
            lines.append("LANGUAGE 0, 0")
            lines.append('"%s" RCDATA "art/%s"' % (name.upper(), file_name(name, ".png")))
    lines.append("")
    for name in BITMAPS:
        lines.append('%s BITMAP "art/%s"' % (name.upper(), file_name(name, ".bmp")))
    for name in CURSORS:
        lines.append('%s CURSOR "art/%s.cur"' % (name, name))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def write_bitmaps_rc(prefix, path):
    lines = ["// Bitmaps and cursors drawn by tools/artgen.py, for a test program that needs them.", ""]
    for name in BITMAPS:
        if name.startswith(prefix):
            lines.append('%s BITMAP "art/%s"' % (name.upper(), file_name(name, ".bmp")))
    for name in CURSORS:
        if name.startswith(prefix):
            lines.append('%s CURSOR "art/%s.cur"' % (name, name))
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--rc":
        write_rc(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "--rc-bitmaps":
        write_bitmaps_rc(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 2:
        write_all(sys.argv[1])
    else:
        sys.exit(__doc__)
