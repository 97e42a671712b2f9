#!/usr/bin/env python3
"""Scenarios of what stands where on the screen: the connection prompt in front of the main window whatever
the user does with it (tabs and mode buttons included), the main window centred on the screen at every
show, the counters' numbers whole, and the delete dialog naming an address rule by its whole text."""
import sys

import harness as h
import lists_scenarios as lists
import shell_scenarios as shell

PROMPT = (467, 323)
QUESTION = {'path': r'C:\Program Files\Browser\browser.exe', 'accept': '0', 'ip': '203.0.113.7', 'port': 443}
# The main window's free surface beside the logo (it drags the window), in client coordinates.
FREE_SURFACE = (150, 25)
# The incoming rate's label on the Overview page, in client coordinates of the main window: the notebook
# stands at (10, 70), the label at (694, 336) of its page, which ends at x 737.
RATE_LABEL = (10 + 694, 70 + 336)
PAGE_RIGHT = 10 + 727
RATE_BLUE = (120, 172, 208)
# The delete dialog's item name (bold, dark) and the dialog's size.
DELETE = (467, 253)
DELETE_NAME = (62, 70, 447, 86)


def screen_size():
    w, hh = h._x('xdotool', 'getdisplaygeometry', check=True).split()
    return int(w), int(hh)


def prompt_window(session):
    return next((w for w in session.windows() if (w.w, w.h) == PROMPT), None)


def prompt_image(p):
    return h.grab((p.x, p.y, p.x + p.w, p.y + p.h))


def prompt_in_front(session, p, reference):
    """The prompt is what the user sees at its place: its picture is whole and the pointer over its middle
    is over its window."""
    h.move(*p.center())
    return h.pointer_window() == int(p.id) and shell.same_look(prompt_image(p), reference)


def check_prompt_in_front(session, p, reference, after):
    try:
        h.wait_until('the prompt to stay in front after %s' % after,
                     lambda: prompt_in_front(session, p, reference), 20, 0.25)
    except h.ScenarioFailure:
        h.save_screen('prompt-behind-' + after.replace(' ', '-'))
        raise


def prompt_stays_in_front_of_the_main_window(session):
    session.start(values={r'Rules_old\q1': QUESTION})
    p = lists.prompt(session, 'the connection prompt')
    reference = h.wait_until('the prompt drawn and settled',
                             lambda: (lambda a, b: a if shell.same_look(a, b, 0.999) else None)(
                                 prompt_image(p), prompt_image(p)), 30, 0.25)

    # A double click on the tray icon shows the main window, behind the prompt.
    session.tray_double_click()
    win = session.wait_main_window('the main window from the tray')
    if not (win.x < p.x and win.y < p.y and win.x + win.w > p.x + p.w and win.y + win.h > p.y + p.h):
        raise h.ScenarioFailure('the main window %r does not lie under the prompt %r' % (win, p))
    h.wait_until('the main window drawn', lambda: shell.tab_active(win, 'overview'), 30)
    check_prompt_in_front(session, p, reference, 'the tray double click')

    # A click on the main window makes it the active window, still behind the prompt.
    h.click_in(win, win.x + FREE_SURFACE[0], win.y + FREE_SURFACE[1])
    check_prompt_in_front(session, p, reference, 'a click on the main window')

    # A page chosen from the tray menu comes up behind the prompt too.
    session.tray_menu(shell.MENU_ITEMS['settings'])
    h.wait_until('the settings page', lambda: shell.tab_active(session.main_window(), 'settings'), 30)
    check_prompt_in_front(session, p, reference, 'the tray menu\'s settings item')

    # Hidden to the tray and shown again, the same.
    shell.client_click(session.main_window(), *shell.CLOSE)
    h.wait_until('the main window to hide', lambda: session.main_window() is None, 30)
    session.tray_menu(shell.MENU_ITEMS['about'])
    h.wait_until('the about page', lambda: session.main_window() and shell.tab_active(session.main_window(),
                                                                                        'about'), 30)
    check_prompt_in_front(session, p, reference, 'the tray menu\'s about item')
    h.save_screen('prompt-in-front-of-main')

    # Answered, it goes and the main window is free again.
    h.click(p.x + 405, p.y + 289)
    h.wait_until('the prompt to close', lambda: prompt_window(session) is None, 30)
    session.stop()


