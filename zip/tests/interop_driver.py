"""Helpers shared by the checks that run our driver (zipdrv.exe under Wine) beside independent tools."""
import os
import subprocess

failures = []


def win(path):
    return 'Z:' + path.replace('/', '\\')


# What Wine says (on its memory channel, which scripts/lib.sh keeps on) when it ends a process with status 1
# before any of the program's code ran: the fixed address of the process's shared user data page was taken.
# It happened at 2 of 29,000 starts beside busy cores, whatever the program.
WINE_START_FAILED = b'failed to map the shared user data'


def never_started(r):
    """Whether Wine ended the run before the driver started: status 1, no output, Wine's line alone."""
    said = [line for line in r.stderr.splitlines() if line.strip()]
    return r.returncode == 1 and not r.stdout and said and all(WINE_START_FAILED in line for line in said)


def driver_runner(wine_run, build, driver):
    """A function that runs the driver with the given arguments and checks its exit code."""
    def drv(*args, expect=0, env=None):
        for attempt in range(3):
            r = subprocess.run([wine_run, build, driver] + list(args), capture_output=True, timeout=600,
                               env=dict(os.environ, **(env or {})))
            # A start that never reached the driver changed nothing and says nothing about the archive: it
            # is made again. Any other end, a silent one too, is the answer.
            if not never_started(r):
                break
            print('note: Wine could not start zipdrv %s (%s); starting it again'
                  % (' '.join(args), r.stderr.decode(errors='replace').strip()))
        if expect is not None and r.returncode != expect:
            # Both streams: when Wine cannot load the program it runs its own starter instead, which
            # says so on the standard output alone and ends with status 1.
            silent = '' if r.stdout or r.stderr else '(nothing said: the driver names the cause of each failure)'
            raise AssertionError('zipdrv %s -> %d: %s%s%s' % (' '.join(args), r.returncode,
                                                              r.stderr.decode(errors='replace'),
                                                              r.stdout.decode(errors='replace')[:2000], silent))
        return r
    return drv


def check(name, fn):
    try:
        fn()
        print('ok   ' + name)
    except Exception as e:  # collect every failure, report them all
        failures.append(name)
        print('FAIL %s: %r' % (name, e))


def tree_files(root):
    out = {}
    for d, _, files in os.walk(root):
        for n in files:
            p = os.path.join(d, n)
            with open(p, 'rb') as f:
                out[os.path.relpath(p, root).replace(os.sep, '/')] = f.read()
    return out
