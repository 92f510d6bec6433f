#!/usr/bin/env python3
"""Writes dumps.tsv: PDF417 symbols that zint -b 55 draws, as module rows.

Each line: name, data columns (--cols), error-correction level (--secure,
-1 for zint's choice), the data as hexadecimal bytes, and the symbol's rows
(zint --dump, one hexadecimal string per row, first module in the highest
bit) separated by commas. The data cover upper case, lower case, mixed and
punctuation text, digits, bytes and random mixtures, at widths from 1 to 30
data columns.

Run from any directory: python3 make-dumps.py (needs zint on the PATH)."""

import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def dump(data, cols, secure):
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(data)
        path = f.name
    try:
        args = ["zint", "-b", "55", "--binary", "-i", path, "--dump", "--cols", str(cols)]
        if secure >= 0:
            args += ["--secure", str(secure)]
        out = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    finally:
        os.unlink(path)
    return [line.replace(" ", "") for line in out.split("\n") if line.strip()]


def main():
    rng = random.Random(417)
    printable = "".join(chr(c) for c in range(32, 127)) + "\t\n\r"
    cases = [
        ("upper", b"HELLO WORLD PDF FOUR ONE SEVEN", 4, 2),
        ("lower", b"the quick brown fox jumps over the lazy dog", 4, 2),
        ("mixed", b"Mixed Case 123 & Digits, 45:67 #8-9.$/+%*=^", 4, 3),
        ("punct", b"a;b<c>d@e[f\\g]h_i`j~k!l,m:n-o.p$q/r\"s|t*u(v)w?x{y}z'", 5, 2),
        ("shift", b"aBcDeFgHiJ aB1c2 ~X~y~Z", 3, 2),
        ("numeric", b"0123456789012345678901234567890123456789012345678901234567", 4, 2),
        ("numeric-short", b"000213298174000", 2, 1),
        ("bytes", bytes(range(256))[:60], 6, 2),
        ("bytes6", bytes([0x80, 0xFF, 0x00, 0x10, 0x7F, 0xC0] * 3), 3, 2),
        ("text-bytes", b"ABC\xe9\xe8\xff def GHI", 4, 2),
        ("numbers-text", b"ABC 12345678901234567890 xyz", 4, 2),
        ("one-column", b"PDF417", 1, 0),
        ("one-column-l2", b"Kelvro", 1, 2),
        ("cols12", b"Twelve data columns in this PDF417 symbol: 12", 12, 3),
        ("cols29", b"Twenty-nine columns " * 6, 29, 4),
        ("cols30", b"Thirty columns of data " * 8, 30, 5),
        ("cols30-l8", b"THIRTY COLUMNS AT LEVEL EIGHT " * 3, 30, 8),
        ("level5", b"Level five error correction", 4, 5),
        ("level8", b"Level eight", 2, 8),
        ("long-text", ("ABCDEFGHIJKLMNOPQRSTUVWXYZ" * 60)[:1500].encode(), 30, 2),
        ("long-numeric", ("31415926535897932384626433832795" * 80)[:2500].encode(), 30, 1),
    ]
    for k in range(12):
        n = rng.randint(1, 120)
        text = "".join(rng.choice(printable) for _ in range(n)).encode()
        cases.append(("random-text-%d" % k, text, rng.choice([1, 2, 3, 5, 8, 13, 20, 30]),
                      rng.randint(0, 4)))
    for k in range(6):
        n = rng.randint(1, 80)
        data = bytes(rng.randrange(256) for _ in range(n))
        cases.append(("random-bytes-%d" % k, data, rng.choice([2, 4, 7, 16, 30]),
                      rng.randint(0, 4)))
    with open(os.path.join(HERE, "dumps.tsv"), "w") as out:
        for name, data, cols, secure in cases:
            rows = dump(data, cols, secure)
            out.write("%s\t%d\t%d\t%s\t%s\n" % (name, cols, secure, data.hex(), ",".join(rows)))


if __name__ == "__main__":
    main()
