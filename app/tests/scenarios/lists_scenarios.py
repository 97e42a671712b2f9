#!/usr/bin/env python3
"""Scenarios of the rule lists, the network list, the rule dialogs, the connection prompt and what the
service leaves in the registry: sorting by every column both ways, add, edit, delete and filter, bad input
refused with a visible reason, the prompt's answers, middle click and wheel on each list, and hostile
service data (values of the wrong type, huge counters, empty, half-written and 10,000 questions)."""
import calendar
import datetime
import os
import sys
import tempfile

import harness as h
import shell_scenarios as shell

# The settings page stands at (10, 70) of the main window; a list panel's tree at (21, 137) of the page,
# the network tree at (21, 103): client positions in the main window.
RULES_TREE = (31, 207)
NET_TREE = (31, 173)
HEADER_H = 38
ROW_H = 29
# Rule list columns from the tree's left edge: #, item (it gives the vertical scroll bar its room), added
# on, row buttons.
RULE_COLS = [(0, 45), (45, 420), (420, 539)]
NET_COLS = [(0, 24), (24, 104), (104, 254), (254, 367), (367, 437), (437, 683)]
VIEW_LIST = {'trusted': (569, 202), 'blocked': (569, 300)}
ADD_ITEM = (670, 533)
# The add page's Browse button, in the add dialog.
BROWSE = (390, 108)
BACK = (46, 111)
# The rule list's vertical scroll bar (left, top, right, bottom in the main window), its arrows' height and
# its thumb's colours, cold and under the pointer.
BAR = (699, 245, 716, 502)
ARROW_H = 14
THUMB_COLD, THUMB_HOT = (200, 200, 200), (128, 128, 128)
FILTER = (60, 182)
# The row buttons float on the focused row in the last column.
ROW_EDIT_X, ROW_DELETE_X = 601, 652

# List icons of column 1 (application, address, request) and their colours.
ICON_COLOURS = {'app': (0x1F, 0x5F, 0x9F), 'ip': (0x3C, 0x9A, 0x3C), 'req': (0xF2, 0xC1, 0x2E)}
ERROR_RED = (200, 30, 30)
HINT_GREY = (175, 175, 175)
CONNECTION_GREY = (0xD7, 0xD7, 0xD7)


def stamp(y, m, d, hh=12, mm=0):
    # Seconds since 1970 counted in local time, as the service and the rule dialogs write them.
    return str(calendar.timegm(datetime.datetime(y, m, d, hh, mm).timetuple()))


def rule(enable, ptype, path='', ip='', port=0, text='', when=None):
    values = {'enable': enable, 'ptype': ptype, 'path': path, 'ip': ip, 'port': port, 'text': text}
    if when:
        values['datetime'] = when
    return values


# Three rules per list whose orders differ by every column: unsorted (oldest first) app, request,
# address; by item text address ("10..."), app ("C:..."), request ("mail"); by the day-first date text
# request, address, app.
def three_rules(enable, prefix):
    return {
        'Rules\\%sA' % prefix: rule(enable, 0, path=r'C:\Apps\zeta.exe', when=stamp(2010, 1, 5)),
        'Rules\\%sR' % prefix: rule(enable, 2, text='mail', when=stamp(2011, 6, 1)),
        'Rules\\%sI' % prefix: rule(enable, 1, ip='10.0.0.5', when=stamp(2012, 3, 3)),
    }


UNSORTED = ['app', 'req', 'ip']
BY_COLUMN = {0: ['app', 'req', 'ip'], 1: ['ip', 'app', 'req'], 2: ['req', 'ip', 'app']}


# --- reading the lists from the screen --------------------------------------------------------------------

def row_y(win, tree, i):
    return win.y + tree[1] + HEADER_H + i * ROW_H + ROW_H // 2


def icon_kind(win, i):
    """The kind of the icon in column 1 of row i, None for an empty row."""
    x0 = win.x + RULES_TREE[0] + 45 + 8
    y0 = row_y(win, RULES_TREE, i) - 14
    img = h.grab((x0, y0, x0 + 30, y0 + 29))
    counts = {k: sum(1 for p in img.getdata() if h.close_to(p, c, 30)) for k, c in ICON_COLOURS.items()}
    kind, n = max(counts.items(), key=lambda kv: kv[1])
    return kind if n >= 12 else None


