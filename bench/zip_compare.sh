#!/usr/bin/env bash
# Whole-process comparisons of our archiver's driver under Wine with Info-ZIP, Python's zipfile and 7-Zip,
# and with the plain file work Wine needs for the same files. The sides of a comparison run in turn, round
# after round (the order turning each round), and every round gives each side's time over ours: the table
# shows the median of those per-round ratios with their minimum and maximum, so a machine whose speed
# drifts during the run still compares like with like. Whole processes; where a group also times each
# side's start-up alone (aes-create), a second row gives the same per-round ratio net of those start-ups.
# Beside the wall time each side's CPU time (user and system, of its processes) is compared the same way:
# on a loaded machine it moves less than the wall time, and it shows whose work makes a gap (the Wine
# server's, which no side counts, is left in the wall time alone).
# Usage: bench/zip_compare.sh <build dir> [group...]
#   groups: mix (levels 0, 1 and 6 over text, logs, binary and already-compressed data), small (20,000
#   small files added and extracted, against reading and creating them), flat (many files extracted into
#   one folder, against creating them), stub (an archive behind 4 and 16 MiB of local-header signatures,
#   against the same archive alone and a plain archive of 4 MiB, and 4 MiB of signatures alone, which are
#   refused), aes (100 MB of random bytes stored under AES-256: created, and extracted with 100 MB of text
#   deflated under AES-256, from archives of ours and of 7-Zip), aes-create (the creation alone), aes-small
#   (testing 150 small AES-256 entries that 7-Zip made, against 7-Zip and against the same entries without
#   a password), tree (a tree of 1,136 files, 210 MiB, added at level 1, against
#   bench/zip_floor.c: one deflate stream reset for every file and plain file calls), startup; default: all.
# ZIPCMP_ROUNDS rounds (default 7); ZIPCMP_DIR where the data goes (default /tmp); ZIPCMP_FLAT files in the
# one folder (default 5000); ZIPCMP_OLD=<another zipdrv.exe> adds "ours before", that driver on the same
# commands, to every group: the figures before and after a change, side by side in one run.
# The build must hold tools/zipdrv.exe. Run by hand, never in CI: it takes minutes and wants a quiet machine.
set -eu
build=$(cd "$1" && pwd)
shift
groups=${*:-mix small flat stub aes aes-small tree startup}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${ZIPCMP_DIR:-/tmp}/zipcmp.XXXXXX")
# A server that stays for the whole comparison: one that ends when idle would start again (with Wine's
# background processes) inside the timings after every pause. It is stopped at the end if started here.
started=
trap 'rm -rf "$work"; [ -z "$started" ] || "$ZV_WINESERVER" -k' EXIT
ZV_BUILD=$build
. "$root/scripts/lib.sh"
zv_prefix_setup
if ! zv_wine_running; then
    started=1
    zv_wine_start
fi
export ZIPCMP_WINE=$ZV_WINE ZIPCMP_DRV=$build/tools/zipdrv.exe ZIPCMP_WORK=$work
"$ZV_WINE" "$ZIPCMP_DRV" list Z:/none.zip >/dev/null 2>&1 || true # Wine's first start stays out of the timings
echo 'int main(void) { return 0; }' | x86_64-w64-mingw32-gcc -x c - -o "$work/noop.exe"
# The same zlib as the archiver's, linked the same way.
x86_64-w64-mingw32-gcc -O2 -municode -static "$root/bench/zip_floor.c" -lz -o "$work/zip_floor.exe"

python3 - $groups <<'PY'
import os, random, resource, shlex, statistics, subprocess, sys, time, zlib, gzip

wine, drv, work = os.environ['ZIPCMP_WINE'], os.environ['ZIPCMP_DRV'], os.environ['ZIPCMP_WORK']
old = os.environ.get('ZIPCMP_OLD', '')
rounds = int(os.environ.get('ZIPCMP_ROUNDS', '7'))
flat = int(os.environ.get('ZIPCMP_FLAT', '5000'))
groups = sys.argv[1:]
rows = []


def w(path):
    return 'Z:' + path  # Wine takes forward slashes after the drive


def ours(args, env=''):
    return '%s%s %s %s' % (env, wine, drv, args)


