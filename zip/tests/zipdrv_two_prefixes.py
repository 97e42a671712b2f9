#!/usr/bin/env python3
"""A long check run by hand, not in the suite: updates of two Wine prefixes in one folder, where no Windows
sharing reaches from one to the other. One prefix adds a large entry to a.zip while the other updates b.zip
over and over (each update cleans the folder's left-overs); then both update their archive in turn for many
rounds. No update may fail, and each archive must read back whole with unzip.
Usage: zipdrv_two_prefixes.py <wine-run> <build> <zipdrv.exe> <second prefix> [rounds] [large MB]"""
import os, shutil, subprocess, sys, tempfile, threading

wine_run, build, driver, other = sys.argv[1:5]
rounds = int(sys.argv[5]) if len(sys.argv) > 5 else 500
large_mb = int(sys.argv[6]) if len(sys.argv) > 6 else 150


def win(path):
    return 'Z:' + path.replace('/', '\\')


def first(*args):
    return subprocess.run([wine_run, build, driver] + list(args), capture_output=True)


def second(*args):
    env = dict(os.environ, WINEPREFIX=other, WINEDEBUG='-all')
    return subprocess.run(['/usr/lib/wine/wine64', driver] + list(args), capture_output=True, env=env)


def main():
    work = tempfile.mkdtemp(prefix='zip2pfx-')
    small = os.path.join(work, 'small.txt')
    open(small, 'wb').write(b'small\n' * 100)
    big = os.path.join(tempfile.mkdtemp(prefix='zip2pfx-src-'), 'big.bin')
    with open(big, 'wb') as f:
        for _ in range(large_mb):
            f.write(os.urandom(1 << 20))
    a, b = os.path.join(work, 'a.zip'), os.path.join(work, 'b.zip')
    assert first('add', win(a), 'one.txt', win(small)).returncode == 0
    assert second('add', win(b), 'one.txt', win(small)).returncode == 0
    failed = []
    done = threading.Event()

    def cleaner():
        n = 0
        while not done.is_set():
            r = second('comment', win(b), 'round %d' % n)
            if r.returncode:
                failed.append(('second', n, r.stderr.decode(errors='replace')))
            n += 1
        print('second prefix: %d updates while the large one ran' % n)

    # The large update runs three times, each once the other prefix is busy cleaning.
    for turn in range(3):
        done.clear()
        t = threading.Thread(target=cleaner)
        t.start()
        second('list', win(b))
        r = first('add', win(a), 'big%d.bin' % turn, win(big))
        done.set()
        t.join()
        if r.returncode:
            failed.append(('first, large', turn, r.stderr.decode(errors='replace')))

    def loop(run, path, who):
        for n in range(rounds):
            args = ('comment', win(path), '%s %d' % (who, n)) if n % 2 else ('add', win(path), 'r.txt', win(small))
            res = run(*args)
            if res.returncode:
                failed.append((who, n, res.stderr.decode(errors='replace')))

    threads = [threading.Thread(target=loop, args=(first, a, 'first')),
               threading.Thread(target=loop, args=(second, b, 'second'))]
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    for path in (a, b):
        subprocess.run(['unzip', '-tqq', path], check=True)
    left = sorted(os.listdir(work))
    print('rounds %d per prefix, failures %d, folder %s' % (rounds, len(failed), left))
    for f in failed[:10]:
        print('FAIL', f)
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(os.path.dirname(big), ignore_errors=True)
    ok = not failed and left == ['a.zip', 'b.zip', 'small.txt']
    print('result: %s' % ('ok' if ok else 'failed'))
    sys.exit(0 if ok else 1)


main()
