#!/usr/bin/env python3
"""Draws the EAN/UPC test symbols with zint and writes two lists.

fixtures.tsv: the EAN-13 and UPC-A symbols: file name, the text the reader
reports (13 digits; UPC-A with a leading 0) and the turn in degrees.

family.tsv: EAN-8, UPC-E (of number system 0; number system 1 is not
read), and EAN-13 and UPC-A symbols with a 2- or 5-digit
add-on at add-on gaps of 7, 9 and 12 modules: file name, turn in degrees and
the results the reader reports, each as TYPE:TEXT (UPC-E as its six digits
and check digit; every add-on a result of its own).

Every symbol is drawn at 2 pixels per module (zint scale 1) with the quiet
zones of its standard and without human-readable text, turned 0, 90, 180
and 270 degrees; the boxed EAN-8 and UPC-E symbols at 6 pixels per module
(see BOXED).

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
# EAN-8 without check digit.
EAN8 = ["1234567", "5512345", "9031101", "4719512"]
# UPC-E (number system 0) without check digit: one for each check digit 0-9,
# whose last digits 0-9 select each of the four ways of expanding to UPC-A.
UPCE = ["690700", "293131", "329262", "275583", "159984",
        "259665", "676346", "947427", "973678", "002339"]
# UPC-E of number system 1 (its code sets complemented): not read.
UPCE_SYSTEM1 = ["690700", "259665"]
# EAN-13 (without check digit) with an add-on and the add-on gap in modules
# (None: zint's default, 7 modules behind EAN-13). The 2-digit add-ons take
# each of the four code-set patterns (value modulo 4), the 5-digit ones each
# of the ten check values. A 5-digit add-on wants a gap of at least seven
# times its first bar, the narrowest gap of its standard.
EAN13_ADDONS = [("978020137962", "12", 7), ("590123412345", "05", 9),
                ("400638133393", "34", 12), ("871234567895", "99", None),
                ("978020137962", "96669", 9), ("590123412345", "52495", 12),
                ("400638133393", "27346", 9), ("871234567895", "97919", 12),
                ("978020137962", "98036", 9), ("590123412345", "58969", 12),
                ("400638133393", "07483", 9), ("871234567895", "39825", 12),
                ("978020137962", "04011", 9), ("590123412345", "37887", 12),
                ("978020137962", "52495", 7)]
# EAN-8 and UPC-E (without check digit) drawn in a box at 6 pixels a module,
# so that a dark line bounds each quiet zone: at the quiet zones of their
# standards (EAN-8 7 modules on either side, UPC-E 9 before and 7 behind)
# they are read, at 6 modules on either side refused.
BOXED = [("13", "EAN8", "5512345"), ("37", "UPC-E", "275583")]
# UPC-A (without check digit) with an add-on, at zint's default gap (9).
UPCA_ADDONS = [("03600029145", "12"), ("72527273070", "51299")]


def check_digit(digits):
    """Check digit of an EAN-13 or (with a leading 0) UPC-A number."""
    total = sum(int(d) * (1 if k % 2 == 0 else 3) for k, d in enumerate(digits))
    return str((10 - total % 10) % 10)


def upce_check_digit(six):
    """Check digit of a number-system-0 UPC-E symbol: that of its UPC-A form."""
    d = six
    if d[5] in "012":
        body = d[0:2] + d[5] + "0000" + d[2:5]
    elif d[5] == "3":
        body = d[0:3] + "00000" + d[3:5]
    elif d[5] == "4":
        body = d[0:4] + "00000" + d[4]
    else:
        body = d[0:5] + "0000" + d[5]
    return check_digit("00" + body)


def draw(barcode, data, name, turn, gap=None, options=("--scale", "1", "--quietzones")):
    extra = [] if gap is None else ["--addongap", str(gap)]
    subprocess.run(["zint", "-b", barcode, "-d", data, "--notext", *options,
                    "--rotate", str(turn), "-o", os.path.join(HERE, name)]
                   + extra, check=True)


def addon_results(main, addon):
    """The reader's results for a main symbol with an add-on."""
    return ["EAN13:" + main, "%s:%s" % ("+2" if len(addon) == 2 else "+5", addon)]


def family():
    rows = []
    for digits in EAN8:
        text = digits + check_digit("0" * 5 + digits)
        for turn in TURNS:
            name = "ean8-%s-%d.png" % (text, turn)
            draw("13", digits, name, turn)
            rows.append((name, turn, ["EAN8:" + text]))
    for six in UPCE:
        text = six + upce_check_digit(six)
        for turn in TURNS:
            name = "upce-%s-%d.png" % (text, turn)
            draw("37", six, name, turn)
            rows.append((name, turn, ["UPC-E:" + text]))
    for six in UPCE_SYSTEM1:
        for turn in TURNS:
            name = "upce-system1-%s-%d.png" % (six, turn)
            draw("37", "1" + six, name, turn)
            rows.append((name, turn, []))
    for barcode, kind, digits in BOXED:
        text = digits + (check_digit("0" * 5 + digits) if kind == "EAN8"
                         else upce_check_digit(digits))
        for zones, options in [("standard", ["--quietzones"]),
                               ("6x", ["--noquietzones", "--whitesp", "6"])]:
            for turn in TURNS:
                name = "%s-boxed-%s-%s-%d.png" % (kind.lower().replace("-", ""), zones, text, turn)
                draw(barcode, digits, name, turn,
                     options=["--scale", "3", "--box", "--border", "2"] + options)
                rows.append((name, turn, [kind + ":" + text] if zones == "standard" else []))
    for digits, addon, gap in EAN13_ADDONS:
        main = digits + check_digit(digits)
        for turn in TURNS:
            name = "ean13-%s+%s-gap%s-%d.png" % (main, addon, gap or "default", turn)
            draw("13", digits + "+" + addon, name, turn, gap)
            rows.append((name, turn, addon_results(main, addon)))
    for digits, addon in UPCA_ADDONS:
        main = "0" + digits + check_digit("0" + digits)
        for turn in TURNS:
            name = "upca-%s+%s-%d.png" % (main[1:], addon, turn)
            draw("34", digits + "+" + addon, name, turn)
            rows.append((name, turn, addon_results(main, addon)))
    with open(os.path.join(HERE, "family.tsv"), "w") as out:
        for name, turn, results in rows:
            out.write("%s\t%d\t%s\n" % (name, turn, " ".join(results)))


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
    family()


if __name__ == "__main__":
    main()
