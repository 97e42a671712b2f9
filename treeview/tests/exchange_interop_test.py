#!/usr/bin/env python3
"""Reads what the tree's exchange driver writes with independent tools on the Linux side.

export: the HTML, RTF, CSV, tab-separated and UTF-16 exports of a sample tree, read back by Python's
html.parser and csv and by unrtf: the same rows, the same cells, in the same order.
copy / cut: one driver process puts the sample's nodes on the system clipboard, a second one pastes them
into its own tree and reads the text formats: the tree data and every text format cross the process
boundary, and the first process's tree is never named as a source in the second.
gone: the same after the first process's marked nodes left its tree (deleted, cleared, the tree freed, or
a cut pasted within the process) before the second one pastes.
a11y: one driver process shows the sample tree focused on Gamma, a second one reads it as an
accessibility client: the focused node through the object model, and the nodes through the tree-view
messages, with forged item handles refused.

usage: exchange_interop_test.py export|copy|cut|gone|a11y <wine-run> <build dir> <treexchg.exe>
"""

import csv
import html
import html.parser
import io
import os
import re
import subprocess
import sys
import tempfile

# Each Wine process of a check: generous, since a loaded 2-core machine can take a minute to start one and
# let it talk to the other (CTest's limit for the whole check is above two of these).
PROCESS_LIMIT = 150

HEADER = ["Name", "Value, with comma", 'Note "q"']
ROWS = [
    (0, ["Alpha <b>", "1 & 2", 'say "hi"']),
    (1, ["Beta, comma", "line1\r\nline2", "plain"]),
    (2, ["Gamma", "x;y", "caf\u00e9 \u8bed"]),
    (1, ["Hidden", "h", "h"]),
    (0, ["Delta", "", "last 'one'"]),
]
MAX_LEVEL = 2


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def expect(actual, wanted, what):
    if actual != wanted:
        fail(f"{what}:\n  got    {actual!r}\n  wanted {wanted!r}")


def winpath(path):
    return "Z:" + path.replace("/", "\\")


