#!/usr/bin/env python3
"""Archives written by our driver (zipdrv.exe under Wine) must pass Info-ZIP unzip, 7-Zip, Python's zipfile
and bsdtar (also reading from a pipe, which sees only local headers); archives written by zip, 7-Zip and
Python must open, test and extract with our driver. Also checks the extraction and update faults we mend."""
import os, shutil, struct, subprocess, sys, tempfile, zipfile

from interop_driver import check, driver_runner, failures, tree_files, win

wine_run, build, driver = sys.argv[1], sys.argv[2], sys.argv[3]
drv = driver_runner(wine_run, build, driver)


def make_tree(root):
    os.makedirs(os.path.join(root, 'sub', 'deeper'))
    os.makedirs(os.path.join(root, 'emptydir'))
    with open(os.path.join(root, 'text.txt'), 'w') as f:
        f.write(''.join('line %d of a log\n' % i for i in range(20000)))
    with open(os.path.join(root, 'sub', 'random.bin'), 'wb') as f:
        f.write(os.urandom(300000))
    open(os.path.join(root, 'empty.txt'), 'w').close()
    with open(os.path.join(root, 'sub', 'deeper', 'small.txt'), 'w') as f:
        f.write('hi\n')
    with open(os.path.join(root, 'sub', 'Ünïcödé €-日本.txt'), 'w', encoding='utf-8') as f:
        f.write('unicode name\n')


def tools_accept(path, expected):
    subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
    subprocess.run(['7zz', 't', path], check=True, capture_output=True)
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None
        got = {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()}
    assert got == expected, sorted(set(got) ^ set(expected))
    listing = subprocess.run(['bsdtar', '-tf', path], check=True, capture_output=True).stdout.decode()
    assert set(expected) <= set(listing.split('\n')), listing
    # From a pipe a reader sees local headers only: every entry must be complete there too.
    with open(path, 'rb') as f:
        piped = subprocess.run(['bsdtar', '-xOf', '-'], stdin=f, check=True, capture_output=True).stdout
    assert len(piped) == sum(len(v) for v in expected.values()), (len(piped),)


