#!/usr/bin/env python3
"""Composes the program's stored skin "FwSkin1 (internal)": a master bitmap in the program's own look (the
colours and drawing of artgen.py) and the options text that names its images and colours.

usage: skingen.py OUTDIR [--hue DEGREES] [--options FILE]
    writes OUTDIR/Options.dat and OUTDIR/MASTER.BMP (a skin folder). --hue turns the master bitmap's hue
    (for test copies); --options takes another options text (for test skins) with the same master bitmap.

Also a module: master_bitmap(), options_text(), write_skin() build skins for tests.
Only the standard library is used.
"""
import colorsys
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artgen import (BLUE, BLUE_DARK, BLUE_LIGHT, GREY, GREY_DARK, GREY_LIGHT, GREY_TEXT, WHITE,  # noqa: E402
                    Canvas)

SKIN_NAME = "FwSkin1 (internal)"
MASTER = "MASTER.BMP"
W, H = 160, 96


def tcolor(rgb):
    """The options file's colour: 0x00BBGGRR."""
    return rgb[0] | rgb[1] << 8 | rgb[2] << 16


def glyph(x, y, w, h, count=1, mask=0):
    return "@%04d@%04d@%04d@%04d@%d@%d" % (x, y, x + w, y + h, count, mask)


def border(x, y, w, h, wl, wt, wr, wb, count=1, mask=0, mode=0, width=0):
    return "^%04d^%04d^%04d^%04d^%04d^%04d^%04d^%04d^%d^%d^%d^%d" % (
        x, y, x + w, y + h, wl, wt, wr, wb, count, mask, mode, width)


def texture(x, y, w, h, mode=0, mask=0):
    return "~%04d~%04d~%04d~%04d~%02d~%d" % (x, y, x + w, y + h, mode, mask)


# Where each picture lies on the master bitmap: (x, y, frame width, frame height, frames).
LAYOUT = {
    "button": (0, 0, 16, 16, 3),
    "edit": (48, 0, 12, 12, 2),
    "combobtn": (72, 0, 12, 12, 3),
    "tab": (108, 0, 16, 16, 3),
    "check": (0, 16, 13, 13, 3),      # unchecked, checked, grayed
    "radio": (39, 16, 13, 13, 3),
    "small": (78, 16, 10, 10, 3),
    "arrows": (108, 16, 8, 8, 4),     # up, down, left, right
    "slider": (0, 32, 10, 10, 3),
    "menuitem": (30, 32, 12, 12, 2),
    "combo": (54, 32, 8, 8, 1),
    "texture": (64, 32, 8, 8, 1),
    "groupbox": (72, 32, 12, 12, 1),
    "caption": (84, 32, 12, 12, 5),   # close, max, min, norm, help
    "frame": (0, 48, 24, 24, 1),
    "grip": (0, 72, 12, 12, 1),       # the size grip's dots, in the bottom-right corner of a window
    "channel": (12, 72, 12, 6, 2),    # track bar channel: normal, focused
    "thumb": (40, 72, 11, 20, 3),     # horizontal track bar thumb: normal, hot, pressed
    "vthumb": (76, 72, 20, 11, 3),    # vertical track bar thumb
}


def state_fill(base, state):
    """Normal, hot and pressed looks of one colour."""
    if state == 1:
        return tuple(min(255, c + 28) for c in base)
    if state == 2:
        return tuple(max(0, c - 28) for c in base)
    return base


