#!/usr/bin/env python3
"""An update keeps the archive's identity as Linux sees it: our driver (zipdrv.exe under Wine) deletes and adds
entries of archives that are private (modes 0600, 0640, 0604), named by a symbolic link (absolute and
relative) or by two hard links, and rebuilds them in place after their directory is lost; the result is
read back by Info-ZIP unzip, 7-Zip, bsdtar and Python's zipfile, and the modes, links and inodes are checked
here. Files that interrupted updates left beside an
archive go with its next update; the user's files of names like theirs stay. A file another program renames
onto the archive's name while an update or a repair runs is never replaced by the archive's new content."""
import os, shutil, stat, struct, subprocess, sys, tempfile, time, zipfile

from interop_driver import check, driver_runner, failures, tree_files, win

wine_run, build, driver = sys.argv[1], sys.argv[2], sys.argv[3]
drv = driver_runner(wine_run, build, driver)

FILES = {'one.txt': b'one\n' * 1000, 'two.bin': os.urandom(70000), 'three.txt': b'three\n'}


def read_back(path, expected):
    subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
    subprocess.run(['7zz', 't', path], check=True, capture_output=True)
    listed = subprocess.run(['bsdtar', '-tf', path], check=True, capture_output=True).stdout.decode()
    assert sorted(listed.split()) == sorted(expected), listed
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None
        got = {i.filename: z.read(i) for i in z.infolist()}
    assert got == expected, sorted(got)


def lose_directory(path):
    """Cuts the archive at its central directory, in place (through a link, the file it names)."""
    with open(path, 'rb') as f:
        whole = f.read()
    end = whole.rfind(b'PK\5\6')
    with open(path, 'r+b') as f:
        f.truncate(struct.unpack('<I', whole[end + 16:end + 20])[0])