def kinds(win, rows=3):
    return [icon_kind(win, i) for i in range(rows)]


def wait_kinds(win, expected, what):
    h.wait_until(what + ' (rows ' + ' '.join(expected) + ')',
                 lambda: kinds(win, len(expected)) == expected, 30)


def visible_rows(win, most=8):
    return sum(1 for i in range(most) if icon_kind(win, i))


def differs(a, b, least=6):
    # Some pixels of two pictures of one place differ clearly (a sort arrow is a few dozen pixels).
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if not h.close_to(p, q, 40)) >= least


def marks(img):
    """The pixels of a header's text and arrow: darker than any of its shades."""
    return sum(1 for p in img.getdata() if max(p) < 200)


def header_image(win, tree, col, cols):
    left, right = cols[col]
    x0 = win.x + tree[0]
    return h.grab((x0 + left, win.y + tree[1], x0 + right, win.y + tree[1] + HEADER_H))


def click_header(win, tree, col, cols):
    left, right = cols[col]
    h.click(win.x + tree[0] + (left + right) // 2, win.y + tree[1] + HEADER_H // 2)


def open_list(session, name):
    win = session.main_window() or shell.open_main(session)
    win = shell.switch(session, 'settings')
    shell.client_click(win, *VIEW_LIST[name])
    # The list panel's top bar holds the dark "<" of its back button.
    bx, by = win.x + BACK[0], win.y + BACK[1]
    h.wait_until('the %s list' % name,
                 lambda: any(sum(p) < 250 for p in h.grab((bx - 8, by - 8, bx + 8, by + 8)).getdata()), 30)
    return win


def back_to_overview(session, win):
    shell.client_click(win, *BACK)


def dialog(session, w, hh):
    return next((x for x in session.windows() if x.w == w and x.h == hh), None)


def wait_dialog(session, w, hh, what):
    dlg = h.wait_until(what, lambda: dialog(session, w, hh), 60)
    # Shown on top and drawn: the blue of its header (the prompt: its light body) at the top.
    colour = lambda: h.pixel(dlg.x + 200, dlg.y + 8)
    drawn = (lambda: min(colour()) > 200) if hh == 323 else (lambda: colour()[2] > 130 and colour()[0] < 80)
    h.wait_until(what + ' drawn on top', drawn, 30)
    return dlg


def wait_dialog_gone(session, w, hh, what):
    h.wait_until(what, lambda: dialog(session, w, hh) is None, 60)


def has_colour(bbox, colour, tolerance=30, least=10):
    img = h.grab(bbox)
    return sum(1 for p in img.getdata() if h.close_to(p, colour, tolerance)) >= least


def rules_by_path(session, sub='Rules'):
    keys = session.reg_export(sub)
    return {v.get('path') or v.get('ip') or v.get('text'): (k, v) for k, v in keys.items()
            if k.startswith(sub + '\\')}


# --- the rule lists -------------------------------------------------------------------------------------

def rule_lists_sort_by_every_column_both_ways(session):
    values = dict(three_rules('1', 'T'))
    values.update(three_rules('2', 'B'))
    session.start(values=values)
    shell.open_main(session)
    for name in ('trusted', 'blocked'):
        win = open_list(session, name)
        wait_kinds(win, UNSORTED, 'the %s list unsorted, oldest first' % name)
        h.save_screen('list-%s-en' % name)
        for col in (0, 1, 2):
            unsorted = header_image(win, RULES_TREE, col, RULE_COLS)
            click_header(win, RULES_TREE, col, RULE_COLS)
            wait_kinds(win, BY_COLUMN[col], '%s column %d ascending' % (name, col))
            # The first column sorted upwards keeps the rows' order: only the arrow shows the click taken.
            # The arrow is counted in dark pixels, which the header's light hover shade does not change.
            h.wait_until('the sort arrow of %s column %d to show' % (name, col),
                         lambda: marks(header_image(win, RULES_TREE, col, RULE_COLS)) >= marks(unsorted) + 3, 20)
            ascending = header_image(win, RULES_TREE, col, RULE_COLS)
            click_header(win, RULES_TREE, col, RULE_COLS)
            wait_kinds(win, BY_COLUMN[col][::-1], '%s column %d descending' % (name, col))
            h.wait_until('the sort arrow of %s column %d to turn' % (name, col),
                         lambda: differs(header_image(win, RULES_TREE, col, RULE_COLS), ascending), 20)
            click_header(win, RULES_TREE, col, RULE_COLS)
            wait_kinds(win, UNSORTED, '%s column %d back to unsorted' % (name, col))
            h.wait_until('the sort arrow of %s column %d to go' % (name, col),
                         lambda: differs(header_image(win, RULES_TREE, col, RULE_COLS), ascending), 20)
        back_to_overview(session, win)


def rule_lists_add_edit_delete_and_filter(session):
    # The lists as the sort left them (unsorted), or a fresh start with the trusted three.
    session.ensure_started(values=three_rules('1', 'T'))
    win = open_list(session, 'trusted')
    wait_kinds(win, UNSORTED, 'the trusted list')
    # The filter hint shows over the empty filter edit.
    fx, fy = win.x + 44, win.y + 175
    h.wait_until('the filter hint', lambda: has_colour((fx, fy, fx + 250, fy + 16), HINT_GREY, 12, 20), 30)

    # Add: the path typed into an empty add page is stored as a trusted rule.
    shell.client_click(win, *ADD_ITEM)
    dlg = wait_dialog(session, 477, 305, 'the add dialog')
    h.click(dlg.x + 180, dlg.y + 108)
    # Browse opens the system's open-file dialog (its library is bound on this first use); cancelling it
    # leaves the add page as it was, so the path typed next is the one stored.
    h.click(dlg.x + BROWSE[0], dlg.y + BROWSE[1])
    open_dialog = lambda: h.window_ids_named('Open')
    h.wait_until('the open-file dialog', open_dialog, 60)
    h.save_screen('dialog-add-browse-en')
    h.key('Escape')
    h.wait_until('the open-file dialog to close', lambda: not open_dialog(), 30)
    h.click(dlg.x + 180, dlg.y + 108)
    h.type_text(r'C:\Apps\new.exe')
    h.click(dlg.x + 197, dlg.y + 279)
    wait_dialog_gone(session, 477, 305, 'the add dialog to close')
    added = h.wait_until('the added rule', lambda: rules_by_path(session).get(r'C:\Apps\new.exe'), 30)
    if added[1].get('enable') != '1':
        raise h.ScenarioFailure('the added rule is not trusted: %r' % (added,))
    wait_kinds(win, UNSORTED + ['app'], 'the added row at the end')

    # The next add, on the blocked list, starts empty: Add on it is refused, nothing moves.
    back_to_overview(session, win)
    win = open_list(session, 'blocked')
    shell.client_click(win, *ADD_ITEM)
    dlg = wait_dialog(session, 477, 305, 'the blocked add dialog')
    h.click(dlg.x + 197, dlg.y + 279)
    h.wait_until('the reason an empty path is refused',
                 lambda: has_colour((dlg.x + 20, dlg.y + 232, dlg.x + 457, dlg.y + 248), ERROR_RED), 30)
    h.save_screen('dialog-add-refused-en')
    h.key('Escape')
    wait_dialog_gone(session, 477, 305, 'the blocked add dialog to close')
    if rules_by_path(session)[r'C:\Apps\new.exe'][1].get('enable') != '1':
        raise h.ScenarioFailure('the empty blocked add moved the trusted rule')

    # Filter, then edit the one row left: the filter still applies after the edit's reload.
    back_to_overview(session, win)
    win = open_list(session, 'trusted')
    h.click(win.x + FILTER[0], win.y + FILTER[1])
    h.type_text('ne')
    h.wait_until('the filter to leave one row', lambda: visible_rows(win) == 1, 30)
    h.click(win.x + 200, row_y(win, RULES_TREE, 0))
    h.wait_until('the row buttons', lambda: not h.close_to(h.pixel(win.x + ROW_EDIT_X, row_y(win, RULES_TREE, 0)),
                                                           h.pixel(win.x + 700, row_y(win, RULES_TREE, 0)), 6),
                 30)
    h.click(win.x + ROW_EDIT_X, row_y(win, RULES_TREE, 0))
    dlg = wait_dialog(session, 467, 273, 'the edit dialog')
    h.click(dlg.x + 180, dlg.y + 142)
    h.key('End', 'shift+Home')
    h.type_text(r'C:\Apps\newer.exe')
    h.click(dlg.x + 188, dlg.y + 243)
    wait_dialog_gone(session, 467, 273, 'the edit dialog to close')
    moved = h.wait_until('the edited rule under its new key',
                         lambda: rules_by_path(session).get(r'C:\Apps\newer.exe'), 30)
    if r'C:\Apps\new.exe' in rules_by_path(session) or moved[1].get('datetime') != added[1].get('datetime'):
        raise h.ScenarioFailure('the edit left the old rule or lost its date: %r' % (moved,))
    h.wait_until('the filter to still leave one row after the edit', lambda: visible_rows(win) == 1, 30)

    # Delete the focused row: its key goes.
    h.click(win.x + ROW_DELETE_X, row_y(win, RULES_TREE, 0))
    dlg = wait_dialog(session, 467, 253, 'the delete dialog')
    h.click(dlg.x + 203, dlg.y + 221)
    wait_dialog_gone(session, 467, 253, 'the delete dialog to close')
    h.wait_until('the deleted rule to go', lambda: r'C:\Apps\newer.exe' not in rules_by_path(session), 30)
    h.wait_until('the deleted row to go', lambda: visible_rows(win) == 0, 30)
    back_to_overview(session, win)


def focus_row(win, i, what):
    h.click(win.x + 200, row_y(win, RULES_TREE, i))
    h.wait_until('the row buttons of ' + what,
                 lambda: not h.close_to(h.pixel(win.x + ROW_EDIT_X, row_y(win, RULES_TREE, i)),
                                        h.pixel(win.x + 700, row_y(win, RULES_TREE, i)), 6), 30)


def rules_removed_meanwhile_leave_the_list(session):
    # The service removes rules the list still shows: the trusted application, then the trusted address.
    session.start(values=three_rules('1', 'T'))
    win = open_list(session, 'trusted')
    wait_kinds(win, UNSORTED, 'the trusted list')
    session.reg_delete('Rules\\TA')
    # Delete, Enter: the dialog closes and the row goes, as the rule has.
    focus_row(win, 0, 'the removed application')
    h.click(win.x + ROW_DELETE_X, row_y(win, RULES_TREE, 0))
    dlg = wait_dialog(session, 467, 253, 'the delete dialog')
    h.wait_keys_with(dlg, 'the keys with the delete dialog')
    h.key('Return')
    wait_dialog_gone(session, 467, 253, 'the delete dialog to close on Enter')
    h.wait_until('the deleted row to go', lambda: kinds(win) == ['req', 'ip', None], 30)
    # Edit of a row whose rule went: the page says so, and the row goes.
    session.reg_delete('Rules\\TI')
    focus_row(win, 1, 'the removed address')
    h.click(win.x + ROW_EDIT_X, row_y(win, RULES_TREE, 1))
    gone = wait_dialog(session, 467, 200, 'the page saying the rule is gone')
    h.save_screen('dialog-rule-gone-en', (gone.x, gone.y, gone.x + gone.w, gone.y + gone.h))
    h.wait_keys_with(gone, 'the keys with the page saying the rule is gone')
    h.key('Return')
    wait_dialog_gone(session, 467, 200, 'the page saying the rule is gone to close on Enter')
    h.wait_until('the edited row to go', lambda: kinds(win) == ['req', None, None], 30)
    if set(rules_by_path(session)) != {'mail'}:
        raise h.ScenarioFailure('the rules stored are %r, not the request alone' % rules_by_path(session))
    session.stop()


def rule_dialogs_refuse_bad_input_with_a_reason(session):
    session.ensure_started(values=three_rules('1', 'T'))
    win = open_list(session, 'trusted')
    before = rules_by_path(session)
    for octets, port in ((['300', '1', '1', '1'], ''), (['10', '1', '1', '1'], '70000')):
        shell.client_click(win, *ADD_ITEM)
        dlg = wait_dialog(session, 477, 305, 'the add dialog')
        h.click(dlg.x + 60, dlg.y + 163)  # the address option
        for i, text in enumerate(octets):
            h.click(dlg.x + 61 + i * 31, dlg.y + 200)
            h.type_text(text)
        if port:
            h.click(dlg.x + 320, dlg.y + 200)
            h.type_text(port)
        h.click(dlg.x + 197, dlg.y + 279)
        h.wait_until('the reason %s is refused' % ('.'.join(octets) + ':' + port),
                     lambda: has_colour((dlg.x + 20, dlg.y + 232, dlg.x + 457, dlg.y + 248), ERROR_RED), 30)
        if not dialog(session, 477, 305):
            raise h.ScenarioFailure('the dialog closed on bad input')
        h.save_screen('dialog-bad-%s-en' % ('octet' if not port else 'port'))
        h.key('Escape')
        wait_dialog_gone(session, 477, 305, 'the add dialog to close')
    if rules_by_path(session) != before:
        raise h.ScenarioFailure('bad input wrote a rule')
    back_to_overview(session, win)


def rule_lists_pan_and_wheel(session):
    values = {}
    for i in range(30):
        values['Rules\\T%02d' % i] = rule('1', 0, path=r'C:\Apps\t%02d.exe' % i, when=stamp(2011, 1, 1 + i))
        values['Rules\\B%02d' % i] = rule('2', 1, ip='10.0.1.%d' % i, when=stamp(2011, 1, 1 + i))
    session.start(values=values)
    shell.open_main(session)
    for name in ('trusted', 'blocked'):
        win = open_list(session, name)
        h.wait_until('the %s list filled' % name, lambda: visible_rows(win) >= 5, 30)
        tree = (win.x + RULES_TREE[0], win.y + RULES_TREE[1] + HEADER_H, win.x + RULES_TREE[0] + 685,
                win.y + RULES_TREE[1] + 298)
        bar_turns_cold_when_left(win, name)
        # No horizontal scroll bar under the rows: the last rows' pixels are the list's, not a bar's.
        pan_and_wheel(session, name, tree)
        back_to_overview(session, win)


def bar_turns_cold_when_left(win, name):
    """The rows' skinned scroll bar lights the part under the pointer and turns cold again when the pointer
    leaves it: moved straight from the thumb onto an arrow, from the bar into the rows, and after a thumb
    drag and drop. A bar left lit, or the system's own bar drawn over the skinned one, fails."""
    bar = (win.x + BAR[0], win.y + BAR[1], win.x + BAR[2], win.y + BAR[3])
    x = (bar[0] + bar[2]) // 2
    thumb, down_arrow, rows = (x, bar[1] + 50), (x, bar[3] - 8), (win.x + 400, win.y + 400)

    def cold_at(p):
        return h.close_to(h.pixel(*p), THUMB_COLD, 8)

    h.wait_until('the %s list\'s bar drawn, thumb at the top' % name, lambda: cold_at(thumb), 30)
    cold = h.grab(bar)

    def track(img):  # the thumb and the track between the arrows, as a count of colours
        return sorted(img.crop((0, ARROW_H, img.width, img.height - ARROW_H)).getcolors(4096))

    def arrows(img):  # the pixels of both arrows: a lit arrow differs only a little
        return [img.crop((0, top, img.width, top + ARROW_H)).tobytes() for top in (0, img.height - ARROW_H)]

    def is_cold():
        now = h.grab(bar)
        return track(now) == track(cold) and arrows(now) == arrows(cold)

    h.move_until(*thumb, 'the %s list\'s thumb lit under the pointer' % name,
                 lambda: h.close_to(h.pixel(*thumb), THUMB_HOT, 8))
    h.move_until(*down_arrow, 'the %s list\'s thumb cold once the pointer moved onto the arrow' % name,
                 lambda: cold_at(thumb) and arrows(h.grab(bar))[1] != arrows(cold)[1])
    h.move_until(*rows, 'the %s list\'s bar cold once the pointer left it for the rows' % name, is_cold)
    h.drag(thumb[0], thumb[1], thumb[0], thumb[1] + 60)
    h.move(*rows)
    h.wait_until('the %s list scrolled by the thumb' % name, lambda: not cold_at(thumb), 30)
    h.wait_until('the %s list\'s bar cold after the thumb was dropped and left' % name, is_cold, 30)


def pan_and_wheel(session, name, tree):
    before = {w.id for w in session.windows()}
    cx, cy = (tree[0] + tree[2]) // 2, (tree[1] + tree[3]) // 2
    h.click(cx, cy, 2)
    mark = h.wait_until('the panning mark on the %s list' % name,
                        lambda: next((w for w in session.windows() if w.id not in before and w.w == 32
                                      and w.h == 32), None), 30)
    others = [w for w in session.windows() if w.id not in before and w.id != mark.id]
    if others:
        raise h.ScenarioFailure('a middle click opened %r' % others)
    h.click(cx, cy, 1)  # the next press ends panning
    h.wait_until('the panning mark to go', lambda: all(w.id != mark.id for w in session.windows()), 30)
    shot = h.grab(tree)
    h.wheel(cx, cy, -3)
    h.wait_until('the wheel to scroll the %s list' % name, lambda: differs(h.grab(tree), shot, 200), 30)


# --- the network list -----------------------------------------------------------------------------------

def connection(i, open_=1, tick=5):
    return '0_1_1_6_%d_10.0.%d.%d_%d_%d_%s' % (open_, i // 200, i % 200 + 1, 1000 + i, tick, stamp(2020, 1, 1))


def net_glyph(win, i):
    # An application row's expand glyph in column 0 of row i.
    y = row_y(win, NET_TREE, i)
    box = (win.x + NET_TREE[0] + 4, y - 8, win.x + NET_TREE[0] + 20, y + 8)
    return any(max(p) < 170 for p in h.grab(box).getdata())


def network_list_sorts_expands_pans_and_wheels(session):
    beta = {'path': r'C:\Net\beta.exe'}
    beta.update({'%d_c' % (100 + i): connection(i) for i in range(20)})
    alpha = {'path': r'C:\Net\alpha.exe'}
    alpha.update({'%d_c' % (300 + i): connection(50 + i) for i in range(3)})
    session.start(values={'Connections\\k1': beta, 'Connections\\k2': alpha})
    win = shell.open_main(session)
    win = shell.switch(session, 'network')
    col0 = lambda i: h.pixel(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, i))
    is_connection = lambda i: h.close_to(col0(i), CONNECTION_GREY, 6)
    first_text = lambda i: h.grab((win.x + NET_TREE[0] + 110, row_y(win, NET_TREE, i) - 8,
                                   win.x + NET_TREE[0] + 250, row_y(win, NET_TREE, i) + 8))
    glyph = lambda i: net_glyph(win, i)
    h.wait_until('two application rows with their expand glyphs', lambda: glyph(0) and glyph(1), 30)
    h.save_screen('page-network-en')
    # A press on the first application's glyph expands it: connection rows follow it.
    h.click(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, 0))
    h.wait_until('the first application to expand', lambda: is_connection(1) and is_connection(2), 30)
    # Every column sorts both ways and returns to the order of insertion (beta first, expanded).
    for col in range(1, 6):
        click_header(win, NET_TREE, col, NET_COLS)
        click_header(win, NET_TREE, col, NET_COLS)
        click_header(win, NET_TREE, col, NET_COLS)
        h.wait_until('column %d back to the order of insertion' % col, lambda: is_connection(1), 30)
    # By "Application/Protocol" ascending alpha (collapsed) comes first: its next row is beta's.
    click_header(win, NET_TREE, 2, NET_COLS)
    h.wait_until('alpha before beta', lambda: not is_connection(1) and is_connection(2), 30)
    click_header(win, NET_TREE, 2, NET_COLS)
    h.wait_until('beta first again, descending', lambda: is_connection(1), 30)
    # The press on the glyph collapses it again.
    h.click(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, 0))
    h.wait_until('beta to collapse', lambda: not is_connection(1), 30)
    h.click(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, 0))
    h.wait_until('beta to expand again', lambda: is_connection(1), 30)
    # Every press toggles, a quick second one too: a double click leaves the row as it was, so the press
    # after it collapses the row (had the tree toggled on the double click as well, the row would end up
    # expanded). A press on a connection row first, so the double click's first press is a press of its own.
    h.click(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, 3))
    h.double_click(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, 0))
    h.click(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, 0))
    h.wait_until('beta to collapse after a double click and a press', lambda: not is_connection(1), 30)
    h.click(win.x + NET_TREE[0] + 12, row_y(win, NET_TREE, 0))
    h.wait_until('beta to expand once more', lambda: is_connection(1), 30)
    tree = (win.x + NET_TREE[0], win.y + NET_TREE[1] + HEADER_H, win.x + NET_TREE[0] + 685,
            win.y + NET_TREE[1] + 365)
    pan_and_wheel(session, 'network', tree)


