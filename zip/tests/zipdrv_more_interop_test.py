#!/usr/bin/env python3
"""More checks of our driver (zipdrv.exe under Wine) against independent tools, one group per run:
  crypto  encrypted entries both ways: traditional and AES of every strength, and a wrong password refused
  sfx     a self-extracting archive made with our stub passes unzip and 7zz without offset complaints
  disk    files added and moved from disk form an archive that unzip tests and lists as expected
  volumes split sets both ways: Info-ZIP's opens with us, ours passes 7zz and joins with Info-ZIP
  names   long names stored whole; renames and updates of other tools' archives keep both headers in
          agreement; a local header naming its entry otherwise fails our test as it fails theirs
  records entries kept whole by updates whatever their records hold, or the update refused; archives with
          an unnamed entry, names with a colon, folders kept by their attribute, a misplaced directory;
          a record with a wrong offset named in the refusal, an AES field mended from the local header
  agreement  an entry's records (and data descriptor) that give other sizes or check sums once their Zip64
          fields are applied: updates refused by the entry's name, or every entry kept for every peer
Usage: zipdrv_more_interop_test.py <wine-run> <build> <zipdrv.exe> <group> [<sfxstub.exe>]"""
import os, re, shutil, struct, subprocess, sys, tempfile, zipfile, zlib

from interop_driver import check, driver_runner, failures, tree_files, win

wine_run, build, driver, group = sys.argv[1:5]
drv = driver_runner(wine_run, build, driver)
stub = sys.argv[5] if len(sys.argv) > 5 else None
PASSWORD = 'secret'


def run(*cmd, cwd=None, stdin=subprocess.DEVNULL):
    r = subprocess.run(list(cmd), cwd=cwd, capture_output=True, timeout=600, stdin=stdin)
    if r.returncode != 0:
        raise AssertionError('%s -> %d: %s%s' % (' '.join(cmd), r.returncode, r.stdout.decode(errors='replace'),
                                                r.stderr.decode(errors='replace')))
    return r.stdout.decode(errors='replace') + r.stderr.decode(errors='replace')


def make_tree(root):
    os.makedirs(os.path.join(root, 'sub', 'deeper'))
    with open(os.path.join(root, 'text.txt'), 'w') as f:
        f.write(''.join('line %d of a log\n' % i for i in range(5000)))
    with open(os.path.join(root, 'sub', 'random.bin'), 'wb') as f:
        f.write(os.urandom(70000))
    open(os.path.join(root, 'empty.txt'), 'w').close()
    with open(os.path.join(root, 'sub', 'deeper', 'small.txt'), 'w') as f:
        f.write('hi\n')
    with open(os.path.join(root, 'sub', 'notes.log'), 'w') as f:
        f.write('a log that masks leave out\n')


def fresh(tmp, name):
    path = os.path.join(tmp, name)
    os.makedirs(path)
    return path


def crypto(tmp, src, expected):
    env = {'ZIPDRV_PASSWORD': PASSWORD}

    def bsdtar_extracts(path, name):
        out = fresh(tmp, 'bsd-' + name)
        run('bsdtar', '--passphrase', PASSWORD, '-xf', path, '-C', out)
        got = tree_files(out)
        assert got == expected, sorted(set(got) ^ set(expected))

    def ours_traditional():
        path = os.path.join(tmp, 'ours-trad.zip')
        drv('create', win(path), '-m', '6', win(src), env=env)
        run('unzip', '-tqq', '-P', PASSWORD, path)
        run('7zz', 't', '-p' + PASSWORD, path)
        with zipfile.ZipFile(path) as z:
            z.setpassword(PASSWORD.encode())
            assert {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()} == expected
        bsdtar_extracts(path, 'trad')
        drv('test', win(path), env={'ZIPDRV_PASSWORD': 'wrong'}, expect=1)
    check('our traditional entries are read by unzip, zipfile, 7zz and bsdtar; a wrong password is refused',
          ours_traditional)

    def ours_aes(bits):
        def go():
            path = os.path.join(tmp, 'ours-aes%s.zip' % bits)
            drv('create', win(path), '-m', '6', win(src), env=dict(env, ZIPDRV_AES=bits))
            with zipfile.ZipFile(path) as z:
                for i in z.infolist():
                    if not i.is_dir():
                        assert i.compress_type == 99, (i.filename, i.compress_type)
            run('7zz', 't', '-p' + PASSWORD, path)
            listing = run('7zz', 'l', '-slt', '-p' + PASSWORD, path)
            assert 'AES-%s' % bits in listing, listing[-400:]
            if bits != '192':  # bsdtar knows only the two common strengths
                bsdtar_extracts(path, 'aes' + bits)
            drv('test', win(path), env=env)
            drv('test', win(path), env={'ZIPDRV_PASSWORD': 'wrong'}, expect=1)
        return go
    for bits in ('128', '192', '256'):
        check('our AES-%s entries are read by the other tools; a wrong password is refused' % bits, ours_aes(bits))

    def extract_theirs(path, name):
        out = fresh(tmp, 'x-' + name)
        drv('test', win(path), env=env)
        drv('extract', win(path), win(out) + '\\', env=env)
        got = tree_files(out)
        assert got == expected, sorted(set(got) ^ set(expected))
        drv('test', win(path), env={'ZIPDRV_PASSWORD': 'wrong'}, expect=1)

    def theirs(name, cmd):
        def go():
            path = os.path.join(tmp, 'theirs-%s.zip' % name)
            run(*[a.replace('@OUT@', path) for a in cmd], cwd=src)
            extract_theirs(path, name)
        return go
    check('we read and refuse a wrong password for traditional entries of 7zz',
          theirs('7zz-zipcrypto', ['7zz', 'a', '-tzip', '-p' + PASSWORD, '-mem=ZipCrypto', '@OUT@', '.']))
    check('we read and refuse a wrong password for AES-256 entries of bsdtar',
          theirs('bsdtar-aes', ['bsdtar', '--format', 'zip', '--options', 'zip:encryption=aes256', '--passphrase',
                                PASSWORD, '-cf', '@OUT@', '.']))


