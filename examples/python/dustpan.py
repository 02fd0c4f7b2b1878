"""Calling dustpan from Python: write the list, run dustpan, read its one status line.

    result = dustpan.trash(["/home/me/old.log", pathlib.Path("build"), b"caf\\xe9.txt"])
    if not result.ok or result.aborted: ...
"""
import ntpath
import os
import posixpath
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from typing import Iterable, Optional, Union

DUSTPAN = os.environ.get("DUSTPAN", "dustpan")

# Whether dustpan is the Windows console program. Tests patch this to check the Windows rules
# on any system.
WINDOWS = sys.platform == "win32"

# A console program started from a GUI program flashes a console window unless asked not to.
# The constant exists in the subprocess module on Windows only.
CREATE_NO_WINDOW = getattr(subprocess, "CREATE_NO_WINDOW", 0x08000000)

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


@dataclass
class Result:
    ok: bool                # the line began with "ok"
    code: Optional[int]     # the number on the line; None for "error read" and "error usage"
    aborted: bool           # some items were left in place (Linux) or the user cancelled (Windows)
    error: Optional[str]    # "read" or "usage" for those two lines, else None
    exit_status: int


_LINE = re.compile(r"^(ok|error) (-?\d+)( aborted)?$")


def parse(line: str, exit_status: int) -> Result:
    text = line.rstrip("\r\n")
    if text in ("error read", "error usage"):
        return Result(False, None, False, text[6:], exit_status)
    match = _LINE.match(text)
    if not match:
        raise RuntimeError(f"unexpected answer from dustpan: {line!r}")
    return Result(match[1] == "ok", int(match[2]), match[3] is not None, None, exit_status)


def run(args: Iterable[str], program: str = DUSTPAN) -> Result:
    options = {"creationflags": CREATE_NO_WINDOW} if WINDOWS else {}
    done = subprocess.run([program, *args], capture_output=True, check=False, **options)
    return parse(done.stdout.decode("ascii"), done.returncode)


def list_entry(path: Path, index: int = 0) -> bytes:
    """The bytes of one line of the list, without its line end, for the path as given."""
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"paths[{index}] must be str, bytes or os.PathLike, "
                        f"not {type(path).__name__}: {path!r}")
    name = os.fspath(path)
    if not name:
        raise ValueError(f"paths[{index}] is empty")
    if WINDOWS:
        # The shell wants fully qualified paths with backslashes; abspath gives both. Names on
        # Windows are Unicode, and the list is UTF-8.
        full = ntpath.abspath(os.fsdecode(name))
        if "*" in full or "?" in full:
            raise ValueError(f"paths[{index}] contains * or ?, which the Windows shell would "
                             f"expand as a wildcard: {full!r}")
        try:
            entry = full.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError(f"paths[{index}] has no UTF-8 form: {full!r}") from None
    else:
        # The name's own bytes, whatever their encoding. Relative names are joined to the working
        # folder as they are, not normalised: "link/.." is left for the kernel to resolve, and
        # dustpan still refuses a path ending in "." or "..".
        try:
            entry = os.fsencode(name)
        except UnicodeEncodeError:
            raise ValueError(f"paths[{index}] has no form in the file system's encoding: "
                             f"{name!r}") from None
        if not entry.startswith(b"/"):
            entry = posixpath.join(os.getcwdb(), entry)
    if b"\n" in entry or b"\0" in entry:
        raise ValueError(f"paths[{index}] cannot be carried by a list file: {path!r}")
    return entry


def trash(paths: Iterable[Path], owner_window: Optional[int] = None,
          program: str = DUSTPAN) -> Result:
    """Moves every path to the trash in one operation. Paths may be str, bytes or os.PathLike;
    relative ones are taken from the current working folder."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise TypeError(f"paths must be an iterable of paths, not one {type(paths).__name__}")
    # CR LF line ends: dustpan drops one CR before each line end, so a path that itself ends in
    # CR keeps it.
    lines = [list_entry(path, index) + b"\r\n" for index, path in enumerate(paths)]
    # mkstemp makes the file readable by this user only.
    fd, list_path = tempfile.mkstemp(prefix="dustpan-", suffix=".txt")
    try:
        with os.fdopen(fd, "wb") as list_file:
            list_file.writelines(lines)
        args = ["trash", list_path]
        if owner_window is not None:
            args.append(str(owner_window))
        return run(args, program)
    finally:
        os.unlink(list_path)


def empty(program: str = DUSTPAN) -> Result:
    """Empties every trash of the user: on Linux the home trash and the trash of every mounted
    file system. Its exit status is always 0: look at result.ok."""
    return run(["empty"], program)
