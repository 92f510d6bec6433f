#!/usr/bin/env python3
"""Draws the Codabar, Interleaved 2 of 5 and MSI test symbols with zint.

modules.tsv: one symbol per line: symbology (codabar, itf, msi), the zint
options, the text the reader reports ("-" when it must refuse the symbol) and
the symbol's module row as zint dumps it (1 = bar), trimmed behind its last
bar. The tests draw these rows themselves at any module width and
wide-to-narrow ratio.

fixtures.tsv: one PNG per line: file name, the type name and text the reader
reports, and the turn in degrees. The PNGs are drawn at 2 pixels per module
(zint scale 1) with the quiet zones of their standard and without
human-readable text, turned 0, 90, 180 and 270 degrees.

Every expected text is checked here against the bars zint drew, with the
character patterns of the symbologies' standards.

Run from any directory: python3 make-fixtures.py (needs zint on the PATH)."""

import os
import random
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
TURNS = [0, 90, 180, 270]

# Codabar characters as their seven elements, 1 = wide, bar first.
CODABAR = {
    "0": "0000011", "1": "0000110", "2": "0001001", "3": "1100000", "4": "0010010",
    "5": "1000010", "6": "0100001", "7": "0100100", "8": "0110000", "9": "1001000",
    "-": "0001100", "$": "0011000", ":": "1000101", "/": "1010001", ".": "1010100",
    "+": "0010101", "A": "0011010", "B": "0101001", "C": "0001011", "D": "0001110"}
CODABAR_VALUES = "0123456789-$:/.+ABCD"
# Interleaved 2 of 5 digits as their five elements, 1 = wide.
ITF = ["00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010",
       "01010"]


def dump(args):
    """The module row of the symbol zint draws with these options."""
    out = subprocess.run(["zint"] + args + ["--dump"], check=True, capture_output=True,
                         text=True).stdout.split("\n")[0]
    # Hex digits in pairs, a last odd one standing for four modules.
    return "".join(format(int(h, 16), "0%db" % (4 * len(h))) for h in out.split()).rstrip("0")


def elements(widths, narrow="1", wide="11"):
    """Modules of alternating bars and spaces, bar first, 1 = wide."""
    out = ""
    for k, w in enumerate(widths):
        out += ("1" if k % 2 == 0 else "0") * len(narrow if w == "0" else wide)
    return out


def codabar_modules(symbol):
    return "0".join(elements(CODABAR[c]) for c in symbol)


def itf_modules(digits):
    out = "1010"
    for a, b in zip(digits[0::2], digits[1::2]):
        for wa, wb in zip(ITF[int(a)], ITF[int(b)]):
            out += ("111" if wa == "1" else "1") + ("000" if wb == "1" else "0")
    return out + "11101"


def msi_modules(digits):
    cells = "".join(format(int(d), "04b") for d in digits)
    return "110" + "".join("110" if c == "1" else "100" for c in cells) + "1001"


def mod10(digits):
    """The MSI modulo 10 check digit."""
    odd = "".join(digits[::-1][0::2])[::-1]
    total = sum(int(c) for c in str(int(odd) * 2)) if odd else 0
    total += sum(int(d) for d in digits[::-1][1::2])
    return str((10 - total % 10) % 10)


def mod11(digits, top):
    """The MSI modulo 11 check value, weights 2 .. top from the right."""
    total = sum(int(d) * (2 + k % (top - 1)) for k, d in enumerate(digits[::-1]))
    return str((11 - total % 11) % 11)


def msi_checks(digits, version):
    """The data followed by the check digits zint adds for --vers 1 to 6."""
    if version in (1, 2):
        out = digits + mod10(digits)
    else:
        out = digits + mod11(digits, 7 if version in (3, 4) else 9)
    if version in (2, 4, 6):
        out += mod10(out)
    return out


def msi_accepts(digits):
    """Whether the reader accepts these digits: at least two data digits and
    a last digit that one of the three check rules gives."""
    data, check = digits[:-1], digits[-1]
    return len(data) >= 2 and check in (mod10(data), mod11(data, 7), mod11(data, 9))


