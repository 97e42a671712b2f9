#!/usr/bin/env python3
"""Scenarios of the update check as a user walks it, against the loopback update server: nothing new, a
new version downloaded and installed, a download that fails (and the next check with nothing new), the
server down, a server that closes the connection without answering, one that answers with an error status
and one that answers with a page that is no version document, each said apart; a server that redirects the
check to itself for ever (a few requests, its own message, and the next click checks again) and one that
redirects it twice to the document. Checked by the dialog's pages on the screen, the registry, the installer's
log and the server's log of requests."""
import os
import shutil
import sys
import tempfile

import harness as h
import shell_scenarios as shell
from dialog_pages import CHECK_FOR_UPDATES, MESSAGE_BOX, dialog, message_lines, click_in, wait_gone, save_dialog

CURRENT = '1.12.5.0'
ROOT = tempfile.mkdtemp(prefix='zv_update_scenarios_')
INSTALLER_LOG = os.path.join(ROOT, 'installer.log')
os.makedirs(os.path.join(ROOT, 'update'))
# The offer page's "Yes, download and install" and the result page's "Ok", in the dialog.
YES = (190, 218)
OK = (233, 166)
OFFER_HEIGHT = 253
RESULT_HEIGHT = 200


def publish(version, installer='updater_setup.exe'):
    with open(os.path.join(ROOT, 'update', 'version_fw.xml'), 'w') as f:
        f.write('<?xml version="1.0"?>\r\n<update>\r\n<version>%s</version>\r\n<url>%s/update/%s</url>\r\n'
                '<logmode>0</logmode>\r\n</update>\r\n' % (version, session_url[0], installer))


session_url = [None]
# What follows the server's address in "updateserver" for the running program: the test server misbehaves
# for addresses under some paths (see tools/testserver.py).
session_path = ['']


def start(session, server_path=''):
    if (session.program is None or session.program.poll() is not None or session.server is None
            or session_path[0] != server_path):
        shutil.copy(os.path.join(h._Env.build, 'tools', 'testinstaller.exe'),
                    os.path.join(ROOT, 'update', 'updater_setup.exe'))
        h._Env.env['ZV_INSTALLER_LOG'] = 'Z:' + INSTALLER_LOG.replace('/', '\\')
        session.start(server_root=ROOT, server_path=server_path)
        session_url[0] = session.server_url
        session_path[0] = server_path


def check_for_updates(session):
    """Opens the settings page from the tray (unless it shows) and clicks "Check for updates"."""
    win = session.main_window()
    if not win:
        session.tray_menu(shell.MENU_ITEMS['settings'])
    win = shell.wait_page(session, 'settings')
    shell.client_click(win, *CHECK_FOR_UPDATES)


def offer_accepted(session, version, installer='updater_setup.exe', name=None):
    """Publishes version, checks for updates and answers Yes on the offer page."""
    publish(version, installer)
    check_for_updates(session)
    offer = dialog(session, 'the offer page', OFFER_HEIGHT)
    if name:
        save_dialog(offer, name)
    click_in(offer, *YES)


def result_page(session, what, lines, name=None, timeout=60):
    """Waits for the result page and checks its message has the given number of lines ("No updates..." is
    one; the failures and "Updates successfully loaded..." are two)."""
    page = dialog(session, what, RESULT_HEIGHT, timeout)
    if name:
        save_dialog(page, name)
    if message_lines(page) != lines:
        raise h.ScenarioFailure('%s shows %d lines of message, not %d' % (what, message_lines(page), lines))
    return page


def close_with_ok(session, page):
    click_in(page, *OK)
    wait_gone(session, page)


def timeupdate(session):
    return session.reg_get('Update', 'timeupdate')


def update_with_nothing_new_says_no_updates_and_records_the_check(session):
    start(session)
    publish(CURRENT)
    before = timeupdate(session)
    check_for_updates(session)
    close_with_ok(session, result_page(session, 'the result page', 1, 'dialog-update-none-en'))
    h.wait_until('"timeupdate" to be written', lambda: timeupdate(session) not in (None, before), 30, 0.5)


def new_version_is_downloaded_and_installed(session):
    start(session)
    if os.path.exists(INSTALLER_LOG):
        os.remove(INSTALLER_LOG)
    offer_accepted(session, '9.0.0.0', name='dialog-update-offer-en')
    done = result_page(session, 'the installed page', 2, 'dialog-update-installed-en', timeout=120)
    log = open(INSTALLER_LOG).read() if os.path.exists(INSTALLER_LOG) else ''
    if '/VERYSILENT /NORESTART /SUPPRESSMSGBOXES /update /updatepath=' not in log:
        raise h.ScenarioFailure('the installer did not run silently: %r' % log)
    stage = session.reg_get('Update', 'updatestage')
    if stage != '2':
        raise h.ScenarioFailure('"updatestage" is %r after the installation' % stage)
    close_with_ok(session, done)


def failed_download_says_so_and_the_next_check_says_no_updates(session):
    start(session)
    offer_accepted(session, '9.0.0.1', 'no_such_installer.exe')
    # "The update could not be downloaded or installed. / Please try again later."
    failed = result_page(session, 'the result page after the failed download', 2, 'dialog-update-failed-en',
                         timeout=120)
    # "updateerror" belongs to the installer's side of the registry: the interface never writes it.
    error = session.reg_get('Update', 'updateerror')
    if error is not None:
        raise h.ScenarioFailure('the interface wrote "updateerror": %r' % error)
    close_with_ok(session, failed)
    # The next check, with nothing newer on offer, says "No updates", not the failure again.
    publish(CURRENT)
    check_for_updates(session)
    close_with_ok(session, result_page(session, 'the result page of the next check', 1))


