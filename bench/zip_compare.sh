#!/usr/bin/env bash
# Whole-process timings of our archiver's driver (under Wine) next to Info-ZIP zip/unzip and Python's
# zipfile on the same data: a 200 MB mix of text, logs and random bytes, and an archive of 100,000 small
# entries. Usage: bench/zip_compare.sh <build dir> (the build must hold tools/zipdrv.exe).
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/zipcmp.XXXXXX)
trap 'rm -rf "$work"' EXIT
drv() { "$root/scripts/wine-run" "$build" "$build/tools/zipdrv.exe" "$@"; }
t() { /usr/bin/time -f "%e s  $1" "${@:2}" >"$work/out" 2>>"$work/times"; }
mkdir "$work/data"
python3 - "$work/data" <<'PY'
import os, random, sys
random.seed(1)
words = "firewall rule allowed blocked connection the of packet service update driver network".split()
for i in range(40):
    kind = i % 3
    with open(os.path.join(sys.argv[1], 'f%02d.%s' % (i, ['txt', 'log', 'bin'][kind])), 'wb') as f:
        if kind == 2:
            f.write(os.urandom(5 << 20))
        elif kind == 0:
            f.write(' '.join(random.choice(words) for _ in range(5 << 18)).encode()[:5 << 20])
        else:
            f.write(''.join('2026-01-02 10:%02d:%02d INFO port %d accepted from 10.0.%d.%d\n' % (
                random.randrange(60), random.randrange(60), random.randrange(65536), random.randrange(256),
                random.randrange(256)) for _ in range(90000)).encode()[:5 << 20])
PY
drv list "Z:$work/none.zip" >/dev/null 2>&1 || true # starts Wine once, outside the timings
for m in 0 1 6 9; do
    t "ours add mode $m" drv create "Z:$work/o$m.zip" -m $m -nodirs "Z:$work/data"
    (cd "$work" && t "zip -$m" zip -qr -$m "z$m.zip" data)
    t "python add level $m" python3 -c "
import zipfile, os
with zipfile.ZipFile('$work/p$m.zip', 'w', zipfile.ZIP_DEFLATED if $m else zipfile.ZIP_STORED, compresslevel=$m or None) as z:
    for n in sorted(os.listdir('$work/data')): z.write('$work/data/' + n, 'data/' + n)"
done
for m in 0 6; do
    mkdir "$work/xo$m" "$work/xu$m" "$work/xp$m"
    t "ours extract (mode $m archive)" drv extract "Z:$work/z$m.zip" "Z:$work/xo$m"
    t "unzip extract (mode $m archive)" unzip -q "$work/z$m.zip" -d "$work/xu$m"
    t "python extract (mode $m archive)" python3 -c "import zipfile; zipfile.ZipFile('$work/z$m.zip').extractall('$work/xp$m')"
done
drv many "Z:$work/many.zip" 100000
t "ours open and list 100k" drv list "Z:$work/many.zip"
t "unzip -l 100k" unzip -l "$work/many.zip"
t "python list 100k" python3 -c "import zipfile; print(len(zipfile.ZipFile('$work/many.zip').namelist()))"
t "ours start-up alone" drv list "Z:$work/o0.zip"
cat "$work/times"
