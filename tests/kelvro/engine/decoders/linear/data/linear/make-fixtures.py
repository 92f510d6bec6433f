#!/usr/bin/env python3
"""Draws the Code 128, Code 39, Code 93 and Code 11 test symbols with zint and
writes fixtures.tsv, one symbol a line:

    name, type bit, expected text, module string, png (1 when drawn)

The expected text is the one the reader reports, worked out here from the
data (check characters of Code 39, Code 11 and the Code 39 full-ASCII pairs
computed independently of zint); characters outside 0x21..0x7E and the
backslash are written as \\xHH. The module string is zint's module row (1 =
bar) without quiet zones. Symbols marked for drawing are written as
NAME.png at 4 pixels per module (zint scale 2), 15 modules high, with quiet
zones and without text; the tests turn them themselves.

Run from any directory: python3 make-fixtures.py (needs zint on the PATH)."""

import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))

CODE39 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%"
CODE11 = "0123456789-"


def code39_check(data):
    return CODE39[sum(CODE39.index(c) for c in data) % 43]


def code39_full_ascii(text):
    """The Code 39 characters that stand for each ASCII character."""
    out = ""
    for ch in text:
        o = ord(ch)
        if ch in "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. ":
            out += ch
        elif o == 0:
            out += "%U"
        elif 1 <= o <= 26:
            out += "$" + chr(ord("A") + o - 1)
        elif 27 <= o <= 31:
            out += "%" + chr(ord("A") + o - 27)
        elif ch in "!\"#$%&'()*+,":
            out += "/" + chr(ord("A") + o - 0x21)
        elif ch == "/":
            out += "/O"
        elif ch == ":":
            out += "/Z"
        elif ch in ";<=>?":
            out += "%" + chr(ord("F") + o - 0x3B)
        elif ch == "@":
            out += "%V"
        elif ch in "[\\]^_":
            out += "%" + chr(ord("K") + o - 0x5B)
        elif ch == "`":
            out += "%W"
        elif "a" <= ch <= "z":
            out += "+" + ch.upper()
        else:  # { | } ~ DEL
            out += "%" + chr(ord("P") + o - 0x7B)
    return out


def code11_checks(data, count):
    """data followed by its C check and, when count is 2, its K check."""
    def check(digits, wrap):
        values = [CODE11.index(c) for c in digits]
        total = sum(v * ((k % wrap) + 1) for k, v in enumerate(reversed(values)))
        return CODE11[total % 11]
    text = data + check(data, 10)
    return text + check(text, 9) if count == 2 else text


def escape(text):
    return "".join(c if 0x21 <= ord(c) <= 0x7E and c != "\\" else "\\x%02X" % ord(c)
                   for c in text)


def zint_escape(text):
    """Text for zint's --esc: every character as \\xHH."""
    return "".join("\\x%02X" % ord(c) for c in text)


def modules(args):
    dump = subprocess.run(["zint"] + args + ["--dump"], check=True, capture_output=True,
                          text=True).stdout
    bits = "".join(format(int(h, 16), "0%db" % (4 * len(h))) for h in dump.split())
    return bits.rstrip("0")


def cases():
    """(name, zint arguments, type bit, expected text, drawn)"""
    out = []
    esc = lambda text: ["--esc", "-d", zint_escape(text)]

    def c128(name, text, expected=None, png=False):
        # Binary input: zint takes the escaped bytes as they are (a byte above
        # 0x7F gets FNC4).
        out.append((name, ["-b", "20", "--binary"] + esc(text), 0x2, expected or text, png))

    c128("c128-text", "Code128-Test!", png=True)
    c128("c128-digits", "1234567890123456", png=True)
    c128("c128-mixed", "AB12345678cd9", png=True)
    c128("c128-controls", "A\tB\r\nC", png=True)
    c128("c128-shift", "ab\tcd\x7f")
    c128("c128-latin", "Caf\xe9", "Caf[FNC4]i")
    c128("c128-one", "A")
    c128("c128-two", "AB")
    for k, first in enumerate(range(32, 127, 32)):
        c128("c128-printable-%d" % k, "".join(chr(c) for c in range(first, min(first + 32, 127))))
    out.append(("gs1-fixed", ["-b", "16", "-d", "[01]09501101530003[17]140704[10]AB-123"], 0x2,
                "[FNC1]01095011015300031714070410AB-123", True))
    out.append(("gs1-variable", ["-b", "16", "-d", "[10]ABC[17]140704"], 0x2,
                "[FNC1]10ABC[FNC1]17140704", False))

    for name, data, png in [("c39-code39", "CODE39", True), ("c39-one", "A", False),
                            ("c39-first", CODE39[:21], True), ("c39-last", CODE39[21:], False)]:
        out.append((name, ["-b", "8", "-d", data], 0x8, "*" + data + "*", png))
        out.append((name + "-check", ["-b", "8", "--vers=1", "-d", data], 0x8,
                    "*" + data + code39_check(data) + "*", png and name == "c39-first"))
    ext = "Code 39, ok!"
    out.append(("c39-full-ascii", ["-b", "9", "-d", ext], 0x8,
                "*" + code39_full_ascii(ext) + "*", True))

    out.append(("c93-test93", ["-b", "25", "-d", "TEST93"], 0x10, "TEST93", True))
    out.append(("c93-all", ["-b", "25", "-d", CODE39], 0x10, CODE39, True))
    for k, first in enumerate(range(1, 128, 32)):
        text = "".join(chr(c) for c in range(first, min(first + 32, 128)))
        out.append(("c93-ascii-%d" % k, ["-b", "25"] + esc(text), 0x10, text, k == 3))

    for length in range(1, 15):
        data = "".join(CODE11[(3 * k + 1) % 11] for k in range(length))
        for count in (2, 1):
            name = "c11-%d-%d" % (count, length)
            args = ["-b", "1", "-d", data] + (["--vers=1"] if count == 1 else [])
            png = (count, length) in [(2, 5), (1, 9), (2, 12)]
            out.append((name, args, 0x20, code11_checks(data, count), png))
    return out


def main():
    rows = []
    for name, args, type_bit, text, png in cases():
        if png:
            subprocess.run(["zint"] + args + ["--scale", "2", "--height", "15", "--notext",
                                              "--quietzones", "-o",
                                              os.path.join(HERE, name + ".png")], check=True)
        rows.append("%s\t%d\t%s\t%s\t%d\n" % (name, type_bit, escape(text), modules(args),
                                               1 if png else 0))
    with open(os.path.join(HERE, "fixtures.tsv"), "w") as out:
        out.writelines(rows)


if __name__ == "__main__":
    main()