# --- the prompt and the service's data ------------------------------------------------------------------

def question(path, ip='203.0.113.9', port=443, accept='0'):
    return {'path': path, 'accept': accept, 'ip': ip, 'port': port}


def prompt(session, what):
    return wait_dialog(session, 467, 323, what)


def prompt_answers_store_rules_and_remove_the_question(session):
    session.ensure_started()
    # (answer, remember box ticked) in turn; the box starts ticked and keeps what the user left.
    cases = [('allow', True, 'Rules', '1'), ('block', False, 'Rules_once', '2'),
             ('allow', False, 'Rules_once', '1'), ('block', True, 'Rules', '2')]
    ticked = True
    for n, (answer, remember, where, enable) in enumerate(cases):
        path = r'C:\Apps\asker%d.exe' % n
        session.reg_write({'Rules_old\\q%d' % n: question(path)})
        p = prompt(session, 'the prompt for %s' % path)
        if ticked != remember:
            h.click(p.x + 30, p.y + 249)
            ticked = remember
            h.wait_until('the remember box to change', lambda: True, 1)
        h.save_screen('prompt-%s-%s' % (answer, 'remember' if remember else 'once'))
        h.click(p.x + (90 if answer == 'allow' else 405), p.y + 289)
        h.wait_until('the prompt to close after %s' % answer, lambda: dialog(session, 467, 323) is None, 30)
        found = h.wait_until('the %s rule for %s under %s' % (answer, path, where),
                             lambda: rules_by_path(session, where).get(path), 30)
        if found[1].get('enable') != enable or found[1].get('ip') != '203.0.113.9' or found[1].get('port') != 443:
            raise h.ScenarioFailure('the rule reads %r' % (found,))
        if 'q%d' % n in session.reg_subkeys('Rules_old'):
            raise h.ScenarioFailure('the answered question q%d stays' % n)


