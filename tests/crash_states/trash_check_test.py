#!/usr/bin/python3
"""The state check on small hand-made states: each fault it must see, and what it must allow."""
import os
import tempfile
import unittest

import trash_check
from trash_check import (EMPTY_RECORD, ITEM_TWICE, LOST_ITEM, MISSING_RECORD, ORPHAN_RECORD,
                         UNKNOWN_NAME, WRONG_RECORD)

TRASH = "home/Trash"
ITEMS = ["work/a/item", "work/b/item"]
# The finished run trashed both items, the second under another name.
RECORD_A = b"[Trash Info]\nPath=/fs/work/a/item\nDeletionDate=2026-01-01T00:00:00\n"
RECORD_B = b"[Trash Info]\nPath=/fs/work/b/item\nDeletionDate=2026-01-01T00:00:00\n"
FINISHED = {"item": ("work/a/item", RECORD_A), "item.2": ("work/b/item", RECORD_B)}

# A state: the items left in place, the names in files/, info/'s records, and what check finds
# in it (the faults among them as trash_check.faults picks them).
CASES = [
    ("nothing trashed yet", ITEMS, [], {}, {}, {}),
    ("an orphan record is allowed", ITEMS, [], {"item": RECORD_A}, {ORPHAN_RECORD: 1}, {}),
    ("an orphan record may even be empty", ITEMS, [], {"item": b""}, {ORPHAN_RECORD: 1}, {}),
    ("both trashed", [], ["item", "item.2"], {"item": RECORD_A, "item.2": RECORD_B}, {}, {}),
    ("one trashed, one orphan", ["work/b/item"], ["item"],
     {"item": RECORD_A, "item.2": RECORD_B}, {ORPHAN_RECORD: 1}, {}),
    ("an item in place and in the trash", ITEMS, ["item"], {"item": RECORD_A},
     {ITEM_TWICE: 1}, {ITEM_TWICE: 1}),
    ("an empty record", ["work/b/item"], ["item"], {"item": b""}, {EMPTY_RECORD: 1},
     {EMPTY_RECORD: 1}),
    ("a record of zeros", ["work/b/item"], ["item"], {"item": bytes(len(RECORD_A))},
     {WRONG_RECORD: 1}, {WRONG_RECORD: 1}),
    ("a record cut short", ["work/b/item"], ["item"], {"item": RECORD_A[:20]},
     {WRONG_RECORD: 1}, {WRONG_RECORD: 1}),
    ("another item's record", ["work/b/item"], ["item"], {"item": RECORD_B},
     {WRONG_RECORD: 1}, {WRONG_RECORD: 1}),
    ("no record", ["work/b/item"], ["item"], {}, {MISSING_RECORD: 1}, {MISSING_RECORD: 1}),
    ("an item lost", ["work/b/item"], [], {}, {LOST_ITEM: 1}, {LOST_ITEM: 1}),
    ("a name the finished run never made", ITEMS, ["item.3"], {"item.3": RECORD_A},
     {UNKNOWN_NAME: 1}, {UNKNOWN_NAME: 1}),
]


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


class TrashCheckTest(unittest.TestCase):
    def test_cases(self):
        for name, in_place, in_files, records, found, faults in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                for path in ITEMS:
                    os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                for path in in_place:
                    write(os.path.join(root, path), b"item")
                os.makedirs(os.path.join(root, TRASH, "files"))
                os.makedirs(os.path.join(root, TRASH, "info"))
                for trashed in in_files:
                    write(os.path.join(root, TRASH, "files", trashed), b"item")
                for record_name, record in records.items():
                    write(os.path.join(root, TRASH, "info", record_name + ".trashinfo"), record)
                seen = trash_check.check(root, TRASH, ITEMS, FINISHED)
                self.assertEqual(seen, found)
                self.assertEqual(trash_check.faults(seen), faults)

    def test_finished_trash_tells_items_by_content(self):
        with tempfile.TemporaryDirectory() as root:
            write(os.path.join(root, TRASH, "files", "item.2"), b"b")
            write(os.path.join(root, TRASH, "info", "item.2.trashinfo"), RECORD_B)
            write(os.path.join(root, TRASH, "files", "stray"), b"c")
            self.assertEqual(trash_check.finished_trash(root, TRASH, {b"a": ITEMS[0],
                                                                      b"b": ITEMS[1]}),
                             {"item.2": (ITEMS[1], RECORD_B), "stray": (None, None)})


if __name__ == "__main__":
    unittest.main()