def sfx(tmp, src, expected):
    assert stub, 'the sfx group needs the stub program'
    archive = os.path.join(tmp, 'plain.zip')
    drv('create', win(archive), '-m', '6', win(src))

    def tools_read_without_offset_warnings():
        out = os.path.join(tmp, 'selfx.exe')
        drv('sfx', win(archive), win(stub), win(out))
        data = open(out, 'rb').read()
        assert data.startswith(open(stub, 'rb').read()), 'the stub does not lead the output'
        for cmd in (['unzip', '-t', out], ['7zz', 't', out]):
            text = run(*cmd)
            assert 'warning' not in text.lower() and 'offset' not in text.lower(), text
        with zipfile.ZipFile(out) as z:
            assert z.testzip() is None
            assert {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()} == expected
        # The output is a real program: it runs and says what it is.
        r = subprocess.run([wine_run, build, out], capture_output=True, timeout=300)
        assert r.returncode == 0 and b'self-extracting stub' in r.stdout, r
    check('a self-extracting archive passes unzip and 7zz without offset warnings and runs',
          tools_read_without_offset_warnings)

    def refusals_leave_nothing():
        drv('sfx', win(archive), win(stub), win(archive), expect=3)
        with zipfile.ZipFile(archive) as z:
            assert z.testzip() is None
    check('a self-extracting archive is refused over its own archive', refusals_leave_nothing)

    def any_stub_goes_in_front():
        # A stub need not be a program: a script goes in front as it is, and the tools read what follows.
        script = os.path.join(tmp, 'script.sh')
        open(script, 'wb').write(b'#!/bin/sh\necho not a program at all\n' * 10)
        out = os.path.join(tmp, 'script.zip')
        drv('sfx', win(archive), win(script), win(out))
        assert open(out, 'rb').read().startswith(open(script, 'rb').read())
        text = run('unzip', '-t', out)
        assert 'warning' not in text.lower() and 'offset' not in text.lower(), text
        # 7-Zip notes any stub that is no program it knows as an offset, and finds the stub's true size.
        text = run('7zz', 't', out)
        assert 'Everything is Ok' in text and 'Embedded Stub Size = 360' in text, text
        with zipfile.ZipFile(out) as z:
            assert {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()} == expected
    check('any stub file goes in front of a self-extracting archive', any_stub_goes_in_front)


def disk(tmp, src, expected):
    def added():
        path = os.path.join(tmp, 'added.zip')
        drv('addfiles', win(path), win(src), '*.txt', '-r', '-x', 'small.*')
        run('unzip', '-tqq', path)
        names = set(zipfile.ZipFile(path).namelist())
        assert names == {'text.txt', 'empty.txt'}, names
        drv('addfiles', win(path), win(src), '*.*', '-r')
        text = run('unzip', '-Z1', path)
        files = {n for n in text.split('\n') if n and not n.endswith('/')}
        assert files == set(expected), sorted(files ^ set(expected))
        with zipfile.ZipFile(path) as z:
            assert {n: z.read(n) for n in files} == expected
        assert tree_files(src) == expected, 'adding changed the sources'
    check('files added from disk with recursion and an exclusion pass unzip with the expected names', added)

    def moved():
        copy = os.path.join(tmp, 'tomove')
        shutil.copytree(src, copy)
        path = os.path.join(tmp, 'moved.zip')
        drv('move', win(path), win(copy), '*.*', '-r', '-x', '*.log')
        run('unzip', '-tqq', path)
        text = run('unzip', '-Z1', path)
        files = {n for n in text.split('\n') if n and not n.endswith('/')}
        want = {k for k in expected if not k.endswith('.log')}
        assert files == want, sorted(files ^ want)
        left = tree_files(copy)
        assert left == {'sub/notes.log': expected['sub/notes.log']}, sorted(left)
    check('moved files pass unzip with the expected names and only the excluded file stays', moved)


