#!/usr/bin/env python3
"""One table of settings-file cases, each answered by TMemIniFile and by the system's profile functions
(both under Wine, through the IniInterop test) and by Python's configparser on the Linux side.

A read case gives a file and asks for one value; a write case writes one value into a file with our writer
and, separately, with the system's, then reads it back from both files. None means "no such value"."""
import configparser
import os
import subprocess
import sys
import tempfile

# (id, file bytes, section, ident, value written or None for a read,
#  expected: ours, system, configparser) -- for a write, each reader reads both files and must agree with its
#  expectation on both.
CASES = [
    ("header_comment", b"[A]\r\nx=1\r\n[B] ; note\r\nx=2\r\n", "B", "x", None, ("2", "2", "2")),
    ("header_comment_keeps_a", b"[A]\r\nx=1\r\n[B] ; note\r\nx=2\r\n", "A", "x", None, ("1", "1", "1")),
    ("blanks_around_names", b"[S]\r\nb = 2\r\n", " S ", " b ", None, ("2", "2", "2")),
    ("blanks_around_value", b"[S]\r\nk=  padded  \r\n", "S", "k", None, ("padded", "padded", "padded")),
    ("quoted_value", b'[S]\r\nk="  padded  "\r\n', "S", "k", None, ("  padded  ", "  padded  ", '"  padded  "')),
    ("single_quoted_value", b"[S]\r\nk='x y'\r\n", "S", "k", None, ("x y", "x y", "'x y'")),
    ("equals_in_value", b"[S]\r\nk=a=b\r\n", "S", "k", None, ("a=b", "a=b", "a=b")),
    ("names_ignore_case", b"[S]\r\nKey=v\r\n", "S", "KEY", None, ("v", "v", "v")),
    # The system knows no comments: a line that starts with ";" is a value named ";k" to it.
    ("comment_line", b"[S]\r\n;k=1\r\n", "S", ";k", None, (None, "1", None)),
    ("ansi_and_utf8_mixed", b"[S]\r\na=caf\xc3\xa9\r\nb=\xe9t\xe9\r\n", "S", "b", None,
     ("\u00e9t\u00e9", "\u00e9t\u00e9", "\u00e9t\u00e9")),
    ("write_blank_names", b"[S]\r\na=1\r\n", " S ", " b ", "2", ("2", "2", "2")),
    # configparser takes quotes for part of a value.
    ("write_padded_value", b"[S]\r\n", "S", "k", "  padded  ", ("  padded  ", "  padded  ", '"  padded  "')),
    ("write_quoted_value", b"[S]\r\n", "S", "k", '"q"', ('"q"', '"q"', '""q""')),
    ("write_after_header_comment", b"[A]\r\nx=1\r\n[B] ; note\r\nx=2\r\n", "B", "y", "3", ("3", "3", "3")),
    ("write_tab_value", b"", "S", "k", "\tt", ("\tt", "\tt", '"\tt"')),
    # A repeated section is not read: the first one holds the values.
    ("repeated_section", b"[S]\r\na=1\r\n[S]\r\nb=2\r\n", "S", "b", None,
     (None, None, "error: DuplicateSectionError")),
    # configparser tells sections apart by letter case.
    ("repeated_section_first", b"[S]\r\na=1\r\n[s]\r\nb=2\r\n", "S", "a", None,
     ("1", "1", "1")),
    # Values before the first header belong to the nameless section, which a "[]" header cannot reopen.
    ("before_first_section", b"k=v\r\n[S]\r\na=1\r\n", "", "k", None,
     ("v", "v", "error: MissingSectionHeaderError")),
    ("empty_section_header", b"[]\r\nk=v\r\n", "", "k", None, (None, None, "error: MissingSectionHeaderError")),
    ("empty_ident", b"[S]\r\n=v\r\n", "S", "", None, ("v", "v", "error: ParsingError")),
    ("nul_in_value", b"[S]\r\nk=a\x00b\r\nj=2\r\n", "S", "k", None, ("a", "a", "a\x00b")),
    ("after_nul_in_value", b"[S]\r\nk=a\x00b\r\nj=2\r\n", "S", "j", None, ("2", "2", "2")),
    ("write_nameless_section", b"[S]\r\na=1\r\n", "", "k", "v", ("v", "v", "error: MissingSectionHeaderError")),
]


def configparser_read(data, section, ident):
    """The value configparser finds, None when it has none; the text of a parse error otherwise."""
    try:
        text = data.decode("utf-8-sig")
    except UnicodeDecodeError:
        text = data.decode("cp1252")
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    try:
        parser.read_string(text)
    except configparser.Error as error:
        return "error: " + type(error).__name__
    return parser.get(section, ident, fallback=None)


def main():
    wine_run, build, exe = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        cases_file = os.path.join(folder, "cases.txt")
        with open(cases_file, "w") as f:
            for cid, data, section, ident, value, _ in CASES:
                op = "read" if value is None else "write"
                fields = [cid, op, data.hex(), section.encode().hex(), ident.encode().hex(),
                          (value or "").encode().hex()]
                f.write("\t".join(fields) + "\n")
        to_wine = lambda p: "Z:" + p.replace("/", "\\")
        env = dict(os.environ, ZV_INI_CASES=to_wine(cases_file), ZV_INI_DIR=to_wine(folder))
        run = subprocess.run([wine_run, build, exe, "--gtest_filter=IniInterop.*"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        if run.returncode != 0 or not os.path.exists(cases_file + ".out"):
            sys.stdout.write(run.stdout.decode(errors="replace"))
            print("the IniInterop test did not answer the cases")
            return 1
        answers = {}
        with open(cases_file + ".out") as f:
            for line in f.read().splitlines():
                fields = line.split("\t")
                decode = lambda h: None if h == "01" else bytes.fromhex(h).decode()
                answers[fields[0]] = [decode(h) for h in fields[1:]]

        failed = False
        for cid, data, section, ident, value, expected in CASES:
            got = answers.get(cid)
            if value is None:
                with open(os.path.join(folder, cid + ".ours.ini"), "rb") as f:
                    rows = [("file", (got[0], got[1], configparser_read(f.read(), section.strip(), ident.strip())))]
            else:
                rows = []
                for i, writer in enumerate(("ours", "system")):
                    with open(os.path.join(folder, f"{cid}.{writer}.ini"), "rb") as f:
                        written = f.read()
                    rows.append((f"written by {writer} {written!r}",
                                 (got[2 * i], got[2 * i + 1], configparser_read(written, section.strip(),
                                                                                ident.strip()))))
            for where, answer in rows:
                line = f"{cid:28} {where}: ours {answer[0]!r}, system {answer[1]!r}, configparser {answer[2]!r}"
                if value is None or where.startswith("written by ours"):
                    ok = answer == expected
                else:
                    # What the system wrote, our reader reads as the system does.
                    ok = answer[0] == answer[1]
                print(("" if ok else "MISMATCH ") + line + ("" if ok else f"; want {expected!r}"))
                failed |= not ok
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
