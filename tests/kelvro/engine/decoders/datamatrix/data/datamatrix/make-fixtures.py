#!/usr/bin/env python3
"""Draws the Data Matrix test symbols and writes fixtures.tsv: file name,
symbol columns x rows, pixels per module, quiet zone in pixels and the
symbol's bytes in hexadecimal.

Every ECC200 size from 10 x 10 to 132 x 132 and the six rectangles are drawn
by zint at 3 pixels per module; a few of them, multi-region ones included,
also at 14 pixels per module. 144 x 144 is drawn by dmtxwrite at both
resolutions. Each symbol holds text that nearly fills it, so that every
region carries data. One symbol holds bytes that are not UTF-8, and two
sizes of Data Matrix Rectangular Extension (which the reader does not know)
are drawn too. The tests turn the pictures themselves.

Run from any directory: python3 make-fixtures.py (needs zint and dmtxwrite)."""

import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# (zint version, columns, rows, data codewords) in zint's size numbering.
SIZES = [(1, 10, 10, 3), (2, 12, 12, 5), (3, 14, 14, 8), (4, 16, 16, 12), (5, 18, 18, 18),
         (6, 20, 20, 22), (7, 22, 22, 30), (8, 24, 24, 36), (9, 26, 26, 44), (10, 32, 32, 62),
         (11, 36, 36, 86), (12, 40, 40, 114), (13, 44, 44, 144), (14, 48, 48, 174),
         (15, 52, 52, 204), (16, 64, 64, 280), (17, 72, 72, 368), (18, 80, 80, 456),
         (19, 88, 88, 576), (20, 96, 96, 696), (21, 104, 104, 816), (22, 120, 120, 1050),
         (23, 132, 132, 1304), (25, 18, 8, 5), (26, 32, 8, 10), (27, 26, 12, 16),
         (28, 36, 12, 22), (29, 36, 16, 32), (30, 48, 16, 49)]
LARGE = {(10, 10), (18, 8), (32, 32), (48, 16), (64, 64)}
# Data Matrix Rectangular Extension: 8 x 48 and 24 x 64 (rows x columns).
DMRE = [(31, 48, 8), (45, 64, 24)]
ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ.,-"


def text_for(columns, rows, words):
    """Printable text of about 80% of the symbol's data codewords."""
    rng = random.Random(columns * 1000 + rows)
    return "".join(rng.choice(ALPHABET) for _ in range(max(1, words * 4 // 5))).encode()


def zint(name, version, data, scale, extra=()):
    escaped = "".join("\\x%02X" % b for b in data)
    subprocess.run(["zint", "-b", "71", "--binary", "--esc", "--vers=%d" % version,
                    "--scale", str(scale / 2), "--quietzones", *extra, "-d", escaped,
                    "-o", os.path.join(HERE, name)], check=True)


def dmtxwrite(name, size, data, scale):
    subprocess.run(["dmtxwrite", "-s", size, "-d", str(scale), "-m", str(scale),
                    "-o", os.path.join(HERE, name)], input=data, check=True)


def main():
    rows_out = []
    for version, columns, rows, words in SIZES:
        data = text_for(columns, rows, words)
        for scale in (3, 14) if (columns, rows) in LARGE else (3,):
            name = "dm-%dx%d-%d.png" % (columns, rows, scale)
            zint(name, version, data, scale)
            rows_out.append((name, "%dx%d" % (columns, rows), scale, scale, data.hex()))
    data = text_for(144, 144, 1558)
    for scale in (3, 14):
        name = "dm-144x144-%d.png" % scale
        dmtxwrite(name, "144x144", data, scale)
        rows_out.append((name, "144x144", scale, scale, data.hex()))
    binary = bytes([0xFF, 0xFE, 0x00, 0x80, 0x41, 0xC3, 0x28, 0x7F, 0xE9, 0x0A])
    zint("dm-binary-3.png", 4, binary, 3)
    rows_out.append(("dm-binary-3.png", "16x16", 3, 3, binary.hex()))
    for version, columns, rows in DMRE:
        name = "dmre-%dx%d-3.png" % (columns, rows)
        zint(name, version, b"DMRE", 3, ("--dmre",))
        rows_out.append((name, "%dx%d" % (columns, rows), 3, 3, b"DMRE".hex()))
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        for row in rows_out:
            out.write("\t".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
