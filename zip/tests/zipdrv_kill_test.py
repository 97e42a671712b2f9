#!/usr/bin/env python3
"""An update ended at any moment (the process killed as the task manager or a power cut would) leaves at the
archive's path either the whole old archive or the whole new one. Our driver (zipdrv.exe under Wine) deletes,
renames, replaces and adds entries of a 32 MB archive and is ended at each progress event of the commit and at
random times spread over the update; what the path holds is then read back by Info-ZIP unzip, 7-Zip and
Python's zipfile. The file a killed update leaves beside the archive goes with the next update."""
import glob, os, random, re, shutil, struct, subprocess, sys, tempfile, time, zipfile

from interop_driver import check, driver_runner, failures, win

wine_run, build, driver = sys.argv[1], sys.argv[2], sys.argv[3]
drv = driver_runner(wine_run, build, driver)

ENTRY = 8 << 20
KILLED = 9
HOOKS = ('overall-start', 'file-start', 'file-end', 'overall-end')
RANDOM_KILLS = 6


def entries_of(path):
    with zipfile.ZipFile(path) as z:
        assert z.testzip() is None
        return {i.filename: z.read(i) for i in z.infolist()}


def ours(folder, prefix):
    """A name of the form our updates and extractions give the files they write beside others: random
    digits and their check."""
    rnd = os.urandom(16)
    h = 0x5A46D00D ^ 0x811C9DC5
    for b in rnd:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return os.path.join(folder, prefix + rnd.hex() + h.to_bytes(4, 'big').hex() + '.tmp')


