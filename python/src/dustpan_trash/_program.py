"""Finding the dustpan program: the one in this package, then $DUSTPAN, then PATH."""
import os
import shutil
from typing import List, Optional

# The bundled program's folder: bin/ inside this package, filled when the wheel is built.
BUNDLED_FOLDER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin")
PROGRAM_NAME = "dustpan.exe" if os.name == "nt" else "dustpan"


class ProgramNotFoundError(FileNotFoundError):
    """No dustpan program was found; the message says where the wrapper looked."""


def _runnable(path: str) -> bool:
    return os.path.isfile(path) and os.access(path, os.X_OK)


def find_program(bundled_folder: Optional[str] = None) -> str:
    """The dustpan program to run: the one bundled in this package, else the one that the
    DUSTPAN environment variable names (a path, or a name looked up in PATH), else dustpan from
    PATH. Raises ProgramNotFoundError, saying where it looked, when there is none."""
    folder = BUNDLED_FOLDER if bundled_folder is None else bundled_folder
    looked: List[str] = []

    bundled = os.path.join(folder, PROGRAM_NAME)
    if _runnable(bundled):
        return bundled
    looked.append(f"the bundled {bundled} ({'not runnable' if os.path.lexists(bundled) else 'missing'})")

    named = os.environ.get("DUSTPAN", "")
    if named:
        found = shutil.which(named)
        if found:
            return found
        looked.append(f"DUSTPAN={named} (no such program)")
    else:
        looked.append("DUSTPAN (not set)")

    found = shutil.which(PROGRAM_NAME)
    if found:
        return found
    looked.append(f"{PROGRAM_NAME} in PATH={os.environ.get('PATH', os.defpath)}")
    raise ProgramNotFoundError("dustpan was not found; looked for " + ", then ".join(looked))
