#!/usr/bin/env python3
"""Parses archives made by Info-ZIP zip and by Python's zipfile with our reader (zfdump.exe under Wine)
and checks every entry against zipfile's own view and against zipdetails' offsets."""
import os, subprocess, sys, tempfile, zipfile

wine_run, build, dump = sys.argv[1], sys.argv[2], sys.argv[3]


def our_listing(path):
    out = subprocess.run([wine_run, build, dump, 'Z:' + path.replace('/', '\\')], check=True,
                         capture_output=True, timeout=120).stdout.decode('utf-8')
    lines = [l for l in out.replace('\r', '').split('\n') if l]
    entries = {}
    for line in lines[:-1]:
        name, method, crc, comp, uncomp, offset, flags, extras = line.split('|')
        entries[name] = dict(method=int(method), crc=int(crc, 16), comp=int(comp), uncomp=int(uncomp),
                             offset=int(offset), flags=int(flags), extras=[e for e in extras.split(',') if e])
    return entries, lines[-1]


def check(path, expect_comment):
    ours, last = our_listing(path)
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
    assert last.startswith('comment|' + expect_comment + '|entries|%d' % len(infos)), last
    assert len(ours) == len(infos), (sorted(ours), [i.filename for i in infos])
    for i in infos:
        e = ours[i.filename]
        assert e['method'] == i.compress_type, i.filename
        assert e['crc'] == i.CRC, i.filename
        assert e['comp'] == i.compress_size and e['uncomp'] == i.file_size, i.filename
        assert e['offset'] == i.header_offset, i.filename
    details = subprocess.run(['zipdetails', path], check=True, capture_output=True, text=True,
                             errors='replace').stdout
    for i in infos:
        # zipdetails prints each local header's position in hex at the start of its line.
        assert ('%04X' % i.header_offset) in details.upper(), (i.filename, i.header_offset)
    return ours


with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, 'src')
    os.makedirs(os.path.join(src, 'sub'))
    with open(os.path.join(src, 'a.txt'), 'w') as f:
        f.write('hello ' * 1000)
    with open(os.path.join(src, 'sub', 'b.bin'), 'wb') as f:
        f.write(os.urandom(3000))
    open(os.path.join(src, 'empty.txt'), 'w').close()

    infozip = os.path.join(tmp, 'infozip.zip')
    subprocess.run(['zip', '-q', '-r', infozip, '.'], cwd=src, check=True)
    subprocess.run(['zip', '-q', '-z', infozip], input=b'made by zip\n.\n', check=True)
    ours = check(infozip, 'made by zip')
    assert 'sub/' in ours and 'sub/b.bin' in ours

    py = os.path.join(tmp, 'python.zip')
    with zipfile.ZipFile(py, 'w', zipfile.ZIP_DEFLATED) as z:
        z.comment = b'py'
        z.writestr('dir/\u65e5\u672c.txt', 'unicode name')
        z.writestr(zipfile.ZipInfo('stored.txt'), 'stored')
        with z.open('forced64.txt', 'w', force_zip64=True) as w:
            w.write(b'x' * 5000)
    ours = check(py, 'py')
    assert ours['dir/\u65e5\u672c.txt']['flags'] & 0x800
print('interop ok')
