#!/usr/bin/env python3
"""Scenarios of the keyboard focus around the dialogs: every use of the tray icon while a rule dialog or the
connection prompt shows (its menu dismissed by Escape or by a click elsewhere, a double click on the icon)
leaves the keys with the dialog; the prompt's Tab key walks only its visible controls."""
import sys

import harness as h
import lists_scenarios as lists
import shell_scenarios as shell
from dialogs_scenarios import dialog, open_trusted_add

ADD_DIALOG = (477, 305)
PROMPT = (467, 323)
# A spot of the bare desktop, far from the program's windows and the tray.
DESKTOP = (1200, 1000)


def tray_menu_shown(session):
    return any(140 <= w.h < 220 and w.w < 400 for w in session.windows())


def menu_dismissed_by_escape(session):
    session.tray_menu_open()
    # The menu's loop reads the keys of the program's thread: one of its windows must have them.
    h.wait_keys_with(session.windows, 'the keys with the program while its tray menu shows')
    h.key('Escape')
    h.wait_until('the tray menu to close on Escape', lambda: not tray_menu_shown(session), 20)


def menu_dismissed_by_a_click_elsewhere(session):
    session.tray_menu_open()
    h.click(*DESKTOP)
    h.wait_until('the tray menu to close on a click elsewhere', lambda: not tray_menu_shown(session), 20)


def icon_double_clicked(session):
    session.tray_double_click()
    # The double click is over once the tray icon's window has had it; nothing shows for it but a beep
    # (a rule dialog) or the main window behind the prompt: a short bounded look at the windows settles it.
    h.wait_until('the double click to be taken', lambda: session.windows(), 10)


ROADS = (menu_dismissed_by_escape, menu_dismissed_by_a_click_elsewhere, icon_double_clicked)


def rule_dialog_keeps_the_keys_after_each_use_of_the_tray_icon(session):
    session.ensure_started()
    for road in ROADS:
        open_trusted_add(session)
        road(session)
        d = dialog(session, *ADD_DIALOG)
        if not d:
            raise h.ScenarioFailure('the add dialog went with %s' % road.__name__)
        h.wait_keys_with(d, 'the keys back with the add dialog after %s' % road.__name__)
        h.key('Escape')
        h.wait_until('the add dialog to close on Escape after %s' % road.__name__,
                     lambda: dialog(session, *ADD_DIALOG) is None, 20)


def prompt_keeps_the_keys_after_each_use_of_the_tray_icon(session):
    session.start()
    for n, road in enumerate(ROADS):
        path = r'C:\Apps\focus%d.exe' % n
        session.reg_write({'Rules_old\\f%d' % n: lists.question(path)})
        p = lists.prompt(session, 'the prompt before %s' % road.__name__)
        road(session)
        d = dialog(session, *PROMPT)
        if not d:
            raise h.ScenarioFailure('the prompt went with %s' % road.__name__)
        h.wait_keys_with(d, 'the keys back with the prompt after %s' % road.__name__)
        h.save_screen('focus-prompt-after-%s' % road.__name__, (p.x, p.y, p.x + p.w, p.y + p.h))
        h.key('Return')
        h.wait_until('Enter to answer the prompt after %s' % road.__name__,
                     lambda: dialog(session, *PROMPT) is None, 20)
        found = h.wait_until('the rule Enter stored after %s' % road.__name__,
                             lambda: lists.stored_rule(session, path), 30)
        if found[1].get('enable') != '2':
            raise h.ScenarioFailure('Enter stored %r after %s, not a block rule' % (found, road.__name__))
    session.stop()


def settled(win):
    def same():
        a = h.grab((win.x, win.y, win.x + win.w, win.y + win.h))
        h.time.sleep(0.25)
        b = h.grab((win.x, win.y, win.x + win.w, win.y + win.h))
        return b if list(a.getdata()) == list(b.getdata()) else None
    return h.wait_until('the prompt to settle', same, 20, 0.1)


def same(a, b):
    # A focus mark is a frame of a hundred pixels or more; a few pixels apart are no move of it.
    return sum(1 for p, q in zip(a.getdata(), b.getdata()) if not h.close_to(p, q, 8)) < 20


def own_marks(looks):
    """For each look, the number of pixels where it differs from every other look: the focus mark that only
    it shows. A press that put the focus out of sight gives a look with no mark of its own."""
    data = [list(img.getdata()) for img in looks]
    marks = []
    for i, mine in enumerate(data):
        others = [d for j, d in enumerate(data) if j != i]
        marks.append(sum(1 for k, p in enumerate(mine) if all(not h.close_to(p, o[k], 8) for o in others)))
    return marks


def prompt_tab_walks_only_visible_controls(session):
    session.start()
    session.reg_write({r'Rules_old\t1': lists.question(r'C:\Apps\tabbed.exe')})
    p = lists.prompt(session, 'the prompt for the Tab walk')
    h.move(*DESKTOP)  # no hint of the path's label over the looks
    # The walk starts from the control the first press reaches: the prompt may still be taking the front,
    # and its first focus mark with it, when it is first seen.
    h.key('Tab')
    first = settled(p)
    looks = [first]
    for _ in range(8):
        before = looks[-1]
        h.key('Tab')
        # Each press moves the focus mark; a press that changes nothing put the focus out of sight.
        look = h.wait_until('the prompt\'s look to change on Tab (press %d)' % len(looks),
                            lambda: (lambda img: img if not same(img, before) else None)(settled(p)), 20, 0.1)
        if same(look, first):
            break
        looks.append(look)
    else:
        raise h.ScenarioFailure('eight presses of Tab never brought the focus back to where it started')
    for i, look in enumerate(looks):
        look.save(h.os.path.join(h._Env.build, 'screens', 'focus-prompt-tab-%d.png' % i))
    marks = own_marks(looks)
    if len(looks) < 3 or min(marks) < 20:
        raise h.ScenarioFailure('a press of Tab left no focus mark on the prompt (pixels only each look shows: '
                                '%r)' % marks)
    # Escape answers through the hidden cancel button (dialogs_scenarios closes a prompt so); this walk
    # ends on the check box, so the prompt is answered with its Block button.
    h.click_in(p, p.x + 405, p.y + 289)
    h.wait_until('the prompt to close with Block', lambda: dialog(session, *PROMPT) is None, 20)
    session.stop()


SCENARIOS = [
    prompt_tab_walks_only_visible_controls,
    prompt_keeps_the_keys_after_each_use_of_the_tray_icon,
    rule_dialog_keeps_the_keys_after_each_use_of_the_tray_icon,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3264))