def stored_rule(session, path):
    """The rule an answer wrote for the application, permanent or one-time, or None."""
    return next((r for r in (rules_by_path(session, sub).get(path) for sub in ('Rules', 'Rules_once')) if r), None)


def short_questions_are_asked_and_pathless_ones_removed(session):
    # The service waits for an answer to every question: one short of its address and port, or with a port
    # of the wrong type, is asked after a short wait with what it holds; only one without a path is removed.
    session.ensure_started()
    session.reg_delete('Rules_old')
    session.reg_write({'Rules_old\\a_empty': {}, 'Rules_old\\b_half': {'path': r'C:\Apps\half.exe'},
                       'Rules_old\\c_dword': {'path': 5, 'ip': '1.1.1.1', 'port': 1},
                       'Rules_old\\d_text_port': question(r'C:\Apps\textport.exe', ip='198.51.100.4', port='80')})
    for key, path, ip, port in (('b_half', r'C:\Apps\half.exe', '-', 0),
                                ('d_text_port', r'C:\Apps\textport.exe', '198.51.100.4', 0)):
        p = prompt(session, 'the question %s, asked with what it holds' % key)
        if key not in session.reg_subkeys('Rules_old'):
            raise h.ScenarioFailure('the question %s went before it was answered' % key)
        h.save_screen('prompt-short-' + key)
        h.click(p.x + 405, p.y + 289)
        found = h.wait_until('the answer to %s stored' % key, lambda: stored_rule(session, path), 30)
        if found[1].get('ip') != ip or found[1].get('port') != port or found[1].get('enable') != '2':
            raise h.ScenarioFailure('the rule for %s reads %r' % (key, found))
        h.wait_until('the answered question %s to go' % key, lambda: key not in session.reg_subkeys('Rules_old'),
                     30)
    h.wait_until('the questions without a path to be removed', lambda: not session.reg_subkeys('Rules_old'), 30)
    for sub in ('Rules', 'Rules_once'):
        if '' in rules_by_path(session, sub):
            raise h.ScenarioFailure('a rule for the empty path was written')


