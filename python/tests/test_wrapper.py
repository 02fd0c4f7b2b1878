"""Runs the wrapper against the dustpan it finds (the installed package's own) in a throwaway
HOME, and checks the list it writes and the way it starts dustpan, on Linux and with Windows
faked."""
import os
import pathlib
import re
import subprocess
import tempfile
import unittest
from unittest import mock

import dustpan_trash as dustpan


def foreign_mount_trash(own_root):
    """The first per-mount trash of this user whose mount is not inside own_root, or None:
    dustpan.empty() would empty it too."""
    try:
        with open("/proc/self/mountinfo", "rb") as table:
            lines = table.read().splitlines()
    except OSError as error:
        return f"(unknown: {error})"
    own = os.fsencode(os.path.realpath(own_root))
    uid = os.geteuid()
    for line in lines:
        # Mount points escape space, tab, newline and backslash as \ and three octal digits.
        mount_point = re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m[1], 8)]), line.split(b" ")[4])
        if mount_point == own or mount_point.startswith(own + b"/"):
            continue
        top = mount_point.rstrip(b"/")
        for trash in (b"%s/.Trash-%d" % (top, uid), b"%s/.Trash/%d" % (top, uid)):
            if os.path.lexists(trash):
                return os.fsdecode(trash)
    return None


class DustpanExampleTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="dustpan-example-")
        self.root = self.folder.name
        self.saved = {k: os.environ.get(k) for k in ("HOME", "XDG_DATA_HOME")}
        os.environ["HOME"] = os.path.join(self.root, "home")
        os.environ["XDG_DATA_HOME"] = os.path.join(self.root, "home", ".local", "share")
        os.makedirs(os.environ["HOME"])
        self.trash_files = os.path.join(os.environ["XDG_DATA_HOME"], "Trash", "files")

    def tearDown(self):
        for key, value in self.saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        self.folder.cleanup()

    def make(self, name):
        path = os.path.join(self.root, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(name)
        return path

    def test_trashes_str_bytes_and_pathlike_paths(self):
        paths = [self.make("one.txt"), os.fsencode(self.make("two words")),
                 pathlib.Path(self.make("d\u00e9j\u00e0 vu\r"))]
        result = dustpan.trash(paths, owner_window=0)
        self.assertEqual(result, dustpan.Result(True, 0, False, None, 0))
        self.assertEqual(sorted(os.listdir(self.trash_files)), ["d\u00e9j\u00e0 vu\r", "one.txt", "two words"])
        for path in paths:
            self.assertFalse(os.path.lexists(path))

    def test_empty_list_is_ok(self):
        self.assertEqual(dustpan.trash([]), dustpan.Result(True, 0, False, None, 0))

    def test_missing_list_is_a_read_error(self):
        result = dustpan.run(["trash", os.path.join(self.root, "no-such-list")])
        self.assertEqual(result, dustpan.Result(False, None, False, "read", 2))

    def test_missing_item_is_error_2_and_the_rest_go(self):
        kept = self.make("kept")
        result = dustpan.trash([os.path.join(self.root, "missing"), kept])
        self.assertEqual(result, dustpan.Result(False, 2, False, None, 1))
        self.assertFalse(os.path.lexists(kept))

    def test_empty_then_already_empty(self):
        foreign = foreign_mount_trash(self.root)
        if foreign:
            self.skipTest(f"a trash of this user exists at {foreign}; emptying would empty it too")
        dustpan.trash([self.make("x")])
        self.assertEqual(dustpan.empty(), dustpan.Result(True, 0, False, None, 0))
        self.assertEqual(dustpan.empty(), dustpan.Result(True, -2147418113, False, None, 0))

    def test_usage_error(self):
        self.assertEqual(dustpan.run(["--help"]), dustpan.Result(False, None, False, "usage", 64))

    def test_a_run_that_failed_says_which_paths_are_left(self):
        # "a.txt/" names a folder, but a.txt is a file: dustpan leaves it and answers 3, and
        # the rest still go. Only what is still there is listed, a.txt/ included.
        gone, kept = self.make("b.txt"), self.make("a.txt") + "/"
        result = dustpan.trash([pathlib.Path(gone), kept, os.path.join(self.root, "missing")])
        self.assertEqual((result.code, result.name, result.left), (3, "ERROR_PATH_NOT_FOUND", [kept]))
        self.assertEqual(result.message, next(c.message for c in dustpan.CODES if c.value == 3))
        self.assertEqual(dustpan.trash([self.make("c.txt")]).left, [])

    def test_check_raises_an_os_error_that_explains_the_line(self):
        kept = self.make("kept")
        with self.assertRaises(OSError) as caught:
            dustpan.trash([os.path.join(self.root, "missing"), kept], check=True)
        error = caught.exception
        message = next(c.message for c in dustpan.CODES if c.name == "ERROR_FILE_NOT_FOUND")
        self.assertIsInstance(error, dustpan.DustpanError)
        self.assertEqual((error.code, error.name, error.line, error.message),
                         (2, "ERROR_FILE_NOT_FOUND", "error 2", message))
        self.assertEqual(str(error), f"dustpan trash: error 2 (ERROR_FILE_NOT_FOUND): {message}")
        self.assertFalse(os.path.lexists(kept))
        self.assertEqual(dustpan.trash([self.make("x")], check=True), dustpan.Result(True, 0, False, None, 0))


class ListAndLaunchTest(unittest.TestCase):
    """dustpan itself is replaced by a stand-in for subprocess.run that keeps the command line,
    the keyword arguments and the bytes of the list file."""

    def setUp(self):
        self.calls = []

        def fake_run(argv, **kwargs):
            listed = pathlib.Path(argv[2]).read_bytes() if argv[1] == "trash" else None
            self.calls.append((argv, kwargs, listed))
            return subprocess.CompletedProcess(argv, 0, b"ok 0\r\n", b"")

        patcher = mock.patch.object(subprocess, "run", fake_run)
        patcher.start()
        self.addCleanup(patcher.stop)

    def on(self, windows):
        patcher = mock.patch.object(dustpan, "WINDOWS", windows)
        patcher.start()
        self.addCleanup(patcher.stop)

    def listed(self, paths):
        self.assertEqual(dustpan.trash(paths), dustpan.Result(True, 0, False, None, 0))
        return self.calls[-1][2]

    def test_linux_list_carries_each_name_byte_for_byte_from_the_working_folder(self):
        self.on(False)
        cases = [  # path as given, line written
            ("/srv/notes.txt", b"/srv/notes.txt"),
            ("rel/a b.txt", b"/home/me/w\xe9rk/rel/a b.txt"),
            (b"caf\xe9.txt", b"/home/me/w\xe9rk/caf\xe9.txt"),
            ("caf\udce9.txt", b"/home/me/w\xe9rk/caf\xe9.txt"),  # the same name as a str
            ("d\u00e9j\u00e0 vu", b"/home/me/w\xe9rk/d\xc3\xa9j\xc3\xa0 vu"),
            (pathlib.PurePosixPath("link/../x"), b"/home/me/w\xe9rk/link/../x"),
            ("sub/..", b"/home/me/w\xe9rk/sub/.."),  # left for dustpan to refuse
            ("ends in CR\r", b"/home/me/w\xe9rk/ends in CR\r"),
            ("*.txt", b"/home/me/w\xe9rk/*.txt"),  # no wildcards on Linux
        ]
        with mock.patch("os.getcwdb", return_value=b"/home/me/w\xe9rk"):
            for given, line in cases:
                with self.subTest(given=given):
                    self.assertEqual(self.listed([given]), line + b"\r\n")
            self.assertEqual(self.listed([c[0] for c in cases]),
                             b"".join(c[1] + b"\r\n" for c in cases))

    def test_windows_list_has_full_paths_with_backslashes(self):
        self.on(True)
        cases = [  # path as given, line written
            ("notes.txt", "C:\\Users\\me\\work\\notes.txt"),
            ("C:/Users/me/a b.txt", "C:\\Users\\me\\a b.txt"),
            ("sub/../x.txt", "C:\\Users\\me\\work\\x.txt"),
            (b"sub/d\xc3\xa9j\xc3\xa0.txt", "C:\\Users\\me\\work\\sub\\d\u00e9j\u00e0.txt"),
            (pathlib.PureWindowsPath("D:/data/x.log"), "D:\\data\\x.log"),
            ("\\\\server\\share\\f.txt", "\\\\server\\share\\f.txt"),
        ]
        with mock.patch("os.getcwd", return_value="C:\\Users\\me\\work"):
            for given, line in cases:
                with self.subTest(given=given):
                    self.assertEqual(self.listed([given]), line.encode("utf-8") + b"\r\n")

    def test_console_window_is_hidden_on_windows_only(self):
        for windows, options in [(True, {"creationflags": 0x08000000}), (False, {})]:
            with self.subTest(windows=windows), mock.patch.object(dustpan, "WINDOWS", windows):
                self.calls.clear()
                dustpan.trash([b"/x"], owner_window=7)
                dustpan.empty()
                self.assertEqual([c[0][1:] for c in self.calls],
                                 [["trash", self.calls[0][0][2], "7"], ["empty"]])
                for _, kwargs, _ in self.calls:
                    self.assertEqual(kwargs, {"capture_output": True, "check": False, **options})

    def test_refused_paths_start_nothing(self):
        cases = [  # windows, paths, exception, words the message must hold
            (False, "notes.txt", TypeError, "not one str"),
            (False, b"notes.txt", TypeError, "not one bytes"),
            (False, pathlib.Path("notes.txt"), TypeError, "iterable of paths"),
            (False, ["ok", 3], TypeError, "paths[1] must be str, bytes or os.PathLike, not int"),
            (False, [None], TypeError, "paths[0] must be str, bytes or os.PathLike, not NoneType"),
            (False, [""], ValueError, "paths[0] is empty"),
            (False, [b""], ValueError, "paths[0] is empty"),
            (False, ["a\nb"], ValueError, "paths[0] cannot be carried"),
            (False, ["ok", b"a\0b"], ValueError, "paths[1] cannot be carried"),
            (False, ["\ud800"], ValueError, "paths[0] has no form in the file system's encoding"),
            (True, ["*.txt"], ValueError, "paths[0] contains * or ?"),
            (True, ["ok.txt", "C:\\data\\a?.txt"], ValueError, "paths[1] contains * or ?"),
            (True, [b"caf\xe9"], ValueError, "paths[0] has no UTF-8 form"),
            (True, [""], ValueError, "paths[0] is empty"),
        ]
        for windows, paths, exception, words in cases:
            with self.subTest(paths=paths), mock.patch.object(dustpan, "WINDOWS", windows):
                with self.assertRaises(exception) as caught:
                    dustpan.trash(paths)
                self.assertIn(words, str(caught.exception))
        self.assertEqual(self.calls, [])


if __name__ == "__main__":
    unittest.main()
