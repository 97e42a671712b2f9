#!/usr/bin/env python3
"""Scenarios of the rule dialogs walked by the keyboard alone, each from a fresh start of the program: the
add page of either list with the option it opens with and with the other one chosen by the keyboard, and
the application and address edit pages; the rule each stores is read back from the registry."""
import sys

import harness as h
import lists_scenarios as lists
import shell_scenarios as shell

ADD_PAGE = (477, 305)
EDIT_APP_PAGE = (467, 273)
EDIT_IP_PAGE = (467, 205)
# "Add Entry" of the trusted and the blocked tool box on the settings page (client of the main window).
ADD_ENTRY = {'trusted': (658, 202), 'blocked': (658, 300)}
ENABLE = {'trusted': '1', 'blocked': '2'}


def open_add_page(session, name):
    win = session.main_window() or shell.open_main(session)
    win = shell.switch(session, 'settings')
    shell.client_click(win, *ADD_ENTRY[name])
    dlg = lists.wait_dialog(session, *ADD_PAGE, 'the %s add dialog' % name)
    h.wait_keys_with(dlg, 'the keys with the %s add dialog' % name)
    return dlg


def answer_by_keys(session, page, what, *keys):
    """Presses the keys of a walk ending on the page's answer button, and Enter on it."""
    h.key(*keys)
    h.key('Return')
    try:
        lists.wait_dialog_gone(session, *page, what)
    except h.ScenarioFailure:
        dlg = lists.dialog(session, *page)
        if dlg:
            h.save_screen('keyboard-refused', (dlg.x, dlg.y, dlg.x + dlg.w, dlg.y + dlg.h))
        raise


def stored(session, item, what):
    return h.wait_until(what, lambda: lists.rules_by_path(session).get(item), 30)


def add_page_walks_from_the_path_to_add_item(session):
    # The path typed, then Tab past Browse and the address option to "Add Item": a stop in the address's
    # fields on the way would choose the address and refuse its empty octets.
    for name in ('trusted', 'blocked'):
        session.start()
        path = r'C:\KeyWalk\forward_%s.exe' % name
        open_add_page(session, name)
        h.type_text(path)
        answer_by_keys(session, ADD_PAGE, 'the %s add dialog to close on Enter' % name, 'Tab', 'Tab', 'Tab')
        key, rule = stored(session, path, 'the %s rule of the typed path' % name)
        if rule.get('enable') != ENABLE[name]:
            raise h.ScenarioFailure('the %s add stored %r' % (name, rule))
        session.stop()


def add_page_takes_the_address_option_by_keyboard(session):
    session.start()
    open_add_page(session, 'trusted')
    # Tab to the address option, Space chooses it; its fields and the port are the next stops.
    h.key('Tab', 'Tab', 'space', 'Tab')
    for octet in ('10', '20', '30'):
        h.type_text(octet)
        h.key('Tab')
    h.type_text('4')
    h.key('Tab')
    h.type_text('8080')
    answer_by_keys(session, ADD_PAGE, 'the address add dialog to close on Enter', 'Tab')
    key, rule = stored(session, '10.20.30.4', 'the address rule')
    if rule.get('enable') != '1' or str(rule.get('port')) != '8080':
        raise h.ScenarioFailure('the address add stored %r' % (rule,))
    session.stop()


def focus_row_and_edit(session, win, what):
    h.click(win.x + 200, lists.row_y(win, lists.RULES_TREE, 0))
    h.wait_until('the row buttons of ' + what,
                 lambda: not h.close_to(h.pixel(win.x + lists.ROW_EDIT_X, lists.row_y(win, lists.RULES_TREE, 0)),
                                        h.pixel(win.x + 700, lists.row_y(win, lists.RULES_TREE, 0)), 6), 30)
    h.click(win.x + lists.ROW_EDIT_X, lists.row_y(win, lists.RULES_TREE, 0))


def edit_pages_walk_to_their_answer(session):
    when = lists.stamp(2012, 3, 3)
    session.start(values={'Rules\\TA': lists.rule('1', 0, path=r'C:\KeyWalk\old.exe', when=when),
                          'Rules\\BI': lists.rule('2', 1, ip='10.0.0.5', when=when)})
    shell.open_main(session)
    win = lists.open_list(session, 'trusted')
    lists.wait_kinds(win, ['app'], 'the trusted application rule')
    focus_row_and_edit(session, win, 'the trusted list')
    dlg = lists.wait_dialog(session, *EDIT_APP_PAGE, 'the application edit dialog')
    h.wait_keys_with(dlg, 'the keys with the application edit dialog')
    # The page opens on the path: replaced, then Tab past Browse to the answer.
    h.key('End', 'shift+Home')
    h.type_text(r'C:\KeyWalk\edited.exe')
    answer_by_keys(session, EDIT_APP_PAGE, 'the application edit dialog to close on Enter', 'Tab', 'Tab')
    stored(session, r'C:\KeyWalk\edited.exe', 'the edited application rule')
    lists.back_to_overview(session, win)

    win = lists.open_list(session, 'blocked')
    lists.wait_kinds(win, ['ip'], 'the blocked address rule')
    focus_row_and_edit(session, win, 'the blocked list')
    dlg = lists.wait_dialog(session, *EDIT_IP_PAGE, 'the address edit dialog')
    h.wait_keys_with(dlg, 'the keys with the address edit dialog')
    # The page opens on the first octet: past the other three to the port, then to the answer.
    h.key('Tab', 'Tab', 'Tab', 'Tab')
    h.type_text('8080')
    answer_by_keys(session, EDIT_IP_PAGE, 'the address edit dialog to close on Enter', 'Tab')
    key, rule = h.wait_until('the address rule with its port',
                             lambda: (lambda r: r if r and str(r[1].get('port')) == '8080' else None)(
                                 lists.rules_by_path(session).get('10.0.0.5')), 30)
    if rule.get('enable') != '2':
        raise h.ScenarioFailure('the address edit stored %r' % (rule,))
    session.stop()


SCENARIOS = [
    add_page_walks_from_the_path_to_add_item,
    add_page_takes_the_address_option_by_keyboard,
    edit_pages_walk_to_their_answer,
]

if __name__ == '__main__':
    sys.exit(h.run(SCENARIOS, mutex=3265))
