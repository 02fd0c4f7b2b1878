"""A typed caller, checked with mypy --strict against the installed package's hints (py.typed);
never run."""
import pathlib
from typing import List, Optional

import dustpan_trash


def clean(paths: List[pathlib.Path]) -> Optional[str]:
    result: dustpan_trash.Result = dustpan_trash.trash(paths, owner_window=3)
    left: List[dustpan_trash.Path] = result.left
    try:
        dustpan_trash.empty(check=True)
    except dustpan_trash.DustpanError as error:
        code: Optional[int] = error.code
        return f"{error.name} {error.message} {error.line} {code} {left}"
    found: Optional[dustpan_trash.Code] = dustpan_trash.describe("empty", -2147418113)
    return found.message if found else result.name
