#!/usr/bin/env python3
"""Scenarios of the main window's frame: opening it from the tray, every page, the close and minimize
buttons, each tray menu item, the maker's line and the advert strip during page switches."""
import sys

import harness as h

# Tab buttons in the client area (laid out from the right in English), and the pages they open.
TABS = {'overview': 272 + 50, 'network': 378 + 70, 'settings': 521 + 50, 'about': 627 + 50}
TAB_Y = 51
CLOSE = (722 + 10, 5 + 10)
MINIMIZE = (699 + 10, 5 + 10)
MENU_ITEMS = {'overview': 1, 'network': 2, 'settings': 3, 'about': 4}
# The active tab's picture is blue; the others are light grey.
ACTIVE_TAB_BLUE = (35, 95, 165)


def tab_active(win, page):
    r, g, b = h.pixel(win.x + TABS[page] - 40, win.y + 40)
    return b > 120 and r < 90


def wait_page(session, page):
    def shown():
        win = session.main_window()
        # Its tab, and only its tab, looks active.
        return win if win and full_region(win) and all(tab_active(win, p) == (p == page) for p in TABS) \
            else None
    return h.wait_until('the %s page to show in a whole main window' % page, shown, 60)


def full_region(win):
    # The rounded region covers the whole window (an empty one shows nothing and takes no clicks).
    return win.shape is not None and win.shape[2] >= win.w - 1 and win.shape[3] >= win.h - 1


def client_click(win, x, y):
    h.click(win.x + x, win.y + y)


def page_image(win):
    return h.grab((win.x, win.y, win.x + win.w, win.y + win.h))


def main_image(session):
    # Looked up again for each picture: every show centres the window anew.
    win = session.main_window()
    return page_image(win) if win else None


def same_look(a, b, share=0.97):
    if a is None or b is None or a.size != b.size:
        return False
    return h.close_count(a, b, 12) >= share * a.width * a.height


def backgrounds_drawn(win):
    # The window's background and the Overview page's body, both decoded when the window first paints: each
    # outlined by a grey line with white inside, the window's at its left edge, the body's 10 pixels in.
    grey, white = (200, 200, 200), (255, 255, 255)
    return all(h.close_to(h.pixel(win.x + x, win.y + y), colour, 12)
               for x, y, colour in ((0, 300, grey), (1, 300, white), (10, 400, grey), (11, 400, white)))


def open_main(session):
    session.tray_double_click()
    return wait_page(session, 'overview')


def switch(session, page):
    win = session.main_window()
    client_click(win, TABS[page], TAB_Y)
    return wait_page(session, page)


LOOKS = {}


def every_page_opens_from_the_tray_and_shows_each_tab(session):
    session.start()
    win = open_main(session)
    h.wait_until('the main window\'s shadow beside it', lambda: h.shadow_drawn_beside(win), 30)
    # The window is made when the splash closes, not with the form, and carries the program's icon from then.
    h.wait_until('the main window to show the program\'s icon', lambda: h.shows_program_icon(win), 30)
    h.wait_until('the main window\'s background pictures', lambda: backgrounds_drawn(win), 30)
    for page in ('network', 'settings', 'about', 'overview'):
        win = switch(session, page)
        # Let the page settle (charts, lists) before keeping its look.
        h.wait_until('the %s page to stop changing' % page, lambda: same_look(page_image(win), page_image(win),
                                                                              0.999), 30, 0.3)
        LOOKS[page] = page_image(win)
        h.save_screen('main-' + page + '-en')
    # Long after its showing the shadow holds no picture of its own: its window keeps what it was given.
    h.wait_until('the main window\'s shadow beside it after the page switches',
                 lambda: h.shadow_drawn_beside(win), 30)


