"""The codes the wrapper explains are dustpan's own list, read from the source (not through the
build), and each number on a status line is decoded as its command means it."""
import codecs
import os
import re
import struct
import unittest

import dustpan_trash as dustpan

LIST = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir,
                    "src", "platform", "posix", "windows_codes.inc")
_ROW = re.compile(r'^(WINDOWS_CODE|SHELL_RESULT)\((-?(?:0[xX][0-9A-Fa-f]+|[0-9]+)), ([A-Z_0-9]+), '
                  r'"((?:[^"\\]|\\.)*)"\)$')


def c_string(literal):
    """The text of a C string literal's inside: its escapes resolved, its bytes read as UTF-8."""
    return codecs.escape_decode(literal.encode("utf-8"))[0].decode("utf-8")


def int32(literal):
    """A C integer literal as the status line prints it: a signed 32-bit number."""
    return struct.unpack("<i", struct.pack("<I", int(literal, 0) & 0xFFFFFFFF))[0]


def read_list():
    """Every WINDOWS_CODE and SHELL_RESULT line of the list, as (kind, value, name, message)."""
    rows = []
    with open(LIST, encoding="utf-8") as listing:
        for number, line in enumerate(listing, 1):
            if not line.startswith(("WINDOWS_CODE(", "SHELL_RESULT(")):
                continue
            match = _ROW.match(line.rstrip("\n"))
            if not match:
                raise AssertionError(f"{LIST}:{number}: this test cannot read {line!r}")
            rows.append((match[1], int32(match[2]), match[3], c_string(match[4])))
    return rows


def hresult_from_win32(code):
    return struct.unpack("<i", struct.pack("<I", 0x80070000 | code))[0]


class CodesTest(unittest.TestCase):
    def test_the_table_is_dustpans_list(self):
        self.assertEqual([tuple(code) for code in dustpan.CODES], read_list())

    def test_each_command_decodes_its_own_numbers(self):
        cases = [  # command, number on the line, name
            ("trash", 5, "ERROR_ACCESS_DENIED"),
            ("trash", 1921, "ERROR_CANT_RESOLVE_FILENAME"),
            ("empty", -2147024891, "ERROR_ACCESS_DENIED"),  # 0x80070005
            ("empty", -2147418113, "E_UNEXPECTED"),
            ("trash", -2147418113, None),  # the shell's result answers empty only
            ("empty", 5, None),            # empty answers HRESULTs, never bare codes
            ("empty", -2147221499, None),  # 0x80040005: another facility
            ("trash", 4242, None),
        ]
        for command, number, name in cases:
            with self.subTest(command=command, number=number):
                found = dustpan.describe(command, number)
                self.assertEqual(found.name if found else None, name)

    def test_empty_decodes_every_code_as_an_hresult(self):
        for code in dustpan.CODES:
            if code.kind == "WINDOWS_CODE":
                with self.subTest(code=code.name):
                    self.assertEqual(dustpan.describe("empty", hresult_from_win32(code.value)), code)
                    self.assertEqual(dustpan.describe("trash", code.value), code)


if __name__ == "__main__":
    unittest.main()
