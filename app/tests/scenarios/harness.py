"""End-to-end scenarios: the real zorvane.exe driven through the X server, checked by what a user sees.

A scenario starts `zorvane.exe -srvstart <number>` with the shell stand-in (and, when asked, the stand-in
service or the loopback update server), moves the real X mouse and presses real keys with xdotool, and
checks only the screen (pixels, X window placement, visibility and shape), the registry (read back through
Wine's reg.exe / regedit) and files. No handler of the program is called.

Run by CTest (see the root CMakeLists.txt) as `python3 <scenario file> <build dir>`, inside the display and
Wine prefix that scripts/test prepares for the gui tests (ZV_GUI_STATE). Run by hand the same way: without
ZV_GUI_STATE the harness sets that display and prefix up itself and stops them at the end.

Functions for scenario files (all waits are bounded polls; a failed wait raises ScenarioFailure naming it):

  run(scenarios, mutex, parts=None)       runs the functions in `scenarios` (each takes a Session) in one
                                          Session; prints each name; exit status 1 when one failed. The
                                          program and helpers are stopped at the end whatever happened.
                                          With `parts` ({name: [functions]}, together exactly `scenarios`)
                                          the command line may name one (`--part NAME`): only its scenarios
                                          run. A file whose scenarios take long runs as one CTest entry per
                                          part; its PART_NAMES line lists them for the root CMakeLists.txt.
  Session(mutex)                          one program start at most at a time; `mutex` is the instance number
                                          (second argument of the program), unique per scenario file.
    .start(settings=None, values=None,    cleans the product key, writes Settings values (dict) and raw
           service=False, server_root=None,  values ({subkey: {name: value}}, value int -> DWORD), starts the
           server_path='')                shell stand-in, the fake service (service=True) and the loopback
                                          server (server_root: folder served; .server_url then names it and,
                                          followed by server_path, is stored as "updateserver"), then the
                                          program; waits for its tray
                                          icon and for the splash to close. A program that ends first
                                          fails the start with its status and what it printed.
    .ensure_started(**start_args)         starts the program unless it runs (after a failed scenario, say).
    .stop()                               ends the program (and the fake service, the server), waits until its
                                          windows are gone.
    .main_window()                        the main window as Win (None when not visible).
    .wait_main_window(what)               waits for a visible, drawn main window; returns the Win.
    .windows()                            the program's visible top-level X windows, as Win objects.
    .tray_double_click()                  double click on the program's tray icon.
    .tray_menu_open(), .tray_submenu_open(menu)  open the tray menu (right click) and its mode sub-menu
                                          (hover); each returns the menu window as Win.
    .menu_item_y(menu, index)             the screen y of a menu item's middle.
    .tray_menu(index, sub=None)           opens the tray menu with a right click and clicks its item `index`
                                          (0 "Firewall mode", 1 Overview, 2 Network, 3 Settings, 4 About); with
                                          `sub`, the item `sub` of the mode sub-menu.
    .reg_get(subkey, name)                a value under the product key (str, int for DWORD) or None.
    .reg_values(subkey)                   {name: value} of one key under the product key ({} when missing).
    .reg_subkeys(subkey)                  names of the sub-keys of one key under the product key.
    .reg_write(values)                    {subkey: {name: value}} merged into the product key.
    .reg_delete(subkey)                   deletes one key under the product key ("" the whole key).
    .wine(*args)                          runs a Windows program of the prefix (reg, regedit) and waits.
  Win: .id .x .y .w .h .shape (x, y, w, h of the bounding shape or None) and .center()
  wait_until(what, predicate, timeout=60, interval=0.1)  polls until predicate() is truthy; returns it.
  grab(bbox=None)                         the screen (PIL image, RGB); bbox = (left, top, right, bottom).
  pixel(x, y)                             one screen pixel (r, g, b).
  window_icons(win), shows_program_icon(win)  the icons a window gives the display; whether they are the
                                          program's own in both sizes.
  save_screen(name, bbox=None)            the screen to <build>/screens/<name>.png.
  move(x, y), click(x, y, button=1), double_click(x, y), wheel(x, y, clicks) (negative: down),
  key(*names), type_text(text)            the real X mouse and keyboard.
  move_until(x, y, what, predicate)       the pointer put at x, y again until a hover shows.
  click_in(win, x, y, button=1)           a click at x, y once the X window under the pointer is `win`.
  close_to(colour, expected, tolerance=24)  whether two colours match within a tolerance per channel.
  close_count(a, b, tolerance)            how many pixels of two pictures of one size are close_to each other.
  beside(win), shadow_drawn_beside(win)   points just outside a window's left, right and bottom edges;
                                          whether a drop shadow darkens the bare desktop at all of them.
"""
import os
import re
import select
import signal
import subprocess
import sys
import tempfile
import time
import traceback

