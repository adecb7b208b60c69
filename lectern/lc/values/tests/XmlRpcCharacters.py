#!/usr/bin/env python3
"""Texts XML cannot carry, with Python's xmlrpc.client as the peer.

XML 1.0 allows no character below U+0020 but tab, LF and CR, neither U+FFFE nor U+FFFF, and no
surrogate half (U+D800 to U+DFFF) on its own, not even as a character reference: a document
holding one is refused whole ("not well-formed (invalid token)"). Each such character, inside a
text in each place our writer puts text that can hold it, must make our writer refuse the value
with the format's error, whose message names the character. The control characters can stand
in every place (a string value of each of the model's text classes, a struct member's name, a
fault's message, a method name); the others only where a text is not narrowed to the system
code page (String, Text and WideString values, a fault's message). The characters XML allows
there (tab, LF, CR, blank, DEL, Latin letters, the euro sign, the neighbours of the forbidden
ones, characters beyond U+FFFF) must reach Python as they are. A character beyond U+FFFF comes
to the helper also as its two surrogate halves, three bytes each (the form the library's UTF-8
gives a wide text), and must reach Python as the one character all the same.
Usage: XmlRpcCharacters.py HELPER [emulator...] (the helper of XmlRpcInterop.py, write mode);
prints every case that differs and exits non-zero when one does.
"""
import json
import subprocess
import sys
import xmlrpc.client as xc

HELPER = sys.argv[1:]
FORBIDDEN_CONTROLS = [c for c in range(0x20) if c not in (0x09, 0x0A, 0x0D)]
FORBIDDEN_WIDE = [0xFFFE, 0xFFFF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF]
ALLOWED = [0x09, 0x0A, 0x0D, 0x20, 0x7F, 0xE9, 0x20AC]
ALLOWED_WIDE = [0xD7FF, 0xE000, 0xFFFD, 0x10000, 0x1F600, 0x10FFFF]
# The helper builds a text value as String, Text, WideString and VariableName in turn, by the
# number of values it has built so far (see XmlRpcInterop.cpp).
TEXT_CLASSES = ["String", "Text", "WideString", "VariableName"]
# The text classes that keep any character (VariableName is narrowed to the system code page).
WIDE_CLASSES = ["String", "Text", "WideString"]


def counted(data):
    return str(len(data)).encode() + b":" + data


def halves(c):
    """The two surrogate halves of a character beyond U+FFFF, three bytes each."""
    v = c - 0x10000
    return (chr(0xD800 + (v >> 10)) + chr(0xDC00 + (v & 0x3FF))).encode("utf-8", "surrogatepass")


class Cases:
    """The helper's input, value by value, with what Python must read of each (None: padding)."""

    def __init__(self):
        self.input = []
        self.expected = []   # (label, the character, what Python reads) or None
        self.turn = 0        # values the helper has built so far

    def add(self, built, values, expected):
        self.input.append(built)
        self.expected.append(expected)
        self.turn += values

    def text_values(self, c, text, data, wide, form=""):
        """data: the bytes the helper gets for text; wide: only the places that keep any character."""
        while self.turn % len(TEXT_CLASSES) != 0:
            self.add(b"N", 1, None)
        for name in WIDE_CLASSES if wide else TEXT_CLASSES:
            self.add(b"S" + counted(data), 1, ("a %s value%s" % (name, form), c, text))
        if not wide:
            self.add(b"R1;" + counted(data) + b"B1", 2, ("a member name", c, {text: True}))
        self.add(b"E3;" + counted(data), 1,
                 ("a fault message%s" % form, c, {"faultCode": 3, "faultString": text}))
        if not wide:
            self.add(b"C" + counted(data) + b"PA0;", 1, ("a method name", c, ((), text)))


def python_reads(xml):
    if xml.startswith(b"<methodCall>"):
        return xc.loads(xml)
    return xc.loads(b"<params><param>" + xml + b"</param></params>")[0][0]


def main():
    cases = Cases()
    for c in FORBIDDEN_CONTROLS + ALLOWED:
        text = "a" + chr(c) + "b"
        cases.text_values(c, text, text.encode("utf-8"), False)
    for c in FORBIDDEN_WIDE + ALLOWED_WIDE:
        text = "a" + chr(c) + "b"
        cases.text_values(c, text, text.encode("utf-8", "surrogatepass"), True)
        if c > 0xFFFF:
            cases.text_values(c, text, b"a" + halves(c) + b"b", True, " given as two halves")
    forbidden = FORBIDDEN_CONTROLS + FORBIDDEN_WIDE
    run = subprocess.run(HELPER + ["write"], input=b"".join(cases.input), stdout=subprocess.PIPE, check=True)
    # What the writer wrote, byte for byte: surrogatepass keeps halves written on their own.
    lines = run.stdout.decode("utf-8", "surrogatepass").splitlines()
    if len(lines) != len(cases.input):
        print("FAIL: the writer gave %d of %d texts" % (len(lines), len(cases.input)))
        return 1
    failures = []
    checked = 0
    for line, expected in zip(lines, cases.expected):
        if expected is None:
            continue
        label, c, wanted = expected
        checked += 1
        case = "U+%04X in %s" % (c, label)
        got = json.loads(line)
        if isinstance(got, str):
            got = got.encode("utf-8", "surrogatepass")
        if c in forbidden:
            if isinstance(got, dict) and "U+%04X" % c in got.get("error", ""):
                continue
            if isinstance(got, dict):
                failures.append("%s: refused without naming the character: %s" % (case, got["error"]))
                continue
            try:
                python_reads(got)
                failures.append("%s: written, and Python reads it: %r" % (case, got))
            except Exception as e:
                failures.append("%s: written, and Python refuses the text: %s: %r" % (case, e, got))
            continue
        if isinstance(got, dict):
            failures.append("%s: refused: %s" % (case, got["error"]))
            continue
        try:
            read = python_reads(got)
        except Exception as e:
            failures.append("%s: Python refuses the text: %s: %r" % (case, e, got))
            continue
        if read != wanted:
            failures.append("%s: Python reads %r, not %r" % (case, read, wanted))
    for failure in failures:
        print("FAIL:", failure)
    print("%d of %d cases as XML requires (%d characters XML forbids, %d it allows)"
          % (checked - len(failures), checked, len(forbidden), len(ALLOWED) + len(ALLOWED_WIDE)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