class TableReader(html.parser.HTMLParser):
    """Rows of th/td texts; indent cells (a lone no-break space) are left out."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None

    def handle_starttag(self, tag, attrs):
        if tag == "tr":
            self.rows.append([])
        elif tag in ("td", "th"):
            self.cell = ""

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            if self.cell != "\xa0":
                self.rows[-1].append(self.cell)
            self.cell = None

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data


def html_rows(text):
    reader = TableReader()
    reader.feed(text)
    return reader.rows


def padded(level, cells):
    """A separated-text row: the main column spans MAX_LEVEL + 1 fields."""
    return [""] * level + [cells[0]] + [""] * (MAX_LEVEL - level) + cells[1:]


def separated_rows(text, delimiter):
    return list(csv.reader(io.StringIO(text, newline=""), delimiter=delimiter))


def rtf_rows(path):
    out = subprocess.run(["unrtf", "--html", path], capture_output=True, text=True, check=True).stdout
    body = out[out.index("<table"):out.index("</table>")]
    rows = []
    for row in body.split("</tr>")[:-1]:
        cells = re.split(r"<td></td>|</td>", row)[:-1]
        clean = []
        for cell in cells:
            cell = re.sub(r"<br>\s*", "\n", cell)
            cell = re.sub(r"<[^>]+>", "", cell)
            clean.append(html.unescape(cell).replace("\xa0", " ").strip(" \n"))
        rows.append(clean)
    return rows


def check_export(wine_run, build, exe):
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([wine_run, build, exe, "export", winpath(tmp)], check=True, timeout=PROCESS_LIMIT)
        acp = "cp" + open(os.path.join(tmp, "acp.txt")).read().strip()

        rows = html_rows(open(os.path.join(tmp, "tree.html"), encoding="utf-8").read())
        # An HTML reader takes a line break as LF, as the standard's input stream does.
        wanted = [HEADER] + [[c.replace("\r\n", "\n") for c in cells] for _, cells in ROWS]
        expect(rows, wanted, "HTML rows")

        for name, delimiter, encoding in (("tree.csv", ",", acp), ("tree.txt", "\t", acp),
                                          ("tree.utf16", ",", "utf-16-le")):
            text = open(os.path.join(tmp, name), "rb").read().decode(encoding)
            wanted = [padded(0, HEADER)] + [padded(level, cells) for level, cells in ROWS]
            if encoding != "utf-16-le":
                wanted = [[c.encode(encoding, "replace").decode(encoding) for c in row] for row in wanted]
            expect(separated_rows(text, delimiter), wanted, name + " rows")

        rows = rtf_rows(os.path.join(tmp, "tree.rtf"))
        wanted = [HEADER] + [[c.replace("\r\n", "\n") for c in cells] for _, cells in ROWS]
        expect(rows, wanted, "RTF rows (unrtf)")
    print("exports read back: HTML, CSV, tab text, UTF-16 text, RTF")


def check_clipboard(wine_run, build, exe, kind, gone=None, left=5):
    with tempfile.TemporaryDirectory() as tmp:
        owner = subprocess.Popen([wine_run, build, exe, kind] + ([gone] if gone else []), stdout=subprocess.PIPE,
                                 text=True)
        try:
            first = owner.stdout.readline().split()
            expect(first, ["ready", "2"], "copying process")
            subprocess.run([wine_run, build, exe, "paste", winpath(tmp)], check=True, timeout=PROCESS_LIMIT)
            rest = owner.communicate(timeout=PROCESS_LIMIT)[0].split()
        finally:
            if owner.poll() is None:
                owner.kill()
        # A cut pasted in another process leaves the source's nodes where they are.
        expect(rest, ["left", str(left)], "source tree after the paste")
        read = lambda name: open(os.path.join(tmp, name), "rb").read()
        expect(read("status.txt"), b"foreign pasted", "pasting process")
        wanted = [[str(level)] + cells for level, cells in ROWS]
        # Beta's second cell crossed in the stream with its line break, which the outline keeps as "|".
        flat = lambda rows: [[c.replace("\r\n", "|") for c in row] for row in rows]
        text = read("pasted.txt").decode("utf-8").replace("\r\n", "|")
        expect([line.split("\t") for line in text.splitlines()], flat(wanted), "pasted tree")

        # The text formats hold the cut or copied nodes themselves: Alpha and Delta.
        marked = [ROWS[0][1], ROWS[4][1]]
        unicode_rows = separated_rows(read("clip_unicode.txt").decode("utf-8"), "\t")
        expect(unicode_rows, [HEADER] + marked, "Unicode text format")
        expect(separated_rows(read("clip_text.txt").decode("cp1252"), "\t"), [HEADER] + marked, "plain text format")
        expect(separated_rows(read("clip_csv.txt").decode("cp1252"), ","), [HEADER] + marked, "CSV format")
        data = read("clip_html.txt").decode("utf-8")
        start = int(re.search(r"StartFragment:(\d{8})", data).group(1))
        end = int(re.search(r"EndFragment:(\d{8})", data).group(1))
        fragment = data.encode("utf-8")[start:end].decode("utf-8")
        expect(html_rows(fragment), [HEADER] + marked, "HTML format fragment")
        if not read("clip_rtf.rtf").startswith(b"{\\rtf1"):
            fail("RTF format")
    after = f", after the nodes went ({gone})" if gone else ""
    print(f"clipboard {kind}: tree data and text formats crossed the process boundary{after}")


ROLE_SYSTEM_OUTLINEITEM = 36
STATE_SYSTEM_SELECTED = 0x2
STATE_SYSTEM_FOCUSED = 0x4
STATE_SYSTEM_FOCUSABLE = 0x100000


def check_accessibility(wine_run, build, exe):
    import time
    with tempfile.TemporaryDirectory() as tmp:
        server = subprocess.Popen([wine_run, build, exe, "serve-a11y", winpath(tmp)])
        try:
            deadline = time.time() + 60
            while not os.path.exists(os.path.join(tmp, "hwnd.txt")):
                if time.time() > deadline or server.poll() is not None:
                    fail("the serving process did not show its tree")
                time.sleep(0.1)
            subprocess.run([wine_run, build, exe, "read-a11y", winpath(tmp)], check=True, timeout=PROCESS_LIMIT)
            server.wait(timeout=PROCESS_LIMIT)
        finally:
            if server.poll() is None:
                server.kill()
        lines = open(os.path.join(tmp, "a11y.txt"), encoding="utf-8").read().splitlines()
        print("\n".join(lines))
        def value(prefix):
            for line in lines:
                if line.startswith(prefix + " "):
                    return line[len(prefix) + 1:]
            fail(f"no '{prefix}' in the client's findings")
        expect(value("object"), "yes", "accessible object across processes")
        expect(value("tree name"), "Sample tree", "tree name")
        expect(value("focus name"), "Gamma", "focused node's name")
        expect(value("focus value"), "2", "focused node's value (its level)")
        expect(int(value("focus role")), ROLE_SYSTEM_OUTLINEITEM, "focused node's role")
        state = int(value("focus state"))
        if not state & STATE_SYSTEM_FOCUSED or not state & STATE_SYSTEM_SELECTED or not state & STATE_SYSTEM_FOCUSABLE:
            fail(f"focused node's state {state:#x}")
        left, top, width, height = map(int, value("focus location").split())
        if width <= 0 or height <= 0:
            fail("focused node's location")
        expect(value("unknown child"), "refused", "a child id naming no node")
        # The tree-view messages: Alpha is the root, Gamma (under Beta) the caret; focused 1, selected 2,
        # expanded 0x20.
        expect(value("root"), "Alpha <b> state 32 children 2", "TVGN_ROOT and TVM_GETITEMW")
        expect(value("caret"), "Gamma state 3 children 0", "TVGN_CARET")
        expect(value("caret parent"), "Beta, comma state 32 children 1", "TVGN_PARENT")
        expect(value("root child"), "Beta, comma state 32 children 1", "TVGN_CHILD")
        expect(value("root next"), "Delta state 0 children 0", "TVGN_NEXT")
        expect(value("root parent"), "0", "TVGN_PARENT of a top-level node")
        expect(value("last visible"), "Delta state 0 children 0", "TVGN_LASTVISIBLE")
        shown, top, height = map(int, value("caret rect").split())
        expect((shown, top), (1, 36), "TVM_GETITEMRECT of the third row")
        expect(value("forged item"), "<refused>", "TVM_GETITEMW with a forged handle")
        expect(value("forged next"), "0", "TVM_GETNEXTITEM with a forged handle")
        expect(value("forged rect"), "0", "TVM_GETITEMRECT with a forged handle")
    print("accessibility: object model and tree-view messages read from a separate process")


def main():
    mode, wine_run, build, exe = sys.argv[1:5]
    if mode == "export":
        check_export(wine_run, build, exe)
    elif mode == "a11y":
        check_accessibility(wine_run, build, exe)
    elif mode == "gone":
        # What was cut or copied stays pasteable however the marked nodes leave the source tree.
        # Deleting Alpha, the first node, leaves Delta.
        for kind, gone, left in (("copy", "delete", 0), ("copy", "delete-first", 1), ("copy", "clear", 0),
                                 ("copy", "free", 0), ("cut", "paste-here", 0)):
            check_clipboard(wine_run, build, exe, kind, gone, left)
    else:
        check_clipboard(wine_run, build, exe, mode)


if __name__ == "__main__":
    main()
