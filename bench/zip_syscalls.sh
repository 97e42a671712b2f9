#!/usr/bin/env bash
# System calls of our archiver's driver under Wine beside its floors, and whole-process times in rounds.
# A count does not move with the machine's load, where a time does: every call is a wait when the machine
# (and Wine's one server, which every process of the prefix shares) is busy. Each side runs once under
# `strace -f`, its calls counted by kind and by what they act on: the bench's own files (reads, writes,
# seeks, and the rest: sizes, flushes, renames), requests to Wine's server (writes on its request pipe),
# and all calls. A start-up side (the same program doing nothing) is counted too, and its calls taken off,
# so the table shows each side's own calls. Then the sides run in turn, round after round (the order
# turning each round), and every round gives the floor's time over ours; the median and range are shown.
# Usage: bench/zip_syscalls.sh <build dir> [group...]
#   groups: update-big (one small entry replaced in front of 200 entries of 1 MiB, against one flushed
#   copy of the archive renamed over it: bench/zip_copy_floor.c), update-many (the first of 20,000 small
#   entries replaced, against the same copy), create (a tree of 300 files, 64 MiB, added at level 1 from
#   streams the driver opens and by the archiver from disk, against bench/zip_floor.c: each file read once
#   and deflated by one raw stream reset between files), add-small
#   (20,000 small files added, against reading them with plain calls); default: all.
# ZIPSYS_ROUNDS timed rounds (default 5); ZIPSYS_DIR where the data goes (default /tmp); ZIPSYS_OLD=<another
# zipdrv.exe> adds "ours before", counted and timed beside the others; ZIPSYS_LOAD=<n> keeps n other
# programs starting one after another on the same Wine server while the rounds are timed (each start asks
# the server some 800 times), as a busy prefix does: what a request costs then shows in the times.
# The build must hold tools/zipdrv.exe. Run by hand, never in CI: it wants a quiet machine for the times.
set -eu
build=$(cd "$1" && pwd)
shift
groups=${*:-update-big update-many create add-small}
root=$(cd "$(dirname "$0")/.." && pwd)
command -v strace >/dev/null || { echo "zip_syscalls: strace is missing (scripts/lib.sh lists it)" >&2; exit 2; }
work=$(mktemp -d "${ZIPSYS_DIR:-/tmp}/zipsys.XXXXXX")
# The programs sit beside the data, not in it: only calls on the data count as file calls.
mkdir "$work/bin"
started=
trap 'rm -rf "$work"; [ -z "$started" ] || "$ZV_WINESERVER" -k' EXIT
ZV_BUILD=$build
. "$root/scripts/lib.sh"
zv_prefix_setup
if ! zv_wine_running; then
    started=1
    zv_wine_start
fi
export ZIPSYS_WINE=$ZV_WINE ZIPSYS_DRV=$build/tools/zipdrv.exe ZIPSYS_WORK=$work
"$ZV_WINE" "$ZIPSYS_DRV" list Z:/none.zip >/dev/null 2>&1 || true # Wine's first start stays out of it
echo 'int main(void) { return 0; }' | x86_64-w64-mingw32-gcc -x c - -o "$work/bin/noop.exe"
x86_64-w64-mingw32-gcc -O2 -municode -static "$root/bench/zip_floor.c" -lz -o "$work/bin/zip_floor.exe"
x86_64-w64-mingw32-gcc -O2 -municode -static "$root/bench/zip_copy_floor.c" -o "$work/bin/zip_copy_floor.exe"

python3 - $groups <<'PY'
import collections, os, random, re, statistics, subprocess, sys, time, zipfile

wine, drv, bin = os.environ['ZIPSYS_WINE'], os.environ['ZIPSYS_DRV'], os.environ['ZIPSYS_WORK'] + '/bin'
work = os.environ['ZIPSYS_WORK'] + '/data'
os.makedirs(work)
old = os.environ.get('ZIPSYS_OLD', '')
rounds = int(os.environ.get('ZIPSYS_ROUNDS', '5'))
groups = sys.argv[1:]
load = int(os.environ.get('ZIPSYS_LOAD', '0'))
table = []
KINDS = ('file reads', 'file writes', 'file seeks', 'file other', 'server requests', 'all calls')
READS = {'read', 'pread64', 'readv', 'preadv', 'preadv2'}
WRITES = {'write', 'pwrite64', 'writev', 'pwritev', 'pwritev2'}
# A call's start: "pid name(fd<what>, ..." (a resumed call is counted where it began).
CALL = re.compile(r'^\d+\s+(\w+)\((?:(\d+)<([^>]*)>)?')