# The mode buttons of the Overview page, as rectangles in the main window's client area: the three base
# modes, then the two trust filters. The program starts in training mode: that comes last of the three.
MODE_BUTTONS = [('allow all', (185, 78, 336, 203)), ('block all', (350, 78, 501, 203)),
                ('training', (20, 78, 171, 203)), ('trusted filter', (539, 101, 722, 151)),
                ('blocked filter', (539, 151, 722, 201))]


def point_beside(rect, p, margin=6):
    """A point of the screen rectangle rect (left, top, right, bottom) outside the prompt p."""
    l, t, r, b = rect
    for y in range(t + margin, b - margin, 4):
        for x in range(l + margin, r - margin, 4):
            if not (p.x - margin <= x < p.x + p.w + margin and p.y - margin <= y < p.y + p.h + margin):
                return x, y
    raise h.ScenarioFailure('the whole of %r lies under the prompt %r' % (rect, p))


def settled_prompt(p):
    return h.wait_until('the prompt drawn and settled',
                        lambda: (lambda a, b: a if shell.same_look(a, b, 0.999) else None)(
                            prompt_image(p), prompt_image(p)), 30, 0.25)


def prompt_stays_in_front_after_every_tab_and_mode_button(session):
    session.start(values={r'Rules_old\q1': QUESTION})
    p = lists.prompt(session, 'the connection prompt')
    reference = settled_prompt(p)
    session.tray_double_click()
    win = session.wait_main_window('the main window from the tray')
    h.wait_until('the main window drawn', lambda: shell.tab_active(win, 'overview'), 30)
    check_prompt_in_front(session, p, reference, 'the tray double click')

    # Each tab, the one on show last, so that each click opens its page.
    for page in ('network', 'settings', 'about', 'overview'):
        h.click(win.x + shell.TABS[page], win.y + shell.TAB_Y)
        h.wait_until('the %s page' % page, lambda: shell.tab_active(session.main_window(), page), 30)
        check_prompt_in_front(session, p, reference, 'a click on the %s tab' % page)

    # Each mode button: the mode it stores changes with each click (the second click on a filter takes it
    # off again).
    win = session.main_window()
    for name, (l, t, r, b) in MODE_BUTTONS + MODE_BUTTONS[-1:]:
        before = session.reg_get('Settings', 'TrafBlockMode')
        h.click(*point_beside((win.x + l, win.y + t, win.x + r, win.y + b), p))
        h.wait_until('the %s button to change the mode' % name,
                     lambda: session.reg_get('Settings', 'TrafBlockMode') != before, 30, 0.25)
        check_prompt_in_front(session, p, reference, 'a click on the %s button' % name)
    h.save_screen('prompt-in-front-after-tabs-and-modes')
    # The keys are the main window's now, which the user clicked last: the prompt is answered by a click.
    h.click(p.x + 405, p.y + 289)
    h.wait_until('the prompt to close', lambda: prompt_window(session) is None, 30)
    session.stop()


