#!/usr/bin/env bash
# Whole-process timings (hyperfine) of our archiver's driver under Wine next to Info-ZIP, Python's zipfile
# and 7-Zip on the same data, and next to the plain file work Wine needs for the same files, with ratios.
# Usage: bench/zip_compare.sh <build dir> [group...]; groups: mix small aes stub startup (default: all).
# ZIPCMP_DIR chooses where the data goes (default /tmp; /dev/shm keeps the disk's write-back out of it).
# The build must hold tools/zipdrv.exe. Run by hand, never in CI: it takes minutes and wants a quiet machine.
set -eu
build=$(cd "$1" && pwd)
shift
groups=${*:-mix small aes stub startup}
root=$(cd "$(dirname "$0")/.." && pwd)
command -v hyperfine >/dev/null || apt-get install -y -qq hyperfine >/dev/null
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
drv="$ZV_WINE $build/tools/zipdrv.exe"
w() { echo "Z:$1"; } # Wine takes forward slashes after the drive
results=$work/results.txt
: >"$results"

# bench <name> <hyperfine args...>: runs and keeps "name|command|mean|min|median seconds" lines.
bench() {
    local name=$1
    shift
    hyperfine --style basic -w 1 "$@" --export-json "$work/$name.json" >&2
    python3 - "$work/$name.json" "$name" >>"$results" <<'PY'
import json, statistics, sys
for r in json.load(open(sys.argv[1]))['results']:
    print('%s|%s|%.3f|%.3f|%.3f' % (sys.argv[2], r['command'], r['mean'], min(r['times']),
                                    statistics.median(r['times'])))
PY
}

$drv list "$(w "$work/none.zip")" >/dev/null 2>&1 || true # Wine's first start stays out of the timings

if [[ " $groups " == *" mix "* ]]; then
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
    for m in 0 6; do
        bench "add-mix-$m" -r 3 -p "rm -f $work/o$m.zip $work/z$m.zip $work/p$m.zip" \
            -n ours "$drv create $(w "$work/o$m.zip") -m $m -nodirs $(w "$work/data")" \
            -n zip "cd $work && zip -qr -$m z$m.zip data" \
            -n python "python3 -c \"import zipfile, os
with zipfile.ZipFile('$work/p$m.zip', 'w', zipfile.ZIP_DEFLATED if $m else zipfile.ZIP_STORED, compresslevel=$m or None) as z:
    [z.write('$work/data/' + n, 'data/' + n) for n in sorted(os.listdir('$work/data'))]\""
        (cd "$work" && zip -qr -$m "zx$m.zip" data)
        bench "extract-mix-$m" -r 3 -p "rm -rf $work/x" \
            -n ours "$drv extract $(w "$work/zx$m.zip") $(w "$work/x")" \
            -n unzip "unzip -q $work/zx$m.zip -d $work/x" \
            -n python "python3 -c \"import zipfile; zipfile.ZipFile('$work/zx$m.zip').extractall('$work/x')\""
    done
fi

if [[ " $groups " == *" small "* ]]; then
    # 20,000 small files in 20 folders: extracting them next to creating them with plain calls, and adding
    # them next to reading them with plain calls.
    $drv many "$(w "$work/many.zip")" 20000
    bench extract-small -r 3 -p "rm -rf $work/x" \
        -n ours "$drv extract $(w "$work/many.zip") $(w "$work/x")" \
        -n "plain creation under Wine" "$drv mkfiles $(w "$work/x") 20000" \
        -n unzip "unzip -q $work/many.zip -d $work/x" \
        -n python "python3 -c \"import zipfile; zipfile.ZipFile('$work/many.zip').extractall('$work/x')\"" \
        -n 7zz "7zz x -y -bd -o$work/x $work/many.zip"
    rm -rf "$work/tree"
    $drv mkfiles "$(w "$work/tree")" 20000
    bench add-small -r 3 -p "rm -f $work/a.zip" \
        -n ours "$drv addfiles $(w "$work/a.zip") $(w "$work/tree") '*.*' -r" \
        -n "plain read under Wine" "$drv readtree $(w "$work/tree")" \
        -n zip "cd $work/tree && zip -qr $work/a.zip ." \
        -n python "python3 -c \"import zipfile, os
