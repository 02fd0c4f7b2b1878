"""The name and the one-line message of every number dustpan answers with.

They come from windows_codes.json, which the build writes from dustpan's one list of them
(src/platform/posix/windows_codes.inc in the source), the same list the program is built from.
"""
import json
import os
from typing import Dict, NamedTuple, Optional, Tuple


class Code(NamedTuple):
    kind: str     # "WINDOWS_CODE", or "SHELL_RESULT" for an HRESULT that empty answers as it is
    value: int    # as the status line prints it
    name: str     # the Windows name, such as "ERROR_ACCESS_DENIED"
    message: str  # one line for people


def _load() -> Tuple[Code, ...]:
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "windows_codes.json")
    try:
        with open(path, encoding="utf-8") as table:
            rows = json.load(table)
    except FileNotFoundError:
        raise FileNotFoundError(f"{path} is missing: the build writes it into the package, so "
                                "import dustpan_trash from a wheel or an installed copy, not "
                                "from its source folder") from None
    return tuple(Code(row["kind"], row["value"], row["name"], row["message"]) for row in rows)


CODES = _load()
_WINDOWS_CODES: Dict[int, Code] = {c.value: c for c in CODES if c.kind == "WINDOWS_CODE"}
_SHELL_RESULTS: Dict[int, Code] = {c.value: c for c in CODES if c.kind == "SHELL_RESULT"}

# HRESULT_FROM_WIN32: the facility of Windows errors, with the code in the low 16 bits.
_WIN32_FACILITY = 0x80070000


def describe(command: str, number: int) -> Optional[Code]:
    """The code that the number on a status line of this command stands for, or None when the
    list does not hold it. trash answers with a Windows error code; empty with an HRESULT, which
    is either one of the shell's results or HRESULT_FROM_WIN32 of a Windows error code."""
    if command != "empty":
        return _WINDOWS_CODES.get(number)
    if number in _SHELL_RESULTS:
        return _SHELL_RESULTS[number]
    unsigned = number & 0xFFFFFFFF
    if unsigned & 0xFFFF0000 == _WIN32_FACILITY:
        return _WINDOWS_CODES.get(unsigned & 0xFFFF)
    return None