def main_window_is_centred_on_the_screen_at_every_show(session):
    session.start()
    sw, sh = screen_size()

    def centred():
        win = session.main_window()
        return win if win and abs(win.x - (sw - win.w) // 2) <= 1 and abs(win.y - (sh - win.h) // 2) <= 1 \
            else None

    win = shell.open_main(session)
    try:
        h.wait_until('the main window centred at its first show', centred, 20)
    except h.ScenarioFailure:
        raise h.ScenarioFailure('on a %dx%d screen the main window shows at %r' % (sw, sh,
                                                                                  session.main_window()))
    # The taller settings page, then hidden to the tray and shown again: back on the overview, centred.
    win = shell.switch(session, 'settings')
    shell.client_click(win, *shell.CLOSE)
    h.wait_until('the main window to hide', lambda: session.main_window() is None, 30)
    shell.open_main(session)
    try:
        h.wait_until('the main window centred again after the settings page', centred, 20)
    except h.ScenarioFailure:
        raise h.ScenarioFailure('on a %dx%d screen the main window comes back at %r' % (sw, sh,
                                                                                       session.main_window()))


def rate_ink(win):
    """The columns the incoming rate's digits are inked in, as (first, last) in window x, or None."""
    x0, y0 = win.x + RATE_LABEL[0] - 40, win.y + RATE_LABEL[1]
    img = h.grab((x0, y0, win.x + win.w, y0 + 14))
    px = img.load()
    cols = [x for x in range(img.size[0]) if any(h.close_to(px[x, y], RATE_BLUE, 30) for y in range(img.size[1]))]
    return (cols[0] + x0 - win.x, cols[-1] + x0 - win.x) if cols else None


def counters_show_every_digit(session):
    # 1,234,567,890 bytes in a second: a rate of 123,456 Kb/s or more for ten seconds.
    huge = {'TraffData\\big': {'path': r'C:\Net\big.exe', 'recvbytes': 1234567890}}
    session.start(values=huge)
    win = shell.open_main(session)

    def wide():
        # The service counts again; the rate shows six digits or more while the count is recent.
        if session.reg_get('TraffData\\big', 'recvbytes') == 0:
            session.reg_write(huge)
        ink = rate_ink(win)
        return ink if ink and ink[1] - ink[0] >= 6 * 6 else None

    ink = h.wait_until('a rate of six digits or more', wide, 60, 0.25)
    h.save_screen('counter-six-digits', (win.x + 560, win.y + 370, win.x + win.w, win.y + 440))
    if ink[1] >= PAGE_RIGHT - 2:
        raise h.ScenarioFailure('the rate\'s digits run into the page\'s edge at x %d (inked %r)' % (PAGE_RIGHT,
                                                                                                   ink))
    session.reg_delete('TraffData')


def delete_dialog_names_an_address_rule_whole(session):
    session.start(values={'Rules\\B1': lists.rule('2', 1, ip='1.0.0.0', port=80, when=lists.stamp(2012, 3, 3))})
    win = lists.open_list(session, 'blocked')
    lists.wait_kinds(win, ['ip'], 'the address rule in the blocked list')
    y = lists.row_y(win, lists.RULES_TREE, 0)
    h.click(win.x + 200, y)
    h.wait_until('the row buttons', lambda: not h.close_to(h.pixel(win.x + lists.ROW_DELETE_X, y),
                                                           h.pixel(win.x + 700, y), 6), 30)
    h.click(win.x + lists.ROW_DELETE_X, y)
    dlg = lists.wait_dialog(session, DELETE[0], DELETE[1], 'the unblock dialog')
    l, t, r, b = DELETE_NAME

    def name_width():
        img = h.grab((dlg.x + l, dlg.y + t, dlg.x + r, dlg.y + b))
        px = img.load()
        cols = [x for x in range(img.size[0]) if any(max(px[x, y]) < 120 for y in range(img.size[1]))]
        return cols[-1] - cols[0] + 1 if cols else 0

    # "1.0.0.0:80" in bold is some 60 pixels wide; "80" alone some 14.
    try:
        h.wait_until('the dialog to name the rule "1.0.0.0:80"', lambda: name_width() >= 45, 20)
    finally:
        h.save_screen('dialog-unblock-address', (dlg.x, dlg.y, dlg.x + dlg.w, dlg.y + dlg.h))
    h.key('Escape')
    lists.wait_dialog_gone(session, DELETE[0], DELETE[1], 'the unblock dialog to close')
    if 'B1' not in session.reg_subkeys('Rules'):
        raise h.ScenarioFailure('the rule went although the dialog was cancelled')


SCENARIOS = [
    prompt_stays_in_front_of_the_main_window,
    prompt_stays_in_front_after_every_tab_and_mode_button,
    main_window_is_centred_on_the_screen_at_every_show,
    counters_show_every_digit,
    delete_dialog_names_an_address_rule_whole,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3206))
