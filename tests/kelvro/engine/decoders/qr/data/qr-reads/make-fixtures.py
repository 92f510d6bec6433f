#!/usr/bin/env python3
"""Draws the QR Code symbols of the end-to-end read tests with qrencode and
writes fixtures.tsv: file name, the encoded text (UTF-8), the version and
the pixels per module. Every symbol has a quiet zone of 4 modules, level M;
the tests turn, mirror, blur and distort them themselves.

Run from any directory: python3 make-fixtures.py (needs qrencode on the PATH)."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# (version, pixels per module, text)
SYMBOLS = [
    (1, 2, "12345678901234"),
    (1, 5, "HELLO QR"),
    (2, 3, "https://example.com/kelvro"),
    (4, 5, "Gr\u00fc\u00dfe aus Kelvro, 2 + 2 = 4"),
    (5, 2, "QR CODE 5-M, TWO PIXELS PER MODULE"),
    (7, 3, "Version seven carries its version in two blocks of 18 modules."),
    (10, 3, "Version ten: alignment patterns in a three by three grid, "
            "segment counts sixteen bits wide."),
]


def main():
    rows = []
    for version, scale, text in SYMBOLS:
        name = "qrencode-v%d-%dppm.png" % (version, scale)
        subprocess.run(["qrencode", "-v", str(version), "-s", str(scale), "-m", "4", "-l", "M",
                        "-o", os.path.join(HERE, name), text], check=True)
        rows.append("%s\t%s\t%d\t%d" % (name, text, version, scale))
    with open(os.path.join(HERE, "fixtures.tsv"), "w", encoding="utf-8") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