def ten_thousand_questions(session):
    session.ensure_started()
    session.reg_delete('Rules_old')
    lines = []
    for i in range(10000):
        lines.append('[HKEY_LOCAL_MACHINE\\%s\\Rules_old\\q%05d]' % (h.PRODUCT, i))
        lines.append('"path"="C:\\\\Many\\\\app%05d.exe"' % i)
        lines.append('"accept"="0"')
        lines.append('"ip"="10.9.%d.%d"' % (i // 250, i % 250 + 1))
        lines.append('"port"=dword:%08x' % (1000 + i))
        lines.append('')
    session._reg_import(lines)
    for n in range(2):
        p = prompt(session, 'question %d of 10,000' % (n + 1))
        h.click(p.x + 405, p.y + 289)
        # The remember box keeps what the last answer left: the rule is permanent or one-time.
        h.wait_until('question q%05d answered' % n,
                     lambda: any(rules_by_path(session, sub).get(r'C:\Many\app%05d.exe' % n)
                                 for sub in ('Rules', 'Rules_once')), 60)
    session.reg_delete('Rules_old')


def monitor_skips_bad_keys_and_reads_huge_counters(session):
    stale = connection(7, open_=0, tick=4294967295)  # closed, with a tick from after a wrap: deleted at once
    session.start(values={
        'Connections\\a_bad': {'path': 12, '1_x': connection(1)},
        'Connections\\b_good': {'path': r'C:\Net\good.exe', '2_x': connection(2), '3_x': stale, '4_x': 9},
        'TraffData\\t': {'path': r'C:\Net\good.exe', 'sendbytes': 0x80000000, 'recvbytes': 0xFFFFFFF0},
    })
    # The monitor goes on past the bad key: it deletes the stale connection and consumes the counters.
    h.wait_until('the stale connection behind a bad key to be deleted',
                 lambda: '3_x' not in session.reg_values('Connections\\b_good'), 30)
    h.wait_until('the huge counters to be consumed',
                 lambda: session.reg_values('TraffData\\t').get('sendbytes') == 0, 30)
    win = shell.open_main(session)
    win = shell.switch(session, 'network')
    h.wait_until('the good application, alone, on the network page',
                 lambda: net_glyph(win, 0) and not net_glyph(win, 1), 30)
    h.save_screen('page-network-hostile-en')


# One CTest entry per part, so that no entry comes near its time-out on a loaded machine (the root
# CMakeLists.txt reads the names on the PART_NAMES line). Each part begins with a scenario that starts the
# program itself, or (questions) one that needs only a running program.
PART_NAMES = ['rules', 'rules_removed_and_panned', 'network_and_prompts', 'questions_and_monitor']
PARTS = dict(zip(PART_NAMES, [
    [rule_lists_sort_by_every_column_both_ways,
     rule_lists_add_edit_delete_and_filter,
     rule_dialogs_refuse_bad_input_with_a_reason],
    [rules_removed_meanwhile_leave_the_list,
     rule_lists_pan_and_wheel],
    [network_list_sorts_expands_pans_and_wheels,
     prompt_answers_store_rules_and_remove_the_question,
     short_questions_are_asked_and_pathless_ones_removed],
    [ten_thousand_questions,
     monitor_skips_bad_keys_and_reads_huge_counters],
]))
SCENARIOS = [fn for part in PARTS.values() for fn in part]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3204, parts=PARTS))
