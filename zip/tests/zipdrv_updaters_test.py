#!/usr/bin/env python3
"""Updater processes side by side in one folder: two, then four copies of our driver (zipdrv.exe under Wine)
each add, delete and comment their own archive round after round, while the others make, clean and swap
their new archives beside it, and the user's files of names like ours lie there too. No update may fail,
every archive reads back with Info-ZIP unzip, 7-Zip, bsdtar and Python's zipfile holding what its last
round left, and the folder holds nothing else afterwards.
Usage: zipdrv_updaters_test.py <wine-run> <build> <zipdrv.exe> [rounds per setting, default 120]
                                [updater counts, default 2,4]
The suite runs the default; a long run by hand passes a few thousand (about 0.7 s a round)."""
import collections, os, shutil, subprocess, sys, tempfile, threading, time, zipfile

from interop_driver import check, failures, never_started, win

wine_run, build, driver = sys.argv[1], sys.argv[2], sys.argv[3]
total = int(sys.argv[4]) if len(sys.argv) > 4 else 120
counts = [int(n) for n in sys.argv[5].split(',')] if len(sys.argv) > 5 else [2, 4]

USERS = ['~zf12.tmp', '~ZF1.TMP', '~zfbeef.tmp', '~zf0.tmp', '~zf1A2B.tmp', '~zf' + 'f' * 40 + '.tmp',
         '~zf' + '0' * 32 + '.tmp', 'a.zip.tmp', '~zfnotours.tmp']


def run(*args):
    # A start Wine could not make (see interop_driver.never_started) is made again; any other end stands.
    for _ in range(3):
        r = subprocess.run([wine_run, build, driver] + list(args), capture_output=True, timeout=600)
        if not never_started(r):
            break
        print('note: Wine could not start zipdrv %s; starting it again' % ' '.join(args), flush=True)
    return r


def read_back(path, expected):
    subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
    subprocess.run(['7zz', 't', path], check=True, capture_output=True)
    listed = subprocess.run(['bsdtar', '-tf', path], check=True, capture_output=True).stdout.decode()
    assert sorted(listed.split()) == sorted(expected), (path, listed)
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None
        got = {i.filename: z.read(i) for i in z.infolist()}
    assert got == expected, (path, sorted(got))


def updaters(count, tmp):
    work = os.path.join(tmp, 'u%d' % count)
    os.makedirs(work)
    rounds = max(3, total // count)
    sources, expected = [], []
    for u in range(count):
        kept = os.path.join(tmp, 'kept%d.txt' % u)
        with open(kept, 'wb') as f:
            f.write(os.urandom(3000 + u))
        added = os.path.join(tmp, 'r%d.txt' % u)
        with open(added, 'wb') as f:
            f.write(b'round file of %d\n' % u * 50)
        sources.append((kept, added))
        r = run('add', win(os.path.join(work, 'u%d.zip' % u)), 'kept.txt', win(kept))
        assert r.returncode == 0, r.stderr
    for name in USERS:
        with open(os.path.join(work, name), 'wb') as f:
            f.write(b'PK\3\4 mine')
    failed = collections.Counter()
    first = []
    lock = threading.Lock()

    def loop(u):
        path = win(os.path.join(work, 'u%d.zip' % u))
        for n in range(rounds):
            step = n % 3
            if step == 0:
                r = run('add', path, 'r.txt', win(sources[u][1]))
            elif step == 1:
                r = run('delete', path, 'r.txt')
            else:
                r = run('comment', path, 'updater %d round %d' % (u, n))
            if r.returncode:
                with lock:
                    failed[r.returncode] += 1
                    if len(first) < 5:
                        first.append('updater %d round %d: %d %s' %
                                     (u, n, r.returncode, r.stderr.decode(errors='replace').strip()))

    started = time.monotonic()
    threads = [threading.Thread(target=loop, args=(u,)) for u in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    took = time.monotonic() - started
    print('     %d updaters, %d rounds each: %d failed %s in %.0f s' %
          (count, rounds, sum(failed.values()), dict(failed), took))
    assert not failed, first
    for u in range(count):
        state = {'kept.txt': open(sources[u][0], 'rb').read()}
        if (rounds - 1) % 3 == 0:
            state['r.txt'] = open(sources[u][1], 'rb').read()
        read_back(os.path.join(work, 'u%d.zip' % u), state)
    assert sorted(os.listdir(work)) == sorted(USERS + ['u%d.zip' % u for u in range(count)]), os.listdir(work)
    for name in USERS:
        assert open(os.path.join(work, name), 'rb').read() == b'PK\3\4 mine', name


def main():
    tmp = tempfile.mkdtemp(prefix='zipupd-')
    for count in counts:
        check('%d updater processes in one folder never fail or touch each other\'s files or the user\'s'
              % count, lambda: updaters(count, tmp))
    shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print('%d failed: %s' % (len(failures), ', '.join(failures)))
        sys.exit(1)


main()
