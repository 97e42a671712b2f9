#!/usr/bin/env python3
"""The language switched with the real mouse and keyboard to each language and back to English, every page
of the main window looked at in each (one screenshot per page and language in build/screens/), the choice
read back from the registry."""
import sys

import harness as h
import shell_scenarios as shell
from dialog_pages import LANGUAGE_BOX

PAGES = ('overview', 'network', 'about', 'settings')  # ends where the language box is
# The language box lists English, Russian, German; the keys move from the language shown to the next one.
STEPS = (('ru', 'Russian', ('Down',)), ('de', 'German', ('Down',)), ('en', 'English', ('Up', 'Up')))


def settled_page(session, what):
    """The main window once it shows and has stopped changing: (Win, image)."""
    def settled():
        win = session.main_window()
        if not win or not shell.full_region(win):
            return None
        a = shell.page_image(win)
        h.time.sleep(0.3)
        b = shell.page_image(win)
        return (win, b) if shell.same_look(a, b, 0.999) else None
    return h.wait_until(what, settled, 60, 0.2)


def show_page(session, page, before):
    """Opens a page through the tray menu (its items do not move with the language) and waits until the
    window shows something else than `before`, settled."""
    session.tray_menu(shell.MENU_ITEMS[page])

    def changed():
        win, img = settled_page(session, 'the %s page' % page)
        return (win, img) if before is None or not shell.same_look(img, before, 0.97) else None
    return h.wait_until('the %s page to show' % page, changed, 60, 0.2)


def choose_language(session, keys):
    win = session.main_window()
    h.click(win.x + LANGUAGE_BOX[0], win.y + LANGUAGE_BOX[1])
    h.key(*keys)
    h.key('Return')


def language_switched_to_each_language_and_back_shows_every_page(session):
    session.start()
    session.tray_double_click()
    shell.wait_page(session, 'overview')
    win, english = show_page(session, 'settings', None)
    for code, name, keys in STEPS:
        choose_language(session, keys)
        h.wait_until('"lang" to become %s' % name, lambda: session.reg_get('Settings', 'lang') == name, 60, 0.5)
        shown = None
        for page in PAGES:
            win, shown = show_page(session, page, shown)
            h.save_screen('lang-%s-%s' % (page, code), (win.x, win.y, win.x + win.w, win.y + win.h))
        if code != 'en' and same_texts(shown, english):
            raise h.ScenarioFailure('the settings page still looks English after choosing %s' % name)
    # Back in English, the settings page's texts look as they did at the start.
    h.wait_until('the settings page to look English again',
                 lambda: same_texts(shell.page_image(session.main_window()), english), 30, 0.3)


def same_texts(a, b):
    # The page's title bar and its four boxes' titles: where the language shows most.
    box = (10, 70, 737, 400)
    return shell.same_look(a.crop(box), b.crop(box), 0.995)


SCENARIOS = [language_switched_to_each_language_and_back_shows_every_page]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3204))