from PIL import Image, ImageChops, ImageGrab

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, '..', '..', '..'))
PRODUCT = r'SOFTWARE\ZorvaneFirewall'
HKLM = 'HKEY_LOCAL_MACHINE'


class ScenarioFailure(Exception):
    pass


class _Env:
    build = None
    state = None
    own_state = False
    env = None


def _setup(build):
    _Env.build = os.path.abspath(build)
    state = os.environ.get('ZV_GUI_STATE')
    if not state and _display_alive(os.path.join(_Env.build, 'gui')):
        state = os.path.join(_Env.build, 'gui')  # left by an earlier hand run: used as it is
    if not state or not os.path.isfile(os.path.join(state, '.display')):
        # A hand run: the same private display and prefix scripts/test gives the gui tests.
        subprocess.run(['bash', '-c', '. "%s/scripts/lib.sh"; zv_gui_start >/dev/null 2>&1' % ROOT],
                       env=dict(os.environ, ZV_BUILD=_Env.build), check=True, stdin=subprocess.DEVNULL)
        state = os.path.join(_Env.build, 'gui')
        _Env.own_state = True
    _Env.state = state
    env = dict(os.environ)
    env['ZV_GUI_STATE'] = state
    env['ZV_GUI'] = '1'
    env['DISPLAY'] = open(os.path.join(state, '.display')).read().strip()
    env['WINEPREFIX'] = os.path.join(state, 'wineprefix')
    env['WINEDEBUG'] = '-all'
    env['WINEDLLOVERRIDES'] = 'mscoree,mshtml=;winemenubuilder.exe=d'
    _Env.env = env
    os.environ['DISPLAY'] = env['DISPLAY']


