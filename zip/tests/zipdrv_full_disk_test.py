#!/usr/bin/env python3
"""Failures of our driver (zipdrv.exe under Wine) on a disk that is full, or where the archive is missing, say
which archive or file failed and why: an update, a repair in place and an extraction on a small file system
of their own (a tmpfs mounted with a size limit) that is filled up to the last few kilobytes. The archive
stays as it was, read back by Info-ZIP unzip and Python's zipfile, and nothing of ours is left beside it.
Beside each, the same operation with room to spare succeeds. Skipped (status 77) where no file system can be
mounted."""
import os, shutil, subprocess, sys, tempfile, zipfile

from interop_driver import check, driver_runner, failures, tree_files, win

wine_run, build, driver = sys.argv[1], sys.argv[2], sys.argv[3]
drv = driver_runner(wine_run, build, driver)
SKIPPED = 77
SIZE = 4 << 20


def mount_small(where):
    os.makedirs(where)
    r = subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=%d' % SIZE, 'tmpfs', where], capture_output=True)
    return r.returncode == 0


def fill(folder, leave):
    """Fills the file system of folder until only about leave bytes are free."""
    st = os.statvfs(folder)
    free = st.f_bavail * st.f_frsize
    if free > leave:
        with open(os.path.join(folder, 'filler'), 'ab') as f:
            f.write(b'\0' * (free - leave))


def unfill(folder):
    if os.path.exists(os.path.join(folder, 'filler')):
        os.remove(os.path.join(folder, 'filler'))


def said(r):
    return (r.stdout + r.stderr).decode(errors='replace')


def main():
    tmp = tempfile.mkdtemp(prefix='zipfull-')
    small = os.path.join(tmp, 'small')
    if os.geteuid() != 0 or not mount_small(small):
        print('skipped: no file system of a limited size can be mounted here')
        shutil.rmtree(tmp, ignore_errors=True)
        sys.exit(SKIPPED)
    try:
        run(tmp, small)
    finally:
        subprocess.run(['umount', small], capture_output=True)
        shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print('%d failed: %s' % (len(failures), ', '.join(failures)))
        sys.exit(1)


def run(tmp, small):
    src = os.path.join(tmp, 'src')
    os.makedirs(src)
    files = {'a.txt': b'a\n' * 3000, 'b.bin': os.urandom(300000), 'c.bin': os.urandom(200000)}
    for name, data in files.items():
        with open(os.path.join(src, name), 'wb') as f:
            f.write(data)
    original = os.path.join(tmp, 'original.zip')
    drv('create', win(original), '-m', '0', win(src))
    big = os.path.join(tmp, 'big.bin')
    with open(big, 'wb') as f:
        f.write(os.urandom(1 << 20))
    with open(original, 'rb') as f:
        old_bytes = f.read()

    def fresh():
        for name in os.listdir(small):
            p = os.path.join(small, name)
            shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)
        path = os.path.join(small, 'a.zip')
        shutil.copyfile(original, path)
        return path

    def unchanged(path, what):
        with open(path, 'rb') as f:
            assert f.read() == old_bytes, what + ': the archive changed'
        subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
        with zipfile.ZipFile(path) as z:
            assert z.testzip() is None
        left = sorted(n for n in os.listdir(small) if n not in ('a.zip', 'filler'))
        assert left == [], (what, left)

    def update():
        # An entry of 1 MB added where about 300 KB are free: the new archive does not fit beside the old.
        for room in (300 << 10, 40 << 10, 0):
            path = fresh()
            fill(small, room)
            r = drv('add', win(path), 'big.bin', win(big), expect=3)
            assert '"%s"' % win(path) in said(r) and 'disk full' in said(r), (room, said(r))
            assert 'Stream' not in said(r) and '~zf' not in said(r), said(r)
            unfill(small)
            unchanged(path, 'update with %d bytes free' % room)
        path = fresh()
        drv('add', win(path), 'big.bin', win(big))
        with zipfile.ZipFile(path) as z:
            assert z.read('big.bin') == open(big, 'rb').read()

    def repair():
        # Its directory lost, the archive is rebuilt beside itself: no room for that is said of the archive.
        def damaged():
            path = fresh()
            with open(path, 'rb') as f:
                whole = f.read()
            end = whole.rfind(b'PK\5\6')
            cut = int.from_bytes(whole[end + 16:end + 20], 'little')
            with open(path, 'r+b') as f:
                f.truncate(cut)
            with open(path, 'rb') as f:
                return path, f.read()

        for room in (200 << 10, 8 << 10, 0):
            path, before = damaged()
            fill(small, room)
            r = drv('repair', win(path), expect=3)
            text = said(r)
            assert 'Cannot repair "%s"' % win(path) in text and 'disk full' in text, (room, text)
            assert '~zf' not in text and 'Stream' not in text and 'Probably' not in text, text
            unfill(small)
            with open(path, 'rb') as f:
                assert f.read() == before, 'a failed repair changed the archive'
            assert sorted(os.listdir(small)) == ['a.zip'], os.listdir(small)
        path, _ = damaged()
        drv('repair', win(path))
        with zipfile.ZipFile(path) as z:
            assert {i.filename: z.read(i) for i in z.infolist()} == files
        # Its scratch files on a full disk: said as such, of the archive, which stays.
        path, before = damaged()
        scratch = os.path.join(small, 'scratch')
        os.makedirs(scratch)
        elsewhere = os.path.join(tmp, 'elsewhere.zip')
        shutil.copyfile(path, elsewhere)
        fill(small, 0)
        r = drv('repair', win(elsewhere), expect=3, env={'ZIPDRV_TEMP': win(scratch)})
        text = said(r)
        assert 'Cannot repair "%s"' % win(elsewhere) in text and 'scratch' in text and 'disk full' in text, text
        unfill(small)
        assert os.listdir(scratch) == [], os.listdir(scratch)
        with open(elsewhere, 'rb') as f:
            assert f.read() == before
        os.remove(elsewhere)
        # No archive at all.
        missing = os.path.join(tmp, 'none.zip')
        r = drv('repair', win(missing), expect=3)
        text = said(r)
        assert 'Cannot repair "%s"' % win(missing) in text and 'no such file' in text, text
        assert not os.path.exists(missing)

    def extraction():
        # Extracted onto a full disk, new files and files replaced alike: each failure names the file and
        # says the disk is full; files that were there stay whole.
        for over in (False, True):
            fresh()
            out = os.path.join(small, 'out')
            os.makedirs(out)
            if over:
                for name in files:
                    with open(os.path.join(out, name), 'wb') as f:
                        f.write(b'mine ' + name.encode())
            fill(small, 100 << 10)
            r = drv('extract', win(original), win(out), expect=1)
            text = said(r)
            unfill(small)
            assert 'Stream write error' not in text, text
            assert any('Cannot extract to "%s' % win(os.path.join(out, n)) in text and 'disk full' in text
                       for n in ('b.bin', 'c.bin')), text
            got = tree_files(out)
            for name, data in got.items():
                assert name in files, name
                assert data in (files[name], b'mine ' + name.encode()) or not over, name
            if over:
                assert sorted(got) == sorted(files), sorted(got)
            drv('extract', win(original), win(out))
            assert tree_files(out) == files

    check('an update with no room names the archive and the full disk, and leaves it whole', update)
    check('a repair in place that fails says which archive and why, and leaves it whole', repair)
    check('an extraction onto a full disk names each file and the full disk', extraction)


main()
