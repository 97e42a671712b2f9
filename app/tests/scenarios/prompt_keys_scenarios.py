#!/usr/bin/env python3
"""Scenarios of the connection prompt's keys and texts: Enter answering every prompt, with the main window
hidden and shown; the answer buttons' captions whole from a start in German and in Russian; a long path
kept to the label's three lines."""
import sys

import harness as h
import lists_scenarios as lists
import shell_scenarios as shell
from prompt_scenarios import QUESTION, prompt_window, settled_prompt


def answered_by_enter(session, n, main_shown):
    """Question n written by the service value by value, then Enter alone: its block rule is stored."""
    path = r'C:\Apps\entered%d.exe' % n
    key = 'Rules_old\\e%d' % n
    for name, value in lists.question(path).items():
        session.reg_write({key: {name: value}})
    lists.prompt(session, 'prompt %d with the main window %s' % (n, 'shown' if main_shown else 'hidden'))
    h.key('Return')
    h.wait_until('prompt %d to close on Enter (the main window %s)' % (n, 'shown' if main_shown else 'hidden'),
                 lambda: prompt_window(session) is None, 20, 0.2)
    found = h.wait_until('the block rule of prompt %d' % n, lambda: lists.stored_rule(session, path), 30)
    if found[1].get('enable') != '2':
        raise h.ScenarioFailure('Enter stored %r for prompt %d, not a block rule' % (found, n))


def enter_answers_every_prompt(session):
    session.start()
    for n in range(3):
        answered_by_enter(session, n, False)
    shell.open_main(session)
    for n in range(3, 6):
        answered_by_enter(session, n, True)
        if session.main_window() is None:
            raise h.ScenarioFailure('the main window went with prompt %d' % n)
    session.stop()


# The rows of the answer buttons' captions in the prompt, the row through their middle, and the grey of
# the buttons' frames (the prompt's own frame has it too, at its very edges).
BUTTON_TEXT_ROWS = (278, 302)
BUTTON_MIDDLE = 289
BUTTON_FRAME = (200, 200, 200)
CAPTION_DARK = 120
# A whole caption keeps the button's right margin (ten pixels); a cut one runs up to its clip five pixels
# inside the button's edge.
WHOLE_CAPTION_GAP = 9


def answer_buttons(img):
    """The (left, right) frame columns of the two answer buttons in the prompt's picture."""
    px = img.load()
    cols = [x for x in range(5, img.size[0] - 5) if h.close_to(px[x, BUTTON_MIDDLE], BUTTON_FRAME, 6)]
    return [(cols[0], cols[1]), (cols[-2], cols[-1])] if len(cols) == 4 else None


def caption_ink(img, left, right):
    """The last column in [left, right) of the prompt's picture with caption ink, or None."""
    px = img.load()
    cols = [x for x in range(left, right)
            if any(max(px[x, y]) < CAPTION_DARK for y in range(*BUTTON_TEXT_ROWS))]
    return cols[-1] if cols else None


def prompt_buttons_whole_from_a_start_in_each_language(session):
    for code, lang in (('de', 'German'), ('ru', 'Russian')):
        session.start(settings={'lang': lang}, values={r'Rules_old\q1': QUESTION})
        p = lists.prompt(session, 'the prompt after a start in %s' % lang)
        img = settled_prompt(p)
        h.save_screen('prompt-first-start-' + code, (p.x, p.y, p.x + p.w, p.y + p.h))
        buttons = answer_buttons(img)
        if not buttons:
            raise h.ScenarioFailure('the %s prompt shows no two framed answer buttons' % lang)
        for name, (left, right) in zip(('allow', 'block'), buttons):
            # The glyph stands in the first forty pixels; the caption follows it.
            ink = caption_ink(img, left + 40, right)
            if ink is None:
                raise h.ScenarioFailure('the %s button shows no caption in %s' % (name, lang))
            if right - ink < WHOLE_CAPTION_GAP:
                raise h.ScenarioFailure('the %s button\'s caption is cut in %s: its ink ends at x %d, the '
                                        'button at x %d' % (name, lang, ink, right))
        h.click(p.x + 405, p.y + 289)  # Block
        h.wait_until('the prompt to close', lambda: prompt_window(session) is None, 30)
    session.stop()


# The path's label in the prompt (three lines), and the address row under it.
PATH_LABEL = (133, 126, 447, 172)
LONG_PATH = (r'C:\Program Files\Some Vendor With A Long Name\Application Suite 2024\Components'
             r'\Network Services\Helpers\bin\x64\release\service-host-helper-with-a-long-name.exe')


def text_bands(img, dark=140):
    """The (top, bottom) rows of each band of rows holding dark ink."""
    px = img.load()
    w, hgt = img.size
    rows = [any(max(px[x, y]) < dark for x in range(w)) for y in range(hgt)]
    bands, start = [], None
    for y, row in enumerate(rows + [False]):
        if row and start is None:
            start = y
        elif not row and start is not None:
            bands.append((start, y - 1))
            start = None
    return bands


def long_path_keeps_to_its_lines(session):
    session.start(values={r'Rules_old\q1': dict(QUESTION, path=LONG_PATH)})
    p = lists.prompt(session, 'the prompt for a long path')
    img = settled_prompt(p)
    h.save_screen('prompt-long-path', (p.x, p.y, p.x + p.w, p.y + p.h))
    bands = text_bands(img.crop(PATH_LABEL))
    # Three whole lines of bold text, each some 8 rows of ink or more; a fourth would show its top rows
    # just above the address.
    if len(bands) != 3 or any(b - t < 6 for t, b in bands):
        raise h.ScenarioFailure('the path shows in the lines %r of its label, not three whole ones' % bands)
    h.click(p.x + 405, p.y + 289)  # Block
    h.wait_until('the prompt to close', lambda: prompt_window(session) is None, 30)
    session.stop()


SCENARIOS = [
    enter_answers_every_prompt,
    prompt_buttons_whole_from_a_start_in_each_language,
    long_path_keeps_to_its_lines,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3211))