def server_down_shows_a_failure_and_records_no_check(session):
    start(session)
    publish(CURRENT)
    before = timeupdate(session)
    session.server.kill()
    session.server.wait()
    session.server = None
    check_for_updates(session)
    close_with_ok(session, result_page(session, 'the result page with the server down', 2,
                                       'dialog-update-serverdown-en'))
    if timeupdate(session) != before:
        raise h.ScenarioFailure('a failed check was recorded: "timeupdate" %r became %r'
                                % (before, timeupdate(session)))


# The result page's message for each failed check seen so far: each failure says something of its own.
MESSAGES = {}


def message_of(page, what):
    l, t, r, b = MESSAGE_BOX
    img = h.grab((page.x + l, page.y + t, page.x + r, page.y + b))
    for other, seen in MESSAGES.items():
        if sum(1 for p, q in zip(img.getdata(), seen.getdata()) if not h.close_to(p, q, 40)) < 30:
            raise h.ScenarioFailure('%s says what %s said' % (what, other))
    MESSAGES[what] = img


def server_that_closes_without_answering_says_so_and_records_no_check(session):
    # The server takes the request for the version document and closes the connection without a word.
    start(session, '/close')
    publish(CURRENT)
    before = timeupdate(session)
    requests = os.path.join(ROOT, 'requests.log')
    if os.path.exists(requests):
        os.remove(requests)
    check_for_updates(session)
    # "Could not check for updates: the update server does not answer. / Please try again later.", not
    # "No updates...".
    page = result_page(session, 'the result page with a server that closed without answering', 2,
                       'dialog-update-closed-en')
    message_of(page, 'a server that closed without answering')
    close_with_ok(session, page)
    asked = open(requests).read() if os.path.exists(requests) else ''
    if 'GET /close/update/version_fw.xml' not in asked:
        raise h.ScenarioFailure('the server was not asked for the version document: %r' % asked)
    if timeupdate(session) != before:
        raise h.ScenarioFailure('a check without an answer was recorded: "timeupdate" %r became %r'
                                % (before, timeupdate(session)))


def answered_checks_say_what_the_server_answered(session):
    # A server that answers 404 (nothing under that address), and one that answers 200 with an HTML page:
    # both answered, and neither is told as a server that does not answer, nor as each other.
    for path, what, name in (('/nothing', 'a server answering 404', 'dialog-update-error-en'),
                             ('/portal', 'a server answering with a page', 'dialog-update-nodocument-en')):
        start(session, path)
        publish(CURRENT)
        before = timeupdate(session)
        check_for_updates(session)
        page = result_page(session, 'the result page with ' + what, 2, name)
        message_of(page, what)
        close_with_ok(session, page)
        if timeupdate(session) != before:
            raise h.ScenarioFailure('a failed check was recorded with %s: "timeupdate" %r became %r'
                                    % (what, before, timeupdate(session)))


def redirect_loop_ends_with_its_message_and_the_next_click_checks_again(session):
    # The server answers the version document with a redirect to its own address, for ever. The check
    # follows a few, then says so; the server sees a handful of requests, not thousands; and the button,
    # clicked again, checks again.
    start(session, '/loop')
    publish(CURRENT)
    before = timeupdate(session)
    requests = os.path.join(ROOT, 'requests.log')
    for attempt in (1, 2):
        if os.path.exists(requests):
            os.remove(requests)
        check_for_updates(session)
        # "Could not check for updates: too many redirects from the update server. / Please try again
        # later."
        page = result_page(session, 'the result page of a check redirected in a loop (click %d)' % attempt, 2,
                           'dialog-update-redirects-en' if attempt == 1 else None)
        if attempt == 1:
            message_of(page, 'a server redirecting in a loop')
        close_with_ok(session, page)
        log = open(requests).read() if os.path.exists(requests) else ''
        asked = log.count('GET /loop/update/version_fw.xml')
        if not 1 <= asked <= 6:
            raise h.ScenarioFailure('click %d: the server was asked %d times for the looping address'
                                    % (attempt, asked))
    if timeupdate(session) != before:
        raise h.ScenarioFailure('a check without an answer was recorded: "timeupdate" %r became %r'
                                % (before, timeupdate(session)))


def redirect_chain_of_two_reaches_the_document(session):
    # Two redirects, then the document: an answer like any other, "No updates..." and the check recorded.
    start(session, '/chain/2')
    publish(CURRENT)
    before = timeupdate(session)
    check_for_updates(session)
    close_with_ok(session, result_page(session, 'the result page of a check redirected twice', 1))
    h.wait_until('"timeupdate" to be written', lambda: timeupdate(session) not in (None, before), 30, 0.5)


SCENARIOS = [
    update_with_nothing_new_says_no_updates_and_records_the_check,
    new_version_is_downloaded_and_installed,
    failed_download_says_so_and_the_next_check_says_no_updates,
    server_down_shows_a_failure_and_records_no_check,
    server_that_closes_without_answering_says_so_and_records_no_check,
    answered_checks_say_what_the_server_answered,
    redirect_loop_ends_with_its_message_and_the_next_click_checks_again,
    redirect_chain_of_two_reaches_the_document,
]

if __name__ == '__main__':
    try:
        status = h.run(SCENARIOS, mutex=3203)
    finally:
        shutil.rmtree(ROOT, ignore_errors=True)
    sys.exit(status)