def sh(cmd):
    subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def compare(group, sides, prep='', startups=None):
    """sides: (name, command[, reference]); a side's ratio is its reference's time over its own in the same
    round, the reference being the group's first side (ours) unless named. With ZIPCMP_OLD every side named
    ours gets a twin run by the older driver: the first side's twin is measured against ours (below 1: we
    got faster), another's against the twin of its reference (the older driver's own ratio), and every
    other side is measured against the first side's twin too. startups maps a side to the side that times
    its program's start-up alone (run in the same rounds): a side whose reference has one too gets a second
    row, the same ratio with each time less its start-up in that round."""
    sides = [(s[0], s[1], s[2] if len(s) > 2 else sides[0][0]) for s in sides]
    startups = dict(startups or {})
    if old:
        twins = []
        for i, (name, cmd, ref) in enumerate(sides):
            if name.startswith('ours') and drv in cmd:
                twins.append((name + ', before', cmd.replace(drv, old), name if i == 0 else ref + ', before'))
                if name in startups:
                    startups[name + ', before'] = startups[name] + ', before'
        sides = sides[:1] + twins[:1] + sides[1:] + twins[1:]
    times = {name: [] for name, _, _ in sides}
    ratios = {name: [] for name, _, _ in sides}
    cpus = {name: [] for name, _, _ in sides}
    cpu_ratios = {name: [] for name, _, _ in sides}
    failed = set()

    def run(name, cmd):
        if prep:
            sh(prep)
        used = resource.getrusage(resource.RUSAGE_CHILDREN)
        start = time.perf_counter()
        rc = subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        wall = time.perf_counter() - start
        if rc not in (0, 1):
            failed.add(name)
        now = resource.getrusage(resource.RUSAGE_CHILDREN)
        return wall, now.ru_utime + now.ru_stime - used.ru_utime - used.ru_stime

    for name, cmd, _ in sides:  # one warm-up run each: caches filled alike
        run(name, cmd)
    first_before = sides[0][0] + ', before'
    others = [name for name, _, ref in sides if not name.startswith('ours') and ref != name] if old else []
    against_before = {name: [] for name in others}
    cpu_against_before = {name: [] for name in others}
    netted = [(name, ref) for name, _, ref in sides if name != ref and name in startups and ref in startups]
    if others and sides[0][0] in startups:
        netted += [(name, first_before) for name in others if name in startups]
    net = {(name, ref): [] for name, ref in netted}
    cpu_net = {(name, ref): [] for name, ref in netted}
    for r in range(rounds):
        order = sides[r % len(sides):] + sides[:r % len(sides)]
        got = {name: run(name, cmd) for name, cmd, _ in order}
        for name, _, ref in sides:
            times[name].append(got[name][0])
            ratios[name].append(got[ref][0] / got[name][0])
            cpus[name].append(got[name][1])
            cpu_ratios[name].append(got[ref][1] / max(got[name][1], 1e-3))
        for name in others:
            against_before[name].append(got[first_before][0] / got[name][0])
            cpu_against_before[name].append(got[first_before][1] / max(got[name][1], 1e-3))
        for name, ref in netted:
            net[(name, ref)].append((got[ref][0] - got[startups[ref]][0]) /
                                    max(got[name][0] - got[startups[name]][0], 1e-3))
            cpu_net[(name, ref)].append((got[ref][1] - got[startups[ref]][1]) /
                                        max(got[name][1] - got[startups[name]][1], 1e-3))

    def row(name, wall, wall_ratios, cpu, cpu_ratios, ref):
        return (group, name, statistics.median(wall), statistics.median(wall_ratios), min(wall_ratios),
                max(wall_ratios), statistics.median(cpu), statistics.median(cpu_ratios), min(cpu_ratios),
                max(cpu_ratios), ref)

    for name, _, ref in sides:
        rows.append(row(name + (' (failed)' if name in failed else ''), times[name], ratios[name], cpus[name],
                        cpu_ratios[name], ref))
        print('%-18s %-36s %8.3f s  %6.2fx   cpu %7.3f s  %6.2fx' % (rows[-1][:4] + rows[-1][6:8]),
              file=sys.stderr, flush=True)
    for name in others:
        rows.append(row(name, times[name], against_before[name], cpus[name], cpu_against_before[name],
                        first_before))
    for name, ref in netted:
        wall = [t - s for t, s in zip(times[name], times[startups[name]])]
        cpu = [t - s for t, s in zip(cpus[name], cpus[startups[name]])]
        rows.append(row(name + ' net of start-up', wall, net[(name, ref)], cpu, cpu_net[(name, ref)],
                        ref + ' net'))
        print('%-18s %-36s %8.3f s  %6.2fx   cpu %7.3f s  %6.2fx' % (rows[-1][:4] + rows[-1][6:8]),
              file=sys.stderr, flush=True)