def volumes(tmp, src, expected):
    # Entries of at most 50 KB over volumes of 64 KB: Info-ZIP's joiner mis-copies an entry that runs over
    # more than two volumes, even in a set it wrote itself.
    vsrc = fresh(tmp, 'vsrc')
    os.makedirs(os.path.join(vsrc, 'sub'))
    for i in range(1, 5):
        with open(os.path.join(vsrc, 'sub', 'r%d.bin' % i), 'wb') as f:
            f.write(os.urandom(50000))
    with open(os.path.join(vsrc, 'text.txt'), 'w') as f:
        f.write(''.join('line %d of a log\n' % i for i in range(20000)))
    open(os.path.join(vsrc, 'empty.txt'), 'w').close()
    with open(os.path.join(vsrc, 'sub', 'small.txt'), 'w') as f:
        f.write('hi\n')
    vexpected = tree_files(vsrc)

    def theirs_opens():
        theirs = os.path.join(tmp, 'theirs.zip')
        run('zip', '-q', '-r', '-s', '64k', theirs, '.', cwd=vsrc)
        assert os.path.exists(os.path.join(tmp, 'theirs.z03')), os.listdir(tmp)
        drv('test', win(theirs))
        out = fresh(tmp, 'theirs-out')
        drv('extract', win(theirs), win(out))
        assert tree_files(out) == vexpected, sorted(tree_files(out))
    check('a split set of Info-ZIP opens, tests and extracts with us', theirs_opens)

    def ours_read_by_tools():
        folder = fresh(tmp, 'ours')
        ours = os.path.join(folder, 'ours.zip')
        drv('create', win(ours), '-m', '6', '-split', '65536', win(vsrc))
        names = sorted(os.listdir(folder))
        want = ['ours.Z%02d' % i for i in range(1, len(names))] + ['ours.zip']
        assert len(names) >= 4 and names == want, names
        assert all(os.path.getsize(os.path.join(folder, n)) <= 65536 for n in names)
        # The tools look for lower-case volume names; on Windows, where the set lives, names are case-blind.
        for n in names[:-1]:
            os.symlink(n, os.path.join(folder, n.lower()))
        text = run('7zz', 't', ours)
        assert 'Everything is Ok' in text and 'warning' not in text.lower(), text
        joined = os.path.join(tmp, 'joined.zip')
        run('zip', '-s', '0', ours, '--out', joined)
        run('unzip', '-tqq', joined)
        with zipfile.ZipFile(joined) as z:
            assert {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()} == vexpected
    check('our split set passes 7zz and joins with Info-ZIP into an archive unzip tests', ours_read_by_tools)

    def self_extracting_set():
        assert stub, 'the volumes group needs the stub program'
        folder = fresh(tmp, 'sfxset')
        setup = os.path.join(folder, 'setup.exe')
        # The program is larger than the later volumes: the first one gets a size of its own.
        first = str(os.path.getsize(stub) + 30000)
        drv('create', win(setup), '-m', '6', '-split', '65536', '-first', first, '-sfx', win(stub), win(vsrc))
        names = sorted(os.listdir(folder))
        assert names[0] == 'setup.Z02' and names[-2:] == ['setup.ZIP', 'setup.exe'], names
        assert open(setup, 'rb').read().startswith(open(stub, 'rb').read())
        out = fresh(tmp, 'sfx-out')
        drv('extract', win(setup), win(out))
        assert tree_files(out) == vexpected, sorted(tree_files(out))
    check('a self-extracting split set starts with the program, ends with the .ZIP volume and reads back',
          self_extracting_set)


