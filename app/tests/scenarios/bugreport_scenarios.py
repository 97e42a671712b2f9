#!/usr/bin/env python3
"""Scenarios of the bug report as the running program sends it: logs laid in the data folder, the upload on
a short interval (the Settings value "reportinterval") to the loopback server, then what arrived and what
the program deleted; with the server down nothing is lost, and once it is back everything arrives."""
import io
import os
import shutil
import socket
import sys
import tempfile
import zipfile

import harness as h

ROOT = tempfile.mkdtemp(prefix='zv_bugreport_scenarios_')
INTERVAL = '2'  # seconds between two uploads
FIELDS = ['product', 'version', 'system', 'datetime', 'error', 'description', 'password', 'zipfile']
# The logs a run finds, relative to the data folder: their bytes and whether an accepted upload removes
# them (error logs always, other logs above 30,000 bytes). Whatever is no ".log" is never sent.
ERROR_LINE = 'Zir err - [Scenario] the first line of the error log'
LOGS = {
    'ErrorScenario.log': ((ERROR_LINE + '\r\nthe second line\r\n').encode(), True),
    'old/ErrorOld.log': (b'an older error in a sub-folder\r\n', True),
    'traffic.log': (b''.join(b'%05d traffic line of the scenario\r\n' % i for i in range(1200)), True),
    'small.log': (b'a small log that stays\r\n', False),
}
NOT_A_LOG = ('notes.txt', b'not a log: never sent, never deleted\r\n')


def data_folder():
    return os.path.join(h._Env.env['WINEPREFIX'], 'drive_c', 'users', 'Public', 'Documents',
                        'ZorvaneFirewall')


def path_of(name):
    return os.path.join(data_folder(), *name.split('/'))


def lay_logs(session):
    """Stops the program and leaves only the scenario's files in the data folder."""
    session.stop()
    shutil.rmtree(data_folder(), ignore_errors=True)
    for name, (data, _) in list(LOGS.items()) + [(NOT_A_LOG[0], (NOT_A_LOG[1], False))]:
        os.makedirs(os.path.dirname(path_of(name)), exist_ok=True)
        with open(path_of(name), 'wb') as f:
            f.write(data)
    shutil.rmtree(os.path.join(ROOT, 'received'), ignore_errors=True)


def read(name):
    try:
        with open(path_of(name), 'rb') as f:
            return f.read()
    except OSError:
        return None


def received_reports():
    folder = os.path.join(ROOT, 'received')
    if not os.path.isdir(folder):
        return []
    # The server writes parts.txt last: a folder without it is still being written.
    return sorted(int(n) for n in os.listdir(folder) if os.path.exists(os.path.join(folder, n, 'parts.txt')))


def check_report(number, session):
    """The report's fields in their order, and the archive holding every log laid (and nothing else of
    ours); returns the archive's entries {name: bytes}."""
    folder = os.path.join(ROOT, 'received', str(number))
    parts = [line.split('|') for line in open(os.path.join(folder, 'parts.txt')).read().splitlines()]
    names = [p[0] for p in parts]
    if names != FIELDS:
        raise h.ScenarioFailure('the report sent the fields %r' % names)
    body = lambda name: open(os.path.join(folder, 'part%d.bin' % names.index(name)), 'rb').read()
    if body('product') != b'Zorvane Firewall':
        raise h.ScenarioFailure('the report names the product %r' % body('product'))
    uid = session.reg_get('', 'uid')
    if not uid or body('description') != ('uid=' + uid).encode():
        raise h.ScenarioFailure('the report\'s description %r is not the stored uid %r'
                                % (body('description'), uid))
    if parts[names.index('zipfile')][1:3] != ['firewallzip.zip', 'application/zip']:
        raise h.ScenarioFailure('the archive was sent as %r' % parts[names.index('zipfile')])
    with zipfile.ZipFile(io.BytesIO(body('zipfile'))) as z:
        if z.testzip() is not None:
            raise h.ScenarioFailure('the archive sent is damaged')
        entries = {i.filename.replace('\\', '/'): z.read(i) for i in z.infolist()}
    for name, (data, _) in LOGS.items():
        if entries.get(name) != data:
            raise h.ScenarioFailure('the archive holds %r as %r' % (name, (entries.get(name) or b'')[:60]))
    if NOT_A_LOG[0] in entries:
        raise h.ScenarioFailure('a file that is no log was sent')
    # The error text is the first line of the error log the run read first.
    firsts = {data.split(b'\r\n')[0] for name, data in entries.items() if 'error' in name.lower()}
    if body('error')[len(b'error='):] not in firsts or not body('error').startswith(b'error='):
        raise h.ScenarioFailure('the report\'s error %r is no first line of an error log sent'
                                % body('error'))
    return entries


def wait_deleted_as_sent(session):
    """After an accepted upload the sent error logs and the large log go, the rest stays untouched."""
    def settled():
        return all((read(name) is None) == deleted for name, (_, deleted) in LOGS.items())
    h.wait_until('the sent logs to be deleted', settled, 60, 0.25)
    for name, (data, deleted) in LOGS.items():
        if not deleted and read(name) != data:
            raise h.ScenarioFailure('%s changed although it stays' % name)
    if read(NOT_A_LOG[0]) != NOT_A_LOG[1]:
        raise h.ScenarioFailure('the file that is no log changed')
    h.wait_until('the archive to be removed from the program\'s folder', lambda: not os.path.exists(
        os.path.join(h._Env.build, 'app', 'firewallzip.zip')), 30, 0.25)


def report_is_sent_and_the_sent_logs_are_deleted(session):
    lay_logs(session)
    session.start(settings={'reportinterval': INTERVAL}, server_root=ROOT)
    h.wait_until('the report at the server', received_reports, 90, 0.25)
    check_report(received_reports()[0], session)
    wait_deleted_as_sent(session)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def report_with_the_server_down_loses_nothing_and_goes_out_once_it_is_back(session):
    lay_logs(session)
    port = free_port()
    session.start(settings={'reportinterval': INTERVAL, 'reportserver': 'http://127.0.0.1:%d' % port})
    # The failed upload is written to the program's error log; two of them show a later run failed too
    # and still kept everything.
    error_log = 'ErrorZir.log'
    failures = lambda: (read(error_log) or b'').count(b'[SendReport]')
    h.wait_until('two failed uploads in the error log', lambda: failures() >= 2, 90, 0.25)
    for name, (data, _) in LOGS.items():
        if read(name) != data:
            raise h.ScenarioFailure('%s was lost or changed while the server was down' % name)
    if read(NOT_A_LOG[0]) != NOT_A_LOG[1]:
        raise h.ScenarioFailure('the file that is no log changed while the server was down')
    # The server comes back at the address the program posts to.
    session.start_server(ROOT, port)
    h.wait_until('the report at the server once it is back', received_reports, 90, 0.25)
    entries = check_report(received_reports()[0], session)
    if b'[SendReport]' not in entries.get(error_log, b''):
        raise h.ScenarioFailure('the failed uploads\' error log was not sent with the logs kept')
    wait_deleted_as_sent(session)


SCENARIOS = [
    report_is_sent_and_the_sent_logs_are_deleted,
    report_with_the_server_down_loses_nothing_and_goes_out_once_it_is_back,
]

if __name__ == '__main__':
    try:
        status = h.run(SCENARIOS, mutex=3205)
    finally:
        shutil.rmtree(ROOT, ignore_errors=True)
    sys.exit(status)
