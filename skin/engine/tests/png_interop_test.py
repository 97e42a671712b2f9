#!/usr/bin/env python3
"""Decodes the PNG test suite (and the other test pictures of Go's image/png package, plus interlaced
re-encodings of every suite file made by pypng) with our decoder (pngdump.exe under Wine) and compares
every pixel with pypng and with Pillow. Where our decoder converts differently by design, the expected
values are derived from the independent decoders' samples with our rule:

  what                      ours                                   independent decoder
  16-bit samples            v * 255 // 65535                       pypng and Pillow's grey: the raw sample, scaled
                                                                   by our rule; Pillow's colour: v >> 8 (within 1)
  gAMA present              colours (and palettes) through         no gamma: ours is compared with the same
                            (c/255) ** (1/(gamma*2.2)) * 255       curve applied to theirs, within 1
  alpha of grey, grey+alpha, dropped (opaque); tRNS only kept        alpha from tRNS / the alpha channel:
  RGB, palette pictures     beside the picture                     not compared for these types

Damaged pictures (the suite's files pngcheck rejects) must be refused with a clear message."""
import os, subprocess, sys, tempfile

import png
from PIL import Image

wine_run, build, dump = sys.argv[1], sys.argv[2], sys.argv[3]
GO = '/usr/share/go-1.19/src/image/png/testdata'
SUITE = os.path.join(GO, 'pngsuite')
# The damaged pictures are those pngcheck rejects.
DAMAGED = [n for n in sorted(os.listdir(GO)) if n.endswith('.png') and
           subprocess.run(['pngcheck', '-q', os.path.join(GO, n)], capture_output=True).returncode != 0]
# A palette index past the palette: pngcheck lets it pass, decoders differ; it must only not crash us.
ODD = 'invalid-palette.png'


def winpath(p):
    return 'Z:' + p.replace('/', '\\')


def gamma_curve(gamma):
    exponent = 1.0 / (gamma * 2.2)
    return [round(((c / 255.0) ** exponent) * 255) for c in range(256)]


def reference(path):
    """Our expected pixels from pypng's raw samples, as rows of (r, g, b, a or None)."""
    w, h, rows, info = png.Reader(filename=path).read()
    depth, planes = info['bitdepth'], info['planes']
    grey, alpha = info['greyscale'], info['alpha']
    palette = info.get('palette')
    curve = gamma_curve(info['gamma']) if 'gamma' in info else None
    scale = (lambda v: v * 255 // 65535) if depth == 16 else (lambda v: v * 255 // ((1 << depth) - 1)) \
        if depth < 8 and not palette else (lambda v: v)
    g = (lambda c: curve[c]) if curve else (lambda c: c)
    out = []
    for row in rows:
        row = list(row)
        line = []
        for x in range(w):
            px = row[x * planes:(x + 1) * planes]
            if palette:
                r, gg, b = palette[px[0]][:3]
                line.append((g(r), g(gg), g(b), None))
            elif grey:
                v = g(scale(px[0]))
                line.append((v, v, v, None))
            else:
                r, gg, b = (g(scale(c)) for c in px[:3])
                a = (px[3] * 255 // 65535 if depth == 16 else px[3]) if alpha else None
                line.append((r, gg, b, a))
        out.append(line)
    return w, h, out, info


def pillow(path, info):
    """Pillow's 8-bit pixels with the same gamma curve, as rows of (r, g, b)."""
    im = Image.open(path)
    im.load()
    curve = gamma_curve(info['gamma']) if 'gamma' in info else None
    g = (lambda c: curve[c]) if curve else (lambda c: c)
    if im.mode in ('I', 'I;16', 'I;16B'):
        # Pillow keeps 16-bit grey samples whole: our rule scales them.
        data = [(v * 255 // 65535,) * 3 for v in im.getdata()]
    else:
        data = [p[:3] for p in im.convert('RGBA').getdata()]
    w = im.size[0]
    return [[tuple(g(c) for c in data[y * w + x]) for x in range(w)] for y in range(im.size[1])]


def ours(outdir, name):
    with open(os.path.join(outdir, os.path.splitext(name)[0] + '.rgba'), 'rb') as f:
        data = f.read()
    head, _, body = data.partition(b'\n')
    parts = head.decode().split(' ', 1)
    if parts[0] == 'ERR':
        return None, parts[1]
    w, h, bits = map(int, parts[1].split())
    return (w, h, bits, body), None


def interlaced_copy(src, dst):
    r = png.Reader(filename=src)
    w, h, rows, info = r.read()
    kw = dict(greyscale=info['greyscale'], alpha=info['alpha'], bitdepth=info['bitdepth'], interlace=True)
    if info.get('palette'):
        kw = dict(palette=info['palette'], bitdepth=info['bitdepth'], interlace=True)
    if 'gamma' in info:
        kw['gamma'] = info['gamma']
    with open(dst, 'wb') as f:
        png.Writer(w, h, **kw).write(f, [list(row) for row in rows])


failures = []
with tempfile.TemporaryDirectory() as tmp:
    inputs = {}
    for n in sorted(os.listdir(SUITE)):
        if n.endswith('.png'):
            inputs[n] = os.path.join(SUITE, n)
            inter = n[:-4] + '-adam7.png'
            interlaced_copy(inputs[n], os.path.join(tmp, inter))
            inputs[inter] = os.path.join(tmp, inter)
    for n in sorted(os.listdir(GO)):
        if n.endswith('.png'):
            inputs[n] = os.path.join(GO, n)
    outdir = os.path.join(tmp, 'out')
    os.mkdir(outdir)
    subprocess.run([wine_run, build, dump, winpath(outdir)] + [winpath(p) for p in inputs.values()],
                   check=True, capture_output=True, timeout=600)

    checked = 0
    for name, path in inputs.items():
        got, err = ours(outdir, name)
        if name == ODD:
            if got is None and not err.startswith('Cannot load'):
                failures.append('%s: unclear refusal %r' % (name, err))
            continue
        if name in DAMAGED:
            if got is not None or not err.startswith('Cannot load'):
                failures.append('%s: damaged file not refused clearly (%r)' % (name, err))
            continue
        if got is None:
            failures.append('%s: refused: %s' % (name, err))
            continue
        w, h, bits, body = got
        rw, rh, ref, info = reference(path)
        if (w, h) != (rw, rh):
            failures.append('%s: size %dx%d, pypng %dx%d' % (name, w, h, rw, rh))
            continue
        tol = 1 if 'gamma' in info else 0
        pil = pillow(path, info)
        pil_tol = tol + (1 if info['bitdepth'] == 16 else 0)
        bad = 0
        for y in range(h):
            for x in range(w):
                o = body[4 * (y * w + x):4 * (y * w + x) + 4]
                r = ref[y][x]
                if any(abs(o[i] - r[i]) > tol for i in range(3)) or (r[3] is not None and o[3] != r[3]) \
                        or (r[3] is None and o[3] != 255 and bits == 32):
                    bad += 1
                    if bad == 1:
                        failures.append('%s: (%d,%d) ours %s, pypng %s' % (name, x, y, tuple(o), r))
                if any(abs(o[i] - pil[y][x][i]) > pil_tol for i in range(3)):
                    bad += 1
                    if bad == 1:
                        failures.append('%s: (%d,%d) ours %s, Pillow %s' % (name, x, y, tuple(o), pil[y][x]))
        checked += 1

assert len(DAMAGED) >= 4, DAMAGED
print('%d pictures compared, %d damaged files refused: %s' % (checked, len(DAMAGED), ' '.join(DAMAGED)))
for f in failures:
    print('FAIL', f)
sys.exit(1 if failures else 0)