def names(tmp, src, expected):
    def peers_accept(path, want):
        """unzip, 7zz (without a header warning), Python and bsdtar (also from a pipe) read want from path."""
        run('unzip', '-tqq', path)
        text = run('7zz', 't', path)
        assert 'Everything is Ok' in text and 'warning' not in text.lower(), text
        with zipfile.ZipFile(path) as z:  # also compares every local name with the directory's
            # zipfile reads a name without bit 11 as code page 437, where Info-ZIP stored UTF-8.
            got = {(i.filename if i.flag_bits & 0x800 else i.filename.encode('cp437').decode()): z.read(i)
                   for i in z.infolist() if not i.is_dir()}
        assert got == want, sorted(set(got) ^ set(want))
        listing = run('bsdtar', '-tf', path).split('\n')
        assert set(want) <= set(listing), listing
        with open(path, 'rb') as f:
            piped = subprocess.run(['bsdtar', '-xOf', '-'], stdin=f, capture_output=True, timeout=600)
        assert piped.returncode == 0 and len(piped.stdout) == sum(map(len, want.values())), piped.stderr

    def long_names():
        # Two files whose UTF-8 names differ only past 254 bytes.
        tree = fresh(tmp, 'long')
        folder = os.path.join(tree, 'Ж' * 100)
        os.makedirs(folder)
        want = {}
        for n in '12':
            name = 'Ж' * 60 + n + '.txt'
            with open(os.path.join(folder, name), 'w') as f:
                f.write('file ' + n)
            want['Ж' * 100 + '/' + name] = ('file ' + n).encode()
        path = os.path.join(tmp, 'long.zip')
        drv('create', win(path), '-m', '6', win(tree))
        peers_accept(path, want)
        out = fresh(tmp, 'long-out')
        drv('extract', win(path), win(out) + '\\')
        assert tree_files(out) == want, sorted(tree_files(out))
    check('long UTF-8 names are stored whole and read back by every tool', long_names)

    def renamed_force_zip64():
        # Python keeps the sizes of a force_zip64 entry in the local header's Zip64 field only.
        path = os.path.join(tmp, 'force64.zip')
        data = os.urandom(200000)
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            with z.open('big.bin', 'w', force_zip64=True) as f:
                f.write(data)
            z.writestr('small.txt', 'small')
        drv('rename', win(path), 'big.bin', 'renamed.bin')
        peers_accept(path, {'renamed.bin': data, 'small.txt': b'small'})
        drv('test', win(path))
    check('renaming an entry whose local header alone has Zip64 sizes leaves a header every tool reads',
          renamed_force_zip64)

    def updates_keep_names(tool, cmd, env=None):
        def go():
            tree = fresh(tmp, 'tree-' + tool)
            for rel, body in (('Grüße/Straße.txt', b'strasse'), ('Ünïcödé €.txt', b'unicode'),
                              ('plain.txt', b'plain')):
                os.makedirs(os.path.dirname(os.path.join(tree, rel)), exist_ok=True)
                with open(os.path.join(tree, rel), 'wb') as f:
                    f.write(body)
            want = tree_files(tree)
            path = os.path.join(tmp, 'kept-%s.zip' % tool)
            if cmd:
                subprocess.run([a.replace('@OUT@', path) for a in cmd] + sorted(os.listdir(tree)), cwd=tree,
                               check=True, capture_output=True, env=dict(os.environ, **(env or {})))
            else:
                with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
                    for rel in sorted(want):
                        z.write(os.path.join(tree, rel), rel)
            with zipfile.ZipFile(path) as z:
                before = {i.orig_filename: i.flag_bits & 0x800 for i in z.infolist()}
            added = os.path.join(tmp, 'added-%s.txt' % tool)
            with open(added, 'wb') as f:
                f.write(b'added')
            drv('add', win(path), 'added.txt', win(added))
            peers_accept(path, dict(want, **{'added.txt': b'added'}))
            with zipfile.ZipFile(path) as z:
                after = {i.orig_filename: i.flag_bits & 0x800 for i in z.infolist()}
            assert all(after.get(n) == f for n, f in before.items()), (before, after)
            drv('test', win(path))
        return go
    check('an add keeps the names and flags of Info-ZIP entries (UTF-8 without the flag)',
          updates_keep_names('infozip', ['zip', '-qr', '@OUT@'], env={'LC_ALL': 'C'}))
    check('an add keeps the names and flags of bsdtar entries',
          updates_keep_names('bsdtar', ['bsdtar', '--format', 'zip', '-cf', '@OUT@']))
    check('an add keeps the names and flags of 7-Zip entries',
          updates_keep_names('7zz', ['7zz', 'a', '-tzip', '@OUT@']))
    check('an add keeps the names and flags of Python entries (flag bit 11)', updates_keep_names('python', None))

    def local_name_differs():
        path = os.path.join(tmp, 'differ.zip')
        with zipfile.ZipFile(path, 'w') as z:
            z.writestr('shown.txt', 'shown data')
            z.writestr('other.txt', 'other data')
        data = bytearray(open(path, 'rb').read())
        assert data[30:39] == b'shown.txt'
        data[30:39] = b'known.exe'  # the first local header only
        open(path, 'wb').write(bytes(data))
        # unzip warns and Python refuses; a reader of local headers alone sees the other name (7-Zip
        # 26 says nothing).
        r = subprocess.run(['unzip', '-t', path], capture_output=True, timeout=600)
        assert r.returncode != 0 and b'mismatching "local" filename' in r.stdout, r.stdout
        with open(path, 'rb') as f:
            assert 'known.exe' in run('bsdtar', '-tf', '-', stdin=f)
        with zipfile.ZipFile(path) as z:
            try:
                z.read('shown.txt')
                raise AssertionError('zipfile read an entry whose names differ')
            except zipfile.BadZipFile:
                pass
        r = drv('test', win(path), expect=1)
        assert 'shown.txt' in r.stdout.decode(errors='replace') + r.stderr.decode(errors='replace'), r
        out = fresh(tmp, 'differ-out')
        drv('extract', win(path), win(out) + '\\')
        assert tree_files(out) == {'shown.txt': b'shown data', 'other.txt': b'other data'}, tree_files(out)
    check('a local header naming its entry otherwise fails our test as it fails the others; extraction '
          'goes by the directory', local_name_differs)


