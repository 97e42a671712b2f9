#!/usr/bin/env python3
"""Runs the loopback tests of a test executable under Wine against tools/testserver.py.

loopback_test.py WINE_RUN BUILD TEST_EXE GTEST_FILTER [INSTALLER_EXE SERVICE_EXE]

Starts the server on a free port with a fresh root folder, hands the port and the root (as a Windows path)
to the tests through ZV_HTTP_PORT and ZV_HTTP_ROOT, and stops it afterwards. With the installer and the
service given, the root's "update" folder holds the installer (updater_setup.exe) and a new service
executable (ZorvaneFirewallSvc.exe: the test service with a marker appended, so the test can tell the
replacement from the original), and ZV_TESTSERVICE_EXE names the unmarked test service. Every archive the
server received is read with Python's zipfile; a test that expects one writes "expect_archive" into the root
(one line per entry name), and the first report with an archive must hold exactly those entries.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import testserver  # noqa: E402

NEW_SERVICE_MARKER = b'ZVNEWSVC'


def windows_path(path):
    return 'Z:' + path.replace('/', '\\')


def main():
    wine_run, build, exe, gfilter = sys.argv[1:5]
    root = tempfile.mkdtemp(prefix='zv_loopback_')
    try:
        os.makedirs(os.path.join(root, 'update'))
        if len(sys.argv) > 6:
            shutil.copy(sys.argv[5], os.path.join(root, 'update', 'updater_setup.exe'))
            with open(sys.argv[6], 'rb') as f:
                service = f.read()
            with open(os.path.join(root, 'update', 'ZorvaneFirewallSvc.exe'), 'wb') as f:
                f.write(service + NEW_SERVICE_MARKER)
        server, port = testserver.start(root)
        env = dict(os.environ, ZV_HTTP_PORT=str(port), ZV_HTTP_ROOT=windows_path(root))
        if len(sys.argv) > 6:
            env['ZV_TESTSERVICE_EXE'] = windows_path(os.path.abspath(sys.argv[6]))
        result = subprocess.run([wine_run, build, exe, '--gtest_filter=' + gfilter], env=env, timeout=600)
        server.shutdown()
        if result.returncode != 0:
            return result.returncode
        # Every archive the bug report sent must be readable by an independent reader.
        received = os.path.join(root, 'received')
        archives = []
        for folder in sorted(os.listdir(received), key=int) if os.path.isdir(received) else []:
            with open(os.path.join(received, folder, 'parts.txt')) as f:
                parts = [line.split('|') for line in f.read().splitlines()]
            for i, part in enumerate(parts):
                if part[1] == 'firewallzip.zip':
                    with zipfile.ZipFile(os.path.join(received, folder, 'part%d.bin' % i)) as z:
                        bad = z.testzip()
                        if bad is not None:
                            print('corrupt entry %s in report %s' % (bad, folder))
                            return 1
                        archives.append(sorted(z.namelist()))
                        print('report %s: %s' % (folder, ', '.join(z.namelist())))
        expect = os.path.join(root, 'expect_archive')
        if os.path.exists(expect):
            with open(expect) as f:
                wanted = sorted(line for line in f.read().splitlines() if line)
            if not archives or archives[0] != wanted:
                print('archive entries %s, expected %s' % (archives[:1], wanted))
                return 1
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
