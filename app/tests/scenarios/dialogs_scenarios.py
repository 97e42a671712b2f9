#!/usr/bin/env python3
"""Scenarios of the dialog host: the connection prompt and the rule and update dialogs, each closed with its
own close button, the prompt's shadow, a refusal's reason that goes once the input is corrected, and the
keys reaching a dialog after the tray menu was used."""
import sys

import harness as h
import shell_scenarios as shell

QUESTION = {'path': r'C:\Program Files\Browser\browser.exe', 'accept': '0', 'ip': '203.0.113.7', 'port': 443}
# Settings page buttons in the main window's client area.
TRUSTED_ADD = (658, 202)
BLOCKED_ADD = (658, 300)


def dialog(session, w, h_):
    return next((win for win in session.windows() if win.w == w and win.h == h_), None)


def wait_dialog(session, w, h_, what):
    return h.wait_until(what, lambda: dialog(session, w, h_), 60)


def shadow_of(session, win):
    # The shadow is a window of its own that reaches beyond the dialog on every side.
    return next((s for s in session.windows() if s.id != win.id and s.x < win.x and s.y < win.y
                 and s.x + s.w > win.x + win.w and s.y + s.h > win.y + win.h
                 and s.w < win.w + 120 and s.h < win.h + 120), None)


def header_blue(colour):
    r, g, b = colour
    return b > 130 and r < 80


def prompt_closes_with_its_own_close_button_and_asks_again(session):
    session.start(values={r'Rules_old\req1': QUESTION})
    prompt = wait_dialog(session, 467, 323, 'the connection prompt')
    # The dialog host's window is made with its first page and carries the program's icon.
    h.wait_until('the prompt to show the program\'s icon', lambda: h.shows_program_icon(prompt), 30)
    h.wait_until('the first prompt\'s shadow', lambda: shadow_of(session, dialog(session, 467, 323) or prompt),
                 30)
    try:
        h.wait_until('the first prompt\'s shadow to darken the desktop beside it',
                     lambda: h.shadow_drawn_beside(prompt), 30)
    except h.ScenarioFailure as e:
        # What the screen and the windows showed, for the next look at a failure seen only under load.
        raise h.ScenarioFailure('%s; prompt %s, shadow %s, pixels %s; %s' % (
            e, dialog(session, 467, 323), shadow_of(session, dialog(session, 467, 323) or prompt),
            [h.pixel(x, y) for x, y in h.beside(prompt)], h.compositor_state()))
    h.save_screen('prompt-en')
    # Closed, the question would be asked again at the next tick, and on a loaded machine the prompt's
    # absence could fall between two looks. Without its port it waits a few seconds, as one the service is
    # still writing does, so the closed prompt stays closed long enough to be seen so.
    session.reg_delete_values(r'Rules_old\req1', ['port'])
    h.click_in(prompt, prompt.x + 449, prompt.y + 22)
    h.wait_until('the prompt to close with its close button', lambda: dialog(session, 467, 323) is None, 30)
    # Closed unanswered: the question stays, no rule is written, and it is asked again.
    if 'req1' not in session.reg_subkeys('Rules_old'):
        raise h.ScenarioFailure('the question was removed although the prompt was closed unanswered')
    if session.reg_subkeys('Rules'):
        raise h.ScenarioFailure('a rule was written although the prompt was closed unanswered')
    session.reg_write({r'Rules_old\req1': {'port': QUESTION['port']}})
    prompt = wait_dialog(session, 467, 323, 'the same question to be asked again')
    session.reg_delete_values(r'Rules_old\req1', ['port'])
    h.key('Escape')
    h.wait_until('the prompt to close with Escape', lambda: dialog(session, 467, 323) is None, 30)
    session.reg_delete('Rules_old')
    session.stop()


