#!/usr/bin/env python3
"""Draws the QR Code test symbols with qrencode and zint and writes
fixtures.tsv: file name, the encoded text, the version and the pixels per
module. Every symbol has a quiet zone of 4 modules; the tests turn them
themselves.

Run from any directory: python3 make-fixtures.py (needs qrencode and zint
on the PATH)."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# (generator, version, pixels per module, text)
SYMBOLS = [
    ("qrencode", 1, 4, "KELVRO"),
    ("zint", 2, 4, "Kelvro QR"),
    ("qrencode", 6, 3, "Kelvro reads QR Code symbols of version six"),
    ("zint", 7, 3, "Kelvro reads QR Code symbols of version seven"),
    ("qrencode", 15, 3, "Kelvro reads QR Code symbols of version fifteen"),
    ("qrencode", 40, 3, "Kelvro reads QR Code symbols of version forty"),
]


def draw(generator, version, scale, text, path):
    if generator == "qrencode":
        command = ["qrencode", "-v", str(version), "-s", str(scale), "-m", "4", "-l", "M",
                   "-o", path, text]
    else:
        # zint draws 2 pixels per module at scale 1.
        command = ["zint", "-b", "58", "--vers=%d" % version, "--scale=%g" % (scale / 2),
                   "--quietzones", "-d", text, "-o", path]
    subprocess.run(command, check=True)


def main():
    rows = []
    for generator, version, scale, text in SYMBOLS:
        name = "%s-v%d.png" % (generator, version)
        draw(generator, version, scale, text, os.path.join(HERE, name))
        rows.append("%s\t%s\t%d\t%d" % (name, text, version, scale))
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
