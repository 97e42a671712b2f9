#!/usr/bin/env python3
"""Compares, entry by entry, our test's verdicts on fuzzed archives (recorded by tools/zipfuzz.exe with
ZIPFUZZ_RECORD) with Python's zipfile on one point: an entry whose local header names it otherwise than the
directory. zipfile refuses such an entry ("File name in directory ... and header ... differ"); our test
reports it with native error 69. Entries are paired by their place in the directory, so only archives whose
directories both read with the same number of entries are compared.
Usage: zipfuzz_names.py <record file> [<folder for inputs where one side passes an entry's name and the
other does not, reading the same local header>]"""
import io, os, struct, sys, zipfile
from collections import Counter

LOCAL_NAME_DIFFERS = 69


def python_verdicts(data):
    """Per entry: 'name' when zipfile finds the local name differs, 'other' when it refuses the entry for
    another reason before or instead, 'ok' when it opens it; None when zipfile cannot read the archive. With
    the entries' infos."""
    try:
        z = zipfile.ZipFile(io.BytesIO(data))
        infos = z.infolist()
    except Exception:
        return None, None
    z.setpassword(b'secret')
    out = []
    for info in infos:
        try:
            z.open(info).close()
            out.append('ok')
        except zipfile.BadZipFile as e:
            out.append('name' if 'differ' in str(e) else 'other')
        except Exception:
            out.append('other')
    return out, infos


def rule_differs(data, info):
    """Our test's rule applied to the local header zipfile reads for info: the name bytes differ, or bit 11
    differs on a name with a byte of 0x80 or more."""
    at = info.header_offset
    flags, length = struct.unpack('<H', data[at + 6:at + 8])[0], struct.unpack('<H', data[at + 26:at + 28])[0]
    local = data[at + 30:at + 30 + length]
    central = info.orig_filename.encode('utf-8' if info.flag_bits & 0x800 else 'cp437')
    return local != central or bool((flags ^ info.flag_bits) & 0x800 and any(b >= 0x80 for b in local))


def ours_word(native):
    return 'ok' if native == 0 else 'name' if native == LOCAL_NAME_DIFFERS else 'other'


def main():
    record, keep = sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else None
    archives, entries = Counter(), Counter()
    kept = 0
    with open(record, 'rb') as f:
        while True:
            head = f.read(12)
            if len(head) < 12:
                break
            index, size, count = struct.unpack('<III', head)
            ours = [] if count == 0xFFFFFFFF else list(struct.unpack('<%di' % count, f.read(4 * count)))
            data = f.read(size)
            theirs, infos = python_verdicts(data)
            if count == 0xFFFFFFFF or theirs is None:
                archives['not compared: %s' % (
                    'neither side reads the archive' if count == 0xFFFFFFFF and theirs is None
                    else 'we cannot read the archive' if count == 0xFFFFFFFF else 'zipfile cannot read the archive')] += 1
                continue
            if len(ours) != len(theirs):
                archives['not compared: the directories differ in length'] += 1
                continue
            archives['compared'] += 1
            disagree = False
            for o, t, info in zip(map(ours_word, ours), theirs, infos):
                if o == 'name' or t == 'name':
                    key = 'ours %-5s zipfile %s' % (o, t)
                    # Where one side passes the name and the other does not, the rule is the same (zipfile
                    # decodes each name by its own bit 11): the two read different local headers, because
                    # our directory was rebuilt from local headers or placed them elsewhere behind a stub.
                    if (o, t) in (('ok', 'name'), ('name', 'ok')):
                        same = rule_differs(data, info) == (o == 'name')
                        key += ' (%s)' % ('the same header' if same else 'we read another local header')
                        disagree = disagree or same
                    entries[key] += 1
            if disagree and keep and kept < 20:
                os.makedirs(keep, exist_ok=True)
                with open(os.path.join(keep, 'names%d.zip' % index), 'wb') as out:
                    out.write(data)
                kept += 1
    for key, n in sorted(archives.items()):
        print('archives %-55s %d' % (key, n))
    print('entries with a local name that differs for either side ("other": refused for another reason):')
    for key, n in sorted(entries.items()):
        print('  %-40s %d' % (key, n))


main()
