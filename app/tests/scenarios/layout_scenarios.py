#!/usr/bin/env python3
"""Scenarios of layout as a user sees it: a list's header following its columns when the scroll bar goes,
the network list without a horizontal scroll bar once a row is expanded, and the texts of each language
shown whole (the advert tile's state line, the prompt's message, the chart hint's column head), the
language switched on the settings page as a user does it."""
import sys

import harness as h
import language_scenarios as lang
import lists_scenarios as lists
import shell_scenarios as shell

# The tree's height in the network page, from its top (lists.NET_TREE) to its bottom.
NET_TREE_H = 365
# Where the header's "Added on" caption and the dates below it lie, whether or not the rows' scroll bar
# takes its room (x from the tree's left edge).
DATES_X = (380, 590)
# The second advert tile's top left on the Overview page, and its state line's place in the tile.
TILE2 = (260, 541)
STATE_LINE = (14, 85, 14)
# A click into the traffic chart opens its hint; a click on the blank right of the charts closes it.
TRAFFIC_CHART = (550, 420)
BLANK = (650, 470)
# The prompt's message (left, top, right, bottom inside the prompt).
PROMPT_MESSAGE = (86, 46, 457, 102)


def ink_columns(img, dark=140):
    return [x for x in range(img.width) if any(max(img.getpixel((x, y))) < dark for y in range(img.height))]


def left_ink(bbox):
    xs = ink_columns(h.grab(bbox))
    return bbox[0] + xs[0] if xs else None


# --- a list's header --------------------------------------------------------------------------------------

def rule_list_header_follows_its_columns_when_the_scroll_bar_goes(session):
    values = {}
    for i in range(30):
        values['Rules\\T%02d' % i] = lists.rule('1', 0, path=r'C:\Apps\t%02d.exe' % i,
                                                 when=lists.stamp(2011, 1, 1 + i))
    session.start(values=values)
    shell.open_main(session)
    win = lists.open_list(session, 'trusted')
    h.wait_until('the trusted list filled', lambda: lists.visible_rows(win) >= 5, 30)
    x0, top = win.x + lists.RULES_TREE[0], win.y + lists.RULES_TREE[1]

    def caption_over_dates():
        """How far the "Added on" caption starts right of the first row's date."""
        caption = left_ink((x0 + DATES_X[0], top + 8, x0 + DATES_X[1], top + lists.HEADER_H - 8))
        y = lists.row_y(win, lists.RULES_TREE, 0)
        date = left_ink((x0 + DATES_X[0], y - 7, x0 + DATES_X[1], y + 7))
        return None if caption is None or date is None else caption - date

    h.wait_until('the header and the rows drawn', lambda: caption_over_dates() is not None, 30)
    with_bar = caption_over_dates()
    # A filter that leaves one row: the scroll bar goes, the item column takes its room and the dates move
    # right; the header's caption moves with them, without the mouse passing over the header.
    h.click(win.x + lists.FILTER[0], win.y + lists.FILTER[1])
    h.type_text('t01')
    h.wait_until('the filter to leave one row', lambda: lists.visible_rows(win) == 1, 30)
    try:
        h.wait_until('the header\'s "Added on" over the dates again', lambda: caption_over_dates() == with_bar, 10)
    finally:
        h.save_screen('list-trusted-filtered-en', (win.x, win.y, win.x + win.w, win.y + win.h))
    lists.back_to_overview(session, win)


# --- the network list -------------------------------------------------------------------------------------

def network_list_shows_no_horizontal_bar_once_a_row_is_expanded(session):
    beta = {'path': r'C:\Net\beta.exe'}
    beta.update({'%d_c' % (100 + i): lists.connection(i) for i in range(20)})
    session.start(values={'Connections\\k1': beta})
    shell.open_main(session)
    win = shell.switch(session, 'network')
    h.wait_until('the application row', lambda: lists.net_glyph(win, 0), 30)
    h.click(win.x + lists.NET_TREE[0] + 12, lists.row_y(win, lists.NET_TREE, 0))
    x = win.x + lists.NET_TREE[0] + 12
    bottom = win.y + lists.NET_TREE[1] + NET_TREE_H

    def connection_rows_reach_the_bottom():
        # Column 0 of the connection rows is grey down to the tree's bottom edge, where a horizontal scroll
        # bar would stand.
        img = h.grab((x, bottom - 14, x + 1, bottom - 2))
        return sum(1 for p in img.getdata() if h.close_to(p, lists.CONNECTION_GREY, 6)) >= 8

    h.wait_until('the application to expand', lambda: h.close_to(
        h.pixel(x, lists.row_y(win, lists.NET_TREE, 1)), lists.CONNECTION_GREY, 6), 30)
    try:
        h.wait_until('the connection rows down to the bottom, no horizontal scroll bar',
                     connection_rows_reach_the_bottom, 10)
    finally:
        h.save_screen('page-network-expanded-en', (win.x, win.y, win.x + win.w, win.y + win.h))


# --- texts of each language -------------------------------------------------------------------------------

def runs(columns):
    """Consecutive columns grouped: [(first, last), ...]."""
    out = []
    for x in columns:
        if out and x == out[-1][1] + 1:
            out[-1] = (out[-1][0], x)
        else:
            out.append((x, x))
    return out