def rule_dialogs_close_with_their_close_button(session):
    session.ensure_started()
    win = session.main_window() or shell.open_main(session)
    win = shell.switch(session, 'settings')
    for name, button in (('trusted', TRUSTED_ADD), ('blocked', BLOCKED_ADD)):
        shell.client_click(win, *button)
        dlg = wait_dialog(session, 477, 305, 'the %s add dialog' % name)
        h.wait_until('the %s add dialog\'s shadow' % name, lambda: shadow_of(session, dlg), 30)
        # The white cross of the close button on the blue header: the button is on top and drawn.
        h.wait_until('the %s add dialog\'s close button to show' % name,
                     lambda: header_blue(h.pixel(dlg.x + 200, dlg.y + 8))
                     and min(h.pixel(dlg.x + 455, dlg.y + 23)) > 220, 30)
        h.save_screen('dialog-%s-add-en' % name)
        h.click_in(dlg, dlg.x + 444 + 11, dlg.y + 12 + 11)
        h.wait_until('the %s add dialog to close with its close button' % name,
                     lambda: dialog(session, 477, 305) is None, 30)
        if session.reg_subkeys('Rules'):
            raise h.ScenarioFailure('a rule was written by a dialog closed with its close button')


# The add dialog: its address option, the four octet fields, Add, and the line of the refusal's reason.
ADD_ADDRESS_OPTION = (60, 163)
ADD_OCTET = (61, 200)
OCTET_STEP = 31
ADD_BUTTON = (197, 279)
REASON_LINE = (20, 232, 457, 248)
ERROR_RED = (200, 30, 30)


def reason_shows(dlg):
    l, t, r, b = REASON_LINE
    img = h.grab((dlg.x + l, dlg.y + t, dlg.x + r, dlg.y + b))
    return sum(1 for p in img.getdata() if h.close_to(p, ERROR_RED, 30)) >= 10


def open_trusted_add(session):
    win = session.main_window() or shell.open_main(session)
    win = shell.switch(session, 'settings')
    shell.client_click(win, *TRUSTED_ADD)
    dlg = wait_dialog(session, 477, 305, 'the trusted add dialog')
    h.wait_until('the add dialog drawn', lambda: header_blue(h.pixel(dlg.x + 200, dlg.y + 8)), 30)
    return dlg


def refusal_reason_goes_once_the_input_is_corrected(session):
    session.ensure_started()
    dlg = open_trusted_add(session)
    h.click(dlg.x + ADD_ADDRESS_OPTION[0], dlg.y + ADD_ADDRESS_OPTION[1])
    for i, text in enumerate(('300', '1', '1', '1')):
        h.click(dlg.x + ADD_OCTET[0] + i * OCTET_STEP, dlg.y + ADD_OCTET[1])
        h.type_text(text)
    h.click(dlg.x + ADD_BUTTON[0], dlg.y + ADD_BUTTON[1])
    h.wait_until('the reason 300.1.1.1 is refused', lambda: reason_shows(dlg), 30)
    # The refused octet holds the focus with its text selected: typing replaces it.
    h.type_text('10')
    h.wait_until('the reason to go once the octet reads 10', lambda: not reason_shows(dlg), 20)
    h.save_screen('dialog-add-corrected-en', (dlg.x, dlg.y, dlg.x + dlg.w, dlg.y + dlg.h))
    h.key('Escape')
    h.wait_until('the add dialog to close', lambda: dialog(session, 477, 305) is None, 30)
    if session.reg_subkeys('Rules'):
        raise h.ScenarioFailure('a rule was written by a cancelled add dialog')


def keys_reach_a_dialog_after_the_tray_menu(session):
    session.ensure_started()
    dlg = open_trusted_add(session)
    # While the dialog shows, the tray menu's Overview only beeps: the dialog is still to be answered.
    session.tray_menu(shell.MENU_ITEMS['overview'])
    h.wait_until('the tray menu to close', lambda: not any(140 <= w.h < 220 and w.w < 400
                                                           for w in session.windows()), 30)
    if not dialog(session, 477, 305):
        raise h.ScenarioFailure('the add dialog went with the tray menu')
    h.key('Escape')
    h.wait_until('the add dialog to close on Escape after the tray menu', lambda: dialog(session, 477, 305) is None,
                 20)


SCENARIOS = [
    prompt_closes_with_its_own_close_button_and_asks_again,
    rule_dialogs_close_with_their_close_button,
    refusal_reason_goes_once_the_input_is_corrected,
    keys_reach_a_dialog_after_the_tray_menu,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3202))
