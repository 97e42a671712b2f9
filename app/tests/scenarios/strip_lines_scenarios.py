#!/usr/bin/env python3
"""Scenario of the advert strip's two lines beside its split button ("Other Zorvane tools"): drawn 11 pixels
below the page on every page of the main window, whichever page came before."""
import sys

import harness as h
import shell_scenarios as shell

LINE_GREY = (200, 200, 200)
# The left line from x 36 and the right one ending 36 pixels before the window's right edge, 240 long.
LINES = ((36, 276), (h.Session.MAIN_WIDTH - 276, h.Session.MAIN_WIDTH - 36))


def lines_drawn(win, page):
    y = win.y + shell.STRIP_TOP[page] + 11
    row = h.grab((win.x, y, win.x + win.w, y + 1))
    return all(h.close_to(row.getpixel((x, 0)), LINE_GREY, 12)
               for left, right in LINES for x in range(left + 2, right - 2, 8))


def strip_lines_show_on_every_page(session):
    session.start()
    shell.open_main(session)
    for page in ('overview', 'network', 'settings', 'about', 'overview', 'settings', 'network'):
        win = shell.switch(session, page)
        h.wait_until('the strip\'s lines on the %s page' % page, lambda: lines_drawn(win, page), 20, 0.2)
        h.save_screen('strip-lines-%s' % page, (win.x, win.y, win.x + win.w, win.y + win.h))
    session.stop()


SCENARIOS = [strip_lines_show_on_every_page]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3265))
