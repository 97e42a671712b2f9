#!/usr/bin/env python3
"""Scenarios of the keys after a window of the program closes: the connection prompt closed by Escape, by
Enter on its Block button and by its close button, and the add dialog closed by Escape; after each the next
typed key must reach the control the user was in, not only be reported there."""
import sys

import harness as h
import lists_scenarios as lists
import shell_scenarios as shell
from dialogs_scenarios import dialog, open_trusted_add

PROMPT = (467, 323)
ADD_DIALOG = (477, 305)
PROMPT_CLOSE = (449, 22)

# Three trusted rules whose paths a typed filter tells apart: "q" keeps two, "qa" one.
RULES = {
    'Rules\\KA': lists.rule('1', 0, path=r'C:\R\qa.exe', when=lists.stamp(2010, 1, 5)),
    'Rules\\KB': lists.rule('1', 0, path=r'C:\R\qb.exe', when=lists.stamp(2011, 1, 5)),
    'Rules\\KC': lists.rule('1', 0, path=r'C:\R\zz.exe', when=lists.stamp(2012, 1, 5)),
}


def main_windows(session):
    return lambda: [w for w in [session.main_window()] if w]


def closed_by_escape(session, p, key):
    # Unanswered, the question would be asked again at the next tick: it is withdrawn first, as the service
    # does with one it no longer needs answered.
    session.reg_delete(key)
    h.key('Escape')


def closed_by_enter_on_block(session, p, key):
    # The prompt opens with its Block button focused: Enter answers it.
    h.key('Return')


def closed_by_its_close_button(session, p, key):
    session.reg_delete(key)
    h.click_in(p, p.x + PROMPT_CLOSE[0], p.y + PROMPT_CLOSE[1])


# Each road, the key typed into the filter after it, and the rows the filter then leaves.
ROADS = (
    (closed_by_escape, 'q', 2),
    (closed_by_enter_on_block, 'a', 1),
    (closed_by_its_close_button, 'BackSpace', 2),
)


def prompt_gives_the_keys_back_to_the_field_the_user_was_in(session):
    session.start(values=RULES)
    win = lists.open_list(session, 'trusted')
    lists.wait_kinds(win, ['app', 'app', 'app'], 'the trusted list')
    h.click(win.x + lists.FILTER[0], win.y + lists.FILTER[1])
    h.wait_keys_with(main_windows(session), 'the keys with the main window\'s filter')
    for n, (road, typed, rows) in enumerate(ROADS):
        key = 'Rules_old\\k%d' % n
        session.reg_write({key: lists.question(r'C:\Other\asked%d.exe' % n)})
        p = lists.prompt(session, 'the prompt before %s' % road.__name__)
        h.wait_keys_with(p, 'the keys with the prompt before %s' % road.__name__)
        road(session, p, key)
        h.wait_until('the prompt to close (%s)' % road.__name__, lambda: dialog(session, *PROMPT) is None, 30)
        h.wait_keys_with(main_windows(session), 'the keys back with the main window after %s' % road.__name__)
        h.key(typed)
        try:
            h.wait_until('the filter to take %s typed after %s' % (typed, road.__name__),
                         lambda: lists.visible_rows(win) == rows, 20)
        finally:
            h.save_screen('keys-after-prompt-%s' % road.__name__, (win.x, win.y, win.x + win.w, win.y + win.h))
    if not lists.stored_rule(session, r'C:\Other\asked1.exe'):
        raise h.ScenarioFailure('Enter on Block stored no rule')
    session.stop()


def add_dialog_gives_the_keys_back_to_its_button(session):
    session.ensure_started()
    open_trusted_add(session)
    h.key('Escape')
    h.wait_until('the add dialog to close on Escape', lambda: dialog(session, *ADD_DIALOG) is None, 30)
    h.wait_keys_with(main_windows(session), 'the keys back with the main window after the add dialog')
    # The focus is back on Add Entry: Enter there opens the add dialog again.
    h.key('Return')
    again = h.wait_until('Enter on Add Entry to open the add dialog again',
                         lambda: dialog(session, *ADD_DIALOG), 30)
    h.wait_keys_with(again, 'the keys with the add dialog opened by Enter')
    h.key('Escape')
    h.wait_until('the add dialog to close again', lambda: dialog(session, *ADD_DIALOG) is None, 30)
    session.stop()


SCENARIOS = [
    prompt_gives_the_keys_back_to_the_field_the_user_was_in,
    add_dialog_gives_the_keys_back_to_its_button,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3266))