def main():
    tmp = tempfile.mkdtemp(prefix='zipdrv-')
    src = os.path.join(tmp, 'src')
    make_tree(src)
    expected = tree_files(src)

    def ours_read_by_tools(mode, extra):
        def run():
            path = os.path.join(tmp, 'ours-%s-%s.zip' % (mode, '-'.join(extra) or 'plain'))
            drv('create', win(path), '-m', mode, *extra, win(src))
            tools_accept(path, expected)
            with zipfile.ZipFile(path) as z:
                names = [i.filename for i in z.infolist()]
                assert 'emptydir/' in names and 'sub/' in names, names
                for i in z.infolist():
                    want = 0 if mode == '0' or i.file_size == 0 or i.is_dir() else 8
                    assert i.compress_type == want, (i.filename, i.compress_type)
                    if '-z64' in extra:
                        assert i.extract_version >= 45, i.filename
        return run

    for mode in ('0', '1', '6', '9'):
        check('our archive at mode %s passes every tool' % mode, ours_read_by_tools(mode, []))
    check('our Zip64 (always) archive passes every tool', ours_read_by_tools('6', ['-z64']))
    check('our archive with UTF-16 name fields passes every tool', ours_read_by_tools('6', ['-u']))

    def encrypted_both_ways():
        trad = os.path.join(tmp, 'ours-traditional.zip')
        drv('create', win(trad), '-m', '6', win(src), env={'ZIPDRV_PASSWORD': 'secret'})
        subprocess.run(['unzip', '-tqq', '-P', 'secret', trad], check=True, capture_output=True)
        subprocess.run(['7zz', 't', '-psecret', trad], check=True, capture_output=True)
        with zipfile.ZipFile(trad) as z:
            z.setpassword(b'secret')
            assert {i.filename: z.read(i) for i in z.infolist() if not i.is_dir()} == expected
        aes = os.path.join(tmp, 'ours-aes.zip')
        drv('create', win(aes), '-m', '6', win(src), env={'ZIPDRV_PASSWORD': 'secret', 'ZIPDRV_AES': '256'})
        subprocess.run(['7zz', 't', '-psecret', aes], check=True, capture_output=True)
        drv('test', win(aes), env={'ZIPDRV_PASSWORD': 'secret'})
        drv('test', win(aes), env={'ZIPDRV_PASSWORD': 'wrong'}, expect=1)
        theirs = os.path.join(tmp, 'theirs-aes.zip')
        subprocess.run(['7zz', 'a', '-tzip', '-psecret', '-mem=AES256', theirs, '.'], cwd=src, check=True,
                       capture_output=True)
        drv('test', win(theirs), env={'ZIPDRV_PASSWORD': 'secret'})
        zipped = os.path.join(tmp, 'theirs-trad.zip')
        subprocess.run(['zip', '-qr', '-P', 'secret', zipped, '.'], cwd=src, check=True)
        drv('test', win(zipped), env={'ZIPDRV_PASSWORD': 'secret'})
    check('traditional and AES encryption work both ways', encrypted_both_ways)

    def many_entries():
        path = os.path.join(tmp, 'many.zip')
        drv('many', win(path), '70000')
        subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
        subprocess.run(['7zz', 't', path], check=True, capture_output=True)
        with zipfile.ZipFile(path) as z:
            assert len(z.infolist()) == 70000 and z.testzip() is None
        listing = drv('list', win(path)).stdout.decode().split('\n')
        assert len([l for l in listing if l.strip()]) == 70000
    check('more than 65535 entries use Zip64 end records', many_entries)

    def extract_and_compare(path, want, name):
        out = os.path.join(tmp, 'x-' + name)
        os.makedirs(out)
        drv('test', win(path))
        drv('extract', win(path), win(out) + '\\')
        got = tree_files(out)
        assert got == want, sorted(set(got) ^ set(want))

    def by_infozip():
        path = os.path.join(tmp, 'infozip.zip')
        subprocess.run(['zip', '-qr', path, '.'], cwd=src, check=True)
        subprocess.run(['zip', '-qz', path], input=b'an archive comment\n', check=True)
        extract_and_compare(path, expected, 'infozip')
    check('we read Info-ZIP archives with a comment and UTF-8 names', by_infozip)

    def by_infozip_fz():
        # zip -fz writes Zip64 end records, 0xFFFFFFFF as the classic record's offset and Zip64 sizes in
        # every local header, also when nothing needs them.
        path = os.path.join(tmp, 'fz.zip')
        subprocess.run(['zip', '-qr', '-fz', path, '.'], cwd=src, check=True)
        extract_and_compare(path, expected, 'fz')
        streamed = os.path.join(tmp, 'fz-stream.zip')
        with open(streamed, 'wb') as f:
            subprocess.run(['zip', '-q', '-fz', '-', 'text.txt', 'sub/random.bin'], cwd=src, stdout=f, check=True)
        extract_and_compare(streamed, {k: expected[k] for k in ('text.txt', 'sub/random.bin')}, 'fz-stream')
    check('we read Info-ZIP archives forced to Zip64 with zip -fz', by_infozip_fz)

    def truncated_is_damage():
        path = os.path.join(tmp, 'whole.zip')
        subprocess.run(['zip', '-qr', path, '.'], cwd=src, check=True)
        data = open(path, 'rb').read()
        cut = os.path.join(tmp, 'cut.zip')
        open(cut, 'wb').write(data[:data.find(b'PK\x01\x02') + 20])
        r = subprocess.run(['unzip', '-tqq', cut], capture_output=True)
        assert r.returncode != 0
        drv('test', win(cut), expect=3)
        drv('add', win(cut), 'new.txt', win(os.path.join(src, 'text.txt')), expect=3)
        assert open(cut, 'rb').read() == data[:data.find(b'PK\x01\x02') + 20]
    check('a truncated archive tests as damaged and is never shrunk by an update', truncated_is_damage)

    def by_infozip_stream():
        path = os.path.join(tmp, 'stream.zip')
        with open(path, 'wb') as f:
            subprocess.run(['zip', '-q', '-', 'text.txt', 'empty.txt', 'sub/random.bin'], cwd=src, stdout=f, check=True)
        want = {k: expected[k] for k in ('text.txt', 'empty.txt', 'sub/random.bin')}
        extract_and_compare(path, want, 'stream')
        # Deleting the first entry makes the others move: their data descriptors must move with them.
        drv('delete', win(path), 'text.txt')
        del want['text.txt']
        tools_accept(path, want)
    check('we read and update archives with data descriptors from zip -', by_infozip_stream)

    def by_infozip_sfx():
        path = os.path.join(tmp, 'sfx.zip')
        subprocess.run(['zip', '-qr', path, 'sub'], cwd=src, check=True)
        stubbed = os.path.join(tmp, 'sfx-stub.zip')
        with open(stubbed, 'wb') as f:
            f.write(b'MZ' + os.urandom(5000))
            f.write(open(path, 'rb').read())
        subprocess.run(['zip', '-qA', stubbed], check=True, capture_output=True)
        want = {k: v for k, v in expected.items() if k.startswith('sub/')}
        extract_and_compare(stubbed, want, 'sfx')
    check('we read archives adjusted behind a stub by zip -A', by_infozip_sfx)

    def by_7zip():
        path = os.path.join(tmp, 'seven.zip')
        subprocess.run(['7zz', 'a', '-tzip', '-mx=5', path, '.'], cwd=src, check=True, capture_output=True)
        extract_and_compare(path, expected, '7z')
    check('we read 7-Zip archives', by_7zip)

    def by_python():
        path = os.path.join(tmp, 'py.zip')
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            for k, v in expected.items():
                z.writestr(k, v)
            z.comment = b'python'
        stubbed = os.path.join(tmp, 'py-stub.zip')
        with open(stubbed, 'wb') as f:
            f.write(b'#!/bin/sh\necho stub\n' * 50)
            f.write(open(path, 'rb').read())
        extract_and_compare(path, expected, 'py')
        extract_and_compare(stubbed, expected, 'py-stub')
        # A UTF-8 name without bit 11 is recognised by its bytes.
        raw = os.path.join(tmp, 'py-noflag.zip')
        name = 'Ünï日.txt'.encode('utf-8')
        with zipfile.ZipFile(raw, 'w') as z:
            info = zipfile.ZipInfo('x' * len(name))
            z.writestr(info, b'utf8 without flag')
        data = bytearray(open(raw, 'rb').read()).replace(b'x' * len(name), name)
        open(raw, 'wb').write(bytes(data))
        extract_and_compare(raw, {'Ünï日.txt': b'utf8 without flag'}, 'noflag')
    check('we read Python archives, with stubs and UTF-8 names with and without bit 11', by_python)

    def refuses_escaping_names():
        path = os.path.join(tmp, 'evil.zip')
        with zipfile.ZipFile(path, 'w') as z:
            z.writestr('good.txt', b'good')
            for n in ('../escaped.txt', 'a/../../escaped2.txt'):
                z.writestr(n, b'bad')
        out = os.path.join(tmp, 'x-evil', 'inner')
        os.makedirs(out)
        r = drv('extract', win(path), win(out) + '\\', expect=1)
        assert os.path.exists(os.path.join(out, 'good.txt'))
        assert not os.path.exists(os.path.join(tmp, 'x-evil', 'escaped.txt'))
        assert not os.path.exists(os.path.join(tmp, 'escaped2.txt'))
        assert b'escaped' in r.stderr
    check('extraction refuses names that climb out of the target folder', refuses_escaping_names)

    def keeps_file_on_crc_error():
        path = os.path.join(tmp, 'badcrc.zip')
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_STORED) as z:
            z.writestr('victim.txt', b'archived content')
        data = bytearray(open(path, 'rb').read())
        at = data.find(b'archived content')
        data[at] ^= 0xFF
        open(path, 'wb').write(bytes(data))
        out = os.path.join(tmp, 'x-crc')
        os.makedirs(out)
        with open(os.path.join(out, 'victim.txt'), 'wb') as f:
            f.write(b'precious')
        drv('extract', win(path), win(out) + '\\', expect=1)
        assert open(os.path.join(out, 'victim.txt'), 'rb').read() == b'precious'
        assert os.listdir(out) == ['victim.txt'], os.listdir(out)
    check('a failed extraction keeps the existing file', keeps_file_on_crc_error)

    def rename_folder():
        path = os.path.join(tmp, 'rename.zip')
        drv('create', win(path), '-m', '6', win(src))
        drv('rename', win(path), 'sub', 'moved')
        with zipfile.ZipFile(path) as z:
            names = set(z.namelist())
            assert z.testzip() is None
        assert 'moved/random.bin' in names and 'moved/deeper/small.txt' in names, names
        assert not any(n.startswith('sub/') for n in names), names
        subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
        drv('rename', win(path), 'text.txt', 'empty.txt', expect=3)
    check('renaming a folder renames its entries and refuses existing names', rename_folder)

    def lying_end_records():
        # Five entries whose end record counts 0 or 1: Python reads the directory by its size, and so do
        # we; our test then reports the damage instead of passing with entries dropped.
        path = os.path.join(tmp, 'py5.zip')
        want = {'f%d.txt' % i: b'x' * (10 * i) for i in range(5)}
        with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED) as z:
            for k, v in want.items():
                z.writestr(k, v)
        data = open(path, 'rb').read()
        end = data.rfind(b'PK\x05\x06')
        for count in (0, 1):
            lying = os.path.join(tmp, 'py5-%d.zip' % count)
            open(lying, 'wb').write(data[:end + 8] + struct.pack('<HH', count, count) + data[end + 12:])
            with zipfile.ZipFile(lying) as z:
                assert sorted(z.namelist()) == sorted(want), z.namelist()
            listing = [l for l in drv('list', win(lying)).stdout.decode().split('\n') if l.strip()]
            assert sorted(l.split('|')[0] for l in listing) == sorted(want), listing
            drv('test', win(lying), expect=3)
            out = os.path.join(tmp, 'x-lying-%d' % count)
            os.makedirs(out)
            drv('extract', win(lying), win(out) + '\\')
            assert tree_files(out) == want, sorted(tree_files(out))
    check('end record counts that disagree with the directory are damage, not dropped entries',
          lying_end_records)

    def no_usable_header():
        # A local-header signature with nothing usable behind it: no tool takes it for an archive, and
        # every command of ours fails alike.
        path = os.path.join(tmp, 'sigonly.zip')
        open(path, 'wb').write(b'PK\x03\x04' + bytes(range(200)))
        assert subprocess.run(['unzip', '-tqq', path], capture_output=True).returncode != 0
        out = os.path.join(tmp, 'x-sigonly')
        os.makedirs(out)
        for args in (('list', win(path)), ('test', win(path)), ('extract', win(path), win(out) + '\\')):
            drv(*args, expect=3)
        assert os.listdir(out) == []
    check('a file with no usable local header fails every command', no_usable_header)

    def repeated_folder_records():
        # The directory repeats a folder's record: extracting reports each repeat, as for a file's.
        path = os.path.join(tmp, 'repeat.zip')
        with zipfile.ZipFile(path, 'w') as z:
            z.writestr(zipfile.ZipInfo('d/sub/'), b'')
            z.writestr('f.txt', b'file')
        data = open(path, 'rb').read()
        start, end = data.find(b'PK\x01\x02'), data.rfind(b'PK\x05\x06')
        folder = data[start:data.find(b'PK\x01\x02', start + 4)]
        directory = folder * 3000 + data[start + len(folder):end]
        record = bytearray(data[end:])
        struct.pack_into('<HHII', record, 8, 3001, 3001, len(directory), start)
        open(path, 'wb').write(data[:start] + directory + bytes(record))
        with zipfile.ZipFile(path) as z:
            assert len(z.infolist()) == 3001
        out = os.path.join(tmp, 'x-repeat')
        os.makedirs(out)
        r = drv('extract', win(path), win(out) + '\\', expect=1)
        assert r.stderr.decode(errors='replace').count('(68)') == 2999, r.stderr[:400]
        assert tree_files(out) == {'f.txt': b'file'} and os.path.isdir(os.path.join(out, 'd', 'sub'))
    check('repeated folder records are reported like repeated file records', repeated_folder_records)

    def slash_named_stream_entry():
        # An entry added from a stream under a name ending in '/' is a folder for every reader.
        path = os.path.join(tmp, 'slash.zip')
        empty = os.path.join(tmp, 'empty.bin')
        open(empty, 'wb').close()
        drv('add', win(path), 'd/', win(empty))
        with zipfile.ZipFile(path) as z:
            assert [i.filename for i in z.infolist()] == ['d/'] and z.infolist()[0].is_dir()
        subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
        out = os.path.join(tmp, 'x-slash')
        os.makedirs(out)
        subprocess.run(['bsdtar', '-xf', path, '-C', out], check=True, capture_output=True)
        assert os.path.isdir(os.path.join(out, 'd'))
    check('a stream entry named with a trailing slash is a folder', slash_named_stream_entry)

    def reordered(order, method=zipfile.ZIP_STORED):
        # A Python archive of a-d whose central records stand in the given order.
        base = os.path.join(tmp, 'order-base.zip')
        with zipfile.ZipFile(base, 'w', method) as z:
            for n in 'abcd':
                z.writestr(n + '.txt', (n * 3000).encode())
        data = open(base, 'rb').read()
        end = data.rfind(b'PK\x05\x06')
        size, off = struct.unpack_from('<II', data, end + 12)
        records, p = {}, off
        while p < off + size:
            nl, el, cl = struct.unpack_from('<HHH', data, p + 28)
            records[data[p + 46:p + 47].decode()] = data[p:p + 46 + nl + el + cl]
            p += 46 + nl + el + cl
        path = os.path.join(tmp, 'order-%s.zip' % order)
        open(path, 'wb').write(data[:off] + b''.join(records[c] for c in order) + data[off + size:])
        return path

    def peers_read(path, want):
        subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
        subprocess.run(['7zz', 't', path], check=True, capture_output=True)
        with zipfile.ZipFile(path) as z:
            assert z.testzip() is None
            got = {i.filename: z.read(i) for i in z.infolist()}
        assert got == want, sorted(set(got) ^ set(want))

    def any_directory_order():
        new = os.path.join(tmp, 'order-new.txt')
        open(new, 'wb').write(b'replacement')
        for order in ('cabd', 'dcba'):
            for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
                for op in ('delete', 'rename', 'replace', 'add'):
                    path = reordered(order, method)
                    want = {n + '.txt': (n * 3000).encode() for n in 'abcd'}
                    if op == 'delete':
                        drv('delete', win(path), 'b.txt')
                        del want['b.txt']
                    elif op == 'rename':
                        drv('rename', win(path), 'b.txt', 'renamed.txt')
                        want['renamed.txt'] = want.pop('b.txt')
                    elif op == 'replace':
                        drv('add', win(path), 'b.txt', win(new))
                        want['b.txt'] = b'replacement'
                    else:
                        drv('add', win(path), 'e.txt', win(new))
                        want['e.txt'] = b'replacement'
                    try:
                        peers_read(path, want)
                    except Exception as e:
                        raise AssertionError('%s %s: %r' % (order, op, e))
    check('updates keep every entry whatever order the directory lists them in', any_directory_order)

    def every_entry_deleted():
        # An archive emptied by its update is the end record alone, as every reader expects an empty one.
        for order in ('abcd', 'dcba'):
            for mask in ('*', '*.txt'):
                path = reordered(order, zipfile.ZIP_DEFLATED)
                drv('delete', win(path), mask)
                data = open(path, 'rb').read()
                assert len(data) == 22 and data.startswith(b'PK\x05\x06'), (order, mask, data.hex())
                subprocess.run(['7zz', 't', path], check=True, capture_output=True)
                with zipfile.ZipFile(path) as z:
                    assert z.namelist() == []
                assert b'zipfile is empty' in subprocess.run(['unzip', '-tqq', path], capture_output=True).stdout
                # And it takes entries again.
                again = os.path.join(tmp, 'again.txt')
                open(again, 'wb').write(b'again')
                drv('add', win(path), 'again.txt', win(again))
                peers_read(path, {'again.txt': b'again'})
    check('an update that deletes every entry leaves an empty archive every reader opens', every_entry_deleted)

    def misplaced_entries_refused():
        # Bytes put into or taken out of b's stored data: Python reads c and d through the shift. An update
        # would rewrite the directory and lose them: it is refused by name, and the file stays whole.
        data = open(reordered('abcd'), 'rb').read()
        at = data.find(b'b' * 3000) + 1500
        new = os.path.join(tmp, 'misplaced-new.txt')
        open(new, 'wb').write(b'x')
        for shape, damaged in (('inserted', data[:at] + b'1234567' + data[at:]),
                               ('cut', data[:at] + data[at + 7:])):
            path = os.path.join(tmp, 'misplaced-%s.zip' % shape)
            open(path, 'wb').write(damaged)
            with zipfile.ZipFile(path) as z:
                assert z.read('c.txt') == b'c' * 3000
            for args in (('add', win(path), 'e.txt', win(new)), ('delete', win(path), 'a.txt'),
                         ('rename', win(path), 'a.txt', 'z.txt')):
                r = drv(*args, expect=3)
                assert b'"c.txt"' in r.stderr and b'misplaced-' in r.stderr, r.stderr
                assert open(path, 'rb').read() == damaged, (shape, args[0])
    check('updates refuse entries that do not stand where the directory says', misplaced_entries_refused)

    def long_names_by_name():
        path = os.path.join(tmp, 'long.zip')
        small = os.path.join(tmp, 'long-small.txt')
        open(small, 'wb').write(b'small')
        names = ['d/' + 'n' * 300 + '.txt', 'd/' + 'n' * 300 + '.txtx', 'm' * 1000 + '.txt']
        for n in names:
            drv('add', win(path), n, win(small))
        drv('delete', win(path), names[0].replace('/', '\\'))
        drv('rename', win(path), names[2], 'short.txt')
        with zipfile.ZipFile(path) as z:
            assert sorted(z.namelist()) == sorted([names[1], 'short.txt']), z.namelist()
        subprocess.run(['unzip', '-tqq', path], check=True, capture_output=True)
    check('names of 260 characters and more are deleted and renamed by their own name', long_names_by_name)

    def extraction_says_what_it_skips():
        # Cut inside the directory: extraction comes from the local headers, and ends with the same error
        # as the test, since entries whose headers went are neither extracted nor named.
        path = os.path.join(tmp, 'skip.zip')
        drv('create', win(path), '-m', '6', win(src))
        data = open(path, 'rb').read()
        cut = os.path.join(tmp, 'skip-cut.zip')
        open(cut, 'wb').write(data[:data.find(b'PK\x01\x02') + 30])
        out = os.path.join(tmp, 'x-skip')
        os.makedirs(out)
        drv('test', win(cut), expect=3)
        drv('extract', win(cut), win(out) + '\\', expect=3)
        assert tree_files(out) == expected, sorted(set(tree_files(out)) ^ set(expected))
        # An entry without data stored with the folder attribute and no trailing slash is a folder, as 7zz
        # and bsdtar take it; one with data stays a file (they make it a folder and drop its data).
        attr = os.path.join(tmp, 'attr.zip')
        with zipfile.ZipFile(attr, 'w') as z:
            for name in ('empty', 'data.txt'):
                info = zipfile.ZipInfo(name)
                info.create_system, info.external_attr = 0, 0x10
                z.writestr(info, b'' if name == 'empty' else b'payload')
        ours, theirs = os.path.join(tmp, 'x-attr'), os.path.join(tmp, 'x-attr-7zz')
        os.makedirs(ours)
        drv('extract', win(attr), win(ours) + '\\')
        subprocess.run(['7zz', 'x', '-y', '-o' + theirs, attr], check=True, capture_output=True)
        assert os.path.isdir(os.path.join(ours, 'empty')) and os.path.isdir(os.path.join(theirs, 'empty'))
        assert tree_files(ours) == {'data.txt': b'payload'}, tree_files(ours)
    check('extraction says when the directory was rebuilt, and takes a folder attribute without data for a '
          'folder', extraction_says_what_it_skips)

    shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print('%d failed: %s' % (len(failures), ', '.join(failures)))
        sys.exit(1)


main()
