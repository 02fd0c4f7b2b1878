"""Moving files to the trash and emptying it through dustpan: the wrapper writes the list, runs
dustpan and reads its one status line.

    result = dustpan_trash.trash(["/home/me/old.log", pathlib.Path("build"), b"caf\\xe9.txt"])
    if result.failed:
        print(result.message, "still there:", result.left)

    dustpan_trash.trash(paths, check=True)  # raises DustpanError instead
"""
import errno
import ntpath
import os
import posixpath
import re
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from typing import Any, Dict, Iterable, List, Optional, Union

from ._codes import CODES, Code, describe
from ._program import ProgramNotFoundError, find_program

__all__ = ["CODES", "Code", "DustpanError", "Path", "ProgramNotFoundError", "Result", "describe",
           "empty", "find_program", "parse", "run", "trash"]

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
    # After a trash run that did not fully succeed: the caller's paths that still exist (lstat),
    # taken after the run. A hint, not dustpan's word on each item.
    left: List[Path] = field(default_factory=list)
    command: str = field(default="", compare=False)  # "trash", "empty", or what was run
    line: str = field(default="", compare=False)     # the status line, without its line end

    @property
    def failed(self) -> bool:
        """Not everything was done: an error line, or "aborted". Note that "ok 0 aborted" and a
        failed empty both exit with 0."""
        return not self.ok or self.aborted

    @property
    def name(self) -> Optional[str]:
        """The name of the number on the line, such as "ERROR_ACCESS_DENIED"; None for 0, for
        "error read" and "error usage", and for a number dustpan's list does not hold."""
        found = describe(self.command, self.code) if self.code else None
        return found.name if found else None

    @property
    def message(self) -> str:
        """One line saying what the status line means."""
        if self.error == "usage":
            return "The command line names no command."
        if self.error == "read":
            return "The list file could not be read, or was refused: nothing was trashed."
        if self.code:
            found = describe(self.command, self.code)
            text = found.message if found else f"{self.code} is not in dustpan's list of codes."
            return f"{text} Some items were left where they were." if self.aborted else text
        if self.aborted:
            return "No error, but some items were left where they were."
        if self.command == "trash":
            return "Every item went to the trash."
        return "Every trash was emptied." if self.command == "empty" else "Done."


class DustpanError(OSError):
    """dustpan did not do everything it was asked: raised in place of returning such a Result
    when check=True. Carries the number on the line (code), its name and message, the status
    line itself and the whole Result."""

    def __init__(self, result: Result) -> None:
        self.result = result
        self.code = result.code
        self.name = result.name
        self.message = result.message
        self.line = result.line
        named = f" ({self.name})" if self.name else ""
        super().__init__(f"dustpan {result.command}: {result.line}{named}: {self.message}")


_LINE = re.compile(r"^(ok|error) (-?\d+)( aborted)?$")


def parse(line: str, exit_status: int, command: str = "") -> Result:
    text = line.rstrip("\r\n")
    if text in ("error read", "error usage"):
        return Result(False, None, False, text[6:], exit_status, command=command, line=text)
    match = _LINE.match(text)
    if not match:
        raise RuntimeError(f"unexpected answer from dustpan: {line!r}")
    return Result(match[1] == "ok", int(match[2]), match[3] is not None, None, exit_status,
                  command=command, line=text)


def _checked(result: Result, check: bool) -> Result:
    if check and result.failed:
        raise DustpanError(result)
    return result


def run(args: Iterable[str], program: Optional[str] = None, check: bool = False) -> Result:
    """Runs dustpan with these arguments and parses its line. program: the dustpan to run,
    by default find_program()'s. check: raise DustpanError when the result failed."""
    options: Dict[str, Any] = {"creationflags": CREATE_NO_WINDOW} if WINDOWS else {}
    argv = [program or find_program(), *args]
    done = subprocess.run(argv, capture_output=True, check=False, **options)
    line: bytes = done.stdout
    result = parse(line.decode("ascii"), done.returncode, argv[1] if len(argv) > 1 else "")
    return _checked(result, check)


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


def _still_there(path: Path) -> bool:
    """Whether lstat finds the path, taken as a name of the item itself: a trailing slash is
    dropped, so that "report.txt/" counts while report.txt is there. Only "no such file" and "not
    a folder" count as gone: after any other failure the item may still be there."""
    name = os.fspath(path)
    separators = "\\/" if WINDOWS else "/"
    if isinstance(name, bytes):
        stripped: Union[str, bytes] = name.rstrip(os.fsencode(separators)) or name
    else:
        stripped = name.rstrip(separators) or name
    try:
        os.lstat(stripped)
    except OSError as error:
        return error.errno not in (errno.ENOENT, errno.ENOTDIR)
    return True


def trash(paths: Iterable[Path], owner_window: Optional[int] = None,
          program: Optional[str] = None, check: bool = False) -> Result:
    """Moves every path to the trash in one operation. Paths may be str, bytes or os.PathLike;
    relative ones are taken from the current working folder.

    check=True raises DustpanError when not everything went to the trash, "ok 0 aborted"
    included; by default the Result says so. After such a run, result.left lists the given paths
    that still exist: a hint taken after the run, not dustpan's word on each item."""
    if isinstance(paths, (str, bytes, os.PathLike)):
        raise TypeError(f"paths must be an iterable of paths, not one {type(paths).__name__}")
    given = list(paths)
    # CR LF line ends: dustpan drops one CR before each line end, so a path that itself ends in
    # CR keeps it.
    lines = [list_entry(path, index) + b"\r\n" for index, path in enumerate(given)]
    # mkstemp makes the file readable by this user only.
    fd, list_path = tempfile.mkstemp(prefix="dustpan-", suffix=".txt")
    try:
        with os.fdopen(fd, "wb") as list_file:
            list_file.writelines(lines)
        args = ["trash", list_path]
        if owner_window is not None:
            args.append(str(owner_window))
        result = run(args, program)
    finally:
        os.unlink(list_path)
    if result.failed:
        result.left = [path for path in given if _still_there(path)]
    return _checked(result, check)


def empty(program: Optional[str] = None, check: bool = False) -> Result:
    """Empties every trash of the user: on Linux the home trash and the trash of every mounted
    file system. Its exit status is always 0: look at result.ok, or pass check=True to raise
    DustpanError when emptying failed ("ok -2147418113", already empty, is no failure)."""
    return run(["empty"], program, check)