def main():
    tmp = tempfile.mkdtemp(prefix='zipkill-')
    rnd = random.Random(int(os.environ.get('ZIPKILL_SEED', time.time())))
    src = os.path.join(tmp, 'src')
    os.makedirs(src)
    files = {}
    for i in range(4):
        files['e%d.bin' % i] = os.urandom(ENTRY)
        with open(os.path.join(src, 'e%d.bin' % i), 'wb') as f:
            f.write(files['e%d.bin' % i])
    replacement = os.path.join(tmp, 'replacement.bin')
    with open(replacement, 'wb') as f:
        f.write(os.urandom(ENTRY // 2))
    big = os.path.join(tmp, 'big.bin')
    with open(big, 'wb') as f:
        f.write(os.urandom(2 * ENTRY))
    original = os.path.join(tmp, 'original.zip')
    drv('create', win(original), '-m', '0', win(src))
    with open(original, 'rb') as f:
        old_bytes = f.read()
    assert entries_of(original) == files

    work = os.path.join(tmp, 'work')
    os.makedirs(work)
    archive = os.path.join(work, 'a.zip')

    def new_state(changes):
        state = dict(files)
        for name in changes.get('gone', ()):
            del state[name]
        state.update(changes.get('put', {}))
        return state

    ops = [
        ('delete the first entry', ['delete', win(archive), 'e0.bin'], {'gone': ['e0.bin']}),
        ('rename the first entry', ['rename', win(archive), 'e0.bin', 'renamed.bin'],
         {'gone': ['e0.bin'], 'put': {'renamed.bin': files['e0.bin']}}),
        ('replace a middle entry', ['add', win(archive), 'e2.bin', win(replacement)],
         {'put': {'e2.bin': open(replacement, 'rb').read()}}),
        ('add a 16 MB entry', ['add', win(archive), 'big.bin', win(big)],
         {'put': {'big.bin': open(big, 'rb').read()}}),
    ]

    def fresh_copy():
        for left in glob.glob(os.path.join(work, '*')):
            os.remove(left)
        shutil.copyfile(original, archive)

    def outcome(expected):
        with open(archive, 'rb') as f:
            if f.read() == old_bytes:
                return 'old'
        subprocess.run(['unzip', '-tqq', archive], check=True, capture_output=True)
        subprocess.run(['7zz', 't', archive], check=True, capture_output=True)
        got = entries_of(archive)
        assert got == expected, ('neither old nor new', sorted(got))
        return 'new'

    for title, args, changes in ops:
        expected = new_state(changes)

        def run_op():
            # Undisturbed: the new archive, and nothing left beside it. The quicker of two runs sets the
            # span of the random moments (the first run of a program may wait for Wine).
            took = None
            for _ in range(2):
                fresh_copy()
                started = time.monotonic()
                drv(*args)
                took = min(took or 1e9, time.monotonic() - started)
                assert outcome(expected) == 'new'
                assert os.listdir(work) == ['a.zip'], os.listdir(work)
            seen = {'old': 0, 'new': 0}
            for hook in HOOKS:
                fresh_copy()
                r = drv(*args, expect=None, env={'ZIPDRV_DIE_AT': hook})
                assert r.returncode in (0, KILLED), (hook, r.returncode, r.stderr)
                seen[outcome(expected)] += 1
            # What a killed update leaves beside the archive goes with the archive's next update.
            fresh_copy()
            r = drv(*args, expect=None, env={'ZIPDRV_DIE_AT': 'overall-end'})
            assert r.returncode == KILLED, r.returncode
            assert outcome(expected) == 'old' and len(os.listdir(work)) > 1, os.listdir(work)
            drv(*args)
            assert outcome(expected) == 'new'
            assert os.listdir(work) == ['a.zip'], os.listdir(work)
            # Random moments, one in each of RANDOM_KILLS equal parts of the undisturbed run.
            for k in range(RANDOM_KILLS):
                ms = int((k + rnd.random()) / RANDOM_KILLS * took * 1000)
                fresh_copy()
                r = drv(*args, expect=None, env={'ZIPDRV_DIE_AFTER_MS': str(ms)})
                assert r.returncode in (0, KILLED), (ms, r.returncode, r.stderr)
                try:
                    seen[outcome(expected)] += 1
                except Exception as e:
                    raise AssertionError('killed after %d ms of %d: %r' % (ms, took * 1000, e))
            print('     %s: %.2f s undisturbed; after kills old %d, new %d' %
                  (title, took, seen['old'], seen['new']))
        check('an update killed at any moment leaves the old or the new archive: ' + title, run_op)

    def repair():
        # An archive whose central directory is gone, rebuilt in place from its entries: killed at random
        # moments it is the damaged file or the whole rebuilt one, and its next repair clears what was left.
        end = old_bytes.rfind(b'PK\5\6')
        damaged = old_bytes[:struct.unpack('<I', old_bytes[end + 16:end + 20])[0]]

        def fresh_damaged():
            for left in glob.glob(os.path.join(work, '*')):
                os.remove(left)
            with open(archive, 'wb') as f:
                f.write(damaged)

        def state():
            with open(archive, 'rb') as f:
                if f.read() == damaged:
                    return 'old'
            subprocess.run(['unzip', '-tqq', archive], check=True, capture_output=True)
            subprocess.run(['7zz', 't', archive], check=True, capture_output=True)
            assert entries_of(archive) == files, 'neither damaged nor rebuilt'
            return 'new'

        # Its scratch files go to a folder of the test's own, which must be empty after every kill.
        scratch = os.path.join(tmp, 'scratch')
        os.makedirs(scratch)
        env = {'ZIPDRV_TEMP': win(scratch)}
        fresh_damaged()
        started = time.monotonic()
        drv('repair', win(archive), env=env)
        took = time.monotonic() - started
        assert state() == 'new' and os.listdir(work) == ['a.zip'], os.listdir(work)
        seen = {'old': 0, 'new': 0}
        kills = [{'ZIPDRV_DIE_AT': hook} for hook in HOOKS] + \
            [{'ZIPDRV_DIE_AFTER_MS': str(int((k + rnd.random()) / RANDOM_KILLS * took * 1000))}
             for k in range(RANDOM_KILLS)]
        for kill in kills:
            fresh_damaged()
            r = drv('repair', win(archive), expect=None, env=dict(env, **kill))
            assert r.returncode in (0, KILLED), (kill, r.returncode, r.stderr)
            seen[state()] += 1
            if len(os.listdir(work)) > 1 or os.listdir(scratch):
                drv('repair', win(archive), env=env)
                # A scratch file killed between its making and its first byte is left for a minute.
                left = [n for n in os.listdir(scratch) if os.path.getsize(os.path.join(scratch, n))]
                assert left == [], (kill, left)
                # A file of ours killed in the instant between its making and its first bytes is left for a
                # minute: in another Wine prefix its maker may not have locked it yet.
                left = [n for n in os.listdir(work) if n != 'a.zip']
                assert state() == 'new' and all(os.path.getsize(os.path.join(work, n)) == 0 for n in left), left
        print('     repair: %.2f s undisturbed; after kills damaged %d, rebuilt %d' %
              (took, seen['old'], seen['new']))
    check('a repair in place killed at any moment leaves the damaged or the rebuilt archive', repair)

    def extraction():
        # Files extracted over a user's files: killed at any moment, each is the old file or the archived
        # one, and nothing the extraction was writing stays beside them (no later run knows it to clean).
        # Deflated text: its extraction takes long enough to be killed in the middle.
        texts = os.path.join(tmp, 'texts')
        os.makedirs(texts)
        files = {}
        for i in range(3):
            files['t%d.txt' % i] = os.urandom(ENTRY // 2).hex().encode()
            with open(os.path.join(texts, 't%d.txt' % i), 'wb') as f:
                f.write(files['t%d.txt' % i])
        packed = os.path.join(tmp, 'packed.zip')
        drv('create', win(packed), '-m', '1', win(texts))
        out = os.path.join(tmp, 'out')
        old = {n: b'old ' + n.encode() for n in files}

        def fresh_out():
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            for n, data in old.items():
                with open(os.path.join(out, n), 'wb') as f:
                    f.write(data)

        def state():
            # A kill in the instant between keeping its new file and putting it in place leaves that file,
            # which the next extraction there removes; nothing else may stand beside the files.
            left = [n for n in os.listdir(out) if n not in files]
            if left:
                assert all(re.fullmatch('FC[0-9a-f]{40}\\.tmp', n) for n in left), left
                drv('extract', win(packed), win(out))
                # One killed in the instant between its making and its first byte is left for a minute, as
                # an update's is: in another Wine prefix its maker may not have locked it yet.
                still = [n for n in os.listdir(out) if n not in files]
                assert all(os.path.getsize(os.path.join(out, n)) == 0 for n in still), (left, still)
                return len(files)
            got = {n: open(os.path.join(out, n), 'rb').read() for n in files}
            for n in files:
                assert got[n] in (old[n], files[n]), n
            return sum(got[n] == files[n] for n in files)

        # The random moments fall between the program's start-up (the time a listing takes) and its end.
        started = time.monotonic()
        drv('list', win(packed))
        ready = time.monotonic() - started
        fresh_out()
        started = time.monotonic()
        drv('extract', win(packed), win(out))
        took = time.monotonic() - started
        assert state() == len(files)
        replaced = []
        for hook in ('file-start', 'file-end'):
            fresh_out()
            r = drv('extract', win(packed), win(out), expect=None, env={'ZIPDRV_DIE_AT': hook})
            assert r.returncode in (0, KILLED), (hook, r.returncode, r.stderr)
            replaced.append(state())
        for k in range(RANDOM_KILLS):
            ms = int((ready + (k + rnd.random()) / RANDOM_KILLS * max(took - ready, 0)) * 1000)
            fresh_out()
            r = drv('extract', win(packed), win(out), expect=None, env={'ZIPDRV_DIE_AFTER_MS': str(ms)})
            assert r.returncode in (0, KILLED), (ms, r.returncode, r.stderr)
            try:
                replaced.append(state())
            except Exception as e:
                raise AssertionError('killed after %d ms of %d: %r' % (ms, took * 1000, e))
        print('     extraction: %.2f s undisturbed (%.2f s to start); files replaced when killed %s' %
              (took, ready, replaced))
        # What such a kill leaves (a file of that form, whole, that nobody holds) goes with the next
        # extraction over a file there; the user's files of near names stay, whatever they hold.
        fresh_out()
        leftovers = [ours(out, 'FC') for _ in range(3)]
        for name in leftovers:
            with open(name, 'wb') as f:
                f.write(os.urandom(70000))
        users = ['FC12.tmp', 'fc' + 'a' * 40 + '.tmp', 'FC' + 'f' * 40 + '.tmp', 'FC0.tmp',
                 os.path.basename(ours(out, 'FC'))[:-4] + '.TMP', os.path.basename(ours(out, '~zf'))]
        for name in users:
            with open(os.path.join(out, name), 'wb') as f:
                f.write(b'mine')
        drv('extract', win(packed), win(out))
        assert sorted(os.listdir(out)) == sorted(list(files) + users), sorted(os.listdir(out))
        assert all(open(os.path.join(out, n), 'rb').read() == b'mine' for n in users)
    check('an extraction over existing files killed at any moment leaves each old or new, and nothing beside',
          extraction)

    shutil.rmtree(tmp, ignore_errors=True)
    if failures:
        print('%d failed: %s' % (len(failures), ', '.join(failures)))
        sys.exit(1)


main()
