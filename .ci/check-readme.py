#!/usr/bin/env python3
"""Checks that a README shipped in a package names only files that ship with it: every file its
"What is here" (or "What is in the package") section lists is in the package's listing.

    check-readme.py README LISTING...

README is the README as shipped; each LISTING is a file of the paths a package holds, one a
line, relative to where the README's names start. A README shared by two packages (the wheels)
is given both listings: each name must be in one of them.
"""
import re
import sys

TITLES = ("What is here", "What is in the package")
# "    path   what it is" in a text README, "- `path`: what it is" in a Markdown one.
ENTRY = re.compile(r"^(?: {4}(\S+)\s|- `([^`]+)`)")


def listed(readme):
    lines = open(readme, encoding="utf-8").read().splitlines()
    starts = [i for i, line in enumerate(lines) if line.lstrip("# ").rstrip() in TITLES]
    if len(starts) != 1:
        sys.exit(f"{readme}: no single section titled {' or '.join(TITLES)}")
    names = []
    for index in range(starts[0] + 1, len(lines)):
        line = lines[index]
        following = lines[index + 1] if index + 1 < len(lines) else ""
        if line.startswith("#") or (line and set(following) == {"-"}):
            break
        entry = ENTRY.match(line)
        if entry:
            names.append(entry[1] or entry[2])
    if not names:
        sys.exit(f"{readme}: its section {lines[starts[0]]!r} lists no file")
    return names


def main():
    readme, listings = sys.argv[1], sys.argv[2:]
    shipped = set()
    for listing in listings:
        shipped.update(re.sub(r"^\./|^/", "", line.strip()) for line in open(listing, encoding="utf-8"))
    names = listed(readme)
    missing = [name for name in names if name not in shipped]
    if missing:
        sys.exit(f"{readme} names {', '.join(missing)}, which do not ship with it")
    print(f"README check: {readme} names {len(names)} files, each of them shipped")


main()