def mix_data(folder):
    os.makedirs(folder)
    random.seed(1)
    words = 'firewall rule allowed blocked connection the of packet service update driver network'.split()
    size = 2 << 20
    for i in range(32):
        kind = ['txt', 'log', 'bin', 'gz'][i % 4]
        if kind == 'bin':
            data = os.urandom(size)
        elif kind == 'txt':
            data = ' '.join(random.choice(words) for _ in range(size // 6)).encode()[:size]
        else:
            lines = ''.join('2026-01-02 10:%02d:%02d INFO port %d accepted from 10.0.%d.%d\n' % (
                random.randrange(60), random.randrange(60), random.randrange(65536), random.randrange(256),
                random.randrange(256)) for _ in range(size // 40)).encode()
            # Already compressed: a log as gzip keeps it, more of them to make the same size.
            data = lines[:size] if kind == 'log' else gzip.compress(lines * 4, 6)[:size]
        with open(os.path.join(folder, 'f%02d.%s' % (i, kind)), 'wb') as f:
            f.write(data)


if 'mix' in groups:
    mix_data(work + '/data')
    for level in (0, 1, 6):
        mx = {0: 0, 1: 1, 6: 5}[level]
        compare('add-mix-%d' % level, [
            ('ours', ours('create %s -m %d -nodirs %s' % (w(work + '/o.zip'), level, w(work + '/data')))),
            ('zip', 'cd %s && zip -qr -%d z.zip data' % (work, level)),
            ('python', 'python3 -c "import zipfile, os\nwith zipfile.ZipFile(\'%s/p.zip\', \'w\', '
                       'zipfile.ZIP_DEFLATED if %d else zipfile.ZIP_STORED, compresslevel=%d or None) as z:\n'
                       '    [z.write(\'%s/data/\' + n, \'data/\' + n) for n in sorted(os.listdir(\'%s/data\'))]"'
             % (work, level, level, work, work)),
            ('7zz', '7zz a -tzip -mx=%d -bd %s/s.zip %s/data' % (mx, work, work)),
        ], prep='rm -f %s/o.zip %s/z.zip %s/p.zip %s/s.zip' % (work, work, work, work))
        sh('cd %s && rm -f zx.zip && zip -qr -%d zx.zip data' % (work, level))
        compare('extract-mix-%d' % level, [
            ('ours', ours('extract %s %s' % (w(work + '/zx.zip'), w(work + '/x')))),
            ('unzip', 'unzip -q %s/zx.zip -d %s/x' % (work, work)),
            ('python', 'python3 -c "import zipfile; zipfile.ZipFile(\'%s/zx.zip\').extractall(\'%s/x\')"'
             % (work, work)),
            ('7zz', '7zz x -y -bd -o%s/x %s/zx.zip' % (work, work)),
        ], prep='rm -rf %s/x' % work)

if 'small' in groups:
    # 20,000 small files in 20 folders: extracting them next to creating them with plain calls, and adding
    # them next to reading them with plain calls.
    sh(ours('many %s 20000' % w(work + '/many.zip')))
    compare('extract-small', [
        ('ours', ours('extract %s %s' % (w(work + '/many.zip'), w(work + '/x')))),
        ('plain creation under Wine', ours('mkfiles %s 20000' % w(work + '/x'))),
        ('unzip', 'unzip -q %s/many.zip -d %s/x' % (work, work)),
        ('python', 'python3 -c "import zipfile; zipfile.ZipFile(\'%s/many.zip\').extractall(\'%s/x\')"'
         % (work, work)),
        ('7zz', '7zz x -y -bd -o%s/x %s/many.zip' % (work, work)),
    ], prep='rm -rf %s/x' % work)
    sh('rm -rf %s/tree' % work)
    sh(ours('mkfiles %s 20000' % w(work + '/tree')))
    compare('add-small', [
        ('ours', ours("addfiles %s %s '*.*' -r" % (w(work + '/a.zip'), w(work + '/tree')))),
        ('plain read under Wine', ours('readtree %s' % w(work + '/tree'))),
        ('zip', 'cd %s/tree && zip -qr %s/a.zip .' % (work, work)),
        ('python', 'python3 -c "import zipfile, os\nwith zipfile.ZipFile(\'%s/a.zip\', \'w\', zipfile.ZIP_DEFLATED) as z:\n'
                   '    [z.write(os.path.join(d, f), os.path.relpath(os.path.join(d, f), \'%s/tree\')) '
                   'for d, _, fs in os.walk(\'%s/tree\') for f in fs]"' % (work, work, work)),
        ('7zz', '7zz a -tzip -bd %s/a.zip %s/tree/.' % (work, work)),
    ], prep='rm -f %s/a.zip' % work)

if 'flat' in groups:
    # Many files in one folder, where Wine's own file creation slows with every file already there.
    sh(ours('many %s %d %d' % (w(work + '/flat.zip'), flat, flat)))
    compare('extract-flat-%d' % flat, [
        ('ours', ours('extract %s %s' % (w(work + '/flat.zip'), w(work + '/x')))),
        ('plain creation under Wine', ours('mkfiles %s %d %d' % (w(work + '/x'), flat, flat))),
        ('unzip', 'unzip -q %s/flat.zip -d %s/x' % (work, work)),
    ], prep='rm -rf %s/x' % work)

if 'stub' in groups:
    # An archive behind 4 MiB of local-header signatures (its first byte no signature, so every one of them
    # is looked at as the start of the archive), and 4 MiB of signatures alone, which are refused; both
    # against a plain archive of the same size.
    sh('head -c 4194304 /dev/urandom >%s/four.bin && cd %s && zip -q0 four.zip four.bin && echo small >s.txt '
       '&& zip -q small.zip s.txt' % (work, work))
    with open(work + '/sigs.zip', 'wb') as f:
        f.write(b'M' + b'PK\x03\x04' * (1 << 20) + open(work + '/small.zip', 'rb').read())
    with open(work + '/sigs16.zip', 'wb') as f:
        f.write(b'M' + b'PK\x03\x04' * (4 << 20) + open(work + '/small.zip', 'rb').read())
    with open(work + '/sigsonly.zip', 'wb') as f:
        f.write(b'PK\x03\x04' * (1 << 20))
    compare('stub', [
        ('ours behind 4 MiB of signatures', ours('list %s' % w(work + '/sigs.zip'))),
        ('ours behind 16 MiB of signatures', ours('list %s' % w(work + '/sigs16.zip'))),
        ('ours the same archive alone', ours('list %s' % w(work + '/small.zip'))),
        ('ours plain 4 MiB archive', ours('list %s' % w(work + '/four.zip'))),
    ])
    compare('stub-refused', [
        # Refused with the archiver's error (exit 3), which is what this side expects.
        ('ours 4 MiB of signatures alone', ours('list %s' % w(work + '/sigsonly.zip')) + '; test $? -eq 3'),
        ('ours plain 4 MiB archive', ours('list %s' % w(work + '/four.zip'))),
    ])

if 'aes' in groups or 'aes-create' in groups:
    # 100 MB of random bytes stored under AES-256, archived by us and 7-Zip. Each side's start-up alone
    # (listing a one-entry archive) runs in the same rounds, for the ratio of the work itself.
    os.makedirs(work + '/big')
    sh('head -c 100000000 /dev/urandom >%s/big/data.bin' % work)
    sh('cd %s && echo x >t.txt && rm -f tiny.zip && zip -q tiny.zip t.txt' % work)
    pw = 'ZIPDRV_PASSWORD=secret ZIPDRV_AES=256 '
    compare('aes-create', [
        ('ours', ours('create %s -m 0 %s' % (w(work + '/aes.zip'), w(work + '/big')), pw)),
        ('7zz', '7zz a -tzip -mx=0 -mem=AES256 -psecret -bd %s/aes7.zip %s/big/data.bin' % (work, work)),
        ('ours start-up', ours('list %s' % w(work + '/tiny.zip')), 'ours start-up'),
        ('7zz start-up', '7zz l %s/tiny.zip' % work, '7zz start-up'),
    ], prep='rm -f %s/aes.zip %s/aes7.zip' % (work, work),
        startups={'ours': 'ours start-up', '7zz': '7zz start-up'})

if 'aes' in groups:
    # The same bytes, and 100 MB of text deflated, extracted by us and 7-Zip from archives of both.
    os.makedirs(work + '/text')
    random.seed(2)
    words = 'firewall rule allowed blocked connection the of packet service update driver network'.split()
    with open(work + '/text/data.txt', 'w') as f:
        for _ in range(100):
            f.write(' '.join(random.choice(words) for _ in range(145000))[:1000000])
    sh(ours('create %s -m 0 %s' % (w(work + '/aes.zip'), w(work + '/big')), pw))
    sh(ours('create %s -m 6 %s' % (w(work + '/aes-text.zip'), w(work + '/text')), pw))
    sh('7zz a -tzip -mx=0 -mem=AES256 -psecret -bd %s/aes-7z.zip %s/big/data.bin' % (work, work))
    sh('7zz a -tzip -mx=5 -mem=AES256 -psecret -bd %s/aes-text-7z.zip %s/text/data.txt' % (work, work))
    for archive in ('aes', 'aes-7z', 'aes-text', 'aes-text-7z'):
        compare('extract-' + archive, [
            ('ours', ours('extract %s %s' % (w('%s/%s.zip' % (work, archive)), w(work + '/x')),
                          'ZIPDRV_PASSWORD=secret ')),
            ('7zz', '7zz x -y -psecret -bd -o%s/x %s/%s.zip' % (work, work, archive)),
        ], prep='rm -rf %s/x' % work)

if 'aes-small' in groups:
    # Every entry derives its keys (a thousand rounds of HMAC-SHA1) and sets up its cipher: with entries of
    # a few kilobytes that is most of the work.
    os.makedirs(work + '/small150')
    random.seed(5)
    words = 'firewall rule allowed blocked connection the of packet service update driver network'.split()
    for i in range(150):
        with open('%s/small150/f%03d.txt' % (work, i), 'w') as f:
            f.write(' '.join(random.choice(words) for _ in range(2000)))
    sh('cd %s && 7zz a -tzip -mem=AES256 -psecret -bd aes150.zip small150' % work)
    sh('cd %s && 7zz a -tzip -bd plain150.zip small150' % work)
    compare('test-aes-150', [
        ('ours', ours('test %s' % w(work + '/aes150.zip'), 'ZIPDRV_PASSWORD=secret ')),
        ('7zz', '7zz t -psecret -bd %s/aes150.zip' % work),
        ('ours without a password', ours('test %s' % w(work + '/plain150.zip'))),
    ])


def tree_data(folder, files=1136, total=210 << 20):
    """A tree of files of many sizes (a few large ones hold most bytes, as in a program's folder): text,
    logs, random bytes, and half random, half text, in 72 folders."""
    random.seed(4)
    words = 'firewall rule allowed blocked connection the of packet service update driver network'.split()
    text = ' '.join(random.choice(words) for _ in range(300000)).encode()
    log = ''.join('2026-01-02 10:%02d:%02d INFO port %d accepted from 10.0.%d.%d\n' % (
        random.randrange(60), random.randrange(60), random.randrange(65536), random.randrange(256),
        random.randrange(256)) for _ in range(40000)).encode()
    weights = [random.lognormvariate(0, 1.6) for _ in range(files)]
    scale = total / sum(weights)
    for i, weight in enumerate(weights):
        size = max(1, int(weight * scale))
        kind = i % 4
        if kind == 2:
            data = os.urandom(size)
        else:
            source = text if kind == 0 else log
            start = random.randrange(len(source))
            data = ((source[start:] + source) * (size // len(source) + 1))[:size]
            if kind == 3:
                data = b''.join(data[k:k + 4096] if (k // 4096) % 2 else os.urandom(min(4096, size - k))
                                for k in range(0, size, 4096))
        sub = os.path.join(folder, 'd%02d' % (i % 24), 'e%d' % (i % 3))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, 'f%04d.%s' % (i, ['txt', 'log', 'bin', 'dat'][kind])), 'wb') as f:
            f.write(data)


if 'tree' in groups:
    tree_data(work + '/tree')
    compare('add-tree-1', [
        ('ours', ours('create %s -m 1 -nodirs %s' % (w(work + '/t.zip'), w(work + '/tree')))),
        ('plain zlib under Wine', '%s %s/zip_floor.exe %s 1 %s' % (wine, work, w(work + '/f.zip'),
                                                                   w(work + '/tree'))),
        ('ours adding from disk', ours("addfiles %s %s '*.*' -r" % (w(work + '/a.zip'), w(work + '/tree')))),
        ('zip', 'cd %s/tree && zip -qr -1 %s/z.zip .' % (work, work)),
    ], prep='rm -f %s/t.zip %s/f.zip %s/a.zip %s/z.zip' % (work, work, work, work))

if 'startup' in groups:
    # Listing a one-entry archive next to a trivial console program: a console program's start-up.
    sh('cd %s && echo x >t.txt && zip -q tiny.zip t.txt' % work)
    compare('startup', [
        ('ours list one entry', ours('list %s' % w(work + '/tiny.zip'))),
        ('trivial console program', '%s %s/noop.exe' % (wine, work)),
    ])

print()
print('whole processes, %d rounds; ratio: the reference\'s time over the side\'s in the same round, median '
      '[min, max]; wall time, then CPU time (user and system)' % rounds)
for group, name, t, med, low, high, cpu, cmed, clow, chigh, ref in rows:
    print('%-18s %-36s %8.3f s  %6.2fx [%5.2f, %5.2f]   cpu %7.3f s  %6.2fx [%5.2f, %5.2f]  (%s over it)'
          % (group, name, t, med, low, high, cpu, cmed, clow, chigh, ref if ref != name else '-'))
PY