def _display_alive(state):
    try:
        display = open(os.path.join(state, '.display')).read().strip()
    except OSError:
        return False
    return subprocess.run(['xdotool', 'getdisplaygeometry'], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def _teardown():
    if _Env.own_state:
        subprocess.run(['bash', '-c', '. "%s/scripts/lib.sh"; zv_gui_stop' % ROOT],
                       env=dict(os.environ, ZV_BUILD=_Env.build), stdin=subprocess.DEVNULL)


def _x(*args, check=False):
    end = time.monotonic() + 30
    while True:
        r = subprocess.run(list(args), env=_Env.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=30)
        # A refused connection to the X server (see grab) is tried again; any other failure is the answer.
        if b'open display' not in r.stderr and b'connection' not in r.stderr.lower() or time.monotonic() > end:
            break
        time.sleep(0.2)
    if check and r.returncode:
        raise ScenarioFailure('%s failed with %d' % (' '.join(args), r.returncode))
    return r.stdout.decode('utf-8', 'replace')


# --- waiting ---------------------------------------------------------------------------------------------

def wait_until(what, predicate, timeout=60, interval=0.1):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            _seen_after_the_last_click()
            return value
        if time.monotonic() > end:
            raise ScenarioFailure('waited %d s for %s' % (timeout, what))
        time.sleep(interval)


def focus_window():
    """The X window that has the keyboard now, or None."""
    out = _x('xdotool', 'getwindowfocus').strip()
    return int(out) if out.isdigit() else None


def wait_keys_with(wins, what, timeout=20):
    """Waits until one of `wins` (a window, or a function giving the windows) has the keyboard and still has
    it a moment later, as a user sees the focus settle before typing: the windows of a click or a restore
    take and hand the keys on at a pace that depends on the machine's load."""
    def ids():
        return {int(w.id) for w in (wins() if callable(wins) else [wins])}

    def held():
        if focus_window() not in ids():
            return False
        time.sleep(0.3)
        return focus_window() in ids()
    try:
        return wait_until(what, held, timeout)
    except ScenarioFailure as e:
        # Where the keys were instead, for the next look at a failure seen only under load.
        f = focus_window()
        name = _x('xprop', '-id', str(f), 'WM_CLASS', 'WM_NAME').strip().replace('\n', '; ') if f else ''
        raise ScenarioFailure('%s; the keys were with %s (%s: %s)' % (e, f, window_info(f) if f else None,
                                                                     name))


# --- screen ----------------------------------------------------------------------------------------------

def grab(bbox=None):
    # On a loaded machine the X server now and then refuses a new connection for a moment: try again, for
    # a bounded time.
    end = time.monotonic() + 30
    while True:
        try:
            return ImageGrab.grab(bbox=bbox, xdisplay=_Env.env['DISPLAY']).convert('RGB')
        except OSError:
            if time.monotonic() > end:
                raise
            time.sleep(0.2)


def pixel(x, y):
    return grab((x, y, x + 1, y + 1)).getpixel((0, 0))


def close_to(colour, expected, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


def close_count(a, b, tolerance):
    """How many pixels of two pictures of one size match within tolerance in every channel (close_to of
    each pair of pixels), counted by PIL: a pixel loop in Python took minutes of a scenario on a loaded
    machine."""
    far = ImageChops.difference(a.convert('RGB'), b.convert('RGB'))
    far = far.point(lambda v: 255 if v > tolerance else 0)
    r, g, b = far.split()
    return ImageChops.lighter(ImageChops.lighter(r, g), b).histogram()[0]


DESKTOP_GREY = 128  # the bare display's background


def beside(win):
    return ((win.x - 3, win.y + win.h // 2), (win.x + win.w + 2, win.y + win.h // 2),
            (win.x + win.w // 2, win.y + win.h + 3))


def shadow_drawn_beside(win):
    # Drawn, not only placed: the desktop's grey is darker just outside the window's edges.
    return all(max(pixel(x, y)) < DESKTOP_GREY - 6 for x, y in beside(win))


def window_icons(win):
    """The icons the window gives the display (_NET_WM_ICON): {(width, height): [ARGB pixel, ...]}."""
    text = _x('xprop', '-id', str(win.id), '-f', '_NET_WM_ICON', '32c', ' = $0+\n', '_NET_WM_ICON')
    numbers = [int(n) for n in re.findall(r'\d+', text.split('=', 1)[1])] if '=' in text else []
    icons, at = {}, 0
    while at + 2 <= len(numbers):
        w, h = numbers[at], numbers[at + 1]
        icons[(w, h)] = numbers[at + 2:at + 2 + w * h]
        at += 2 + w * h
    return icons


def shows_program_icon(win):
    # The program's icon is a blue shield in both sizes; the system's stand-in for a window without one has
    # no blue at all.
    icons = window_icons(win)

    def blue(pixels):
        opaque = [p for p in pixels if p >> 24 > 200]
        return opaque and sum(1 for p in opaque if (p & 0xFF) > ((p >> 16) & 0xFF) + 40) > len(opaque) // 2
    return all(blue(icons.get(size, [])) for size in ((32, 32), (16, 16)))


def save_screen(name, bbox=None):
    folder = os.path.join(_Env.build, 'screens')
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + '.png')
    grab(bbox).save(path)
    return path


# --- input -----------------------------------------------------------------------------------------------

def move(x, y):
    _x('xdotool', 'mousemove', str(int(x)), str(int(y)), check=True)


def move_until(x, y, what, predicate, timeout=30):
    """Puts the pointer at x, y until predicate holds, again every quarter second and a pixel aside every
    other time: a hover follows a move the program is told of, and a move made while a window was still
    coming up, or a menu loop starting, is told to nobody; a still pointer tells nobody again."""
    moves = [0]

    def moved():
        value = predicate()
        if not value:
            move(x + (moves[0] & 1), y)
            moves[0] += 1
        return value

    move(x, y)
    return wait_until(what, moved, timeout, 0.25)


# The system takes a second press at the same place within its double-click time (500 ms, 4 pixels) for a
# double click. A scenario's clicks are separate clicks, as a user's slower clicks would be; a scenario that
# follows its click's result quickly could otherwise send a double click without meaning to.
# The time that counts is the X server's: a starved server stamps a click when it gets to it, which can be
# long after xdotool returned. A wait that has seen the state a click leads to has seen the click stamped,
# so the time is counted from the later of the two.
DOUBLE_CLICK_S = 0.6
_last_click = [None, None, 0.0]


def _seen_after_the_last_click():
    if _last_click[0]:
        _last_click[2] = max(_last_click[2], time.monotonic())


def _apart_from_the_last_click(x, y, button):
    last_at, last_button, when = _last_click
    pause = DOUBLE_CLICK_S - (time.monotonic() - when)
    if (last_button == button and last_at and abs(last_at[0] - x) <= 4 and abs(last_at[1] - y) <= 4
            and pause > 0):
        time.sleep(pause)


def _clicked(x, y, button):
    _last_click[:] = [(int(x), int(y)), button, time.monotonic()]


def click(x, y, button=1):
    _apart_from_the_last_click(x, y, button)
    _x('xdotool', 'mousemove', str(int(x)), str(int(y)), 'click', str(button), check=True)
    _clicked(x, y, button)


def drag(x0, y0, x1, y1, steps=6):
    """Presses the left button at x0, y0, moves to x1, y1 in steps, as a hand does, and lets go there."""
    _apart_from_the_last_click(x0, y0, 1)  # its press is a click's press: kept from making a double click
    _x('xdotool', 'mousemove', str(int(x0)), str(int(y0)), 'mousedown', '1', check=True)
    for i in range(1, steps + 1):
        _x('xdotool', 'mousemove', str(int(x0 + (x1 - x0) * i / steps)), str(int(y0 + (y1 - y0) * i / steps)),
           check=True)
    _x('xdotool', 'mouseup', '1', check=True)
    _clicked(x1, y1, 1)


def double_click(x, y):
    _x('xdotool', 'mousemove', str(int(x)), str(int(y)), 'click', '--repeat', '2', '--delay', '120', '1',
       check=True)


def pointer_window():
    m = re.search(r'WINDOW=(\d+)', _x('xdotool', 'getmouselocation', '--shell'))
    return int(m.group(1)) if m else None


def click_in(win, x, y, button=1):
    """Clicks at x, y of the screen once the X window under the pointer there is `win` (not a shadow or
    another window that happens to lie above it)."""
    # The pointer is put back on every look: under load Wine can warp it, or the move can land while
    # another window still lies above the target.
    def over():
        move(x, y)
        return pointer_window() == int(win.id)

    wait_until('the pointer at %d,%d to be over window %s' % (x, y, win.id), over, 60, 0.25)
    _apart_from_the_last_click(x, y, button)
    _x('xdotool', 'click', str(button), check=True)
    _clicked(x, y, button)


def wheel(x, y, clicks):
    button = '4' if clicks > 0 else '5'
    _x('xdotool', 'mousemove', str(int(x)), str(int(y)), 'click', '--repeat', str(abs(clicks)), '--delay',
       '60', button, check=True)


def key(*names):
    _x('xdotool', 'key', '--delay', '60', *names, check=True)


def type_text(text):
    _x('xdotool', 'type', '--delay', '60', text, check=True)


# --- windows ---------------------------------------------------------------------------------------------

class Win:
    def __init__(self, wid, x, y, w, h, shape, depth=None):
        self.id, self.x, self.y, self.w, self.h, self.shape, self.depth = wid, x, y, w, h, shape, depth

    def center(self):
        return self.x + self.w // 2, self.y + self.h // 2

    def __repr__(self):
        return 'Win(%s at %d,%d %dx%d shape %s depth %s)' % (self.id, self.x, self.y, self.w, self.h, self.shape,
                                                            self.depth)


def window_info(wid):
    out = _x('xwininfo', '-id', str(wid), '-shape')
    if 'IsViewable' not in out:
        return None
    num = lambda label: int(re.search(label + r':\s+(-?\d+)', out).group(1))
    shape = None
    m = re.search(r'Window shape extents:\s+(\d+)x(\d+)([+-]\d+)([+-]\d+)', out)
    if m:
        shape = (int(m.group(3)), int(m.group(4)), int(m.group(1)), int(m.group(2)))
    return Win(wid, num('Absolute upper-left X'), num('Absolute upper-left Y'), num('Width'), num('Height'),
               shape, num('Depth'))


def compositor_state():
    """Whether the display's compositor (which draws translucent windows) still runs, for failure reports."""
    try:
        pid = int(open(os.path.join(_Env.state, '.xcompmgr.pid')).read())
        os.kill(pid, 0)
        return 'the compositor runs'
    except (OSError, ValueError):
        return 'the compositor does not run'


def window_ids_named(title):
    """The shown windows whose title is exactly the given one."""
    return _x('xdotool', 'search', '--onlyvisible', '--name', '^%s$' % re.escape(title)).split()


def _class_windows(cls):
    wins = []
    for wid in _x('xdotool', 'search', '--onlyvisible', '--class', cls).split():
        info = window_info(wid)
        if info and info.w > 1 and info.h > 1:
            wins.append(info)
    return wins


# --- the session -----------------------------------------------------------------------------------------

# What Wine prints when a program crashes, before its debugger's backtrace, or when it passes over a fault
# in a window procedure.
FAULT = re.compile(rb'^(wine: Unhandled |[0-9a-f]*:err:seh:)', re.M)


class Session:
    MAIN_WIDTH = 747

    def __init__(self, mutex):
        self.mutex = str(mutex)
        self.procs = []
        self.program = None
        self._log = None
        self.server = None
        self.server_url = None

    # Windows programs of the prefix.
    def _wine_cmd(self, *args):
        return [os.path.join(ROOT, 'scripts', 'wine-run'), _Env.build] + list(args)

    def wine(self, *args, timeout=60):
        r = subprocess.run(self._wine_cmd(*args), env=_Env.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=timeout)
        return r

    def _spawn(self, *args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL):
        p = subprocess.Popen(self._wine_cmd(*args), env=_Env.env, stdin=subprocess.DEVNULL,
                             stdout=stdout, stderr=stderr, cwd=_Env.build, start_new_session=True)
        self.procs.append(p)
        return p

    def _start_shell(self):
        """The stand-in shell, once it prints that its window exists. Wine now and then ends a program at
        once, before it runs a line of its own; the program would then wait for a shell for good, so such a
        start is made again."""
        for _ in range(3):
            p = self._spawn('tools/shellstub.exe', stdout=subprocess.PIPE)
            end = time.monotonic() + 120
            line = b''
            while not line and p.poll() is None:
                if time.monotonic() > end:
                    raise ScenarioFailure('waited 120 s for the stand-in shell to get ready')
                if select.select([p.stdout], [], [], 0.2)[0]:
                    line = p.stdout.readline() or b'-'  # end of output: it ended
            if line.startswith(b'ready'):
                return
            print('the stand-in shell ended at once (status %s); starting it again' % p.wait(), flush=True)
        raise ScenarioFailure('the stand-in shell ended at once three times')

    def _start_program(self):
        # What the program prints (Wine's word on a crash, say), kept for the report when it ends too soon.
        fresh = self._log is None
        self._log = os.path.join(_Env.build, 'scenario-program-%s.log' % self.mutex)
        with open(self._log, 'wb' if fresh else 'ab') as log:
            log.write(b'--- start\n')
            log.flush()
            self.program = self._spawn('app/zorvane.exe', '-srvstart', self.mutex, stdout=log, stderr=log)

    def _printed(self, since=0):
        try:
            with open(self._log, 'rb') as log:
                log.seek(since)
                return log.read()
        except (OSError, TypeError):
            return b''

    @staticmethod
    def _fault_report(said):
        """Wine's word on a fault and the backtrace after it, without the list of modules and processes."""
        found = FAULT.search(said)
        if not found:
            return None
        report = said[found.start():]
        end = report.find(b'\nModules:')
        return (report if end < 0 else report[:end]).decode('utf-8', 'replace').strip()

    def printed_size(self):
        return len(self._printed())

    def check_no_fault(self, since):
        """Fails when the program faulted since the log had that size: Wine's debugger ends a crashed
        program with status 0, and passes over a fault in a window procedure, so its end alone does not
        tell."""
        report = self._fault_report(self._printed(since))
        if report:
            raise ScenarioFailure('the program faulted:\n' + report)

    def _program_ended(self):
        """Why the program is no longer running: its status and the end of what it printed."""
        last = self._printed().rsplit(b'--- start\n', 1)[-1]
        said = self._fault_report(last) or last[-2000:].decode('utf-8', 'replace').strip()
        return 'the program ended with status %d%s' % (self.program.poll(),
                                                          ', printing:\n' + said if said else ', printing nothing')

    def _tray_icon_or_end(self):
        if self.program.poll() is not None:
            raise ScenarioFailure(self._program_ended() + ' (before its tray icon showed)')
        return self._tray_icon_shown()

    # Registry, always below the product key.
    def _key(self, subkey):
        return 'HKLM\\' + PRODUCT + ('\\' + subkey if subkey else '')

    def reg_export(self, subkey=''):
        """{relative key path: {name: value}} of the key and everything below it."""
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'out.reg')
            self.wine('regedit', '/E', 'Z:' + path.replace('/', '\\'), self._key(subkey).replace(
                'HKLM', HKLM))
            if not os.path.exists(path):
                return {}
            raw = open(path, 'rb').read()
        text = raw.decode('utf-16') if raw[:2] in (b'\xff\xfe', b'\xfe\xff') else raw.decode('latin-1')
        text = text.replace('\\\r\n  ', '').replace('\\\n  ', '')
        keys, current = {}, None
        prefix = (HKLM + '\\' + PRODUCT).lower()
        for line in text.splitlines():
            if line.startswith('['):
                name = line.strip()[1:-1]
                rel = name[len(prefix):].lstrip('\\') if name.lower().startswith(prefix) else name
                current = keys.setdefault(rel, {})
                continue
            m = re.match(r'^(@|"((?:[^"\\]|\\.)*)")=(.*)$', line)
            if not m or current is None:
                continue
            vname = '' if m.group(1) == '@' else re.sub(r'\\(.)', r'\1', m.group(2))
            data = m.group(3)
            if data.startswith('"'):
                current[vname] = re.sub(r'\\(.)', r'\1', data[1:-1])
            elif data.startswith('dword:'):
                current[vname] = int(data[6:], 16)
            else:
                current[vname] = data
        return keys

    def reg_values(self, subkey):
        return self.reg_export(subkey).get(subkey, {})

    def reg_get(self, subkey, name):
        return self.reg_values(subkey).get(name)

    def reg_subkeys(self, subkey):
        keys = self.reg_export(subkey)
        prefix = subkey + '\\' if subkey else ''
        return sorted(k[len(prefix):] for k in keys if k.startswith(prefix) and '\\' not in k[len(prefix):]
                      and k != subkey)

    def _reg_import(self, lines):
        body = 'Windows Registry Editor Version 5.00\r\n\r\n' + '\r\n'.join(lines) + '\r\n'
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'in.reg')
            with open(path, 'wb') as f:
                f.write(b'\xff\xfe' + body.encode('utf-16-le'))
            # An import done twice is done once, and Wine now and then ends a program before it runs: a failed
            # import is made once more before it counts.
            for _ in range(2):
                r = self.wine('regedit', '/S', 'Z:' + path.replace('/', '\\'))
                if not r.returncode:
                    return
            raise ScenarioFailure('regedit /S failed with %d, twice' % r.returncode)

    def reg_write(self, values):
        lines = []
        for subkey, named in values.items():
            lines.append('[%s\\%s%s]' % (HKLM, PRODUCT, '\\' + subkey if subkey else ''))
            for name, value in named.items():
                quoted = '"%s"' % name.replace('\\', '\\\\').replace('"', '\\"')
                if isinstance(value, int):
                    lines.append('%s=dword:%08x' % (quoted, value & 0xffffffff))
                else:
                    lines.append('%s="%s"' % (quoted, value.replace('\\', '\\\\').replace('"', '\\"')))
            lines.append('')
        self._reg_import(lines)

    def reg_delete_values(self, subkey, names):
        self._reg_import(['[%s\\%s\\%s]' % (HKLM, PRODUCT, subkey)] + ['"%s"=-' % n for n in names] + [''])

    def reg_delete(self, subkey=''):
        self._reg_import(['[-%s\\%s%s]' % (HKLM, PRODUCT, '\\' + subkey if subkey else ''), ''])

    # The program.
    def start(self, settings=None, values=None, service=False, server_root=None, server_path=''):
        self.stop()
        self.reg_delete('')
        data = {'Settings': {'lang': 'English', 'updateserver': 'http://127.0.0.1:9'}}
        if server_root is not None:
            self.start_server(server_root)
            data['Settings']['updateserver'] = self.server_url + server_path
        data['Settings'].update(settings or {})
        for k, v in (values or {}).items():
            data.setdefault(k, {}).update(v)
        self.reg_write(data)
        self._start_shell()
        if service:
            self._spawn('tools/fakeservice.exe', '--demo')
        self._start_program()
        try:
            wait_until('the program\'s tray icon', self._tray_icon_or_end, 180, 0.25)
        except ScenarioFailure as e:
            # A program that Wine ended before it ran (a failure status, nothing shown) is started once more,
            # as scripts/wine-run does for the tests; ending so a second time is the program's own fault.
            if self.program.poll() is None:
                raise ScenarioFailure('%s; the program still runs, its visible windows: %s'
                                      % (e, self.windows() or 'none'))
            if self.program.poll() == 0:
                raise
            print('%s; starting it again' % e, flush=True)
            self.procs.remove(self.program)
            self._start_program()
            wait_until('the program\'s tray icon', self._tray_icon_or_end, 180, 0.25)
        # On a loaded machine the splash comes seconds after the tray icon. Until it closes it lies over
        # the main window's middle, the program's timers wait for it, and its close brings the main window
        # to the front: wait for it to come, then to go.
        splash = lambda: any(w.w == 527 and w.h == 434 for w in self.windows())
        try:
            wait_until('the splash', splash, 30, 0.1)
        except ScenarioFailure:
            pass  # shown and gone between two looks
        wait_until('the splash to close', lambda: not splash(), 120, 0.25)

    def ensure_started(self, **kw):
        if self.program is None or self.program.poll() is not None:
            self.start(**kw)

    def start_server(self, root, port=None):
        """The loopback server serving root, on port or on one the system picks; it answers once it
        listens."""
        args = [sys.executable, os.path.join(ROOT, 'tools', 'testserver.py'), root]
        if port is not None:
            args.append(str(port))
        self.server = subprocess.Popen(args, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        port = self.server.stdout.readline().decode().strip()
        self.server_url = 'http://127.0.0.1:%s' % port

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
            try:
                p.wait(timeout=30)
            except subprocess.TimeoutExpired:
                pass
        self.procs = []
        self.program = None
        if self.server:
            self.server.kill()
            self.server.wait()
            self.server = None
        wait_until('the program\'s windows to go', lambda: not self.windows(), 30, 0.2)

    def windows(self):
        return _class_windows('zorvane.exe')

    def main_window(self):
        for w in self.windows():
            if w.w == self.MAIN_WIDTH and w.h > 200:
                return w
        return None

    def wait_main_window(self, what='the main window'):
        return wait_until(what, self.main_window, 60, 0.1)

    # The tray: without a desktop Wine shows a small window of its own; the first icon sits at its left,
    # in the row under its title.
    def tray(self):
        wins = [w for w in _class_windows('explorer.exe') if w.w > 100 and w.h > 30 and w.h < 100]
        return wins[0] if wins else None

    def tray_icon_pos(self):
        t = wait_until('the tray window', self.tray, 60, 0.25)
        return t.x + 12, t.y + t.h - 13

    def _tray_icon_shown(self):
        t = self.tray()
        if not t:
            return False
        img = grab((t.x + 4, t.y + t.h - 21, t.x + 20, t.y + t.h - 5))
        return any(sum(p) < 600 for p in img.getdata())

    def tray_double_click(self):
        double_click(*self.tray_icon_pos())

    @staticmethod
    def menu_item_y(menu, index):
        # Five visible items of 30 pixels in each menu, inside the menu window's frame.
        return menu.y + (menu.h - 150) // 2 + index * 30 + 15

    def tray_menu_open(self):
        before = {w.id for w in self.windows()}
        x, y = self.tray_icon_pos()
        click(x, y, 3)
        return wait_until('the tray menu', lambda: next((w for w in self.windows() if w.id not in before
                                                         and w.h >= 140 and w.h < 220), None), 30)

    def tray_submenu_open(self, menu):
        known = {w.id for w in self.windows()}
        return move_until(menu.x + menu.w // 2, self.menu_item_y(menu, 0), 'the mode sub-menu',
                          lambda: next((w for w in self.windows() if w.id not in known
                                        and w.h >= 140 and w.h < 220), None))

    def tray_menu(self, index, sub=None):
        menu = self.tray_menu_open()
        if sub is None:
            click(menu.x + menu.w // 2, self.menu_item_y(menu, index))
            return
        submenu = self.tray_submenu_open(menu)
        move(submenu.x + 10, self.menu_item_y(submenu, sub))
        click(submenu.x + submenu.w // 2, self.menu_item_y(submenu, sub))


def run(scenarios, mutex, parts=None):
    if len(sys.argv) < 2:
        print('usage: %s <build dir> [--part NAME | scenario name...]' % sys.argv[0])
        return 2
    wanted = set(sys.argv[2:])
    if parts is not None:
        # A scenario in no part, or in two, would run in no entry or twice.
        listed = [fn for part in parts.values() for fn in part]
        if sorted(fn.__name__ for fn in listed) != sorted(fn.__name__ for fn in scenarios):
            print('the parts do not hold each scenario once: %s'
                  % sorted(set(fn.__name__ for fn in scenarios) ^ set(fn.__name__ for fn in listed)))
            return 2
    if sys.argv[2:3] == ['--part']:
        if parts is None or len(sys.argv) != 4 or sys.argv[3] not in parts:
            print('no part %r; the parts are %s' % (sys.argv[3:], sorted(parts or {})))
            return 2
        wanted = {fn.__name__ for fn in parts[sys.argv[3]]}
    _setup(sys.argv[1])
    failed = []
    session = Session(mutex)
    try:
        for fn in scenarios:
            if wanted and fn.__name__ not in wanted:
                continue
            started = time.monotonic()
            print('[ RUN      ] %s' % fn.__name__, flush=True)
            try:
                printed = session.printed_size()
                fn(session)
                session.check_no_fault(printed)
                print('[       OK ] %s (%.1f s)' % (fn.__name__, time.monotonic() - started), flush=True)
            except Exception as e:  # one failure must not stop the others, nor leave the program running
                failed.append(fn.__name__)
                save_screen('failed-' + fn.__name__)
                traceback.print_exc()
                print('[  FAILED  ] %s: %s' % (fn.__name__, e), flush=True)
                session.stop()
    finally:
        try:
            session.stop()
            session.reg_delete('')
        finally:
            _teardown()
    return 1 if failed else 0
