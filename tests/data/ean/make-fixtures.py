#!/usr/bin/env python3
"""Draws the EAN-13 and UPC-A test symbols with zint and writes fixtures.tsv:
file name, the text the reader reports (13 digits; UPC-A with a leading 0)
and the turn in degrees.

Every symbol is drawn at 2 pixels per module (zint scale 1) with the quiet
zones of its standard and without human-readable text, turned 0, 90, 180
and 270 degrees.

Run from any directory: python3 make-fixtures.py (needs zint on the PATH)."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

# EAN-13 without check digit, one for each first digit 0-9.
EAN13 = ["012345678901", "123456789012", "290123456789", "378901234567",
         "456123789012", "590123412345", "640987654321", "711111111118",
         "850505050505", "978020137962"]
# UPC-A without check digit.
UPCA = ["03600029145", "72527273070"]
TURNS = [0, 90, 180, 270]


def check_digit(digits):
    """Check digit of an EAN-13 or (with a leading 0) UPC-A number."""
    total = sum(int(d) * (1 if k % 2 == 0 else 3) for k, d in enumerate(digits))
    return str((10 - total % 10) % 10)


def draw(barcode, data, name, turn):
    subprocess.run(["zint", "-b", barcode, "-d", data, "--scale", "1", "--notext",
                    "--quietzones", "--rotate", str(turn), "-o", os.path.join(HERE, name)],
                   check=True)


def main():
    rows = []
    for digits in EAN13:
        text = digits + check_digit(digits)
        for turn in TURNS:
            name = "ean13-%s-%d.png" % (text, turn)
            draw("13", digits, name, turn)
            rows.append((name, text, turn))
    for digits in UPCA:
        text = "0" + digits + check_digit("0" + digits)
        for turn in TURNS:
            name = "upca-%s-%d.png" % (text[1:], turn)
            draw("34", digits, name, turn)
            rows.append((name, text, turn))
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        for name, text, turn in rows:
            out.write("%s\t%s\t%d\n" % (name, text, turn))


if __name__ == "__main__":
    main()
