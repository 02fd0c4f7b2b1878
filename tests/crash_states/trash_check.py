"""What a mounted state holds, judged against the run's items and the finished run's trash.

A state is good when every item is at its place or in the trash's files/ (not both), and every
item in files/ has its record in info/ holding exactly the bytes the finished run left there.
Allowed, and only counted: a record whose item is still at its place (an orphan).

An item both at its place and in files/ is a fault too, though nothing is lost: btrfs's log
replay leaves a renamed file under both names, one inode with two links, when the folder it went
into was fsynced and the one it left was not, and a user who finds the file still in place and
also in the trash sees a contradiction.

Items are told apart by name: a name in files/ is the one the finished run gave that item (a
run only ever renames an item once), and the finished run's files/ says which item it holds.
"""
import collections
import os

# What a state can show, counted per state: the faults first, then what is allowed.
LOST_ITEM = "lost item"
ITEM_TWICE = "item at its place and in files/"
UNKNOWN_NAME = "unknown name in files/"
MISSING_RECORD = "missing record"
EMPTY_RECORD = "empty record"
WRONG_RECORD = "wrong record"
UNMOUNTABLE = "unmountable"  # found by the caller: mounting the state failed
FAULTS = (LOST_ITEM, ITEM_TWICE, UNKNOWN_NAME, MISSING_RECORD, EMPTY_RECORD, WRONG_RECORD,
          UNMOUNTABLE)
ORPHAN_RECORD = "orphan record"

RECORD_SUFFIX = ".trashinfo"


def _read(path):
    try:
        with open(path, "rb") as file:
            return file.read()
    except FileNotFoundError:
        return None


def _names(folder):
    try:
        return os.listdir(folder)
    except FileNotFoundError:
        return []


def finished_trash(root, trash, content_items):
    """The finished run's trash: {name in files/: (item path, record bytes)}. content_items
    maps each item's content to its path; a file in files/ that is no item maps to None."""
    files = os.path.join(root, trash, "files")
    info = os.path.join(root, trash, "info")
    return {name: (content_items.get(_read(os.path.join(files, name))),
                   _read(os.path.join(info, name + RECORD_SUFFIX)))
            for name in _names(files)}


def _items_in_place(root, items):
    folders = {os.path.dirname(path) for path in items}
    present = {folder: set(_names(os.path.join(root, folder))) for folder in folders}
    return {path for path in items if os.path.basename(path) in present[os.path.dirname(path)]}


def check(root, trash, items, finished):
    """Returns a Counter of what the state shows, by the kinds above. items lists the items'
    paths; finished is what finished_trash returned for the finished run."""
    found = collections.Counter()
    info = os.path.join(root, trash, "info")
    trashed = collections.Counter()
    names = _names(os.path.join(root, trash, "files"))
    for name in names:
        item, final_record = finished.get(name, (None, None))
        if item is None:
            found[UNKNOWN_NAME] += 1  # and no record to compare with
            continue
        trashed[item] += 1
        record = _read(os.path.join(info, name + RECORD_SUFFIX))
        if record is None:
            found[MISSING_RECORD] += 1
        elif not record:
            found[EMPTY_RECORD] += 1
        elif record != final_record:
            found[WRONG_RECORD] += 1
    in_place = _items_in_place(root, items)
    for path in items:
        copies = trashed[path] + (path in in_place)
        if copies == 0:
            found[LOST_ITEM] += 1
        elif copies > 1:
            found[ITEM_TWICE] += 1
    in_files = set(names)
    found[ORPHAN_RECORD] = sum(
        1 for record in _names(info)
        if record.endswith(RECORD_SUFFIX) and record[:-len(RECORD_SUFFIX)] not in in_files)
    return +found  # without the kinds counted zero times


def faults(found):
    """The faults among what check found."""
    return collections.Counter({kind: found[kind] for kind in FAULTS if found[kind]})