def codabar_check(symbol):
    """The modulo 16 check character zint's --vers=1 puts before the stop."""
    total = sum(CODABAR_VALUES.index(c) for c in symbol)
    return CODABAR_VALUES[(16 - total % 16) % 16]


def main():
    rows = []

    def add(kind, args, text, modules):
        drawn = dump(args)
        assert drawn == modules, (args, drawn, modules)
        rows.append((kind, " ".join(args), text, drawn))

    # Codabar: every data character, every start and stop pair, two data
    # characters (refused), a check character (read as data).
    every = "0123456789-$:/.+"
    add("codabar", ["-b", "18", "-d", "A" + every + "B"], every,
        codabar_modules("A" + every + "B"))
    for start in "ABCD":
        for stop in "ABCD":
            symbol = start + "40156" + stop
            add("codabar", ["-b", "18", "-d", symbol], "40156", codabar_modules(symbol))
    add("codabar", ["-b", "18", "-d", "A12B"], "-", codabar_modules("A12B"))
    add("codabar", ["-b", "18", "-d", "A123B"], "123", codabar_modules("A123B"))
    for symbol in ["A37859B", "C1234567890D"]:
        check = codabar_check(symbol)
        add("codabar", ["-b", "18", "-d", symbol, "--vers=1"], symbol[1:-1] + check,
            codabar_modules(symbol[:-1] + check + symbol[-1]))

    # Interleaved 2 of 5 (zint draws wide elements three modules wide and
    # puts a 0 before an odd number of digits); a single pair is refused.
    for digits in ["1234", "12345678901234567890", "0123456789", "9876543210", "123", "55"]:
        text = digits if len(digits) % 2 == 0 else "0" + digits
        add("itf", ["-b", "3", "-d", digits], "-" if len(text) < 4 else text, itf_modules(text))

    # MSI with each of zint's check options and random data up to 22 digits.
    # A modulo 11 check value of 10 is drawn as the two digits "10", which the
    # reader refuses unless another rule happens to fit them.
    rng = random.Random(19)
    for version in range(1, 7):
        for length in [1, 2, 4, 7, 12, 17, 22]:
            digits = "".join(rng.choice("0123456789") for _ in range(length))
            text = msi_checks(digits, version)
            add("msi", ["-b", "47", "-d", digits, "--vers=%d" % version],
                text if msi_accepts(text) else "-", msi_modules(text))
    for version in (3, 5):
        digits = next(d for d in map(str, range(100, 1000))
                      if msi_checks(d, version).endswith("10")
                      and not msi_accepts(msi_checks(d, version)))
        text = msi_checks(digits, version)
        add("msi", ["-b", "47", "-d", digits, "--vers=%d" % version], "-", msi_modules(text))

    with open(os.path.join(HERE, "modules.tsv"), "w") as out:
        for row in rows:
            out.write("\t".join(row) + "\n")

    pictures = [("codabar-40156", ["-b", "18", "-d", "A40156B"], "CODABAR", "40156"),
                ("codabar-every", ["-b", "18", "-d", "C" + every + "D"], "CODABAR", every),
                ("itf-1234567890", ["-b", "3", "-d", "1234567890"], "CODE25", "1234567890"),
                ("itf14-12345678901231", ["-b", "89", "-d", "1234567890123"], "CODE25",
                 "12345678901231"),
                ("msi-12344", ["-b", "47", "-d", "1234", "--vers=1"], "MSI", "12344"),
                ("msi-" + msi_checks("31415926535", 3),
                 ["-b", "47", "-d", "31415926535", "--vers=3"], "MSI",
                 msi_checks("31415926535", 3))]
    listing = []
    for stem, args, kind, text in pictures:
        assert kind != "MSI" or msi_accepts(text)
        for turn in TURNS:
            name = "%s-%d.png" % (stem, turn)
            subprocess.run(["zint"] + args + ["--scale", "1", "--notext", "--quietzones",
                                              "--rotate", str(turn), "-o",
                                              os.path.join(HERE, name)], check=True)
            listing.append((name, kind, text, str(turn)))
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        for row in listing:
            out.write("\t".join(row) + "\n")


if __name__ == "__main__":
    main()
