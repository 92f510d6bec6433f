#!/usr/bin/env python3
"""Draws the PDF417 test images with zint and writes fixtures.tsv: file name,
data columns, module width in pixels, turn in degrees and the value the
reader reports (the text, or the upper-case hexadecimal digits of the bytes
for a symbol of bytes only).

The symbols cover 1 to 30 data columns, error-correction levels 0 to 8,
zint scale 1 and 2 (2 and 4 pixels per module), upper-case, mixed, numeric
and byte data, turned 0, 90, 180 and 270 degrees. The tests tilt, crop,
cover and combine them themselves.

Run from any directory: python3 make-fixtures.py (needs zint on the PATH)."""

import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))

# name, data, columns, level, scale, turns
SYMBOLS = [
    ("upper", b"PDF417 UPPER CASE TEXT", 4, 2, 1, [0, 90, 180, 270]),
    ("mixed", b"Mixed text: 12 Apples & 7 pears, $3.50/kg!", 12, 5, 2, [0, 90, 180, 270]),
    ("numeric", b"31415926535897932384626433", 1, 0, 1, [0, 180]),
    ("bytes", bytes(range(0x80, 0x80 + 40)), 29, 2, 1, [0, 270]),
    ("cols30", b"Thirty data columns at level eight, read in every direction.", 30, 8, 1,
     [0, 90]),
    ("level5", b"LEVEL FIVE 0123", 4, 5, 2, [0]),
]


def main():
    rows = []
    for name, data, cols, level, scale, turns in SYMBOLS:
        value = data.decode("latin-1") if all(32 <= b < 127 for b in data) else data.hex().upper()
        with tempfile.NamedTemporaryFile(delete=False) as f:
            f.write(data)
            path = f.name
        try:
            for turn in turns:
                file = "%s-%d.png" % (name, turn)
                subprocess.run(["zint", "-b", "55", "--binary", "-i", path, "--cols", str(cols),
                                "--secure", str(level), "--scale", str(scale), "--rotate",
                                str(turn), "-o", os.path.join(HERE, file)], check=True)
                rows.append((file, cols, 2 * scale, turn, value))
        finally:
            os.unlink(path)
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        for row in rows:
            out.write("%s\t%d\t%d\t%d\t%s\n" % row)


if __name__ == "__main__":
    main()
