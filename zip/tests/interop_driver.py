"""Helpers shared by the checks that run our driver (zipdrv.exe under Wine) beside independent tools."""
import os
import subprocess

failures = []


def win(path):
    return 'Z:' + path.replace('/', '\\')


def driver_runner(wine_run, build, driver):
    """A function that runs the driver with the given arguments and checks its exit code."""
    def drv(*args, expect=0, env=None):
        r = subprocess.run([wine_run, build, driver] + list(args), capture_output=True, timeout=600,
                           env=dict(os.environ, **(env or {})))
        if expect is not None and r.returncode != expect:
            # Both streams: when Wine cannot load the program it runs its own starter instead, which
            # says so on the standard output alone and ends with status 1.
            raise AssertionError('zipdrv %s -> %d: %s%s' % (' '.join(args), r.returncode,
                                                            r.stderr.decode(errors='replace'),
                                                            r.stdout.decode(errors='replace')[:2000]))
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