def records(tmp, src, expected):
    def stored(path, entries, central=None, local=None):
        """A stored archive of (name, data, flags, attributes) entries; central(i, record) and local(i,
        header) may return changed bytes of an entry's records."""
        out, cd = b'', b''
        for i, (name, data, flags, attr) in enumerate(entries):
            crc = zlib.crc32(data)
            h = struct.pack('<IHHHHHIIIHH', 0x04034B50, 20, flags, 0, 0, 0x5421, crc, len(data), len(data),
                            len(name), 0) + name
            r = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 20, 20, flags, 0, 0, 0x5421, crc, len(data),
                            len(data), len(name), 0, 0, 0, 0, attr, len(out)) + name
            out += (local(i, h) if local else h) + data
            cd += central(i, r) if central else r
        with open(path, 'wb') as f:
            f.write(out + cd + struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, len(entries), len(entries), len(cd),
                                           len(out), 0))

    def three(path, central=None):
        stored(path, [(n.encode(), n[0].encode() * 1000, 0, 0x20) for n in ('a.txt', 'b.txt', 'c.txt')],
               central)

    def peers_read(path):
        """What unzip and 7zz extract from path, warnings or not, by tool."""
        out = {}
        for tool, cmd in (('unzip', ['unzip', '-qo', path, '-d', '@']), ('7zz', ['7zz', 'x', '-y', '-o@', path])):
            target = tempfile.mkdtemp(dir=tmp)
            subprocess.run([a.replace('@', target) for a in cmd], capture_output=True, timeout=600)
            out[tool] = tree_files(target)
        return out

    def zip64_field_short_of_its_sizes():
        # b's central Zip64 field lacks the sizes its markers ask for (4 bytes: both, 8: the compressed
        # one); unzip reads b by its local header. Deleting a moves b: whole, with c after it.
        for size in (4, 8):
            def short(i, r):
                if i != 1:
                    return r
                field = struct.pack('<HH', 1, size) + struct.pack('<Q', 1000)[:size]
                return r[:20] + b'\xff' * 8 + r[28:30] + struct.pack('<H', len(field)) + r[32:] + field
            path = os.path.join(tmp, 'short%d.zip' % size)
            three(path, short)
            truth = {n: n[0].encode() * 1000 for n in ('b.txt', 'c.txt')}
            before = peers_read(path)
            assert before['unzip']['b.txt'] == truth['b.txt'], sorted(before['unzip'])
            drv('delete', win(path), 'a.txt')
            after = peers_read(path)
            # What a tool read right before it reads right after (7zz, which gave b no data, now may).
            for tool, files in before.items():
                right = {n for n, data in files.items() if truth.get(n) == data}
                assert all(after[tool].get(n) == truth[n] for n in right), (tool, size, sorted(after[tool]))
            r = subprocess.run(['unzip', '-t', path], capture_output=True, timeout=600)
            assert b'overlapped' not in r.stdout + r.stderr, r.stdout
    check('an update moves an entry whose Zip64 field lacks its sizes whole, as unzip reads it',
          zip64_field_short_of_its_sizes)

    def records_that_disagree():
        # b's central record gives another method, check sum, size or name than its local header: peers
        # read b otherwise than its record says. Updates are refused, naming archive and entry, and the
        # file stays as it was.
        damage = {'method': lambda r: r[:10] + b'\x08' + r[11:],
                  'crc': lambda r: r[:16] + bytes([r[16] ^ 1]) + r[17:],
                  'size': lambda r: r[:20] + b'\xe7' + r[21:24] + b'\xe7' + r[25:],
                  'name': lambda r: r[:46] + b'x' + r[47:]}
        for what, change in damage.items():
            path = os.path.join(tmp, 'disagree-%s.zip' % what)
            three(path, lambda i, r: change(r) if i == 1 else r)
            data = open(path, 'rb').read()
            before = peers_read(path)
            added = os.path.join(tmp, 'added.txt')
            open(added, 'wb').write(b'added')
            for args in (('delete', win(path), 'a.txt'), ('add', win(path), 'new.txt', win(added))):
                r = drv(*args, expect=3)
                message = r.stderr.decode(errors='replace')
                assert ('x.txt' if what == 'name' else 'b.txt') in message and 'Cannot update' in message, message
                assert open(path, 'rb').read() == data, (what, args[0])
            assert peers_read(path) == before, what
    check('updates refuse entries whose central record and local header disagree, and keep the file',
          records_that_disagree)

    def zip64_sizes_resolved():
        # a.txt (deflated) between z.txt and b.txt; its central record marks both sizes and its Zip64
        # field gives them. The check compares what the record resolves to with the local header, and only
        # the first Zip64 field counts, as peers read it.
        text = b'the quick brown fox jumps over the lazy dog\n' * 40
        plain = os.path.join(tmp, 'z64plain.zip')
        with zipfile.ZipFile(plain, 'w') as z:
            z.writestr('z.txt', b'z' * 300)
            z.writestr(zipfile.ZipInfo('a.txt'), text, zipfile.ZIP_DEFLATED)
            z.writestr('b.txt', b'b' * 300)
        base = open(plain, 'rb').read()
        end = base.rfind(b'PK\x05\x06')
        cd_at = struct.unpack_from('<I', base, end + 16)[0]
        rec = [m.start() for m in re.finditer(b'PK\x01\x02', base[cd_at:end])]
        a_at = cd_at + rec[1]
        a_real = struct.unpack_from('<I', base, a_at + 20)[0]

        def with_a_fields(*fields):
            r = bytearray(base[a_at:cd_at + rec[2]])
            extra = b''.join(struct.pack('<HHQQ', 1, 16, text_size, comp) for text_size, comp in fields)
            r[20:28] = b'\xff' * 8
            struct.pack_into('<H', r, 30, struct.unpack_from('<H', r, 30)[0] + len(extra))
            name_end = 46 + struct.unpack_from('<H', r, 28)[0]
            r[name_end:name_end] = extra
            cd = base[cd_at:a_at] + bytes(r) + base[cd_at + rec[2]:end]
            tail = bytearray(base[end:])
            struct.pack_into('<I', tail, 12, len(cd))
            return base[:cd_at] + cd + bytes(tail)

        cases = (('one', [(len(text), 1)], False), ('large', [(len(text), a_real + 4000)], False),
                 ('second', [(len(text), a_real), (len(text), 1)], True))
        for label, fields, kept in cases:
            path = os.path.join(tmp, 'z64-%s.zip' % label)
            data = with_a_fields(*fields)
            open(path, 'wb').write(data)
            if not kept:
                r = drv('delete', win(path), 'z.txt', expect=3)
                message = r.stderr.decode(errors='replace')
                assert '"a.txt"' in message and '"b.txt"' not in message, (label, message)
                assert open(path, 'rb').read() == data, label
                continue
            drv('delete', win(path), 'z.txt')
            got = peers_read(path)
            for tool, files in got.items():
                assert files == {'a.txt': text, 'b.txt': b'b' * 300}, (label, tool, sorted(files))
            with zipfile.ZipFile(path) as z:
                assert z.read('a.txt') == text and z.testzip() is None
            run('unzip', '-tqq', path)
    check('an entry whose Zip64 field and local header give different sizes is refused by name; only the '
          'first Zip64 field counts', zip64_sizes_resolved)

    def unnamed_entry():
        path = os.path.join(tmp, 'unnamed.zip')
        stored(path, [(b'a.txt', b'first', 0, 0x20), (b'', b'', 0x800, 0x20), (b'c.txt', b'third', 0, 0x20)])
        added = os.path.join(tmp, 'new.txt')
        open(added, 'wb').write(b'added')
        drv('add', win(path), 'new.txt', win(added))
        run('unzip', '-tqq', path)
        text = run('7zz', 't', path)
        assert 'Everything is Ok' in text, text
        with zipfile.ZipFile(path) as z:
            assert z.namelist() == ['a.txt', '', 'c.txt', 'new.txt'], z.namelist()
            assert z.read('new.txt') == b'added'
    check('an archive with an unnamed entry between two others takes adds', unnamed_entry)

    def names_with_a_colon():
        path = os.path.join(tmp, 'colon.zip')
        stored(path, [(n.encode(), n.encode(), 0, 0x20) for n in ('x:y.txt', 'C:drel.txt', 'y.txt', 'drel.txt')])
        drv('delete', win(path), 'x:y.txt')
        drv('rename', win(path), 'C:drel.txt', 'renamed.txt')
        with zipfile.ZipFile(path) as z:
            assert sorted(z.namelist()) == ['drel.txt', 'renamed.txt', 'y.txt'], z.namelist()
            assert z.read('renamed.txt') == b'C:drel.txt'
        # A delete that matches nothing, by name or by mask, is no success.
        data = open(path, 'rb').read()
        drv('delete', win(path), 'q:none.txt', expect=1)
        drv('delete', win(path), '*.none', expect=1)
        assert open(path, 'rb').read() == data
        run('unzip', '-tqq', path)
    check('names with a colon or a drive are deleted and renamed by their stored name', names_with_a_colon)

    def folders_by_attribute():
        # "parent" and "lonely" are folders by their attribute alone, as 7zz and bsdtar take them; an entry
        # with data stays a file here (they make it a folder and lose its data).
        path = os.path.join(tmp, 'attr.zip')
        stored(path, [(b'parent', b'', 0, 0x10), (b'parent/child.txt', b'child', 0, 0x20), (b'lonely', b'', 0, 0x10),
                      (b'data.txt', b'payload', 0, 0x10)])
        ours, theirs = fresh(tmp, 'attr-ours'), fresh(tmp, 'attr-7zz')
        drv('extract', win(path), win(ours) + '\\')
        run('7zz', 'x', '-y', '-o' + theirs, path)
        for folder in ('parent', 'lonely'):
            assert os.path.isdir(os.path.join(ours, folder)) and os.path.isdir(os.path.join(theirs, folder)), folder
        assert tree_files(ours) == {'parent/child.txt': b'child', 'data.txt': b'payload'}, tree_files(ours)
    check('an entry without data and with the folder attribute is extracted as a folder', folders_by_attribute)

    def misplaced_directory():
        # The end record counts no entries and puts the directory 6 bytes into its first record: all eleven
        # are recovered and extracted, and the extraction and the test say the archive is damaged.
        path = os.path.join(tmp, 'endrec.zip')
        stored(path, [(b'f%02d.txt' % i, b'%d' % i * (i + 1), 0, 0x20) for i in range(11)])
        data = bytearray(open(path, 'rb').read())
        end = data.rfind(b'PK\x05\x06')
        struct.pack_into('<HHI', data, end + 8, 0, 0, struct.unpack_from('<I', data, end + 12)[0] - 6)
        open(path, 'wb').write(bytes(data))
        out, theirs = fresh(tmp, 'endrec-ours'), fresh(tmp, 'endrec-unzip')
        drv('extract', win(path), win(out) + '\\', expect=3)
        drv('test', win(path), expect=3)
        subprocess.run(['unzip', '-qo', path, '-d', theirs], capture_output=True, timeout=600)
        assert len(tree_files(out)) == 11 and tree_files(out) == tree_files(theirs), sorted(tree_files(out))
    check('a directory its end record misplaces is recovered and reported, never opened empty',
          misplaced_directory)

    def wrong_offset_blamed():
        # gamma/delta.txt's record points 5 bytes into entry data (its own or another's) or into a stub in
        # front: deleting alpha.txt is refused naming gamma, never the neighbours its claimed span covers.
        names = (b'alpha.txt', b'beta.txt', b'gamma/delta.txt', b'epse.txt')
        entries = [(n, n * (3000 // len(n)), 0, 0x20) for n in names]
        plain = os.path.join(tmp, 'blame.zip')
        stored(plain, entries)
        base = open(plain, 'rb').read()
        stub = b'\x5a' * 5000
        with_stub = bytearray(stub + base)
        for i in range(len(names)):  # offsets that count the stub
            at = with_stub.find(b'PK\x01\x02')
            for _ in range(i):
                at = with_stub.find(b'PK\x01\x02', at + 4)
            struct.pack_into('<I', with_stub, at + 42, struct.unpack_from('<I', with_stub, at + 42)[0] + 5000)
        end = with_stub.rfind(b'PK\x05\x06')
        struct.pack_into('<I', with_stub, end + 16, struct.unpack_from('<I', with_stub, end + 16)[0] + 5000)
        for label, data, into in (('own', base, 2), ('next', base, 3), ('first', base, 0),
                                  ('stub-own', bytes(with_stub), 2), ('stub', bytes(with_stub), None)):
            data = bytearray(data)
            if into is None:
                claimed = 5
            else:
                header = data.find(b'PK\x03\x04')
                for _ in range(into):
                    header = data.find(b'PK\x03\x04', header + 4)
                claimed = header + 30 + len(names[into]) + 5
            record = data.find(b'PK\x01\x02')
            for _ in range(2):
                record = data.find(b'PK\x01\x02', record + 4)
            struct.pack_into('<I', data, record + 42, claimed)
            path = os.path.join(tmp, 'blame-%s.zip' % label)
            open(path, 'wb').write(bytes(data))
            r = drv('delete', win(path), 'alpha.txt', expect=3)
            message = r.stderr.decode(errors='replace')
            assert '"gamma\\delta.txt"' in message and 'Cannot update' in message, (label, message)
            assert open(path, 'rb').read() == bytes(data), label
    check('an update refused for a record with a wrong offset names that record\'s entry', wrong_offset_blamed)

    def aes_field_lost_from_the_record():
        # The directory stands 189 bytes past where the end record says, and d/sub/small.txt's central AES
        # field is zeroed while its local one is whole: 7zz reads all six through the local headers. After
        # a comment change it must still read all six, as must we; zipfile, bsdtar and unzip list them.
        src7 = fresh(tmp, 'aes-src')
        files = {'a.txt': b'alpha\n' * 100, 'b.txt': b'beta\n' * 50, 'd/sub/small.txt': b'small secret\n',
                 'd/x.txt': b'x' * 3000, 'e.bin': os.urandom(5000), 'f.txt': b'f\n'}
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(src7, name)), exist_ok=True)
            open(os.path.join(src7, name), 'wb').write(data)

        def seven_reads(path):
            out = fresh(tmp, 'aes-7zz-%d' % len(os.listdir(tmp)))
            subprocess.run(['7zz', 'x', '-y', '-p' + PASSWORD, '-o' + out, path], capture_output=True, timeout=600)
            return {n for n, d in tree_files(out).items() if files.get(n) == d}

        for whole in (False, True):
            path = os.path.join(tmp, 'aes-lost-%d.zip' % whole)
            run('7zz', 'a', '-tzip', path, 'a.txt', 'b.txt', cwd=src7)
            run('7zz', 'a', '-tzip', '-p' + PASSWORD, '-mem=AES256', path, 'd/sub/small.txt', cwd=src7)
            run('7zz', 'a', '-tzip', path, 'd/x.txt', 'e.bin', 'f.txt', cwd=src7)
            data = bytearray(open(path, 'rb').read())
            directory = data.find(b'PK\x01\x02')
            record = data.find(b'd/sub/small.txt', directory) - 46
            field = data.find(b'\x01\x99\x07\x00', record)
            assert field > record, 'no AES field'
            if whole:
                data[field:field + 11] = bytes(11)
            else:
                data[field + 4:field + 11] = bytes(7)
            data[directory:directory] = bytes(189)
            open(path, 'wb').write(bytes(data))
            before = seven_reads(path)
            assert before == set(files), sorted(before)
            drv('comment', win(path), 'a note')
            assert seven_reads(path) == set(files), whole
            out = fresh(tmp, 'aes-ours-%d' % whole)
            drv('extract', win(path), win(out) + '\\', env={'ZIPDRV_PASSWORD': PASSWORD})
            assert tree_files(out) == files, sorted(tree_files(out))
            with zipfile.ZipFile(path) as z:
                assert z.comment == b'a note' and sorted(z.namelist()) == sorted(files), z.namelist()
                assert z.read('a.txt') == files['a.txt']
            listing = run('bsdtar', '-tf', path)
            assert all(n in listing for n in files), listing
            text = subprocess.run(['unzip', '-l', path], capture_output=True, timeout=600).stdout.decode()
            assert all(n in text for n in files), text
    check('a comment change gives a record whose AES field was lost the local header\'s', aes_field_lost_from_the_record)


def agreement(tmp, src, expected):
    """An entry's two records (and its data descriptor) told apart by the values they resolve to: a.txt,
    deflated between z.txt and b.txt, with one size or check sum given otherwise in one record, plainly or
    through a Zip64 field, in the first Zip64 field or a later one. Where they disagree, updates are refused
    naming a.txt and leave the file as it was, and extraction never gives wrong data; where they agree
    (a later Zip64 field is passed over, as peers pass it over) updates keep every entry for every peer."""
    text = b'the quick brown fox jumps over the lazy dog\n' * 40
    truth = {'z.txt': b'z' * 300, 'a.txt': text, 'b.txt': b'b' * 300}
    packed = zlib.compress(text, 6)[2:-4]
    U, C, CRC = len(text), len(packed), zlib.crc32(text)

    def field(*blocks):
        return b''.join(struct.pack('<HH', 1, 8 * len(b)) + b''.join(struct.pack('<Q', v) for v in b)
                        for b in blocks)

    def archive(local=None, central=None, descriptor=None):
        """local and central: (uncompressed, compressed) plainly, or ('zip64', [blocks]) with both sizes
        marked; descriptor: (form, signed, crc, compressed, uncompressed), which streams a.txt."""
        out, cd = b'', b''
        for name, data, packed_data, method in ((b'z.txt', truth['z.txt'], truth['z.txt'], 0),
                                                (b'a.txt', text, packed, 8),
                                                (b'b.txt', truth['b.txt'], truth['b.txt'], 0)):
            sizes = (len(data), len(packed_data))
            lh, rec = (local or sizes, central or sizes) if name == b'a.txt' else (sizes, sizes)
            streamed = name == b'a.txt' and descriptor is not None
            flags, crc = (8, 0) if streamed else (0, zlib.crc32(data))

            def encode(sizes):
                if sizes[0] == 'zip64':
                    return 0xFFFFFFFF, 0xFFFFFFFF, field(*sizes[1])
                return sizes[0], sizes[1], b''
            lu, lc, lx = encode(lh if not streamed or lh[0] == 'zip64' else (0, 0))
            offset = len(out)
            out += struct.pack('<IHHHHHIIIHH', 0x04034B50, 45, flags, method, 0, 0x21, crc, lc, lu, len(name),
                               len(lx)) + name + lx + packed_data
            if streamed:
                form, signed, dcrc, dc, du = descriptor
                out += (struct.pack('<I', 0x08074B50) if signed else b'') + struct.pack(
                    '<IQQ' if form == 64 else '<III', dcrc, dc, du)
            cu, cc, cx = encode(rec)
            cd += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014B50, 45, 45, flags, method, 0, 0x21, zlib.crc32(data),
                              cc, cu, len(name), len(cx), 0, 0, 0, 0x20, offset) + name + cx
        return out + cd + struct.pack('<IHHHHIIH', 0x06054B50, 0, 0, 3, 3, len(cd), len(out), 0)

    z64 = lambda *blocks: ('zip64', list(blocks))
    # (case: which record, which field, marker or plain value, which Zip64 field; archive; kept or refused)
    cases = (
        ('central compressed in its first Zip64 field', archive(central=z64((U, 1))), False),
        ('central compressed too large in its first Zip64 field', archive(central=z64((U, C + 4000))), False),
        ('central uncompressed in its first Zip64 field', archive(central=z64((U + 5, C))), False),
        ('central compressed plainly, local in its Zip64 field', archive(local=z64((U, C)), central=(U, 1)),
         False),
        ('local compressed in its first Zip64 field', archive(local=z64((U, 1))), False),
        ('local uncompressed in its first Zip64 field', archive(local=z64((U + 5, C))), False),
        ('central right first, wrong in a later Zip64 field', archive(central=z64((U, C), (U, 1))), True),
        ('central wrong first, right in a later Zip64 field', archive(central=z64((U, 1), (U, C))), False),
        ('local right first, wrong in a later Zip64 field', archive(local=z64((U, C), (U, 1))), True),
        ('both records marked, right in their Zip64 fields', archive(local=z64((U, C)), central=z64((U, C))),
         True),
        ('descriptor right, plain', archive(descriptor=(32, True, CRC, C, U)), True),
        ('descriptor right, Zip64 unsigned',
         archive(local=z64((0, 0)), central=z64((U, C)), descriptor=(64, False, CRC, C, U)), True),
        ('descriptor against central compressed in its Zip64 field',
         archive(central=z64((U, 1)), descriptor=(32, True, CRC, C, U)), False),
        ('descriptor against central compressed too large',
         archive(central=z64((U, C + 4000)), descriptor=(32, False, CRC, C, U)), False),
        ('descriptor uncompressed', archive(descriptor=(32, True, CRC, C, U + 5)), False),
        ('descriptor check sum', archive(descriptor=(32, True, CRC ^ 1, C, U)), False),
    )

    def peers_read_back(path, want):
        for cmd in (['unzip', '-tqq', path], ['7zz', 't', path]):
            run(*cmd)
        with zipfile.ZipFile(path) as z:
            assert z.testzip() is None and {n: z.read(n) for n in z.namelist()} == want, sorted(z.namelist())
        out = fresh(tmp, 'bsd-%d' % len(os.listdir(tmp)))
        run('bsdtar', '-xf', path, '-C', out)
        assert tree_files(out) == want, sorted(tree_files(out))

    for n, (label, data, kept) in enumerate(cases):
        def one_case():
            for op in ('delete', 'comment', 'extract'):
                path = os.path.join(tmp, 'agree%d-%s.zip' % (n, op))
                with open(path, 'wb') as f:
                    f.write(data)
                if op == 'extract':
                    out = fresh(tmp, 'agree%d-out' % n)
                    r = drv('extract', win(path), win(out), expect=0 if kept else None)
                    got = tree_files(out)
                    # a.txt may be refused, by its name alone; what comes out is right.
                    assert all(truth[k] == v for k, v in got.items()), (op, sorted(got))
                    message = r.stderr.decode(errors='replace')
                    assert r.returncode == 0 or ('a.txt' in message and 'b.txt' not in message), message
                    assert set(got) >= ({'z.txt', 'b.txt'} | ({'a.txt'} if kept else set())), sorted(got)
                    continue
                args = ('delete', win(path), 'z.txt') if op == 'delete' else ('comment', win(path), 'new')
                r = drv(*args, expect=0 if kept else 3)
                if kept:
                    want = {k: v for k, v in truth.items() if op != 'delete' or k != 'z.txt'}
                    peers_read_back(path, want)
                else:
                    message = r.stderr.decode(errors='replace')
                    assert '"a.txt"' in message and '"b.txt"' not in message, (op, message)
                    with open(path, 'rb') as f:
                        assert f.read() == data, op
        check(('kept: ' if kept else 'refused: ') + label, one_case)


def main():
    tmp = tempfile.mkdtemp(prefix='zipdrv-more-')
    src = os.path.join(tmp, 'src')
    make_tree(src)
    expected = tree_files(src)
    {'crypto': crypto, 'sfx': sfx, 'disk': disk, 'volumes': volumes, 'names': names,
     'records': records, 'agreement': agreement}[group](tmp, src, expected)
    shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print('%d failed: %s' % (len(failures), ', '.join(failures)))
        sys.exit(1)


main()