def tile_state_line_is_whole(win, code):
    """The second tile's state line ("Not installed") before its "Download free" button, not shortened:
    its last letters are not the three dots of an ellipsis."""
    left, top = win.x + TILE2[0] + STATE_LINE[0], win.y + TILE2[1] + STATE_LINE[1]
    band = h.grab((left, top, left + 140, top + STATE_LINE[2]))
    # The line ends where the button's blue begins.
    end = next((x for x in range(band.width) if any(
        band.getpixel((x, y))[2] > 120 and band.getpixel((x, y))[0] < 90 for y in range(band.height))),
        band.width)
    line = band.crop((0, 0, end, band.height))
    cols = runs(ink_columns(line))
    if not cols:
        raise h.ScenarioFailure('no state line in the %s tile' % code)
    rows = [y for y in range(line.height) if any(max(line.getpixel((x, y))) < 140 for x in range(line.width))]
    baseline = rows[-1]

    def dot(run):
        ys = [y for y in range(line.height) for x in range(run[0], run[1] + 1)
              if max(line.getpixel((x, y))) < 140]
        return run[1] - run[0] <= 1 and min(ys) >= baseline - 2

    if len(cols) >= 3 and all(dot(r) for r in cols[-3:]):
        raise h.ScenarioFailure('the %s tile\'s state line ends in an ellipsis' % code)


def message_lines(img, dark=140):
    """The text lines of a message: (left, right) of the ink of each band of rows."""
    lines, inside = [], False
    for y in range(img.height):
        xs = [x for x in range(img.width) if max(img.getpixel((x, y))) < dark]
        if xs and not inside:
            lines.append([xs[0], xs[-1]])
        elif xs:
            lines[-1] = [min(lines[-1][0], xs[0]), max(lines[-1][1], xs[-1])]
        inside = bool(xs)
    return lines


def prompt_message_reads_as_a_paragraph(session, code):
    for n, accept in enumerate(('0', '1')):
        session.reg_write({'Rules_old\\q%s%d' % (code, n): lists.question(r'C:\Apps\asker.exe', accept=accept)})
        p = lists.prompt(session, 'the %s prompt' % code)
        name = 'prompt-%s-%s' % ('in' if accept == '1' else 'out', code)
        h.save_screen(name, (p.x, p.y, p.x + p.w, p.y + p.h))
        l, t, r, b = PROMPT_MESSAGE
        lines = message_lines(h.grab((p.x + l, p.y + t, p.x + r, p.y + b)))
        # No line left with a word or two between full ones: every line but the last fills half the width.
        if not lines or len(lines) > 3 or any(right - left < (r - l) // 2 for left, right in lines[:-1]):
            raise h.ScenarioFailure('the %s message shows lines %r (see %s.png)' % (name, lines, name))
        h.click(p.x + 405, p.y + 289)
        h.wait_until('the %s prompt to close' % code, lambda: lists.dialog(session, 467, 323) is None, 30)


def chart_hint_head_fits_one_line(session, win, code):
    before = {w.id for w in session.windows()}
    h.click(win.x + TRAFFIC_CHART[0], win.y + TRAFFIC_CHART[1])
    hint = h.wait_until('the chart hint', lambda: next(
        (w for w in session.windows() if w.id not in before and w.w < 400 and w.h < 300), None), 30)
    try:
        # The head over the traffic pairs, right of the "%": drawn, on one line beside "Application", and
        # clear of the card's right edge (the window reaches past the card: the desktop shows there).
        right = hint.x + hint.w - 12
        head = lambda: h.grab((hint.x + 168, hint.y + 50, right, hint.y + 64))
        h.wait_until('the %s hint drawn' % code, lambda: ink_columns(head(), 170), 30)
        h.save_screen('chart-hint-%s' % code, (hint.x - 10, hint.y - 10, hint.x + hint.w + 10, hint.y + hint.h + 10))
        above = ink_columns(h.grab((hint.x + 168, hint.y + 42, right, hint.y + 49)), 170)
        last = hint.x + 168 + ink_columns(head(), 170)[-1]
        if above or last >= right:
            raise h.ScenarioFailure('the %s hint\'s head runs onto a second line or to the card\'s edge' % code)
    finally:
        h.click(win.x + BLANK[0], win.y + BLANK[1])
        h.wait_until('the chart hint to close', lambda: all(w.id != hint.id for w in session.windows()), 30)


def texts_of_each_language_show_whole(session):
    session.start()
    session.tray_double_click()
    shell.wait_page(session, 'overview')
    for code, name, keys in (('en', 'English', ()),) + lang.STEPS[:2]:
        if keys:
            lang.show_page(session, 'settings', None)
            lang.choose_language(session, keys)
            h.wait_until('"lang" to become %s' % name, lambda: session.reg_get('Settings', 'lang') == name, 60, 0.5)
        win, _ = lang.show_page(session, 'overview', None)
        h.save_screen('overview-%s' % code, (win.x, win.y, win.x + win.w, win.y + win.h))
        tile_state_line_is_whole(win, code)
        chart_hint_head_fits_one_line(session, win, code)
        prompt_message_reads_as_a_paragraph(session, code)
    # Back to English for whatever runs next.
    lang.show_page(session, 'settings', None)
    lang.choose_language(session, ('Up', 'Up'))
    h.wait_until('"lang" to become English', lambda: session.reg_get('Settings', 'lang') == 'English', 60, 0.5)


SCENARIOS = [
    rule_list_header_follows_its_columns_when_the_scroll_bar_goes,
    network_list_shows_no_horizontal_bar_once_a_row_is_expanded,
    texts_of_each_language_show_whole,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3217))
