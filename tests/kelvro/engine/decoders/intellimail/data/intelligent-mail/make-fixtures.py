#!/usr/bin/env python3
"""Draws the Intelligent Mail test symbols with zint and writes fixtures.tsv:
file name, the digits the reader reports (20 tracking digits and the routing
digits) and the turn in degrees.

Every symbol is drawn at zint scale 2 (bars 4 pixels wide, trackers 8 rows
high) with its quiet zones, for routing codes of 0, 5, 9 and 11 digits,
turned 0, 90, 180 and 270 degrees.

Run from any directory: python3 make-fixtures.py (needs zint on the PATH)."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

CODES = [("00270123456200800001", ""),
         ("01234567094987654321", "01234"),
         ("94712345678901234567", "123456789"),
         ("53123456789012345678", "98765432109")]
TURNS = [0, 90, 180, 270]


def main():
    rows = []
    for tracking, routing in CODES:
        data = tracking + ("-" + routing if routing else "")
        for turn in TURNS:
            name = "im-%d-%d.png" % (len(routing), turn)
            subprocess.run(["zint", "-b", "85", "-d", data, "--scale", "2", "--quietzones",
                            "--rotate", str(turn), "-o", os.path.join(HERE, name)],
                           check=True)
            rows.append((name, tracking + routing, turn))
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        for name, text, turn in rows:
            out.write("%s\t%s\t%d\n" % (name, text, turn))


if __name__ == "__main__":
    main()