def w(path):
    return 'Z:' + path


def sh(cmd):
    subprocess.run(cmd, shell=True, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def count(cmd, prep):
    """The calls of one run of cmd (and every process it starts), by kind, and the bytes read from the
    bench's files."""
    if prep:
        sh(prep)
    log = bin + '/strace.log'
    subprocess.run('strace -f -y -o %s %s' % (log, cmd), shell=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    counts = collections.Counter()
    read_bytes = 0
    with open(log, errors='replace') as f:
        for line in f:
            m = CALL.match(line)
            if not m:
                continue
            name, target = m.group(1), m.group(3) or ''
            counts['all calls'] += 1
            if target.startswith(work):
                kind = ('file reads' if name in READS else 'file writes' if name in WRITES else
                        'file seeks' if name == 'lseek' else 'file other')
                counts[kind] += 1
                if name in READS:
                    got = re.search(r'= (\d+)$', line.rstrip())
                    read_bytes += int(got.group(1)) if got else 0
            elif target.startswith('pipe:') and name in ('write', 'writev'):
                counts['server requests'] += 1
    os.remove(log)
    return counts, read_bytes


def compare(group, sides, prep='', note=None):
    """sides: (name, command, start-up command); the first is ours, the last the floor. Counts, each net
    of its start-up, then times in interleaved rounds, each side's ratio being its time over the floor's."""
    if old:
        sides = sides[:1] + [(sides[0][0] + ', before', sides[0][1].replace(drv, old), sides[0][2])] + sides[1:]
    floor = sides[-1][0]
    startups = {}
    for name, cmd, startup in sides:
        if startup not in startups:
            startups[startup] = count(startup, '')[0]
        got, read_bytes = count(cmd, prep)
        net = {k: got[k] - (0 if k.startswith('file') else startups[startup][k]) for k in KINDS}
        table.append((group, name, net, read_bytes))
        print('%-12s %-28s ' % (group, name) + '  '.join('%s %d' % (k, net[k]) for k in KINDS) +
              '  read %.1f MiB' % (read_bytes / 2**20), file=sys.stderr, flush=True)
    times = {name: [] for name, _, _ in sides}
    # The load's programs list a one-entry archive, over and over; each loop is its own process group,
    # ended by its id when the rounds are done.
    loops = [subprocess.Popen('while :; do %s list %s >/dev/null 2>&1; done' % (ours(''), w(bin + '/tiny.zip')),
                              shell=True, start_new_session=True) for _ in range(load)]
    try:
        timed_rounds(sides, prep, times)
    finally:
        for loop in loops:
            os.killpg(loop.pid, 15)
            loop.wait()
    for name, _, _ in sides:
        ratios = [t / f for t, f in zip(times[name], times[floor])]
        table.append((group, name + (' (load %d)' % load if load else ''), statistics.median(times[name]),
                      statistics.median(ratios), min(ratios), max(ratios)))
    if note:
        table.append((group, note))


def timed_rounds(sides, prep, times):
    for r in range(rounds):
        order = sides[r % len(sides):] + sides[:r % len(sides)]
        for name, cmd, _ in order:
            if prep:
                sh(prep)
            start = time.perf_counter()
            subprocess.run(cmd, shell=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[name].append(time.perf_counter() - start)


def ours(args):
    return '%s %s %s' % (wine, drv, args)


with zipfile.ZipFile(bin + '/tiny.zip', 'w') as z:
    z.writestr('t.txt', 'x')
OURS_START = ours('')  # fewer than two arguments: the driver's start-up alone, then it returns
NOOP = '%s %s/noop.exe' % (wine, bin)
COPY_FLOOR = '%s %s/zip_copy_floor.exe %%s %%s' % (wine, bin)

if 'update-big' in groups:
    random.seed(1)
    with zipfile.ZipFile(work + '/big.zip', 'w', zipfile.ZIP_STORED) as z:
        z.writestr('a.txt', b'the entry that is replaced\n' * 4)
        for i in range(200):
            z.writestr('e%03d.bin' % i, random.randbytes(1 << 20))
    sh('echo a new small entry >%s/small.txt' % work)
    compare('update-big', [
        ('ours', ours('add %s a.txt %s' % (w(work + '/u.zip'), w(work + '/small.txt'))), OURS_START),
        ('one flushed copy', COPY_FLOOR % (w(work + '/u.zip'), w(work + '/u.copy')), NOOP),
    ], prep='cp %s/big.zip %s/u.zip' % (work, work))

if 'update-many' in groups:
    sh(ours('many %s 20000' % w(work + '/many.zip')))
    sh('echo a new small entry >%s/small.txt' % work)
    compare('update-many', [
        ('ours', ours('add %s d000/f000000.txt %s' % (w(work + '/u.zip'), w(work + '/small.txt'))), OURS_START),
        ('one flushed copy', COPY_FLOOR % (w(work + '/u.zip'), w(work + '/u.copy')), NOOP),
    ], prep='cp %s/many.zip %s/u.zip' % (work, work))

if 'create' in groups:
    # Text, logs, random bytes and half of each, of many sizes, in 24 folders.
    random.seed(4)
    words = 'firewall rule allowed blocked connection the of packet service update driver network'.split()
    text = ' '.join(random.choice(words) for _ in range(300000)).encode()
    weights = [random.lognormvariate(0, 1.6) for _ in range(300)]
    scale = (64 << 20) / sum(weights)
    total = 0
    for i, weight in enumerate(weights):
        size = max(1, int(weight * scale))
        start = random.randrange(len(text))
        data = ((text[start:] + text) * (size // len(text) + 1))[:size]
        if i % 3 == 1:
            data = random.randbytes(size)
        elif i % 3 == 2:
            data = b''.join(data[k:k + 4096] if (k // 4096) % 2 else random.randbytes(min(4096, size - k))
                            for k in range(0, size, 4096))
        sub = os.path.join(work, 'tree', 'd%02d' % (i % 24))
        os.makedirs(sub, exist_ok=True)
        with open(os.path.join(sub, 'f%04d.dat' % i), 'wb') as f:
            f.write(data)
        total += size
    compare('create', [
        ('ours', ours('create %s -m 1 -nodirs %s' % (w(work + '/c.zip'), w(work + '/tree'))), OURS_START),
        ('ours adding from disk', ours("addfiles %s %s '*.*' -r -m 1" % (w(work + '/c.zip'), w(work + '/tree'))),
         OURS_START),
        ('raw zlib, one stream', '%s %s/zip_floor.exe %s 1 %s' % (wine, bin, w(work + '/f.zip'),
                                                                  w(work + '/tree')), NOOP),
    ], prep='rm -f %s/c.zip %s/f.zip' % (work, work),
        note='the tree holds %.1f MiB; "read" counts the archive\'s bytes too where a side reads it' %
             (total / 2**20))

if 'add-small' in groups:
    for i in range(20000):
        sub = os.path.join(work, 'small', 'd%03d' % (i // 1000))
        if i % 1000 == 0:
            os.makedirs(sub)
        with open(os.path.join(sub, 'f%06d.txt' % i), 'w') as f:
            f.write('entry %d\n' % i)
    compare('add-small', [
        ('ours', ours("addfiles %s %s '*.*' -r" % (w(work + '/s.zip'), w(work + '/small'))), OURS_START),
        ('plain read', ours('readtree %s' % w(work + '/small')), OURS_START),
    ], prep='rm -f %s/s.zip' % work)

print()
print('system calls of one run, net of the same program\'s start-up (file calls: on the bench\'s files)')
print('%-12s %-28s %10s %10s %10s %10s %10s %10s %9s' % (('group', 'side') + KINDS + ('read MiB',)))
for row in table:
    if len(row) == 4:
        group, name, net, read_bytes = row
        print('%-12s %-28s %10d %10d %10d %10d %10d %10d %9.1f' % ((group, name) + tuple(net[k] for k in KINDS) +
                                                              (read_bytes / 2**20,)))
print()
print('whole processes, %d rounds in turn; ratio: the side\'s time over the floor\'s in the same round, median '
      '[min, max]' % rounds)
for row in table:
    if len(row) == 6:
        print('%-12s %-28s %8.3f s  %6.2fx [%5.2f, %5.2f]' % row)
    elif len(row) == 2:
        print('%-12s %s' % row)
PY
