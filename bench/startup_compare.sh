#!/usr/bin/env bash
# Whole-process start-up and memory of the program under Wine against the floor (a program doing only the
# platform work the design asks of the start-up) and a trivial one-window Win32 program, under the same Wine,
# server and display. The sides run in turn, round after round (the order turning each round), so all see
# the same load; every round gives each side's time over the floor's and over the trivial program's, and the
# table shows the medians of those per-round ratios with their minimum and maximum, side by side.
#   start-up: from starting `zorvane.exe -srvstart` until the X server maps its splash, against starting the
#     trivial program until it maps its window (the same size, so one test tells both apart from the rest).
#   memory: the peak working set (the process's VmHWM) over a demo of STARTCMP_DEMO seconds (default 120):
#     the splash, the stand-in service asking and counting, the main window opened from the tray icon;
#     against the trivial program's peak over a few seconds with its window shown.
# The floor, "platform only", does just the platform work the program's start-up and demo cannot do
# without (see platform.c below): the part of each figure that no change to the program can take away.
# Usage: bench/startup_compare.sh <build dir> [group...]   groups: startup, memory; default both.
# STARTCMP_ROUNDS rounds (default 9); STARTCMP_OLD=<another zorvane.exe> adds "ours before" on the same
# rounds: the figures before and after a change side by side in one run. STARTCMP_PROGRAM=<zorvane.exe>
# measures that copy as "ours" instead of the build's (a copy keeps still while the build goes on).
# STARTCMP_MAP=1 adds where the memory lies at each side's largest sample (kinds of region, threads), what
# each kind adds to our share over the floor, and the Windows side's large blocks (pixel buffers) one by one.
# Runs on a private Xvfb display and Wine server of its own (build/startcmp). Needs xev (x11-utils) and xdotool. Run by hand, never in CI.
set -eu
build=$(cd "$1" && pwd)
shift
groups=${*:-startup memory}
root=$(cd "$(dirname "$0")/.." && pwd)
# A prefix, server and display of its own (the prefix a copy of the build's), so a test run beside it
# neither disturbs it nor is disturbed; a second comparison on the same build waits for the first.
ZV_BUILD=$build
. "$root/scripts/lib.sh"
zv_prefix_setup
ZV_STATE=$build/startcmp
zv_exclusive "$0" "$build" "$@"
work=$(mktemp -d /tmp/startcmp.XXXXXX)
if [ ! -f "$ZV_STATE/wineprefix/$ZV_PREFIX_READY" ]; then
    rm -rf "$ZV_STATE/wineprefix"
    mkdir -p "$ZV_STATE"
    cp -a "$build/wineprefix" "$ZV_STATE/wineprefix"
