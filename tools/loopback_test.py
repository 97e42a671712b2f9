#!/usr/bin/env python3
"""Runs the loopback tests of a test executable under Wine against tools/testserver.py.

loopback_test.py WINE_RUN BUILD TEST_EXE GTEST_FILTER [INSTALLER_EXE SERVICE_EXE]

Starts the server on a free port with a fresh root folder, hands the port and the root (as a Windows path)
to the tests through ZV_HTTP_PORT and ZV_HTTP_ROOT, and stops it afterwards. With the installer and the
service given, the root's "update" folder holds the installer (updater_setup.exe) and a new service
executable (ZorvaneFirewallSvc.exe: the test service with a marker appended, so the test can tell the
replacement from the original). Archives the server received are checked with Python's zipfile.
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
        env = dict(os.environ, ZV_HTTP_PORT=str(port), ZV_HTTP_ROOT='Z:' + root.replace('/', '\\'))
        result = subprocess.run([wine_run, build, exe, '--gtest_filter=' + gfilter], env=env, timeout=600)
        server.shutdown()
        if result.returncode != 0:
            return result.returncode
        # Every archive the bug report sent must be readable by an independent reader.
        received = os.path.join(root, 'received')
        for folder in sorted(os.listdir(received)) if os.path.isdir(received) else []:
            with open(os.path.join(received, folder, 'parts.txt')) as f:
                parts = [line.split('|') for line in f.read().splitlines()]
            for i, part in enumerate(parts):
                if part[1] == 'firewallzip.zip' and os.path.exists(os.path.join(root, 'real_archiver')):
                    with zipfile.ZipFile(os.path.join(received, folder, 'part%d.bin' % i)) as z:
                        bad = z.testzip()
                        assert bad is None, 'corrupt entry %s in report %s' % (bad, folder)
                        print('report %s: %s' % (folder, ', '.join(z.namelist())))
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
