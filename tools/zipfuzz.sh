#!/usr/bin/env bash
# Makes the fuzzer's seed archives (Info-ZIP, also with -fz, streamed and encrypted; 7-Zip, also AES;
# Python, also streamed with Zip64 descriptors; ours, stored, deflated, Zip64, AES and with a folder added
# from a stream) from one small tree with names beyond ASCII, and runs tools/zipfuzz.exe over them in one
# process under Wine. ZIPFUZZ_ZIP64=1 makes every input a Zip64 mutant (see tools/zipfuzz.cpp).
# Usage: tools/zipfuzz.sh <build dir> [inputs, 100000] [random seed, 1]
# With ZIPFUZZ_NAMES=<folder> the inputs are also given to Python's zipfile, whose verdicts on local names
# that differ from the directory's are compared with our test's (tools/zipfuzz_names.py); inputs where the
# two disagree are kept in that folder.
set -eu
build=$(cd "$1" && pwd)
count=${2:-100000}
seed=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/zipfuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
win() { echo "Z:$1" | tr / '\\'; }
drv() { "$root/scripts/wine-run" "$build" "$build/tools/zipdrv.exe" "$@"; }
src=$work/src
mkdir -p "$src/sub/deeper" "$work/seeds"
python3 - "$src" <<'PY'
import os, random, sys
random.seed(7)
root = sys.argv[1]
open(os.path.join(root, 'text.txt'), 'w').write('rule allowed port 443 from service\n' * 60)
open(os.path.join(root, 'empty.txt'), 'w').close()
open(os.path.join(root, 'sub', 'random.bin'), 'wb').write(bytes(random.randrange(256) for _ in range(3000)))
open(os.path.join(root, 'sub', 'deeper', 'small.txt'), 'w').write('small')
os.makedirs(os.path.join(root, 'Grüße'))
open(os.path.join(root, 'Grüße', 'Straße.txt'), 'w', encoding='utf-8').write('names beyond ASCII\n')
PY
s=$work/seeds
(cd "$src" && zip -qr "$s/infozip.zip" . && zip -qr -fz "$s/infozip-fz.zip" . &&
    zip -q - text.txt sub/random.bin >"$s/infozip-stream.zip" && zip -qr -P secret "$s/infozip-crypt.zip" . &&
    zip -q - text.txt sub/random.bin | cat >"$s/infozip-pipe.zip")
(cd "$src" && 7zz a -tzip -mx=5 "$s/7z.zip" . >/dev/null && 7zz a -tzip -psecret -mem=AES256 "$s/7z-aes.zip" . >/dev/null)
python3 - "$src" "$s" <<'PY'
import io, os, sys, zipfile
src, out = sys.argv[1], sys.argv[2]
for name, method in (('py-deflate.zip', zipfile.ZIP_DEFLATED), ('py-stored.zip', zipfile.ZIP_STORED)):
    with zipfile.ZipFile(os.path.join(out, name), 'w', method) as z:
        for d, _, files in os.walk(src):
            for f in files:
                p = os.path.join(d, f)
                z.write(p, os.path.relpath(p, src))
# Streamed to a pipe: sizes in data descriptors, the local headers' Zip64 fields asking for the 8-byte form.
class Pipe(io.RawIOBase):
    def __init__(self, f):
        self.f = f
    def writable(self):
        return True
    def write(self, b):
        return self.f.write(b)
with open(os.path.join(out, 'py-stream.zip'), 'wb') as f, zipfile.ZipFile(Pipe(f), 'w', zipfile.ZIP_DEFLATED) as z:
    for n in ('text.txt', 'sub/random.bin'):
        with open(os.path.join(src, n), 'rb') as data, z.open(n, 'w', force_zip64=True) as entry:
            entry.write(data.read())
PY
drv create "$(win "$s/ours-stored.zip")" -m 0 "$(win "$src")"
drv create "$(win "$s/ours-deflate.zip")" -m 6 "$(win "$src")"
drv create "$(win "$s/ours-zip64.zip")" -m 6 -z64 "$(win "$src")"
ZIPDRV_PASSWORD=secret ZIPDRV_AES=256 drv create "$(win "$s/ours-aes.zip")" -m 6 "$(win "$src")"
ZIPDRV_PASSWORD=secret drv create "$(win "$s/ours-crypt.zip")" -m 6 "$(win "$src")"
# An entry added from a stream under a folder's name.
: >"$work/empty.bin"
cp "$s/ours-deflate.zip" "$s/ours-slash.zip"
drv add "$(win "$s/ours-slash.zip")" 'd/' "$(win "$work/empty.bin")"
seeds=()
for f in "$s"/*.zip; do seeds+=("$(win "$f")"); done
if [ -n "${ZIPFUZZ_NAMES:-}" ]; then
    ZIPFUZZ_RECORD=$(win "$work/record.bin")
    export ZIPFUZZ_RECORD
fi
status=0
/usr/bin/time -f "%e s elapsed, %M KB peak resident (Wine's loader included)" \
    "$root/scripts/wine-run" "$build" "$build/tools/zipfuzz.exe" "$(win "$work/scratch")" "$(win "$src")" \
    "$count" "$seed" "${seeds[@]}" || status=$?
if [ -n "${ZIPFUZZ_NAMES:-}" ]; then
    echo "local names that differ from the directory's: our test against Python's zipfile"
    python3 "$root/tools/zipfuzz_names.py" "$work/record.bin" "$ZIPFUZZ_NAMES"
fi
exit $status