fi
unset DISPLAY
trap 'rm -rf "$work"; zv_stop_all' EXIT
zv_display_start
zv_wine_start
# The trivial program: one plain window of the splash's size, shown at once, and a message loop.
cat >"$work/onewindow.c" <<'C'
#include <windows.h>
static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}
int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show)
{
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    wc.lpszClassName = L"OneWindow";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, L"OneWindow", L"One window", WS_POPUP, 100, 100, 527, 434, 0, 0, inst, 0);
    ShowWindow(w, SW_SHOW);
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
C
x86_64-w64-mingw32-gcc -O2 -mwindows "$work/onewindow.c" -o "$work/onewindow.exe"
# The floor: a program of our own that asks of the platform what the design asks of the program's start-up
# before its splash, in the program's order, and does nothing else. Each step is named in platform.c below.
# For the memory demo it then does what the program's windows do: after five seconds it hides the splash and
# shows a prompt of the same size with its shadow, and a double click on its tray icon shows a main window of
# the same size with its shadow, each shadow a layered window pushed six times. What the program costs beyond
# this side is its own.
cat >"$work/platform.rc" <<RC
STARTWND_TRANSP RCDATA "$build/app/art/startwnd_transp.png"
RC
cat >"$work/platform.c" <<'C'
#define COBJMACROS
#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
#include <uxtheme.h>
#include <wincodec.h>
typedef struct {
    UINT32 Version;
    void* Callback;
    BOOL NoThread, NoCodecs;
} StartupInput;
int WINAPI GdiplusStartup(ULONG_PTR*, const StartupInput*, void*);
static HINSTANCE inst;
static HWND mainWnd, splash;
static HWND Layered(int x, int y, int w, int h, HWND below)
{
    HWND wnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"Platform", L"", WS_POPUP, x, y, w, h, 0, 0, inst, 0);
    BITMAPINFO bi = {{sizeof(BITMAPINFOHEADER), w, -h, 1, 32}};
    for (int push = 0; push < 6; ++push) {
        void* bits;
        HDC screen = GetDC(0), dc = CreateCompatibleDC(screen);
        HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, 0, 0);
        HGDIOBJ old = SelectObject(dc, bmp);
        unsigned* p = bits;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                p[j * w + i] = i < 26 || i >= w - 26 || j < 25 || j >= h - 31 ? 0x40000000 : 0;
        POINT src = {0, 0}, dst = {x, y};
        SIZE size = {w, h};
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(wnd, screen, &dst, &size, dc, &src, 0, &blend, ULW_ALPHA);
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(0, screen);
        if (push == 0)
            SetWindowPos(wnd, below, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    return wnd;
}
static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    if (m == WM_DESTROY && w == mainWnd) {
        PostQuitMessage(0);
        return 0;
    }
    if (m == WM_TIMER && w == mainWnd) {
        KillTimer(w, 1);
        ShowWindow(splash, SW_HIDE);
        HWND prompt = CreateWindowExW(WS_EX_TOPMOST, L"Platform", L"Prompt", WS_POPUP, 400, 300, 467, 323, 0, 0, inst, 0);
        ShowWindow(prompt, SW_SHOWNOACTIVATE);
        UpdateWindow(prompt);
        Layered(374, 275, 519, 379, prompt);
        return 0;
    }
    if (m == WM_APP && lp == WM_LBUTTONDBLCLK && !IsWindowVisible(mainWnd)) {
        ShowWindow(mainWnd, SW_SHOW);
        UpdateWindow(mainWnd);
        Layered(74, 75, 799, 745, mainWnd);
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}
// A window of the kind the run-time library keeps for its messages: top-level or message-only.
static HWND UtilityWindow(BOOL messageOnly)
{
    return CreateWindowExW(WS_EX_TOOLWINDOW, L"Platform", L"", WS_POPUP, 0, 0, 0, 0, messageOnly ? HWND_MESSAGE : 0,
                           0, inst, 0);
}
// A PNG resource decoded by the imaging component into 32-bit pixels with straight alpha.
static void* DecodePng(IWICImagingFactory* wic, const wchar_t* name, UINT* w, UINT* h)
{
    HRSRC res = FindResourceW(inst, name, (LPCWSTR)RT_RCDATA);
    void* data = LockResource(LoadResource(inst, res));
    IWICStream* stream;
    IWICBitmapDecoder* decoder;
    IWICBitmapFrameDecode* frame;
    IWICFormatConverter* conv;
    IWICImagingFactory_CreateStream(wic, &stream);
    IWICStream_InitializeFromMemory(stream, data, SizeofResource(inst, res));
    IWICImagingFactory_CreateDecoderFromStream(wic, (IStream*)stream, NULL, WICDecodeMetadataCacheOnDemand, &decoder);
    IWICBitmapDecoder_GetFrame(decoder, 0, &frame);
    IWICImagingFactory_CreateFormatConverter(wic, &conv);
    IWICFormatConverter_Initialize(conv, (IWICBitmapSource*)frame, &GUID_WICPixelFormat32bppBGRA,
                                   WICBitmapDitherTypeNone, NULL, 0, WICBitmapPaletteTypeCustom);
    IWICBitmapFrameDecode_GetSize(frame, w, h);
    void* pixels = HeapAlloc(GetProcessHeap(), 0, *w * *h * 4);
    IWICFormatConverter_CopyPixels(conv, NULL, *w * 4, *w * *h * 4, pixels);
    IWICFormatConverter_Release(conv);
    IWICBitmapFrameDecode_Release(frame);
    IWICBitmapDecoder_Release(decoder);
    IWICStream_Release(stream);
    return pixels;
}
static void SplashText(HDC dc, const wchar_t* face, int height, int weight, COLORREF colour, int x, int y, int w,
                       int h, const wchar_t* text)
{
    LOGFONTW lf = {-height};
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyW(lf.lfFaceName, face);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, colour);
    RECT r = {x, y, x + w, y + h};
    DrawTextW(dc, text, -1, &r, DT_LEFT | DT_TOP | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
}
volatile int never;
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR cmd, int show)
{
    inst = instance;
    if (never) { // the program's load-time libraries
        VARIANT v;
        IsThemeActive();
        timeGetTime();
        WICConvertBitmapSource(0, 0, 0);
        VariantInit(&v);
        TransparentBlt(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    // Waiting for the shell's desktop window.
    while (!FindWindowW(L"Progman", NULL))
        Sleep(1000);
    // The single-instance mutex.
    if (OpenMutexW(MUTEX_ALL_ACCESS, FALSE, L"PlatformShareMutex"))
        return 0;
    CreateMutexW(NULL, FALSE, L"PlatformShareMutex");
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = Proc;
    wc.hInstance = inst;
    wc.lpszClassName = L"Platform";
    wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    RegisterClassW(&wc);
    // The unit-version objects: a named mutex and a named shared block that holds the registry's address.
    wchar_t name[64];
    wsprintfW(name, L"PlatformShareVersions_%u", GetCurrentProcessId());
    HANDLE versionLock = CreateMutexW(NULL, FALSE, name);
    WaitForSingleObject(versionLock, INFINITE);
    wsprintfW(name, L"PlatformShareBlock_%u", GetCurrentProcessId());
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(void*), name);
    *(void**)MapViewOfFile(block, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(void*)) = &inst;
    ReleaseMutex(versionLock);
    // The system facts: the drag cursors, the code pages and the system's version from the registry.
    LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    GetACP();
    GetOEMCP();
    HKEY key;
    wchar_t text[256];
    DWORD size = sizeof text;
    if (!RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_READ, &key)) {
        RegQueryValueExW(key, L"ProductName", NULL, NULL, (BYTE*)text, &size);
        RegCloseKey(key);
    }
    // The common controls, the shell's system image list and desktop folder.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    SHFILEINFOW info;
    SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    IShellFolder* desktop;
    SHGetDesktopFolder(&desktop);
    LPITEMIDLIST pidl;
    SHGetSpecialFolderLocation(NULL, CSIDL_DESKTOP, &pidl);
    // OLE (the trees' drop target) and GDI+ (the menus' drawing).
    OleInitialize(NULL);
    ULONG_PTR token;
    StartupInput input = {1, 0, 0, 0};
    GdiplusStartup(&token, &input, NULL);
    // The menu-animation switch: read, then off with the change broadcast to every top-level window.
    BOOL animation;
    SystemParametersInfoW(SPI_GETMENUANIMATION, 0, &animation, 0);
    SystemParametersInfoW(SPI_SETMENUANIMATION, 0, (void*)FALSE, SPIF_SENDCHANGE);
    // The utility windows: the application's, the timers', the tray icon's and the thread hand-over's.
    HWND appWnd = UtilityWindow(FALSE);
    SetWindowTextW(appWnd, L"Platform");
    HWND timers = UtilityWindow(TRUE);
    HWND trayWnd = UtilityWindow(FALSE);
    UtilityWindow(TRUE);
    // The registry work of the main window's creation: the update's last check time read and written back,
    // the language, the program's version, the advert strip's state.
    HKEY root, sub;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\PlatformShare", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &root, NULL);
    RegCreateKeyExW(root, L"Update", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL);
    size = sizeof text;
    if (RegQueryValueExW(sub, L"timeupdate", NULL, NULL, (BYTE*)text, &size))
        RegSetValueExW(sub, L"timeupdate", 0, REG_SZ, (const BYTE*)L"1000000000", 22);
    RegCloseKey(sub);
    RegCreateKeyExW(root, L"Settings", 0, NULL, 0, KEY_ALL_ACCESS, NULL, &sub, NULL);
    size = sizeof text;
    RegQueryValueExW(sub, L"lang", NULL, NULL, (BYTE*)text, &size);
    size = sizeof text;
    RegQueryValueExW(sub, L"advertexpand", NULL, NULL, (BYTE*)text, &size);
    RegCloseKey(sub);
    RegSetValueExW(root, L"version", 0, REG_SZ, (const BYTE*)L"1.12.5.0", 18);
    RegCloseKey(root);
    // The hidden main window with the timers running on their window, and the tray icon.
    mainWnd = CreateWindowExW(0, L"Platform", L"Main", WS_POPUP, 100, 100, 747, 689, 0, 0, inst, 0);
    SetTimer(timers, 1, 600000, NULL);
    NOTIFYICONDATAW tray = {sizeof tray};
    tray.hWnd = mainWnd;
    tray.uID = 1;
    tray.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
    tray.uCallbackMessage = WM_APP;
    tray.hIcon = LoadIconW(NULL, (LPCWSTR)IDI_APPLICATION);
    lstrcpyW(tray.szTip, L"Platform");
    Shell_NotifyIconW(NIM_ADD, &tray);
    (void)trayWnd;
    // The splash: its picture decoded, premultiplied, its texts drawn and the whole pushed to a layered
    // window. (Its form's background picture is never painted, a layered window showing only what is pushed
    // to it, so it is not decoded.)
    IWICImagingFactory* wic;
    CoCreateInstance(&CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, &IID_IWICImagingFactory, (void**)&wic);
    UINT w, h;
    unsigned* picture = DecodePng(wic, L"STARTWND_TRANSP", &w, &h);
    splash = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST, L"Platform", L"Splash", WS_POPUP, 100, 100, w, h, 0, 0, inst, 0);
    BITMAPINFO bi = {{sizeof(BITMAPINFOHEADER), w, -(int)h, 1, 32}};
    unsigned* bits;
    HDC screen = GetDC(0), dc = CreateCompatibleDC(screen);
    SelectObject(dc, CreateDIBSection(screen, &bi, DIB_RGB_COLORS, (void**)&bits, 0, 0));
    for (UINT i = 0; i < w * h; ++i) {
        unsigned p = picture[i], a = p >> 24;
        bits[i] = a << 24 | ((p >> 16 & 255) * a / 255) << 16 | ((p >> 8 & 255) * a / 255) << 8 | (p & 255) * a / 255;
    }
    SetBkMode(dc, TRANSPARENT);
    SplashText(dc, L"Arial", 15, FW_BOLD, RGB(255, 255, 255), 40, 222, 285, 57, L"Personal firewall\nstarting");
    SplashText(dc, L"Tahoma", 11, FW_NORMAL, RGB(171, 172, 173), 40, 296, 465, 84, L"The interface is starting.\nPlease wait.");
    SplashText(dc, L"Tahoma", 11, FW_NORMAL, RGB(255, 255, 255), 40, 388, 457, 18, L"Version 1.12.5.0");
    POINT src = {0, 0}, dst = {100, 100};
    SIZE splashSize = {w, h};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    UpdateLayeredWindow(splash, screen, &dst, &splashSize, dc, &src, 0, &blend, ULW_ALPHA);
    ShowWindow(splash, SW_SHOW);
    SetTimer(mainWnd, 1, 5000, NULL);
    MSG msg;
    while (GetMessageW(&msg, 0, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
C
x86_64-w64-mingw32-windres "$work/platform.rc" -O coff -o "$work/platform.res"
x86_64-w64-mingw32-gcc -O2 -municode -mwindows "$work/platform.c" "$work/platform.res" -o "$work/platform.exe" \
    -lcomctl32 -lshell32 -lole32 -loleaut32 -lgdiplus -luxtheme -lwindowscodecs -lwinmm -lmsimg32 -lgdi32 -luser32 \
    -ladvapi32 -luuid
# The stand-in shell: the program waits for its window before anything else.
zv_shell_start

export STARTCMP_WINE=$ZV_WINE STARTCMP_OURS=${STARTCMP_PROGRAM:-$build/app/zorvane.exe} STARTCMP_ONE=$work/onewindow.exe
export STARTCMP_PLATFORM=$work/platform.exe
export STARTCMP_FAKE=$build/tools/fakeservice.exe
python3 - $groups <<'PY'
import os, queue, re, signal, statistics, subprocess, sys, threading, time

wine, ours, one = os.environ['STARTCMP_WINE'], os.environ['STARTCMP_OURS'], os.environ['STARTCMP_ONE']
platform = os.environ['STARTCMP_PLATFORM']
old = os.environ.get('STARTCMP_OLD', '')
fake = os.environ['STARTCMP_FAKE']
rounds = int(os.environ.get('STARTCMP_ROUNDS', '9'))
demo = int(os.environ.get('STARTCMP_DEMO', '120'))
groups = sys.argv[1:]
# The machine's load is part of every figure: it is printed at the start and at the end.
print('load at the start: %s' % open('/proc/loadavg').read().strip(), flush=True)

# Every window the X server maps, with the moment this script heard of it.
maps = queue.Queue()
xev = subprocess.Popen(['stdbuf', '-oL', 'xev', '-root', '-event', 'substructure'], stdout=subprocess.PIPE,
                       text=True)


def listen():
    seen = None
    for line in xev.stdout:
        if line.startswith('MapNotify event'):
            seen = time.perf_counter()
        elif seen is not None:
            m = re.search(r'window (0x[0-9a-f]+)', line)
            if m:
                maps.put((seen, m.group(1)))
            seen = None


threading.Thread(target=listen, daemon=True).start()
time.sleep(0.5)


def size_of(window):
    out = subprocess.run(['xwininfo', '-id', window], capture_output=True, text=True).stdout
    w = re.search(r'Width: (\d+)', out)
    h = re.search(r'Height: (\d+)', out)
    return (int(w.group(1)), int(h.group(1))) if w and h else None


def stop(proc):
    proc.send_signal(signal.SIGKILL)
    proc.wait()


def start(exe, args):
    return subprocess.Popen([wine, exe] + args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def time_to_window(exe, args, limit=120):
    while not maps.empty():
        maps.get()
    t0 = time.perf_counter()
    proc = start(exe, args)
    end = t0 + limit
    try:
        while True:
            seen, window = maps.get(timeout=max(0.1, end - time.perf_counter()))
            if size_of(window) == (527, 434):
                return seen - t0
    except queue.Empty:
        return float('nan')
    finally:
        stop(proc)
        time.sleep(0.3)  # its windows and the single-instance mutex are gone before the next start


def table(title, sides, values, unit):
    """Each side against the floor and against the trivial window: medians of the per-round ratios with their
    minimum and maximum, and the median of the per-round differences to the floor."""
    print(title)
    print('  %-14s %9s   %-28s %-28s %s' % ('side', 'median', 'over the floor [min, max]',
                                          'over one window [min, max]', 'above the floor'))
    for s in sides:
        cells = []
        for ref in ('platform only', 'one window'):
            r = [a / b for a, b in zip(values[s], values[ref])]
            cells.append('%5.2fx [%5.2f, %5.2f]' % (statistics.median(r), min(r), max(r)))
        above = statistics.median(a - b for a, b in zip(values[s], values['platform only']))
        print('  %-14s %9.3f   %-28s %-28s %+.3f %s' % (s, statistics.median(values[s]), cells[0], cells[1],
                                                       above, unit))
    sys.stdout.flush()


sides = ([('ours', ours)] + ([('ours before', old)] if old else []) + [('platform only', platform)] +
         [('one window', one)])
names = [s for s, _ in sides]

if 'startup' in groups:
    for name, exe in sides:  # one warm-up start each: caches filled alike
        time_to_window(exe, ['-srvstart'] if exe != one else [])
    times = {n: [] for n in names}
    for r in range(rounds):
        order = sides[r % len(sides):] + sides[:r % len(sides)]
        for name, exe in order:
            times[name].append(time_to_window(exe, ['-srvstart'] if exe != one else []))
        print('round %d: %s' % (r + 1, '  '.join('%s %.3f s' % (n, times[n][-1]) for n in names)),
              file=sys.stderr, flush=True)
    table('start-up until the splash is mapped (s, whole process)', names, times, 's')


def peak_kib(pid):
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def tray_window():
    out = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', '^Wine System Tray$'],
                         capture_output=True, text=True).stdout.split()
    return out[0] if out else None


def open_main_from_tray():
    tray = tray_window()
    if not tray:
        return
    geo = dict(l.split('=') for l in subprocess.run(['xdotool', 'getwindowgeometry', '--shell', tray],
                                                       capture_output=True, text=True).stdout.split())
    x, y, h = int(geo['X']), int(geo['Y']), int(geo['HEIGHT'])
    subprocess.run(['xdotool', 'mousemove', str(x + 12), str(y + h - 13), 'click', '--repeat', '2',
                    '--delay', '120', '1'])


# STARTCMP_MAP=1: where each side's memory lies at its largest sample, from the process's own map
# (/proc/<pid>/smaps), by kind of region; the table shows each kind's median over the rounds, and the share
# (ours less the floor) by kind. Wine gives the Windows side's memory (the heaps, the threads' stacks, the
# pixels of DIB sections and of large heap blocks) from anonymous regions low in the address space, and the
# Unix side's (X, fonts, glibc's arenas) from regions near the top: a large block is a region of its own,
# so the big pixel buffers are listed one by one (a 747 x 710 picture at 32 bits is 2,072 KiB).
want_map = os.environ.get('STARTCMP_MAP', '') not in ('', '0')
maps_at_peak = {}
blocks_at_peak = {}
LARGE_BLOCK_KIB = 512
UNIX_SIDE_FROM = 0x7f0000000000


def region_kind(path, start, size_kib, rss_kib):
    if not path:
        if start >= UNIX_SIDE_FROM:
            return 'Unix anonymous'
        if size_kib >= LARGE_BLOCK_KIB and rss_kib * 10 >= size_kib * 9:
            return 'Win large blocks'
        return 'Win heaps, stacks'
    if path == '[heap]':
        return 'C heap (Unix)'
    if path.startswith('[stack'):
        return 'main stack'
    if path.startswith('/SYSV'):
        return 'X window images'
    if path.startswith('['):
        return 'other'
    if path.lower().endswith('.exe'):
        return 'program image'
    if path.lower().endswith('.dll') or path.lower().endswith('.drv'):
        return 'Windows libraries'
    if '.so' in path:
        return 'Unix libraries'
    return 'other files'


def resident_map(pid):
    """Resident KiB by kind of region, the Windows side's large blocks (KiB each), and the thread count."""
    kinds, blocks = {}, []
    try:
        region = None
        with open('/proc/%d/smaps' % pid) as f:
            for line in f:
                head = line.split(None, 5)
                if head and '-' in head[0] and len(head) >= 5 and not head[0].endswith(':'):
                    lo, hi = (int(x, 16) for x in head[0].split('-'))
                    region = (head[5].strip() if len(head) > 5 else '', lo, (hi - lo) // 1024)
                elif head and head[0] == 'Rss:' and region:
                    rss = int(head[1])
                    kind = region_kind(region[0], region[1], region[2], rss)
                    kinds[kind] = kinds.get(kind, 0) + rss
                    if kind == 'Win large blocks':
                        blocks.append(rss)
        kinds['threads'] = len(os.listdir('/proc/%d/task' % pid))
    except OSError:
        return None, None
    return kinds, sorted(blocks, reverse=True)


def resident_kib(pid):
    try:
        with open('/proc/%d/status' % pid) as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def demo_peak(exe, name=None):
    proc = start(exe, ['-srvstart'])
    service = start(fake, []) if os.path.exists(fake) else None
    peak = 0
    largest, at_largest, at_blocks = 0, None, []
    t0 = time.monotonic()
    opened = False
    while time.monotonic() - t0 < demo:
        time.sleep(1)
        peak = max(peak, peak_kib(proc.pid))
        if want_map:
            now = resident_kib(proc.pid)
            if now > largest:
                largest, (at_largest, blocks) = now, resident_map(proc.pid)
                if at_largest:
                    at_blocks = blocks
                    at_largest['seconds in'] = int(time.monotonic() - t0)
        # The splash closes after five seconds: then the main window is opened as a user would.
        if not opened and time.monotonic() - t0 > 8:
            open_main_from_tray()
            opened = True
    peak = max(peak, peak_kib(proc.pid))
    if want_map and at_largest and name:
        maps_at_peak.setdefault(name, []).append(at_largest)
        blocks_at_peak.setdefault(name, []).append(at_blocks)
    stop(proc)
    if service:
        stop(service)
    time.sleep(0.5)
    return peak / 1024


def one_peak(exe):
    proc = start(exe, [])
    peak = 0
    for _ in range(5):
        time.sleep(1)
        peak = max(peak, peak_kib(proc.pid))
    stop(proc)
    time.sleep(0.3)
    return peak / 1024


if 'memory' in groups:
    mem_rounds = int(os.environ.get('STARTCMP_MEM_ROUNDS', '3'))
    peaks = {n: [] for n in names}
    for r in range(mem_rounds):
        for name, exe in sides[r % len(sides):] + sides[:r % len(sides)]:
            peaks[name].append(one_peak(exe) if exe == one else demo_peak(exe, name))
        print('memory round %d: %s' % (r + 1, '  '.join('%s %.1f MiB' % (n, peaks[n][-1]) for n in names)),
              file=sys.stderr, flush=True)
    table('peak working set (MiB, whole process)', names, peaks, 'MiB')
    if maps_at_peak:
        kinds = sorted({k for runs in maps_at_peak.values() for m in runs for k in m
                        if k not in ('threads', 'seconds in')})
        shown = [n for n in names if n in maps_at_peak]
        floor = 'platform only' if 'platform only' in shown else None
        share = [n for n in shown if n != floor and floor] if floor else []
        print('resident at the largest sample (MiB, medians over the rounds; threads as counted)')
        print('  %-18s %s%s' % ('kind', ''.join('%16s' % n for n in shown),
                                ''.join('%22s' % (n + ' - floor') for n in share)))
        for k in kinds + ['threads', 'seconds in']:
            cells = []
            for n in shown:
                v = statistics.median(m.get(k, 0) for m in maps_at_peak[n])
                cells.append('%16.2f' % (v / 1024) if k in kinds else '%16d' % v)
            if k in kinds:
                for n in share:
                    d = statistics.median(a.get(k, 0) - b.get(k, 0)
                                          for a, b in zip(maps_at_peak[n], maps_at_peak[floor]))
                    cells.append('%+22.2f' % (d / 1024))
            print('  %-18s %s' % (k, ''.join(cells)))
        print('the Windows side\'s large blocks at the largest sample (KiB resident, each round)')
        for n in shown:
            for r, blocks in enumerate(blocks_at_peak.get(n, [])):
                print('  %-14s round %d: %s' % (n, r + 1, ', '.join('{:,}'.format(b) for b in blocks) or '-'))
        sys.stdout.flush()

print('load at the end: %s' % open('/proc/loadavg').read().strip())
xev.kill()
PY
