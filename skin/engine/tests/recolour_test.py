#!/usr/bin/env python3
"""Checks the skin manager's recolouring (HueOffset, Saturation) against Python's colorsys, pixel by pixel on
the master bitmap and colour by colour in the sections, for a table of colours. A skin made with
tools/skingen.py holds every colour of the table once on its master bitmap and once as a section colour;
skindump.exe loads it under Wine with each amount.

  hue        colorsys.rgb_to_hsv, hue in whole degrees (halves to even) plus the offset, hsv_to_rgb,
             channels rounded: within 1 per channel. Greys and the key colour stay as they are.
  saturation each channel moves away from (or toward) the pixel's mean by amount/100 of their distance
             (amount taken mod 101), clamped to 0..255; colorsys must see the hue kept (within 2 degrees where
             no channel was clamped) and the HSV saturation grow for positive amounts, shrink for negative.
Pictures keep the key colour 0xFF00FF; section colours are turned whatever they are."""
import colorsys, os, subprocess, sys, tempfile

wine_run, build, dump, tools = sys.argv[1:5]
sys.path.insert(0, tools)
import skingen  # noqa: E402
from artgen import Canvas  # noqa: E402

COLOURS = [(0xC0, 0x39, 0x2B), (0x1F, 0x5F, 0x9F), (0x3C, 0x9A, 0x3C), (0xF2, 0xC1, 0x2E), (255, 0, 0),
           (0, 255, 0), (0, 0, 255), (255, 255, 0), (0, 255, 255), (128, 0, 128), (10, 20, 30), (250, 240, 230),
           (1, 2, 3), (200, 100, 50), (51, 153, 255), (128, 128, 128), (0, 0, 0), (255, 255, 255),
           (255, 0, 255), (90, 200, 120), (17, 34, 51), (254, 1, 127)]
KEY = (255, 0, 255)  # the key colour: kept on pictures, turned like any other in section colours
HUES = [0, 1, 45, 120, 180, 239, 359, 400, -30]
SATURATIONS = [50, -50, 100, -100, 150, 101, 25]


def winpath(p):
    return 'Z:' + p.replace('/', '\\')


def hue_expected(rgb, offset, pixel):
    r, g, b = rgb
    if r == g == b or (pixel and rgb == KEY):
        return rgb
    h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
    deg = round(h * 360 + offset) % 360
    rr, gg, bb = colorsys.hsv_to_rgb(deg / 360, s, v)
    return tuple(min(255, max(0, round(c * 255))) for c in (rr, gg, bb))


def sat_expected(rgb, amount, pixel):
    a = int(amount / abs(amount) * (abs(amount) % 101)) if amount else 0
    if rgb[0] == rgb[1] == rgb[2] or (pixel and rgb == KEY) or a == 0:
        return rgb
    m = sum(rgb) / 3
    return tuple(min(255, max(0, round(c - (m - c) * a / 100))) for c in rgb)


def run(skins, hue, sat):
    out = os.path.join(skins, 'out_%d_%d.txt' % (hue, sat))
    subprocess.run([wine_run, build, dump, winpath(skins), 'T', str(hue), str(sat), winpath(out)], check=True,
                   timeout=120)
    pixels, sections = {}, {}
    for line in open(out):
        f = line.split()
        if f[0] == 'ERR':
            sys.exit('load failed: ' + line)
        if f[0] == 'PIXEL':
            v = int(f[3], 16)
            pixels[(int(f[1]), int(f[2]))] = (v >> 16, (v >> 8) & 255, v & 255)
        else:
            c = int(f[2])
            sections[f[1]] = (c & 255, (c >> 8) & 255, (c >> 16) & 255)
    return pixels, sections


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as skins:
        c = Canvas(len(COLOURS), 1)
        for i, rgb in enumerate(COLOURS):
            c.blend(i, 0, rgb, 1.0)
        opts = '[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=MASTER.BMP\r\n'
        for i, rgb in enumerate(COLOURS):
            opts += '[C%d]\r\nCOLOR=%d\r\n' % (i, skingen.tcolor(rgb))
        skingen.write_skin(os.path.join(skins, 'T'), options=opts, master=c)
        checks = 0
        for hue in HUES:
            pixels, sections = run(skins, hue, 0)
            for i, rgb in enumerate(COLOURS):
                for what, got in (('pixel', pixels[(i, 0)]), ('section', sections['C%d' % i])):
                    want = hue_expected(rgb, hue, what == 'pixel')
                    checks += 1
                    if any(abs(a - b) > 1 for a, b in zip(got, want)):
                        failures += 1
                        print('hue %d %s %s: got %s, colorsys %s' % (hue, what, rgb, got, want))
        for sat in SATURATIONS:
            pixels, sections = run(skins, 0, sat)
            for i, rgb in enumerate(COLOURS):
                for what, got in (('pixel', pixels[(i, 0)]), ('section', sections['C%d' % i])):
                    want = sat_expected(rgb, sat, what == 'pixel')
                    checks += 1
                    if got != want:
                        failures += 1
                        print('saturation %d %s %s: got %s, expected %s' % (sat, what, rgb, got, want))
                    if want != rgb and 0 not in want and 255 not in want:
                        h0, s0, _ = colorsys.rgb_to_hsv(*(x / 255 for x in rgb))
                        h1, s1, _ = colorsys.rgb_to_hsv(*(x / 255 for x in got))
                        dh = abs(h0 - h1) * 360
                        dh = min(dh, 360 - dh)
                        grows = (s1 > s0) == (sat % 101 > 0 if sat > 0 else False)
                        if s1 == 0:
                            dh = 0  # turned grey: no hue left to keep
                        if dh > 2 or not grows:
                            failures += 1
                            print('saturation %d %s: colorsys sees hue %.1f -> %.1f, saturation %.3f -> %.3f' %
                                  (sat, rgb, h0 * 360, h1 * 360, s0, s1))
        print('%d colour checks, %d failures' % (checks, failures))
    return 1 if failures else 0


sys.exit(main())