def main():
    tmp = tempfile.mkdtemp(prefix='zipident-')
    src = os.path.join(tmp, 'src')
    os.makedirs(src)
    for name, data in FILES.items():
        with open(os.path.join(src, name), 'wb') as f:
            f.write(data)
    added = os.path.join(tmp, 'added.txt')
    with open(added, 'wb') as f:
        f.write(b'added\n')
    original = os.path.join(tmp, 'original.zip')
    drv('create', win(original), '-m', '0', win(src))
    after = dict(FILES)
    del after['one.txt']
    after['added.txt'] = b'added\n'

    def update(path):
        drv('delete', win(path), 'one.txt')
        drv('add', win(path), 'added.txt', win(added))

    def fresh(folder):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)

    def modes():
        # The mode, the group (and, where we may give it, the owner) and the extended attributes stay
        # through every kind of update and a repair: the file's security is part of its identity.
        work = os.path.join(tmp, 'modes')
        root = os.geteuid() == 0
        group = 23458 if root else os.getegid()
        owner = 23457 if root else os.geteuid()
        for mode in (0o600, 0o640, 0o604):
            fresh(work)
            path = os.path.join(work, 'a.zip')
            shutil.copyfile(original, path)
            os.chown(path, owner, group)
            os.chmod(path, mode)
            try:
                os.setxattr(path, 'user.zorvane.note', b'kept')
                noted = True
            except OSError:
                noted = False

            def kept(what):
                st = os.stat(path)
                got = stat.S_IMODE(st.st_mode)
                assert got == mode, '%s: mode %o became %o' % (what, mode, got)
                assert (st.st_uid, st.st_gid) == (owner, group), \
                    '%s: %d:%d became %d:%d' % (what, owner, group, st.st_uid, st.st_gid)
                if noted:
                    assert os.getxattr(path, 'user.zorvane.note') == b'kept', what
                assert os.listdir(work) == ['a.zip'], (what, os.listdir(work))

            update(path)
            kept('an update')
            read_back(path, after)
            drv('rename', win(path), 'two.bin', 'renamed.bin')
            kept('a rename')
            drv('rename', win(path), 'renamed.bin', 'two.bin')
            drv('comment', win(path), 'a note')
            kept('a comment')
            drv('delete', win(path), 'added.txt')
            drv('add', win(path), 'added.txt', win(added))
            kept('a delete and an add')
            read_back(path, after)
            # A repair in place puts a new file there too, and keeps all that as well.
            lose_directory(path)
            drv('repair', win(path))
            kept('a repair')
            read_back(path, after)

    def symlinks():
        work = os.path.join(tmp, 'links')
        for relative in (False, True):
            fresh(work)
            os.makedirs(os.path.join(work, 'real'))
            target = os.path.join(work, 'real', 'target.zip')
            shutil.copyfile(original, target)
            os.chmod(target, 0o600)
            link = os.path.join(work, 'link.zip')
            os.symlink('real/target.zip' if relative else target, link)
            update(link)
            assert os.path.islink(link), 'the link became a file'
            assert os.readlink(link) == ('real/target.zip' if relative else target)
            assert stat.S_IMODE(os.stat(target).st_mode) == 0o600
            read_back(target, after)
            lose_directory(link)
            drv('repair', win(link))
            assert os.path.islink(link), 'a repair made the link a file'
            assert stat.S_IMODE(os.stat(target).st_mode) == 0o600
            read_back(target, after)
            assert sorted(os.listdir(work)) == ['link.zip', 'real']
            assert os.listdir(os.path.join(work, 'real')) == ['target.zip']

    def hard_links():
        work = os.path.join(tmp, 'hard')
        fresh(work)
        first, second = os.path.join(work, 'a.zip'), os.path.join(work, 'b.zip')
        shutil.copyfile(original, first)
        os.link(first, second)
        r = drv('delete', win(second), 'one.txt', expect=None)
        assert r.returncode != 0, 'a hard-linked archive was updated'
        message = (r.stdout + r.stderr).decode(errors='replace')
        assert 'hard link' in message and 'b.zip' in message, message
        assert os.stat(first).st_ino == os.stat(second).st_ino and os.stat(first).st_nlink == 2
        # Nor is one of two names rebuilt in place.
        with open(original, 'rb') as f:
            whole = f.read()
        lose_directory(second)
        r = drv('repair', win(second), expect=None)
        assert r.returncode != 0 and 'hard link' in (r.stdout + r.stderr).decode(errors='replace'), r
        assert os.stat(first).st_ino == os.stat(second).st_ino and os.stat(first).st_nlink == 2
        with open(first, 'r+b') as f:
            f.write(whole)
        with open(original, 'rb') as f, open(first, 'rb') as g:
            assert f.read() == g.read()
        assert sorted(os.listdir(work)) == ['a.zip', 'b.zip']

    def ours(folder):
        """A name of the form our updates give their replacements: random digits and their check."""
        rnd = os.urandom(16)
        h = 0x5A46D00D ^ 0x811C9DC5
        for b in rnd:
            h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
        return os.path.join(folder, '~zf' + rnd.hex() + h.to_bytes(4, 'big').hex() + '.tmp')

    def leftovers():
        work = os.path.join(tmp, 'left')
        fresh(work)
        path = os.path.join(work, 'a.zip')
        shutil.copyfile(original, path)
        # What killed updates leave goes; the user's files of every near name stay, whatever they hold.
        for _ in range(3):
            with open(ours(work), 'wb') as f:
                f.write(b'PK\3\4' + os.urandom(5000))
        users = ['~zf12.tmp', '~ZF1.TMP', '~zfbeef.tmp', '~zf0.tmp', '~zf1A2B.tmp', '~ZFFFFF.TMP',
                 '~zfnotours.tmp', 'keep.tmp', '~zf' + 'f' * 40 + '.tmp',
                 os.path.basename(ours(work))[:-4] + '.TMP', os.path.basename(ours(work)).upper()]
        for name in users:
            with open(os.path.join(work, name), 'wb') as f:
                f.write(b'PK\3\4 mine')
        update(path)
        read_back(path, after)
        assert sorted(os.listdir(work)) == sorted(['a.zip'] + users), os.listdir(work)
        for name in users:
            assert open(os.path.join(work, name), 'rb').read() == b'PK\3\4 mine', name

    def deep_folders():
        # Folders whose Windows path is up to the length the host takes (4096 bytes a path): every
        # update works there and leaves nothing beside the archive; peers read the result.
        for length in (200, 248, 259, 260, 261, 300, 340, 1000, 2000, 4000):
            work = os.path.join(tmp, 'deep')
            shutil.rmtree(work, ignore_errors=True)
            folder = work
            need = length - len(win(os.path.join(work, 'a.zip')))
            while need > 0:
                part = 'd' * min(need - 1, 200) if need > 1 else ''
                if not part:
                    break
                folder = os.path.join(folder, part)
                need -= len(part) + 1
            os.makedirs(folder)
            path = os.path.join(folder, 'a.zip')
            shutil.copyfile(original, path)
            update(path)
            drv('comment', win(path), 'deep')
            read_back(path, after)
            assert os.listdir(folder) == ['a.zip'], (length, os.listdir(folder))
            # Its directory lost and rebuilt in place: the rebuilt archive takes the damaged one's place.
            lose_directory(path)
            drv('repair', win(path))
            read_back(path, after)
            assert os.listdir(folder) == ['a.zip'], (length, os.listdir(folder))
            # An archive there named by a link: the file it names is updated, and the link stays.
            target = os.path.join(folder, 't.zip')
            shutil.copyfile(original, target)
            link = os.path.join(folder, 'l.zip')
            os.symlink('t.zip', link)
            update(link)
            assert os.path.islink(link), (length, 'the link became a file')
            read_back(target, after)
            os.remove(link)
            os.remove(target)
            # Extracted there twice: the second time each file is replaced through a new file beside it.
            out = os.path.join(folder, 'o')
            for _ in range(2):
                drv('extract', win(path), win(out))
                assert tree_files(out) == after, (length, sorted(tree_files(out)))
            shutil.rmtree(out)
        shutil.rmtree(os.path.join(tmp, 'deep'), ignore_errors=True)

    def missing_archive():
        work = os.path.join(tmp, 'missing')
        # Commands that change an archive but never make one: each reports a missing archive by its name and
        # leaves the folder empty; beside it, the same command on an archive that is there does its work.
        changes = (
            (('delete', 'one.txt'), lambda names: 'one.txt' not in names),
            (('rename', 'one.txt', 'renamed.txt'), lambda names: 'renamed.txt' in names),
            (('comment', 'a note'), lambda names: len(names) == len(FILES)),
        )
        for args, done in changes:
            fresh(work)
            r = drv(args[0], win(os.path.join(work, 'none.zip')), *args[1:], expect=3)
            assert 'none.zip' in r.stderr.decode(errors='replace'), (args, r.stderr)
            assert os.listdir(work) == [], (args, os.listdir(work))
            path = os.path.join(work, 'a.zip')
            shutil.copyfile(original, path)
            drv(args[0], win(path), *args[1:])
            with zipfile.ZipFile(path) as z:
                assert done(z.namelist()), (args, z.namelist())
        # Adding to an archive that is not there makes it; a command line that is refused makes nothing.
        fresh(work)
        drv('addfiles', win(os.path.join(work, 'bad.zip')), win(src), '*.txt', '-bogus', expect=2)
        assert os.listdir(work) == [], os.listdir(work)
        path = os.path.join(work, 'new.zip')
        drv('addfiles', win(path), win(src), '*.txt')
        with zipfile.ZipFile(path) as z:
            assert sorted(z.namelist()) == ['one.txt', 'three.txt'], z.namelist()


    def paused(args, at, meanwhile):
        """Runs the driver until the event at (or, where at is a function, until it answers true), does
        meanwhile() there as another program would, and lets it end; its result."""
        signal = os.path.join(tmp, 'signal')
        if os.path.exists(signal):
            os.remove(signal)
        env = dict(os.environ)
        if not callable(at):
            env.update(ZIPDRV_WAIT_AT=at, ZIPDRV_SIGNAL=win(signal))
        reached = at if callable(at) else lambda: os.path.exists(signal)
        p = subprocess.Popen([wine_run, build, driver] + list(args), stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
        deadline = time.monotonic() + 300
        while not reached() and p.poll() is None and time.monotonic() < deadline:
            time.sleep(0.005)
        assert reached(), 'the driver never reached %s' % at
        meanwhile()
        if os.path.exists(signal):
            os.remove(signal)
        out, err = p.communicate(timeout=300)
        return p.returncode, (out + err).decode(errors='replace')

    LARGE = {'l%d.bin' % i: os.urandom(8 << 20) for i in range(4)}
    large_src = os.path.join(tmp, 'large')
    os.makedirs(large_src)
    for name, data in LARGE.items():
        with open(os.path.join(large_src, name), 'wb') as f:
            f.write(data)
    large = os.path.join(tmp, 'large.zip')
    drv('create', win(large), '-m', '0', win(large_src))

    def renamed_onto_archive():
        # While an update (or a repair in place) holds a.zip, another program renames its own archive onto
        # that name: the change is refused, naming a.zip, and the other program's file stays whole. Beside
        # it, the same operation paused the same way with nothing renamed does its work.
        work = os.path.join(tmp, 'onto')
        other_bytes = None
        cases = (
            ('delete', lambda path: ['delete', win(path), 'one.txt'], 'overall-end', False),
            ('add', lambda path: ['add', win(path), 'added.txt', win(added)], 'overall-end', False),
            # A repair says nothing while it runs: the rename follows the appearance of the file it
            # rebuilds the archive into, which takes its place only once the entries (32 MB) are copied.
            ('repair', lambda path: ['repair', win(path)],
             lambda: any(n.startswith('~zf') for n in os.listdir(work)), True),
        )
        for name, args, at, damaged in cases:
            for rename in (True, False):
                fresh(work)
                path = os.path.join(work, 'a.zip')
                shutil.copyfile(large if damaged else original, path)
                os.chmod(path, 0o640)
                if damaged:
                    lose_directory(path)
                other = os.path.join(work, 'other.zip')
                with zipfile.ZipFile(other, 'w') as z:
                    z.writestr('other.txt', b'the other program\'s own\n' * 100)
                other_bytes = open(other, 'rb').read()
                rc, said = paused(args(path), at,
                                  (lambda: os.rename(other, path)) if rename else (lambda: None))
                if rename:
                    assert rc == 3, (name, rc, said)
                    assert 'a.zip' in said and 'another file was put under its name' in said, (name, said)
                    assert open(path, 'rb').read() == other_bytes, (name, 'the renamed file was replaced')
                    assert os.listdir(work) == ['a.zip'], (name, os.listdir(work))
                else:
                    assert rc == 0, (name, rc, said)
                    expected = dict(LARGE) if damaged else dict(after)
                    if name == 'delete':
                        del expected['added.txt']
                    elif name == 'add':
                        expected['one.txt'] = FILES['one.txt']
                    read_back(path, expected)
                    assert stat.S_IMODE(os.stat(path).st_mode) == 0o640
                    assert sorted(os.listdir(work)) == ['a.zip', 'other.zip'], (name, os.listdir(work))

    check('an update keeps the archive\'s mode, owner, group and extended attributes', modes)
    check('a file renamed onto the archive during an update or a repair stays, the change refused',
          renamed_onto_archive)
    check('an update through a symbolic link updates the file it names and keeps the link', symlinks)
    check('an archive of two names is refused, still one file', hard_links)
    check('an update removes what interrupted updates left beside the archive, and no file of the user\'s',
          leftovers)
    check('updates and extraction in folders of every path length up to the host\'s limit', deep_folders)
    check('a delete, rename or comment on an archive that does not exist makes none', missing_archive)
    shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print('%d failed: %s' % (len(failures), ', '.join(failures)))
        sys.exit(1)


main()
