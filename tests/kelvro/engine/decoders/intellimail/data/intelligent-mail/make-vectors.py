#!/usr/bin/env python3
"""Writes vectors.tsv: Intelligent Mail digit strings and the bar letters that
zint draws for them (T tracker, A ascender, D descender, F full bar).

Run from any directory: python3 make-vectors.py (needs zint on the PATH)."""

import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def bars_of(tracking, routing):
    data = tracking + ("-" + routing if routing else "")
    dump = subprocess.run(["zint", "-b", "85", "-d", data, "--dump"],
                          check=True, capture_output=True, text=True).stdout.split("\n")
    rows = []
    for line in dump[:3]:
        bits = "".join(format(int(h, 16), "04b") for h in line.replace(" ", ""))
        rows.append(bits)
    letters = []
    for bar in range(65):
        top = rows[0][2 * bar] == "1"
        bottom = rows[2][2 * bar] == "1"
        letters.append("F" if top and bottom else "A" if top else "D" if bottom else "T")
    return "".join(letters)


def main():
    fixed = [
        ("01234567094987654321", ""),
        ("01234567094987654321", "01234"),
        ("01234567094987654321", "012345678"),
        ("01234567094987654321", "01234567891"),
        ("00000000000000000000", ""),
        ("00000000000000000000", "00000"),
        ("00000000000000000000", "99999"),
        ("00000000000000000000", "000000000"),
        ("00000000000000000000", "999999999"),
        ("00000000000000000000", "00000000000"),
        ("00000000000000000000", "99999999999"),
        ("94999999999999999999", "99999999999"),
        ("94012345678901234567", ""),
        ("94012345678901234567", "12345"),
        ("10000000000000000001", "123456789"),
        ("53123456789012345678", "98765432109"),
    ]
    rng = random.Random(13)
    for _ in range(48):
        tracking = str(rng.randrange(10)) + str(rng.randrange(5)) + \
            "".join(str(rng.randrange(10)) for _ in range(18))
        length = rng.choice([0, 5, 9, 11])
        routing = "".join(str(rng.randrange(10)) for _ in range(length))
        fixed.append((tracking, routing))

    with open(os.path.join(HERE, "vectors.tsv"), "w") as out:
        out.write("# digits\tbars (zint -b 85)\n")
        for tracking, routing in fixed:
            out.write(f"{tracking}{routing}\t{bars_of(tracking, routing)}\n")


if __name__ == "__main__":
    main()
