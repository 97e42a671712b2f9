#!/usr/bin/env python3
"""Runs the settings storage's export test under Wine and reads the INI file it wrote with Python's
configparser: the file must parse and hold the values written, in UTF-8."""
import configparser
import os
import subprocess
import sys
import tempfile


def main():
    wine_run, build, exe = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "export.ini")
        env = dict(os.environ, ZV_RZINI_OUT="Z:" + out.replace("/", "\\"))
        run = subprocess.run([wine_run, build, exe, "--gtest_filter=RzRegIniFileInterop.*"], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
        sys.stdout.write(run.stdout.decode(errors="replace"))
        if run.returncode != 0 or not os.path.exists(out):
            print("the export test did not write the file")
            return 1
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        with open(out, encoding="utf-8-sig") as f:
            parser.read_file(f)
        expected = {
            ("General", "Name"): "Zorvane Firewall",
            ("General", "Count"): "3",
            ("General", "Enabled"): "1",
            ("Texts", "German"): "Spionageprogramme beseitigen \u00e4\u00f6\u00fc",
            ("Texts", "Ratio"): "0.5",
            ("Frame", "FrameSides_Left"): "1",
            ("Frame", "FrameSides_Right"): "0",
            ("Frame", "FrameStyle"): "1",
        }
        failed = False
        for (section, name), want in expected.items():
            got = parser.get(section, name, fallback=None)
            if got != want:
                print(f"[{section}] {name}: want {want!r}, got {got!r}")
                failed = True
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
