#!/usr/bin/env python3
"""Scenarios of the program closed as the system's "End task" closes it (WM_CLOSE to its windows, Wine's
taskkill without /f): the settings the user chose survive the close and show at the next start."""
import sys

import harness as h
import language_scenarios as language
import shell_scenarios as shell


def closed_as_end_task(session):
    """WM_CLOSE to every window of the program, then its end awaited (forced only after a minute)."""
    session.wine('taskkill', '/im', 'zorvane.exe')
    try:
        h.wait_until('the program to end on WM_CLOSE', lambda: session.program.poll() is not None, 60, 0.2)
    finally:
        session.stop()


def language_box_image(session):
    """The language box and the label before it, in the main window's settings page."""
    win = session.main_window()
    x, y = language.LANGUAGE_BOX
    return h.grab((win.x + x - 95, win.y + y - 12, win.x + x + 45, win.y + y + 12))


def names_a_language_other_than(img, english):
    # An emptied box shows the label alone; a box naming English looks as it did at the first start.
    inked = sum(1 for p in img.getdata() if max(p) < 100)
    return inked > 40 and not shell.same_look(img, english, 0.99)


def chosen_language_survives_a_close_by_end_task(session):
    session.start()
    session.tray_double_click()
    shell.wait_page(session, 'overview')
    language.show_page(session, 'settings', None)
    english_box = language_box_image(session)
    language.choose_language(session, ('Down', 'Down'))
    h.wait_until('"lang" to become German', lambda: session.reg_get('Settings', 'lang') == 'German', 60, 0.5)
    closed_as_end_task(session)
    lang = session.reg_get('Settings', 'lang')
    if lang != 'German':
        raise h.ScenarioFailure('the close by WM_CLOSE left "lang" %r, not German' % lang)

    # The next start is in German, and the box names it.
    session._start_shell()
    session._start_program()
    h.wait_until('the program\'s tray icon', session._tray_icon_or_end, 180, 0.25)
    h.wait_until('the splash to close',
                 lambda: not any(w.w == 527 and w.h == 434 for w in session.windows()), 120, 0.25)
    session.tray_menu(shell.MENU_ITEMS['settings'])
    language.settled_page(session, 'the settings page after the new start')
    h.wait_until('the language box to name German after the new start',
                 lambda: names_a_language_other_than(language_box_image(session), english_box), 30, 0.3)
    win = session.main_window()
    h.save_screen('closing-language-after-restart', (win.x, win.y, win.x + win.w, win.y + win.h))
    if session.reg_get('Settings', 'lang') != 'German':
        raise h.ScenarioFailure('"lang" is no longer German after the new start')
    session.stop()


SCENARIOS = [chosen_language_survives_a_close_by_end_task]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3263))