with zipfile.ZipFile('$work/a.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    [z.write(os.path.join(d, f), os.path.relpath(os.path.join(d, f), '$work/tree')) for d, _, fs in os.walk('$work/tree') for f in fs]\"" \
        -n 7zz "7zz a -tzip -bd $work/a.zip $work/tree/."
fi

if [[ " $groups " == *" aes "* ]]; then
    # 100 MB under AES-256: random bytes stored, and text deflated, each archived by us and by 7-Zip and
    # extracted by both. A trivial Windows program gives Wine's own start-up, which the net ratios take off
    # our times (7-Zip runs natively).
    mkdir -p "$work/big" "$work/text"
    head -c 100000000 /dev/urandom >"$work/big/data.bin"
    python3 - "$work/text/data.txt" <<'PY'
import random, sys
random.seed(2)
words = "firewall rule allowed blocked connection the of packet service update driver network".split()
with open(sys.argv[1], 'w') as f:
    for _ in range(100):
        f.write(' '.join(random.choice(words) for _ in range(145000))[:1000000])
PY
    echo 'int main(void) { return 0; }' | x86_64-w64-mingw32-gcc -x c - -o "$work/noop.exe"
    bench aes-create -r 5 -p "rm -f $work/aes.zip" \
        -n ours "ZIPDRV_PASSWORD=secret ZIPDRV_AES=256 $drv create $(w "$work/aes.zip") -m 0 $(w "$work/big")" \
        -n 7zz "7zz a -tzip -mx=0 -mem=AES256 -psecret -bd $work/aes.zip $work/big/data.bin"
    ZIPDRV_PASSWORD=secret ZIPDRV_AES=256 $drv create "$(w "$work/aes-text.zip")" -m 6 "$(w "$work/text")"
    7zz a -tzip -mx=0 -mem=AES256 -psecret -bd "$work/aes-7z.zip" "$work/big/data.bin" >/dev/null
    7zz a -tzip -mx=5 -mem=AES256 -psecret -bd "$work/aes-text-7z.zip" "$work/text/data.txt" >/dev/null
    for archive in aes aes-7z aes-text aes-text-7z; do
        bench "extract-$archive" -r 10 -p "rm -rf $work/x" \
            -n ours "ZIPDRV_PASSWORD=secret $drv extract $(w "$work/$archive.zip") $(w "$work/x")" \
            -n 7zz "7zz x -y -psecret -bd -o$work/x $work/$archive.zip" \
            -n "Wine's start-up" "$ZV_WINE $work/noop.exe"
    done
fi

if [[ " $groups " == *" stub "* ]]; then
    # A small archive behind 8 MB of local header signatures next to an 8 MB archive.
    head -c 8388608 /dev/urandom >"$work/eight.bin"
    (cd "$work" && zip -q0 eight.zip eight.bin && echo small >small.txt && zip -q small.zip small.txt)
    python3 -c "import sys; open('$work/sigs.zip','wb').write(b'PK\x03\x04' * (2 << 20) + open('$work/small.zip','rb').read())"
    bench stub -r 5 \
        -n "ours 8 MB archive" "$drv list $(w "$work/eight.zip")" \
        -n "ours behind 8 MB of signatures" "$drv list $(w "$work/sigs.zip")"
fi

if [[ " $groups " == *" startup "* ]]; then
    # Listing a one-entry archive next to a driver command that never touches the archiver.
    (cd "$work" && echo x >t.txt && zip -q tiny.zip t.txt && mkdir -p empty)
    bench startup -r 10 \
        -n "ours list one entry" "$drv list $(w "$work/tiny.zip")" \
        -n "ours without the archiver" "$drv readtree $(w "$work/empty")" \
        -n "Wine's cmd" "$ZV_WINE cmd /c rem"
fi

echo
echo "seconds (mean, min, median), and the ratio of the means to the first command of each group; for the"
echo "groups timed with Wine's start-up, ours less that start-up against 7zz (min and median):"
python3 - "$results" <<'PY'
import sys
rows = [l.rstrip('\n').split('|') for l in open(sys.argv[1]) if l.strip()]
first, groups = {}, {}
for group, name, mean, low, median in rows:
    first.setdefault(group, float(mean))
    groups.setdefault(group, {})[name] = (float(low), float(median))
    print('%-20s %-30s %7.3f %7.3f %7.3f  %5.2fx' % (group, name, float(mean), float(low), float(median),
                                                    float(mean) / first[group]))
for group, t in groups.items():
    if "Wine's start-up" in t and 'ours' in t and '7zz' in t:
        net = [(t['ours'][i] - t["Wine's start-up"][i]) / t['7zz'][i] for i in (0, 1)]
        print('%-20s net ratio to 7zz: min %.2fx, median %.2fx' % (group, net[0], net[1]))
PY