def master_bitmap():
    c = Canvas(W, H)
    x, y, w, h, n = LAYOUT["button"]
    for s in range(n):
        c.round_rect(x + s * w, y, x + (s + 1) * w, y + h, 3, state_fill(BLUE, s))
    x, y, w, h, n = LAYOUT["edit"]
    for s in range(n):
        c.round_rect(x + s * w, y, x + (s + 1) * w, y + h, 2, (BLUE_LIGHT if s else GREY))
        c.round_rect(x + s * w + 1, y + 1, x + (s + 1) * w - 1, y + h - 1, 1, WHITE)
    x, y, w, h, n = LAYOUT["combobtn"]
    for s in range(n):
        c.round_rect(x + s * w, y, x + (s + 1) * w, y + h, 2, state_fill(BLUE_LIGHT, s))
    x, y, w, h, n = LAYOUT["tab"]
    for s in range(n):
        c.round_rect(x + s * w, y, x + (s + 1) * w, y + h, 3, (WHITE, GREY_LIGHT, BLUE)[s])
        c.frame(x + s * w, y, x + (s + 1) * w, y + h, GREY)
    for key, on_colour in (("check", BLUE), ("radio", BLUE), ("small", BLUE)):
        x, y, w, h, n = LAYOUT[key]
        r = w // 2 if key == "radio" else 2
        for s in range(n):
            x0 = x + s * w
            c.round_rect(x0, y, x0 + w, y + h, r, GREY_DARK)
            c.round_rect(x0 + 1, y + 1, x0 + w - 1, y + h - 1, max(0, r - 1), WHITE if s < 2 else GREY_LIGHT)
            if s >= 1:
                mark = on_colour if s == 1 else GREY_DARK
                if key == "radio":
                    c.round_rect(x0 + 4, y + 4, x0 + w - 4, y + h - 4, (w - 8) // 2, mark)
                else:
                    c.polygon([(x0 + 2.5, y + h / 2), (x0 + w / 2 - 0.5, y + h - 3), (x0 + w - 2.5, y + 3),
                               (x0 + w - 4, y + 2.5), (x0 + w / 2 - 0.5, y + h - 5.5), (x0 + 3.5, y + h / 2 - 1.5)],
                              mark)
    x, y, w, h, n = LAYOUT["arrows"]
    shapes = [[(1, 6), (7, 6), (4, 2)], [(1, 2), (7, 2), (4, 6)], [(6, 1), (6, 7), (2, 4)], [(2, 1), (2, 7), (6, 4)]]
    for s, pts in enumerate(shapes):
        c.polygon([(x + s * w + px, y + py) for px, py in pts], GREY_TEXT)
    x, y, w, h, n = LAYOUT["slider"]
    for s in range(n):
        c.round_rect(x + s * w, y, x + (s + 1) * w, y + h, 3, state_fill(GREY, s))
    x, y, w, h, n = LAYOUT["menuitem"]
    c.round_rect(x + w, y, x + 2 * w, y + h, 2, BLUE)
    x, y, w, h, n = LAYOUT["combo"]
    c.polygon([(x + 1, y + 2), (x + 7, y + 2), (x + 4, y + 6)], GREY_TEXT)
    x, y, w, h, n = LAYOUT["texture"]
    for yy in range(h):
        for xx in range(w):
            c.blend(x + xx, y + yy, GREY_LIGHT if (xx + yy) % 4 else WHITE, 1.0)
    x, y, w, h, n = LAYOUT["groupbox"]
    # The sides are tiled as they are: inside the line they carry the panel's colour, not the key colour.
    c.round_rect(x, y, x + w, y + h, 0, GREY_LIGHT)
    c.frame(x, y, x + w, y + h, GREY)
    x, y, w, h, n = LAYOUT["caption"]
    for s in range(n):
        x0 = x + s * w
        c.round_rect(x0 + 1, y + 1, x0 + w - 1, y + h - 1, 2, ((0xC0, 0x39, 0x2B), BLUE, BLUE, BLUE, BLUE_DARK)[s])
        c.frame(x0 + 3, y + 3, x0 + w - 3, y + h - 3, WHITE)
    x, y, w, h, n = LAYOUT["frame"]
    c.gradient(x, y, x + w, y + 8, BLUE_LIGHT, BLUE)
    c.gradient(x, y + 8, x + w, y + h, BLUE, BLUE_DARK)
    c.round_rect(x + 4, y + 8, x + w - 4, y + h - 4, 0, GREY_LIGHT)
    x, y, w, h, n = LAYOUT["grip"]
    # Six dots in a stair toward the corner, each with a light pixel below and right of it.
    for dx, dy in ((8, 8), (4, 8), (8, 4), (0, 8), (4, 4), (8, 0)):
        c.round_rect(x + dx + 1, y + dy + 1, x + dx + 3, y + dy + 3, 0, WHITE)
        c.round_rect(x + dx, y + dy, x + dx + 2, y + dy + 2, 0, GREY_DARK)
    x, y, w, h, n = LAYOUT["channel"]
    for s in range(n):
        c.round_rect(x + s * w, y, x + (s + 1) * w, y + h, 2, GREY_DARK)
        c.round_rect(x + s * w + 1, y + 1, x + (s + 1) * w - 1, y + h - 1, 1, (WHITE, BLUE_LIGHT)[s])
    for key in ("thumb", "vthumb"):
        x, y, w, h, n = LAYOUT[key]
        for s in range(n):
            c.round_rect(x + s * w, y, x + (s + 1) * w, y + h, 2, GREY_DARK)
            c.round_rect(x + s * w + 1, y + 1, x + (s + 1) * w - 1, y + h - 1, 1, state_fill(BLUE, s))
    return c


def frames(key, **kw):
    x, y, w, h, n = LAYOUT[key]
    return x, y, w * n, h


def options_text():
    t = tcolor
    lines = []

    def section(name, **keys):
        lines.append("[%s]" % name)
        for k, v in keys.items():
            lines.append("%s=%s" % (k.upper(), v))
        lines.append("")

    def nine(key, widths, mode=0):
        x, y, w, h = frames(key)
        n = LAYOUT[key][4]
        return border(x, y, w, h, widths, widths, widths, widths, n, 0, mode, 0)

    def glyphs(key, index=None, count=None):
        x, y, w, h, n = LAYOUT[key]
        if index is not None:
            return glyph(x + index * w, y, w, h, 1, 0)
        return glyph(x, y, w * (count or n), h, count or n, 0)

    lines.append("; Zorvane's own look: the program's blue, white and greys.")
    lines.append("")
    gi = dict(VERSION="7.50", AUTHOR="Zorvane", DESCRIPTION="The firewall's own look", MASTERBITMAP=MASTER,
              COLOR=t(GREY_LIGHT), FONTCOLOR=t(GREY_TEXT), HOTCOLOR=t(WHITE), BORDERCOLOR=t(GREY),
              SHADOW1COLOR=0, SHADOW1OFFSET=0, SHADOW1BLUR=-1, SHADOW1TRANSPARENCY=0, BORDERWIDTH=4,
              TITLEHEIGHT=26, BIKEEPHUE=1, STATES=1)
    for i, name in enumerate(("BOXUNCHECKED", "BOXCHECKED", "BOXGRAYED")):
        gi[name] = glyphs("check", i)
    for i, name in enumerate(("RADIOUNCHECKED", "RADIOCHECKED", "RADIOGRAYED")):
        gi[name] = glyphs("radio", i)
    for i, name in enumerate(("SMALLUNCHECKED", "SMALLCHECKED", "SMALLGRAYED")):
        gi[name] = glyphs("small", i)
    for i, name in enumerate(("BICONCLOSE", "BICONMAX", "BICONMIN", "BICONNORM", "BICONHELP")):
        gi[name] = glyphs("caption", i)
    for i, name in enumerate(("SICONCLOSE", "SICONMAX", "SICONMIN", "SICONNORM")):
        gi[name] = glyphs("caption", i)
    gi["GRIPIMAGE"] = glyphs("grip")
    section("GLOBALINFO", **gi)

    section("FORM", COLOR=t(GREY_LIGHT), FONTCOLOR=t(GREY_TEXT), STATES=1, BORDERSMASK=nine("frame", 4))
    section("DIALOG", PARENTCLASS="FORM")
    section("FORMTITLE", COLOR=t(BLUE), FONTCOLOR=t(WHITE), STATES=1, GRADIENTPERCENT=100,
            GRADIENTDATA="%d;%d;100;0;0" % (t(BLUE_LIGHT), t(BLUE)))
    section("PANEL", COLOR=t(GREY_LIGHT), FONTCOLOR=t(GREY_TEXT), STATES=1)
    section("PANEL_LOW", PARENTCLASS="PANEL", COLOR=t(WHITE))
    section("GROUPBOX", PARENTCLASS="PANEL", BORDERSMASK=nine("groupbox", 4))
    section("TABSHEET", PARENTCLASS="PANEL", COLOR=t(WHITE))
    section("PAGECONTROL", PARENTCLASS="PANEL")
    section("STATUSBAR", PARENTCLASS="PANEL")
    section("TOOLBAR", PARENTCLASS="PANEL")
    section("DRAGBAR", PARENTCLASS="PANEL")
    section("SPLITTER", PARENTCLASS="PANEL", COLOR=t(GREY))
    section("BAR", PARENTCLASS="PANEL")
    section("BARTITLE", COLOR=t(BLUE), FONTCOLOR=t(WHITE), STATES=1, GRADIENTPERCENT=100,
            GRADIENTDATA="%d;%d;100;0;0" % (t(BLUE_LIGHT), t(BLUE)))
    section("GAUGE", COLOR=t(WHITE), FONTCOLOR=t(GREY_TEXT), STATES=1, BORDERSMASK=nine("edit", 2))
    section("TRACKBAR", PARENTCLASS="PANEL", SLIDERCHANNEL=nine("channel", 2, mode=4), SLIDERMASK=glyphs("thumb"),
            SLIDERVMASK=glyphs("vthumb"))
    section("EDIT", COLOR=t(WHITE), FONTCOLOR=t(GREY_TEXT), HOTCOLOR=t(WHITE), HOTFONTCOLOR=t(GREY_TEXT),
            STATES=2, BORDERSMASK=nine("edit", 3))
    section("ALPHAEDIT", PARENTCLASS="EDIT")
    section("COMBOBOX", PARENTCLASS="EDIT", GLYPHMASK=glyphs("combo"))
    section("COMBOBTN", COLOR=t(BLUE_LIGHT), HOTCOLOR=t(BLUE), STATES=3, BORDERSMASK=nine("combobtn", 3),
            PATTERN=texture(*frames("texture")), HOTPATTERN=texture(*frames("texture")))
    section("BUTTON", COLOR=t(BLUE), FONTCOLOR=t(WHITE), HOTCOLOR=t(BLUE_LIGHT), HOTFONTCOLOR=t(WHITE),
            STATES=3, BORDERSMASK=nine("button", 4))
    section("SPEEDBUTTON", PARENTCLASS="BUTTON")
    section("SPEEDBUTTON_SMALL", PARENTCLASS="BUTTON")
    section("UPDOWNBTN", PARENTCLASS="COMBOBTN")
    section("WEBBUTTON", PARENTCLASS="CHECKBOX", FONTCOLOR=t(BLUE), HOTFONTCOLOR=t(BLUE_DARK))
    section("COLHEADER", COLOR=t(GREY_LIGHT), FONTCOLOR=t(GREY_TEXT), HOTCOLOR=t(WHITE), HOTFONTCOLOR=t(BLUE),
            STATES=3, BORDERSMASK=nine("tab", 2))
    section("DIVIDER", COLOR=t(GREY), STATES=1)
    section("DIVIDERV", PARENTCLASS="DIVIDER")
    section("TOOLBUTTON", PARENTCLASS="BUTTON")
    section("CHECKBOX", COLOR=t(GREY_LIGHT), FONTCOLOR=t(GREY_TEXT), HOTFONTCOLOR=t(BLUE), STATES=2,
            TRANSPARENCY=100, HOTTRANSPARENCY=100)
    section("RADIOBUTTON", PARENTCLASS="CHECKBOX")
    section("TABTOP", COLOR=t(WHITE), FONTCOLOR=t(GREY_TEXT), HOTCOLOR=t(GREY_LIGHT), HOTFONTCOLOR=t(BLUE),
            STATES=3, BORDERSMASK=nine("tab", 4))
    for side in ("TABBOTTOM", "TABLEFT", "TABRIGHT"):
        section(side, PARENTCLASS="TABTOP")
    arrows = {"TOP": 0, "BOTTOM": 1, "LEFT": 2, "RIGHT": 3}
    for side, i in arrows.items():
        section("SCROLLBTN" + side, COLOR=t(GREY_LIGHT), HOTCOLOR=t(GREY), STATES=3,
                BORDERSMASK=nine("slider", 3), GLYPHMASK=glyphs("arrows", i))
    section("SCROLLSLIDERV", COLOR=t(GREY), HOTCOLOR=t(GREY_DARK), STATES=3, BORDERSMASK=nine("slider", 3))
    section("SCROLLSLIDERH", PARENTCLASS="SCROLLSLIDERV")
    for bar in ("SCROLLBAR1H", "SCROLLBAR1V", "SCROLLBAR2H", "SCROLLBAR2V"):
        section(bar, COLOR=t(GREY_LIGHT), HOTCOLOR=t(GREY), STATES=2)
    section("MENUITEM", COLOR=t(WHITE), FONTCOLOR=t(GREY_TEXT), HOTCOLOR=t(BLUE), HOTFONTCOLOR=t(WHITE),
            STATES=2, BORDERSMASK=nine("menuitem", 3))
    section("MAINMENU", PARENTCLASS="PANEL")
    section("MENULINE", COLOR=t(GREY), STATES=1)
    section("ICOLINE", COLOR=t(GREY_LIGHT), STATES=1)
    section("SELECTION", COLOR=t(BLUE), FONTCOLOR=t(WHITE), HOTCOLOR=t(BLUE_LIGHT), HOTFONTCOLOR=t(WHITE),
            STATES=2)
    section("HINT", COLOR=t(WHITE), FONTCOLOR=t(GREY_TEXT), STATES=1)
    return "\r\n".join(lines) + "\r\n"


def hue_shift(c, degrees):
    """Turns every coloured pixel's hue, as colorsys sees it; greys and transparent pixels stay."""
    for p in c.px:
        if p[3] == 0 or p[0] == p[1] == p[2]:
            continue
        h, s, v = colorsys.rgb_to_hsv(p[0] / 255, p[1] / 255, p[2] / 255)
        r, g, b = colorsys.hsv_to_rgb((h + degrees / 360.0) % 1.0, s, v)
        p[0], p[1], p[2] = round(r * 255), round(g * 255), round(b * 255)


def write_skin(outdir, options=None, hue=0, master=None):
    os.makedirs(outdir, exist_ok=True)
    c = master if master is not None else master_bitmap()
    if hue:
        hue_shift(c, hue)
    with open(os.path.join(outdir, MASTER), "wb") as f:
        f.write(c.bmp())
    text = options if options is not None else options_text()
    with open(os.path.join(outdir, "Options.dat"), "wb") as f:
        f.write(text.encode("utf-8-sig") if any(ord(ch) > 127 for ch in text) else text.encode("ascii"))


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    outdir, hue, options = argv[0], 0, None
    i = 1
    while i < len(argv):
        if argv[i] == "--hue":
            hue = int(argv[i + 1])
            i += 2
        elif argv[i] == "--options":
            with open(argv[i + 1], encoding="utf-8") as f:
                options = f.read()
            i += 2
        else:
            print("unknown argument " + argv[i], file=sys.stderr)
            return 2
    write_skin(outdir, options, hue)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
