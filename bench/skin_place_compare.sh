#!/usr/bin/env bash
# Whole-process timings of a skin's load under Wine (skindump, which loads a skin and writes what it made),
# for what placing a skin's files costs: a packed skin alone and beside 1,000 folders, a folder skin alone
# and with 2,000 subfolders of its own, and a folder skin of 2,000 pictures (also reached through a link
# inside the skin to its own folder) against its packed copy. Rounds run the cases in turn; the table gives
# each case's median wall time and its ratio to its reference.
# Usage: bench/skin_place_compare.sh <build dir>
# SKINCMP_ROUNDS rounds (default 7); SKINCMP_DIR where the skins go (default /tmp); SKINCMP_OLD=<another
# skindump.exe> times that loader too on the same skins: the figures before and after a change in one run.
# Run by hand, never in CI: it takes a minute and wants a quiet machine.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
ZV_BUILD=$build
. "$root/scripts/lib.sh"
# The build's Wine server and display are this run's alone (the skin manager wants a display), stopped at
# its end as the benchmarks' are.
zv_exclusive "$0" "$@"
work=$(mktemp -d "${SKINCMP_DIR:-/tmp}/skincmp.XXXXXX")
trap 'rm -rf "$work"; zv_stop_all' EXIT
zv_display_start
zv_wine_start
export SKINCMP_WINE=$ZV_WINE SKINCMP_NEW=$build/skin/engine/skindump.exe SKINCMP_WORK=$work
"$ZV_WINE" "$SKINCMP_NEW" >/dev/null 2>&1 || true # Wine's first start stays out of the timings

python3 - <<'PY'
import os, statistics, struct, subprocess, time, zlib

wine, work = os.environ['SKINCMP_WINE'], os.environ['SKINCMP_WORK']
loaders = [('after', os.environ['SKINCMP_NEW'])]
if os.environ.get('SKINCMP_OLD'):
    loaders.insert(0, ('before', os.environ['SKINCMP_OLD']))
rounds = int(os.environ.get('SKINCMP_ROUNDS', '7'))

def bmp(w, h, rgb):
    row = bytes([rgb & 255, (rgb >> 8) & 255, rgb >> 16]) * w
    row += b'\0' * (-len(row) % 4)
    pixels = row * h
    return (b'BM' + struct.pack('<IHHI', 54 + len(pixels), 0, 0, 54) +
            struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0) + pixels)

def options(rest):
    return ('[GLOBALINFO]\r\nVERSION=7.50\r\nMASTERBITMAP=MASTER.BMP\r\n\r\n' + rest).encode('ascii')

def packed(entries):
    out = b'ASzf' + struct.pack('<i', len(entries))
    for name, data in entries:
        n = name.encode('ascii')
        out += struct.pack('<i', len(n)) + n + struct.pack('<i', len(data)) + zlib.compress(data)
    return out

def put(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.write(data)

master = bmp(64, 32, 0x336699)
small = options('[X]\r\nCOLOR=1\r\n')
for d, folders in (('packed-alone', 0), ('packed-beside', 1000)):
    put('%s/%s/Small.asz' % (work, d), packed([('MASTER.BMP', master), ('Options.dat', small)]))
    for i in range(folders):
        os.mkdir('%s/%s/Folder%d' % (work, d, i))
deep = options('[X]\r\nA=!Folder0\\PIC.BMP!1!0!0\r\nB=!PIC.BMP!1!0!0\r\n')
for d, folders in (('folder-alone', 1), ('folder-sub', 2000)):
    s = '%s/%s/Deep' % (work, d)
    put(s + '/Options.dat', deep)
    put(s + '/MASTER.BMP', master)
    for i in range(folders):
        os.mkdir('%s/Folder%d' % (s, i))
    put(s + '/PIC.BMP', bmp(8, 8, 0x112233))
    put(s + '/Folder0/PIC.BMP', bmp(8, 8, 0x112233))
many = options('[X]\r\n' + ''.join('K%d=!P%d.BMP!1!0!0\r\n' % (i, i) for i in range(2000)))
pic = bmp(6, 6, 0x224466)
put(work + '/many-folder/Many/Options.dat', many)
put(work + '/many-folder/Many/MASTER.BMP', master)
for i in range(2000):
    put('%s/many-folder/Many/P%d.BMP' % (work, i), pic)
# The same pictures reached through a link inside the skin to its own folder of them.
put(work + '/many-linked/Many/Options.dat',
    options('[X]\r\n' + ''.join('K%d=!LINK\\P%d.BMP!1!0!0\r\n' % (i, i) for i in range(2000))))
put(work + '/many-linked/Many/MASTER.BMP', master)
for i in range(2000):
    put('%s/many-linked/Many/INNER/P%d.BMP' % (work, i), pic)
os.symlink('INNER', work + '/many-linked/Many/LINK')
put(work + '/many-packed/Many.asz',
    packed([('MASTER.BMP', master), ('Options.dat', many)] + [('P%d.BMP' % i, pic) for i in range(2000)]))

def win(path):
    return 'Z:' + path.replace('/', '\\')

# (case, skins folder, skin, reference case)
cases = [('packed skin alone', 'packed-alone', 'Small', None),
         ('packed skin beside 1,000 folders', 'packed-beside', 'Small', 'packed skin alone'),
         ('folder skin alone', 'folder-alone', 'Deep', None),
         ('folder skin with 2,000 subfolders', 'folder-sub', 'Deep', 'folder skin alone'),
         ('2,000 pictures packed', 'many-packed', 'Many', None),
         ('2,000 pictures as a folder', 'many-folder', 'Many', '2,000 pictures packed'),
         ('2,000 pictures through a link inside', 'many-linked', 'Many', '2,000 pictures packed')]
times = {(c[0], l[0]): [] for c in cases for l in loaders}
for r in range(rounds):
    for name, d, skin, _ in (cases if r % 2 == 0 else cases[::-1]):
        for label, exe in loaders:
            out = '%s/out.txt' % work
            start = time.perf_counter()
            subprocess.run([wine, exe, win('%s/%s' % (work, d)), skin, '0', '0', win(out)],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[(name, label)].append(time.perf_counter() - start)
            with open(out) as f:
                first = f.readline().strip()
            if first.startswith('ERR'):
                raise SystemExit('%s (%s): %s' % (name, label, first))

print('%-36s %s' % ('whole process, median of %d' % rounds,
                    ''.join('%20s' % ('%s s (x ref)' % l) for l, _ in loaders)))
for name, _, _, ref in cases:
    cells = ''
    for label, _ in loaders:
        t = statistics.median(times[(name, label)])
        ratio = ' (%.2fx)' % (t / statistics.median(times[(ref, label)])) if ref else ''
        cells += '%20s' % ('%.3f%s' % (t, ratio))
    print('%-36s %s' % (name, cells))
PY