def makers_line_shows_at_the_bottom_of_the_window(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    # "(c) Zorvane", grey and underlined, in the 18-pixel line at the bottom left.
    line = h.grab((win.x, win.y + win.h - 18, win.x + 217, win.y + win.h))
    dark = [p for p in line.getdata() if max(p) < 160]
    if len(dark) < 20:
        raise h.ScenarioFailure('the maker\'s line shows no text at the bottom of the %dx%d window (%d dark '
                                'pixels)' % (win.w, win.h, len(dark)))


def close_button_hides_and_the_tray_brings_the_window_back_whole(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    client_click(win, *CLOSE)
    h.wait_until('the main window to hide after "x"', lambda: session.main_window() is None, 30)
    session.tray_double_click()
    win = wait_page(session, 'overview')
    h.wait_until('the reopened main window\'s shadow beside it', lambda: h.shadow_drawn_beside(win), 30)
    if 'overview' in LOOKS:
        h.wait_until('the reopened Overview page to look as before "x"',
                     lambda: same_look(main_image(session), LOOKS['overview'], 0.9), 30, 0.3)
    client_click(win, *CLOSE)
    h.wait_until('the main window to hide after "x"', lambda: session.main_window() is None, 30)
    session.tray_menu(MENU_ITEMS['settings'])
    win = wait_page(session, 'settings')
    if 'settings' in LOOKS:
        h.wait_until('the reopened Settings page to look as before "x"',
                     lambda: same_look(main_image(session), LOOKS['settings'], 0.9), 30, 0.3)


def minimize_button_and_the_tray_bring_the_window_back(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    win = switch(session, 'about')
    client_click(win, *MINIMIZE)
    h.wait_until('the main window to minimize after "_"', lambda: session.main_window() is None, 30)
    # A minimized window comes back as it was, on its page.
    session.tray_double_click()
    win = wait_page(session, 'about')
    client_click(win, *MINIMIZE)
    h.wait_until('the main window to minimize after "_"', lambda: session.main_window() is None, 30)
    session.tray_menu(MENU_ITEMS['network'])
    wait_page(session, 'network')
    # No minimized stub is left on the desktop.
    stubs = [w for w in session.windows() if w.w < 300 and w.h < 60]
    if stubs:
        raise h.ScenarioFailure('a minimized stub stays on the desktop: %s' % stubs)


def each_tray_menu_item_reopens_its_page(session):
    for page in ('overview', 'network', 'settings', 'about'):
        session.ensure_started()
        win = session.main_window() or open_main(session)
        client_click(win, *CLOSE)
        h.wait_until('the main window to hide after "x"', lambda: session.main_window() is None, 30)
        session.tray_menu(MENU_ITEMS[page])
        wait_page(session, page)


# The strip's top (the split button's) in the client area below each page: Overview and About have notebooks
# of one height, Network and Settings of another, 50 pixels taller.
STRIP_TOP = {'overview': 510, 'about': 510, 'network': 560, 'settings': 560}
STRIP_H = 98  # the split line and the tiles


def strip_places(frame, tops, settled):
    """The strip's tops among `tops` at which `frame` (a band from the highest top on) shows the settled
    strip whole."""
    first = min(tops)
    return [t for t in tops
            if same_look(frame.crop((0, t - first, frame.width, t - first + STRIP_H)), settled, 0.995)]


def advert_strip_stays_whole_during_page_switches(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    win = switch(session, 'overview')
    # Every kind of switch: to a taller page, between pages of one height, to a shorter page.
    for page in ('network', 'settings', 'about', 'overview', 'settings', 'overview'):
        current = next(p for p in TABS if tab_active(win, p))
        tops = sorted({STRIP_TOP[current], STRIP_TOP[page]})
        box = (win.x + 10, win.y + STRIP_TOP[current] + 2, win.x + win.w - 10,
               win.y + STRIP_TOP[current] + 2 + STRIP_H)
        h.wait_until('the strip to settle', lambda: same_look(h.grab(box), h.grab(box), 0.999), 30, 0.3)
        settled = h.grab(box)
        band = (box[0], win.y + tops[0] + 2, box[2], win.y + tops[-1] + 2 + STRIP_H)
        client_click(win, TABS[page], TAB_Y)
        frames = []
        end = h.time.monotonic() + 1.5
        while h.time.monotonic() < end:
            frames.append(h.grab(band))
        after = wait_page(session, page)
        frames.append(h.grab(band))
        if (after.x, after.y) != (win.x, win.y):
            raise h.ScenarioFailure('the window moved from %d,%d to %d,%d on the switch to %s'
                                    % (win.x, win.y, after.x, after.y, page))
        win = after
        # Each picture shows the strip once and whole, at its old place until it stands at its new one.
        moved = False
        for i, frame in enumerate(frames):
            places = strip_places(frame, tops, settled)
            moved = moved or places == [STRIP_TOP[page]]
            if len(places) != 1 or (moved and places != [STRIP_TOP[page]]) or \
                    (i == len(frames) - 1 and not moved):
                frame.save(h.os.path.join(h._Env.build, 'screens', 'failed-strip-%s.png' % page))
                settled.save(h.os.path.join(h._Env.build, 'screens', 'failed-strip-settled-%s.png' % page))
                raise h.ScenarioFailure('the advert strip showed at %s of %s on the switch from %s to %s '
                                        '(picture %d of %d)' % (places, tops, current, page, i + 1,
                                                                len(frames)))


# The strip's two lines beside its split button ("Other Zorvane tools"), 11 pixels below the page: grey over
# white, 240 long, the left one from 36 and the right one ending 36 before the window's right edge.
SPLIT_LINE_GREY = (200, 200, 200)
SPLIT_LINE_WHITE = (255, 255, 255)
SPLIT_LINES = (('left', 36, 276), ('right', -276, -36))


def split_lines_missing(win, page):
    """The columns of each line (by side) that do not show it where it stands below `page`."""
    y = win.y + STRIP_TOP[page] + 11
    rows = h.grab((win.x, y, win.x + win.w, y + 2))
    missing = {}
    for side, left, right in SPLIT_LINES:
        xs = range(left % win.w, right % win.w or win.w)
        gaps = [x for x in xs if not (h.close_to(rows.getpixel((x, 0)), SPLIT_LINE_GREY, 12) and
                                      h.close_to(rows.getpixel((x, 1)), SPLIT_LINE_WHITE, 12))]
        if gaps:
            missing[side] = gaps
    return missing


def strip_lines_show_on_every_page(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    win = switch(session, 'overview')
    # Every page reached by a click on its tab, from a page of the other height and from one of its own.
    for page in ('network', 'settings', 'about', 'overview', 'settings', 'overview', 'about', 'network'):
        win = switch(session, page)
        try:
            h.wait_until('both lines beside the split button on the %s page' % page,
                         lambda: not split_lines_missing(win, page), 10, 0.2)
        except h.ScenarioFailure:
            missing = split_lines_missing(win, page)
            if not missing:
                raise
            raise h.ScenarioFailure('on the %s page the %s beside "Other Zorvane tools" %s missing (y %d; '
                                    'columns %s)' % (page, ' and '.join('%s line' % s for s in missing),
                                                     'is' if len(missing) == 1 else 'are',
                                                     STRIP_TOP[page] + 11,
                                                     ', '.join('%s: %d of 240 from %d' % (s, len(g), g[0])
                                                               for s, g in missing.items())))
        h.save_screen('strip-lines-%s-en' % page,
                      (win.x, win.y + STRIP_TOP[page] - 20, win.x + win.w, win.y + STRIP_TOP[page] + 40))


# The split button's middle, below the Overview page; the grey of the strip's frames, and the columns beside
# the window's edges where the strip's side pieces stood.
SPLIT_BUTTON = (373, STRIP_TOP['overview'] + 14)
FRAME_GREY = (200, 200, 200)
STRIP_SIDES = ((30, 52), (-52, -30))


def collapsed_strip_leaves_nothing_below_its_line(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    win = switch(session, 'overview')
    client_click(win, *SPLIT_BUTTON)
    small = h.wait_until('the strip to collapse', lambda: (lambda w: w if w and w.h < win.h - 50 else None)(
        session.main_window()), 30)
    try:
        # Below the split button's row down to the window's bottom edge: the strip's background alone.
        top = STRIP_TOP['overview'] + 30

        def bars():
            band = h.grab((small.x, small.y + top, small.x + small.w, small.y + small.h - 1))
            px = band.load()
            return [(x, y) for l, r in STRIP_SIDES for x in range(l % small.w, r % small.w)
                    for y in range(band.size[1]) if h.close_to(px[x, y], FRAME_GREY, 8)]
        h.wait_until('the collapsed strip drawn', lambda: shell_settled(small), 30, 0.3)
        h.save_screen('strip-collapsed-en', (small.x, small.y + top - 40, small.x + small.w, small.y + small.h))
        found = bars()
        if len(found) > 4:
            raise h.ScenarioFailure('with the strip collapsed, frame lines run below it down to the window\'s '
                                    'bottom edge (%d pixels, from %r)' % (len(found), found[0]))
    finally:
        # Expanded again, as the other scenarios expect it.
        client_click(small, *SPLIT_BUTTON)
        h.wait_until('the strip to expand again', lambda: (lambda w: w and w.h == win.h)(session.main_window()), 30)


def shell_settled(win):
    box = (win.x, win.y + win.h - 80, win.x + win.w, win.y + win.h)
    return same_look(h.grab(box), h.grab(box), 0.999)


def tray_menu_check_mark_keeps_clear_of_its_caption(session):
    session.ensure_started()
    menu = session.tray_menu_open()
    sub = session.tray_submenu_open(menu)
    # "Training mode" is checked: the tick, then blank columns, then the caption's first letter.
    y = session.menu_item_y(sub, 0)
    row = h.grab((sub.x + 6, y - 10, sub.x + 40, y + 10))  # past the frame lines
    dark = [any(min(row.getpixel((x, yy))) < 200 for yy in range(row.height)) for x in range(row.width)]
    h.save_screen('tray-menu-modes-en', (menu.x - 10, menu.y - 10, sub.x + sub.w + 10, sub.y + sub.h + 10))
    # A click on the empty desktop closes both menus.
    h.click(1270, 1015)
    h.wait_until('the tray menu to close', lambda: not [w for w in session.windows() if w.id in (menu.id, sub.id)],
                 30)
    start = dark.index(True)
    end = dark.index(False, start)
    text = dark.index(True, end)
    if text - end < 3:
        raise h.ScenarioFailure('the check mark ends %d pixel(s) before its caption' % (text - end))


# The inside of the language box's drop-down button on the Settings page (client area).
COMBO_BUTTON_BOX = (312, 498, 332, 512)


def language_box_shows_a_drop_down_arrow(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    win = switch(session, 'settings')
    box = (win.x + COMBO_BUTTON_BOX[0], win.y + COMBO_BUTTON_BOX[1], win.x + COMBO_BUTTON_BOX[2],
           win.y + COMBO_BUTTON_BOX[3])

    def arrow_rows():
        img = h.grab(box)
        rows = []
        for y in range(img.height):
            xs = [x for x in range(img.width) if max(img.getpixel((x, y))) < 150]
            if xs:
                rows.append((min(xs), max(xs)))
        return rows

    def is_arrow(rows):
        # A down arrow: three rows or more, centred, each narrower than the one above, from 5 pixels wide.
        widths = [r - l + 1 for l, r in rows]
        return len(rows) >= 3 and widths[0] >= 5 and all(a > b for a, b in zip(widths, widths[1:])) and \
            max(abs((l + r) - (rows[0][0] + rows[0][1])) for l, r in rows) <= 1

    try:
        h.wait_until('the drop-down arrow of the language box', lambda: is_arrow(arrow_rows()), 30, 0.2)
    except h.ScenarioFailure:
        raise h.ScenarioFailure('the language box\'s button shows %r, not an arrow' % (arrow_rows(),))
    h.save_screen('settings-language-box-en', box)


# The second tile's "Download free" button and, while it downloads, its stop button (client area).
DOWNLOAD = (465, 631)
STOP_BOX = (456, 620, 486, 646)


def advert_stop_button_shows_its_glyph(session):
    session.ensure_started()
    win = session.main_window() or open_main(session)
    win = switch(session, 'overview')
    client_click(win, *DOWNLOAD)
    box = (win.x + STOP_BOX[0], win.y + STOP_BOX[1], win.x + STOP_BOX[2], win.y + STOP_BOX[3])
    try:
        h.wait_until('the stop button\'s cross', lambda: sum(1 for p in h.grab(box).getdata() if max(p) < 110)
                     >= 6, 30, 0.2)
        h.save_screen('advert-download-en', (win.x, win.y + 500, win.x + win.w, win.y + win.h))
    finally:
        # Stopped again, so the strip looks as before for the scenarios that follow.
        h.click(win.x + (STOP_BOX[0] + STOP_BOX[2]) // 2 + 2, win.y + (STOP_BOX[1] + STOP_BOX[3]) // 2)


SCENARIOS = [
    every_page_opens_from_the_tray_and_shows_each_tab,
    makers_line_shows_at_the_bottom_of_the_window,
    close_button_hides_and_the_tray_brings_the_window_back_whole,
    minimize_button_and_the_tray_bring_the_window_back,
    each_tray_menu_item_reopens_its_page,
    advert_strip_stays_whole_during_page_switches,
    strip_lines_show_on_every_page,
    collapsed_strip_leaves_nothing_below_its_line,
    tray_menu_check_mark_keeps_clear_of_its_caption,
    advert_stop_button_shows_its_glyph,
    language_box_shows_a_drop_down_arrow,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3201))
